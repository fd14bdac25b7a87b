/*
 * Finds the report server's configuration file and reads it into a ServerSettings. Reading starts
 * from the struct's defaults, so any key the file lacks keeps its default. Paths read from the
 * file are made absolute against the folder that holds the file; PostgreSQL addresses pass through
 * unchanged. Two helpers answer questions about loaded settings: whether a listen address is
 * loopback, and which file holds a named company database, with names matched regardless of ASCII
 * case.
 */
#include "server/ServerSettings.h"

#include "server/PostgresReportStore.h"

#include "env/HalvexIni.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/IniFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace halvex::server {

std::string ServerConfigPath()
{
    const char* path = std::getenv("HALVEX_SERVER_INI");
    // A variable set to the empty string counts as unset and falls through to the installation's
    // file.
    if (path && *path)
        return path;
    // The installation's server configuration, where the registry's
    // ServerPath puts it.
    const qv::THalvexIniS installed;
    // When the installation's object yields no file name, the fixed system path is used instead.
    return installed.IniFileName.empty() ? "/etc/halvex/HalvexS.ini" : installed.IniFileName;
}

ServerSettings LoadServerSettings(const std::string& iniPath)
{
    const qv::IniFile ini = qv::IniFile::Load(iniPath);
    ServerSettings s;
    s.Database.Path = ini.ReadString("ReportServer", "Database", s.Database.Path);
    s.Database.BusyTimeoutMs =
        static_cast<int>(ini.ReadInteger("ReportServer", "BusyTimeout", s.Database.BusyTimeoutMs));
    s.Database.Synchronous = ini.ReadString("ReportServer", "Synchronous", s.Database.Synchronous);
    s.ListenAddress = ini.ReadString("ReportServer", "Listen", s.ListenAddress);
    s.Port = ini.ReadInteger("ReportServer", "Port", s.Port);
    // A bare file name has an empty parent, so relative values then resolve against the current
    // directory.
    const std::filesystem::path folder = std::filesystem::path(iniPath).parent_path();
    // Empty and absolute (leading '/') values pass unchanged; others are joined to the file's
    // folder and normalised: with the file in /srv/x, "../out" becomes "/srv/out".
    const auto resolve = [&](const std::string& path) {
        return path.empty() || path.front() == '/' ? path
                                                   : (folder / path).lexically_normal().string();
    };
    // The PostgreSQL test looks at the value as written, since joining a folder onto an address
    // would break it.
    const bool postgres = IsPostgresAddress(s.Database.Path);
    if (!postgres)
        s.Database.Path = resolve(s.Database.Path);
    // This must follow the database path's resolution, because the default output folder is taken
    // from the resolved SQLite path. An empty Output stays empty through resolve and so takes the
    // default.
    s.OutputFolder = resolve(ini.ReadString("ReportServer", "Output", ""));
    if (s.OutputFolder.empty())
        s.OutputFolder = ((postgres ? folder : std::filesystem::path(s.Database.Path).parent_path()) /
                          "reports")
                             .string();
    s.TlsCertificate = resolve(ini.ReadString("ReportServer", "Certificate", ""));
    s.TlsPrivateKey = resolve(ini.ReadString("ReportServer", "PrivateKey", ""));
    // These two are names, not paths, and are kept as written.
    s.UserDatabase = ini.ReadString("ReportServer", "UserDatabase", "");
    s.Administrator = ini.ReadString("ReportServer", "Administrator", "");
    s.Runners = static_cast<int>(ini.ReadInteger("ReportServer", "Runners", s.Runners));
    s.MaxAttempts = static_cast<int>(ini.ReadInteger("ReportServer", "MaxAttempts", s.MaxAttempts));
    // At most about a year: the limit is counted in milliseconds.
    s.RunTimeoutMinutes = std::clamp<long long>(
        ini.ReadInteger("ReportServer", "RunTimeoutMinutes", s.RunTimeoutMinutes), 0, 525600);
    s.OutputQuotaMB = ini.ReadInteger("ReportServer", "OutputQuotaMB", s.OutputQuotaMB);
    s.ProductCode = static_cast<int>(ini.ReadInteger("ReportServer", "ProductCode", s.ProductCode));
    s.UICodePage = ini.ReadString("ReportServer", "UICodePage", s.UICodePage);
    s.HttpAddress = ini.ReadString("ReportServer", "HttpListen", s.HttpAddress);
    s.HttpPort = ini.ReadInteger("ReportServer", "HttpPort", s.HttpPort);
    s.UpdateFolder = resolve(ini.ReadString("ReportServer", "UpdateFolder", ""));
    s.Notices.SmtpUrl = ini.ReadString("Notices", "SmtpUrl", "");
    s.Notices.MailFrom = ini.ReadString("Notices", "MailFrom", s.Notices.MailFrom);
    s.Notices.SmtpUser = ini.ReadString("Notices", "SmtpUser", "");
    s.Notices.SmtpPassword = ini.ReadString("Notices", "SmtpPassword", "");
    s.Notices.SmsUrl = ini.ReadString("Notices", "SmsUrl", "");
    s.Notices.SmsCharset = ini.ReadString("Notices", "SmsCharset", "");
    s.Notices.Unrepresentable = ini.ReadString("Notices", "Unrepresentable", "");
    // Only the values of [WorkDLLPath] are used, in the order the section yields them. An empty
    // value stands for the configuration file's own folder.
    for (const auto& entry : ini.ReadSectionLines("WorkDLLPath"))
        s.ProgramFolders.push_back(entry.second.empty() ? folder.string() : resolve(entry.second));
    if (s.ProgramFolders.empty())
        s.ProgramFolders.push_back((folder / "S_PKG").string());
    // std::map::emplace keeps the first file when a name comes twice. Keys are compared
    // case-sensitively here, although lookups ignore case.
    for (const auto& entry : ini.ReadSectionLines("Databases"))
        s.Databases.emplace(entry.first,
                            IsPostgresAddress(entry.second) ? entry.second : resolve(entry.second));
    return s;
}

bool IsLoopbackAddress(const std::string& address)
{
    // rfind at position 0 is a prefix test, so every 127.x.y.z counts. "localhost" matches in any
    // ASCII case; the IPv6 form matches only as exactly "::1".
    return address.rfind("127.", 0) == 0 || address == "::1" || qv::SameTextAscii(address, "localhost");
}

std::string CompanyDatabaseFile(const ServerSettings& settings, const std::string& companyDb)
{
    // The scan is linear rather than a map lookup because the match ignores ASCII case: "hxjm"
    // finds the key "HXJM".
    for (const auto& [name, file] : settings.Databases)
        if (qv::SameTextAscii(name, companyDb))
            return file;
    throw std::runtime_error("The report server's configuration names no company database \"" +
                             companyDb + "\" (section [Databases])");
}

} // namespace halvex::server
