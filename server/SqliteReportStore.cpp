/*
 * Keeps the report server's schemes, jobs, runs, status history, outputs and rights in one SQLite
 * file in WAL mode. The constructor opens the file, sets the busy time-out and synchronous level,
 * and brings the schema to kSchemaVersion by running the versioned scripts in one transaction.
 * Each query is prepared once into a Statement cached by its text's address. Use resets a
 * statement when its scope ends, and Transaction wraps each write in BEGIN IMMEDIATE so that
 * concurrent writers queue on the database lock. Jobs move through states: AddJob stores them,
 * ClaimDueJob leases one to a runner, RenewLease extends the lease, FinishRun settles the job and
 * its run, and CancelJob and RerunJob move a job by hand.
 */
#include "server/SqliteReportStore.h"

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace halvex::server {

namespace {

// The first schema runs only on a file whose user_version is below 1. Changing it would leave
// existing databases on the old layout, so every later change goes into a new version script.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE schemes (
  ncondition  TEXT NOT NULL,
  creator     TEXT NOT NULL,
  programme   TEXT NOT NULL,
  scondition  TEXT NOT NULL,
  vcondition  TEXT NOT NULL,
  create_date TEXT NOT NULL,
  PRIMARY KEY (creator, programme, ncondition)
) WITHOUT ROWID;
CREATE TABLE jobs (
  job_id          TEXT PRIMARY KEY,
  program_code    TEXT NOT NULL,
  company_code    TEXT NOT NULL,
  user_code       TEXT NOT NULL,
  company_db      TEXT NOT NULL,
  built_at        REAL NOT NULL,
  server_progid   TEXT NOT NULL,
  program_kind    TEXT NOT NULL,
  generation_mode INTEGER NOT NULL,
  start_at        REAL NOT NULL,
  receivers       TEXT NOT NULL,
  output_types    INTEGER NOT NULL,
  periodic        INTEGER NOT NULL,
  daily_time      TEXT NOT NULL,
  cycle_json      TEXT NOT NULL,
  range_json      TEXT NOT NULL,
  dynamic_json    TEXT NOT NULL,
  request_json    TEXT NOT NULL,
  direct_run      INTEGER NOT NULL,
  computer        TEXT NOT NULL,
  status_text     TEXT NOT NULL DEFAULT '',
  status_at       REAL,
  created_at      REAL NOT NULL
);
CREATE TABLE job_days (
  day      TEXT PRIMARY KEY,
  last_seq INTEGER NOT NULL
);
CREATE TABLE rights (
  company_db   TEXT NOT NULL,
  user_code    TEXT NOT NULL,
  program_code TEXT NOT NULL,
  rights       TEXT NOT NULL,
  text2        TEXT NOT NULL,
  text3        TEXT NOT NULL,
  data_limit   TEXT NOT NULL,
  limit_items  TEXT NOT NULL,
  PRIMARY KEY (company_db, user_code, program_code)
);
)sql";

// Version 2: job states, runs, leases, the status history and the outputs.
// Jobs stored before keep everything and get the state their generation mode
// gives, so that the runner now produces them.
constexpr const char* kSchemaV2 = R"sql(
ALTER TABLE jobs ADD COLUMN state TEXT NOT NULL DEFAULT 'queued';
ALTER TABLE jobs ADD COLUMN priority INTEGER NOT NULL DEFAULT 1;
ALTER TABLE jobs ADD COLUMN next_run_at REAL NOT NULL DEFAULT 0;
ALTER TABLE jobs ADD COLUMN runs_done INTEGER NOT NULL DEFAULT 0;
ALTER TABLE jobs ADD COLUMN once INTEGER NOT NULL DEFAULT 0;
ALTER TABLE jobs ADD COLUMN lease_run INTEGER NOT NULL DEFAULT 0;
ALTER TABLE jobs ADD COLUMN lease_until REAL NOT NULL DEFAULT 0;
UPDATE jobs SET
  state = CASE WHEN direct_run <> 0 THEN 'direct' WHEN periodic <> 0 THEN 'periodic'
               WHEN generation_mode = 2 THEN 'due' ELSE 'queued' END,
  priority = CASE WHEN generation_mode = 1 THEN 0 ELSE 1 END,
  next_run_at = CASE WHEN direct_run <> 0 THEN 0 WHEN generation_mode = 2 THEN start_at ELSE created_at END;
CREATE INDEX jobs_due ON jobs (state, priority, next_run_at);
CREATE TABLE job_status (
  seq     INTEGER PRIMARY KEY AUTOINCREMENT,
  job_id  TEXT NOT NULL,
  at      REAL NOT NULL,
  text    TEXT NOT NULL
);
CREATE INDEX job_status_job ON job_status (job_id, seq);
INSERT INTO job_status (job_id, at, text)
  SELECT job_id, COALESCE(status_at, 0), status_text FROM jobs WHERE status_text <> '' ORDER BY job_id;
CREATE TABLE job_runs (
  run_id       INTEGER PRIMARY KEY AUTOINCREMENT,
  job_id       TEXT NOT NULL,
  number       INTEGER NOT NULL,
  scheduled_at REAL NOT NULL,
  started_at   REAL NOT NULL,
  finished_at  REAL NOT NULL DEFAULT 0,
  state        TEXT NOT NULL,
  runner       TEXT NOT NULL,
  error        TEXT NOT NULL DEFAULT ''
);
CREATE INDEX job_runs_job ON job_runs (job_id, run_id);
CREATE TABLE job_outputs (
  job_id    TEXT NOT NULL,
  name      TEXT NOT NULL,
  bytes     INTEGER NOT NULL,
  stored_at REAL NOT NULL,
  run_id    INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (job_id, name)
);
)sql";

