/*
 * Reads the client and server configuration files of the installation, and scrambles the database
 * passwords they hold. Each reader's Load first runs LoadPathAndFile, which takes the installation
 * folder and profile type from the registry key, picks the user's profile file when it exists, and
 * records code pages. Load then reads the ini file into fields, recomputes the conversion kinds
 * from the code pages it read, and resolves the work folders. Properties lists the loaded fields
 * as name and Variant pairs. EncodePassword and DecodePassword are inverse per-byte rotations
 * written as hexadecimal, and a marker text stands for the empty password.
 */
#include "env/HalvexIni.h"

#include "env/AlertLog.h"
#include "env/StrUtils.h"
#include "platform/core/CodePage.h"
#include "platform/core/Registry.h"

#include <cstdio>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace qv {

namespace {

// Encoded in place of an empty password, so the encoded text is never empty; decoding it gives the
// empty text again.
const char* const kEmptyPasswordMarker = "QV_Say_NoPassWord_ThePassWordIsEmpty";

std::string EnsureTrailingSlash(std::string folder)
{
    // Appends '/' unless it is already there, so an empty folder becomes "/".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool IsYes(const std::string& value)
{
    // Case-insensitive, so "yes" and "True" count; any other text is false.
    const std::string upper = UpperAscii(value);
    return upper == "1" || upper == "Y" || upper == "YES" || upper == "TRUE";
}

bool FileExists(const std::string& path)
{
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

Variant StringList(const std::vector<std::string>& items)
{
    std::vector<Variant> values(items.begin(), items.end());
    return Variant::ArrayOf(std::move(values));
}

unsigned char RotateRight(unsigned char b, unsigned bits)
{
    bits %= 8;
    // The count is taken modulo 8, and 0 leaves the byte unchanged.
    return bits == 0 ? b : static_cast<unsigned char>((b >> bits) | (b << (8 - bits)));
}

unsigned char RotateLeft(unsigned char b, unsigned bits)
{
    bits %= 8;
    return bits == 0 ? b : static_cast<unsigned char>((b << bits) | (b >> (8 - bits)));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a character that is no hexadecimal digit.
    return -1;
}

} // namespace

std::string ProcessLoginName()
{
    // The effective user's entry in the user database comes first, then $USER, and the empty text
    // when neither exists.
    if (const passwd* user = getpwuid(geteuid()))
        return user->pw_name;
    if (const char* name = std::getenv("USER"))
        return name;
    return {};
}

ConfigSources ConfigSources::FromSystem()
{
    ConfigSources sources;
    sources.Registry = IniFile::Load(RegistryFilePath());
    // The login name is read only where a profile type asks for it: looking
    // it up reads the user database, on every configuration read.
    sources.SystemCodePage = qv::SystemCodePage();
    return sources;
}

bool THalvexIniBase::LoadPathAndFile(const ConfigSources& sources, const char* pathValue, const char* fileName,
                                     std::string& path)
{
    // A system code page other than 936 or 950 is treated as 437. The interface code page starts
    // equal to it, and Load later overwrites it from the ini file.
    SystemCodePage = sources.SystemCodePage == "936" || sources.SystemCodePage == "950" ? sources.SystemCodePage : "437";
    UICodePage = SystemCodePage;
    // Kinds are computed now with the default DBCodePage, so they are set even when loading ends
    // early; Load computes them again after reading the code pages.
    ComputeKinds();

    const auto key = RegistryKey::OpenLocalMachine(sources.Registry, "Software\\QVR\\Halvex");
    if (!key) {
        // A missing key is the only early end that sets ErrorKey; an empty path value returns
        // false and leaves ErrorKey empty.
        ErrorKey = "E;000015";
        return false;
    }
    path = key->ReadString(pathValue);
    ProfileType = key->ReadString("ProfileType");
    if (path.empty())
        return false;
    path = EnsureTrailingSlash(path);

    // A profile type other than empty or "0" puts the file below Profile/<user>/ of the
    // installation, for example /opt/q/Profile/<user>/HalvexC.ini.
    if (!ProfileType.empty() && ProfileType != "0") {
        // A login name handed in by the caller wins over the process's own.
        const std::string login = sources.LoginName.empty() ? ProcessLoginName() : sources.LoginName;
        UserName = login.substr(0, 31); // the original's 32-character buffer
        ProfileDir = path + "Profile/" + UserName + "/";
    } else {
        ProfileDir = path;
    }
    IniFileName = ProfileDir + fileName;
    // A user's own file is taken when there is one (without a profile the
    // name is the same either way: nothing to look for).
    if (ProfileDir != path && !FileExists(IniFileName)) {
        // The fallback also resets ProfileDir, so ProfileDir always names the folder the file is
        // read from.
        ProfileDir = path;
        IniFileName = path + fileName;
    }
    return true;
}

int ComputeUIKind(const std::string& uiCodePage, const std::string& systemCodePage)
{
    // A 950 interface gives 2 on any system, and a 936 interface gives 4 only on a 950 system; a
    // 936 interface on a 437 system gives 0.
    if (uiCodePage == "950")
        return 2;
    return uiCodePage == "936" && systemCodePage == "950" ? 4 : 0;
}

int ComputeDBKind(const std::string& uiCodePage, const std::string& dbCodePage)
{
    // Only the two mixed pairs give a kind: a 950 interface over 936 data is 2, and a 936
    // interface over 950 data is 1. Equal code pages give 0.
    if (uiCodePage == "950" && dbCodePage == "936")
        return 2;
    return uiCodePage == "936" && dbCodePage == "950" ? 1 : 0;
}

void THalvexIniBase::ComputeKinds()
{
    // The results lie in 0..4, so narrowing to one byte keeps them.
    UIKind = static_cast<std::uint8_t>(ComputeUIKind(UICodePage, SystemCodePage));
    DBKind = static_cast<std::uint8_t>(ComputeDBKind(UICodePage, DBCodePage));
}

void THalvexIniBase::ResolveWorkPaths(const IniFile& ini, const std::string& path, const char* defaultFolder)
{
    // The section is a list: every line names one folder, whatever its name,
    // and a line without a value stands for the installation folder itself.
    WorkDLLPaths.clear();
    for (const auto& [name, value] : ini.ReadSectionLines("WorkDLLPath")) {
        std::string folder = value;
        // A value without a trailing '/' or '\' gets a '/', so "pkg" under /opt/q/ becomes
        // /opt/q/pkg/ after ResolvePath.
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        WorkDLLPaths.push_back(folder.empty() ? path : ResolvePath(folder, path));
    }
    // With no lines at all, the single entry is the installation folder plus defaultFolder, for
    // example /opt/q/C_PKG/.
    if (WorkDLLPaths.empty())
        WorkDLLPaths.push_back(path + defaultFolder);
}

std::vector<THalvexIniBase::Property> THalvexIniBase::CommonProperties(const char* pathName, const std::string& path) const
{
    // This order is the order of the common part of Properties; UIKind and DBKind are widened to
    // int for the Variant.
    return {
        {pathName, Variant(path)},
        {"ProfileDir", Variant(ProfileDir)},
        {"ProfileType", Variant(ProfileType)},
        {"UserName", Variant(UserName)},
        {"UICodePage", Variant(UICodePage)},
        {"DBCodePage", Variant(DBCodePage)},
        {"SystemCodePage", Variant(SystemCodePage)},
        {"UIKind", Variant(int(UIKind))},
        {"DBKind", Variant(int(DBKind))},
        {"SupportCallBack", Variant(SupportCallBack)},
        {"IniFileName", Variant(IniFileName)},
    };
}

THalvexIniC::THalvexIniC() : THalvexIniC(ConfigSources::FromSystem()) {}

THalvexIniC::THalvexIniC(const ConfigSources& sources)
{
    Load(sources);
}

void THalvexIniC::Load(const ConfigSources& sources)
{
    // When LoadPathAndFile ends early, every field below keeps its declared default and Servers
    // stays unassigned.
    if (!LoadPathAndFile(sources, "ClientPath", "HalvexC.ini", ClientPath))
        return;
    const IniFile ini = IniFile::Load(IniFileName);
    LangType = ini.ReadString("Client Components", "LangType", "ENG");
    Version = ini.ReadString("ProductVersion", "Version", "");
    CreateGifBeforeSendEF = ini.ReadString("UserDefine", "CreateGifBeforeSendEF", "Y");
    // The interface code page defaults to the normalised system code page.
    UICodePage = ini.ReadString("CodePage", "UICodePage", SystemCodePage);
    DBCodePage = ini.ReadString("CodePage", "DBCodePage", "936");
    SupportCallBack = IsYes(ini.ReadString("Server Information", "SupportCallBack", "0"));
    // The server list is one ';'-separated text, trimmed only at its two ends.
    std::string hosts = TrimText(ini.ReadString("Server Information", "ComputerName", "127.0.0.1"));
    // One port applies to every listed host.
    const int port = static_cast<int>(ini.ReadInteger("Server Information", "ServerPort", 211));
    AutoCheckNewMsg = ini.ReadString("TaskMessageCenter Setting", "AutoCheckNewMsg", "1");
    CheckInterval = ini.ReadString("TaskMessageCenter Setting", "CheckInterval", "1");
    PopupMsg = ini.ReadString("TaskMessageCenter Setting", "PopupMsg", "1");
    LoginCheck = ini.ReadString("TaskMessageCenter Setting", "LoginCheck", "0");
    // Recomputed now that the file's code pages are known.
    ComputeKinds();

    // The work folders are resolved before the server list is looked at, so
    // that a file without servers still lists folders, not raw ini lines.
    ResolveWorkPaths(ini, ClientPath, "C_PKG/");

    // Only one trailing ';' is dropped: "a;b;" becomes "a;b", which gives two servers.
    if (!hosts.empty() && hosts.back() == ';')
        hosts.pop_back();
    if (hosts.empty()) {
        ErrorKey = "E;000016";
        return;
    }
    // Starts as a 2 x 1 array; each further host grows the second dimension by one.
    Servers = Variant::Array(ArrayBounds{0, 1}, ArrayBounds{0, 0});
    for (int k = 0; !hosts.empty(); ++k) {
        Servers.RedimHigh(k);
        // CutField takes the text up to the next ';' off hosts, so the loop ends when hosts is
        // used up; "a;b" gives [0,0]=a and [0,1]=b.
        Servers.At(0, k) = CutField(hosts, ";"); // hosts are not trimmed one by one
        Servers.At(1, k) = port;
    }
}

std::vector<THalvexIniBase::Property> THalvexIniC::Properties() const
{
    // The common properties come first, then the client's own in this order.
    std::vector<Property> all = CommonProperties("ClientPath", ClientPath);
    all.insert(all.end(), {
                              {"Servers", Servers},
                              {"ErrorKey", Variant(ErrorKey)},
                              {"LangType", Variant(LangType)},
                              {"WorkDLLPaths", StringList(WorkDLLPaths)},
                              {"Version", Variant(Version)},
                              {"CreateGifBeforeSendEF", Variant(CreateGifBeforeSendEF)},
                              {"AutoCheckNewMsg", Variant(AutoCheckNewMsg)},
                              {"CheckInterval", Variant(CheckInterval)},
                              {"PopupMsg", Variant(PopupMsg)},
                              {"LoginCheck", Variant(LoginCheck)},
                          });
    return all;
}

THalvexIniS::THalvexIniS() : THalvexIniS(ConfigSources::FromSystem()) {}

THalvexIniS::THalvexIniS(const ConfigSources& sources)
{
    Load(sources);
}

void THalvexIniS::Load(const ConfigSources& sources)
{
    // An empty ServerPath ends loading with the defaults, as an empty
    // ClientPath does for the client.
    if (!LoadPathAndFile(sources, "ServerPath", "HalvexS.ini", ServerPath))
        return;
    // Cells not written below keep the array's initial value.
    DBSettings = Variant::Array(ArrayBounds{0, 3}, ArrayBounds{0, 7});
    const IniFile ini = IniFile::Load(IniFileName);
    const auto text = [&](const char* section, const char* key, const char* def) {
        return ini.ReadString(section, key, def);
    };
    const auto number = [&](const char* section, const char* key, int def) {
        // ReadInteger's result is stored as a 64-bit integer Variant.
        return Variant(static_cast<long long>(ini.ReadInteger(section, key, def)));
    };
    const char* dbe = "DBE Setting";
    Version = text("ProductVersion", "Version", "");
    UICodePage = ini.ReadString("CodePage", "UICodePage", SystemCodePage);
    DBCodePage = text("CodePage", "DBCodePage", "936");
    DBSettings.At(0, 1) = text(dbe, "MainUserName", "sa");
    // The main password is read and unscrambled; a stored text that is not valid hexadecimal
    // yields DecodePassword's error text instead.
    DBSettings.At(0, 2) = DecodePassword(text(dbe, "XXXXXX", ""));
    DBSettings.At(0, 0) = text(dbe, "MainAlias", "Pelmar");
    DBSettings.At(0, 3) = text(dbe, "MainDBType", "MSSQL");
    DBSettings.At(0, 4) = text(dbe, "MainDBName", "");
    const std::string mainServer = text(dbe, "MainServerName", "");
    DBSettings.At(0, 5) = mainServer;
    SystemControlAddress = text(dbe, "SystemControlAddress", "");
    // A control address that is blank or only spaces falls back to the main server name; otherwise
    // the untrimmed value is kept.
    if (TrimText(SystemControlAddress).empty())
        SystemControlAddress = mainServer;
    OtherSystemControlAddress = text(dbe, "OtherSystemControlAddress", "");
    if (TrimText(OtherSystemControlAddress).empty())
        OtherSystemControlAddress = mainServer;
    DBSettings.At(0, 6) = number(dbe, "MainConnectionTimeOut", 300);
    DBSettings.At(0, 7) = number(dbe, "MainCommandTimeOut", 3000);
    DBSettings.At(1, 0) = text(dbe, "TempAlias", "PelmarTemp");
    DBSettings.At(1, 1) = text(dbe, "TempUserName", "sa");
    DBSettings.At(1, 2) = DecodePassword(text(dbe, "TempPassword", ""));
    DBSettings.At(1, 3) = text(dbe, "TempDBType", "PARADOX");
    DBSettings.At(1, 4) = text(dbe, "TempDBName", "");
    DBSettings.At(1, 5) = text(dbe, "TempDriverName", "PostgreSQL");
    DBSettings.At(1, 6) = number(dbe, "TempConnectionTimeOut", 300);
    DBSettings.At(1, 7) = number(dbe, "TempCommandTimeOut", 3000);
    // The password service's host is trimmed, unlike the other texts.
    DBSettings.At(2, 0) = TrimText(text("DBPasswordCtrl", "ComputerName", ""));
    DBSettings.At(2, 1) = number("DBPasswordCtrl", "ServerPort", 211);
    DBSettings.At(2, 2) = number("DBPasswordCtrl", "ClientSocketPort", 1024);
    // Here SupportCallBack comes from the password-service section, not from Server Information as
    // in the client.
    SupportCallBack = IsYes(text("DBPasswordCtrl", "SupportCallBack", "0"));
    DBSettings.At(2, 3) = text(dbe, "DataBaseCodeOrder", "Chinese_Taiwan_Stroke_BIN");
    DBSettings.At(3, 0) = text(dbe, "EctAlias", "EDIDATA");
    DBSettings.At(3, 1) = text(dbe, "EctUserName", "sa");
    DBSettings.At(3, 2) = text(dbe, "EctPassword", ""); // kept as stored
    const std::string type = DBSettings.At(0, 3).ToString();
    // The main database type is compared case-insensitively: "oracle" gives 1, "Db2" gives 2, and
    // "MSSQL" gives 0.
    DBFlavour = SameTextAscii(type, "ORACLE") ? 1 : SameTextAscii(type, "DB2") ? 2 : 0;
    // Recomputed after DBCodePage was read; the work folders default to S_PKG/ below the server
    // path.
    ComputeKinds();
    ResolveWorkPaths(ini, ServerPath, "S_PKG/");
}

std::vector<THalvexIniBase::Property> THalvexIniS::Properties() const
{
    std::vector<Property> all = CommonProperties("ServerPath", ServerPath);
    all.insert(all.end(), {
                              {"DBSettings", DBSettings},
                              {"ErrorKey", Variant(ErrorKey)},
                              {"WorkDLLPaths", StringList(WorkDLLPaths)},
                              {"Version", Variant(Version)},
                              {"DBFlavour", Variant(int(DBFlavour))},
                              {"SystemControlAddress", Variant(SystemControlAddress)},
                              {"OtherSystemControlAddress", Variant(OtherSystemControlAddress)},
                          });
    return all;
}

std::string ResolvePath(const std::string& path, const std::string& base)
{
    // A leading '/' marks an absolute path, which is kept. A leading backslash is dropped before
    // joining, so "\pkg/" on /opt/q/ gives /opt/q/pkg/. Nothing is inserted between the two, so
    // base must end with '/'.
    if (!path.empty() && path.front() == '/')
        return path;
    if (!path.empty() && path.front() == '\\')
        return base + path.substr(1);
    return base + path;
}

std::string EncodePassword(const std::string& plain)
{
    // Byte i is rotated right by (i + 1) mod 8 bits and written as two upper-case hexadecimal
    // digits. 'A' (0x41) at the first position rotates by 1 to A0, and the eighth byte rotates by
    // 0 and is unchanged.
    const std::string text = plain.empty() ? kEmptyPasswordMarker : plain;
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%.2X", RotateRight(static_cast<unsigned char>(text[i]), (i + 1) % 8));
        digits += pair;
    }
    return digits.empty() ? "QV_Say_Never_Has_Password" : digits;
}

std::string DecodePassword(const std::string& stored)
{
    std::string decoded;
    // a counts pairs from 1, so pair a sits at 2a-2 and 2a-1. It is rotated left by a mod 8, which
    // undoes the encoder's (i + 1) mod 8 for i = a - 1. A trailing odd character is ignored.
    for (std::size_t a = 1; stored.size() >= 2 * a; ++a) {
        const int high = HexDigit(stored[2 * a - 2]);
        const int low = HexDigit(stored[2 * a - 1]);
        // A pair that is not hexadecimal is written to the generator log through ReportException,
        // and decoding stops with a fixed error text instead of a password.
        if (high < 0 || low < 0) {
            const EConvertError error("'$" + stored.substr(2 * a - 2, 2) + "' is not a valid integer value");
            ReportException(&error, "DecodeSQLSa", "解析 Sa 时发生错误!");
            return "QV_Say_Password_Error";
        }
        // A0 rotated left by 1 gives 0x41, 'A' again; the cast in RotateLeft cuts the shifted
        // value back to one byte.
        decoded += static_cast<char>(RotateLeft(static_cast<unsigned char>(high * 16 + low), a % 8));
    }
    // The empty-password marker decodes back to the empty text, and an empty stored text also
    // gives the empty text.
    return decoded == kEmptyPasswordMarker ? std::string() : decoded;
}

} // namespace qv
