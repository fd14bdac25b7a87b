/*
 * Keeps the report server's schemes, jobs, runs, status history, job outputs and user rights in a
 * PostgreSQL database. The constructor connects and brings the schema to kSchemaVersion, and every
 * later call goes through InTransaction, which runs one transaction, connects again when a
 * connection was lost while idle, and turns libpqxx errors into EStoreError; unique violations are
 * the one kind passed on unchanged. A job is stored by AddJob in a waiting state. ClaimDueJob
 * takes the first due job under a row lock and opens a run holding a lease, RenewLease extends
 * that lease, and FinishRun settles both the job and the run. CancelJob and RerunJob change a
 * job's state under the same row lock, and several servers can share one database because claims,
 * renames and rewrites only write rows that still match what they checked.
 */
#include "server/PostgresReportStore.h"

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

#include <pqxx/pqxx>

#include <cstdio>

namespace halvex::server {

namespace {

// Every server that opens the store takes this advisory lock while it looks
// at the schema, so that servers starting together migrate once.
constexpr long long kMigrationLock = 0x48414c5645580001LL;

// Version 1: schemes, jobs with their states, runs, leases, the status
// history, outputs and rights, as the SQLite store keeps them.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE schemes (
  ncondition  TEXT NOT NULL,
  creator     TEXT NOT NULL,
  programme   TEXT NOT NULL,
  scondition  TEXT NOT NULL,
  vcondition  TEXT NOT NULL,
  create_date TEXT NOT NULL,
  PRIMARY KEY (creator, programme, ncondition)
);
CREATE TABLE jobs (
  job_id          TEXT PRIMARY KEY,
  program_code    TEXT NOT NULL,
  company_code    TEXT NOT NULL,
  user_code       TEXT NOT NULL,
  company_db      TEXT NOT NULL,
  built_at        DOUBLE PRECISION NOT NULL,
  server_progid   TEXT NOT NULL,
  program_kind    TEXT NOT NULL,
  generation_mode INTEGER NOT NULL,
  start_at        DOUBLE PRECISION NOT NULL,
  receivers       TEXT NOT NULL,
  output_types    INTEGER NOT NULL,
  periodic        BOOLEAN NOT NULL,
  daily_time      TEXT NOT NULL,
  cycle_json      TEXT NOT NULL,
  range_json      TEXT NOT NULL,
  dynamic_json    TEXT NOT NULL,
  request_json    TEXT NOT NULL,
  direct_run      BOOLEAN NOT NULL,
  computer        TEXT NOT NULL,
  status_text     TEXT NOT NULL DEFAULT '',
  status_at       DOUBLE PRECISION NOT NULL DEFAULT 0,
  created_at      DOUBLE PRECISION NOT NULL,
  state           TEXT NOT NULL,
  priority        INTEGER NOT NULL,
  next_run_at     DOUBLE PRECISION NOT NULL,
  runs_done       INTEGER NOT NULL DEFAULT 0,
  once            BOOLEAN NOT NULL DEFAULT FALSE,
  lease_run       BIGINT NOT NULL DEFAULT 0,
  lease_until     DOUBLE PRECISION NOT NULL DEFAULT 0
);
CREATE INDEX jobs_due ON jobs (state, priority, next_run_at);
CREATE TABLE job_days (
  day      TEXT PRIMARY KEY,
  last_seq BIGINT NOT NULL
);
CREATE TABLE job_status (
  seq     BIGSERIAL PRIMARY KEY,
  job_id  TEXT NOT NULL,
  at      DOUBLE PRECISION NOT NULL,
  text    TEXT NOT NULL
);
CREATE INDEX job_status_job ON job_status (job_id, seq);
CREATE TABLE job_runs (
  run_id       BIGSERIAL PRIMARY KEY,
  job_id       TEXT NOT NULL,
  number       INTEGER NOT NULL,
  scheduled_at DOUBLE PRECISION NOT NULL,
  started_at   DOUBLE PRECISION NOT NULL,
  finished_at  DOUBLE PRECISION NOT NULL DEFAULT 0,
  state        TEXT NOT NULL,
  runner       TEXT NOT NULL,
  error        TEXT NOT NULL DEFAULT ''
);
CREATE INDEX job_runs_job ON job_runs (job_id, run_id);
CREATE TABLE job_outputs (
  job_id    TEXT NOT NULL,
  name      TEXT NOT NULL,
  bytes     BIGINT NOT NULL,
  stored_at DOUBLE PRECISION NOT NULL,
  run_id    BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (job_id, name)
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

// The order of these 20 columns is the order ReadJobRecord reads from its offset, so a column
// added here must also be read there at the same place. The last two columns exist only once the
// version 3 and 4 steps have run, which Migrate ensures before any query that uses this list.
constexpr const char* kJobColumns = "program_code, company_code, user_code, company_db, built_at, "
                                    "server_progid, program_kind, generation_mode, "
                                    "start_at, receivers, output_types, periodic, daily_time, "
                                    "cycle_json, range_json, dynamic_json, request_json, "
                                    "computer, client_code_page, notify_rule";

// Version 3: the code page of the client that submitted a job (empty for the
// jobs stored before, which are produced in the server's language).
constexpr const char* kSchemaV3 =
    "ALTER TABLE jobs ADD COLUMN client_code_page TEXT NOT NULL DEFAULT ''";

// Version 4: when a job's completion notices go out ("always" for the jobs
// stored before, which are told of every run as they were).
constexpr const char* kSchemaV4 =
    "ALTER TABLE jobs ADD COLUMN notify_rule TEXT NOT NULL DEFAULT 'always'";

// The states a runner takes a job from, and the condition of a due job.
constexpr const char* kDueCondition =
    "(state IN ('queued', 'due', 'periodic') AND next_run_at <= $1) "
    "OR (state = 'running' AND lease_until < $1)";

// A NULL becomes an empty string instead of making as<std::string> throw.
std::string Text(const pqxx::field& f)
{
    return f.is_null() ? std::string() : f.as<std::string>();
}

// c is the index of program_code, the first of kJobColumns, within the row. FindJob passes 0,
// ClaimDueJob passes 7 and ListJobs passes 8, so for ListJobs program_code is row[8] and
// notify_rule is row[27]. The numeric and boolean fields are read with as<>, which would throw on
// NULL, but the schema declares them NOT NULL.
JobRecord ReadJobRecord(const pqxx::row& r, int c)
{
    JobRecord j;
    j.ProgramCode = Text(r[c + 0]);
    j.CompanyCode = Text(r[c + 1]);
    j.UserCode = Text(r[c + 2]);
    j.CompanyDb = Text(r[c + 3]);
    j.BuiltAt = r[c + 4].as<double>();
    j.ServerProgId = Text(r[c + 5]);
    j.ProgramKind = Text(r[c + 6]);
    j.GenerationMode = r[c + 7].as<int>();
    j.StartAt = r[c + 8].as<double>();
    j.Receivers = Text(r[c + 9]);
    j.OutputTypes = r[c + 10].as<int>();
    j.Periodic = r[c + 11].as<bool>();
    j.DailyTime = Text(r[c + 12]);
    j.CycleJson = Text(r[c + 13]);
    j.RangeJson = Text(r[c + 14]);
    j.DynamicJson = Text(r[c + 15]);
    j.RequestJson = Text(r[c + 16]);
    j.Computer = Text(r[c + 17]);
    j.ClientCodePage = Text(r[c + 18]);
    j.NotifyRule = Text(r[c + 19]);
    return j;
}

} // namespace

std::string AddressWithoutPassword(const std::string& address)
{
    const auto scheme = address.find("://");
    const auto at = address.find('@');
    if (scheme == std::string::npos || at == std::string::npos || at < scheme)
        return address;
    const auto colon = address.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at)
        return address;
    return address.substr(0, colon) + ":***" + address.substr(at);
}

