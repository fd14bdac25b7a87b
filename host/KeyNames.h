#pragma once

#include <QString>
#include <Qt>

#include <optional>

namespace halvex::host {

// A key as a script names it: "Enter", "Esc", "Tab", "F2", "Ctrl+Tab",
// "Ctrl+Shift+Tab", "Alt+Ctrl+V" (modifiers in any order, names without
// regard to case), with the text a keyboard gives it.
struct KeyPress
{
    int Key = 0;
    Qt::KeyboardModifiers Modifiers;
    QString Text;
};
std::optional<KeyPress> ParseKeyName(const QString& name);

// The key press that types one character.
KeyPress KeyForCharacter(char32_t character);

} // namespace halvex::host
