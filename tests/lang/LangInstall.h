#pragma once

// A client installation whose configuration names an interface code page,
// with language files written below its MultiLanguage folder.
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <optional>
#include <string>

namespace langtest {

class LangInstall
{
public:
    explicit LangInstall(const std::string& uiCodePage = "936") { UseCodePage(uiCodePage); }

    void UseCodePage(const std::string& uiCodePage)
    {
        dir.Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" + dir.Path() +
                                      "\nServerPath=" + dir.Path() + "/server\n");
        dir.Write("HalvexC.ini", "[Server Information]\nComputerName=127.0.0.1\n[CodePage]\nUICodePage=" +
                                     uiCodePage + "\n");
    }

    // Writes a language file of the language folder (CHS, CHT or ENG).
    std::string WritePack(const std::string& language, const std::string& package, const std::string& xml) const
    {
        return dir.Write("MultiLanguage/" + language + "/" + package + ".Lng", xml);
    }

    std::string Folder(const std::string& language) const { return dir.Path() + "/MultiLanguage/" + language + "/"; }

    qvtest::TempFolder dir;
    qvtest::ScopedEnv registry{"HALVEX_REGISTRY", (dir / "registry.ini").c_str()};
    qvtest::ScopedEnv acp{"HALVEX_ACP", "936"};
};

} // namespace langtest
