/*
 * Checks the text that CalendarText writes for scheduled jobs by parsing it with the test reader
 * and comparing the run moments it expands against NextRunDates previews of the same schedules.
 * The local zone must be Europe/Kyiv so that summer-time changes fall inside the runs. The file
 * also checks single-event fallbacks, a zone with no name, text escaping with line folding, and
 * how ScheduleOfRequest builds a schedule from a request array.
 */
#include "dates/CalendarFeed.h"

#include "dates/Schedule.h"
#include "platform/core/DateTime.h"
#include "tests/support/CalendarReader.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>

using qv::Variant;

namespace {

// Formats the first count moments from NextRunDates as local-time strings with the same helper the
// reader's runs are compared through, so the two lists match element by element.
std::vector<std::string> Preview(const qv::JobSchedule& s, int count)
{
    std::vector<std::string> runs;
    for (double m : qv::NextRunDates(s.Start, s.Cycle, s.Range, count))
        runs.push_back(testsupport::LocalMoment(m));
    return runs;
}

// A cycle is a two-element array: its kind number, then that kind's parameters.
Variant Cycle(int kind, Variant parameters)
{
    return Variant::ArrayOf({kind, std::move(parameters)});
}

// Adds the encoded date and the encoded time of day to give the single number used for a local
// moment.
double At(int y, int mo, int d, int h, int mi)
{
    return qv::EncodeDate(y, mo, d) + qv::EncodeTime(h, mi, 0);
}

} // namespace

