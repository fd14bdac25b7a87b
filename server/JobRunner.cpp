/*
 * Runs report jobs that a store says are due. A claimed run holds a lease, which a keeper thread
 * renews while the executor runs the program. After the program returns, the run's unfinished
 * outputs are removed, its next scheduled moment is computed, the observer is told and the store
 * records the end. The program's parameters come from the job's stored request, with dynamic dates
 * moved to each run's own date and the user's data limit read when the run starts. A report
 * program is a library found in one of the program folders, outside the output folder, and is
 * loaded once and kept for the life of the process.
 */
#include "server/JobRunner.h"

#include "server/JobRequest.h"
#include "server/ReportCounterFactory.h"
#include "server/dmReportCounter.h"

#include "dates/RelativeDate.h"
#include "dates/Schedule.h"
#include "env/DateStyle.h"
#include "forms/base/SvrController.h"
#include "host/DataLimit.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/DateTime.h"
#include "platform/core/Library.h"
#include "platform/core/OleObjects.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

namespace halvex::server {

using qv::Variant;

namespace {

// Date-times are counted in days, so seconds are scaled by this value: a 60-second lease becomes
// 60/86400 ≈ 0.000694 days.
constexpr double kSecond = 1.0 / 86400.0;

// Changes only ASCII a–z, so the result does not depend on the locale, and bytes of other
// characters pass through unchanged.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The field name (field 2) of a dynamic date entry.
std::string FieldOf(const std::string& entry)
{
    // Fields are separated by '\x03'. For "a\x03DUE\x03b" the result is "DUE"; an entry with no
    // separator is returned whole, and one with a single separator gives everything after it.
    const auto first = entry.find('\x03');
    if (first == std::string::npos)
        return entry;
    const auto second = entry.find('\x03', first + 1);
    return entry.substr(first + 1,
                        second == std::string::npos ? std::string::npos : second - first - 1);
}

} // namespace

// A cycle whose first element is 3 keeps the job's StartAt. Every other cycle starts at the first
// range date plus the daily time as a fraction of a day, so "08:30" gives 510/1440 ≈ 0.354. A time
// that sscanf cannot read leaves hour and minute at 0, which means midnight.
std::optional<qv::JobSchedule> ScheduleOf(const JobRecord& job)
{
    if (!job.Periodic)
        return std::nullopt;
    qv::JobSchedule s;
    s.Cycle = Variant::FromJson(job.CycleJson);
    s.Range = Variant::FromJson(job.RangeJson);
    s.Start = job.StartAt;
    if (s.Cycle.IsArray() && s.Cycle.ElementCount() > 0 &&
        s.Cycle[s.Cycle.LowBound()].ToInt() != 3) {
        // The start date at the daily run time "HH:MM".
        int hour = 0, minute = 0;
        std::sscanf(job.DailyTime.c_str(), "%d:%d", &hour, &minute);
        s.Start = qv::Date8ToDate(s.Range[0].ToString()) + (hour * 60 + minute) / 1440.0;
    }
    return s;
}

// Asks for from+8 moments and doubles the count until one lies after `after`. From 3 it asks for
// 11, then 22, then 44, and so on. If fewer moments come back than were asked for, the schedule
// has ended: At is 0 and Index is the number of moments. Any exception, including a schedule that
// is not JSON, gives {0, from}.
NextMoment NextScheduledMoment(const JobRecord& job, int from, double after)
{
    try {
        const std::optional<qv::JobSchedule> s = ScheduleOf(job);
        if (!s)
            return {0, from};
        for (int count = from + 8;; count *= 2) {
            const std::vector<double> runs = qv::NextRunDates(s->Start, s->Cycle, s->Range, count);
            for (int i = from; i < static_cast<int>(runs.size()); ++i)
                if (runs[static_cast<std::size_t>(i)] > after)
                    return {runs[static_cast<std::size_t>(i)], i};
            if (static_cast<int>(runs.size()) < count)
                return {0, static_cast<int>(runs.size())};
        }
    } catch (const std::exception&) {
        return {0, from};
    }
}

// DataLimit "ORDERS" with items {"A","B"} gives "ORDERS\x032\x03A\x03B\x03", and with no items
// "ORDERS\x030\x03". Items are not escaped, so an item that contains '\x03' would shift the fields
// after it.
std::string DataLimitText(const RightsRecord& rights)
{
    std::string text =
        rights.DataLimit + '\x03' + std::to_string(rights.LimitItems.size()) + '\x03';
    for (const std::string& item : rights.LimitItems)
        text += item + '\x03';
    return text;
}

// The request array holds the environment at index 0, the condition values at 2, evaluation
// context at 3 and the dynamic date list at 4. The result always has thirteen elements.
Variant BuildRunParameters(const ClaimedRun& run, int productCode, const std::string& uiCodePage,
                           const std::string& dataLimit)
{
    const JobRecord& job = run.Job;
    const Variant request = Variant::FromJson(job.RequestJson);
    // Index 2, the condition values, is the least that a run needs; without it no parameters can
    // be built.
    if (!request.IsArray() || request.HighBound() < 2)
        throw std::runtime_error("The stored request of job " + run.JobId +
                                 " has no condition values");
    const Variant& env = request[0];
    Variant values = request[2];
    if (request.HighBound() >= 4) {
        // Each run moves the dynamic dates to its own date. One field at a
        // time first, so that a rule that cannot be evaluated is named.
        const std::string runDate = qv::DateToDate8(run.ScheduledAt);
        const Variant& list = request[4];
        // Element 0 of the list holds the number of entries, and entries 1..n follow. A list that
        // is missing, empty or not an array means no dates are moved.
        const int n = list.IsArray() && list.ElementCount() > 0 ? list[0].ToInt() : 0;
        for (int k = 1; k <= n; ++k) {
            // Each entry is wrapped as a one-entry list and evaluated against the values that the
            // previous entries produced, so the values passed on accumulate every field evaluated
            // so far.
            const Variant one = Variant::ArrayOf({1, list[k]});
            Variant input = Variant::Array(1, 3);
            input[1] = values;
            input[2] = request[3];
            input[3] = one;
            const Variant evaluated = qv::EvaluateList(input, runDate);
            if (!evaluated.IsArray())
                throw std::runtime_error("The dynamic date field " + FieldOf(list[k].ToString()) +
                                         " cannot be evaluated for the run of " + runDate);
            values = evaluated;
        }
    }
    char suffix[16];
    // Only the last four digits of the run number are kept, zero-padded: run 7 gives "0007" and
    // run 12345 gives "2345". They are appended to the first eight characters of the job id.
    std::snprintf(suffix, sizeof suffix, "%04d", run.Number % 10000);
    // Element 14 of the environment is optional; an environment that is shorter or not an array
    // gives an empty extension name.
    const std::string extName =
        env.IsArray() && env.HighBound() >= 14 ? env[14].ToString() : std::string();
    return Variant::ArrayOf({run.JobId, extName, job.CompanyCode, job.UserCode, job.CompanyDb,
                             values, 1, Upper(job.ProgramKind), run.JobId.substr(0, 8) + suffix,
                             productCode, 0, uiCodePage, dataLimit});
}

bool IsKnownClientCodePage(const std::string& codePage)
{
    // Only these three code pages count as the client's language; any other value, including an
    // empty one, falls back to the server's.
    return codePage == "936" || codePage == "950" || codePage == "437";
}

std::string LanguageOfJob(const JobRecord& job, const std::string& serverCodePage)
{
    return IsKnownClientCodePage(job.ClientCodePage) ? job.ClientCodePage : serverCodePage;
}

namespace {

// A report program stays loaded once a run has loaded it, until the process
// ends (the list is never destroyed, so not even at exit): the libraries it
// uses keep state for the life of the process that must not outlive their
// code, and a runner runs the same programs all day.
std::shared_ptr<qv::Library> LoadedProgram(const std::string& path)
{
    static std::mutex lock;
    static auto* loaded = new std::map<std::string, std::shared_ptr<qv::Library>>;
    std::lock_guard guard(lock);
    // operator[] inserts an empty slot for a new path, and the slot is opened on its first use.
    // The mutex makes threads that ask for the same path at the same time share one open library.
    auto& slot = (*loaded)[path];
    if (!slot)
        slot = qv::Library::Open(path);
    return slot;
}

} // namespace

namespace {

// Whether `path` lies below `folder`; both are canonical.
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    // Compares path components, not characters. For folder /srv/out, the path /srv/out/a/b.so lies
    // inside, while /srv/output/b.so does not. The folder itself is excluded.
    const auto [end, ignored] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() && path != folder;
}

} // namespace

