#pragma once

#include "server/SqliteReportStore.h"

#include <string>

namespace halvex::server {

// The report server's settings, from the server configuration file:
//
//   [ReportServer]
//   Database=/var/lib/halvex/reportcounter.db   ; the SQLite file, created on first use
//   Listen=127.0.0.1                            ; the daemon's address
//   Port=211                                    ; the daemon's port
//   BusyTimeout=10000                           ; ms a writer waits for another
//   Synchronous=FULL                            ; FULL, NORMAL or EXTRA
//
// The port is the report server's own: [DBPasswordCtrl] ServerPort in the
// same file belongs to the password-control service.
//
// The file is HALVEX_SERVER_INI when that is set, else the installation's
// HalvexS.ini below the registry's ServerPath, else /etc/halvex/HalvexS.ini;
// a missing file gives the defaults.
struct ServerSettings
{
    SqliteSettings Database{"/var/lib/halvex/reportcounter.db"};
    std::string ListenAddress = "127.0.0.1";
    // As written: the daemon refuses a number that is no port; the server in
    // the client's process does not listen and ignores it.
    long long Port = 211;
};

std::string ServerConfigPath();
ServerSettings LoadServerSettings(const std::string& iniPath);

} // namespace halvex::server
