// The jobs a report server stores, read from its SQLite store: one JSON
// object a line, the request of each in the canonical JSON of variants.
//
// The store is the one of the server configuration (HALVEX_SERVER_INI, the
// installation's HalvexS.ini, /etc/halvex/HalvexS.ini), of a workspace
// (--home DIR: the Database of its HalvexS.ini), or a file (--db FILE).
#include "tools/halvexctl/Command.h"

#include "platform/core/DateTime.h"
#include "platform/core/IniFile.h"
#include "platform/core/Variant.h"
#include "server/ServerSettings.h"
#include "server/SqliteReportStore.h"

#include <sqlite3.h>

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

// "2025-03-15 10:23:45" for a date-time value; empty for none.
std::string Moment(double value)
{
    if (value == 0)
        return {};
    const qv::DateParts d = qv::DecodeDate(value);
    const qv::TimeParts t = qv::DecodeTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day,
                  t.Hour, t.Minute, t.Second);
    return text;
}

std::string Json(const std::string& text)
{
    return qv::Variant(text).ToJson();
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

    // Writes one line per job (all, or the one named); the number written.
    int WriteJobs(std::ostream& out, const std::string* onlyId)
    {
        // A store the server has not used yet holds no tables and no jobs.
        if (m_version == 0)
            return 0;
        const std::string sql = "SELECT job_id, program_code, user_code, company_code, company_db, "
                                "generation_mode, start_at, periodic, "
                                "daily_time, cycle_json, range_json, output_types, direct_run, "
                                "computer, status_text, status_at, "
                                "created_at, request_json FROM jobs" +
                                std::string(onlyId ? " WHERE job_id = ?1" : "") +
                                " ORDER BY job_id";
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            Fail("cannot be read");
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> s(raw, sqlite3_finalize);
        if (onlyId)
            sqlite3_bind_text(raw, 1, onlyId->c_str(), int(onlyId->size()), SQLITE_TRANSIENT);
        auto text = [&](int c) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
            return std::string(t ? t : "");
        };
        int written = 0;
        for (int rc; (rc = sqlite3_step(raw)) != SQLITE_DONE;) {
            if (rc != SQLITE_ROW)
                Fail("cannot be read");
            const bool periodic = sqlite3_column_int(raw, 7) != 0;
            out << "{\"job\":" << Json(text(0)) << ",\"program\":" << Json(text(1))
                << ",\"user\":" << Json(text(2)) << ",\"company\":" << Json(text(3))
                << ",\"db\":" << Json(text(4)) << ",\"mode\":" << sqlite3_column_int(raw, 5)
                << ",\"start\":" << Json(Moment(sqlite3_column_double(raw, 6)))
                << ",\"periodic\":" << (periodic ? "true" : "false");
            if (periodic)
                out << ",\"time\":" << Json(text(8)) << ",\"cycle\":" << text(9)
                    << ",\"range\":" << text(10);
            out << ",\"outputs\":" << sqlite3_column_int(raw, 11)
                << ",\"direct\":" << (sqlite3_column_int(raw, 12) ? "true" : "false");
            if (sqlite3_column_int(raw, 12))
                out << ",\"computer\":" << Json(text(13));
            out << ",\"created\":" << Json(Moment(sqlite3_column_double(raw, 16)));
            if (!text(14).empty())
                out << ",\"status\":" << Json(text(14))
                    << ",\"statusAt\":" << Json(Moment(sqlite3_column_double(raw, 15)));
            out << ",\"request\":" << text(17) << "}\n";
            ++written;
        }
        return written;
    }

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

void List(const std::string& store, std::ostream& out)
{
    Store(store).WriteJobs(out, nullptr);
}

void Show(const std::string& store, const std::string& id, std::ostream& out)
{
    if (Store(store).WriteJobs(out, &id) == 0)
        throw std::runtime_error("there is no job " + id + " in " + store);
}

} // namespace

std::vector<Command> JobCommands()
{
    // The longer forms first: a command is found by its first words.
    return {
        {{"jobs", "list", "--home"},
         "DIR",
         [](const Args& a, std::ostream& out) { List(StoreOfHome(a.at(0)), out); }},
        {{"jobs", "list", "--db"},
         "FILE",
         [](const Args& a, std::ostream& out) { List(a.at(0), out); }},
        {{"jobs", "list"},
         "",
         [](const Args&, std::ostream& out) { List(ConfiguredStore(), out); }},
        {{"jobs", "show", "--home"},
         "DIR ID",
         [](const Args& a, std::ostream& out) { Show(StoreOfHome(a.at(0)), a.at(1), out); }},
        {{"jobs", "show", "--db"},
         "FILE ID",
         [](const Args& a, std::ostream& out) { Show(a.at(0), a.at(1), out); }},
        {{"jobs", "show"},
         "ID",
         [](const Args& a, std::ostream& out) { Show(ConfiguredStore(), a.at(0), out); }},
    };
}

} // namespace halvexctl