std::string ResolveReportProgram(const std::string& programCode, const ProgramFolders& folders)
{
    namespace fs = std::filesystem;
    // The code is checked before it becomes part of the file name, so the name is always built
    // from a code that IsProgramCode accepted.
    if (!IsProgramCode(programCode))
        throw std::runtime_error("\"" + programCode +
                                 "\" is no program code (6 to 16 letters and digits)");
    // Program code "ABC123" looks for the file "ABC123S.so".
    const std::string fileName = programCode + "S.so";
    std::error_code error;
    fs::path output;
    if (!folders.OutputFolder.empty())
        output = fs::weakly_canonical(folders.OutputFolder, error);
    for (const std::string& folder : folders.Folders) {
        if (folder.empty())
            continue;
        // A folder that is missing or cannot be canonicalised is skipped, and so is a folder
        // without the file. The first folder that has the file decides.
        const fs::path real = fs::canonical(folder, error);
        if (error || !fs::exists(real / fileName, error))
            continue;
        // A workspace links its programs to where they are installed; a
        // link may not lead to what jobs wrote.
        const fs::path library = fs::canonical(real / fileName, error);
        // When the first folder's file is rejected, the function raises instead of trying later
        // folders, so a later folder never takes the place of a rejected file.
        if (error || !fs::is_regular_file(library, error))
            throw std::runtime_error("The report program " + fileName + " in " + folder +
                                     " is no library file; it is not loaded");
        if (!output.empty() && LiesInside(library, output))
            throw std::runtime_error("The report program " + fileName + " in " + folder +
                                     " lies in the reports' output folder; it is not loaded");
        return library.string();
    }
    throw std::runtime_error("The report program " + fileName +
                             " is in none of the program folders");
}

