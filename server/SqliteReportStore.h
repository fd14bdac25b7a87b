#pragma once

#include "server/ReportStore.h"

#include <memory>
#include <string>

struct sqlite3;

namespace halvex::server {

struct SqliteSettings
{
    std::string Path;
    // How long a writer waits for another writer before giving up; long
    // enough that clients saving at once queue instead of failing.
    int BusyTimeoutMs = 10'000;
    // FULL: a commit is on disk before the client hears of it.
    std::string Synchronous = "FULL";
};

// The store on an SQLite file: write-ahead log so that readers never wait for
// writers, every write in its own BEGIN IMMEDIATE transaction (it takes the
// write lock up front, so two writers never deadlock on an upgrade), a busy
// time-out, a versioned schema created on first use, and parameterised
// statements only.
class SqliteReportStore final : public ReportStore
{
public:
    static constexpr int kSchemaVersion = 5;
    static constexpr int kSqlType = 1; // SQLite; a PostgreSQL store answers 2

    explicit SqliteReportStore(const SqliteSettings& settings);
    ~SqliteReportStore() override;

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

    class Statement;

private:
    class Transaction;
    void Exec(const char* sql);
    void Migrate();
    Statement& Prepared(const char* sql);

    sqlite3* m_db = nullptr;
    std::string m_path;
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace halvex::server
