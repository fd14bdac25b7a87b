/*
 * Checks the run schedule of periodic jobs. CalcFirstRunDate finds the first run day from a start
 * date and a cycle, and NextRunDates lists run moments until a count or an end setting stops them.
 * A cycle is [kind, settings]: kind 0 is every n days, 1 every n weeks on a weekday, 2 every n
 * months on a day or an ordinal weekday, and 3 every so many hours. Bad cycles, dates or end
 * settings give empty text or an empty list.
 */
#include "dates/Schedule.h"

#include "env/DateStyle.h"
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

using qv::Variant;

namespace {

// Weekday numbers start with Monday as 1, as the cases show: 14 September 2011 is a Wednesday,
// weekday 3.
Variant Weekly(const char* n, int weekday)
{
    return Variant::ArrayOf({1, Variant::ArrayOf({n, weekday})});
}
Variant MonthlyDay(const char* m, const char* d)
{
    return Variant::ArrayOf({2, Variant::ArrayOf({0, m, d})});
}
// Ordinal 0 is the first such weekday of the month and 4 is the last.
Variant MonthlyWeekday(const char* m, int ordinal, int weekday)
{
    return Variant::ArrayOf({2, Variant::ArrayOf({1, m, ordinal, weekday})});
}

// Turns each run moment into its yyyymmdd day so that whole lists compare as text.
std::vector<std::string> Days(const std::vector<double>& moments)
{
    std::vector<std::string> days;
    for (double m : moments)
        days.push_back(qv::DateToDate8(m));
    return days;
}

} // namespace

TEST(Schedule, FirstRunDate)
{
    // An interval above one moves the first weekly or monthly run on by the extra periods. Friday
    // with n 1 is the 16th and with n 2 the 23rd, and day 31 every 3 months lands on 30 November,
    // not 30 September. A day past the month's end clamps to its last day.
    struct Case
    {
        const char* Start;
        Variant Cycle;
        const char* Expected;
    } cases[] = {
        {"20110914", Variant::ArrayOf({0, "3"}), "20110914"},
        {"20110914", Weekly("1", 5), "20110916"},        // Friday after Wednesday
        {"20110914", Weekly("1", 1), "20110919"},        // Monday: next week
        {"20110914", Weekly("2", 5), "20110923"},
        {"20110914", Weekly("1", 3), "20110914"},        // the start day itself
        {"20110915", MonthlyDay("1", "20"), "20110920"},
        {"20110915", MonthlyDay("1", "10"), "20111010"},
        {"20110915", MonthlyDay("1", "31"), "20110930"},
        {"20110915", MonthlyDay("3", "31"), "20111130"},
        {"20110915", MonthlyWeekday("1", 4, 5), "20110930"}, // last Friday
        {"20110915", MonthlyWeekday("1", 0, 1), "20111003"}, // first Monday of October
        {"20110901", MonthlyWeekday("1", 0, 4), "20110901"}, // first Thursday is the start
        {"20110915", Variant::ArrayOf({3, 1.5}), ""},
        {"20110230", Variant::ArrayOf({0, "1"}), ""},
        {"20110915", Variant::ArrayOf({1, "x"}), ""},
        {"20110915", Variant::ArrayOf({2, Variant::ArrayOf({0})}), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::CalcFirstRunDate(c.Start, c.Cycle), c.Expected) << c.Start << " " << c.Cycle.ToJson();
}

TEST(Schedule, NextRunDatesFollowTheCycleAndStop)
{
    // Wednesday 14 September 2011 at 08:05. noEnd starts the range that day with end kind 0, and
    // no run is cut off.
    const double start = qv::EncodeDate(2011, 9, 14) + qv::EncodeTime(8, 5, 0);
    const Variant noEnd = Variant::ArrayOf({"20110914", 0});

    EXPECT_EQ(Days(qv::NextRunDates(start, Variant::ArrayOf({0, "2"}), noEnd, 3)),
              (std::vector<std::string>{"20110914", "20110916", "20110918"}));
    EXPECT_EQ(Days(qv::NextRunDates(start, Weekly("2", 5), noEnd, 3)),
              (std::vector<std::string>{"20110923", "20111007", "20111021"}));
    // Day 31 clamps in 30-day months but returns to 31 where the month has it.
    EXPECT_EQ(Days(qv::NextRunDates(start, MonthlyDay("1", "31"), noEnd, 4)),
              (std::vector<std::string>{"20110930", "20111031", "20111130", "20111231"}));
    EXPECT_EQ(Days(qv::NextRunDates(start, MonthlyWeekday("2", 4, 5), noEnd, 3)),
              (std::vector<std::string>{"20111028", "20111230", "20120224"}));

    // Every run keeps the daily run time.
    const auto daily = qv::NextRunDates(start, Variant::ArrayOf({0, "1"}), noEnd, 2);
    ASSERT_EQ(daily.size(), 2u);
    EXPECT_EQ(qv::DecodeTime(daily[1]).Hour, 8);
    EXPECT_EQ(qv::DecodeTime(daily[1]).Minute, 5);

    // The range ends after a number of runs, or after its end date.
    EXPECT_EQ(qv::NextRunDates(start, Variant::ArrayOf({0, "1"}), Variant::ArrayOf({"20110914", 1, "2"}), 10).size(), 2u);
    // End kind 1 stops after the given number of runs, and kind 2 stops after the given date, that
    // day included.
    EXPECT_EQ(Days(qv::NextRunDates(start, Variant::ArrayOf({0, "1"}), Variant::ArrayOf({"20110914", 2, "20110916"}), 10)),
              (std::vector<std::string>{"20110914", "20110915", "20110916"}));

    // Hourly runs count from the moment of submission.
    const auto hourly = qv::NextRunDates(start, Variant::ArrayOf({3, 1.5}), noEnd, 3);
    ASSERT_EQ(hourly.size(), 3u);
    // Runs come 1.5 hours apart starting at start itself, so the third is 3 hours, 3/24 of a day,
    // later.
    EXPECT_NEAR(hourly[2] - start, 3.0 / 24, 1e-9);

    // A zero or negative interval, an unknown kind, a cycle that is no array and a zero month
    // interval each give no runs.
    for (const Variant& bad : {Variant::ArrayOf({0, "0"}), Variant::ArrayOf({3, -1.0}), Variant::ArrayOf({9, "1"}),
                               Variant("x"), MonthlyDay("0", "5")})
        EXPECT_TRUE(qv::NextRunDates(start, bad, noEnd, 3).empty()) << bad.ToJson();
    EXPECT_TRUE(qv::NextRunDates(start, Variant::ArrayOf({0, "1"}), Variant::ArrayOf({"20110914", 2, "bad"}), 3).empty());
}
