#pragma once

#include "platform/core/CoreExport.h"

#include <string_view>

namespace qv {

// The platform layer reports its few failures (code-page conversion of a
// variant) as named alert-log lines. The alert-log writer of the client
// environment installs itself here; until then lines go to standard error.
// A writer never raises and returns false when the line could not be written.
using LogWriter = bool (*)(std::string_view name, std::string_view mode, std::string_view text);

QV_CORE_EXPORT void SetLogWriter(LogWriter writer);
QV_CORE_EXPORT LogWriter CurrentLogWriter();
QV_CORE_EXPORT bool WritePlatformLog(std::string_view name, std::string_view mode, std::string_view text);

} // namespace qv
