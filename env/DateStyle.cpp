/*
 * Converts between date values and texts in the system's date styles, and the fixed eight-digit
 * form. The formatters decode a date once and pick a printf pattern by style. The parser cuts
 * three integer fields off the text by the separator, reorders them by style, and builds the date
 * from the first of the month plus the day count. ReadInteger is the shared strict integer reader,
 * and any failure gives the date 0.
 */
#include "env/DateStyle.h"

#include "env/StrUtils.h"
#include "platform/core/DateTime.h"

#include <charconv>
#include <cstdio>

namespace qv {

namespace {

// Reads a whole text as an integer, as the original's StrToIntDef did:
// optional blanks before, an optional sign, digits; anything else gives def.
int ReadInteger(std::string_view text, int def)
{
    // Only leading spaces are skipped; a trailing blank leaves end short of the text's end, so "
    // 12 " gives def.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // from_chars accepts a leading '-' but no '+', so a '+' is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An empty text, a value out of int range, or any character after the digits gives def, so
    // "12a" gives def.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return def;
    return value;
}

std::string Separator(std::string_view separator)
{
    // Only the first character of the separator is used: "/-" gives "/".
    return separator.empty() ? std::string() : std::string(1, separator.front());
}

std::string Format(const char* format, int a, const std::string& s, int b)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, s.c_str(), b);
    return buffer;
}

std::string Format(const char* format, int a, const std::string& s1, int b, const std::string& s2, int c)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, a, s1.c_str(), b, s2.c_str(), c);
    return buffer;
}

} // namespace

std::string FormatDateStyle(int style, std::string_view separator, double date)
{
    // The date 0 stands for no date and is written as the empty text.
    if (date == 0)
        return {};
    const DateParts d = DecodeDate(date);
    const std::string s = Separator(separator);
    switch (style) {
    case dt_MMDDYYYY: return Format("%.2d%s%.2d%s%.4d", d.Month, s, d.Day, s, d.Year);
    case dt_DDMMYYYY: return Format("%.2d%s%.2d%s%.4d", d.Day, s, d.Month, s, d.Year);
    // Years count from 1912: 2011 gives 100 and 1950 gives 39; %.2d sets only the minimum width,
    // so three-digit years are not cut.
    case dt_YYMMDD: return Format("%.2d%s%.2d%s%.2d", d.Year - 1911, s, d.Month, s, d.Day);
    // Same count, padded to three digits: 1950 gives 039.
    case dt_YYYMMDD: return Format("%.3d%s%.2d%s%.2d", d.Year - 1911, s, d.Month, s, d.Day);
    default: return Format("%.4d%s%.2d%s%.2d", d.Year, s, d.Month, s, d.Day);
    }
}

std::string FormatMonthStyle(int style, std::string_view separator, double date)
{
    if (date == 0)
        return {};
    const DateParts d = DecodeDate(date);
    const std::string s = Separator(separator);
    switch (style) {
    case dt_MMDDYYYY:
    // Both day-first and month-first styles write month then year, for example 03/2011.
    case dt_DDMMYYYY: return Format("%.2d%s%.4d", d.Month, s, d.Year);
    case dt_YYMMDD: return Format("%.2d%s%.2d", d.Year - 1911, s, d.Month);
    case dt_YYYMMDD: return Format("%.3d%s%.2d", d.Year - 1911, s, d.Month);
    default: return Format("%.4d%s%.2d", d.Year, s, d.Month);
    }
}

double ParseDateStyle(std::string_view text, int style, std::string_view separator)
{
    // The three fields are cut off the trimmed text in turn; a missing or non-numeric field reads
    // as -1, and the check below returns 0.
    std::string rest = TrimText(text);
    if (rest.empty())
        return 0;
    int p[3];
    for (int& field : p)
        field = ReadInteger(TrimText(CutField(rest, separator)), -1);
    // Style 0 and styles above 5 give no date here, while the formatters fall back to style 1.
    if (p[0] <= 0 || p[1] <= 0 || p[2] <= 0 || style < dt_YYYYMMDD || style > dt_YYYMMDD)
        return 0;
    // The year is widened: a field near the largest integer plus 1911 must
    // give no date, not wrap around.
    long long year = p[0];
    int month = p[1], days = p[2];
    switch (style) {
    case dt_MMDDYYYY: year = p[2], month = p[0], days = p[1]; break;
    case dt_DDMMYYYY: year = p[2], month = p[1], days = p[0]; break;
    case dt_YYMMDD:
    case dt_YYYMMDD: year = p[0] + 1911LL; break;
    default: break;
    }
    // The date is the first of the month plus days - 1, so a day past the month's end rolls
    // forward: 2011/02/30 is February 1 plus 29 days, March 2. A month outside the calendar is
    // left to TryEncodeDate to reject.
    double first = 0;
    if (year > 9999 || !TryEncodeDate(static_cast<int>(year), month, 1, first))
        return 0;
    const double date = first + days - 1;
    // Rolling forward can pass 9999/12/31; such a sum gives 0.
    return date <= EncodeDate(9999, 12, 31) ? date : 0;
}

double Date8ToDate(std::string_view text)
{
    // Only texts of exactly eight characters are read, and each field must read as nonzero, so
    // "00000000" gives 0.
    if (text.size() != 8)
        return 0;
    const int year = ReadInteger(text.substr(0, 4), 0);
    const int month = ReadInteger(text.substr(4, 2), 0);
    const int day = ReadInteger(text.substr(6, 2), 0);
    double date = 0;
    if (year == 0 || month == 0 || day == 0 || !TryEncodeDate(year, month, day, date))
        return 0;
    return date;
}

bool IsValidDate8(std::string_view text)
{
    if (text.empty())
        return true;
    const int year = ReadInteger(text.substr(0, 4), 0);
    // The offsets are clamped to the length, so a short text yields empty fields that read as 0
    // and substr does not throw.
    const int month = ReadInteger(text.substr(std::min<std::size_t>(4, text.size()), 2), 0);
    const int day = ReadInteger(text.substr(std::min<std::size_t>(6, text.size()), 2), 0);
    // The range check compares the texts character by character, which orders eight-digit dates
    // correctly.
    return IsValidDate(year, month, day) && text >= "17530101" && text <= "99991231";
}

std::string DateToDate8(double date)
{
    const DateParts d = DecodeDate(date);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", d.Year, d.Month, d.Day);
    return buffer;
}

int DaysOfMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // February gains a day in a leap year: 2024 gives 29.
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

} // namespace qv
