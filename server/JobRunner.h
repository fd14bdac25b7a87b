#pragma once

#include "server/ReportStore.h"
#include "server/ServerSettings.h"

#include "dates/Schedule.h"
#include "platform/core/Variant.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace halvex::server {

// The first moment of a job's schedule after `after`, from its moment number
// `from` (counted from 0) on, and the number of moments before it; moment 0
// when the schedule has none left (or the job has no schedule). The same
// moments as the schedule preview: NextRunDates from the start date at the
// daily run time, or from the submission for hourly jobs. Moments missed
// while no runner ran are skipped: a job runs once for them, not once each.
// The schedule of a periodic job as the runner follows it; nothing for a
// one-time job. Raises when the stored schedule is not JSON.
std::optional<qv::JobSchedule> ScheduleOf(const JobRecord& job);

struct NextMoment
{
    double At = 0;
    int Index = 0;
};
NextMoment NextScheduledMoment(const JobRecord& job, int from, double after);

// The parameter array 0..12 a report program's server library runs with:
// [job, extension name, company, user, company database, condition values,
//  1, kind, job day + run number, product code, 0, UICodePage, data limit].
// The data limit is the job's user's for the program, as DataLimitText
// writes it (empty: none); programs that know no limit read 0..11 only. The values
// of a periodic job have their dynamic date fields evaluated at the run's
// own date; raises naming the field when one cannot be evaluated.
qv::Variant BuildRunParameters(const ClaimedRun& run, int productCode,
                               const std::string& uiCodePage, const std::string& dataLimit = {});

// A rights record's data limit as the forms send it:
// "<limited table>\3<n>\3<item 1>\3...<item n>\3".
std::string DataLimitText(const RightsRecord& rights);

// The code page a job's own texts (titles, headings, footers, notices) are
// written in: that of the client that submitted it, else the server's.
bool IsKnownClientCodePage(const std::string& codePage);
std::string LanguageOfJob(const JobRecord& job, const std::string& serverCodePage);

// Runs a report program for a claimed run; raises with the program's error.
using JobExecutor = std::function<void(const ClaimedRun& run, const qv::Variant& params)>;

// The report programs' libraries the server may load: "<program code>S.so"
// in one of the program folders, whose real file (after links are followed)
// never lies inside the output folder, where reports are written.
struct ProgramFolders
{
    std::vector<std::string> Folders;
    std::string OutputFolder;
};

// The library of a program code, from the first folder that has it; raises
// for a code that is no program code and for a library that lies elsewhere.
std::string ResolveReportProgram(const std::string& programCode, const ProgramFolders& folders);

// Loads a report program's library in this process (it stays loaded) and runs
// its controller with the parameters; raises with the program's error.
void RunReportLibrary(const std::string& path, const qv::Variant& params);

// Runs the job's program in this process. A library that crashes takes the
// process with it: the daemon runs reports in a child process instead.
JobExecutor ServerLibraryExecutor(ProgramFolders folders);

// Runs the job's program in a child process, `runProgram` (reportrun), that
// loads the library and stores the outputs; the child gets the library's
// path and the parameters as canonical JSON on its standard input. A child
// killed by a signal fails the run with the signal's name and the end of
// what the child wrote to its standard error. A child still running after
// `runTimeout` (0: no limit) is killed and fails its run, so that a report
// that hangs does not hold its runner.
JobExecutor ChildProcessExecutor(ProgramFolders folders, std::string runProgram,
                                 std::chrono::milliseconds runTimeout = {});

// reportrun beside the program of this process, where the daemon and the
// shell are installed with it.
std::string ReportRunBesideThisProgram();

// Told of the runs' ends, for what follows a job (completion notices). A
// failure inside is logged and changes nothing of the run.
class RunObserver
{
public:
    virtual ~RunObserver() = default;
    // Before the run's end is recorded.
    virtual void Ending(const ClaimedRun& run, bool succeeded, const std::string& error) = 0;
    // After it is recorded.
    virtual void Ended(const ClaimedRun& run) = 0;
    // When the runner found nothing due.
    virtual void Idle() = 0;
};

struct RunnerOptions
{
    // Names the runner in the runs it records.
    std::string Name = "runner";
    // Jobs run at once; each has its own thread and store connection.
    int Concurrency = 1;
    // How long a claimed job stays with this runner without a sign of life;
    // a runner renews it while the job runs.
    double LeaseSeconds = 60;
    // How often an idle runner looks for due jobs.
    int PollMs = 500;
    int ProductCode = 3;
    // The language of jobs whose client's language is unknown.
    std::string UICodePage = "936";
    // A run claimed this often without ending (its runner died each time) is
    // failed without being started again.
    int MaxAttempts = 3;
    // Where the jobs' outputs are kept: the parts a run left unfinished are
    // removed when it ends.
    std::string OutputFolder;
    // The clock, in date-time days; tests put a simulated one here.
    std::function<double()> Now;
    std::function<void(const std::string&)> Log;
    std::shared_ptr<RunObserver> Observer;
};

using StoreFactory = std::function<std::unique_ptr<ReportStore>()>;

// Runs the jobs of a store when they are due: queued jobs in order (mode 1
// first), timed jobs at their moment, periodic jobs at every moment of their
// schedule. A job that fails is recorded as failed; the runner goes on.
class JobRunner
{
public:
    JobRunner(RunnerOptions options, StoreFactory stores, JobExecutor executor);
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Runs every job due now, one after the other, on the calling thread;
    // the number of runs.
    int RunDue();

    // Starts the threads that run jobs as they come due; Stop waits for the
    // runs in progress to end.
    void Start();
    void Stop();

private:
    bool RunOne(ReportStore& store);
    void Loop(int index);
    double Now() const;
    // Removes the parts of outputs a run left unfinished.
    void RemoveUnfinishedOutputs(ReportStore& store, const ClaimedRun& run, double leaseUntil) const;
    // The data limit of the job's user for its program (DataLimitText).
    std::string DataLimitOfJob(ReportStore& store, const ClaimedRun& run) const;
    void Log(const std::string& line) const;
    void Observe(const std::string& what, const std::function<void(RunObserver&)>& call) const;

    RunnerOptions m_options;
    StoreFactory m_stores;
    JobExecutor m_executor;
    std::unique_ptr<ReportStore> m_dueStore; // RunDue's
    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

// Registers, in this process, the report server object that report programs
// run here store their outputs with (kRunnerServerProgId), for as long as the
// object lives.
class RunnerServerRegistration
{
public:
    explicit RunnerServerRegistration(const ServerSettings& settings);
    ~RunnerServerRegistration();
    RunnerServerRegistration(const RunnerServerRegistration&) = delete;
    RunnerServerRegistration& operator=(const RunnerServerRegistration&) = delete;
};

} // namespace halvex::server
