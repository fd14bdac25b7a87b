#pragma once

#include "server/ReportStore.h"

#include <functional>
#include <memory>
#include <string>

namespace pqxx {
class transaction_base;
} // namespace pqxx

namespace halvex::server {

// True for a database setting that names a PostgreSQL server
// ("postgresql://..." or "postgres://...") instead of an SQLite file.
bool IsPostgresAddress(const std::string& database);

// The database setting as logs and messages show it: a PostgreSQL address
// without its password.
std::string AddressWithoutPassword(const std::string& database);

// The store on a PostgreSQL database that any number of report servers share.
// Every call is one transaction (READ COMMITTED) with parameterised
// statements only. Job identifications are counted per day in a row that the
// job's own transaction locks and updates, so they are unique and without
// gaps however many servers submit at once; due jobs are claimed with
// SELECT ... FOR UPDATE SKIP LOCKED, so runners never wait for each other and
// never take the same run. The schema version is kept in the database and
// migrated under an advisory lock, so servers starting together migrate once.
//
// A lost connection fails the call in progress with an EStoreError (nothing
// of it is acknowledged unless it was committed) and the next call connects
// anew.
class PostgresReportStore final : public ReportStore
{
public:
    static constexpr int kSchemaVersion = 4;
    static constexpr int kSqlType = 2;

    // `address` is a libpq connection address, "postgresql://user@host:port/db".
    explicit PostgresReportStore(std::string address);
    ~PostgresReportStore() override;

    int SqlType() const override { return kSqlType; }
    std::vector<SchemeRecord> LoadSchemes(const std::string& creator, const std::string& programme) override;
    SaveOutcome SaveScheme(const SchemeRecord& scheme, bool replace) override;
    bool DeleteScheme(const SchemeKey& key) override;
    RenameOutcome RenameScheme(const SchemeKey& from, const std::string& newName) override;
    std::vector<SchemeRecord> AllSchemes() override;
    bool RewriteSchemeTexts(const SchemeRecord& seen, const SchemeRecord& texts) override;
    std::string AddJob(const JobRecord& job, bool directRun) override;
    bool UpdateJobStatus(const std::string& jobId, const std::string& text, double moment) override;
    std::optional<JobRecord> FindJob(const std::string& jobId) override;
    bool RewriteJobTexts(const std::string& jobId, const JobRecord& seen,
                         const JobRecord& texts) override;
    std::vector<JobInfo> ListJobs(const std::string* onlyId = nullptr) override;
    std::vector<RunRecord> RunsOf(const std::string& jobId) override;
    std::vector<StatusEntry> StatusHistory(const std::string& jobId) override;
    std::optional<ClaimedRun> ClaimDueJob(const std::string& runner, double now,
                                          double leaseUntil) override;
    bool RenewLease(const ClaimedRun& run, double leaseUntil) override;
    void FinishRun(const ClaimedRun& run, bool succeeded, const std::string& error, double now,
                   double nextRunAt, int momentsUsed) override;
    double NextDueMoment() override;
    CancelOutcome CancelJob(const std::string& jobId, double now) override;
    RerunOutcome RerunJob(const std::string& jobId, double now) override;
    void RecordOutput(const std::string& jobId, const std::string& name, long long bytes,
                      double now) override;
    std::optional<RightsRecord> ReadRights(const std::string& companyDb, const std::string& user,
                                           const std::string& program) override;
    void WriteRights(const std::string& companyDb, const std::string& user, const std::string& program,
                     const RightsRecord& rights) override;

private:
    // Runs `work` in one transaction on the connection, connecting first when
    // there is none, and commits it; database failures become EStoreError.
    void InTransaction(const std::function<void(pqxx::transaction_base&)>& work);
    void Connect();
    void Migrate();

    std::string m_address;
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace halvex::server
