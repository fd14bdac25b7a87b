#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace halvex::server {

// A condition scheme as the scheme table keeps it. Texts are UTF-8.
struct SchemeRecord
{
    std::string Name;       // NCONDITION
    std::string Creator;    // CREATOR, the owner's user code
    std::string Programme;  // PROGRAMME, the program code
    std::string Properties; // SCONDITION, the property list it was saved with
    std::string Values;     // VCONDITION, the value text
    std::string CreateDate; // CREATE_DATE, YYYYMMDD
};

// A scheme is identified by its name, owner and program; names are compared
// exactly, so names that differ only in letter case are different schemes.
struct SchemeKey
{
    std::string Name;
    std::string Creator;
    std::string Programme;
};

enum class SaveOutcome { Saved, AlreadyExists };
enum class RenameOutcome { Renamed, NotFound, TargetExists };

// A job as the server keeps it: the fields it reads from the request, and the
// whole request in canonical JSON so that nothing of it is lost.
struct JobRecord
{
    std::string ProgramCode;
    std::string CompanyCode;
    std::string UserCode;
    std::string CompanyDb;
    double BuiltAt = 0;       // date-time
    std::string ServerProgId;
    std::string ProgramKind;
    int GenerationMode = 0;   // 0 queue, 1 now, 2 at StartAt
    double StartAt = 0;       // date-time
    std::string Receivers;
    int OutputTypes = 0;
    bool Periodic = false;
    std::string DailyTime;    // periodic: "HH:MM"
    std::string CycleJson;    // periodic: the cycle setting
    std::string RangeJson;    // periodic: the cycle range
    std::string DynamicJson;  // periodic: the dynamic date fields
    std::string RequestJson;
    std::string Computer;     // direct runs: the computer that ran it
    // The code page of the client that submitted it ("936", "950", "437"):
    // the language of the texts the server writes for it. Empty when unknown.
    std::string ClientCodePage;
    // When the completion notices go out (NotifyRules in RunChanges.h):
    // "always", or only for a report with records, one that differs from the
    // previous run, or one with a nonconforming record.
    std::string NotifyRule = "always";
};

// What a job is doing. A job starts queued (generation mode 0 or 1), due at
// its start moment (mode 2), periodic (it has a schedule) or direct (run by
// the client itself and only registered here; the runner never runs it). The
// runner moves it to running and then to done or failed, or, for a periodic
// job with moments left, back to periodic. Cancelled is final.
namespace JobStates {
inline constexpr const char* Queued = "queued";
inline constexpr const char* Due = "due";
inline constexpr const char* Periodic = "periodic";
inline constexpr const char* Running = "running";
inline constexpr const char* Done = "done";
inline constexpr const char* Failed = "failed";
inline constexpr const char* Cancelled = "cancelled";
inline constexpr const char* Direct = "direct";
} // namespace JobStates

// A job with its state, as the administrator sees it.
struct JobInfo
{
    std::string JobId;
    JobRecord Job;
    bool DirectRun = false;
    std::string State;
    double NextRunAt = 0; // when the runner takes it next; 0 when never
    int RunsDone = 0;     // scheduled moments used up: run (also failed) or missed
    double CreatedAt = 0;
    std::string StatusText; // the last status recorded
    double StatusAt = 0;
};

// One run of a job. A run's state is running, done, failed, abandoned (its
// runner stopped and another took the job over) or superseded (it ended after
// another runner had taken the job over; its result was not used).
struct RunRecord
{
    long long RunId = 0;
    int Number = 0; // the scheduled moment it ran for, counted from 1
    double ScheduledAt = 0;
    double StartedAt = 0;
    double FinishedAt = 0;
    std::string State;
    std::string Runner;
    std::string Error;
    std::vector<std::string> Outputs;
};

struct StatusEntry
{
    double At = 0;
    std::string Text;
};

// A run the runner has claimed: its job is leased to it until the lease ends.
struct ClaimedRun
{
    std::string JobId;
    long long RunId = 0;
    int Number = 0;
    double ScheduledAt = 0;
    bool Once = false; // a rerun: one run, whatever the schedule
    // How often the job's current run has been claimed, this claim included:
    // more than 1 when runners stopped (or died) before it ended.
    int Attempt = 1;
    JobRecord Job;
};

enum class CancelOutcome { Cancelled, NotFound, AlreadyEnded };
enum class RerunOutcome { Queued, NotFound, Direct, StillActive };

