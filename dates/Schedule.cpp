/*
 * Computes when a periodic job runs. CalcFirstRunDate finds the first run day for the day, week
 * and month kinds. NextRunDates steps on from that day by days, weeks or months, or by hours from
 * the start itself, until the count, the range's run limit or its end date stops it. Month steps
 * go through ShiftDate, and its empty result comes back here as the date 0, which ends the
 * computation.
 */
#include "dates/Schedule.h"

#include "dates/RelativeDate.h"
#include "env/DateStyle.h"
#include "platform/core/DateTime.h"

#include <cmath>
#include <optional>

namespace qv {

namespace {

// A monthly rule: every `Months` months, on `Day`, or on the `Ordinal`-th
// (4: last) `Weekday` (1 Sunday .. 7 Saturday).
struct MonthlyRule
{
    int Months = 1;
    bool ByWeekday = false;
    int Day = 1;
    int Ordinal = 0;
    int Weekday = 1;
};

MonthlyRule ReadMonthly(const Variant& p)
{
    MonthlyRule rule;
    rule.ByWeekday = p[0].ToInt() == 1;
    rule.Months = p[1].ToInt();
    if (rule.ByWeekday) {
        rule.Ordinal = p[2].ToInt();
        // Weekdays arrive as 0..6 and are kept as 1..7, the numbering DayOfWeek uses.
        rule.Weekday = p[3].ToInt() + 1;
    } else {
        rule.Day = p[2].ToInt();
    }
    return rule;
}

// The run of the rule in the month of `anyDay` (days since 1899-12-30).
double RunInMonth(const MonthlyRule& rule, double anyDay)
{
    const DateParts d = DecodeDate(anyDay);
    const int last = DaysOfMonth(d.Year, d.Month);
    if (!rule.ByWeekday)
        return EncodeDate(d.Year, d.Month, rule.Day >= 1 && rule.Day <= last ? rule.Day : last);
    if (rule.Ordinal == 4) {
        const double lastDay = EncodeDate(d.Year, d.Month, last);
        // Steps back from the last day to the wanted weekday: a last day on weekday 6, with
        // weekday 2 wanted, goes back 4 days.
        return lastDay - ((DayOfWeek(lastDay) - rule.Weekday + 7) % 7);
    }
    const double first = EncodeDate(d.Year, d.Month, 1);
    int c = rule.Weekday - DayOfWeek(first);
    if (c < 0)
        c += 7;
    // c is the number of days from the 1st to the first such weekday; the ordinal adds that many
    // whole weeks.
    return first + c + 7 * rule.Ordinal;
}

double MonthShift(double date, long long months)
{
    return Date8ToDate(ShiftDate(DateToDate8(date), "M", months));
}

std::string FirstRunDate(std::string_view start8, const Variant& cycle)
{
    const double start = Date8ToDate(start8);
    if (start == 0)
        return {};
    const int kind = cycle[0].ToInt();
    const Variant& p = cycle[1];
    switch (kind) {
    case 0: return DateToDate8(start);
    case 1: {
        const int n = p[0].ToInt();
        const int t = p[1].ToInt() + 1;
        const int s = DayOfWeek(start);
        // The run falls n - 1 weeks on while the weekday is still ahead in the start's week, else
        // n weeks on. From a weekday-4 start with n = 2, weekday 6 gives start + 9 and weekday 2
        // gives start + 12.
        const double b = start + 7.0 * (t >= s ? n - 1.0 : n);
        return DateToDate8(b + t - DayOfWeek(b));
    }
    case 2: {
        const MonthlyRule rule = ReadMonthly(p);
        if (!rule.ByWeekday) {
            // With Months 1 and a start on the 20th, day 25 runs in the start's month and day 10
            // in the next.
            const long long k = rule.Day >= DecodeDate(start).Day ? rule.Months - 1LL : rule.Months;
            const double m = MonthShift(start, k);
            return m == 0 ? std::string() : DateToDate8(RunInMonth(rule, m));
        }
        double candidate = 0;
        // The o-th weekday can fall before the start within its month, so the later month is
        // tried. If both fall before, the later one is still returned.
        for (const long long k : {rule.Months - 1LL, static_cast<long long>(rule.Months)}) {
            const double m = MonthShift(start, k);
            if (m == 0)
                return {};
            candidate = RunInMonth(rule, m);
            if (candidate >= start)
                break;
        }
        return DateToDate8(candidate);
    }
    default: return {};
    }
}

} // namespace

std::string CalcFirstRunDate(std::string_view start8, const Variant& cycleSetting)
{
    try {
        return FirstRunDate(start8, cycleSetting);
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<double> NextRunDates(double start, const Variant& cycleSetting, const Variant& cycleRange, int count)
{
    std::vector<double> runs;
    try {
        // How the range ends: after a number of runs, or after an end date.
        int limit = count;
        double endDate = 0;
        // A range holding only its start has no element 1, so it has no end; an end date that does
        // not parse gives no runs.
        const int ending = cycleRange.HighBound() >= 1 ? cycleRange[1].ToInt() : 0;
        if (ending == 1)
            limit = std::min(limit, cycleRange[2].ToInt());
        else if (ending == 2 && (endDate = Date8ToDate(cycleRange[2].ToString())) == 0)
            return runs;
        const auto accept = [&](double moment) {
            // Only the day is compared, so any run on the end date itself is kept.
            if (endDate != 0 && std::floor(moment) > endDate)
                return false;
            runs.push_back(moment);
            // The moment is kept before the limit is checked, which is why a limit of 0 or less
            // returns before any loop.
            return static_cast<int>(runs.size()) < limit;
        };
        if (limit <= 0)
            return runs;

        const int kind = cycleSetting[0].ToInt();
        const Variant& p = cycleSetting[1];
        // CalcFirstRunDate has no date for hourly jobs, so they must branch off here; the negated
        // test below also turns away a NaN interval.
        if (kind == 3) {
            const double hours = p.ToFloat();
            if (!(hours > 0))
                return runs;
            for (long long i = 0; accept(start + hours * static_cast<double>(i) / 24.0); ++i) {
            }
            return runs;
        }
        // Every run keeps the start's fraction as its time of day.
        const double timeOfDay = start - std::floor(start);
        const double first = Date8ToDate(CalcFirstRunDate(DateToDate8(start), cycleSetting));
        if (first == 0)
            return runs;
        if (kind == 0 || kind == 1) {
            const int n = kind == 0 ? p.ToInt() : p[0].ToInt();
            const long long step = kind == 0 ? n : 7LL * n;
            if (n <= 0)
                return runs;
            for (long long i = 0; accept(first + static_cast<double>(step * i) + timeOfDay); ++i) {
            }
            return runs;
        }
        const MonthlyRule rule = ReadMonthly(p);
        if (rule.Months <= 0)
            return runs;
        for (int i = 0;; ++i) {
            // Shifting from day 1 of the first run's month lowers no day along the way, and
            // RunInMonth picks the day anew in each month.
            const double month = MonthShift(EncodeDate(DecodeDate(first).Year, DecodeDate(first).Month, 1),
                                            static_cast<long long>(rule.Months) * i);
            if (month == 0 || !accept(RunInMonth(rule, month) + timeOfDay))
                break;
        }
    } catch (const std::exception&) {
        // A failure also discards the runs already found.
        runs.clear();
    }
    return runs;
}

} // namespace qv
