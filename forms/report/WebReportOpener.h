#pragma once

#include <QString>

#include <functional>

namespace qv {

// Opens an address in the user's browser: the desktop's handler for it, or
// xdg-open when the desktop has none. Tests and scripted runs replace it so
// that no browser starts.
using AddressOpener = std::function<void(const QString& address)>;

// Installs the opener (an empty one restores the default) and answers the
// previous one.
AddressOpener SetAddressOpener(AddressOpener opener);
void OpenAddressInBrowser(const QString& address);

} // namespace qv
