/*
 * Tests code page handling. The system code page is derived from the locale variables or from a
 * numeric override variable. UTF-8 text converts to and from GBK, Big5, 1252 and an EBCDIC page,
 * and characters a page cannot hold become '?'. Unknown pages fall back to the ANSI page. Variant
 * trees are converted element by element: texts are re-read between pages or turned into byte
 * strings tagged with their page, and non-text values pass through unchanged.
 */
#include "platform/core/CodePage.h"
#include "platform/core/PlatformLog.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

using qv::ArrayBounds;
using qv::VarType;
using qv::Variant;
using qvtest::ScopedEnv;

TEST(CodePage, SystemCodePageFollowsLocaleAndOverride)
{
    // zh_CN and zh_SG locales give 936, zh_TW, zh_HK and zh_MO give 950, and every other locale
    // gives 437. A numeric override replaces the locale's answer, but a non-numeric or empty
    // override is ignored.
    struct Case
    {
        const char* Locale;
        const char* Acp;
        const char* Expected;
    } cases[] = {
        {"zh_CN.UTF-8", nullptr, "936"}, {"zh_SG", nullptr, "936"},     {"zh_TW.UTF-8", nullptr, "950"},
        {"zh_HK.Big5", nullptr, "950"},  {"zh_MO@euro", nullptr, "950"}, {"en_US.UTF-8", nullptr, "437"},
        {"C.UTF-8", nullptr, "437"},     {"", nullptr, "437"},           {"en_US.UTF-8", "936", "936"},
        {"zh_CN.UTF-8", "950", "950"},   {"zh_CN.UTF-8", "x9", "936"},   {"zh_CN.UTF-8", "", "936"},
    };
    for (const Case& c : cases) {
        ScopedEnv all("LC_ALL", c.Locale);
        ScopedEnv acp("HALVEX_ACP", c.Acp);
        EXPECT_EQ(qv::SystemCodePage(), c.Expected) << c.Locale << " / " << (c.Acp ? c.Acp : "-");
    }
    // With LC_ALL and LC_CTYPE cleared, the system code page comes from LANG.
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv ctype("LC_CTYPE", nullptr);
    ScopedEnv lang("LANG", "zh_TW.UTF-8");
    EXPECT_EQ(qv::SystemCodePage(), "950");
    EXPECT_EQ(qv::AnsiCodePage(), 950);
    ScopedEnv acp("HALVEX_ACP", "437");
    // The ANSI page follows the system page: 950 stays 950, while 437 maps to 1252.
    EXPECT_EQ(qv::AnsiCodePage(), 1252);
}

TEST(CodePage, ChineseRoundTripsThroughGbkAndBig5)
{
    const std::string simplified = "检验记录报表 ABC-123";
    const std::string gbk = qv::WideToCodePage(simplified, 936);
    EXPECT_EQ(gbk.substr(0, 4), "\xbc\xec\xd1\xe9"); // 检验
    EXPECT_EQ(qv::CodePageToWide(gbk, 936), simplified);

    const std::string traditional = "檢驗記錄報表 ABC-123";
    const std::string big5 = qv::WideToCodePage(traditional, 950);
    EXPECT_EQ(big5.substr(0, 2), "\xc0\xcb"); // 檢
    EXPECT_EQ(qv::CodePageToWide(big5, 950), traditional);

    EXPECT_EQ(qv::WideToCodePage("", 936), "");
    EXPECT_EQ(qv::CodePageToWide("", 950), "");
}

// Plain ASCII texts skip iconv only where the code page keeps ASCII as it is:
// an EBCDIC code page still changes every letter, also inside a tree.
TEST(CodePage, AsciiTextsConvertLikeAnyOtherText)
{
    EXPECT_EQ(qv::WideToCodePage("INSP12-20261212", 936), "INSP12-20261212");
    EXPECT_EQ(qv::CodePageToWide("INSP12", 950), "INSP12");
    // Code page 500 changes plain ASCII letters and digits, so ASCII input cannot be passed
    // through unconverted for this page.
    EXPECT_EQ(qv::WideToCodePage("AB1", 500), "\xc1\xc2\xf1");
    EXPECT_EQ(qv::CodePageToWide("\xc1\xc2\xf1", 500), "AB1");
    const qv::Variant tree = qv::Variant::ArrayOf({"AB1", "检A"});
    const qv::Variant ebcdic = qv::VarToCodePage(tree, 500);
    EXPECT_EQ(ebcdic[0].Bytes().Bytes, "\xc1\xc2\xf1");
    // In a tree, each text element is converted on its own, so the mixed element gets its Chinese
    // bytes followed by an unchanged ASCII 'A'.
    EXPECT_EQ(qv::VarToCodePage(tree, 936)[1].Bytes().Bytes, "\xbc\xec" "A");
}

TEST(CodePage, WhatACodePageLacksBecomesAQuestionMark)
{
    // "报" exists only in simplified Chinese, so BIG5 has no code for it.
    EXPECT_EQ(qv::WideToCodePage("报A", 950), "?A");
    EXPECT_EQ(qv::WideToCodePage("é中", 1252), "\xe9?");
    // A lead byte with no trail, and an undefined pair, each give one '?'.
    EXPECT_EQ(qv::CodePageToWide("A\xd6", 936), "A?");
    EXPECT_EQ(qv::CodePageToWide("\xa2\xa0" "B", 936), "?B");
    EXPECT_EQ(qv::CodePageToWide("\xff" "B", 936), "?B");
    // Texts longer than a line convert whole, with every replacement in place.
    std::string lacking, replaced, gbk;
    // 300 repetitions make a long text, so the replacements must hold across the whole string.
    for (int i = 0; i < 300; ++i) {
        lacking += "报A";
        replaced += "?A";
        gbk += "\xb1\xa8" "A";
    }
    EXPECT_EQ(qv::WideToCodePage(lacking, 950), replaced);
    EXPECT_EQ(qv::WideToCodePage(lacking, 936), gbk);
    // A lone lead byte after a long valid run still gives exactly one '?' at the end.
    EXPECT_EQ(qv::CodePageToWide(gbk + "\xd6", 936), lacking + "?");
}

