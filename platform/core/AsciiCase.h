#pragma once

#include "platform/core/CoreExport.h"

#include <string>
#include <string_view>

namespace qv {

// Names, keys and flags of the system are compared without regard to the case
// of ASCII letters; other bytes (UTF-8 text) compare exactly.
QV_CORE_EXPORT bool SameTextAscii(std::string_view a, std::string_view b);
QV_CORE_EXPORT std::string LowerAscii(std::string_view text);
QV_CORE_EXPORT std::string UpperAscii(std::string_view text);

} // namespace qv
