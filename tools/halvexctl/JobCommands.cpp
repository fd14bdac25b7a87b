// The jobs a report server stores: one JSON object a line with the job's
// state, schedule and request (in the canonical JSON of variants); `show`
// adds a line per run and per recorded status. `cancel` stops a job that has
// not ended, `rerun` runs an ended one once more.
//
// The store is the one of the server configuration (HALVEX_SERVER_INI, the
// installation's HalvexS.ini, /etc/halvex/HalvexS.ini), of a workspace
// (--home DIR: the Database of its HalvexS.ini), a file (--db FILE), or the
// one of a running report server (--server HOST:PORT).
#include "tools/halvexctl/Command.h"

#include "platform/core/DateTime.h"
#include "platform/core/IniFile.h"
#include "platform/core/Variant.h"
#include "server/ServerSettings.h"
#include "server/SqliteReportStore.h"
#include "server/dmReportCounter.h"

#include "platform/core/SocketConnection.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>

namespace halvexctl {

namespace {

std::string StoreOfHome(const std::string& home)
{
    const std::string ini = (std::filesystem::path(home) / "HalvexS.ini").string();
    if (!std::filesystem::exists(ini))
        throw std::runtime_error(home + " is not a workspace: it has no HalvexS.ini");
    const std::string database =
        qv::IniFile::Load(ini).ReadString("ReportServer", "Database", "reportcounter.db");
    return (std::filesystem::path(home) / database).string();
}

std::string ConfiguredStore()
{
    return halvex::server::LoadServerSettings(halvex::server::ServerConfigPath()).Database.Path;
}

// A read-only connection to the store; raises with the file and the reason.
class Store
{
public:
    explicit Store(const std::string& path) : m_path(path)
    {
        if (!std::filesystem::is_regular_file(path))
            throw std::runtime_error("there is no report server store " + path);
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            Fail("cannot be opened");
        sqlite3_busy_timeout(m_db, 5000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &s, nullptr) != SQLITE_OK)
            Fail("is not an SQLite database");
        const int rc = sqlite3_step(s);
        m_version = rc == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW)
            Fail("is not an SQLite database");
        if (m_version > halvex::server::SqliteReportStore::kSchemaVersion)
            throw std::runtime_error(path + ": the store's schema version " +
                                     std::to_string(m_version) +
                                     " is newer than this halvexctl knows");
    }
    ~Store() { sqlite3_close(m_db); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // 0 for a store the server has not used yet: it holds no jobs.
    int Version() const { return m_version; }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error(m_path + " " + what + ": " +
                                 (m_db ? sqlite3_errmsg(m_db) : "out of memory"));
    }

    std::string m_path;
    sqlite3* m_db = nullptr;
    int m_version = 0;
};

// The report server object that answers for the jobs: one on the store
// file, in this process, or the one of a running server.
class JobServer
{
public:
    static JobServer OfStore(const std::string& path)
    {
        JobServer s;
        if (Store(path).Version() == 0)
            return s; // nothing stored yet: the store is not touched
        s.m_server = std::make_shared<halvex::server::dmReportCounter>(
            std::make_unique<halvex::server::SqliteReportStore>(
                halvex::server::SqliteSettings{path}));
        return s;
    }
    static JobServer OfServer(const std::string& hostPort)
    {
        JobServer s;
        const std::size_t colon = hostPort.rfind(':');
        int port = 0;
        if (colon == std::string::npos || colon == 0)
            throw UsageError("expected HOST:PORT, not " + hostPort);
        const auto [end, ec] =
            std::from_chars(hostPort.data() + colon + 1, hostPort.data() + hostPort.size(), port);
        if (ec != std::errc() || end != hostPort.data() + hostPort.size() || port < 1 ||
            port > 65535)
            throw UsageError("port must be a number from 1 to 65535: " +
                             hostPort.substr(colon + 1));
        s.m_connection = std::make_shared<qv::TSocketConnection>();
        s.m_connection->Address = hostPort.substr(0, colon);
        s.m_connection->Port = port;
        s.m_connection->ServerName = halvex::server::kReportCounterProgId;
        s.m_connection->Open();
        s.m_server = s.m_connection->AppServer();
        return s;
    }

    std::vector<std::string> Lines(const std::string& onlyId)
    {
        std::vector<std::string> lines;
        if (!m_server)
            return lines;
        const qv::Variant answer = m_server->Call("JobLines", {onlyId});
        if (answer.IsArray())
            for (const qv::Variant& line : answer.Elements())
                lines.push_back(line.ToString());
        return lines;
    }
    // Cancels or reruns; raises with the server's reason.
    void Change(const char* call, const std::string& id)
    {
        if (!m_server)
            throw std::runtime_error("there is no job " + id);
        const std::string refusal = m_server->Call(call, {id}).ToString();
        if (!refusal.empty())
            throw std::runtime_error(refusal);
    }

private:
    std::shared_ptr<qv::TSocketConnection> m_connection;
    qv::DispatchPtr m_server;
};

void List(JobServer server, std::ostream& out)
{
    for (const std::string& line : server.Lines({}))
        out << line << "\n";
}

void Show(JobServer server, const std::string& id, std::ostream& out)
{
    const std::vector<std::string> lines = server.Lines(id);
    if (lines.empty())
        throw std::runtime_error("there is no job " + id);
    for (const std::string& line : lines)
        out << line << "\n";
}

void Cancel(JobServer server, const std::string& id, std::ostream& out)
{
    server.Change("CancelJob", id);
    out << "cancelled " << id << "\n";
}

void Rerun(JobServer server, const std::string& id, std::ostream& out)
{
    server.Change("RerunJob", id);
    out << "queued " << id << " again\n";
}

// The four forms of one subcommand, the most specific first: a command is
// found by its first words.
void AddForms(std::vector<Command>& commands, const char* verb, bool withId,
              void (*run)(JobServer, const std::string&, std::ostream&))
{
    const std::string id = withId ? " ID" : "";
    const auto arg = [withId](const Args& a, std::size_t i) {
        return withId ? a.at(i) : std::string();
    };
    commands.push_back(
        {{"jobs", verb, "--home"}, "DIR" + id, [=](const Args& a, std::ostream& out) {
             run(JobServer::OfStore(StoreOfHome(a.at(0))), arg(a, 1), out);
         }});
    commands.push_back({{"jobs", verb, "--db"}, "FILE" + id, [=](const Args& a, std::ostream& out) {
                            run(JobServer::OfStore(a.at(0)), arg(a, 1), out);
                        }});
    commands.push_back(
        {{"jobs", verb, "--server"}, "HOST:PORT" + id, [=](const Args& a, std::ostream& out) {
             run(JobServer::OfServer(a.at(0)), arg(a, 1), out);
         }});
    commands.push_back({{"jobs", verb}, withId ? "ID" : "", [=](const Args& a, std::ostream& out) {
                            run(JobServer::OfStore(ConfiguredStore()), arg(a, 0), out);
                        }});
}

} // namespace

std::vector<Command> JobCommands()
{
    std::vector<Command> commands;
    AddForms(commands, "list", false,
             [](JobServer s, const std::string&, std::ostream& out) { List(s, out); });
    AddForms(commands, "show", true, Show);
    AddForms(commands, "cancel", true, Cancel);
    AddForms(commands, "rerun", true, Rerun);
    return commands;
}

} // namespace halvexctl
