#pragma once

#include "env/HalvexIni.h"

#include <functional>
#include <string>

namespace qv {

// The code pages a code converter works with, as the environment's
// configuration gives them.
struct CodePageSettings
{
    std::string SystemCodePage = "936";
    std::string UICodePage = "936";
    std::string DBCodePage = "936";
    int UIKind = 0;
    int DBKind = 0;
};

// Where the settings come from: the client configuration (designType 0) or
// the server configuration (1), read fresh each time. Tests and scripted
// sessions may install a reader of their own; nullptr restores the
// configuration.
using CodePageSettingsReader = std::function<CodePageSettings(int designType)>;
void SetCodePageSettingsReader(CodePageSettingsReader reader);
CodePageSettings ReadCodePageSettings(int designType);
// The settings of the client (0) or server (1) configuration.
CodePageSettings ConfiguredCodePageSettings(int designType);

} // namespace qv
