/*
 * Tests the value rules of Variant. These cover array bounds and resizing with RedimHigh,
 * two-dimensional access through At, independence of copies, and equality by kind and bounds. They
 * also cover conversion to text, numbers, booleans and dates, and the ArrayBuilder that fills an
 * array one element at a time. Out-of-range access raises EVariantBoundsError and failed
 * conversions raise EVariantTypeCastError. Dates are doubles counting days from 1899-12-30, with
 * the time of day as the fraction.
 */
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

#include <gtest/gtest.h>

using qv::ArrayBounds;
using qv::VarType;
using qv::Variant;

TEST(Variant, OneDimensionalBoundsAreKept)
{
    // Bounds 1..14 hold 14 elements, each starting Empty.
    Variant env = Variant::Array(1, 14);
    EXPECT_EQ(env.DimCount(), 1);
    EXPECT_EQ(env.LowBound(), 1);
    EXPECT_EQ(env.HighBound(), 14);
    EXPECT_EQ(env.ElementCount(), 14u);
    EXPECT_TRUE(env[1].IsEmpty());
    env[14] = "R";
    EXPECT_EQ(env[14].ToString(), "R");
    // Both ends of the range are checked.
    EXPECT_THROW(env[0], qv::EVariantBoundsError);
    EXPECT_THROW(env[15], qv::EVariantBoundsError);

    Variant top = Variant::Array(0, 2);
    EXPECT_EQ(top.LowBound(), 0);
    EXPECT_EQ(top.HighBound(), 2);
    // RedimHigh moves only the high bound, and the new slots are Empty.
    top.RedimHigh(4);
    EXPECT_EQ(top.HighBound(), 4);
    EXPECT_TRUE(top[4].IsEmpty());

    // High equal to low - 1 is the empty array; anything lower is refused.
    const Variant none = Variant::Array(1, 0);
    EXPECT_EQ(none.ElementCount(), 0u);
    EXPECT_THROW(Variant::Array(1, -1), qv::EVariantBoundsError);
}

