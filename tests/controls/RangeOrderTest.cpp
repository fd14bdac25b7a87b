/*
 * Checks OrderRange and ReadRangeDate. OrderRange puts a beginning and an end bound in order under
 * RangeRules, comparing them as numbers, floats, dates or byte-wise strings by the value type, and
 * swapping them when the end comes first. ReadRangeDate reads a bound as a date by the date type
 * and separator, and returns 0 for text that is not a valid date. vt_OtherMask, a bound equal to
 * the discard value, and dates with AutoChangeDateSite off are left where they are.
 */
#include "controls/RangeOrder.h"

#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

using namespace qv;
using P = TSelectPanel;

TEST(RangeOrder, ExchangesBoundsByValueType)
{
    struct Case
    {
        P::TValueType type;
        P::TDateType dateType;
        const char* begin;
        const char* end;
        const char* orderedBegin;
        const char* orderedEnd;
    };
    // Some bounds are rewritten as well as swapped. For floats, " 3 . 007" becomes 3.007 and "x.5"
    // becomes 0.5, so "0.5" now comes first. "2011/05" reads as the first of May, after
    // 2011/04/30. Under dt_YYMMDD year 100 is later than 99.
    const Case cases[] = {
        {P::vt_Number, P::dt_NoneCare, "20", "3", "3", "20"},
        {P::vt_String, P::dt_NoneCare, "20", "3", "20", "3"}, // "20" sorts before "3" byte-wise
        {P::vt_String, P::dt_NoneCare, "B02", "A01", "A01", "B02"},
        {P::vt_Number, P::dt_NoneCare, "x", "-4", "-4", "x"},  // not a number reads as 0
        {P::vt_Date, P::dt_YYYYMMDD, "2011/05", "2011/04/30", "2011/04/30", "2011/05"},
        {P::vt_Date, P::dt_MMDDYYYY, "12/31/2011", "01/01/2011", "01/01/2011", "12/31/2011"},
        {P::vt_Date, P::dt_DDMMYYYY, "02/01/2011", "31/12/2010", "31/12/2010", "02/01/2011"},
        {P::vt_Date, P::dt_YYMMDD, "100/02/01", "99/12/31", "99/12/31", "100/02/01"},
        {P::vt_Date, P::dt_NoneCare, "20110502", "20110430", "20110430", "20110502"},
        {P::vt_Float, P::dt_NoneCare, "2.5", "1.05", "1.05", "2.5"},
        {P::vt_Float, P::dt_NoneCare, " 3 . 007", "x.5", "0.5", "3.007"},
        {P::vt_OtherMask, P::dt_NoneCare, "9", "1", "9", "1"},
    };
    for (const Case& c : cases) {
        // Each case starts from default rules, with only the value type and the date type set.
        RangeRules rules;
        rules.ValueType = c.type;
        rules.DateType = c.dateType;
        QString begin = QString::fromLatin1(c.begin);
        QString end = QString::fromLatin1(c.end);
        OrderRange(begin, end, rules);
        EXPECT_EQ(begin, QString::fromLatin1(c.orderedBegin)) << c.begin << " / " << c.end;
        EXPECT_EQ(end, QString::fromLatin1(c.orderedEnd)) << c.begin << " / " << c.end;
    }
}

TEST(RangeOrder, DiscardAndBlankBoundsStayWhereTheyAre)
{
    RangeRules rules;
    rules.UseDiscard = true;
    rules.Discard = QStringLiteral("ZZZ");
    QString begin = QStringLiteral("ZZZ");
    QString end = QStringLiteral("A");
    // The beginning equals the discard value, so it stays, although "A" sorts before it.
    OrderRange(begin, end, rules);
    EXPECT_EQ(begin, QStringLiteral("ZZZ"));
    rules.ValueType = P::vt_Date;
    rules.DateType = P::dt_YYYYMMDD;
    // With AutoChangeDateSite off, reversed dates are not swapped.
    rules.AutoChangeDateSite = false;
    begin = QStringLiteral("2012/01/01");
    end = QStringLiteral("2011/01/01");
    OrderRange(begin, end, rules);
    EXPECT_EQ(begin, QStringLiteral("2012/01/01"));
}

TEST(RangeOrder, ReadsDatesByTypeAndSign)
{
    // Year 100 under dt_YYMMDD reads as 2011. A missing day reads as day 1, in both the year-first
    // and the month-first forms.
    EXPECT_EQ(ReadRangeDate(QStringLiteral("100/01/15"), P::dt_YYMMDD, QStringLiteral("/"), {}), EncodeDate(2011, 1, 15));
    EXPECT_EQ(ReadRangeDate(QStringLiteral("2011/05"), P::dt_YYYYMMDD, QStringLiteral("/"), {}), EncodeDate(2011, 5, 1));
    EXPECT_EQ(ReadRangeDate(QStringLiteral("05/2011"), P::dt_MMDDYYYY, QStringLiteral("/"), {}), EncodeDate(2011, 5, 1));
    // An impossible day, too few or too many parts, a part that is not a number, and empty text
    // all give 0.
    for (const char* bad : {"2011/02/30", "2011", "2011/1/2/3", "2011/x/01", ""})
        EXPECT_EQ(ReadRangeDate(QString::fromLatin1(bad), P::dt_YYYYMMDD, QStringLiteral("/"), {}), 0) << bad;
}