// Version 3: how often the current run of a job has been claimed, so that a
// run that keeps killing its runner is given up.
constexpr const char* kSchemaV3 = R"sql(
ALTER TABLE jobs ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
)sql";

// Version 4: the code page of the client that submitted a job, so that its
// report and notices come in that client's language. Jobs stored before have
// none (the empty text) and are produced in the server's language.
constexpr const char* kSchemaV4 = R"sql(
ALTER TABLE jobs ADD COLUMN client_code_page TEXT NOT NULL DEFAULT '';
)sql";

// Version 5: when a job's completion notices go out. Jobs stored before are
// told of every run, as they were.
constexpr const char* kSchemaV5 = R"sql(
ALTER TABLE jobs ADD COLUMN notify_rule TEXT NOT NULL DEFAULT 'always';
)sql";

// The job columns in the order ReadJobRecord reads them. Adding one means extending this list, the
// reader's offsets and kJobColumnCount together.
constexpr const char* kJobColumns = "program_code, company_code, user_code, company_db, built_at, "
                                    "server_progid, program_kind, generation_mode, "
                                    "start_at, receivers, output_types, periodic, daily_time, "
                                    "cycle_json, range_json, dynamic_json, request_json, "
                                    "computer, client_code_page, notify_rule";
// Must equal the number of names listed in kJobColumns.
constexpr int kJobColumnCount = 20;

} // namespace