// Each cycle read back by another program runs at the moments the schedule
// preview lists, through the summer-time changes of the local zone; a cycle
// without a rule becomes its next 50 runs.
TEST(CalendarFeed, AnIndependentReaderSeesThePreviewsRunMoments)
{
    ASSERT_EQ(qv::LocalZoneName(), "Europe/Kyiv") << "the tests run with TZ=Europe/Kyiv";
    // An open-ended range that starts on the first test day; the cases below use kind 2 with an
    // end date and kind 1 with a run count instead.
    const Variant noEnd = Variant::ArrayOf({"20300325", 0});
    struct Case
    {
        const char* Name;
        qv::JobSchedule Schedule;
        // Whether the feed is expected to write the cycle as a recurrence rule; when false the
        // reader should see separate single events.
        bool Rule;
    } cases[] = {
        {"every 2 days", {At(2030, 3, 25, 8, 5), Cycle(0, "2"), noEnd}, true},
        {"daily to an end date",
         {At(2030, 3, 25, 23, 30), Cycle(0, "1"), Variant::ArrayOf({"20300325", 2, "20300403"})},
         true},
        {"weekly on Friday, 5 runs",
         {At(2030, 3, 25, 7, 0), Cycle(1, Variant::ArrayOf({"1", 5})),
          Variant::ArrayOf({"20300325", 1, "5"})},
         true},
        {"every 2 weeks on Sunday",
         {At(2030, 3, 25, 0, 15), Cycle(1, Variant::ArrayOf({"2", 0})), noEnd},
         true},
        {"monthly on the 31st",
         {At(2030, 3, 25, 8, 5), Cycle(2, Variant::ArrayOf({0, "1", "31"})), noEnd},
         true},
        {"monthly on the 30th over a leap year",
         {At(2031, 12, 1, 9, 0), Cycle(2, Variant::ArrayOf({0, "1", "30"})), noEnd},
         true},
        {"every 2 months on the 29th",
         {At(2030, 3, 25, 9, 0), Cycle(2, Variant::ArrayOf({0, "2", "29"})), noEnd},
         true},
        {"monthly on the 45th",
         {At(2030, 3, 25, 9, 0), Cycle(2, Variant::ArrayOf({0, "1", "45"})), noEnd},
         true},
        {"monthly on the last Friday",
         {At(2030, 3, 25, 18, 0), Cycle(2, Variant::ArrayOf({1, "1", 4, 5})), noEnd},
         true},
        {"every 3 months on the second Tuesday",
         {At(2030, 3, 25, 6, 30), Cycle(2, Variant::ArrayOf({1, "3", 1, 2})), noEnd},
         true},
        {"every 2 hours", {At(2030, 6, 1, 0, 10), Cycle(3, 2.0), noEnd}, true},
        {"every 1.5 hours",
         {At(2030, 6, 1, 0, 10), Cycle(3, 1.5), Variant::ArrayOf({"20300601", 2, "20300603"})},
         true},
        {"every 0.333 hours", {At(2030, 6, 1, 0, 10), Cycle(3, 0.333), noEnd}, false},
    };
    // The UID's part before "@" is the key the reader files each job under, which is how the
    // checks below find case i again; descriptions are left empty here.
    std::vector<qv::CalendarJob> jobs;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        jobs.push_back(
            {"case-" + std::to_string(i) + "@halvex.test", cases[i].Name, {}, cases[i].Schedule});
    // The reader expands each rule to this many runs, so the rule cases are compared over 60
    // previewed moments.
    const int runs = 60;
    const testsupport::ReadCalendar read =
        testsupport::ReadBack(qv::CalendarText(jobs, 1'900'000'000), runs);
    EXPECT_TRUE(read.Errors.empty()) << ::testing::PrintToString(read.Errors);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto found = read.Jobs.find("case-" + std::to_string(i));
        ASSERT_NE(found, read.Jobs.end()) << c.Name;
        const testsupport::ReadEvent& event = found->second;
        EXPECT_EQ(event.Summary, c.Name);
        // On a mismatch the message also prints the rule text for that schedule, to show what the
        // reader was given.
        EXPECT_EQ(event.Rule, c.Rule) << c.Name << ": " << qv::RecurrenceRule(c.Schedule);
        // Rule-less cycles are written as a fixed number of single runs, so their preview is cut
        // to that count rather than to 60.
        EXPECT_EQ(event.Runs, Preview(c.Schedule, c.Rule ? runs : qv::kCalendarSingleRuns))
            << c.Name;
        if (!c.Rule) {
            // EventsOf counts the events per job, confirming the fallback wrote exactly that many
            // and no more.
            EXPECT_EQ(read.EventsOf.at(found->first), qv::kCalendarSingleRuns) << c.Name;
        }
    }
}

TEST(CalendarFeed, SingleRunsAreTheNextOnesAndSchedulesWithoutRunsAreLeftOut)
{
    const qv::JobSchedule thirds{At(2030, 6, 1, 0, 10), Cycle(3, 0.333),
                                 Variant::ArrayOf({"20300601", 0})};
    // Every 0 days gives no runs at all, so this job must be missing from the feed.
    const qv::JobSchedule none{At(2030, 6, 1, 0, 10), Cycle(0, "0"),
                               Variant::ArrayOf({"20300601", 0})};
    const double after = At(2030, 6, 9, 12, 0);
    const testsupport::ReadCalendar read = testsupport::ReadBack(
        qv::CalendarText({{"case-0@t", "thirds", {}, thirds}, {"case-1@t", "none", {}, none}}, 0,
                         after),
        1);
    ASSERT_EQ(read.Jobs.count("case-1"), 0u);
    std::vector<std::string> expected;
    // 2000 runs of about 20 minutes reach roughly 27 days past the start, well beyond `after` 8.5
    // days in, so enough runs follow it to fill the expected list.
    for (double m : qv::NextRunDates(thirds.Start, thirds.Cycle, thirds.Range, 2000))
        if (m > after && expected.size() < qv::kCalendarSingleRuns)
            expected.push_back(testsupport::LocalMoment(m));
    EXPECT_EQ(read.Jobs.at("case-0").Runs, expected);
}

// A zone given by its rule alone has no name to write: the runs are single
// events in UTC, still at the local moments of the preview.
TEST(CalendarFeed, AZoneWithoutANameGetsSingleRunsInUtc)
{
    const qv::JobSchedule daily{At(2030, 3, 25, 8, 5), Cycle(0, "1"),
                                Variant::ArrayOf({"20300325", 0})};
    std::string text;
    {
        // Kyiv's own rule, as a POSIX TZ that names no zone file.
        const qvtest::ScopedEnv rule("TZ", "EET-2EEST,M3.5.0/3,M10.5.0/4");
        // The C library reads TZ again only on tzset, so it is called after setting the variable
        // and again once the scope restores it.
        tzset();
        EXPECT_EQ(qv::LocalZoneName(), "");
        text = qv::CalendarText({{"case-0@t", "daily", {}, daily}}, 0);
    }
    tzset();
    // With no zone name there is nothing to put in a TZID parameter, so the text must not contain
    // one.
    EXPECT_EQ(text.find("TZID"), std::string::npos);
    const testsupport::ReadCalendar read = testsupport::ReadBack(text, 1);
    EXPECT_TRUE(read.Errors.empty()) << ::testing::PrintToString(read.Errors);
    EXPECT_FALSE(read.Jobs.at("case-0").Rule);
    EXPECT_EQ(read.Jobs.at("case-0").Runs, Preview(daily, qv::kCalendarSingleRuns));
}

// Texts come back as they were, and the file keeps the format's lines: CR LF
// at the end, at most 75 octets, folded between characters.
TEST(CalendarFeed, TextsAreEscapedAndLinesFolded)
{
    const std::string summary =
        "检验记录表; items A,B\\C \"all\" 每天早上八点运行的品质检验记录报表，含全部类别";
    const std::string description =
        "品质类别: A01 ~ Z99\n料号: 10-200, 10-300;\r\n备注: \x01\xff ok";
    const qv::JobSchedule daily{At(2030, 3, 25, 8, 5), Cycle(0, "1"),
                                Variant::ArrayOf({"20300325", 0})};
    // The second argument is a Unix time that becomes the DTSTAMP: 1'900'000'000 seconds is
    // 2030-03-17 17:46:40 UTC.
    const std::string text =
        qv::CalendarText({{"case-0@halvex.test", summary, description, daily}}, 1'900'000'000);

    const testsupport::ReadCalendar read = testsupport::ReadBack(text, 1);
    EXPECT_TRUE(read.Errors.empty()) << ::testing::PrintToString(read.Errors);
    EXPECT_EQ(read.Jobs.at("case-0").Summary, summary);
    // The bare CR of the CR LF is dropped, the \x01 control byte comes back as a space and the
    // invalid \xff byte as U+FFFD, while commas, semicolons, backslashes and quotes in the summary
    // survive unchanged.
    EXPECT_EQ(read.Jobs.at("case-0").Description,
              "品质类别: A01 ~ Z99\n料号: 10-200, 10-300;\n备注:  \xEF\xBF\xBD ok");

    EXPECT_NE(text.find("DTSTAMP:20300317T174640Z\r\n"), std::string::npos);
    EXPECT_NE(text.find("UID:case-0@halvex.test\r\n"), std::string::npos);
    std::size_t folds = 0;
    // Walks the file one CR LF-terminated line at a time; a missing final CR LF fails at once.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "the file ends with CR LF";
        const std::string line = text.substr(at, end - at);
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // A line beginning with a space continues the one before it.
        if (!line.empty() && line[0] == ' ') {
            ++folds;
            // A byte of the form 10xxxxxx continues a UTF-8 character, so the first byte after the
            // fold space must not be one.
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80)
                << "a fold inside a character";
        }
        at = end + 2;
    }
    // The long mixed-script summary cannot fit in 75 octets, so it must produce at least two
    // folds.
    EXPECT_GE(folds, 2u);
}