void RunReportLibrary(const std::string& path, const Variant& params)
{
    // The shared_ptr held in the process-wide list keeps the library loaded after this call, so
    // code that the library left running still has its code.
    const auto library = LoadedProgram(path);
    const auto get = library->Function<qv::GetSvrControllerExport>(qv::kGetSvrControllerExport);
    if (!get)
        throw std::runtime_error(path + " has no export " + qv::kGetSvrControllerExport);
    std::unique_ptr<qv::TSvrController> controller(get());
    if (!controller)
        throw std::runtime_error(path + " gave no controller");
    // The failure is kept instead of raised, so the controller can be asked for its error text and
    // destroyed before anything propagates.
    std::string failure;
    try {
        controller->Execute(params);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "the report program raised an error without a message";
    }
    std::string errorText;
    try {
        controller->GetErrorText(errorText);
    } catch (...) {
    }
    controller.reset(); // before its library goes
    // The controller's own error text takes precedence over the exception's message when both
    // exist. A GetErrorText that throws is ignored.
    if (!errorText.empty())
        throw std::runtime_error(errorText);
    if (!failure.empty())
        throw std::runtime_error(failure);
}

JobExecutor ServerLibraryExecutor(ProgramFolders folders)
{
    // The folders are captured by value, so the executor does not depend on the caller's
    // ProgramFolders after it returns.
    return [folders = std::move(folders)](const ClaimedRun& run, const Variant& params) {
        RunReportLibrary(ResolveReportProgram(run.Job.ProgramCode, folders), params);
    };
}

JobRunner::JobRunner(RunnerOptions options, StoreFactory stores, JobExecutor executor)
    : m_options(std::move(options)), m_stores(std::move(stores)), m_executor(std::move(executor))
{
    // Without a clock the runner uses qv::Now. A Concurrency of 0 or less still runs one thread.
    if (!m_options.Now)
        m_options.Now = [] { return qv::Now(); };
    if (m_options.Concurrency < 1)
        m_options.Concurrency = 1;
}