// A prepared statement, reset after each use so that it can be run again.
class SqliteReportStore::Statement
{
public:
    // Passing -1 lets SQLite read the text up to its terminating zero. A failed prepare throws
    // with the connection's message, so a broken query shows up on its first use.
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw EStoreError(std::string("SQLite cannot prepare a statement: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    // Not copyable: a copy would finalize the same handle twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before Step. The
        // explicit length keeps any embedded zero bytes.
        Check(sqlite3_bind_text(m_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Callers cast int and bool values to long long, because an int argument would convert equally
    // well to long long and to double, and the call would be ambiguous.
    Statement& Bind(int i, long long value)
    {
        Check(sqlite3_bind_int64(m_stmt, i, value));
        return *this;
    }
    Statement& Bind(int i, double value)
    {
        Check(sqlite3_bind_double(m_stmt, i, value));
        return *this;
    }
    // True while a row is there.
    bool Step()
    {
        // Any code other than a row or done goes to Check, which throws. This includes SQLITE_BUSY
        // once the busy time-out has passed.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        Check(rc);
        return false;
    }
    void Run()
    {
        // Steps through and discards any rows, so that a statement finishes even when its result
        // is not wanted.
        while (Step()) {
        }
    }
    std::string Text(int column) const
    {
        // The pointer belongs to the statement and is valid only until the next Step or Reset, so
        // it is copied at once. A NULL column comes back as an empty string. The byte count is
        // read after the text so that it measures that same UTF-8 form.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }
    // A NULL column reads as 0 in both accessors.
    long long Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double Real(int column) const { return sqlite3_column_double(m_stmt, column); }
    void Reset()
    {
        // Reset keeps the compiled query. Clearing the bindings makes every unbound parameter NULL
        // on the next use, which ListJobs relies on for ?1.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

private:
    // sqlite3_errmsg reports the connection's latest error, so it must be read right after the
    // failing call.
    void Check(int rc) const
    {
        if (rc != SQLITE_OK)
            throw EStoreError(std::string("SQLite: ") + sqlite3_errmsg(m_db));
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Statements are prepared once per store and reused.
struct SqliteReportStore::Cache
{
    // Keyed by the pointer, not the text. Every SQL text passed to Prepared must therefore keep
    // one address for the store's life, as string literals and the function-local static strings
    // below do.
    std::map<const char*, std::unique_ptr<Statement>> Statements;
};

namespace {

// Runs a set-up step of a new connection again while the database is busy,
// until the busy time-out. Connections opening a new database at once can
// find it busy where SQLite's busy handler does not wait (switching the
// journal to WAL, writing the first schema).
void RetryWhileBusy(sqlite3* db, int timeoutMs, const std::function<void()>& step)
{
    // The deadline counts from the first try, so all retries together last about the time-out at
    // most. The thread sleeps 5 ms between tries.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        try {
            step();
            return;
        } catch (const EStoreError&) {
            // The low byte of an extended code is its primary code, so every busy variant retries.
            // Any other error, or a passed deadline, rethrows the original exception.
            if ((sqlite3_extended_errcode(db) & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Resets the statement however the use ends.
class Use
{
public:
    // Holds only a reference, because the statement belongs to the store's cache; a Use must not
    // outlive the store.
    explicit Use(SqliteReportStore::Statement& s) : m_s(s) {}
    // Resetting on every exit, including by exception, also ends the statement's read, so a
    // finished SELECT does not keep a snapshot open.
    ~Use() { m_s.Reset(); }
    SqliteReportStore::Statement* operator->() { return &m_s; }

private:
    SqliteReportStore::Statement& m_s;
};

} // namespace

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception. Every
// write runs both, so they are prepared once like the other statements.
class SqliteReportStore::Transaction
{
public:
    // IMMEDIATE takes the write lock at once, so a transaction that reads and then writes cannot
    // fail midway on a lock upgrade. Waiting for the lock is bounded by the busy time-out.
    explicit Transaction(SqliteReportStore& store) : m_store(store) { Run("BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        // Uses sqlite3_exec and ignores its result, because a destructor must not throw. This also
        // runs when COMMIT itself threw, since m_done is set only after COMMIT succeeds.
        if (!m_done)
            sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit()
    {
        Run("COMMIT");
        m_done = true;
    }

private:
    void Run(const char* sql)
    {
        try {
            // Errors are rethrown with the database path added, so messages name the file.
            Use s(m_store.Prepared(sql));
            s->Run();
        } catch (const EStoreError& e) {
            throw EStoreError(std::string(e.what()) + " (database " + m_store.m_path + ")");
        }
    }
    SqliteReportStore& m_store;
    bool m_done = false;
};

SqliteReportStore::SqliteReportStore(const SqliteSettings& settings)
    : m_path(settings.Path), m_cache(std::make_unique<Cache>())
{
    if (m_path.empty())
        throw EStoreError("No database file is configured for the report server");
    const std::filesystem::path parent = std::filesystem::path(m_path).parent_path();
    std::error_code ignored;
    // Missing folders are created and any failure is ignored; sqlite3_open_v2 reports a real
    // problem next.
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    // With NOMUTEX the connection does no locking of its own, so one store must be used by one
    // thread at a time.
    if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open can still return a handle that carries the message and must be closed; a
        // null handle means SQLite could not allocate one.
        const std::string reason = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw EStoreError("Cannot open the report database " + m_path + ": " + reason);
    }
    try {
        // The busy time-out is set before the first statement, so the journal switch and the
        // migration already wait on locks.
        sqlite3_busy_timeout(m_db, settings.BusyTimeoutMs);
        // Extended result codes let RetryWhileBusy recognise every busy variant.
        sqlite3_extended_result_codes(m_db, 1);
        // WAL lets readers work alongside the single writer.
        RetryWhileBusy(m_db, settings.BusyTimeoutMs, [this] { Exec("PRAGMA journal_mode=WAL"); });
        const std::string sync = settings.Synchronous;
        if (sync == "FULL")
            Exec("PRAGMA synchronous=FULL");
        else if (sync == "NORMAL")
            Exec("PRAGMA synchronous=NORMAL");
        else if (sync == "EXTRA")
            Exec("PRAGMA synchronous=EXTRA");
        else
            throw EStoreError("Unknown synchronous setting '" + sync + "' (FULL, NORMAL or EXTRA)");
        // Migration may write the first schema, which competing new connections can find busy,
        // hence the retry.
        RetryWhileBusy(m_db, settings.BusyTimeoutMs, [this] { Migrate(); });
    } catch (...) {
        // Cached statements are finalized before the close, in the same order the destructor uses.
        m_cache.reset();
        sqlite3_close(m_db);
        throw;
    }
}

SqliteReportStore::~SqliteReportStore()
{
    m_cache.reset(); // statements before the connection
    sqlite3_close(m_db);
}

void SqliteReportStore::Exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string reason = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw EStoreError("SQLite: " + reason + " (database " + m_path + ")");
    }
}

void SqliteReportStore::Migrate()
{
    // In a new file user_version is 0, so a new database runs every script.
    const auto readVersion = [this] {
        Statement s(m_db, "PRAGMA user_version");
        return s.Step() ? static_cast<int>(s.Int(0)) : 0;
    };
    // Every connection opens a store: one that finds the schema current takes
    // no write lock.
    if (readVersion() == kSchemaVersion)
        return;
    // The version is read again under the write lock, because another connection may have migrated
    // between the first look and the lock.
    Transaction t(*this);
    const int version = readVersion();
    if (version > kSchemaVersion)
        throw EStoreError("The report database " + m_path + " has schema version " + std::to_string(version) +
                          ", newer than this server's " + std::to_string(kSchemaVersion));
    // Scripts run in order from the first one the file lacks: a version-2 file runs scripts 3, 4
    // and 5.
    if (version < 1)
        Exec(kSchemaV1);
    if (version < 2)
        Exec(kSchemaV2);
    if (version < 3)
        Exec(kSchemaV3);
    if (version < 4)
        Exec(kSchemaV4);
    if (version < 5)
        Exec(kSchemaV5);
    // Later versions add their steps here, each from the one before.
    if (version != kSchemaVersion)
        Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    // All scripts and the new version commit together, so a failing script leaves the file at its
    // old version.
    t.Commit();
}

// operator[] makes an empty slot on the first sight of a pointer. A failed prepare leaves the slot
// empty, so the next call tries again.
SqliteReportStore::Statement& SqliteReportStore::Prepared(const char* sql)
{
    auto& slot = m_cache->Statements[sql];
    if (!slot)
        slot = std::make_unique<Statement>(m_db, sql);
    return *slot;
}

std::vector<SchemeRecord> SqliteReportStore::LoadSchemes(const std::string& creator, const std::string& programme)
{
    Use s(Prepared("SELECT ncondition, creator, programme, scondition, vcondition, create_date FROM schemes "
                   "WHERE creator = ?1 AND programme = ?2 ORDER BY ncondition"));
    s->Bind(1, creator).Bind(2, programme);
    std::vector<SchemeRecord> records;
    while (s->Step())
        records.push_back({s->Text(0), s->Text(1), s->Text(2), s->Text(3), s->Text(4), s->Text(5)});
    return records;
}

SaveOutcome SqliteReportStore::SaveScheme(const SchemeRecord& scheme, bool replace)
{
    // One statement either way: without replace the insert leaves an existing
    // scheme alone and changes no row.
    Transaction t(*this);
    {
        // Choosing between two literals gives each variant its own stable cache key.
        Use s(Prepared(replace ? "INSERT INTO schemes (ncondition, creator, programme, scondition, vcondition, "
                                 "create_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (creator, programme, "
                                 "ncondition) DO UPDATE SET scondition = excluded.scondition, "
                                 "vcondition = excluded.vcondition, create_date = excluded.create_date"
                               : "INSERT INTO schemes (ncondition, creator, programme, scondition, vcondition, "
                                 "create_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING"));
        s->Bind(1, scheme.Name).Bind(2, scheme.Creator).Bind(3, scheme.Programme);
        s->Bind(4, scheme.Properties).Bind(5, scheme.Values).Bind(6, scheme.CreateDate);
        s->Run();
    }
    // sqlite3_changes counts the rows of this connection's last INSERT, UPDATE or DELETE, so it is
    // read before any other write. With DO NOTHING, a conflict gives 0.
    if (sqlite3_changes(m_db) == 0)
        return SaveOutcome::AlreadyExists; // the transaction rolls back: nothing was written
    t.Commit();
    return SaveOutcome::Saved;
}

bool SqliteReportStore::DeleteScheme(const SchemeKey& key)
{
    Transaction t(*this);
    {
        Use s(Prepared("DELETE FROM schemes WHERE creator = ?1 AND programme = ?2 AND ncondition = ?3"));
        s->Bind(1, key.Creator).Bind(2, key.Programme).Bind(3, key.Name);
        s->Run();
    }
    // The transaction commits even when no row matched; the result tells whether one was removed.
    const bool deleted = sqlite3_changes(m_db) > 0;
    t.Commit();
    return deleted;
}

RenameOutcome SqliteReportStore::RenameScheme(const SchemeKey& from, const std::string& newName)
{
    Transaction t(*this);
    const auto exists = [&](const std::string& name) {
        Use s(Prepared("SELECT 1 FROM schemes WHERE creator = ?1 AND programme = ?2 AND ncondition = ?3"));
        s->Bind(1, from.Creator).Bind(2, from.Programme).Bind(3, name);
        return s->Step();
    };
    // Both checks run inside the write transaction, so no other writer can add the target name
    // between the check and the update.
    if (!exists(from.Name))
        return RenameOutcome::NotFound;
    // Renaming to the same name reports success without a write, and the transaction rolls back
    // with nothing changed.
    if (newName == from.Name)
        return RenameOutcome::Renamed;
    if (exists(newName))
        return RenameOutcome::TargetExists;
    {
        Use s(Prepared("UPDATE schemes SET ncondition = ?4 WHERE creator = ?1 AND programme = ?2 AND ncondition = ?3"));
        s->Bind(1, from.Creator).Bind(2, from.Programme).Bind(3, from.Name).Bind(4, newName);
        s->Run();
    }
    t.Commit();
    return RenameOutcome::Renamed;
}

std::vector<SchemeRecord> SqliteReportStore::AllSchemes()
{
    Use s(Prepared(
        "SELECT ncondition, creator, programme, scondition, vcondition, create_date FROM schemes "
        "ORDER BY creator, programme, ncondition"));
    std::vector<SchemeRecord> records;
    while (s->Step())
        records.push_back({s->Text(0), s->Text(1), s->Text(2), s->Text(3), s->Text(4), s->Text(5)});
    return records;
}

// An optimistic rewrite: the UPDATE matches only while the row still holds every value the caller
// saw. A change made by anyone since then gives 0 rows and false. create_date is compared but
// never rewritten.
bool SqliteReportStore::RewriteSchemeTexts(const SchemeRecord& seen, const SchemeRecord& texts)
{
    Transaction t(*this);
    const bool keyChanges = texts.Name != seen.Name || texts.Creator != seen.Creator ||
                            texts.Programme != seen.Programme;
    // A changed key must not land on another scheme's key, so an existing target gives false
    // before any write.
    if (keyChanges) {
        Use s(Prepared(
            "SELECT 1 FROM schemes WHERE creator = ?1 AND programme = ?2 AND ncondition = ?3"));
        s->Bind(1, texts.Creator).Bind(2, texts.Programme).Bind(3, texts.Name);
        if (s->Step())
            return false;
    }
    {
        Use s(Prepared(
            "UPDATE schemes SET ncondition = ?7, creator = ?8, programme = ?9, scondition = ?10, "
            "vcondition = ?11 WHERE creator = ?1 AND programme = ?2 AND ncondition = ?3 AND "
            "scondition = ?4 AND vcondition = ?5 AND create_date = ?6"));
        s->Bind(1, seen.Creator).Bind(2, seen.Programme).Bind(3, seen.Name);
        s->Bind(4, seen.Properties).Bind(5, seen.Values).Bind(6, seen.CreateDate);
        s->Bind(7, texts.Name).Bind(8, texts.Creator).Bind(9, texts.Programme);
        s->Bind(10, texts.Properties).Bind(11, texts.Values);
        s->Run();
    }
    if (sqlite3_changes(m_db) == 0)
        return false;
    t.Commit();
    return true;
}

std::string SqliteReportStore::AddJob(const JobRecord& job, bool directRun)
{
    const double now = qv::Now();
    const qv::DateParts d = qv::DecodeDate(now);
    // The buffer holds the eight-digit date and its terminating zero with room to spare.
    char day[16];
    std::snprintf(day, sizeof day, "%04d%02d%02d", d.Year, d.Month, d.Day);

    Transaction t(*this);
    long long sequence;
    {
        // The upsert with RETURNING yields the day's next number in one statement: the first job
        // of a day gets 1, the next 2.
        Use s(Prepared("INSERT INTO job_days (day, last_seq) VALUES (?1, 1) "
                       "ON CONFLICT (day) DO UPDATE SET last_seq = last_seq + 1 RETURNING last_seq"));
        s->Bind(1, std::string(day));
        if (!s->Step())
            throw EStoreError("SQLite: no job sequence returned");
        sequence = s->Int(0);
    }
    char id[32];
    // The id is the day followed by the sequence padded to six digits: day D with sequence 42
    // gives D000042. Past 999999, the number simply grows longer.
    std::snprintf(id, sizeof id, "%s%06lld", day, sequence);
    {
        Use s(Prepared(
            "INSERT INTO jobs (job_id, program_code, company_code, user_code, company_db, "
            "built_at, "
            "server_progid, program_kind, generation_mode, start_at, receivers, output_types, "
            "periodic, "
            "daily_time, cycle_json, range_json, dynamic_json, request_json, direct_run, computer, "
            "created_at, state, priority, next_run_at, client_code_page, notify_rule) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
            "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26)"));
        s->Bind(1, std::string(id)).Bind(2, job.ProgramCode).Bind(3, job.CompanyCode).Bind(4, job.UserCode);
        s->Bind(5, job.CompanyDb).Bind(6, job.BuiltAt).Bind(7, job.ServerProgId).Bind(8, job.ProgramKind);
        s->Bind(9, static_cast<long long>(job.GenerationMode)).Bind(10, job.StartAt).Bind(11, job.Receivers);
        s->Bind(12, static_cast<long long>(job.OutputTypes)).Bind(13, static_cast<long long>(job.Periodic));
        s->Bind(14, job.DailyTime).Bind(15, job.CycleJson).Bind(16, job.RangeJson).Bind(17, job.DynamicJson);
        s->Bind(18, job.RequestJson).Bind(19, static_cast<long long>(directRun)).Bind(20, job.Computer);
        s->Bind(21, now);
        // Checked in this order: direct wins over periodic, periodic over generation mode 2, and
        // everything else is queued.
        const char* state = directRun                 ? JobStates::Direct
                            : job.Periodic            ? JobStates::Periodic
                            : job.GenerationMode == 2 ? JobStates::Due
                                                      : JobStates::Queued;
        s->Bind(22, std::string(state))
            .Bind(23, static_cast<long long>(job.GenerationMode == 1 ? 0 : 1));
        // Direct jobs get 0, mode 2 waits for StartAt, and the rest are due at once. ClaimDueJob
        // never picks up the direct state.
        s->Bind(24, directRun ? 0.0 : job.GenerationMode == 2 ? job.StartAt : now);
        s->Bind(25, job.ClientCodePage);
        s->Bind(26, job.NotifyRule);
        s->Run();
    }
    t.Commit();
    return id;
}

bool SqliteReportStore::UpdateJobStatus(const std::string& jobId, const std::string& text, double moment)
{
    Transaction t(*this);
    {
        Use s(Prepared("UPDATE jobs SET status_text = ?2, status_at = ?3 WHERE job_id = ?1"));
        s->Bind(1, jobId).Bind(2, text).Bind(3, moment);
        s->Run();
    }
    const bool updated = sqlite3_changes(m_db) > 0;
    // The history row is added only for an existing job, and both writes commit together.
    if (updated) {
        Use s(Prepared("INSERT INTO job_status (job_id, at, text) VALUES (?1, ?2, ?3)"));
        s->Bind(1, jobId).Bind(2, moment).Bind(3, text);
        s->Run();
    }
    t.Commit();
    return updated;
}

namespace {

// c is the index of the first job column in the result: 0 in FindJob, 7 in ClaimDueJob and 8 in
// ListJobs.
JobRecord ReadJobRecord(SqliteReportStore::Statement& s, int c)
{
    JobRecord j;
    j.ProgramCode = s.Text(c + 0);
    j.CompanyCode = s.Text(c + 1);
    j.UserCode = s.Text(c + 2);
    j.CompanyDb = s.Text(c + 3);
    j.BuiltAt = s.Real(c + 4);
    j.ServerProgId = s.Text(c + 5);
    j.ProgramKind = s.Text(c + 6);
    j.GenerationMode = static_cast<int>(s.Int(c + 7));
    j.StartAt = s.Real(c + 8);
    j.Receivers = s.Text(c + 9);
    j.OutputTypes = static_cast<int>(s.Int(c + 10));
    j.Periodic = s.Int(c + 11) != 0;
    j.DailyTime = s.Text(c + 12);
    j.CycleJson = s.Text(c + 13);
    j.RangeJson = s.Text(c + 14);
    j.DynamicJson = s.Text(c + 15);
    j.RequestJson = s.Text(c + 16);
    j.Computer = s.Text(c + 17);
    j.ClientCodePage = s.Text(c + 18);
    j.NotifyRule = s.Text(c + 19);
    return j;
}

} // namespace

std::optional<JobRecord> SqliteReportStore::FindJob(const std::string& jobId)
{
    // Static, so the built text keeps one address and one cache slot.
    static const std::string sql =
        std::string("SELECT ") + kJobColumns + " FROM jobs WHERE job_id = ?1";
    Use s(Prepared(sql.c_str()));
    s->Bind(1, jobId);
    if (!s->Step())
        return std::nullopt;
    // The guard offers only operator->, so this is how it hands the Statement itself to the
    // reader.
    return ReadJobRecord(*s.operator->(), 0);
}

bool SqliteReportStore::RewriteJobTexts(const std::string& jobId, const JobRecord& seen,
                                        const JobRecord& texts)
{
    Transaction t(*this);
    {
        // request_json alone stands for the record the caller saw; none of seen's other fields are
        // compared. Numeric fields and the schedule are left untouched.
        Use s(Prepared("UPDATE jobs SET program_code = ?3, company_code = ?4, user_code = ?5, "
                       "company_db = ?6, "
                       "server_progid = ?7, program_kind = ?8, receivers = ?9, daily_time = ?10, "
                       "cycle_json = ?11, range_json = ?12, dynamic_json = ?13, request_json = ?14 "
                       "WHERE job_id = ?1 AND request_json = ?2"));
        s->Bind(1, jobId).Bind(2, seen.RequestJson);
        s->Bind(3, texts.ProgramCode).Bind(4, texts.CompanyCode).Bind(5, texts.UserCode);
        s->Bind(6, texts.CompanyDb).Bind(7, texts.ServerProgId).Bind(8, texts.ProgramKind);
        s->Bind(9, texts.Receivers).Bind(10, texts.DailyTime).Bind(11, texts.CycleJson);
        s->Bind(12, texts.RangeJson).Bind(13, texts.DynamicJson).Bind(14, texts.RequestJson);
        s->Run();
    }
    if (sqlite3_changes(m_db) == 0)
        return false;
    t.Commit();
    return true;
}

std::vector<JobInfo> SqliteReportStore::ListJobs(const std::string* onlyId)
{
    static const std::string all =
        std::string("SELECT job_id, direct_run, state, next_run_at, runs_done, created_at, "
                    "status_text, COALESCE(status_at, 0), ") +
        kJobColumns + " FROM jobs WHERE ?1 IS NULL OR job_id = ?1 ORDER BY job_id";
    Use s(Prepared(all.c_str()));
    if (onlyId)
        s->Bind(1, *onlyId);
    std::vector<JobInfo> jobs;
    while (s->Step()) {
        JobInfo j;
        j.JobId = s->Text(0);
        j.DirectRun = s->Int(1) != 0;
        j.State = s->Text(2);
        j.NextRunAt = s->Real(3);
        j.RunsDone = static_cast<int>(s->Int(4));
        j.CreatedAt = s->Real(5);
        j.StatusText = s->Text(6);
        j.StatusAt = s->Real(7);
        j.Job = ReadJobRecord(*s.operator->(), 8);
        jobs.push_back(std::move(j));
    }
    return jobs;
}

std::vector<RunRecord> SqliteReportStore::RunsOf(const std::string& jobId)
{
    std::vector<RunRecord> runs;
    {
        // The scoped block resets this statement before the outputs query runs.
        Use s(Prepared(
            "SELECT run_id, number, scheduled_at, started_at, finished_at, state, runner, error "
            "FROM job_runs WHERE job_id = ?1 ORDER BY run_id"));
        s->Bind(1, jobId);
        while (s->Step())
            runs.push_back({s->Int(0),
                            static_cast<int>(s->Int(1)),
                            s->Real(2),
                            s->Real(3),
                            s->Real(4),
                            s->Text(5),
                            s->Text(6),
                            s->Text(7),
                            {}});
    }
    // Outputs are matched to runs in memory, and each keeps name order within its run. An output
    // whose run_id is 0, or names no listed run, is attached to no run.
    Use s(Prepared("SELECT name, run_id FROM job_outputs WHERE job_id = ?1 ORDER BY name"));
    s->Bind(1, jobId);
    while (s->Step())
        for (RunRecord& run : runs)
            if (run.RunId == s->Int(1))
                run.Outputs.push_back(s->Text(0));
    return runs;
}

std::vector<StatusEntry> SqliteReportStore::StatusHistory(const std::string& jobId)
{
    // seq grows with each insert, so entries come in the order they were recorded.
    Use s(Prepared("SELECT at, text FROM job_status WHERE job_id = ?1 ORDER BY seq"));
    s->Bind(1, jobId);
    std::vector<StatusEntry> entries;
    while (s->Step())
        entries.push_back({s->Real(0), s->Text(1)});
    return entries;
}

std::optional<ClaimedRun> SqliteReportStore::ClaimDueJob(const std::string& runner, double now,
                                                         double leaseUntil)
{
    // A look without the write lock first: an idle runner asks often.
    {
        // The same condition the claim uses: waiting work that is due, or a running job whose
        // lease has run out.
        Use s(Prepared("SELECT 1 FROM jobs WHERE (state IN ('queued', 'due', 'periodic') AND "
                       "next_run_at <= ?1) "
                       "OR (state = 'running' AND lease_until < ?1) LIMIT 1"));
        s->Bind(1, now);
        if (!s->Step())
            return std::nullopt;
    }
    // The whole claim is one write transaction: another runner's claim waits
    // for it and then no longer finds the job due.
    Transaction t(*this);
    ClaimedRun run;
    long long staleRun = 0;
    {
        static const std::string sql =
            std::string(
                "SELECT job_id, runs_done, next_run_at, once, lease_run, state, attempts, ") +
            kJobColumns +
            " FROM jobs WHERE (state IN ('queued', 'due', 'periodic') AND next_run_at <= ?1) "
            "OR (state = 'running' AND lease_until < ?1) ORDER BY priority, next_run_at, job_id "
            "LIMIT 1";
        Use s(Prepared(sql.c_str()));
        s->Bind(1, now);
        // Another runner may have claimed the job between the look and the lock; then nothing is
        // due.
        if (!s->Step())
            return std::nullopt;
        run.JobId = s->Text(0);
        // The number is one past runs_done, so a claim that takes over a stale run reuses that
        // run's number.
        run.Number = static_cast<int>(s->Int(1)) + 1;
        run.ScheduledAt = s->Real(2);
        run.Once = s->Int(3) != 0;
        // A running job found here has an expired lease. Its previous run is remembered for
        // abandonment and its attempt count goes up, while a fresh claim keeps Attempt as
        // ClaimedRun starts it.
        if (s->Text(5) == JobStates::Running) {
            staleRun = s->Int(4);
            run.Attempt = static_cast<int>(s->Int(6)) + 1;
        }
        run.Job = ReadJobRecord(*s.operator->(), 7);
    }
    if (staleRun != 0) {
        // Only a run still marked running is abandoned, so one whose runner finished meanwhile
        // keeps its outcome.
        Use s(Prepared("UPDATE job_runs SET state = 'abandoned', finished_at = ?2, "
                       "error = 'the runner stopped before the run ended' WHERE run_id = ?1 AND "
                       "state = 'running'"));
        s->Bind(1, staleRun).Bind(2, now);
        s->Run();
    }
    {
        // The new run's id becomes the lease. RenewLease, FinishRun and RecordOutput recognise the
        // holder by lease_run.
        Use s(Prepared(
            "INSERT INTO job_runs (job_id, number, scheduled_at, started_at, state, runner) "
            "VALUES (?1, ?2, ?3, ?4, 'running', ?5) RETURNING run_id"));
        s->Bind(1, run.JobId)
            .Bind(2, static_cast<long long>(run.Number))
            .Bind(3, run.ScheduledAt)
            .Bind(4, now);
        s->Bind(5, runner);
        if (!s->Step())
            throw EStoreError("SQLite: no run number returned");
        run.RunId = s->Int(0);
    }
    {
        Use s(Prepared("UPDATE jobs SET state = 'running', lease_run = ?2, lease_until = ?3, "
                       "attempts = ?4 WHERE job_id = ?1"));
        s->Bind(1, run.JobId).Bind(2, run.RunId).Bind(3, leaseUntil);
        s->Bind(4, static_cast<long long>(run.Attempt));
        s->Run();
    }
    t.Commit();
    return run;
}

// Returns false once a later claim has replaced lease_run, telling the runner it lost the job.
// Only lease_run is matched, not the state.
bool SqliteReportStore::RenewLease(const ClaimedRun& run, double leaseUntil)
{
    Transaction t(*this);
    {
        Use s(Prepared("UPDATE jobs SET lease_until = ?3 WHERE job_id = ?1 AND lease_run = ?2"));
        s->Bind(1, run.JobId).Bind(2, run.RunId).Bind(3, leaseUntil);
        s->Run();
    }
    const bool held = sqlite3_changes(m_db) > 0;
    t.Commit();
    return held;
}

void SqliteReportStore::FinishRun(const ClaimedRun& run, bool succeeded, const std::string& error,
                                  double now, double nextRunAt, int momentsUsed)
{
    Transaction t(*this);
    std::string leaseRunState;
    long long leaseRun = 0;
    {
        Use s(Prepared("SELECT lease_run, state FROM jobs WHERE job_id = ?1"));
        s->Bind(1, run.JobId);
        if (s->Step()) {
            leaseRun = s->Int(0);
            leaseRunState = s->Text(1);
        }
    }
    // A missing job leaves leaseRun at 0. No run has that id, since AUTOINCREMENT ids start at 1.
    const bool holdsLease = leaseRun == run.RunId;
    // The job row changes only while this run holds the lease and the job is still running, so a
    // cancel made meanwhile stays in place.
    if (holdsLease && leaseRunState == JobStates::Running) {
        // More runs follow only when the caller gives a next moment and this is not a one-off
        // rerun. A rerun of a periodic job therefore ends done or failed.
        const bool more = nextRunAt != 0 && !run.Once;
        const std::string state = more        ? JobStates::Periodic
                                  : succeeded ? JobStates::Done
                                              : JobStates::Failed;
        // A rerun leaves runs_done unchanged; otherwise it becomes the larger of momentsUsed and
        // runs_done + 1. With 4 done, momentsUsed 6 gives 6 and momentsUsed 2 gives 5. The lease,
        // once and attempts are cleared for the next claim.
        Use s(Prepared(
            "UPDATE jobs SET state = ?2, next_run_at = ?3, runs_done = CASE WHEN once <> 0 THEN "
            "runs_done "
            "ELSE MAX(?4, runs_done + 1) END, once = 0, lease_until = 0, attempts = 0 "
            "WHERE job_id = ?1"));
        s->Bind(1, run.JobId).Bind(2, state).Bind(3, more ? nextRunAt : 0.0);
        s->Bind(4, static_cast<long long>(momentsUsed));
        s->Run();
    }
    {
        // A run that lost its lease to another runner ended for nothing; one
        // whose job was cancelled meanwhile still tells how it went.
        const std::string runState = !holdsLease ? "superseded"
                                     : succeeded ? JobStates::Done
                                                 : JobStates::Failed;
        // The run row is always settled, even when the job row is left alone.
        Use s(Prepared(
            "UPDATE job_runs SET state = ?2, finished_at = ?3, error = ?4 WHERE run_id = ?1"));
        s->Bind(1, run.RunId).Bind(2, runState).Bind(3, now).Bind(4, error);
        s->Run();
    }
    t.Commit();
}

double SqliteReportStore::NextDueMoment()
{
    // The earliest moment a claim could find work: the lease end for running jobs, next_run_at for
    // the others. MIN over no rows is NULL and reads as 0.
    Use s(Prepared(
        "SELECT MIN(CASE WHEN state = 'running' THEN lease_until ELSE next_run_at END) FROM jobs "
        "WHERE state IN ('queued', 'due', 'periodic', 'running')"));
    return s->Step() ? s->Real(0) : 0;
}

CancelOutcome SqliteReportStore::CancelJob(const std::string& jobId, double now)
{
    Transaction t(*this);
    std::string state;
    {
        Use s(Prepared("SELECT state FROM jobs WHERE job_id = ?1"));
        s->Bind(1, jobId);
        if (!s->Step())
            return CancelOutcome::NotFound;
        state = s->Text(0);
    }
    // Only queued, due, periodic and running jobs can be cancelled; every other state counts as
    // ended.
    if (state != JobStates::Queued && state != JobStates::Due && state != JobStates::Periodic &&
        state != JobStates::Running)
        return CancelOutcome::AlreadyEnded;
    {
        // A running job's runner is not stopped here. When it calls FinishRun, the job is no
        // longer running, so the job row is left as cancelled.
        Use s(Prepared("UPDATE jobs SET state = 'cancelled', next_run_at = 0 WHERE job_id = ?1"));
        s->Bind(1, jobId);
        s->Run();
    }
    {
        Use s(Prepared("INSERT INTO job_status (job_id, at, text) VALUES (?1, ?2, 'cancelled')"));
        s->Bind(1, jobId).Bind(2, now);
        s->Run();
    }
    t.Commit();
    return CancelOutcome::Cancelled;
}

RerunOutcome SqliteReportStore::RerunJob(const std::string& jobId, double now)
{
    Transaction t(*this);
    std::string state;
    {
        Use s(Prepared("SELECT state FROM jobs WHERE job_id = ?1"));
        s->Bind(1, jobId);
        if (!s->Step())
            return RerunOutcome::NotFound;
        state = s->Text(0);
    }
    // Direct jobs cannot be queued again, because ClaimDueJob never runs them.
    if (state == JobStates::Direct)
        return RerunOutcome::Direct;
    if (state != JobStates::Done && state != JobStates::Failed && state != JobStates::Cancelled)
        return RerunOutcome::StillActive;
    {
        // Queued with priority 0 and due now, ahead of priority-1 work. once makes FinishRun
        // neither count the run nor schedule another.
        Use s(Prepared("UPDATE jobs SET state = 'queued', once = 1, priority = 0, next_run_at = ?2 "
                       "WHERE job_id = ?1"));
        s->Bind(1, jobId).Bind(2, now);
        s->Run();
    }
    {
        Use s(
            Prepared("INSERT INTO job_status (job_id, at, text) VALUES (?1, ?2, 'queued again')"));
        s->Bind(1, jobId).Bind(2, now);
        s->Run();
    }
    t.Commit();
    return RerunOutcome::Queued;
}

void SqliteReportStore::RecordOutput(const std::string& jobId, const std::string& name,
                                     long long bytes, double now)
{
    Transaction t(*this);
    {
        // An output belongs to the run going on when it is stored; one stored
        // by the client's own run of the job belongs to no run (0).
        Use s(Prepared(
            "INSERT INTO job_outputs (job_id, name, bytes, stored_at, run_id) VALUES (?1, ?2, ?3, "
            "?4, "
            "COALESCE((SELECT lease_run FROM jobs WHERE job_id = ?1 AND state = 'running'), 0)) "
            "ON CONFLICT (job_id, name) DO UPDATE SET bytes = excluded.bytes, "
            "stored_at = excluded.stored_at, run_id = excluded.run_id"));
        // Storing the same name again replaces the earlier record, including the run it belongs
        // to.
        s->Bind(1, jobId).Bind(2, name).Bind(3, bytes).Bind(4, now);
        s->Run();
    }
    t.Commit();
}

std::optional<RightsRecord> SqliteReportStore::ReadRights(const std::string& companyDb, const std::string& user,
                                                          const std::string& program)
{
    Use s(Prepared("SELECT rights, text2, text3, data_limit, limit_items FROM rights "
                   "WHERE company_db = ?1 AND user_code = ?2 AND program_code = ?3"));
    s->Bind(1, companyDb).Bind(2, user).Bind(3, program);
    if (!s->Step())
        return std::nullopt;
    RightsRecord r{s->Text(0), s->Text(1), s->Text(2), s->Text(3), {}};
    // A value that is not an array gives an empty list; each element becomes text through
    // ToString.
    const qv::Variant items = qv::Variant::FromJson(s->Text(4));
    if (items.IsArray())
        for (const qv::Variant& item : items.Elements())
            r.LimitItems.push_back(item.ToString());
    return r;
}

void SqliteReportStore::WriteRights(const std::string& companyDb, const std::string& user, const std::string& program,
                                    const RightsRecord& rights)
{
    // The JSON items are built before the transaction, so the write lock is held only for the
    // upsert, which replaces every field of an existing row.
    std::vector<qv::Variant> items(rights.LimitItems.begin(), rights.LimitItems.end());
    Transaction t(*this);
    {
        Use s(Prepared("INSERT INTO rights (company_db, user_code, program_code, rights, text2, text3, data_limit, "
                       "limit_items) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT "
                       "(company_db, user_code, program_code) DO UPDATE SET rights = excluded.rights, "
                       "text2 = excluded.text2, text3 = excluded.text3, data_limit = excluded.data_limit, "
                       "limit_items = excluded.limit_items"));
        s->Bind(1, companyDb).Bind(2, user).Bind(3, program).Bind(4, rights.Rights).Bind(5, rights.Text2);
        s->Bind(6, rights.Text3).Bind(7, rights.DataLimit).Bind(8, qv::Variant::ArrayOf(items).ToJson());
        s->Run();
    }
    t.Commit();
}

} // namespace halvex::server
