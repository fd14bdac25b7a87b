/*
 * Tests TCodeConverter and TTranslator under code pages set through
 * CodePageFixture::UseCodePages(system, ui, db). The converter reads those settings when it is
 * built and picks a UI kind and a DB kind. A nonzero UI kind binds a TTranslator, which loads the
 * language library and its OpenCC tables, and the Convert methods go through it between simplified
 * and traditional text. The tests cover the choice of kinds, recursive conversion of Variant
 * arrays and grids, the result on elements that cannot be converted, the font charset chosen per
 * kind, and failures to load the library or its tables.
 */
#include "ConverterFixture.h"

#include "lang/Translator.h"
#include "platform/core/Dispatch.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <filesystem>

using namespace qv;

class CodeConverter : public CodePageFixture
{
};

TEST_F(CodeConverter, KindsFollowTheCodePages)
{
    struct Case
    {
        const char *system, *ui, *db;
        int uiKind, dbKind;
    };
    // The rows are (system, ui, db, UI kind, DB kind). For example, 950/936/950 gives UI kind 4
    // and DB kind 1, while 950/950/950 gives UI kind 2 but DB kind 0.
    const Case cases[] = {{"936", "936", "936", 0, 0}, {"936", "950", "936", 2, 2}, {"950", "936", "950", 4, 1},
                          {"437", "437", "936", 0, 0}, {"950", "950", "950", 2, 0}};
    for (const Case& c : cases) {
        UseCodePages(c.system, c.ui, c.db);
        TCodeConverter converter(nullptr);
        EXPECT_EQ(converter.UIKind(), c.uiKind) << c.system << c.ui << c.db;
        EXPECT_EQ(converter.DBKind(), c.dbKind) << c.system << c.ui << c.db;
        // A translator exists exactly when the UI kind is nonzero; 437/437/936 gets none.
        EXPECT_EQ(converter.Translator() != nullptr, c.uiKind != 0);
    }
}

TEST_F(CodeConverter, WithoutTranslatorNothingIsConverted)
{
    // UI kind 0 means no translator, so every call returns its input unchanged, even
    // ConvertVariant with kind 2.
    UseCodePages("936", "936", "950"); // data in 950, but the interface needs no conversion
    TCodeConverter converter(nullptr);
    const Variant text("简体");
    EXPECT_EQ(converter.ConvertVariant(2, text), text);
    EXPECT_EQ(converter.ConvertDBVariant(text), text);
    EXPECT_EQ(converter.Big5ToGBText(QString()), QString());
}

TEST_F(CodeConverter, ConvertsTextsAndArraysBetweenSimplifiedAndTraditional)
{
    UseCodePages("936", "950", "936");
    TCodeConverter converter(nullptr);
    EXPECT_EQ(converter.ConvertUIVariant(Variant("检验单号")).ToString(), "檢驗單號");
    EXPECT_EQ(converter.ConvertVariant(1, Variant("檢驗單號")).ToString(), "检验单号");
    // A converted number comes back as its text, while Null stays Null.
    EXPECT_EQ(converter.ConvertVariant(2, Variant(12)), Variant("12")) << "a number comes back as its text";
    EXPECT_EQ(converter.ConvertVariant(2, Variant::Null()), Variant::Null());

    const Variant nested = Variant::ArrayOf({Variant("品号"), Variant(7), Variant(), Variant::ArrayOf({"条件"})});
    // Nested arrays are converted element by element. The number 7 becomes "7", and an empty
    // Variant inside ArrayOf becomes "".
    EXPECT_EQ(converter.ConvertVariant(2, nested),
              Variant::ArrayOf({Variant("品號"), Variant("7"), Variant(""), Variant::ArrayOf({"條件"})}));

    // A two-dimensional array whose first index runs 0..1. Unlike the ArrayOf case above, its
    // unset element stays empty after conversion.
    Variant grid = Variant::Array({0, 1}, {0, 0});
    grid.At(0, 0) = "报表";
    EXPECT_EQ(converter.ConvertVariant(2, grid).At(0, 0).ToString(), "報表");
    EXPECT_TRUE(converter.ConvertVariant(2, grid).At(1, 0).IsEmpty()) << "empty elements of a grid stay";

    // The back conversions go from traditional to simplified.
    EXPECT_EQ(converter.ConvertDBVariantBack(Variant("報表")).ToString(), "报表") << "DBKind 2 goes back from BIG5";
    EXPECT_EQ(converter.ConvertUIVariantBack(Variant("報表")).ToString(), "报表");
    EXPECT_EQ(converter.GBToBig5Text(QStringLiteral("简体")), QStringLiteral("簡體"));
    EXPECT_EQ(converter.Big5ToGBText(QString()), QString());
}

