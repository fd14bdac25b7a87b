/*
 * Tests the JSON text form of Variant: round trips of every kind, the exact canonical text of
 * each, plain JSON read as zero-based arrays, and rejection of malformed or too deeply nested
 * input with EVariantError. A one-dimensional array with low bound 0 is written as plain JSON
 * brackets. Other array shapes, and kinds that JSON lacks, are written as objects keyed by a tag.
 */
#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Variant.h"

#include <gtest/gtest.h>

#include <cmath>

using qv::ArrayBounds;
using qv::Variant;

namespace {

// Ten elements: 0 a one-based row, 1 a nested list, 2 a 2-D grid, then Null, Empty, bytes with a
// code page, false, negative zero, 1e300 and NaN.
Variant SampleRequest()
{
    Variant env = Variant::Array(1, 3);
    env[1] = "INSP12";
    env[2] = 14;
    env[3] = Variant::FromDate(qv::EncodeDate(2026, 12, 12) + 0.25);
    Variant list = Variant::Array(0, 1);
    list[0] = "\x05";
    list[1] = Variant::ArrayOf({"A01", "品名\t\"引号\"", 1.5});
    Variant grid = Variant::Array(ArrayBounds{0, 1}, ArrayBounds{3, 4});
    grid.At(0, 3) = "Sys001";
    grid.At(1, 4) = true;
    return Variant::ArrayOf({env, list, grid, Variant::Null(), Variant(), Variant::FromBytes(std::string("\xb1\xa8\x00\xff", 4), 936),
                             Variant(false), Variant(-0.0), Variant(1e300), Variant(std::nan(""))});
}

} // namespace

TEST(VariantJson, EveryKindRoundTrips)
{
    const Variant request = SampleRequest();
    const std::string json = request.ToJson();
    const Variant back = Variant::FromJson(json);
    // NaN is never equal to itself, so compare everything else and NaN apart.
    EXPECT_EQ(back.ToJson(), json);
    EXPECT_TRUE(std::isnan(back[9].ToFloat()));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(back[i], request[i]) << i << ": " << back[i].ToJson();
    // -0.0 compares equal to 0.0, so its sign is checked on its own.
    EXPECT_TRUE(std::signbit(back[7].ToFloat()));
}

TEST(VariantJson, CanonicalFormsAreReadable)
{
    EXPECT_EQ(Variant(1).ToJson(), "1");
    // A float keeps a fractional part in its text so that it reads back as a float, not an
    // integer.
    EXPECT_EQ(Variant(1.0).ToJson(), "1.0");
    EXPECT_EQ(Variant("a\x03" "b").ToJson(), "\"a\\u0003b\"");
    EXPECT_EQ(Variant::ArrayOf({"\x04", "A", "B"}).ToJson(), "[\"\\u0004\",\"A\",\"B\"]");
    EXPECT_EQ(Variant::ArrayOf(std::vector<Variant>{"x"}, 1).ToJson(), "{\"low\":1,\"items\":[\"x\"]}");
    EXPECT_EQ(Variant::FromDate(2).ToJson(), "{\"date\":2.0}");
    EXPECT_EQ(Variant().ToJson(), "{\"empty\":true}");
    EXPECT_EQ(Variant::FromBytes("\xd6\xd0", 936).ToJson(), "{\"bytes\":\"d6d0\",\"cp\":936}");
    // A 2-D array writes its items flat; bounds [0,1] by [0,0] give two.
    EXPECT_EQ(Variant::Array(ArrayBounds{0, 1}, ArrayBounds{0, 0}).ToJson(),
              "{\"bounds\":[[0,1],[0,0]],\"items\":[{\"empty\":true},{\"empty\":true}]}");
}

TEST(VariantJson, PlainJsonReadsAsArraysFromZero)
{
    // The object form is read inside plain JSON too, and an escaped surrogate pair becomes one
    // four-byte UTF-8 sequence.
    const Variant v = Variant::FromJson(R"( [1, ["2", 5], {"low": 1, "items": []}, "\u4e2d\ud83d\ude00"] )");
    EXPECT_EQ(v.LowBound(), 0);
    EXPECT_EQ(v[0], Variant(1));
    EXPECT_EQ(v[1][0], Variant("2"));
    EXPECT_EQ(v[2].LowBound(), 1);
    // Low 1 with no items gives high bound 0, an empty array.
    EXPECT_EQ(v[2].HighBound(), 0);
    EXPECT_EQ(v[3].ToString(), "中\xF0\x9F\x98\x80");
}

TEST(VariantJson, MalformedTextIsRejectedWithItsPlace)
{
    // Covers truncation, a missing comma, objects lacking items or holding wrong types, and an
    // item count that disagrees with the bounds. Also covered are odd-length hex, a dispatch tag,
    // a duplicate key, bad escapes, a lone surrogate, an integer too large, trailing text, a cut
    // keyword and an unknown float name.
    const char* bad[] = {
        "",
        "[1,",
        "[1 2]",
        "{\"low\":1}",
        "{\"low\":\"a\",\"items\":[]}",
        "{\"bounds\":[[0,1],[0,1]],\"items\":[1]}",
        "{\"bytes\":\"abc\",\"cp\":936}",
        "{\"dispatch\":\"Manager\"}",
        "{\"empty\":true,\"empty\":true}",
        "\"unterminated",
        "\"bad \\x escape\"",
        "\"\\ud800\"",
        "99999999999999999999",
        "[1] trailing",
        "tru",
        "{\"float\":\"Big\"}",
    };
    for (const char* text : bad)
        EXPECT_THROW(Variant::FromJson(text), qv::EVariantError) << text;
    try {
        Variant::FromJson("[1, x]");
        FAIL();
    } catch (const qv::EVariantError& e) {
        // The offset counts bytes from 0: '[' is 0, '1' is 1, ',' is 2, the space is 3 and x is 4.
        EXPECT_NE(std::string(e.what()).find("offset 4"), std::string::npos) << e.what();
    }
}

TEST(VariantJson, DeepNestingIsBounded)
{
    const std::string deep(100000, '[');
    // A hundred thousand open brackets must raise EVariantError rather than be followed to the
    // end.
    EXPECT_THROW(Variant::FromJson(deep), qv::EVariantError);
    const std::string fine = std::string(100, '[') + std::string(100, ']');
    // Nested arrays are elements, not dimensions, so the outer value has one dimension.
    EXPECT_EQ(Variant::FromJson(fine).DimCount(), 1);
}
