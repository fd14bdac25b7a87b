/*
 * Evaluates relative date rules on yyyymmdd texts. ShiftDate moves a day by days or months,
 * EvaluateRule builds one rule's date on top of it, and ApplyRule skips all-zero rules.
 * EvaluateList writes each enabled rule's result into a job's value list, at the position that
 * AppendValuePositions added to the entry. EvaluateOwnDate does the same for a field's own dates.
 * A parse error in any rule field reaches EvaluateList's catch, which then answers the empty text
 * for the whole list.
 */
#include "dates/RelativeDate.h"

#include "env/AlertLog.h"
#include "env/DateStyle.h"
#include "env/StrUtils.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/DateTime.h"

#include <charconv>

namespace qv {

namespace {

constexpr char kSep[] = "\x03";

// Only the whole trimmed text counts as an integer, with one optional leading '+'. So " +7 " gives
// 7, while "", "7d" or "1.5" raise EConvertError.
int ToInteger(std::string_view text)
{
    std::string trimmed = TrimText(text);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

std::string Field(std::string_view entry, int index)
{
    return GetField(entry, kSep, index);
}

bool IsZeroRule(std::string_view entry, int first)
{
    // True only when count, kind and days are each exactly "0". The unit is not looked at, and
    // "00" does not count as zero.
    return Field(entry, first + 1) == "0" && Field(entry, first + 3) == "0" && Field(entry, first + 4) == "0";
}

// The rule that starts at field `first` (its on-flag) applied to the base.
std::string ApplyRule(std::string_view entry, int first, const std::string& base)
{
    // An all-zero rule returns the base untouched, even a year-month base or one EvaluateRule
    // would reject. The on-flag is checked by the callers.
    if (IsZeroRule(entry, first))
        return base;
    return EvaluateRule(base, Field(entry, first + 1), Field(entry, first + 2), Field(entry, first + 3),
                        Field(entry, first + 4));
}

std::string FormatDay(double date)
{
    return DateToDate8(date);
}

} // namespace

std::string ShiftDate(std::string_view day8, std::string_view unit, long long n)
{
    const double date = Date8ToDate(day8);
    // An unreadable text converts to 0 and ends here, before any arithmetic.
    if (date == 0)
        return {};
    if (SameTextAscii(unit, "D")) {
        const double moved = date + static_cast<double>(n);
        if (moved < EncodeDate(1, 1, 1) || moved > EncodeDate(9999, 12, 31))
            return {};
        return FormatDay(moved);
    }
    if (!SameTextAscii(unit, "M"))
        return {};
    const DateParts d = DecodeDate(date);
    if (n > 12LL * 10000 || n < -12LL * 10000)
        return {};
    // Months are counted from year 0 so that one division splits them again. Remainder 0 means
    // December of the year before: month 1 with n = -1 gives t = 12·year, so December of year - 1.
    const long long t = static_cast<long long>(d.Year) * 12 + d.Month + n;
    long long year = t / 12;
    int month = static_cast<int>(t % 12);
    if (month == 0) {
        month = 12;
        year -= 1;
    }
    if (year < 1 || year > 9999)
        return {};
    int day = d.Day;
    // A 31st moved into a 30-day month becomes the 30th, and into a leap February the 29th.
    while (day > DaysOfMonth(static_cast<int>(year), month))
        --day;
    return FormatDay(EncodeDate(static_cast<int>(year), month, day));
}

std::string EvaluateRule(std::string_view base, std::string_view count, std::string_view unit,
                         std::string_view kind, std::string_view days)
{
    const int n = ToInteger(count);
    // A base of at most 6 characters is a year-month: day 01 is added, the count is used as
    // months, and the day is cut off again. Kind and days are not parsed here, so they cannot
    // raise.
    if (base.size() < 7)
        return ShiftDate(std::string(base) + "01", "M", n).substr(0, 6);
    const int k = ToInteger(kind);
    const int d = ToInteger(days);
    // Any unit but "0" is months. Kind 0 then adds the days, kinds 1 and 2 snap to the month's
    // first or last day, and other kinds keep the shifted day.
    if (unit != "0") {
        const std::string m = ShiftDate(base, "M", n);
        switch (k) {
        case 0: return ShiftDate(m, "D", d);
        case 1: return m.empty() ? m : m.substr(0, 6) + "01";
        case 2: {
            if (m.empty())
                return m;
            const DateParts parts = DecodeDate(Date8ToDate(m));
            return m.substr(0, 6) + std::to_string(DaysOfMonth(parts.Year, parts.Month));
        }
        default: return m;
        }
    }
    // In weeks a non-zero kind ignores days. After n weeks the day moves back to weekday 1 (kind
    // 1) or on to weekday 7; from a weekday 4, that is 3 days back or 3 days on.
    if (k != 0) {
        const std::string w = ShiftDate(base, "D", 7LL * n);
        if (w.empty())
            return w;
        const int q = DayOfWeek(Date8ToDate(w));
        return k == 1 ? ShiftDate(w, "D", 1 - q) : ShiftDate(w, "D", 7 - q);
    }
    // One shift of 7n + days, so only the final day must lie in range.
    return ShiftDate(base, "D", 7LL * n + d);
}

Variant EvaluateList(const Variant& input, std::string_view runDate)
{
    try {
        Variant values = input[1];
        const Variant& list = input[3];
        const int n = list[0].ToInt();
        for (int i = 1; i <= n; ++i) {
            const std::string entry = list[i].ToString();
            // A single entry keeps its D/M flag and value position at fields 8 and 9, a range at
            // 13 and 14.
            const bool single = Field(entry, 1) != "0";
            const std::string precision = Field(entry, single ? 8 : 13);
            const std::string base = precision == "D" ? std::string(runDate) : std::string(runDate.substr(0, 6));
            // An entry with no appended position has an empty field here, which raises and so
            // empties the whole result.
            const int f = ToInteger(Field(entry, single ? 9 : 14));
            Variant& value = values[f];
            if (single) {
                if (Field(entry, 3) == "Y")
                    value = ApplyRule(entry, 3, base);
            } else {
                // Elements 1 and 2 of a range value take the beginning and the end, each only when
                // its own flag is "Y".
                if (!value.IsArray())
                    throw EVariantError("the value at position " + std::to_string(f) + " is not a range");
                if (Field(entry, 3) == "Y")
                    value[1] = ApplyRule(entry, 3, base);
                if (Field(entry, 8) == "Y")
                    value[2] = ApplyRule(entry, 8, base);
            }
        }
        return values;
    } catch (const std::exception&) {
        return Variant("");
    }
}

std::string FindDateCondition(const std::vector<std::string>& entries, std::string_view controlName)
{
    for (const std::string& entry : entries)
        if (Field(entry, 2) == controlName)
            return entry;
    return {};
}

std::string EvaluateOwnDate(std::string_view entry, const std::string& begin, const std::string& end)
{
    if (entry.empty())
        return {};
    const auto bound = [&](int first, const std::string& base) {
        // A blank bound or an off rule is returned as given, so an empty field stays empty instead
        // of failing the rule.
        if (TrimText(base).empty() || Field(entry, first) != "Y")
            return base;
        return ApplyRule(entry, first, base);
    };
    if (Field(entry, 1) != "0")
        return bound(3, begin);
    return bound(3, begin) + kSep + bound(8, end);
}

void AppendValuePositions(std::vector<std::string>& entries, const Variant& sOption)
{
    for (std::string& entry : entries) {
        const std::string name = Field(entry, 2);
        // Every matching k is appended, so a name found twice gets two positions; EvaluateList
        // reads only the first.
        for (int k = sOption.LowBound(); k <= sOption.HighBound(); ++k)
            if (sOption[k].IsArray() && sOption[k][1].ToString() == name)
                entry += kSep + std::to_string(k);
    }
}

Variant MakeDateConditionList(const std::vector<std::string>& entries)
{
    // Element 0 holds the count, so an empty list is a one-element array holding 0.
    Variant list = Variant::Array(0, static_cast<int>(entries.size()));
    list[0] = static_cast<int>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        list[static_cast<int>(i) + 1] = entries[i];
    return list;
}

} // namespace qv