TEST(Variant, TwoDimensionalArrayGrowsOneColumnAtATime)
{
    // The shape of a system-parameter answer: [0, i] name, [1, i] value,
    // extended by one column for each parameter read.
    Variant params = Variant::Array(ArrayBounds{0, 1}, ArrayBounds{0, -1});
    // Starting from high -1, the second dimension has no columns, so RedimHigh(i) adds column i
    // before it is written.
    for (int i = 0; i < 5; ++i) {
        params.RedimHigh(i);
        params.At(0, i) = "Sys00" + std::to_string(i);
        params.At(1, i) = i * 10;
    }
    EXPECT_EQ(params.DimCount(), 2);
    EXPECT_EQ(params.Bounds(1), (ArrayBounds{0, 1}));
    EXPECT_EQ(params.Bounds(2), (ArrayBounds{0, 4}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(params.At(0, i).ToString(), "Sys00" + std::to_string(i));
        EXPECT_EQ(params.At(1, i).ToInt(), i * 10);
    }
    // Row 2 lies past the first dimension's high of 1, and a single index on a 2-D array is
    // refused.
    EXPECT_THROW(params.At(2, 0), qv::EVariantBoundsError);
    EXPECT_THROW(params[0], qv::EVariantBoundsError);
    // Shrinking the last dimension keeps columns 0 and 1 and drops the rest.
    params.RedimHigh(1);
    EXPECT_EQ(params.At(0, 1).ToString(), "Sys001");
    EXPECT_THROW(params.At(0, 2), qv::EVariantBoundsError);
}

TEST(Variant, CopiesOfNestedArraysAreIndependent)
{
    Variant row = Variant::ArrayOf({"A01", "item", 3});
    Variant list = Variant::Array(0, 2);
    list[0] = "\x05";
    list[1] = row;
    list[2] = Variant::ArrayOf({"A02", "other", 4});

    Variant copy = list;
    // Writes through the copy, even two levels down, must not reach list or row.
    copy[1][1] = "changed";
    copy[2] = 7;

    EXPECT_EQ(list[1][1].ToString(), "item");
    EXPECT_TRUE(list[2].IsArray());
    EXPECT_EQ(row[1].ToString(), "item");
    EXPECT_EQ(copy[1][1].ToString(), "changed");
    EXPECT_EQ(copy[1][0].ToString(), "A01");
    EXPECT_FALSE(copy == list);

    Variant again = list;
    EXPECT_EQ(again, list);
    // Resizing a copy leaves the source's bounds alone.
    again.RedimHigh(3);
    EXPECT_EQ(list.HighBound(), 2);
}

TEST(Variant, EqualityComparesKindValueAndBounds)
{
    EXPECT_EQ(Variant(1), Variant(1));
    // Integer and float are different kinds even at the same value.
    EXPECT_NE(Variant(1), Variant(1.0));
    EXPECT_NE(Variant("1"), Variant(1));
    EXPECT_NE(Variant(), Variant::Null());
    EXPECT_NE(Variant("abc"), Variant::FromBytes("abc", 936));
    EXPECT_NE(Variant::FromBytes("abc", 936), Variant::FromBytes("abc", 950));
    // The items match, but the low bounds are 0 and 1.
    EXPECT_NE(Variant::ArrayOf({1, 2}), Variant::ArrayOf(std::vector<Variant>{1, 2}, 1));
    EXPECT_EQ(Variant::ArrayOf({1, "x"}), Variant::ArrayOf({1, "x"}));
    // Both have two elements, but one is 2-D and the other 1-D.
    EXPECT_NE(Variant::Array(ArrayBounds{0, 1}, ArrayBounds{0, 0}), Variant::Array(0, 1));
}

struct TextCase
{
    Variant Value;
    std::string Text;
};

TEST(Variant, ToStringFollowsTheRunTime)
{
    // Floats print with at most 15 significant digits, as 1/3 shows. 1E-6 switches to exponent
    // form while 0.00001 does not, and a whole float prints without a point. A date prints as
    // yyyy/mm/dd and adds the time only when it has one.
    const TextCase cases[] = {
        {Variant(), ""},
        {Variant::Null(), ""},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(42), "42"},
        {Variant(-7LL), "-7"},
        {Variant(1.5), "1.5"},
        {Variant(0.1), "0.1"},
        {Variant(100.0), "100"},
        {Variant(1e20), "1E20"},
        {Variant(0.000001), "1E-6"},
        {Variant(0.00001), "0.00001"},
        {Variant(-2.25), "-2.25"},
        {Variant(1.0 / 3), "0.333333333333333"},
        {Variant::FromDate(qv::EncodeDate(2011, 3, 7)), "2011/03/07"},
        {Variant::FromDate(qv::EncodeDate(2011, 3, 7) + qv::EncodeTime(8, 5, 0)), "2011/03/07 08:05:00"},
        {Variant("中文"), "中文"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.Value.ToString(), c.Text) << c.Value.ToJson();
    // An array has no text form.
    EXPECT_THROW(Variant::ArrayOf({1}).ToString(), qv::EVariantTypeCastError);
}

TEST(Variant, NumbersReadFromText)
{
    EXPECT_EQ(Variant("42").ToInt(), 42);
    EXPECT_EQ(Variant(" -3 ").ToInt(), -3);
    EXPECT_EQ(Variant("2.5").ToInt(), 2); // rounds half to even
    EXPECT_EQ(Variant("3.5").ToInt(), 4);
    // Boolean text converts through its value, True being -1.
    EXPECT_EQ(Variant("True").ToInt(), -1);
    EXPECT_DOUBLE_EQ(Variant("1.25").ToFloat(), 1.25);
    EXPECT_DOUBLE_EQ(Variant("-1e3").ToFloat(), -1000);
    EXPECT_EQ(Variant(std::to_string(123456789012LL)).ToInt64(), 123456789012LL);
    // The text that ToString gives reads back to the same number, for integer and float alike.
    EXPECT_EQ(Variant(Variant(12345).ToString()).ToInt(), 12345);
    EXPECT_DOUBLE_EQ(Variant(Variant(0.1).ToString()).ToFloat(), 0.1);

    for (const char* notANumber : {"abc", "", "1,5", "12x", "--1"}) {
        EXPECT_THROW(Variant(notANumber).ToInt(), qv::EVariantTypeCastError) << notANumber;
        EXPECT_THROW(Variant(notANumber).ToFloat(), qv::EVariantTypeCastError) << notANumber;
    }
    try {
        Variant("abc").ToInt();
        FAIL();
    } catch (const qv::EVariantTypeCastError& e) {
        // The message names both kinds with exactly these spellings.
        EXPECT_STREQ(e.what(), "Could not convert variant of type (OleStr) into type (Integer)");
    }
    // 9999999999 does not fit a 32-bit integer, so the cast fails instead of wrapping.
    EXPECT_THROW(Variant("9999999999").ToInt(), qv::EVariantTypeCastError);
}

TEST(Variant, BooleansNullAndEmptyConvert)
{
    EXPECT_EQ(Variant(true).ToInt(), -1);
    EXPECT_EQ(Variant(false).ToInt(), 0);
    EXPECT_TRUE(Variant("true").ToBool());
    EXPECT_FALSE(Variant("FALSE").ToBool());
    // Any nonzero number is true. Of words, only true and false are accepted, case ignored, so
    // "yes" fails.
    EXPECT_TRUE(Variant("2").ToBool());
    EXPECT_TRUE(Variant(-1).ToBool());
    EXPECT_THROW(Variant("yes").ToBool(), qv::EVariantTypeCastError);

    // Empty converts to zero and false, while Null refuses both.
    EXPECT_EQ(Variant().ToInt(), 0);
    EXPECT_FALSE(Variant().ToBool());
    EXPECT_THROW(Variant::Null().ToInt(), qv::EVariantTypeCastError);
    EXPECT_THROW(Variant::Null().ToBool(), qv::EVariantTypeCastError);
    EXPECT_TRUE(qv::VarIsBlank(Variant()));
    EXPECT_TRUE(qv::VarIsBlank(Variant::Null()));
    // An empty string is a value, not blank.
    EXPECT_FALSE(qv::VarIsBlank(Variant("")));
    EXPECT_TRUE(qv::VarIsArray(Variant::Array(0, 0)));
    EXPECT_FALSE(qv::VarIsArray(Variant("x")));
}

TEST(Variant, DatesAreDaysSince18991230)
{
    EXPECT_DOUBLE_EQ(qv::EncodeDate(1899, 12, 30), 0);
    // Day 1 is 1899-12-31, so 1900-01-01 is day 2.
    EXPECT_DOUBLE_EQ(qv::EncodeDate(1900, 1, 1), 2);
    EXPECT_DOUBLE_EQ(qv::EncodeDate(2011, 3, 7), 40609);
    // Dates before 1899-12-30 are negative.
    EXPECT_DOUBLE_EQ(qv::EncodeDate(1753, 1, 1), -53688);
    const qv::DateParts d = qv::DecodeDate(40609.75);
    EXPECT_EQ(d.Year, 2011);
    EXPECT_EQ(d.Month, 3);
    EXPECT_EQ(d.Day, 7);
    // A fraction of .75 of a day is 18 hours.
    EXPECT_EQ(qv::DecodeTime(40609.75).Hour, 18);
    // DayOfWeek counts Sunday as 1.
    EXPECT_EQ(qv::DayOfWeek(qv::EncodeDate(2011, 3, 7)), 2); // a Monday
    EXPECT_FALSE(qv::IsValidDate(2011, 2, 29));
    EXPECT_TRUE(qv::IsValidDate(2000, 2, 29));
    // 1900 is not a leap year, so February 29 is refused.
    EXPECT_THROW(qv::EncodeDate(1900, 2, 29), std::invalid_argument);

    const Variant date = Variant::FromDate(40609.5);
    EXPECT_EQ(date.Type(), VarType::Date);
    EXPECT_DOUBLE_EQ(date.ToFloat(), 40609.5);
    EXPECT_DOUBLE_EQ(Variant("2011/03/07").ToDate(), 40609);
    // Dashes are read as well as slashes, and 12:00:00 adds .5.
    EXPECT_DOUBLE_EQ(Variant("2011-03-07 12:00:00").ToDate(), 40609.5);
    // The date text that ToString writes parses back to the same value.
    EXPECT_DOUBLE_EQ(Variant(date.ToString()).ToDate(), 40609.5);
    EXPECT_THROW(Variant("2011/02/30").ToDate(), qv::EVariantTypeCastError);
    EXPECT_THROW(Variant("7 March").ToDate(), qv::EVariantTypeCastError);
}

TEST(Variant, ExtremeBoundsDoNotOverflow)
{
    // Count needs 64 bits: 2147483647 - (-2147483648) + 1 = 4294967296 does not fit 32.
    EXPECT_EQ((ArrayBounds{-2147483647 - 1, 2147483647}.Count()), 4294967296LL);
    // High below low - 1 is refused even where the subtraction would overflow 32 bits.
    EXPECT_THROW(Variant::Array(2147483647, -2147483647 - 1), qv::EVariantBoundsError);
    const Variant top = Variant::Array(2147483647, 2147483647);
    EXPECT_EQ(top.ElementCount(), 1u);
    // Two items from low 2147483647 would need high 2147483648, past the 32-bit range.
    EXPECT_THROW(Variant::ArrayOf(std::vector<Variant>{1, 2}, 2147483647), qv::EVariantBoundsError);
}

// Arrays keep their elements in one block with room to grow: what is taken
// away must not come back, and copies must not see each other's writes.
TEST(Variant, ArrayElementsSurviveGrowingShrinkingAndCopying)
{
    const std::string longText(100, 'x'); // held outside the text's inline buffer
    // The list grows one slot at a time from empty to 41 elements.
    Variant list = Variant::Array(0, -1);
    for (int i = 0; i <= 40; ++i) {
        list.RedimHigh(i);
        list[i] = longText + std::to_string(i);
    }
    // grown is taken while all 41 elements are present.
    const Variant grown = list;
    list.RedimHigh(9);
    list.RedimHigh(20); // back within the room kept: the new slots are empty
    EXPECT_EQ(list[9].ToString(), longText + "9");
    for (int i = 10; i <= 20; ++i)
        EXPECT_TRUE(list[i].IsEmpty()) << i;
    list[10] = "mine";
    // The copy made before shrinking still holds all 41 of its own elements.
    EXPECT_EQ(grown.ElementCount(), 41u);
    EXPECT_EQ(grown[10].ToString(), longText + "10");
    EXPECT_EQ(grown[40].ToString(), longText + "40");

    Variant copy = list; // a block with spare room copies only its elements
    // Growing the copy by one must neither expose old elements nor write into the source.
    copy.RedimHigh(21);
    copy[0] = 1;
    EXPECT_TRUE(copy[21].IsEmpty());
    EXPECT_EQ(list.HighBound(), 20);
    EXPECT_EQ(list[0].ToString(), longText + "0");
    EXPECT_EQ(list[10].ToString(), "mine");
}

TEST(Variant, ArrayBuilderMakesElementsInOrderAndCleansUpWhenLeftUnfinished)
{
    Variant::ArrayBuilder two(ArrayBounds{1, 2}, ArrayBounds{0, 1});
    // 2 by 2 gives 4 slots.
    ASSERT_EQ(two.Size(), 4u);
    two.Append([] { return Variant("a"); });
    two.Append([] { return Variant(std::string(64, 'b')); });
    // Finish may be called before every slot is made; the remaining slots stay Empty.
    const Variant grid = two.Finish();
    // Append fills the first index fastest: "a" lands at (1, 0) and the second value at (2, 0).
    EXPECT_EQ(grid.At(1, 0).ToString(), "a");
    EXPECT_EQ(grid.At(2, 0).ToString(), std::string(64, 'b'));
    EXPECT_TRUE(grid.At(1, 1).IsEmpty()); // not made: empty
    EXPECT_TRUE(grid.At(2, 1).IsEmpty());

    Variant::ArrayBuilder one(ArrayBounds{5, 5});
    one.Append([] { return Variant::ArrayOf({std::string(64, 'c')}); });
    // There is only one slot, so a second Append is refused.
    EXPECT_THROW(one.Append([] { return Variant(1); }), qv::EVariantBoundsError);

    {
        // Left before Finish after a failure: what was made is freed (the
        // leak checker of the sanitizer build watches this).
        Variant::ArrayBuilder dropped(ArrayBounds{0, 9});
        dropped.Append([] { return Variant(std::string(64, 'd')); });
        // The factory's exception passes out of Append unchanged.
        EXPECT_THROW(dropped.Append([]() -> Variant { throw qv::EVariantError("decoding failed"); }),
                     qv::EVariantError);
    }
    // Low 3 lies more than one above high 1, so the bounds are refused.
    EXPECT_THROW(Variant::ArrayBuilder(ArrayBounds{3, 1}), qv::EVariantBoundsError);
}
