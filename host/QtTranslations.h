#pragma once

#include <string>

namespace halvex::host {

// Qt's own texts (standard buttons, context menus, the file dialog) in the
// language of the user interface: simplified Chinese for 936, traditional
// for 950, Qt's English otherwise. Replaces what an earlier call installed.
// False when Qt's translation files for the language are not installed; the
// texts then stay English.
bool UseQtTranslations(const std::string& uiCodePage);

} // namespace halvex::host
