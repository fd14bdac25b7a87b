/*
 * Tests the text helpers with fixed cases: splitting by separator, replacing, number parsing,
 * address and temporary-folder checks, joining condition arrays and the format routine, whose bad
 * directives raise EConvertError. Rows mix ASCII and multi-byte text so fields and separators are
 * checked whole.
 */
#include "env/StrUtils.h"
#include "env/AlertLog.h"

#include <gtest/gtest.h>

using qv::Variant;

TEST(Fields, GetFieldAndFieldCount)
{
    struct Case
    {
        std::string Text;
        std::string Separator;
        int Index;
        std::string Field;
    } cases[] = {
        {"a,b,c", ",", 1, "a"},      {"a,b,c", ",", 3, "c"},      {"a,b,c", ",", 4, ""},
        {"a,b,c", ",", 0, ""},       {"a,b,c,", ",", 3, "c"},     {"a,b,c,", ",", 4, ""},
        {"", ",", 1, ""},            {"a\x03号码\x03" "c", "\x03", 2, "号码"},
        {"x||y||z", "||", 2, "y"},   {"abc", "", 1, "abc"},       {std::string("a,b\0,c", 6), ",", 3, ""},
        {"品名|规格", "|", 2, "规格"},
    };
    // Fields count from 1; index 0 or past the end gives empty text, a trailing separator makes an
    // empty last field, an empty separator returns the whole text and a zero byte ends the search.
    for (const Case& c : cases)
        EXPECT_EQ(qv::GetField(c.Text, c.Separator, c.Index), c.Field) << c.Text << " #" << c.Index;

    EXPECT_EQ(qv::FieldCount("", ","), 0);
    EXPECT_EQ(qv::FieldCount("a", ","), 1);
    EXPECT_EQ(qv::FieldCount("a,,b", ","), 3);
    EXPECT_EQ(qv::FieldCount("a,b,c,", ","), 4);
    EXPECT_EQ(qv::FieldCount(std::string("a,b\0,c", 6), ","), 2); // the search stops at a zero byte
}

TEST(Fields, CutFieldTakesTheHead)
{
    // The head is returned and the text keeps what follows the first separator; with no separator
    // the whole text is taken.
    std::string text = "abc";
    EXPECT_EQ(qv::CutField(text, "|"), "abc");
    EXPECT_EQ(text, "");
    text = "2011/02/30";
    EXPECT_EQ(qv::CutField(text, "/"), "2011");
    EXPECT_EQ(text, "02/30");
    text = "a/";
    EXPECT_EQ(qv::CutField(text, "/"), "a");
    EXPECT_EQ(text, "");
}

TEST(Texts, ReplaceText)
{
    // With true the result is also trimmed of blanks; with false replacing repeats over the
    // result, so aaaa becomes aa and then a.
    EXPECT_EQ(qv::ReplaceText("a;b;c", ";", "", true), "abc");
    EXPECT_EQ(qv::ReplaceText("x and x", "x", "X", false), "x and x");
    EXPECT_EQ(qv::ReplaceText("aaaa", "aa", "a", false), "a");
    EXPECT_EQ(qv::ReplaceText("abab", "ab", "b", false), "bb");
    EXPECT_EQ(qv::ReplaceText("  line\r\n  ", "\r\n", "", true), "line");
    // A replacement that contains what it replaces is made once per place
    // instead of forever.
    EXPECT_EQ(qv::ReplaceText("a-a", "a", "ab", false), "ab-ab");
}

TEST(Texts, NumbersAddressesAndTemp)
{
    EXPECT_DOUBLE_EQ(qv::StrToFloatOr("1.5", 0), 1.5);
    EXPECT_DOUBLE_EQ(qv::StrToFloatOr(" -2e3 ", 0), -2000);
    // Anything but a whole decimal number with optional surrounding blanks gives the fallback,
    // including a comma decimal, nan, inf and hex.
    for (const char* bad : {"1,5", "", "abc", "1.5x", "+-1", "nan", "inf", "0x10"})
        EXPECT_DOUBLE_EQ(qv::StrToFloatOr(bad, 7), 7) << bad;
    EXPECT_TRUE(qv::IsLocalAddress("127.0.0.1"));
    EXPECT_FALSE(qv::IsLocalAddress("localhost"));
    EXPECT_FALSE(qv::IsLocalAddress("127.0.0.1 "));
    const std::string temp = qv::GetLongTempPath();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    EXPECT_EQ(qv::IfThenVar(true, 1, "b"), Variant(1));
}

TEST(Texts, JoinConditionText)
{
    const Variant a = Variant::ArrayOf({2, "甲", 3, "ignored"});
    // The first element counts the items that follow: 2 takes 甲 and 3 and leaves the fourth out;
    // the count and each item are written with byte 0x03 after them.
    EXPECT_EQ(qv::JoinConditionText("head", a), "head\x03" "2\x03甲\x03" "3\x03");
    // A count that is no number, or larger than the items left, raises EVariantError.
    EXPECT_THROW(qv::JoinConditionText("h", Variant::ArrayOf({"x"})), qv::EVariantError);
    EXPECT_THROW(qv::JoinConditionText("h", Variant::ArrayOf({3, "a"})), qv::EVariantError);
}

TEST(FormatText, DirectivesAndTheirFailures)
{
    const std::vector<qv::Variant> args{qv::Variant("abc"), qv::Variant(42), qv::Variant(2.5)};
    const struct
    {
        const char* Format;
        const char* Expected;
    } cases[] = {
        {"%s-%d-%f", "abc-42-2.50"}, {"%2:f %0:s %s", "2.50 abc 42"}, {"[%5s][%-5s]", "[  abc][42   ]"},
        {"%.1s %.4d", "a 0042"},     {"100%%", "100%"},               {"no directives", "no directives"},
    };
    // An index directive such as %2: also moves the next plain %s to the following argument, so
    // the %s after %0:s takes 42; %f gives two decimals by default.
    for (const auto& c : cases)
        EXPECT_EQ(qv::FormatText(c.Format, args), c.Expected) << c.Format;
    EXPECT_THROW(qv::FormatText("%2:d", args), qv::EConvertError) << "%d of a float";
    // Too few arguments, %d of a string, a lone %, an unknown letter and an index past the
    // arguments each raise; empty and null arguments format as empty text.
    for (const char* bad : {"%s %s", "%d", "%", "%q", "%9:s"})
        EXPECT_THROW(qv::FormatText(bad, {qv::Variant("x")}), qv::EConvertError) << bad;
    EXPECT_EQ(qv::FormatText("%s;%s", {qv::Variant(), qv::Variant::Null()}), ";");
}