// The rights record of a user for a program.
struct RightsRecord
{
    std::string Rights;                  // six comma-separated items
    std::string Text2;
    std::string Text3;
    std::string DataLimit;
    std::vector<std::string> LimitItems;
};

// Raised by a store for failures of the database itself.
class EStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where the report server keeps schemes, jobs and rights. One store object
// serves one server object (one client) at a time; several stores may work on
// the same database at once, from threads or processes.
class ReportStore
{
public:
    virtual ~ReportStore() = default;

    // The store's kind as SQLType answers it.
    virtual int SqlType() const = 0;

    virtual std::vector<SchemeRecord> LoadSchemes(const std::string& creator, const std::string& programme) = 0;
    virtual SaveOutcome SaveScheme(const SchemeRecord& scheme, bool replace) = 0;
    virtual bool DeleteScheme(const SchemeKey& key) = 0;
    virtual RenameOutcome RenameScheme(const SchemeKey& from, const std::string& newName) = 0;
    // Every scheme, ordered by owner, program and name.
    virtual std::vector<SchemeRecord> AllSchemes() = 0;
    // Replaces the texts of a scheme, its key included, with those of `texts`
    // in one transaction, when the scheme is still as `seen` shows it. False,
    // with nothing changed, when it is gone or has changed since, or when
    // another scheme has the new key.
    virtual bool RewriteSchemeTexts(const SchemeRecord& seen, const SchemeRecord& texts) = 0;

    // Stores the job and answers its identification: the local date as
    // YYYYMMDD followed by a six-digit sequence of that day.
    virtual std::string AddJob(const JobRecord& job, bool directRun) = 0;
    // False when there is no such job.
    virtual bool UpdateJobStatus(const std::string& jobId, const std::string& text, double moment) = 0;
    virtual std::optional<JobRecord> FindJob(const std::string& jobId) = 0;
    // Replaces the texts a job keeps (its request and the fields taken from
    // it; not the computer, the dates or the numbers) with those of `texts`
    // in one transaction, when its request is still `seen`'s. False, with
    // nothing changed, when the job is gone or its request has changed since.
    virtual bool RewriteJobTexts(const std::string& jobId, const JobRecord& seen,
                                 const JobRecord& texts) = 0;

    // Jobs with their state, all of them or one.
    virtual std::vector<JobInfo> ListJobs(const std::string* onlyId = nullptr) = 0;
    virtual std::vector<RunRecord> RunsOf(const std::string& jobId) = 0;
    virtual std::vector<StatusEntry> StatusHistory(const std::string& jobId) = 0;

    // Takes the next job due at `now` (moment-1 jobs first, then by due
    // moment and submission) and leases it to the runner until `leaseUntil`;
    // a running job whose lease has ended counts as due again. Atomic: two
    // runners never claim the same run. Claiming a running job whose lease
    // has ended counts one more attempt at that run.
    virtual std::optional<ClaimedRun> ClaimDueJob(const std::string& runner, double now,
                                                  double leaseUntil) = 0;
    // False when the run no longer holds the job's lease.
    virtual bool RenewLease(const ClaimedRun& run, double leaseUntil) = 0;
    // Ends a run. `nextRunAt` is the job's next scheduled moment, 0 when it
    // has none left: the job is then done, or failed when this run failed;
    // `momentsUsed` counts the schedule's moments that are past with it.
    virtual void FinishRun(const ClaimedRun& run, bool succeeded, const std::string& error,
                           double now, double nextRunAt, int momentsUsed) = 0;
    // The earliest moment a job waits for; 0 when none waits.
    virtual double NextDueMoment() = 0;

    virtual CancelOutcome CancelJob(const std::string& jobId, double now) = 0;
    // Runs an ended job once more, at once.
    virtual RerunOutcome RerunJob(const std::string& jobId, double now) = 0;

    // Records an output stored for a job (replacing one of the same name).
    virtual void RecordOutput(const std::string& jobId, const std::string& name, long long bytes,
                              double now) = 0;

    virtual std::optional<RightsRecord> ReadRights(const std::string& companyDb, const std::string& user,
                                                   const std::string& program) = 0;
    virtual void WriteRights(const std::string& companyDb, const std::string& user, const std::string& program,
                             const RightsRecord& rights) = 0;
};

} // namespace halvex::server
