/*
 * Checks the relative-date helpers on fixed dates. ShiftDate moves a yyyymmdd text by months or
 * days, and EvaluateRule applies one rule of count, unit, kind and days to a base date.
 * EvaluateList rewrites a periodic job's values from its date-condition list. Entries are fields
 * joined by \x03. FindDateCondition picks an entry by field name, AppendValuePositions appends the
 * option positions that name an entry's field, and MakeDateConditionList packs entries behind
 * their count. Input that cannot be read gives empty text, or an exception where a count or days
 * text is no integer.
 */
#include "dates/RelativeDate.h"

#include <gtest/gtest.h>

using qv::Variant;

// A month shift keeps the day but clamps it to the month's end, so 31 January plus one month is 28
// February, or 29 in 2012. Lower-case units work the same. A seven-digit or impossible date, the
// unit Y, or a result past 99991231 gives empty text.
TEST(RelativeDate, ShiftDate)
{
    struct Case
    {
        const char* Day;
        const char* Unit;
        int N;
        const char* Expected;
    } cases[] = {
        {"20110131", "M", 1, "20110228"},  {"20120131", "M", 1, "20120229"},  {"20111231", "M", 1, "20120131"},
        {"20110101", "M", -1, "20101201"}, {"20110315", "M", -15, "20091215"}, {"20111215", "m", 12, "20121215"},
        {"20110301", "D", -1, "20110228"}, {"20111231", "d", 1, "20120101"},  {"2011031", "D", 1, ""},
        {"20110230", "D", 1, ""},          {"20110101", "Y", 1, ""},          {"99991231", "D", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::ShiftDate(c.Day, c.Unit, c.N), c.Expected) << c.Day << " " << c.Unit << c.N;
}

// Unit 0 is weeks and 1 is months. Kind 1 and 2 take the first or last day of the period, Sunday
// and Saturday for weeks, and days are added last. A six-digit yyyymm base moves by the count in
// months alone, whatever the other fields hold: 201106 with count 2 and unit 0 gives 201108, and x
// in the other fields changes nothing.
TEST(RelativeDate, EvaluateRule)
{
    struct Case
    {
        const char* Base;
        const char* Count;
        const char* Unit;
        const char* Kind;
        const char* Days;
        const char* Expected;
    } cases[] = {
        {"20110615", "-1", "1", "1", "0", "20110501"}, // first day of last month
        {"20110615", "-1", "1", "2", "0", "20110531"}, // last day of last month
        {"20110131", "1", "1", "0", "1", "20110301"},  // a month on, then a day
        {"20110615", "0", "0", "1", "0", "20110612"},  // Sunday of the week
        {"20110615", "0", "0", "2", "0", "20110618"},  // Saturday of the week
        {"20110615", "1", "0", "0", "-2", "20110620"}, // a week on, two days back
        {"20110615", "0", "0", "0", "0", "20110615"},
        {"20120215", "0", "1", "2", "0", "20120229"},
        {"201106", "2", "0", "1", "9", "201108"},
        {"201106", "-6", "1", "2", "0", "201012"},
        {"201106", "0", "x", "x", "x", "201106"},
        {"20110615", "712011061", "0", "1", "0", ""}, // weeks past the calendar
        {"20110615", "2000000000", "1", "0", "0", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::EvaluateRule(c.Base, c.Count, c.Unit, c.Kind, c.Days), c.Expected) << c.Base << " " << c.Count;
    // A count or days text that is no integer throws instead of giving empty text.
    EXPECT_THROW(qv::EvaluateRule("20110615", "a", "1", "0", "0"), std::exception);
    EXPECT_THROW(qv::EvaluateRule("20110615", "1", "1", "0", "1.5"), std::exception);
}

namespace {

// [value list, periodic settings, date-condition list] as a periodic job carries it.
Variant Input(const Variant& values, const std::vector<std::string>& entries)
{
    Variant input = Variant::Array(1, 3);
    input[1] = values;
    input[2] = Variant::ArrayOf({"Y", "08:00"});
    input[3] = qv::MakeDateConditionList(entries);
    return input;
}

// A range on spDate whose begin and end both go a month back, to the first and the last day, so
// from 20110615 it yields 20110501 and 20110531.
const std::string kRangeLastMonth = "0\x03spDate\x03Y\x03-1\x03" "1\x03" "1\x03" "0\x03Y\x03-1\x03" "1\x03" "2\x03" "0\x03" "D";

} // namespace

TEST(RelativeDate, EvaluateListAppliesEnabledRules)
{
    Variant values = Variant::Array(1, 3);
    values[1] = Variant::ArrayOf({"\x04", "20000101", "20000131"});
    values[2] = "20000101";
    values[3] = "20000101";
    // The last field of each entry is the position in values that it rewrites.
    const std::vector<std::string> entries = {
        kRangeLastMonth + "\x03" "1",
        "1\x03" "edDate\x03Y\x03" "0\x03" "0\x03" "0\x03" "0\x03" "D\x03" "2",   // the run date itself
        "1\x03" "edOff\x03N\x03" "1\x03" "1\x03" "1\x03" "0\x03" "D\x03" "3\x03" "9", // off; only the first position counts
    };
    const Variant result = qv::EvaluateList(Input(values, entries), "20110615");
    // The range value keeps its first element and takes both evaluated dates.
    EXPECT_EQ(result[1], Variant::ArrayOf({"\x04", "20110501", "20110531"}));
    EXPECT_EQ(result[2], Variant("20110615"));
    EXPECT_EQ(result[3], Variant("20000101"));

    // An entry ending in M gives yyyymm, so a month before 20110615 is 201105.
    const std::vector<std::string> yearMonth = {"1\x03meMonth\x03Y\x03-1\x03" "1\x03" "0\x03" "0\x03M\x03" "2"};
    EXPECT_EQ(qv::EvaluateList(Input(values, yearMonth), "20110615")[2], Variant("201105"));
}

TEST(RelativeDate, EvaluateListGivesEmptyTextOnErrors)
{
    Variant values = Variant::Array(1, 1);
    values[1] = "20000101";
    const char* broken[] = {
        "1\x03" "edDate\x03Y\x03" "0\x03" "0\x03" "0\x03" "0\x03" "D",           // no value position
        "1\x03" "edDate\x03Y\x03" "0\x03" "0\x03" "0\x03" "0\x03" "D\x03" "7",   // position outside the list
        "1\x03" "edDate\x03Y\x03x\x03" "1\x03" "1\x03" "0\x03" "D\x03" "1",      // count is no number
        "0\x03spDate\x03Y\x03" "0\x03" "0\x03" "0\x03" "0\x03N\x03" "0\x03" "0\x03" "0\x03" "0\x03" "D\x03" "1", // not a range
    };
    // A broken entry turns the whole result into empty text, not just its own value.
    for (const char* entry : broken)
        EXPECT_EQ(qv::EvaluateList(Input(values, {entry}), "20110615"), Variant("")) << entry;
    EXPECT_EQ(qv::EvaluateList(Variant("not an array"), "20110615"), Variant(""));
    // An empty list leaves the values as they were.
    EXPECT_EQ(qv::EvaluateList(Input(values, {}), "20110615"), values);
}

TEST(RelativeDate, OwnDateAndValuePositions)
{
    // A range takes its begin from the first base and its end from the second, so the last day of
    // the month before 20110720 is 20110630. With no second base, only the begin and a separator
    // come back.
    EXPECT_EQ(qv::EvaluateOwnDate(kRangeLastMonth, "20110615", "20110720"), "20110501\x03" "20110630");
    EXPECT_EQ(qv::EvaluateOwnDate(kRangeLastMonth, "20110615", ""), "20110501\x03");
    const std::string single = "1\x03" "edDate\x03Y\x03" "1\x03" "0\x03" "0\x03" "0\x03" "D";
    EXPECT_EQ(qv::EvaluateOwnDate(single, "20110615"), "20110622");
    EXPECT_EQ(qv::EvaluateOwnDate(single, ""), "");
    EXPECT_EQ(qv::EvaluateOwnDate("", "20110615"), "");
    EXPECT_EQ(qv::FindDateCondition({single, kRangeLastMonth}, "spDate"), kRangeLastMonth);
    EXPECT_EQ(qv::FindDateCondition({single}, "spOther"), "");

    Variant sOption = Variant::Array(1, 3);
    sOption[1] = Variant::ArrayOf({"日期", "spDate"});
    sOption[2] = Variant::ArrayOf({"品号", "sp02"});
    sOption[3] = Variant::ArrayOf({"日期", "spDate"});
    std::vector<std::string> entries = {kRangeLastMonth, single};
    // Options 1 and 3 name spDate, so positions 1 and 3 are appended to the range entry. No option
    // names edDate, so that entry is left alone.
    qv::AppendValuePositions(entries, sOption);
    EXPECT_EQ(entries[0], kRangeLastMonth + "\x03" "1\x03" "3");
    EXPECT_EQ(entries[1], single);
    const Variant list = qv::MakeDateConditionList(entries);
    // The list is indexed from 0 with the count first, so an empty vector still gives one element
    // holding 0.
    EXPECT_EQ(list.LowBound(), 0);
    EXPECT_EQ(list[0], Variant(2));
    EXPECT_EQ(qv::MakeDateConditionList({}), Variant::ArrayOf({0}));
}
