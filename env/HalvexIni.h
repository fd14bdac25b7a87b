#pragma once

#include "platform/core/IniFile.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// What a configuration reader takes from its surroundings: the registry, the
// login name and the system code page. Tests hand in their own.
struct ConfigSources
{
    IniFile Registry;
    // Empty: the process's own, looked up when a profile type needs it.
    std::string LoginName;
    std::string SystemCodePage; // the system's code page number as text

    // The installation's registry file and the process's code page.
    static ConfigSources FromSystem();
};

// The name the process's user logs in with (the user database, else $USER).
std::string ProcessLoginName();

// The settings common to the client and the server configuration. A reader
// loads everything when it is made and is then read-only; callers make one,
// read what they need and drop it. Loading never fails: ErrorKey names the
// program message of what went wrong ("E;000015" no registry key,
// "E;000016" no server in the client file) and the rest keeps its defaults.
class THalvexIniBase
{
public:
    using Property = std::pair<std::string, Variant>;

    std::string ProfileDir;
    std::string ProfileType = "0";
    std::string UserName = "Default";
    std::string UICodePage;
    std::string DBCodePage = "936";
    std::string SystemCodePage;
    std::uint8_t UIKind = 0;
    std::uint8_t DBKind = 0;
    bool SupportCallBack = false;
    std::string IniFileName;
    std::string ErrorKey;
    std::vector<std::string> WorkDLLPaths;
    std::string Version;

    // Every property with its value, in the reader's field order.
    virtual std::vector<Property> Properties() const = 0;
    virtual ~THalvexIniBase() = default;

protected:
    THalvexIniBase() = default;
    // Steps shared by both readers; false when loading ends early.
    bool LoadPathAndFile(const ConfigSources& sources, const char* pathValue, const char* fileName, std::string& path);
    void ComputeKinds();
    void ResolveWorkPaths(const IniFile& ini, const std::string& path, const char* defaultFolder);
    std::vector<Property> CommonProperties(const char* pathName, const std::string& path) const;
};

// The client configuration, HalvexC.ini below the registry's ClientPath.
class THalvexIniC final : public THalvexIniBase
{
public:
    THalvexIniC();
    explicit THalvexIniC(const ConfigSources& sources);

    std::string ClientPath;
    // [0, k] host of server k, [1, k] its port; unassigned when none is set.
    Variant Servers;
    std::string LangType = "ENG";
    std::string CreateGifBeforeSendEF = "Y";
    std::string AutoCheckNewMsg = "1";
    std::string CheckInterval = "1";
    std::string PopupMsg = "1";
    std::string LoginCheck = "0";

    std::vector<Property> Properties() const override;

private:
    void Load(const ConfigSources& sources);
};

// The server configuration, HalvexS.ini below the registry's ServerPath.
class THalvexIniS final : public THalvexIniBase
{
public:
    THalvexIniS();
    explicit THalvexIniS(const ConfigSources& sources);

    std::string ServerPath;
    // [0..3, 0..7]: main database, temporary database, password service,
    // data-exchange database; passwords decoded.
    Variant DBSettings;
    std::uint8_t DBFlavour = 0; // 1 Oracle, 2 DB2, 0 any other
    std::string SystemControlAddress;
    std::string OtherSystemControlAddress;

    std::vector<std::string> GetWorkDLLPaths() const { return WorkDLLPaths; }
    std::vector<Property> Properties() const override;
    // The DBSettings elements [row, column] that hold passwords: those of the
    // main, the temporary and the data-exchange database.
    static std::vector<std::pair<int, int>> PasswordSettings() { return {{0, 2}, {1, 2}, {3, 2}}; }

private:
    void Load(const ConfigSources& sources);
};

// Conversion kinds from the code pages: user-interface texts 2 under a 950
// interface, 4 for a 936 interface on a 950 system; data 2 for a 950
// interface on 936 data, 1 for a 936 interface on 950 data; otherwise 0.
int ComputeUIKind(const std::string& uiCodePage, const std::string& systemCodePage);
int ComputeDBKind(const std::string& uiCodePage, const std::string& dbCodePage);

// Path itself when absolute; Base plus Path without its first character when
// Path begins with a backslash; otherwise Base plus Path.
std::string ResolvePath(const std::string& path, const std::string& base);

// The scrambling of database passwords in the server file.
std::string EncodePassword(const std::string& plain);
std::string DecodePassword(const std::string& stored);

} // namespace qv
