/*
 * Checks the script JSON reader and the key-name parser: ParseJsonObject must return an object's
 * members in order with each value's raw text, ParseJsonArray and KindOfJson must split and
 * classify those values, and malformed text must raise EScriptSyntax. ParseKeyName and
 * KeyForCharacter must turn script key names and single characters into Qt key presses.
 */
#include "host/KeyNames.h"
#include "host/ScriptJson.h"

#include <gtest/gtest.h>

#include <vector>

using namespace halvex::host;

TEST(ScriptJson, ACommandLineGivesItsMembersAsWritten)
{
    const auto members =
        ParseJsonObject(R"( {"do":"type", "into" : "sp01:begin","text":"a\"b\u4e2d",
        "steps":[{"do":"click","on":"btnOK"}, 1.5e3, -0, true, null]} )");
    // Four members: do, into, text and steps; spaces around names and colons are dropped, while
    // members[2].Raw keeps its escapes as written rather than decoding them.
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].Name, "do");
    EXPECT_EQ(members[0].Raw, "\"type\"");
    EXPECT_EQ(members[2].Raw, "\"a\\\"b\\u4e2d\"");
    const auto steps = ParseJsonArray(members[3].Raw);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0], "{\"do\":\"click\",\"on\":\"btnOK\"}");
    EXPECT_EQ(KindOfJson(steps[0]), JsonKind::Object);
    EXPECT_EQ(KindOfJson(steps[1]), JsonKind::Number);
    EXPECT_EQ(KindOfJson(steps[3]), JsonKind::Boolean);
    EXPECT_EQ(KindOfJson(steps[4]), JsonKind::Null);
}

TEST(ScriptJson, AnythingElseIsRefusedWithWhereItWentWrong)
{
    // Seventy nested arrays inside one member, a depth the parser refuses.
    const std::string deep = "{\"a\":" + std::string(70, '[') + std::string(70, ']') + "}";
    for (const std::string& text : std::vector<std::string>{
             "", "[1]", "\"do\"", "{\"do\":\"x\"", "{\"do\":\"x\"} {}", "{\"do\":x}",
             "{\"do\":\"a\nb\"}", "{\"do\":\"\\q\"}", "{\"do\":\"\\u12\"}", "{\"do\":01}",
             "{\"do\":1.}", "{\"do\":\"a\",\"do\":\"b\"}", "{do:1}", "{\"a\":[1,]}", deep}) {
        EXPECT_THROW(ParseJsonObject(text), EScriptSyntax) << text;
    }
    try {
        // Here the closing brace, where a member name was expected, is character 14 counting from
        // 1.
        ParseJsonObject("{\"do\":\"open\",}");
    } catch (const EScriptSyntax& e) {
        EXPECT_NE(std::string(e.what()).find("character 14"), std::string::npos) << e.what();
    }
}

TEST(KeyNames, KeysAndCombinationsAsScriptsWriteThem)
{
    struct Case
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Return, {}, "\r"},
        {"esc", Qt::Key_Escape, {}, "\x1b"},
        {"F2", Qt::Key_F2, {}, ""},
        {"F12", Qt::Key_F12, {}, ""},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, ""},
        {"Ctrl+Shift+Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, ""},
        {"Ctrl+PgDown", Qt::Key_PageDown, Qt::ControlModifier, ""},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, ""},
        {"Alt+Ctrl+V", Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, ""},
        {"Shift+a", Qt::Key_A, Qt::ShiftModifier, "A"},
    };
    for (const Case& c : cases) {
        const auto press = ParseKeyName(QString::fromLatin1(c.name));
        ASSERT_TRUE(press) << c.name;
        EXPECT_EQ(press->Key, c.key) << c.name;
        EXPECT_EQ(press->Modifiers, c.modifiers) << c.name;
        EXPECT_EQ(press->Text, QString::fromLatin1(c.text)) << c.name;
    }
    // F0 and F13 fall outside F1 to F12, an unknown modifier or a modifier with no key is refused,
    // and a name is not matched by its prefix, as Enterprise shows.
    for (const char* bad : {"", "F13", "F0", "Hyper+Q", "Ctrl+", "Enterprise", "中"})
        EXPECT_FALSE(ParseKeyName(QString::fromUtf8(bad))) << bad;

    // A lower-case letter maps to its key alone, an upper-case one adds Shift, and a character
    // with no Qt key keeps only its text.
    EXPECT_EQ(KeyForCharacter(U'a').Key, Qt::Key_A);
    EXPECT_EQ(KeyForCharacter(U'A').Modifiers, Qt::ShiftModifier);
    EXPECT_EQ(KeyForCharacter(U'中').Text, QStringLiteral("中"));
}
