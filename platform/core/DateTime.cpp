/*
 * Converts between calendar dates, times of day and the double date-time value described in the
 * header, where day 0 is 1899-12-30. Encoding counts days from 1970-01-01 with DaysFromCivil and
 * then shifts by kEpochOffset. Decoding applies the shift the other way and passes the day count
 * to CivilFromDays. Now and Today read the system clock in local time through LocalMoment.
 */
#include "platform/core/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>

namespace qv {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
long long DaysFromCivil(int y, unsigned m, unsigned d)
{
    // Years are counted from March, so February and its leap day end the year, and January and
    // February belong to the year before. Example 1970-01-01: y becomes 1969, era 4, yoe 369, doy
    // 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

DateParts CivilFromDays(long long z)
{
    // This is the inverse of DaysFromCivil and uses the same March-based year, so m <= 2 moves the
    // year back up by one at the end.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// 1899-12-30 counted from 1970-01-01.
constexpr long long kEpochOffset = -25569;

double LocalMoment(bool withTime)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const double date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (!withTime)
        return date;
    // Milliseconds come from the clock reading, since std::tm holds whole seconds only. tm_sec can
    // be 60 in a leap second, which EncodeTime rejects, hence the cap at 59.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return date + EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms));
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool IsValidDate(int year, int month, int day)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const int last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= last;
}

bool TryEncodeDate(int year, int month, int day, double& result)
{
    if (!IsValidDate(year, month, day))
        return false;
    // Example: 1970-01-01 gives 0 - (-25569) = 25569, and 1899-12-30 gives 0.
    result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset);
    return true;
}

double EncodeDate(int year, int month, int day)
{
    double result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw std::invalid_argument("Invalid argument to date encode: " + std::to_string(year) + "-" +
                                    std::to_string(month) + "-" + std::to_string(day));
    return result;
}

double EncodeTime(int hour, int minute, int second, int millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        throw std::invalid_argument("Invalid argument to time encode");
    // Example: 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
}

DateParts DecodeDate(double dateTime)
{
    return CivilFromDays(static_cast<long long>(std::trunc(dateTime)) + kEpochOffset);
}

TimeParts DecodeTime(double dateTime)
{
    // fabs keeps the time of day positive before 1899-12-30, where the whole part is negative.
    // Rounding a fraction just below 1 can reach a full day; that is clamped to 23:59:59.999 so
    // Hour never becomes 24.
    double fraction = std::fabs(dateTime - std::trunc(dateTime));
    long long ms = std::llround(fraction * 86400000.0);
    if (ms >= 86400000)
        ms = 86399999;
    TimeParts t;
    t.Millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.Second = static_cast<int>(ms % 60);
    ms /= 60;
    t.Minute = static_cast<int>(ms % 60);
    t.Hour = static_cast<int>(ms / 60);
    return t;
}

int DayOfWeek(double dateTime)
{
    // 1899-12-30 was a Saturday.
    long long days = static_cast<long long>(std::trunc(dateTime));
    // C++ % keeps the sign of days, so adding 7 makes the result non-negative, and adding 6 maps
    // day 0 to Saturday. Days 0 gives 6, returned as 7, and days -1 gives 5, returned as 6
    // (Friday).
    long long index = ((days % 7) + 7 + 6) % 7; // 0 = Sunday
    return static_cast<int>(index) + 1;
}

double Now()
{
    return LocalMoment(true);
}

double Today()
{
    return LocalMoment(false);
}

} // namespace qv
