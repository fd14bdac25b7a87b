/*
 * Checks the date-style helpers against fixed cases: formatting a serial date as day or month text
 * in each style, parsing text back under a style and separator, and converting eight-digit
 * YYYYMMDD texts. A zero serial date formats as empty text, and a parse that fails gives 0, so the
 * tables compare with 0 for "no date".
 */
#include "env/DateStyle.h"

#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

using qv::EncodeDate;

TEST(DateStyle, FormatsEveryStyle)
{
    // Most format rows use this date; the short-year rows show 2011 as 100 and 1999 as 88, each
    // the year minus 1911, and the three-digit style pads 88 to 088.
    const double march7 = EncodeDate(2011, 3, 7);
    struct Case
    {
        int Style;
        const char* Separator;
        double Date;
        const char* Day;
        const char* Month;
    } cases[] = {
        {qv::dt_YYYYMMDD, "/", march7, "2011/03/07", "2011/03"},
        {qv::dt_MMDDYYYY, "-", march7, "03-07-2011", "03-2011"},
        {qv::dt_DDMMYYYY, ".", march7, "07.03.2011", "03.2011"},
        {qv::dt_YYMMDD, "/", march7, "100/03/07", "100/03"},
        {qv::dt_YYMMDD, "/", EncodeDate(1999, 12, 31), "88/12/31", "88/12"},
        {qv::dt_YYYMMDD, "/", EncodeDate(1999, 12, 31), "088/12/31", "088/12"},
        {qv::dt_YYYYMMDD, "", march7, "20110307", "201103"},
        {qv::dt_YYYYMMDD, "/-", march7, "2011/03/07", "2011/03"},
        {qv::dt_NoneCare, "/", march7, "2011/03/07", "2011/03"},
        {qv::dt_YYYYMMDD, "/", 0, "", ""},
    };
    // Only the first separator character is written ("/-" gives "/"), an empty separator writes
    // none, dt_NoneCare formats as YYYYMMDD, and a zero date gives empty text in both forms.
    for (const Case& c : cases) {
        EXPECT_EQ(qv::FormatDateStyle(c.Style, c.Separator, c.Date), c.Day) << c.Style;
        EXPECT_EQ(qv::FormatMonthStyle(c.Style, c.Separator, c.Date), c.Month) << c.Style;
    }
}

// An impossible day rolls forward (30 February 2011 is 2 March), blanks around fields are skipped
// and text after the third field is ignored; a month outside 1 to 12, an unknown style,
// dt_NoneCare, a missing field or a date past 9999 gives 0.
TEST(DateStyle, ParsesEveryStyle)
{
    struct Case
    {
        const char* Text;
        int Style;
        double Expected;
    } cases[] = {
        {"2011/02/30", qv::dt_YYYYMMDD, EncodeDate(2011, 3, 2)},
        {"100/1/5", qv::dt_YYMMDD, EncodeDate(2011, 1, 5)},
        {"100/1/5", qv::dt_YYYMMDD, EncodeDate(2011, 1, 5)},
        {"03/07/2011", qv::dt_MMDDYYYY, EncodeDate(2011, 3, 7)},
        {"07/03/2011", qv::dt_DDMMYYYY, EncodeDate(2011, 3, 7)},
        {" 2011 / 3 / 7 ", qv::dt_YYYYMMDD, EncodeDate(2011, 3, 7)},
        {"2011/3/7/ignored", qv::dt_YYYYMMDD, EncodeDate(2011, 3, 7)},
        {"x/1/1", qv::dt_YYYYMMDD, 0},
        {"2011/0/1", qv::dt_YYYYMMDD, 0},
        {"2011/13/1", qv::dt_YYYYMMDD, 0},
        {"2011/1/1", 6, 0},
        {"2011/1/1", qv::dt_NoneCare, 0},
        {"2011/1", qv::dt_YYYYMMDD, 0},
        {"   ", qv::dt_YYYYMMDD, 0},
        {"99999/1/1", qv::dt_YYYYMMDD, 0},
        {"9999/12/40", qv::dt_YYYYMMDD, 0},
        // Years counted from 1912 end at 8088 (9999); larger fields, up to the
        // largest integer, give no date.
        {"8088/12/31", qv::dt_YYMMDD, EncodeDate(9999, 12, 31)},
        {"8089/1/1", qv::dt_YYYMMDD, 0},
        {"2147483647/1/1", qv::dt_YYMMDD, 0},
        {"2147483647/1/1", qv::dt_YYYMMDD, 0},
        {"2147483647/12/31", qv::dt_YYYYMMDD, 0},
        {"1/1/2147483647", qv::dt_MMDDYYYY, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(qv::ParseDateStyle(c.Text, c.Style, "/"), c.Expected) << c.Text << " style " << c.Style;
}

// Eight-digit texts do not roll over, so 20110230 is 0; IsValidDate8 accepts empty text, starts at
// 17530101, knows leap years and checks only the first eight characters (20120229x passes), and
// DateToDate8 drops the time of day.
TEST(DateStyle, EightDigitDates)
{
    EXPECT_DOUBLE_EQ(qv::Date8ToDate("20110307"), EncodeDate(2011, 3, 7));
    EXPECT_DOUBLE_EQ(qv::Date8ToDate("20110230"), 0);
    EXPECT_DOUBLE_EQ(qv::Date8ToDate("2011030"), 0);
    EXPECT_DOUBLE_EQ(qv::Date8ToDate("2011ab07"), 0);
    EXPECT_EQ(qv::DateToDate8(EncodeDate(2011, 3, 7) + 0.5), "20110307");

    struct Case
    {
        const char* Text;
        bool Valid;
    } cases[] = {{"", true},          {"17521231", false}, {"17530101", true},  {"20110229", false},
                 {"20120229", true},  {"20120229x", true}, {"99991231", true},  {"abcdefgh", false},
                 {"2012-1-1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(qv::IsValidDate8(c.Text), c.Valid) << c.Text;

    // 1900 is no leap year and 2000 is; a month outside 1 to 12 has 0 days.
    EXPECT_EQ(qv::DaysOfMonth(1900, 2), 28);
    EXPECT_EQ(qv::DaysOfMonth(2000, 2), 29);
    EXPECT_EQ(qv::DaysOfMonth(2011, 4), 30);
    EXPECT_EQ(qv::DaysOfMonth(2011, 13), 0);
    EXPECT_EQ(qv::DaysOfMonth(2011, 0), 0);
}
