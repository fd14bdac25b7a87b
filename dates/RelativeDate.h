#pragma once

#include "platform/core/Variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Dates stored relative to a base date.
//
// A rule has four decimal texts: count (signed weeks or months), unit ("0"
// week, "1" month), kind ("0" add days, "1" first day, "2" last day) and days
// (signed, for kind "0").
//
// A date-condition entry binds a field to rules, fields joined by #3 and
// counted from 1:
//   single date (a date edit):  1 "1", 2 control name, 3 on "Y"/"N", 4-7 rule,
//                               8 "D" day or "M" year-month, 9 value position
//   range (a selection panel):  1 "0", 2 control name, 3-7 on-flag and rule of
//                               the beginning, 8-12 of the end, 13 "D"/"M",
//                               14 value position
// The value positions are appended when a periodic job is submitted.

// The day text yyyymmdd moved by n days ("D") or months ("M", the day lowered
// to the month's last day where needed); the empty text for a text that is
// not exactly an 8-digit calendar date.
std::string ShiftDate(std::string_view day8, std::string_view unit, long long n);

// The rule applied to a base day text, or to a year-month text yyyymm (then
// only the count, in months, plays a part). Raises EConvertError when count,
// kind or days is not an integer.
std::string EvaluateRule(std::string_view base, std::string_view count, std::string_view unit,
                         std::string_view kind, std::string_view days);

// The value list with the enabled rules applied at the run date. Input is the
// array 1..3 [value list, periodic settings, date-condition list 0..n with
// n at 0]. Any error gives the empty text instead of a list.
Variant EvaluateList(const Variant& input, std::string_view runDate);

// The entry of the list whose field 2 is the control name, or the empty text.
std::string FindDateCondition(const std::vector<std::string>& entries, std::string_view controlName);

// An entry evaluated against the field's own current dates (yyyymmdd; a range
// has two, a single date uses begin only): a single entry gives one day text,
// a range entry beginning #3 end. An empty bound stays empty.
std::string EvaluateOwnDate(std::string_view entry, const std::string& begin, const std::string& end = {});

// Appends #3 and the position k of every condition label [caption, name] of
// sOption whose name is the entry's field 2.
void AppendValuePositions(std::vector<std::string>& entries, const Variant& sOption);

// The date-condition list sent with a periodic job: 0..n, element 0 = n.
Variant MakeDateConditionList(const std::vector<std::string>& entries);

} // namespace qv