TEST(CodePage, MissingCodePageFallsBackToAnsi)
{
    ScopedEnv acp("HALVEX_ACP", "936");
    // Page 99999 has no charset, so conversions use the ANSI page from the override, here 936. A
    // negative page does the same.
    EXPECT_TRUE(qv::CodePageCharset(99999).empty());
    EXPECT_EQ(qv::WideToCodePage("中文", 99999), qv::WideToCodePage("中文", 936));
    EXPECT_EQ(qv::CodePageToWide("\xd6\xd0", 99999), "中");
    EXPECT_EQ(qv::WideToCodePage("中文", -5), "\xd6\xd0\xce\xc4");
}

namespace {

// Builds a tree covering a control-character tag, texts nested three arrays deep and a 2-D array
// whose cell holds an array. It also includes non-text values: an integer, a date, a boolean and a
// Null.
Variant NestedTree()
{
    Variant panel = Variant::Array(0, 2);
    panel[0] = "\x05";
    panel[1] = Variant::ArrayOf({"A01", "检验员", "合格"});
    panel[2] = Variant::ArrayOf({"A02", "品质科", Variant::ArrayOf({"深层", 3})});
    Variant grid = Variant::Array(ArrayBounds{0, 1}, ArrayBounds{0, 1});
    grid.At(0, 0) = "名称";
    grid.At(1, 0) = 5;
    grid.At(0, 1) = Variant::ArrayOf({"未转换"}); // a 2-D array is converted one level deep only
    return Variant::ArrayOf({"检验", panel, grid, 7, Variant::FromDate(40609), true, Variant::Null()});
}

} // namespace

TEST(CodePage, VarFromCodePageIsTheIdentityOnA936System)
{
    ScopedEnv acp("HALVEX_ACP", "936");
    const Variant tree = NestedTree();
    // With source page 936 equal to the ANSI page, the tree comes back equal to the input.
    EXPECT_EQ(qv::VarFromCodePage(tree, 936), tree);
}

TEST(CodePage, VarFromCodePageReinterpretsBytesOnA950System)
{
    ScopedEnv acp("HALVEX_ACP", "950");
    const Variant tree = NestedTree();
    const Variant result = qv::VarFromCodePage(tree, 936);
    // Each text becomes BIG5 bytes read as GBK: 中 is A4A4 in BIG5, which is い in GBK.
    EXPECT_EQ(qv::VarFromCodePage(Variant("中"), 936), Variant("い"));
    // The expected text is each string encoded for the ANSI page 950 and then decoded as 936,
    // which is the same round trip the conversion makes.
    const auto reread = [](const std::string& text) { return qv::CodePageToWide(qv::WideToCodePage(text, 950), 936); };
    EXPECT_EQ(result[0].ToString(), reread("检验"));
    EXPECT_EQ(result[1][1][1].ToString(), reread("检验员"));
    EXPECT_EQ(result[1][2][2][0].ToString(), reread("深层"));
    EXPECT_EQ(result[2].At(0, 0).ToString(), reread("名称"));
    // The array inside the 2-D cell is left untouched, because only one level of a 2-D array is
    // converted.
    EXPECT_EQ(result[2].At(0, 1), tree[2].At(0, 1));
    EXPECT_EQ(result[3], Variant(7));
    EXPECT_EQ(result[1][0], Variant("\x05"));
}

TEST(CodePage, VarToCodePageMakesTaggedByteStrings)
{
    ScopedEnv acp("HALVEX_ACP", "936");
    const Variant tree = NestedTree();
    const Variant bytes = qv::VarToCodePage(tree, 936);
    // Each text becomes a ByteString of its 936 bytes, tagged with page 936.
    EXPECT_EQ(bytes[0], Variant::FromBytes("\xbc\xec\xd1\xe9", 936));
    EXPECT_EQ(bytes[1][2][2][0].Type(), VarType::ByteString);
    EXPECT_EQ(bytes[2].At(0, 0).Type(), VarType::ByteString);
    // The array nested in the 2-D cell keeps its WideString element.
    EXPECT_EQ(bytes[2].At(0, 1)[0].Type(), VarType::WideString);
    EXPECT_EQ(bytes[4], tree[4]);
    // Reading the byte strings back gives the texts again.
    EXPECT_EQ(bytes[1][1][1].ToString(), "检验员");
    EXPECT_EQ(qv::VarFromCodePage(bytes[0], 936), Variant("检验"));
    EXPECT_EQ(qv::VarToCodePage(Variant(), 936), Variant());
    EXPECT_EQ(qv::VarToCodePage(Variant::Null(), 936), Variant::Null());
    // A byte string tagged 950 is decoded and re-encoded, so it comes back as 936 bytes of the
    // same text.
    EXPECT_EQ(qv::VarToCodePage(Variant::FromBytes("\xa4\xa4", 950), 936), Variant::FromBytes("\xd6\xd0", 936));
}
