#pragma once

#include <string>
#include <string_view>

namespace qv {

// The date styles of the system: the order of year, month and day, and two
// styles that count years from 1912 (year - 1911).
enum TDateType {
    dt_NoneCare,
    dt_YYYYMMDD,
    dt_MMDDYYYY,
    dt_DDMMYYYY,
    dt_YYMMDD,  // year - 1911, at least two digits
    dt_YYYMMDD, // year - 1911, at least three digits
};

// The date in the style, separated by the first character of separator (none
// when it is empty); the empty text for the date 0. A style outside 1..5 is
// written as style 1.
std::string FormatDateStyle(int style, std::string_view separator, double date);
// Year and month only, the same way.
std::string FormatMonthStyle(int style, std::string_view separator, double date);
// The date of a text in the style, or 0. A day past the end of the month
// rolls into the next month, as the original did (2011/02/30 is 2011-03-02).
double ParseDateStyle(std::string_view text, int style, std::string_view separator);

// 8-digit date texts ("yyyymmdd") as conditions store them.
double Date8ToDate(std::string_view text);
// True for the empty text and for a calendar date from 17530101 to 99991231;
// the length is not checked, only the eight leading characters are read.
bool IsValidDate8(std::string_view text);
std::string DateToDate8(double date);

// 28 to 31; 0 for a month outside 1..12.
int DaysOfMonth(int year, int month);

} // namespace qv