TEST(CalendarFeed, TheScheduleOfARequest)
{
    // Slot 11 of the environment array holds the request's current moment.
    Variant env = Variant::Array(1, 14);
    env[11] = Variant::FromDate(At(2030, 6, 1, 13, 47));
    const auto request = [&](Variant cycle, const char* time) {
        return Variant::ArrayOf(
            {env, Variant::Array(1, 1), Variant::Array(1, 1),
             Variant::ArrayOf({"Y", time, std::move(cycle), Variant::ArrayOf({"20300325", 0})}),
             Variant::ArrayOf({0})});
    };
    // For a day cycle the start is the range's first date joined with the request's time of day.
    const auto daily = qv::ScheduleOfRequest(request(Cycle(0, "1"), "08:05"));
    ASSERT_TRUE(daily);
    EXPECT_EQ(testsupport::LocalMoment(daily->Start), "2030-03-25 08:05:00");
    const auto hourly = qv::ScheduleOfRequest(request(Cycle(3, 1.5), "00:00"));
    ASSERT_TRUE(hourly);
    // For an hour cycle the given time is not used: the start is the request's current moment from
    // slot 11.
    EXPECT_EQ(testsupport::LocalMoment(hourly->Start), "2030-06-01 13:47:00");
    // A request too short to hold the schedule fields, or one that is not an array, yields no
    // schedule.
    EXPECT_FALSE(qv::ScheduleOfRequest(Variant::ArrayOf({env, 1, 2})));
    EXPECT_FALSE(qv::ScheduleOfRequest(Variant("x")));
}
