/*
 * Decides whether a selection panel's two bound texts must be exchanged, comparing them as whole
 * numbers, floats, dates or code-page bytes according to the value type. OrderRange picks the
 * comparison, and ReadRangeDate and NormaliseFloatText turn texts into comparable values, with an
 * unreadable value counting as 0. IsExcluded keeps blank or discarded texts from being exchanged
 * for strings, times and dates.
 */
#include "controls/RangeOrder.h"

#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"

namespace qv {

namespace {

// True for digits with at most one leading sign, so "+5" passes but "-", "" and "1-2" do not.
bool IsWholeNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!(c.isDigit() || (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+')))))
            return false;
    }
    return text.size() > 1 || text.at(0).isDigit();
}

// Byte-wise comparison in the process's code page.
int CompareBytes(const QString& a, const QString& b)
{
    const std::string left = WideToAnsi(a.toStdString());
    const std::string right = WideToAnsi(b.toStdString());
    return left.compare(right);
}

bool IsExcluded(const QString& text, const RangeRules& rules)
{
    // A bound equal to the mask's blank text, or equal to the discard text once trimmed, is never
    // exchanged.
    return text == rules.BlankText || (rules.UseDiscard && text.trimmed() == rules.Discard);
}

} // namespace

QString NormaliseFloatText(const QString& text)
{
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return text;
    // With this, " 12 . 50" gives "12.50", "abc.5" gives "0.5" and "007.x" gives "7.0"; a text
    // without a dot comes back as it was.
    const QString whole = text.left(dot).trimmed();
    const QString fraction = text.mid(dot + 1).trimmed();
    const QString wholeText = IsWholeNumber(whole) ? QString::number(whole.toLongLong()) : QStringLiteral("0");
    bool digits = !fraction.isEmpty();
    for (QChar c : fraction)
        digits = digits && c.isDigit();
    return wholeText + QLatin1Char('.') + (digits ? fraction : QStringLiteral("0"));
}

double ReadRangeDate(const QString& text, TSelectPanel::TDateType type, const QString& sign, const QString& blank)
{
    using P = TSelectPanel;
    QString value = text.trimmed();
    if (value.isEmpty() || value == blank.trimmed() || sign.isEmpty())
        return 0;
    // One sign means the day is missing. With sign "/", a month-first "12/2020" becomes
    // "12/01/2020", a day-first text gets "01/" in front, and the year-first types get "/01" at
    // the end. Any count other than one or two gives 0.
    const int signs = int(value.count(sign));
    if (signs == 1) {
        switch (type) {
        case P::dt_MMDDYYYY: value = value.left(2) + sign + QStringLiteral("01") + value.mid(2); break;
        case P::dt_DDMMYYYY: value = QStringLiteral("01") + sign + value; break;
        case P::dt_YYYYMMDD:
        case P::dt_YYMMDD:
        case P::dt_YYYMMDD: value = value + sign + QStringLiteral("01"); break;
        case P::dt_NoneCare: break;
        }
    } else if (signs != 2) {
        return 0;
    }
    const QStringList parts = value.split(sign);
    if (parts.size() != 3)
        return 0;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        const QString part = parts.at(i).trimmed();
        if (!IsWholeNumber(part))
            return 0;
        numbers[i] = part.toInt();
    }
    int year = 0, month = 0, day = 0;
    switch (type) {
    case P::dt_YYYYMMDD: year = numbers[0], month = numbers[1], day = numbers[2]; break;
    case P::dt_MMDDYYYY: month = numbers[0], day = numbers[1], year = numbers[2]; break;
    case P::dt_DDMMYYYY: day = numbers[0], month = numbers[1], year = numbers[2]; break;
    case P::dt_YYMMDD:
    // These two types read the year as a number to which 1911 is added.
    case P::dt_YYYMMDD: year = numbers[0] + 1911, month = numbers[1], day = numbers[2]; break;
    case P::dt_NoneCare: return 0;
    }
    double result = 0;
    // The result is also 0 when TryEncodeDate rejects the year, month and day.
    return TryEncodeDate(year, month, day, result) ? result : 0;
}

void OrderRange(QString& begin, QString& end, const RangeRules& rules)
{
    using P = TSelectPanel;
    bool exchange = false;
    switch (rules.ValueType) {
    case P::vt_Number: {
        // A bound that is no whole number compares as 0, so "10" against "abc" is exchanged.
        const long long a = IsWholeNumber(begin) ? begin.toLongLong() : 0;
        const long long b = IsWholeNumber(end) ? end.toLongLong() : 0;
        exchange = a > b;
        break;
    }
    case P::vt_String:
    case P::vt_Time:
        exchange = !IsExcluded(begin, rules) && !IsExcluded(end, rules) && CompareBytes(begin, end) > 0;
        break;
    case P::vt_Date:
        // Dates stay in place unless automatic exchange is on and neither bound is blank or
        // discarded; without a date type they compare as bytes.
        if (!rules.AutoChangeDateSite || IsExcluded(begin, rules) || IsExcluded(end, rules))
            break;
        if (rules.DateType == P::dt_NoneCare)
            exchange = CompareBytes(begin, end) > 0;
        else
            exchange = ReadRangeDate(begin, rules.DateType, rules.DateSign, rules.BlankText) >
                       ReadRangeDate(end, rules.DateType, rules.DateSign, rules.BlankText);
        break;
    case P::vt_Float: {
        // Both bounds are rewritten even when they are not exchanged, and an unreadable number
        // counts as 0.
        begin = NormaliseFloatText(begin);
        end = NormaliseFloatText(end);
        bool okBegin = false, okEnd = false;
        const double a = begin.toDouble(&okBegin);
        const double b = end.toDouble(&okEnd);
        exchange = (okBegin ? a : 0) > (okEnd ? b : 0);
        break;
    }
    case P::vt_OtherMask: break;
    }
    if (exchange)
        std::swap(begin, end);
}

} // namespace qv
