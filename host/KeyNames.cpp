/*
 * Turns a key name such as "Ctrl+Shift+Tab", or a single character, into the Qt key code,
 * modifiers and typed text a keyboard would give. Named keys come from a table, function keys and
 * single ASCII letters or digits are parsed, and anything else is rejected.
 */
#include "host/KeyNames.h"

#include <QStringList>

namespace halvex::host {

namespace {

struct NamedKey
{
    const char* Name;
    int Key;
    const char* Text;
};

// Several spellings map to the same key. Text is what the key types, and it is empty for keys that
// type nothing.
constexpr NamedKey kKeys[] = {
    {"Enter", Qt::Key_Return, "\r"}, {"Return", Qt::Key_Return, "\r"},
    {"Esc", Qt::Key_Escape, "\x1b"}, {"Escape", Qt::Key_Escape, "\x1b"},
    {"Tab", Qt::Key_Tab, "\t"},      {"Backspace", Qt::Key_Backspace, "\b"},
    {"Space", Qt::Key_Space, " "},   {"Up", Qt::Key_Up, ""},
    {"Down", Qt::Key_Down, ""},      {"Left", Qt::Key_Left, ""},
    {"Right", Qt::Key_Right, ""},    {"Home", Qt::Key_Home, ""},
    {"End", Qt::Key_End, ""},        {"PgUp", Qt::Key_PageUp, ""},
    {"PageUp", Qt::Key_PageUp, ""},  {"PgDown", Qt::Key_PageDown, ""},
    {"PgDn", Qt::Key_PageDown, ""},  {"PageDown", Qt::Key_PageDown, ""},
    {"Delete", Qt::Key_Delete, ""},  {"Del", Qt::Key_Delete, ""},
    {"Insert", Qt::Key_Insert, ""},  {"Ins", Qt::Key_Insert, ""},
};

} // namespace

std::optional<KeyPress> ParseKeyName(const QString& name)
{
    // Every part before the last must be a modifier, so an unknown one rejects the whole name. A
    // lone "+" splits into two empty parts and is rejected the same way.
    const QStringList parts = name.split(QLatin1Char('+'));
    KeyPress press;
    for (int i = 0; i < parts.size() - 1; ++i) {
        const QString modifier = parts[i].trimmed();
        if (modifier.compare(QLatin1String("Ctrl"), Qt::CaseInsensitive) == 0)
            press.Modifiers |= Qt::ControlModifier;
        else if (modifier.compare(QLatin1String("Shift"), Qt::CaseInsensitive) == 0)
            press.Modifiers |= Qt::ShiftModifier;
        else if (modifier.compare(QLatin1String("Alt"), Qt::CaseInsensitive) == 0)
            press.Modifiers |= Qt::AltModifier;
        else
            return std::nullopt;
    }
    const QString key = parts.last().trimmed();
    // With Ctrl or Alt held a key types nothing, so Text stays empty; Shift alone still types.
    const bool plain = !(press.Modifiers & (Qt::ControlModifier | Qt::AltModifier));
    for (const NamedKey& k : kKeys)
        if (key.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0) {
            press.Key = k.Key;
            if (plain)
                press.Text = QString::fromLatin1(k.Text);
            return press;
        }
    // F1 to F12 only: "F5" gives Key_F1 + 4. "F13" fails here and again in the single-character
    // test, so it is rejected.
    if (key.size() >= 2 && key.size() <= 3 && key[0].toUpper() == QLatin1Char('F')) {
        bool ok = false;
        const int n = key.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 12) {
            press.Key = Qt::Key_F1 + n - 1;
            return press;
        }
    }
    // One ASCII letter or digit. The key code is the upper-case character code, and Shift chooses
    // the case of the text: "a" types "a", "Shift+a" types "A", and "Ctrl+a" types nothing.
    if (key.size() == 1 && key[0].unicode() < 0x80 && key[0].isLetterOrNumber()) {
        const QChar c = key[0];
        press.Key = c.toUpper().unicode();
        if (plain)
            press.Text =
                (press.Modifiers & Qt::ShiftModifier) ? QString(c.toUpper()) : QString(c.toLower());
        return press;
    }
    return std::nullopt;
}

// An upper-case ASCII letter adds Shift, so 'A' gives key 'A', Shift and the text "A". Characters
// beyond ASCII get Key_unknown and carry only their text.
KeyPress KeyForCharacter(char32_t character)
{
    KeyPress press;
    press.Text = QString::fromUcs4(&character, 1);
    if (character < 0x80) {
        const QChar c(static_cast<char16_t>(character));
        press.Key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        if (c.isUpper())
            press.Modifiers |= Qt::ShiftModifier;
        if (character == ' ')
            press.Key = Qt::Key_Space;
    } else {
        press.Key = Qt::Key_unknown;
    }
    return press;
}

} // namespace halvex::host
