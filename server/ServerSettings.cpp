#include "server/ServerSettings.h"

#include "env/HalvexIni.h"
#include "platform/core/IniFile.h"

#include <cstdlib>

namespace halvex::server {

std::string ServerConfigPath()
{
    const char* path = std::getenv("HALVEX_SERVER_INI");
    if (path && *path)
        return path;
    // The installation's server configuration, where the registry's
    // ServerPath puts it.
    const qv::THalvexIniS installed;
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
    return s;
}

} // namespace halvex::server
