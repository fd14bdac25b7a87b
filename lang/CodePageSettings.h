#pragma once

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

// Conversion kinds from the code pages: user-interface texts 2 under a 950
// interface, 4 for a 936 interface on a 950 system; data 2 for a 950
// interface on 936 data, 1 for a 936 interface on 950 data; otherwise 0.
int ComputeUIKind(const std::string& uiCodePage, const std::string& systemCodePage);
int ComputeDBKind(const std::string& uiCodePage, const std::string& dbCodePage);

// Where the settings come from: the client configuration (designType 0) or
// the server configuration (1). The environment's configuration reader
// installs itself here; until it does, the system code page is the user
// interface's, the data's is 936, and the kinds follow from them.
using CodePageSettingsReader = std::function<CodePageSettings(int designType)>;
void SetCodePageSettingsReader(CodePageSettingsReader reader);
CodePageSettings ReadCodePageSettings(int designType);
CodePageSettings DefaultCodePageSettings();

} // namespace qv
