/*
 * Converts dates between the texts shown in date and year-month fields and the stored forms
 * YYYYMMDD and YYYYMM, and builds the edit masks and blank texts those fields use. Each function
 * takes a format type: 1 puts the year first, 2 and 3 put it last, and 4 and 5 put a two- or
 * three-digit era year first. Numbers splits a shown text at the separator, and the normalisers
 * place its parts by format type. Two more helpers read comma-separated field lists.
 */
#include "forms/base/BaseGeneU.h"

#include <QStringList>

#include <optional>

namespace qv {

namespace {

// Era years count from 1912: era year 1 is 1912.
constexpr long long kEraOffset = 1911;

// Where the year stands among the parts of a shown date.
bool YearComesLast(int formatType) { return formatType == 2 || formatType == 3; }

// These are the year places in masks and blank texts; an unknown format type gets none.
int YearDigits(int formatType)
{
    switch (formatType) {
    case 1:
    case 2:
    case 3: return 4;
    case 4: return 2;
    case 5: return 3;
    default: return 0;
    }
}

// The year, month and day places of a date with the given place texts.
QString DateShape(int formatType, const QString& separator, const QString& year, const QString& twoPlaces)
{
    // Types 2 and 3 share one shape because month and day both take two places; only
    // NormaliseDateText tells them apart.
    if (YearComesLast(formatType))
        return twoPlaces + separator + twoPlaces + separator + year;
    return year + separator + twoPlaces + separator + twoPlaces;
}

QString YearMonthShape(int formatType, const QString& separator, const QString& year, const QString& twoPlaces)
{
    if (YearComesLast(formatType))
        return twoPlaces + separator + year;
    return year + separator + twoPlaces;
}

// Literal characters stay in the text, an empty place shows as a space.
const QString kMaskTail = QStringLiteral(";1; ");

// The numbers of a text split at the separator, when it holds exactly that
// many parts and each (blanks around it ignored) is a whole number.
std::optional<std::vector<long long>> Numbers(const QString& text, const QString& separator, int count)
{
    // An empty separator would split between every character, so it is refused and the caller
    // keeps the text.
    if (separator.isEmpty())
        return std::nullopt;
    const QStringList parts = text.split(separator);
    if (parts.size() != count)
        return std::nullopt;
    std::vector<long long> numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const long long n = part.trimmed().toLongLong(&ok);
        // Bounded so that adding the era offset can never overflow.
        if (!ok || n > 1'000'000'000LL || n < -1'000'000'000LL)
            return std::nullopt;
        numbers.push_back(n);
    }
    return numbers;
}

// The precision pads with zeros to at least two digits: 3 gives "03", while 12 stays "12".
QString TwoDigits(long long n) { return QString::asprintf("%.2lld", n); }

} // namespace

QString DateMaskOf(int formatType, const QString& separator)
{
    // For type 1 with "-" this gives "9999-99-99;1; ", and for type 4 with "/" it gives
    // "99/99/99;1; ".
    return DateShape(formatType, separator, QString(YearDigits(formatType), QLatin1Char('9')),
                     QStringLiteral("99")) +
           kMaskTail;
}

QString YearMonthMaskOf(int formatType, const QString& separator)
{
    return YearMonthShape(formatType, separator, QString(YearDigits(formatType), QLatin1Char('9')),
                          QStringLiteral("99")) +
           kMaskTail;
}

QString BlankDateOf(int formatType, const QString& separator)
{
    return DateShape(formatType, separator, QString(YearDigits(formatType), QLatin1Char(' ')),
                     QStringLiteral("  "));
}

QString BlankYearMonthOf(int formatType, const QString& separator)
{
    return YearMonthShape(formatType, separator, QString(YearDigits(formatType), QLatin1Char(' ')),
                          QStringLiteral("  "));
}

QString NormaliseDateText(const QString& text, int formatType, const QString& separator)
{
    const QString trimmed = text.trimmed();
    // An empty field, or one showing only the mask's spaces and separators, stores as empty.
    if (trimmed.isEmpty() || trimmed == BlankDateOf(formatType, separator).trimmed())
        return {};
    const auto n = Numbers(trimmed, separator, 3);
    // A text that does not split into three whole numbers is returned trimmed but otherwise
    // unchanged.
    if (!n)
        return trimmed;
    long long year, month, day;
    switch (formatType) {
    case 1: year = (*n)[0], month = (*n)[1], day = (*n)[2]; break;
    case 2: year = (*n)[2], month = (*n)[0], day = (*n)[1]; break;
    case 3: year = (*n)[2], month = (*n)[1], day = (*n)[0]; break;
    case 4:
    // The era types add 1911: type 4 with "." turns "113.07.01" into 2024, 7 and 1, and so into
    // "20240701".
    case 5: year = (*n)[0] + kEraOffset, month = (*n)[1], day = (*n)[2]; break;
    default: return {};
    }
    return QString::number(year) + TwoDigits(month) + TwoDigits(day);
}

QString NormaliseYearMonthText(const QString& text, int formatType, const QString& separator)
{
    const QString trimmed = text.trimmed();
    if (trimmed == BlankYearMonthOf(formatType, separator).trimmed())
        return {};
    const auto n = Numbers(trimmed, separator, 2);
    // A zero year or month keeps the trimmed text; type 2 with "/" turns "07/2024" into "202407".
    if (!n || (*n)[0] == 0 || (*n)[1] == 0)
        return trimmed;
    long long year, month;
    switch (formatType) {
    case 1: year = (*n)[0], month = (*n)[1]; break;
    case 2:
    case 3: year = (*n)[1], month = (*n)[0]; break;
    case 4:
    case 5: year = (*n)[0] + kEraOffset, month = (*n)[1]; break;
    default: return {};
    }
    return QString::number(year) + TwoDigits(month);
}

bool NameInFieldList(const QString& list, const QString& name)
{
    // An empty name never counts as listed.
    return !name.isEmpty() && list.contains(name);
}

std::vector<RequiredItem> ParseRequiredFields(const QString& list)
{
    std::vector<RequiredItem> items;
    // Entries are comma-separated, each written as name;flag;part, e.g. "edtDate;N;2".
    for (const QString& entry : list.split(QLatin1Char(','))) {
        const QStringList parts = entry.split(QLatin1Char(';'));
        RequiredItem item;
        item.Name = parts.value(0).trimmed();
        if (item.Name.isEmpty())
            continue;
        const QString flag = parts.value(1).trimmed();
        bool isNumber = false;
        flag.toLongLong(&isNumber);
        // Only the number test matters here: a numeric flag, or N in any case, turns testing off,
        // while an empty or other flag leaves it on.
        item.Tested = !(isNumber || flag.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0);
        const int part = parts.value(2).trimmed().toInt();
        // A part outside AllParts..ListPart leaves the item's default part.
        if (part >= RequiredItem::AllParts && part <= RequiredItem::ListPart)
            item.PanelPart = RequiredItem::Part(part);
        items.push_back(item);
    }
    return items;
}

} // namespace qv
