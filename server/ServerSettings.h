#pragma once

#include "server/SqliteReportStore.h"

#include <map>
#include <string>
#include <vector>

namespace halvex::server {

// The report server's settings, from the server configuration file:
//
//   [ReportServer]
//   Database=/var/lib/halvex/reportcounter.db   ; the SQLite file, created on first use,
//                                               ; or a PostgreSQL server shared by several
//                                               ; report servers: postgresql://user@host:5432/db
//   Listen=127.0.0.1                            ; the daemon's address; any other than
//                                               ; loopback needs TLS and signed-in users
//   Certificate=server.crt                      ; TLS: the certificate chain (PEM)
//   PrivateKey=server.key                       ; TLS: its private key (PEM)
//   UserDatabase=HXJM                           ; the company database whose users sign in
//                                               ; (default: the only one in [Databases])
//   Administrator=halvex                        ; the Unix account that administers the
//                                               ; daemon from this machine without a
//                                               ; password (default: the daemon's own)
//   Port=211                                    ; the daemon's port
//   BusyTimeout=10000                           ; ms a writer waits for another
//   Synchronous=FULL                            ; FULL, NORMAL or EXTRA
//   Output=/var/lib/halvex/reports              ; where the jobs' outputs are kept
//   Runners=1                                   ; jobs the daemon's runner runs at once
//   MaxAttempts=3                               ; starts of a run whose runner keeps dying
//   RunTimeoutMinutes=60                        ; a report running longer is stopped; 0: never
//   OutputQuotaMB=1024                          ; disk space one job's outputs may take
//   ProductCode=3                               ; passed to the report programs
//   UICodePage=936                              ; language of jobs whose client's is unknown
//   HttpListen=127.0.0.1                        ; the web report view's address
//   HttpPort=8211                               ; its port; none: no web view
//   UpdateFolder=/var/lib/halvex/update         ; served read-only under /Update/
//   [Notices]
//   SmtpUrl=smtp://mail.example.com:25           ; the relay completion mails go through; none: no
//   mail MailFrom=reports@example.com SmtpUser=, SmtpPassword=                    ; when the relay
//   wants them SmsUrl=http://sms.example.com/send           ; the gateway short messages are posted
//   to; none: no SMS [Databases] HXJM=/var/lib/halvex/erp.db                 ; company database
//   name -> SQLite file [WorkDLLPath] Path1=S_PKG                                 ; folders of the
//   report programs' libraries
//
// Relative paths are relative to the folder of the configuration file.
// The port is the report server's own: [DBPasswordCtrl] ServerPort in the
// same file belongs to the password-control service.
//
// The file is HALVEX_SERVER_INI when that is set, else the installation's
// HalvexS.ini below the registry's ServerPath, else /etc/halvex/HalvexS.ini;
// a missing file gives the defaults.
// Where completion notices go besides the users' inboxes.
struct NoticeSettings
{
    std::string SmtpUrl;
    std::string MailFrom = "halvex-reports@localhost";
    std::string SmtpUser;
    std::string SmtpPassword;
    std::string SmsUrl;
    // The charset the SMS gateway takes ("GBK", "BIG5"); empty: UTF-8.
    std::string SmsCharset;
    // A character the SMS charset lacks: "refuse" fails the message naming
    // it, "substitute" (the default) writes it as a "\uXXXX" escape and
    // counts it in the alert log.
    std::string Unrepresentable;
};

struct ServerSettings
{
    // Path is the SQLite file or the PostgreSQL address (IsPostgresAddress);
    // the other fields are SQLite's only.
    SqliteSettings Database{"/var/lib/halvex/reportcounter.db"};
    std::string ListenAddress = "127.0.0.1";
    // With both set the daemon speaks TLS and every client signs in with an
    // ERP user's name and password.
    std::string TlsCertificate;
    std::string TlsPrivateKey;
    std::string UserDatabase;
    // The Unix account whose connections from this machine administer the
    // daemon without a password; empty: the daemon's own account.
    std::string Administrator;
    // As written: the daemon refuses a number that is no port; the server in
    // the client's process does not listen and ignores it.
    long long Port = 211;
    // The jobs' outputs, one folder per job; default "reports" beside the
    // SQLite database, or beside the configuration file for PostgreSQL.
    std::string OutputFolder;
    int Runners = 1;
    int MaxAttempts = 3;
    // Minutes a report program may run before its run is stopped; 0: no limit.
    long long RunTimeoutMinutes = 60;
    long long OutputQuotaMB = 1024;
    int ProductCode = 3;
    std::string UICodePage = "936";
    // The web report view (HTTP): 0 serves none.
    std::string HttpAddress = "127.0.0.1";
    long long HttpPort = 0;
    std::string UpdateFolder;
    NoticeSettings Notices;
    // The folders searched for a report program's server library.
    std::vector<std::string> ProgramFolders;
    // Company database names and the files that hold them.
    std::map<std::string, std::string> Databases;
};

// The file of a company database named in the configuration; raises naming
// the configuration when it has no such name.
std::string CompanyDatabaseFile(const ServerSettings& settings, const std::string& companyDb);

// True for 127.0.0.0/8, ::1 and "localhost": addresses no other machine reaches.
bool IsLoopbackAddress(const std::string& address);

std::string ServerConfigPath();
ServerSettings LoadServerSettings(const std::string& iniPath);

} // namespace halvex::server
