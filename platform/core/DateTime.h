#pragma once

#include "platform/core/CoreExport.h"

namespace qv {

// Dates are held as the original platform's date-time value: days since
// 1899-12-30 as a double, the fraction being the time of day. Before that day
// the whole part counts backwards and the fraction is still the time of day.

struct DateParts
{
    int Year = 0;
    int Month = 0;
    int Day = 0;
};

struct TimeParts
{
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

QV_CORE_EXPORT bool IsLeapYear(int year);
// A calendar date from year 1 to 9999.
QV_CORE_EXPORT bool IsValidDate(int year, int month, int day);
// Raises EConvertError-like std::invalid_argument for an invalid date.
QV_CORE_EXPORT double EncodeDate(int year, int month, int day);
QV_CORE_EXPORT bool TryEncodeDate(int year, int month, int day, double& result);
QV_CORE_EXPORT double EncodeTime(int hour, int minute, int second, int millisecond = 0);
QV_CORE_EXPORT DateParts DecodeDate(double dateTime);
QV_CORE_EXPORT TimeParts DecodeTime(double dateTime);
// Day of the week, 1 = Sunday .. 7 = Saturday.
QV_CORE_EXPORT int DayOfWeek(double dateTime);
// The local date and time, and the local date at midnight.
QV_CORE_EXPORT double Now();
QV_CORE_EXPORT double Today();

} // namespace qv