// rfind(prefix, 0) == 0 tests for a prefix, so only addresses that begin with one of these two URI
// schemes count as PostgreSQL.
bool IsPostgresAddress(const std::string& database)
{
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

// Reached through m_connection; resetting that pointer to null is how the store marks that the
// next InTransaction must connect again.
struct PostgresReportStore::Connection
{
    explicit Connection(const std::string& address) : Db(address) {}
    pqxx::connection Db;
};

// An empty address is refused before any connection is tried. A store that finishes construction
// is therefore connected and has a current schema, and any failure surfaces as EStoreError from
// the constructor.
PostgresReportStore::PostgresReportStore(std::string address) : m_address(std::move(address))
{
    if (m_address.empty())
        throw EStoreError("No PostgreSQL address is configured for the report server");
    Connect();
    Migrate();
}

// Defined here, where Connection is a complete type, as unique_ptr's deleter requires.
PostgresReportStore::~PostgresReportStore() = default;

// On failure m_connection stays null, and the message carries the masked address together with
// libpqxx's reason.
void PostgresReportStore::Connect()
{
    try {
        m_connection = std::make_unique<Connection>(m_address);
    } catch (const std::exception& e) {
        m_connection.reset();
        throw EStoreError("Cannot connect to the report database " + AddressWithoutPassword(m_address) + ": " + e.what());
    }
}

// Each call runs work inside one pqxx::work and commits only if work returns normally. If work
// throws, the transaction is aborted when t is destroyed, so nothing of that call is kept. The
// catch clauses are ordered from most to least specific: unique_violation derives from sql_error,
// and broken_connection, in_doubt_error and sql_error all derive from failure.
void PostgresReportStore::InTransaction(const std::function<void(pqxx::transaction_base&)>& work)
{
    try {
        // A null connection left by an earlier failure, or one found closed, is replaced before
        // the transaction begins.
        if (!m_connection || !m_connection->Db.is_open())
            Connect();
        std::unique_ptr<pqxx::work> t;
        // Only the start of the transaction is retried, and only once. A second broken_connection
        // falls through to the outer handler.
        try {
            t = std::make_unique<pqxx::work>(m_connection->Db);
        } catch (const pqxx::broken_connection&) {
            // Lost while idle (the server restarted, or ended the session):
            // nothing of this call has been sent yet, so connect again.
            m_connection.reset();
            Connect();
            t = std::make_unique<pqxx::work>(m_connection->Db);
        }
        work(*t);
        t->commit();
    } catch (const pqxx::broken_connection& e) {
        // Whatever the call did was not committed; the next call connects anew.
        m_connection.reset();
        // Because the pointer was reset first, the next call reconnects instead of reusing a dead
        // connection.
        throw EStoreError("The connection to the report database " + AddressWithoutPassword(m_address) +
                          " was lost: " + e.what());
    } catch (const pqxx::in_doubt_error& e) {
        // With in_doubt_error the commit may or may not have taken effect. The connection is
        // dropped, and the caller learns only that the outcome is unknown.
        m_connection.reset();
        throw EStoreError("The connection to the report database " + AddressWithoutPassword(m_address) +
                          " was lost while committing: " + e.what());
    } catch (const pqxx::unique_violation&) {
        // Passed on unchanged so that RenameScheme and RewriteSchemeTexts can catch it and report
        // a name that is already taken.
        throw; // the caller tells what exists already
    } catch (const pqxx::sql_error& e) {
        // A rejected statement leaves the connection usable, so it is kept.
        throw EStoreError(std::string("PostgreSQL: ") + e.what());
    } catch (const pqxx::failure& e) {
        // Other failures drop the connection only when it is closed, so that a live session is
        // reused.
        if (m_connection && !m_connection->Db.is_open())
            m_connection.reset();
        throw EStoreError(std::string("PostgreSQL: ") + e.what());
    }
}

// Reads the version without any lock first and returns at once when it is current. Otherwise it
// waits for the advisory lock, reads the version again, and runs every step above the version it
// found in a single transaction before recording kSchemaVersion. A database at version 2, for
// instance, gets only the version 3 and 4 columns. A version newer than kSchemaVersion throws, and
// the lock is released on every path.
void PostgresReportStore::Migrate()
{
    // to_regclass gives NULL when no report_schema table exists, so both a fresh database and an
    // empty version table count as version 0.
    const auto readVersion = [](pqxx::transaction_base& t) {
        if (!t.exec("SELECT to_regclass('report_schema') IS NOT NULL")[0][0].as<bool>())
            return 0;
        const pqxx::result r = t.exec("SELECT version FROM report_schema");
        return r.empty() ? 0 : r[0][0].as<int>();
    };
    // Every connection opens a store: one that finds the schema current takes
    // no lock.
    int version = 0;
    InTransaction([&](pqxx::transaction_base& t) { version = readVersion(t); });
    if (version == kSchemaVersion)
        return;
    // A session lock, taken before the migration's transaction begins, so
    // that the transaction sees the tables another server created while this
    // one waited.
    InTransaction([&](pqxx::transaction_base& t) {
        // pg_advisory_lock is held by the session, not the transaction, so it outlasts this commit
        // and blocks while another server holds it.
        t.exec_params("SELECT pg_advisory_lock($1)", kMigrationLock);
    });
    const auto unlock = [this] {
        try {
            InTransaction([&](pqxx::transaction_base& t) {
                t.exec_params("SELECT pg_advisory_unlock($1)", kMigrationLock);
            });
        } catch (const EStoreError&) {
            // The lock went with the session.
        }
    };
    try {
        InTransaction([&](pqxx::transaction_base& t) {
            // Read again under the lock, because the server that held it may have migrated
            // meanwhile; the steps are then skipped and only the version is written again.
            version = readVersion(t);
            if (version > kSchemaVersion)
                throw EStoreError("The report database " + AddressWithoutPassword(m_address) +
                                  " has schema version " + std::to_string(version) +
                                  ", newer than this server's " + std::to_string(kSchemaVersion));
            // Creating report_schema, inserting 0 and creating the version 1 tables happen in the
            // same transaction as the later steps, so a failure leaves none of them behind. The 0
            // is overwritten by the final UPDATE.
            if (version < 1) {
                t.exec("CREATE TABLE report_schema (version INTEGER NOT NULL)");
                t.exec("INSERT INTO report_schema VALUES (0)");
                t.exec(kSchemaV1);
            }
            // Version 2: how often the current run of a job has been claimed.
            if (version < 2)
                t.exec("ALTER TABLE jobs ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0");
            // Version 3: the code page of the client that submitted a job.
            if (version < 3)
                t.exec(kSchemaV3);
            // Version 4: the delivery rule of a job's notices.
            if (version < 4)
                t.exec(kSchemaV4);
            // Later versions add their steps here, each from the one before.
            t.exec_params("UPDATE report_schema SET version = $1", kSchemaVersion);
        });
    } catch (...) {
        // Unlocked before the exception is rethrown, so a failed migration does not hold the lock
        // for the rest of the session.
        unlock();
        throw;
    }
    unlock();
}

// Returns the schemes of one creator and programme, possibly none, ordered by name.
std::vector<SchemeRecord> PostgresReportStore::LoadSchemes(const std::string& creator,
                                                           const std::string& programme)
{
    std::vector<SchemeRecord> records;
    InTransaction([&](pqxx::transaction_base& t) {
        // Names are ordered by their bytes, as the SQLite store orders them,
        // whatever the database's collation.
        for (const auto& r : t.exec_params(
                 "SELECT ncondition, creator, programme, scondition, vcondition, create_date FROM "
                 "schemes WHERE creator = $1 AND programme = $2 ORDER BY ncondition COLLATE \"C\"",
                 creator, programme))
            records.push_back({Text(r[0]), Text(r[1]), Text(r[2]), Text(r[3]), Text(r[4]), Text(r[5])});
    });
    return records;
}

// With replace, the upsert changes a row whether the scheme is new or existing, so the result is
// always Saved; only the texts and create_date are overwritten, and the key stays. Without
// replace, an existing key leaves affected_rows at 0, which gives AlreadyExists.
SaveOutcome PostgresReportStore::SaveScheme(const SchemeRecord& scheme, bool replace)
{
    // One statement either way: without replace the insert leaves an existing
    // scheme alone and changes no row.
    bool saved = false;
    InTransaction([&](pqxx::transaction_base& t) {
        const pqxx::result r = t.exec_params(
            replace ? "INSERT INTO schemes (ncondition, creator, programme, scondition, vcondition, "
                      "create_date) VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (creator, programme, "
                      "ncondition) DO UPDATE SET scondition = excluded.scondition, "
                      "vcondition = excluded.vcondition, create_date = excluded.create_date"
                    : "INSERT INTO schemes (ncondition, creator, programme, scondition, vcondition, "
                      "create_date) VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING",
            scheme.Name, scheme.Creator, scheme.Programme, scheme.Properties, scheme.Values,
            scheme.CreateDate);
        saved = r.affected_rows() > 0;
    });
    return saved ? SaveOutcome::Saved : SaveOutcome::AlreadyExists;
}

// Returns true only when a row with exactly this key was removed; an unknown key gives false.
bool PostgresReportStore::DeleteScheme(const SchemeKey& key)
{
    bool deleted = false;
    InTransaction([&](pqxx::transaction_base& t) {
        deleted = t.exec_params("DELETE FROM schemes WHERE creator = $1 AND programme = $2 AND "
                                "ncondition = $3",
                                key.Creator, key.Programme, key.Name)
                      .affected_rows() > 0;
    });
    return deleted;
}

// The order of checks matters: a missing source gives NotFound even when newName equals its name,
// and an unchanged name counts as Renamed without any write. FOR UPDATE locks the source row, and
// the target row too when it exists. A target inserted by another server after the check makes the
// UPDATE break the primary key, which the catch below turns into TargetExists.
RenameOutcome PostgresReportStore::RenameScheme(const SchemeKey& from, const std::string& newName)
{
    RenameOutcome outcome = RenameOutcome::Renamed;
    try {
        InTransaction([&](pqxx::transaction_base& t) {
            const auto exists = [&](const std::string& name) {
                return !t.exec_params("SELECT 1 FROM schemes WHERE creator = $1 AND programme = $2 "
                                      "AND ncondition = $3 FOR UPDATE",
                                      from.Creator, from.Programme, name)
                            .empty();
            };
            if (!exists(from.Name))
                outcome = RenameOutcome::NotFound;
            else if (newName == from.Name)
                outcome = RenameOutcome::Renamed;
            else if (exists(newName))
                outcome = RenameOutcome::TargetExists;
            else
                t.exec_params("UPDATE schemes SET ncondition = $4 WHERE creator = $1 AND "
                              "programme = $2 AND ncondition = $3",
                              from.Creator, from.Programme, from.Name, newName);
        });
    } catch (const pqxx::unique_violation&) {
        // Another server saved a scheme of the new name in the meantime.
        return RenameOutcome::TargetExists;
    }
    return outcome;
}

// Returns every scheme, ordered by creator, then programme, then name, each in byte order.
std::vector<SchemeRecord> PostgresReportStore::AllSchemes()
{
    std::vector<SchemeRecord> records;
    InTransaction([&](pqxx::transaction_base& t) {
        for (const auto& r :
             t.exec("SELECT ncondition, creator, programme, scondition, vcondition, "
                    "create_date FROM schemes ORDER BY creator COLLATE \"C\", "
                    "programme COLLATE \"C\", ncondition COLLATE \"C\""))
            records.push_back(
                {Text(r[0]), Text(r[1]), Text(r[2]), Text(r[3]), Text(r[4]), Text(r[5])});
    });
    return records;
}

// A compare-and-set. The UPDATE matches only while the row still holds every text in seen,
// including create_date, so a scheme changed since it was read is left alone and false is
// returned. When the key changes and a scheme with the new key already exists, nothing is written
// and the result is false. create_date itself is never rewritten.
bool PostgresReportStore::RewriteSchemeTexts(const SchemeRecord& seen, const SchemeRecord& texts)
{
    bool rewritten = false;
    try {
        InTransaction([&](pqxx::transaction_base& t) {
            const bool keyChanges = texts.Name != seen.Name || texts.Creator != seen.Creator ||
                                    texts.Programme != seen.Programme;
            if (keyChanges &&
                !t.exec_params("SELECT 1 FROM schemes WHERE creator = $1 AND programme = $2 "
                               "AND ncondition = $3",
                               texts.Creator, texts.Programme, texts.Name)
                     .empty())
                return;
            rewritten =
                t.exec_params("UPDATE schemes SET ncondition = $7, creator = $8, programme = $9, "
                              "scondition = $10, vcondition = $11 WHERE creator = $1 AND "
                              "programme = $2 AND ncondition = $3 AND scondition = $4 AND "
                              "vcondition = $5 AND create_date = $6",
                              seen.Creator, seen.Programme, seen.Name, seen.Properties, seen.Values,
                              seen.CreateDate, texts.Name, texts.Creator, texts.Programme,
                              texts.Properties, texts.Values)
                    .affected_rows() > 0;
        });
    } catch (const pqxx::unique_violation&) {
        return false; // another server saved a scheme of the new key in the meantime
    }
    return rewritten;
}

// The id is the day as YYYYMMDD followed by the day's sequence padded to six digits, so the third
// job of a day is YYYYMMDD000003. The state follows from the first case that holds: a direct run
// is Direct, a periodic job Periodic, generation mode 2 Due, and anything else Queued. Mode 1 gets
// priority 0 and other modes get 1, and the lower number is claimed first. next_run_at is 0 for a
// direct run, StartAt for mode 2, and now otherwise.
std::string PostgresReportStore::AddJob(const JobRecord& job, bool directRun)
{
    const double now = qv::Now();
    const qv::DateParts d = qv::DecodeDate(now);
    char day[16];
    // The date fields come from qv::DecodeDate of the same now that is stored as created_at.
    std::snprintf(day, sizeof day, "%04d%02d%02d", d.Year, d.Month, d.Day);
    const char* state = directRun                 ? JobStates::Direct
                        : job.Periodic            ? JobStates::Periodic
                        : job.GenerationMode == 2 ? JobStates::Due
                                                  : JobStates::Queued;
    std::string id;
    InTransaction([&](pqxx::transaction_base& t) {
        // The day's row stays locked until the job is committed: the next
        // submission waits for it, and a job that is rolled back gives its
        // number back, so the numbers have no gaps.
        const long long sequence =
            t.exec_params("INSERT INTO job_days (day, last_seq) VALUES ($1, 1) ON CONFLICT (day) "
                          "DO UPDATE SET last_seq = job_days.last_seq + 1 RETURNING last_seq",
                          std::string(day))[0][0]
                .as<long long>();
        // The first job of a new day inserts last_seq 1, and each later job increments the
        // existing row and returns the new value.
        char text[32];
        std::snprintf(text, sizeof text, "%s%06lld", day, sequence);
        id = text;
        t.exec_params(
            "INSERT INTO jobs (job_id, program_code, company_code, user_code, company_db, "
            "built_at, "
            "server_progid, program_kind, generation_mode, start_at, receivers, output_types, "
            "periodic, daily_time, cycle_json, range_json, dynamic_json, request_json, direct_run, "
            "computer, created_at, state, priority, next_run_at, client_code_page, notify_rule) "
            "VALUES ($1, $2, $3, "
            "$4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, "
            "$22, $23, $24, $25, $26)",
            id, job.ProgramCode, job.CompanyCode, job.UserCode, job.CompanyDb, job.BuiltAt,
            job.ServerProgId, job.ProgramKind, job.GenerationMode, job.StartAt, job.Receivers,
            job.OutputTypes, job.Periodic, job.DailyTime, job.CycleJson, job.RangeJson,
            job.DynamicJson, job.RequestJson, directRun, job.Computer, now, std::string(state),
            job.GenerationMode == 1 ? 0 : 1,
            directRun                 ? 0.0
            : job.GenerationMode == 2 ? job.StartAt
                                      : now,
            job.ClientCodePage, job.NotifyRule);
    });
    return id;
}

// The current status and its history entry are written together and only for an existing job. An
// unknown id returns false and adds no history row.
bool PostgresReportStore::UpdateJobStatus(const std::string& jobId, const std::string& text, double moment)
{
    bool updated = false;
    InTransaction([&](pqxx::transaction_base& t) {
        updated = t.exec_params("UPDATE jobs SET status_text = $2, status_at = $3 WHERE job_id = $1",
                                jobId, text, moment)
                      .affected_rows() > 0;
        if (updated)
            t.exec_params("INSERT INTO job_status (job_id, at, text) VALUES ($1, $2, $3)", jobId,
                          moment, text);
    });
    return updated;
}

// Returns an empty optional when no job has this id.
std::optional<JobRecord> PostgresReportStore::FindJob(const std::string& jobId)
{
    std::optional<JobRecord> job;
    InTransaction([&](pqxx::transaction_base& t) {
        const pqxx::result r =
            t.exec_params(std::string("SELECT ") + kJobColumns + " FROM jobs WHERE job_id = $1", jobId);
        if (!r.empty())
            job = ReadJobRecord(r[0], 0);
    });
    return job;
}

// Only request_json is compared with seen; the other fields of seen are not checked. The update
// rewrites the text columns and leaves state, times, counters and lease untouched, and it returns
// false when the job is gone or its request has changed.
bool PostgresReportStore::RewriteJobTexts(const std::string& jobId, const JobRecord& seen,
                                          const JobRecord& texts)
{
    bool rewritten = false;
    InTransaction([&](pqxx::transaction_base& t) {
        rewritten =
            t.exec_params(
                 "UPDATE jobs SET program_code = $3, company_code = $4, user_code = $5, "
                 "company_db = $6, server_progid = $7, program_kind = $8, receivers = $9, "
                 "daily_time = $10, cycle_json = $11, range_json = $12, dynamic_json = $13, "
                 "request_json = $14 WHERE job_id = $1 AND request_json = $2",
                 jobId, seen.RequestJson, texts.ProgramCode, texts.CompanyCode, texts.UserCode,
                 texts.CompanyDb, texts.ServerProgId, texts.ProgramKind, texts.Receivers,
                 texts.DailyTime, texts.CycleJson, texts.RangeJson, texts.DynamicJson,
                 texts.RequestJson)
                .affected_rows() > 0;
    });
    return rewritten;
}

// With onlyId the result holds that one job, or nothing when the id is unknown. Without it, every
// job is returned ordered by id. The eight leading columns come before kJobColumns, which is why
// ReadJobRecord starts at 8.
std::vector<JobInfo> PostgresReportStore::ListJobs(const std::string* onlyId)
{
    std::vector<JobInfo> jobs;
    InTransaction([&](pqxx::transaction_base& t) {
        const std::string select =
            std::string("SELECT job_id, direct_run, state, next_run_at, runs_done, created_at, "
                        "status_text, status_at, ") +
            kJobColumns + " FROM jobs";
        const pqxx::result r =
            onlyId ? t.exec_params(select + " WHERE job_id = $1", *onlyId)
                   : t.exec(select + " ORDER BY job_id");
        for (const auto& row : r) {
            JobInfo j;
            j.JobId = Text(row[0]);
            j.DirectRun = row[1].as<bool>();
            j.State = Text(row[2]);
            j.NextRunAt = row[3].as<double>();
            j.RunsDone = row[4].as<int>();
            j.CreatedAt = row[5].as<double>();
            j.StatusText = Text(row[6]);
            j.StatusAt = row[7].as<double>();
            j.Job = ReadJobRecord(row, 8);
            jobs.push_back(std::move(j));
        }
    });
    return jobs;
}

// Returns the runs ordered by run_id, each with the names of its outputs in byte order. An output
// is attached by its run_id, so outputs stored with run_id 0 appear under no run.
std::vector<RunRecord> PostgresReportStore::RunsOf(const std::string& jobId)
{
    std::vector<RunRecord> runs;
    InTransaction([&](pqxx::transaction_base& t) {
        runs.clear();
        for (const auto& r : t.exec_params(
                 "SELECT run_id, number, scheduled_at, started_at, finished_at, state, runner, error "
                 "FROM job_runs WHERE job_id = $1 ORDER BY run_id",
                 jobId))
            runs.push_back({r[0].as<long long>(), r[1].as<int>(), r[2].as<double>(), r[3].as<double>(),
                            r[4].as<double>(), Text(r[5]), Text(r[6]), Text(r[7]), {}});
        for (const auto& r : t.exec_params("SELECT name, run_id FROM job_outputs WHERE job_id = $1 "
                                           "ORDER BY name COLLATE \"C\"",
                                           jobId))
            for (RunRecord& run : runs)
                if (run.RunId == r[1].as<long long>())
                    run.Outputs.push_back(Text(r[0]));
    });
    return runs;
}

// seq is a BIGSERIAL, so the entries come back in the order they were written.
std::vector<StatusEntry> PostgresReportStore::StatusHistory(const std::string& jobId)
{
    std::vector<StatusEntry> entries;
    InTransaction([&](pqxx::transaction_base& t) {
        for (const auto& r :
             t.exec_params("SELECT at, text FROM job_status WHERE job_id = $1 ORDER BY seq", jobId))
            entries.push_back({r[0].as<double>(), Text(r[1])});
    });
    return entries;
}

// A job is due when it waits in queued, due or periodic with next_run_at at or before now, or when
// it is running but its lease has expired. Its Number is runs_done + 1. When an expired running
// job is reclaimed, its old run is marked abandoned and Attempt becomes the stored attempts + 1;
// for example, lease_run 17 with attempts 0 abandons run 17 and claims the job with Attempt 1. The
// new run's id becomes lease_run, so only that run can renew or finish the job.
std::optional<ClaimedRun> PostgresReportStore::ClaimDueJob(const std::string& runner, double now,
                                                           double leaseUntil)
{
    std::optional<ClaimedRun> claimed;
    InTransaction([&](pqxx::transaction_base& t) {
        // The first due job no other runner holds locked; the lock lasts until
        // the claim is committed, and a job claimed meanwhile no longer meets
        // the condition when it is read again under the lock.
        const pqxx::result r = t.exec_params(
            std::string(
                "SELECT job_id, runs_done, next_run_at, once, lease_run, state, attempts, ") +
                kJobColumns + " FROM jobs WHERE " + kDueCondition +
                " ORDER BY priority, next_run_at, job_id LIMIT 1 FOR UPDATE SKIP LOCKED",
            now);
        if (r.empty())
            return;
        ClaimedRun run;
        run.JobId = Text(r[0][0]);
        run.Number = r[0][1].as<int>() + 1;
        run.ScheduledAt = r[0][2].as<double>();
        run.Once = r[0][3].as<bool>();
        // lease_run counts only while the job is in the running state; a waiting job's lease_run
        // left from an earlier run is ignored.
        const long long staleRun = Text(r[0][5]) == JobStates::Running ? r[0][4].as<long long>() : 0;
        if (staleRun != 0)
            run.Attempt = r[0][6].as<int>() + 1;
        run.Job = ReadJobRecord(r[0], 7);
        if (staleRun != 0)
            t.exec_params("UPDATE job_runs SET state = 'abandoned', finished_at = $2, "
                          "error = 'the runner stopped before the run ended' WHERE run_id = $1 AND "
                          "state = 'running'",
                          staleRun, now);
        run.RunId = t.exec_params("INSERT INTO job_runs (job_id, number, scheduled_at, started_at, "
                                  "state, runner) VALUES ($1, $2, $3, $4, 'running', $5) RETURNING run_id",
                                  run.JobId, run.Number, run.ScheduledAt, now, runner)[0][0]
                        .as<long long>();
        // For a fresh claim, attempts is set to the value ClaimedRun starts with, since Attempt is
        // changed only for a reclaimed run.
        t.exec_params(
            "UPDATE jobs SET state = 'running', lease_run = $2, lease_until = $3, attempts = $4 "
            "WHERE job_id = $1",
            run.JobId, run.RunId, leaseUntil, run.Attempt);
        claimed = std::move(run);
    });
    return claimed;
}

// Returns true while the job still names this run in lease_run. Once another runner has reclaimed
// the job, or the job has gone, it returns false. Cancelling does not change lease_run, so a
// cancelled job's lease can still be renewed.
bool PostgresReportStore::RenewLease(const ClaimedRun& run, double leaseUntil)
{
    bool held = false;
    InTransaction([&](pqxx::transaction_base& t) {
        held = t.exec_params("UPDATE jobs SET lease_until = $3 WHERE job_id = $1 AND lease_run = $2",
                             run.JobId, run.RunId, leaseUntil)
                   .affected_rows() > 0;
    });
    return held;
}

// The job row is locked first, and the job is moved on only when this run still holds the lease
// and the job is still running. A run that lost its lease, or whose job was cancelled meanwhile,
// records only its own outcome in job_runs. runs_done stays the same after a rerun; otherwise it
// becomes the larger of momentsUsed and runs_done + 1, so runs_done 4 with momentsUsed 2 gives 5,
// and with momentsUsed 7 gives 7.
void PostgresReportStore::FinishRun(const ClaimedRun& run, bool succeeded, const std::string& error,
                                    double now, double nextRunAt, int momentsUsed)
{
    InTransaction([&](pqxx::transaction_base& t) {
        const pqxx::result r =
            t.exec_params("SELECT lease_run, state FROM jobs WHERE job_id = $1 FOR UPDATE", run.JobId);
        const bool holdsLease = !r.empty() && r[0][0].as<long long>() == run.RunId;
        if (holdsLease && Text(r[0][1]) == JobStates::Running) {
            // A rerun (once) never schedules a next run, so even a periodic job ends as done or
            // failed after it.
            const bool more = nextRunAt != 0 && !run.Once;
            const std::string state = more        ? JobStates::Periodic
                                      : succeeded ? JobStates::Done
                                                  : JobStates::Failed;
            t.exec_params(
                "UPDATE jobs SET state = $2, next_run_at = $3, runs_done = CASE WHEN once "
                "THEN runs_done ELSE GREATEST($4, runs_done + 1) END, once = FALSE, "
                "lease_until = 0, attempts = 0 WHERE job_id = $1",
                run.JobId, state, more ? nextRunAt : 0.0, momentsUsed);
        }
        // A run that lost its lease to another runner ended for nothing; one
        // whose job was cancelled meanwhile still tells how it went.
        const std::string runState = !holdsLease ? "superseded"
                                     : succeeded ? JobStates::Done
                                                 : JobStates::Failed;
        // The run row is updated in every case, including when the job row has been deleted.
        t.exec_params("UPDATE job_runs SET state = $2, finished_at = $3, error = $4 WHERE run_id = $1",
                      run.RunId, runState, now, error);
    });
}

// Gives the earliest moment a waiting job falls due or a running job's lease expires. Direct and
// ended jobs are not counted, and 0 means no job is pending.
double PostgresReportStore::NextDueMoment()
{
    double moment = 0;
    InTransaction([&](pqxx::transaction_base& t) {
        const pqxx::result r =
            t.exec("SELECT MIN(CASE WHEN state = 'running' THEN lease_until ELSE next_run_at END) "
                   "FROM jobs WHERE state IN ('queued', 'due', 'periodic', 'running')");
        // MIN over no rows still returns one row holding NULL, which maps to 0.
        moment = r.empty() || r[0][0].is_null() ? 0 : r[0][0].as<double>();
    });
    return moment;
}

// Only queued, due, periodic or running jobs can be cancelled; every other state gives
// AlreadyEnded. A running job's lease and run are left as they are, so its runner can still
// finish, and FinishRun then records the run's outcome without touching the cancelled job.
CancelOutcome PostgresReportStore::CancelJob(const std::string& jobId, double now)
{
    CancelOutcome outcome = CancelOutcome::Cancelled;
    InTransaction([&](pqxx::transaction_base& t) {
        const pqxx::result r =
            t.exec_params("SELECT state FROM jobs WHERE job_id = $1 FOR UPDATE", jobId);
        if (r.empty()) {
            outcome = CancelOutcome::NotFound;
            return;
        }
        const std::string state = Text(r[0][0]);
        if (state != JobStates::Queued && state != JobStates::Due && state != JobStates::Periodic &&
            state != JobStates::Running) {
            outcome = CancelOutcome::AlreadyEnded;
            return;
        }
        t.exec_params("UPDATE jobs SET state = 'cancelled', next_run_at = 0 WHERE job_id = $1", jobId);
        t.exec_params("INSERT INTO job_status (job_id, at, text) VALUES ($1, $2, 'cancelled')", jobId,
                      now);
    });
    return outcome;
}

// A Direct job can never be rerun, and only done, failed or cancelled jobs can. A rerun gets
// priority 0 and next_run_at now, so it is due at once and ClaimDueJob takes it ahead of jobs with
// priority 1. once makes FinishRun run it a single time without counting it.
RerunOutcome PostgresReportStore::RerunJob(const std::string& jobId, double now)
{
    RerunOutcome outcome = RerunOutcome::Queued;
    InTransaction([&](pqxx::transaction_base& t) {
        const pqxx::result r =
            t.exec_params("SELECT state FROM jobs WHERE job_id = $1 FOR UPDATE", jobId);
        if (r.empty()) {
            outcome = RerunOutcome::NotFound;
            return;
        }
        const std::string state = Text(r[0][0]);
        if (state == JobStates::Direct) {
            outcome = RerunOutcome::Direct;
            return;
        }
        if (state != JobStates::Done && state != JobStates::Failed && state != JobStates::Cancelled) {
            outcome = RerunOutcome::StillActive;
            return;
        }
        t.exec_params("UPDATE jobs SET state = 'queued', once = TRUE, priority = 0, next_run_at = $2 "
                      "WHERE job_id = $1",
                      jobId, now);
        t.exec_params("INSERT INTO job_status (job_id, at, text) VALUES ($1, $2, 'queued again')",
                      jobId, now);
    });
    return outcome;
}

// Keyed by job and name, so storing the same name again replaces its size, time and run. When no
// running job matches, the subquery yields NULL and COALESCE turns it into 0.
void PostgresReportStore::RecordOutput(const std::string& jobId, const std::string& name,
                                       long long bytes, double now)
{
    InTransaction([&](pqxx::transaction_base& t) {
        // An output belongs to the run going on when it is stored; one stored
        // by the client's own run of the job belongs to no run (0).
        t.exec_params(
            "INSERT INTO job_outputs (job_id, name, bytes, stored_at, run_id) VALUES ($1, $2, $3, $4, "
            "COALESCE((SELECT lease_run FROM jobs WHERE job_id = $1 AND state = 'running'), 0)) "
            "ON CONFLICT (job_id, name) DO UPDATE SET bytes = excluded.bytes, "
            "stored_at = excluded.stored_at, run_id = excluded.run_id",
            jobId, name, bytes, now);
    });
}

// Returns an empty optional when the rights table has no row for this company, user and program.
// limit_items holds a JSON array whose elements become strings, and any value that is not an array
// leaves LimitItems empty.
std::optional<RightsRecord> PostgresReportStore::ReadRights(const std::string& companyDb,
                                                            const std::string& user,
                                                            const std::string& program)
{
    std::optional<RightsRecord> rights;
    InTransaction([&](pqxx::transaction_base& t) {
        const pqxx::result r = t.exec_params(
            "SELECT rights, text2, text3, data_limit, limit_items FROM rights WHERE company_db = $1 "
            "AND user_code = $2 AND program_code = $3",
            companyDb, user, program);
        if (r.empty())
            return;
        RightsRecord record{Text(r[0][0]), Text(r[0][1]), Text(r[0][2]), Text(r[0][3]), {}};
        const qv::Variant items = qv::Variant::FromJson(Text(r[0][4]));
        if (items.IsArray())
            for (const qv::Variant& item : items.Elements())
                record.LimitItems.push_back(item.ToString());
        rights = std::move(record);
    });
    return rights;
}

// The inverse of ReadRights. The limit items are written as a JSON array built before the
// transaction, and the upsert replaces every text of an existing row.
void PostgresReportStore::WriteRights(const std::string& companyDb, const std::string& user,
                                      const std::string& program, const RightsRecord& rights)
{
    std::vector<qv::Variant> items(rights.LimitItems.begin(), rights.LimitItems.end());
    const std::string itemsJson = qv::Variant::ArrayOf(items).ToJson();
    InTransaction([&](pqxx::transaction_base& t) {
        t.exec_params("INSERT INTO rights (company_db, user_code, program_code, rights, text2, text3, "
                      "data_limit, limit_items) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT "
                      "(company_db, user_code, program_code) DO UPDATE SET rights = excluded.rights, "
                      "text2 = excluded.text2, text3 = excluded.text3, data_limit = "
                      "excluded.data_limit, limit_items = excluded.limit_items",
                      companyDb, user, program, rights.Rights, rights.Text2, rights.Text3,
                      rights.DataLimit, itemsJson);
    });
}

} // namespace halvex::server
