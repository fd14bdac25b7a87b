/*
 * Checks the masked edit, whose mask holds a pattern, a save flag and a blank character separated
 * by semicolons: how typed characters fill the edit text, what Text returns for each save flag,
 * and how setting text, deleting and changing the mask behave.
 */
#include "platform/vcl/EditMask.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/MaskEdit.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(EditMask, TextFollowsTheSaveFlagAndTheBlank)
{
    struct Case
    {
        const char* mask;
        const char* typed; // characters typed from the start
        const char* editText;
        const char* text;
    };
    // With save flag 1 Text keeps the slashes and shows unfilled places as spaces; with 0 it holds
    // only what was typed, so 201103 gives 201103 while the edit text shows 2011/03/__.
    const Case cases[] = {
        {"9999/99/99;1;_", "", "____/__/__", "    /  /  "},
        {"9999/99/99;1;_", "2011", "2011/__/__", "2011/  /  "},
        {"9999/99/99;1;_", "20110307", "2011/03/07", "2011/03/07"},
        {"9999/99/99;0;_", "", "____/__/__", ""},
        {"9999/99/99;0;_", "201103", "2011/03/__", "201103"},
        {"9999/99/99;0; ", "201103", "2011/03/  ", "201103"},
        {">LL-000;1;_", "ab123", "AB-123", "AB-123"},
        {"!999;0;_", "", "___", ""},
    };
    TForm form(nullptr);
    for (const Case& c : cases) {
        // A fresh edit per case, so no text carries over between masks.
        TMaskEdit edit(&form);
        edit.SetEditMask(QString::fromLatin1(c.mask));
        for (QChar ch : QString::fromLatin1(c.typed))
            EXPECT_TRUE(edit.TypeChar(ch)) << c.mask << " typing " << c.typed;
        EXPECT_EQ(edit.EditText(), QString::fromLatin1(c.editText)) << c.mask << " / " << c.typed;
        EXPECT_EQ(edit.Text(), QString::fromLatin1(c.text)) << c.mask << " / " << c.typed;
    }
}

TEST(EditMask, SettingTextRoundTripsAndRefusesWrongCharacters)
{
    TForm form(nullptr);
    TMaskEdit edit(&form);
    edit.SetEditMask(QStringLiteral("9999/99/99;1;_"));
    edit.SetText(QStringLiteral("2011/03/07"));
    EXPECT_EQ(edit.Text(), QStringLiteral("2011/03/07"));
    edit.SetText(QString());
    EXPECT_EQ(edit.Text(), QStringLiteral("    /  /  "));
    // A letter at a digit place is refused and leaves the edit text unchanged.
    EXPECT_FALSE(edit.TypeChar(QLatin1Char('x')));
    EXPECT_EQ(edit.EditText(), QStringLiteral("____/__/__"));

    // Typing the literal at the caret steps over it.
    for (QChar ch : QStringLiteral("2011/3"))
        edit.TypeChar(ch);
    EXPECT_EQ(edit.EditText(), QStringLiteral("2011/3_/__"));
    // Deleting the 3 puts the blank back in its place.
    edit.DeleteBackward();
    EXPECT_EQ(edit.EditText(), QStringLiteral("2011/__/__"));
}

TEST(EditMask, ChangingTheMaskKeepsWhatTheOldTextGives)
{
    TForm form(nullptr);
    TMaskEdit edit(&form);
    edit.SetText(QStringLiteral("20110307"));
    // Text set before any mask fills the digit places; clearing the mask, whose save flag was 0,
    // gives back the bare digits.
    edit.SetEditMask(QStringLiteral("9999/99/99;0;_"));
    EXPECT_EQ(edit.EditText(), QStringLiteral("2011/03/07"));
    edit.SetEditMask(QString());
    EXPECT_EQ(edit.Text(), QStringLiteral("20110307"));
}