TEST_F(CodeConverter, BackConversionsReturnTheirInputOnError)
{
    UseCodePages("936", "950", "936");
    TCodeConverter converter(nullptr);
    // The Dispatch's Invoke returns an empty Variant, which gives an array element that cannot be
    // read as text.
    struct NoText : Dispatch
    {
        Variant Invoke(std::string_view, std::vector<Variant>&) override { return {}; }
    };
    const Variant bad = Variant::ArrayOf({Variant("简"), Variant(DispatchPtr(std::make_shared<NoText>()))});
    // The forward conversion throws on the element, but the back conversion returns the whole
    // input unchanged.
    EXPECT_THROW(converter.ConvertUIVariant(bad), std::exception);
    EXPECT_EQ(converter.ConvertUIVariantBack(bad), bad);
}

TEST_F(CodeConverter, FontRuleByKind)
{
    // Kinds 0, 1 and 4 give charset 134, and kinds 2 and 3 give 136. Every listed kind also sets
    // the name SimSun, but kind 9 is not listed and leaves the font as it was made (Tahoma).
    const std::pair<int, int> cases[] = {{0, 134}, {1, 134}, {4, 134}, {2, 136}, {3, 136}};
    for (const auto& [kind, charset] : cases) {
        TFont font;
        TCodeConverter::ApplyFontRule(kind, font);
        EXPECT_EQ(font.Name(), QStringLiteral("SimSun"));
        EXPECT_EQ(font.Charset(), charset) << kind;
    }
    TFont untouched;
    TCodeConverter::ApplyFontRule(9, untouched);
    EXPECT_EQ(untouched.Name(), QStringLiteral("Tahoma"));
}

TEST(Translator, ReportsAMissingLibraryOrEntryPoint)
{
    try {
        TTranslator translator("NoSuchLanguage.dll");
        FAIL() << "loaded";
    } catch (const ETranslatorError& error) {
        EXPECT_STREQ(error.what(), "Load Library NoSuchLanguage.dll Error!");
    }
    try {
        // This library loads but lacks an entry point the translator binds, so the error comes at
        // binding, not at loading.
        TTranslator translator("QvlanguageBroken.so");
        FAIL() << "bound";
    } catch (const ETranslatorError& error) {
        EXPECT_STREQ(error.what(), "Get Library Procedure Address Error!");
    }
    // The default constructor loads the standard library, in which an empty string converts to an
    // empty string.
    TTranslator translator;
    EXPECT_EQ(translator.GBtoBIG5(""), "");
    EXPECT_EQ(translator.BIG5toGB("請稍候"), "请稍候");
}

TEST_F(CodeConverter, ALibraryWithoutItsTablesFailsToBind)
{
    UseCodePages("936", "950", "936");
    {
        // With the tables folder pointing nowhere, the error reports the library itself as failing
        // to load.
        qvtest::ScopedEnv tables("HALVEX_OPENCC_DIR", "/nonexistent/opencc");
        try {
            TTranslator translator;
            FAIL() << "bound without tables, converting \"简体\" to \"" << translator.GBtoBIG5("简体") << "\"";
        } catch (const ETranslatorError& error) {
            EXPECT_STREQ(error.what(), "Load Library Qvlanguage.dll Error!");
        }
        // The form's converter, and so the form, cannot be created.
        EXPECT_THROW(TCodeConverter converter(nullptr), ETranslatorError);
    }
    // Once the tables are there again the library binds: the failure is not
    // remembered.
    TCodeConverter converter(nullptr);
    // Once the ScopedEnv is gone, a new converter binds again.
    EXPECT_EQ(converter.ConvertUIVariant(Variant("简体")), Variant("簡體"));
}

// Loading the tables costs far more than showing a form, and every form binds
// the library anew: the tables are loaded once per process. A form made after
// its tables folder has gone still converts.
TEST_F(CodeConverter, TablesAreLoadedOncePerProcess)
{
    // The installed tables are copied to a temporary folder, and that copy is removed after the
    // first converter. The second converter still converts, which shows the tables are kept in
    // memory for the whole process.
    const std::filesystem::path installed = "/usr/share/opencc";
    if (!std::filesystem::exists(installed / "s2tw.json"))
        GTEST_SKIP() << "no OpenCC tables under " << installed;
    UseCodePages("936", "950", "936");
    qvtest::TempFolder folder;
    const std::filesystem::path copy = std::filesystem::path(folder.Path()) / "opencc";
    std::filesystem::copy(installed, copy);
    qvtest::ScopedEnv tables("HALVEX_OPENCC_DIR", copy.c_str());
    {
        TCodeConverter first(nullptr);
        EXPECT_EQ(first.ConvertUIVariant(Variant("简体")), Variant("簡體"));
    }
    std::filesystem::remove_all(copy);
    TCodeConverter second(nullptr);
    EXPECT_EQ(second.ConvertUIVariant(Variant("简体")), Variant("簡體"));
}