JobRunner::~JobRunner()
{
    Stop();
}

double JobRunner::Now() const
{
    return m_options.Now();
}

void JobRunner::Log(const std::string& line) const
{
    if (m_options.Log)
        m_options.Log(line);
}

// Observer calls are isolated: an exception is logged with `what` and goes no further, so a failed
// notice never changes how the run is recorded.
void JobRunner::Observe(const std::string& what,
                        const std::function<void(RunObserver&)>& call) const
{
    if (!m_options.Observer)
        return;
    try {
        call(*m_options.Observer);
    } catch (const std::exception& e) {
        Log(what + ": " + e.what());
    } catch (...) {
        Log(what + ": an error without a message");
    }
}

// The store is created on the first call and kept for later calls. Exceptions from claiming or
// recording go to the caller, whereas Loop logs them. Idle is reported once, after the store has
// nothing more that is due.
int JobRunner::RunDue()
{
    if (!m_dueStore)
        m_dueStore = m_stores();
    int runs = 0;
    while (RunOne(*m_dueStore))
        ++runs;
    Observe("after the runs", [](RunObserver& o) { o.Idle(); });
    return runs;
}

bool JobRunner::RunOne(ReportStore& store)
{
    const double lease = m_options.LeaseSeconds * kSecond;
    // Now() is read twice, so the lease ends `lease` days after the second reading and not exactly
    // after the claim time.
    const auto claimed = store.ClaimDueJob(m_options.Name, Now(), Now() + lease);
    if (!claimed)
        return false;
    const ClaimedRun& run = *claimed;

    // The lease is renewed while the job runs, on a connection of its own.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    // The keeper opens its own store on its first renewal instead of sharing `store`, which the
    // run is using. It wakes every third of the lease but never more often than every 10 ms: a 60
    // s lease is renewed every 20000 ms. A failed renewal is logged and tried again on the next
    // tick.
    std::thread keeper([&] {
        std::unique_ptr<ReportStore> own;
        std::unique_lock guard(lock);
        const auto every = std::chrono::milliseconds(
            std::max(10LL, static_cast<long long>(m_options.LeaseSeconds * 1000 / 3)));
        while (!done.wait_for(guard, every, [&] { return finished; })) {
            try {
                if (!own)
                    own = m_stores();
                own->RenewLease(run, Now() + lease);
            } catch (const std::exception& e) {
                Log("job " + run.JobId + ": the lease cannot be renewed: " + e.what());
            }
        }
    });

    if (!IsKnownClientCodePage(run.Job.ClientCodePage))
        Log("job " + run.JobId + ": the language of the client that submitted it is unknown (\"" +
            run.Job.ClientCodePage + "\"); its report is produced in the server's language " +
            m_options.UICodePage);
    // An empty error after the attempt means the run succeeded; this string decides success for
    // FinishRun and for the observer.
    std::string error;
    try {
        // A run whose runner died every time it started (the daemon killed,
        // the machine down) is given up rather than started forever.
        if (run.Attempt > m_options.MaxAttempts)
            error = "The run was started " + std::to_string(run.Attempt - 1) +
                    " times and never ended; it is not started again";
        else
            m_executor(run, BuildRunParameters(run, m_options.ProductCode,
                                               LanguageOfJob(run.Job, m_options.UICodePage),
                                               DataLimitOfJob(store, run)));
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "the report program failed without a message";
    }
    // Cleanup happens while the keeper still holds the lease, and the function renews the lease
    // itself before it deletes anything.
    RemoveUnfinishedOutputs(store, run, Now() + lease);
    {
        std::lock_guard guard(lock);
        // finished is set under the lock and the keeper is joined before FinishRun, so no renewal
        // can come after the run's end is recorded.
        finished = true;
    }
    done.notify_all();
    keeper.join();

    const NextMoment next =
        run.Once ? NextMoment{0, run.Number} : NextScheduledMoment(run.Job, run.Number, Now());
    Observe("job " + run.JobId, [&](RunObserver& o) { o.Ending(run, error.empty(), error); });
    store.FinishRun(run, error.empty(), error, Now(), next.At, next.Index);
    Observe("job " + run.JobId, [&](RunObserver& o) { o.Ended(run); });
    Log("job " + run.JobId + " run " + std::to_string(run.Number) +
        (error.empty() ? ": done" : ": failed: " + error));
    return true;
}

std::string JobRunner::DataLimitOfJob(ReportStore& store, const ClaimedRun& run) const
{
    // The user's rights are read when the job runs, so that a client that
    // skipped the form's limit gets none of the data it may not see, and a
    // limit changed since the job was submitted applies to its next run.
    const JobRecord& job = run.Job;
    // No rights record gives an empty text, which means no limit.
    const std::optional<RightsRecord> rights =
        store.ReadRights(job.CompanyDb, job.UserCode, job.ProgramCode);
    if (!rights)
        return {};
    const std::string text = DataLimitText(*rights);
    // An unreadable limit is only logged; the text is still passed to the program unchanged.
    if (host::DataLimit::Parse(text).Unreadable)
        Log("job " + run.JobId + " run " + std::to_string(run.Number) +
            ": the data limit of user " + job.UserCode + " for " + job.ProgramCode +
            " cannot be read; the report shows none of its records");
    return text;
}

void JobRunner::RemoveUnfinishedOutputs(ReportStore& store, const ClaimedRun& run,
                                        double leaseUntil) const
{
    if (m_options.OutputFolder.empty())
        return;
    // Not when another runner has taken the job over and writes its own.
    try {
        // A false renewal means the job is no longer this runner's, so the other runner's files
        // are left alone. A renewal that throws also leaves them.
        if (!store.RenewLease(run, leaseUntil))
            return;
    } catch (const std::exception& e) {
        Log("job " + run.JobId + ": its unfinished outputs are left: " + e.what());
        return;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    // If the job's folder is missing or unreadable, the iterator starts at its end and nothing is
    // removed. Failed removals are ignored.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(m_options.OutputFolder) / run.JobId, error)) {
        const std::string name = entry.path().filename().string();
        if (IsUnfinishedOutputName(name))
            fs::remove(entry.path(), error);
    }
}

// The stop flag is read only between runs, so a run in progress always finishes. After a run the
// thread looks again at once; only when nothing was claimed does it wait PollMs or until Stop
// wakes it.
void JobRunner::Loop(int index)
{
    std::unique_ptr<ReportStore> store;
    for (;;) {
        {
            std::lock_guard guard(m_lock);
            if (m_stopping)
                return;
        }
        bool ran = false;
        try {
            if (!store)
                store = m_stores();
            ran = RunOne(*store);
        } catch (const std::exception& e) {
            Log("runner " + std::to_string(index) + ": " + e.what());
            // After any exception the connection is dropped, and the next pass opens a new one
            // from the factory.
            store.reset(); // a fresh connection next time
        }
        if (!ran) {
            Observe("runner", [](RunObserver& o) { o.Idle(); });
            std::unique_lock guard(m_lock);
            m_wake.wait_for(guard, std::chrono::milliseconds(m_options.PollMs),
                            [this] { return m_stopping; });
        }
    }
}

void JobRunner::Start()
{
    std::lock_guard guard(m_lock);
    // Calling Start again while threads exist does nothing. Because Stop clears the threads, Start
    // after Stop resets the flag and begins again.
    if (!m_threads.empty())
        return;
    m_stopping = false;
    for (int i = 0; i < m_options.Concurrency; ++i)
        m_threads.emplace_back([this, i] { Loop(i); });
}

void JobRunner::Stop()
{
    {
        std::lock_guard guard(m_lock);
        // The flag is set under m_lock so that a Loop between its check and its wait cannot miss
        // the notify. Stop with no threads only sets the flag.
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    m_threads.clear();
}

RunnerServerRegistration::RunnerServerRegistration(const ServerSettings& settings)
{
    // The settings are copied into the factory, and every object created under the ProgId gets a
    // new counter built from them.
    qv::RegisterOleClass(kRunnerServerProgId, [settings] {
        return CreateReportCounter(settings);
    });
}

RunnerServerRegistration::~RunnerServerRegistration()
{
    qv::UnregisterOleClass(kRunnerServerProgId);
}

} // namespace halvex::server
