// The runner over a store: when jobs run, with which parameters, and what a
// failure leaves; a month of a schedule on a simulated clock, and a real run
// of INSP12S.so.
#include "server/JobRunner.h"
#include "server/JobRequest.h"
#include "server/SqliteReportStore.h"
#include "server/dmReportCounter.h"

#include "platform/core/DateTime.h"

#include "tests/server/CompanyFixture.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include "env/DateStyle.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

using halvex::server::ClaimedRun;
using halvex::server::JobRunner;
using halvex::server::SqliteReportStore;
using qv::Variant;

namespace {

// Returns days with the time of day as a fraction of a day. 08:05 is 485/1440, about 0.3368 of a
// day.
double At(int year, int month, int day, int hour = 0, int minute = 0)
{
    return qv::EncodeDate(year, month, day) + (hour * 60 + minute) / 1440.0;
}

// A weekly job on Mondays at 08:05 from 2026-12-01, whose print date is the
// Sunday that begins the week before each run.
Variant WeeklyRequest(const Variant& range, const std::string& dynamicEntry = {})
{
    // This is the sample periodic request with mode 2 and its start moved to the first Monday.
    // Part 3 is replaced whole, with daily time 08:05, the cycle, and the given range as its end.
    // Part 4 holds one dynamic entry.
    Variant request = servertest::SampleRequest(true);
    request[0][10] = 2;
    request[0][11] = Variant::FromDate(At(2026, 12, 7, 8, 5)); // the first Monday
    request[3] =
        Variant::ArrayOf({"Y", "08:05", Variant::ArrayOf({1, Variant::ArrayOf({"1", 1})}), range});
    request[4] = Variant::ArrayOf({1, dynamicEntry.empty() ? "1\x03"
                                                             "edPrintDate\x03Y\x03-1\x03"
                                                             "0\x03"
                                                             "1\x03"
                                                             "0\x03"
                                                             "D\x03"
                                                             "7"
                                                           : dynamicEntry});
    return request;
}

// Records what the runner handed over on one run: the moment the run was due, the simulated clock
// when the program was called, element 7 of params[5], and params[8].
struct RecordedRun
{
    double ScheduledAt;
    double RanAt;
    std::string PrintDate;
    std::string Suffix;
};

// Wraps a JobRunner whose clock is the field now. A test moves time by assigning now and then
// calling RunDue. The store factory opens a fresh store on the file for the runner. The executor
// records the run before calling the optional program, so a program that throws still leaves its
// record.
class SimulatedRunner
{
public:
    explicit SimulatedRunner(const std::string& db,
                             std::function<void(const ClaimedRun&)> program = {})
    {
        halvex::server::RunnerOptions options;
        options.Now = [this] { return now; };
        options.LeaseSeconds = 600;
        runner = std::make_unique<JobRunner>(
            options,
            [db] {
                return std::make_unique<SqliteReportStore>(
                    halvex::server::SqliteSettings{db, 10'000, "NORMAL"});
            },
            [this, program](const ClaimedRun& run, const Variant& params) {
                runs.push_back(
                    {run.ScheduledAt, now, params[5][7].ToString(), params[8].ToString()});
                if (program)
                    program(run);
            });
    }
    // now starts at 0, so a test must set it before the first RunDue.
    double now = 0;
    std::vector<RecordedRun> runs;
    std::unique_ptr<JobRunner> runner;
};

} // namespace

TEST(JobRunner, AWeeklyJobRunsOncePerMomentOverASimulatedMonthWithItsOwnDates)
{
    // An end date of 2026-12-28 is inclusive, so that Monday still runs. A count of 3 stops after
    // three runs, although the clock goes on past January.
    const struct
    {
        const char* Name;
        Variant Range;
        std::vector<std::string> Mondays;
    } cases[] = {
        {"an end date, inclusive",
         Variant::ArrayOf({"20261201", 2, "20261228"}),
         {"20261207", "20261214", "20261221", "20261228"}},
        {"a number of runs",
         Variant::ArrayOf({"20261201", 1, "3"}),
         {"20261207", "20261214", "20261221"}},
    };
    // The Sunday a week before each Monday.
    const std::map<std::string, std::string> printDates = {{"20261207", "20261129"},
                                                           {"20261214", "20261206"},
                                                           {"20261221", "20261213"},
                                                           {"20261228", "20261220"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        servertest::TempDir dir;
        const std::string db = dir.File("reports.db");
        const std::string id = SqliteReportStore({db}).AddJob(
            halvex::server::CheckJobRequest(WeeklyRequest(c.Range)), false);

        SimulatedRunner sim(db);
        // The clock steps one hour at a time over 61 days, which makes 1464 RunDue calls. Each
        // 08:05 moment is first seen at 09:00, inside the one-hour window checked below.
        for (sim.now = At(2026, 12, 1); sim.now < At(2027, 1, 31); sim.now += 1.0 / 24)
            sim.runner->RunDue();

        // The run count must match exactly, with no run missing and none repeated, although each
        // Monday's moment is due at many later steps.
        ASSERT_EQ(sim.runs.size(), c.Mondays.size());
        for (std::size_t i = 0; i < sim.runs.size(); ++i) {
            SCOPED_TRACE(c.Mondays[i]);
            const RecordedRun& r = sim.runs[i];
            EXPECT_EQ(qv::DateToDate8(r.ScheduledAt), c.Mondays[i]);
            // The fractional part of the due moment must be 08:05, that is (8*60+5)/1440.
            EXPECT_NEAR(r.ScheduledAt - std::floor(r.ScheduledAt), (8 * 60 + 5) / 1440.0, 1e-9);
            EXPECT_GE(r.RanAt, r.ScheduledAt) << "never early";
            EXPECT_LT(r.RanAt, r.ScheduledAt + 1.0 / 24);
            // The print date is eight days before the Monday: 2026-12-07 gives 2026-11-29.
            EXPECT_EQ(r.PrintDate, printDates.at(c.Mondays[i]));
            // The suffix is the id's first eight characters followed by the run number padded to
            // four digits. The second run of an id starting 20261213 gives 202612130002.
            EXPECT_EQ(r.Suffix, id.substr(0, 8) + "000" + std::to_string(i + 1));
        }
        SqliteReportStore store({db});
        EXPECT_EQ(store.ListJobs(&id)[0].State, "done");
        // The job is done, and one run row is kept for each Monday.
        EXPECT_EQ(store.RunsOf(id).size(), c.Mondays.size());
    }
}

TEST(JobRunner, QueuedJobsRunInOrderAndAFailureStopsNothing)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    SqliteReportStore store({db});
    // add changes only the generation mode and stores the job as not direct. The job added with
    // true is direct, and the runner must not run it, so RunDue expects 3 and not 4.
    const auto add = [&](int mode, const Variant& request = servertest::SampleRequest()) {
        Variant r = request;
        r[0][10] = mode;
        return store.AddJob(halvex::server::CheckJobRequest(r), false);
    };
    const std::string queued = add(0);
    const std::string failing = add(0);
    const std::string now = add(1);
    store.AddJob(halvex::server::CheckJobRequest(servertest::SampleRequest()),
                 true); // direct: never run

    SimulatedRunner sim(db, [&](const ClaimedRun& run) {
        if (run.JobId == failing)
            throw std::runtime_error("the company database is gone");
    });
    // The clock is set one minute past the real time.
    sim.now = qv::Now() + 1.0 / 1440;
    EXPECT_EQ(sim.runner->RunDue(), 3);
    ASSERT_EQ(sim.runs.size(), 3u);
    // The mode 1 job runs first, although it was added after both mode 0 jobs.
    EXPECT_EQ(sim.runs[0].Suffix, now.substr(0, 8) + "0001") << "mode 1 first";
    // runs[1] is the first queued job, and it carries the sample request's print date unchanged.
    EXPECT_EQ(sim.runs[1].PrintDate, "20261212");

    const auto state = [&](const std::string& id) { return store.ListJobs(&id)[0]; };
    EXPECT_EQ(state(now).State, "done");
    EXPECT_EQ(state(queued).State, "done");
    EXPECT_EQ(state(failing).State, "failed");
    // The exception's text is stored as the run's error unchanged. The failure does not keep the
    // other jobs from running, and it still counts in RunDue's 3.
    EXPECT_EQ(store.RunsOf(failing)[0].Error, "the company database is gone");
}

TEST(JobRunner, ADynamicDateThatCannotBeEvaluatedFailsTheRunNamingTheField)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    SqliteReportStore store({db});
    // Its value position does not exist: the rule cannot be evaluated.
    const std::string id =
        store.AddJob(halvex::server::CheckJobRequest(WeeklyRequest(
                         Variant::ArrayOf({"20261201", 0}), "1\x03"
                                                            "edPrintDate\x03Y\x03-1\x03"
                                                            "0\x03"
                                                            "1\x03"
                                                            "0\x03"
                                                            "D\x03"
                                                            "99")),
                     false);
    SimulatedRunner sim(db);
    // 09:00 on the first Monday, after that day's 08:05 moment.
    sim.now = At(2026, 12, 7, 9);
    EXPECT_EQ(sim.runner->RunDue(), 1);
    // The dynamic date is evaluated before the program is called, so a rule that fails means no
    // call at all.
    EXPECT_TRUE(sim.runs.empty()) << "the program never sees wrong dates";
    const auto run = store.RunsOf(id).at(0);
    EXPECT_EQ(run.State, "failed");
    EXPECT_NE(run.Error.find("edPrintDate"), std::string::npos) << run.Error;
    const auto job = store.ListJobs(&id)[0];
    EXPECT_EQ(job.State, "periodic") << "one failed run does not end a schedule";
    // The next moment is the following Monday, 2026-12-14 08:05.
    EXPECT_DOUBLE_EQ(job.NextRunAt, At(2026, 12, 14, 8, 5));
}

TEST(JobRunner, RunsTheReportProgramAndKeepsItsOutputsWithTheJob)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    servertest::MakeCompanyDatabase(dir);
    // The server settings come from the file named by HALVEX_SERVER_INI. reports.db, out and
    // erp.db are given relative to that file and are found in dir.
    const qvtest::ScopedEnv ini("HALVEX_SERVER_INI",
                                dir.Write("HalvexS.ini",
                                          "[ReportServer]\nDatabase=reports.db\nOutput=out\n"
                                          "[Databases]\nQVDB=erp.db\n")
                                    .c_str());
    // No printer can be reached: the print fails, the files are still kept.
    const qvtest::ScopedEnv cups("CUPS_SERVER", dir.File("no-cups.sock").c_str());
    const auto settings = halvex::server::LoadServerSettings(dir.File("HalvexS.ini"));
    const halvex::server::RunnerServerRegistration registration(settings);

    SqliteReportStore store({db});
    const auto add = [&](int outputs) {
        Variant r = servertest::SampleRequest();
        r[0][10] = 1;
        r[0][13] = outputs;
        // Categories from B1 with an open end and every item, which the checks below expect to
        // give E003 to E006 and not E001.
        r[2][1] = Variant::ArrayOf({"\x04", "B1", ""});
        r[2][2] = Variant::ArrayOf({"\x04", "", ""});
        return store.AddJob(halvex::server::CheckJobRequest(r), false);
    };
    const std::string files = add(3);
    const std::string printed = add(5);
    Variant escaping = servertest::SampleRequest();
    escaping[0][10] = 1;
    // An extension name with a slash and dot-dot segments. The run must refuse to build file names
    // from it.
    escaping[0][14] = "/../../escaped"; // the extension name is part of the file names
    const std::string escapes = store.AddJob(halvex::server::CheckJobRequest(escaping), false);

    // Default options. The executor loads report libraries from the folder that INSP12S_PATH lies
    // in.
    JobRunner runner(
        {},
        [db] { return std::make_unique<SqliteReportStore>(halvex::server::SqliteSettings{db}); },
        halvex::server::ServerLibraryExecutor(
            {{std::filesystem::path(INSP12S_PATH).parent_path().string()}}));
    // All three jobs are handled, whether they end done or failed.
    EXPECT_EQ(runner.RunDue(), 3);

    const auto runs = store.RunsOf(files);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].State, "done") << runs[0].Error;
    // The program code, the job id and the run suffix, one after another: an id of 20261213000001
    // gives INSP1220261213000001202612130001.
    const std::string key = "INSP12" + files + files.substr(0, 8) + "0001";
    // Output types 3 are file and web page, giving csv, html and pdf, listed in name order.
    EXPECT_EQ(runs[0].Outputs,
              (std::vector<std::string>{key + ".csv", key + ".html", key + ".pdf"}));
    const std::string folder = dir.File("out/" + files);
    const std::string text = servertest::PdfText(folder + "/" + key + ".pdf");
    for (const char* number : {"E003", "E004", "E005", "E006"})
        EXPECT_NE(text.find(number), std::string::npos) << number << text;
    EXPECT_EQ(text.find("E001"), std::string::npos);
    EXPECT_NE(text.find("标签1"), std::string::npos)
        << "the stored request's labels head the conditions";
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + key + ".html"));

    const auto failed = store.RunsOf(printed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].State, "failed");
    EXPECT_NE(failed[0].Error.find("Direct print"), std::string::npos) << failed[0].Error;
    // Output types 5 are file and print. The print fails, and the two files stay listed with the
    // failed run.
    EXPECT_EQ(failed[0].Outputs.size(), 2u)
        << "the PDF and its rows are kept although it could not be printed";
    // out must hold exactly two entries, one folder for each of the two jobs that wrote files. The
    // refused job adds nothing there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("out")), {}), 2)
        << "nothing is written outside the jobs' folders";
    const auto refused = store.RunsOf(escapes);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].State, "failed");
    EXPECT_NE(refused[0].Error.find("cannot name a report"), std::string::npos) << refused[0].Error;
    // Files named after the escaping extension must not appear in the system's temporary directory
    // either.
    for (const char* name : {"escaped.pdf", "escaped.html"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / name));
}

TEST(JobRunner, MomentsMissedWhileNoRunnerRanGiveOneRun)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    SqliteReportStore store({db});
    // A schedule of ten runs from 2026-12-01. By 2027-01-20 09:00, seven Mondays have passed
    // (12-07, 12-14, 12-21, 12-28, 01-04, 01-11 and 01-18), and together they give a single run.
    const std::string id = store.AddJob(
        halvex::server::CheckJobRequest(WeeklyRequest(Variant::ArrayOf({"20261201", 1, "10"}))),
        false);
    SimulatedRunner sim(db);
    sim.now = At(2027, 1, 20, 9); // seven Mondays have passed
    EXPECT_EQ(sim.runner->RunDue(), 1);
    const auto job = store.ListJobs(&id)[0];
    EXPECT_EQ(job.State, "periodic");
    // The next moment is the first one still ahead, Monday 2027-01-25 08:05.
    EXPECT_DOUBLE_EQ(job.NextRunAt, At(2027, 1, 25, 8, 5));
    EXPECT_EQ(job.RunsDone, 7) << "the missed moments count against the repeat count";
    // By 2027-03-30, the last three Mondays (01-25, 02-01 and 02-08) are past. One more run covers
    // them and brings the count to ten, so the job is done.
    sim.now = At(2027, 3, 30);
    EXPECT_EQ(sim.runner->RunDue(), 1);
    EXPECT_EQ(store.ListJobs(&id)[0].State, "done") << "ten moments, all past";
}

TEST(JobRunner, ProgramCodesNameOnlyLibrariesInsideTheProgramFolders)
{
    namespace fs = std::filesystem;
    servertest::TempDir dir;
    fs::create_directories(dir.File("programs"));
    fs::create_directories(dir.File("elsewhere"));
    fs::create_directories(dir.File("out/20261213000001"));
    // A program code X names the library XS.so, as CRASH1 names CRASH1S.so.
    fs::copy_file(CRASH1S_PATH, dir.File("programs/CRASH1S.so"));
    // Links in a program folder to an installed library and to one a job
    // stored among its outputs, and such a library in a folder wrongly
    // listed as a program folder.
    fs::copy_file(CRASH1S_PATH, dir.File("elsewhere/LINKEDS.so"));
    fs::create_symlink(dir.File("elsewhere/LINKEDS.so"), dir.File("programs/LINKEDS.so"));
    fs::copy_file(CRASH1S_PATH, dir.File("out/20261213000001/STORED1S.so"));
    fs::create_symlink(dir.File("out/20261213000001/STORED1S.so"), dir.File("programs/STORED2S.so"));
    fs::create_symlink(dir.File("out/20261213000001/GONES.so"), dir.File("programs/GONE01S.so"));
    // The list holds the program folders; the value after it is the reports' output folder. One of
    // the output folder's job folders is also listed as a program folder, and libraries in it must
    // still be refused.
    const halvex::server::ProgramFolders folders{
        {dir.File("programs"), dir.File("out/20261213000001")}, dir.File("out")};

    // A resolved program is returned as its canonical path, so the link LINKEDS.so yields its
    // target in elsewhere.
    EXPECT_EQ(halvex::server::ResolveReportProgram("CRASH1", folders),
              fs::canonical(dir.File("programs/CRASH1S.so")).string());
    EXPECT_EQ(halvex::server::ResolveReportProgram("LINKED", folders),
              fs::canonical(dir.File("elsewhere/LINKEDS.so")).string());
    // The cases reject codes that hold a path, a dot-dot segment, fewer than six characters or
    // nothing at all. STORED1 lies in the output folder, STORED2 links into it, GONE01 links to a
    // file that does not exist, and NOSUCH1 has no file.
    const struct
    {
        std::string Code;
        const char* Error;
    } refused[] = {
        {dir.File("programs/CRASH1"), "is no program code"},
        {"../programs/CRASH1", "is no program code"},
        {"CRASH1/../../x", "is no program code"},
        {"out/20261213000001/STORED1", "is no program code"},
        {"CRASH", "is no program code"},
        {"", "is no program code"},
        {"STORED1", "lies in the reports' output folder"},
        {"STORED2", "lies in the reports' output folder"},
        {"GONE01", "is in none of the program folders"},
        {"NOSUCH1", "is in none of the program folders"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Code);
        try {
            halvex::server::ResolveReportProgram(c.Code, folders);
            ADD_FAILURE() << "resolved";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
        }
    }
}

// Runners that died while they ran a job (the daemon killed, the machine
// down) leave it running; it is taken up again, but only so often.
TEST(JobRunner, ARunWhoseRunnersKeptDyingIsGivenUpAfterItsAttempts)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    SqliteReportStore store({db});
    Variant r = servertest::SampleRequest();
    r[0][10] = 1;
    const std::string twice = store.AddJob(halvex::server::CheckJobRequest(r), false);
    const std::string thrice = store.AddJob(halvex::server::CheckJobRequest(r), false);
    double now = qv::Now() + 1;
    // A claim whose runner dies; the lease, in days, keeps the job from the
    // next claims while it lasts.
    const auto dies = [&](const std::string& expected, double lease) {
        // ClaimDueJob takes the runner's name, the moment and the lease's end. The assertion shows
        // which of the two jobs each claim took.
        const auto claimed = store.ClaimDueJob("dead", now, now + lease);
        ASSERT_TRUE(claimed);
        EXPECT_EQ(claimed->JobId, expected);
        now += 0.01;
    };
    // In days from the first claim: twice is claimed at 0 and held until 0.025, and thrice at 0.01
    // until 0.011. At 0.02 only thrice is free again. At 0.03 both are free and twice is taken,
    // followed by thrice at 0.04. twice ends with two dead claims and thrice with three.
    dies(twice, 0.025);
    dies(thrice, 0.001);
    dies(thrice, 0.001);
    dies(twice, 0.025);
    dies(thrice, 0.001);
    // The clock is now at 0.07 from the first claim, so every lease has ended.
    now += 0.02;

    std::vector<std::string> started;
    halvex::server::RunnerOptions options;
    options.Now = [&] { return now; };
    options.MaxAttempts = 3;
    JobRunner runner(
        options,
        [db] { return std::make_unique<SqliteReportStore>(halvex::server::SqliteSettings{db}); },
        [&](const ClaimedRun& run, const Variant&) { started.push_back(run.JobId); });
    // Both jobs are handled. twice gets its third attempt and runs. thrice has used all three
    // attempts, so it is failed without a call.
    EXPECT_EQ(runner.RunDue(), 2);
    EXPECT_EQ(started, std::vector<std::string>{twice}) << "the third attempt still runs";

    EXPECT_EQ(store.ListJobs(&twice)[0].State, "done");
    EXPECT_EQ(store.ListJobs(&thrice)[0].State, "failed");
    const auto runs = store.RunsOf(thrice);
    // Three abandoned runs, one for each dead claim, then the failed run that the runner records.
    ASSERT_EQ(runs.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(runs[static_cast<std::size_t>(i)].State, "abandoned");
    EXPECT_EQ(runs[3].State, "failed");
    EXPECT_NE(runs[3].Error.find("started 3 times and never ended"), std::string::npos)
        << runs[3].Error;
}

TEST(JobRunner, AFailedRunLeavesNoUnfinishedOutputs)
{
    namespace fs = std::filesystem;
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    SqliteReportStore store({db});
    Variant r = servertest::SampleRequest();
    r[0][10] = 1;
    const std::string job = store.AddJob(halvex::server::CheckJobRequest(r), false);

    halvex::server::RunnerOptions options;
    // The program below writes a complete csv and a dot-prefixed .part file into its job folder
    // under this output folder, then throws.
    options.OutputFolder = dir.File("out");
    JobRunner runner(
        options,
        [db] { return std::make_unique<SqliteReportStore>(halvex::server::SqliteSettings{db}); },
        [&](const ClaimedRun& run, const Variant&) {
            fs::create_directories(dir.File("out/" + run.JobId));
            dir.Write("out/" + run.JobId + "/report.csv", "a,b\r\n");
            dir.Write("out/" + run.JobId + "/.report.pdf.part", "%PDF-1.4 and no more");
            throw std::runtime_error("the report stopped half way");
        });
    EXPECT_EQ(runner.RunDue(), 1);
    EXPECT_EQ(store.ListJobs(&job)[0].State, "failed");
    // After the failure the .part file must be gone, while report.csv stays.
    EXPECT_FALSE(fs::exists(dir.File("out/" + job + "/.report.pdf.part")));
    EXPECT_TRUE(fs::exists(dir.File("out/" + job + "/report.csv"))) << "complete outputs stay";
}

// The server keeps the language of the client that submitted each job (the
// client states it when it asks how texts are stored), and the runner writes
// the job's report in it, whatever the server's own language; a job of an
// unknown language gets the server's, with a warning in the log.
TEST(JobRunner, EachJobIsProducedInTheLanguageOfTheClientThatSubmittedIt)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    const halvex::server::SqliteSettings settings{db, 10'000, "NORMAL"};
    // Each submission uses its own server object on the same store file. TextEncoding with a code
    // page must answer UNICODE. A submission that never calls it is the job of unknown language.
    const auto submit = [&](const char* codePage) {
        halvex::server::dmReportCounter server(std::make_unique<SqliteReportStore>(settings));
        if (codePage)
            EXPECT_EQ(server.Call("TextEncoding", {Variant(codePage)}).ToString(), "UNICODE");
        return server.Call("Request", {servertest::SampleRequest()}).ToString();
    };
    const std::string traditional = submit("950");
    const std::string english = submit("437");
    const std::string unknown = submit(nullptr);
    {
        halvex::server::dmReportCounter server(std::make_unique<SqliteReportStore>(settings));
        // This code page is refused with EOleError. The block ends the server object before the
        // runner starts.
        EXPECT_THROW(server.Call("TextEncoding", {Variant("65001")}), qv::EOleError);
    }

    std::map<std::string, std::string> languages;
    std::vector<std::string> log;
    halvex::server::RunnerOptions options;
    // The server's own code page, given to the job submitted without one.
    options.UICodePage = "936";
    options.Log = [&](const std::string& line) { log.push_back(line); };
    JobRunner runner(
        options, [&] { return std::make_unique<SqliteReportStore>(settings); },
        [&](const ClaimedRun& run, const Variant& params) {
            // params[11] carries the code page the report is to be written in.
            languages[run.JobId] = params[11].ToString();
        });
    EXPECT_EQ(runner.RunDue(), 3);
    EXPECT_EQ(languages, (std::map<std::string, std::string>{
                             {traditional, "950"}, {english, "437"}, {unknown, "936"}}));
    std::vector<std::string> warnings;
    for (const std::string& line : log)
        if (line.find("language of the client") != std::string::npos)
            warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 1u);
    // rfind at 0 checks that the warning begins with "job <id>: ". Only the unknown job's run may
    // log it.
    EXPECT_EQ(warnings[0].rfind("job " + unknown + ": ", 0), 0u) << warnings[0];
}

// A report that never ends is killed at the run time limit and fails its
// run; one that ends in time is not disturbed by the limit.
TEST(JobRunner, AReportThatHangsIsStoppedAtTheRunTimeLimit)
{
    namespace fs = std::filesystem;
    servertest::TempDir dir;
    fs::create_directories(dir.File("programs"));
    fs::copy_file(CRASH1S_PATH, dir.File("programs/CRASH1S.so"));
    const std::string ini = dir.Write("HalvexS.ini", "[ReportServer]\n");
    const qvtest::ScopedEnv config("HALVEX_SERVER_INI", ini.c_str());
    // Runs the library in a child process through REPORTRUN_PATH with a 300 ms limit. The "hang"
    // run must outlast the limit, be stopped, and throw the message below.
    const auto executor = halvex::server::ChildProcessExecutor(
        {{dir.File("programs")}, dir.File("out")}, REPORTRUN_PATH, std::chrono::milliseconds(300));
    ClaimedRun run;
    run.JobId = "20261213000001";
    run.Job.ProgramCode = "CRASH1";

    const auto started = std::chrono::steady_clock::now();
    try {
        executor(run, Variant::ArrayOf({run.JobId, "hang"}));
        ADD_FAILURE() << "the hanging report ended";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "The report program ran longer than 300 milliseconds and was stopped");
    }
    // 30 seconds is far above 300 ms. It bounds how long the stop may take, with room for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // A report that ends within its limit is not stopped; the limit is ample
    // here, since starting the child alone can take longer than 300 ms on a
    // busy machine.
    const auto ample = halvex::server::ChildProcessExecutor(
        {{dir.File("programs")}, dir.File("out")}, REPORTRUN_PATH, std::chrono::seconds(60));
    EXPECT_NO_THROW(ample(run, Variant::ArrayOf({run.JobId, "ok"})));
}

// The runner applies the data limit of the job's user, read from the rights
// when the job runs, whatever categories the job's conditions ask for.
TEST(JobRunner, TheReportHoldsOnlyTheCategoriesTheUsersDataLimitAllows)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    servertest::MakeCompanyDatabase(dir);
    const std::string ini =
        dir.Write("HalvexS.ini",
                  "[ReportServer]\nDatabase=reports.db\nOutput=out\n[Databases]\nQVDB=erp.db\n");
    const qvtest::ScopedEnv config("HALVEX_SERVER_INI", ini.c_str());
    const halvex::server::RunnerServerRegistration registration(
        halvex::server::LoadServerSettings(ini));

    // A limit given for QMSMD, in upper or lower case, keeps only the listed categories: B1 keeps
    // E003 and E004, while C1 and A1 keep the other four. A limit for INVMB, an empty limit, or no
    // record at all leaves every record.
    const struct
    {
        const char* User;
        std::optional<halvex::server::RightsRecord> Rights;
        std::vector<std::string> Shown;
    } cases[] = {
        {"B1ONLY",
         halvex::server::RightsRecord{",N,N,,,", "", "", "QMSMD", {"B1"}},
         {"E003", "E004"}},
        {"TWO",
         halvex::server::RightsRecord{",N,N,,,", "", "", "qmsmd", {"C1", "A1"}},
         {"E001", "E002", "E005", "E006"}},
        {"NORECORD", std::nullopt, {"E001", "E002", "E003", "E004", "E005", "E006"}},
        {"NOLIMIT",
         halvex::server::RightsRecord{",N,N,,,", "", "", "", {}},
         {"E001", "E002", "E003", "E004", "E005", "E006"}},
        {"OTHERTABLE",
         halvex::server::RightsRecord{",N,N,,,", "", "", "INVMB", {"R-100"}},
         {"E001", "E002", "E003", "E004", "E005", "E006"}},
        // Items counted but none readable: nothing rather than everything.
        {"DAMAGED", halvex::server::RightsRecord{",N,N,,,", "", "", "QMSMD", {""}}, {}},
    };
    SqliteReportStore store({db});
    std::vector<std::string> jobs;
    for (const auto& c : cases) {
        // Users without a record in their case get no rights written.
        if (c.Rights)
            store.WriteRights("QVDB", c.User, "INSP12", *c.Rights);
        Variant r = servertest::SampleRequest();
        // The job's user, whose rights are read when the job runs.
        r[0][5] = c.User;
        r[0][10] = 1;
        // Output type 1 alone, enough for the PDF read below.
        r[0][13] = 1;
        r[2][1] = Variant::ArrayOf({"\x04", "", ""}); // every category
        r[2][2] = Variant::ArrayOf({"\x04", "", ""});
        jobs.push_back(store.AddJob(halvex::server::CheckJobRequest(r), false));
    }

    std::vector<std::string> log;
    halvex::server::RunnerOptions options;
    options.Log = [&log](const std::string& line) { log.push_back(line); };
    JobRunner runner(
        options,
        [db] { return std::make_unique<SqliteReportStore>(halvex::server::SqliteSettings{db}); },
        halvex::server::ServerLibraryExecutor(
            {{std::filesystem::path(INSP12S_PATH).parent_path().string()}, dir.File("out")}));
    // Every run must end done, even DAMAGED's, whose report then holds no record.
    EXPECT_EQ(runner.RunDue(), static_cast<int>(std::size(cases)));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].User);
        const auto runs = store.RunsOf(jobs[i]);
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].State, "done") << runs[0].Error;
        // The same naming as in the earlier test: INSP12, the id, and the id's first eight
        // characters with 0001.
        const std::string key = "INSP12" + jobs[i] + jobs[i].substr(0, 8) + "0001";
        const std::string text =
            servertest::PdfText(dir.File("out/" + jobs[i] + "/" + key + ".pdf"));
        for (const char* number : {"E001", "E002", "E003", "E004", "E005", "E006"}) {
            const bool shown = std::find(cases[i].Shown.begin(), cases[i].Shown.end(), number) !=
                               cases[i].Shown.end();
            EXPECT_EQ(text.find(number) != std::string::npos, shown) << number << "\n" << text;
        }
    }
    // The unreadable limit is logged exactly once, for DAMAGED's single run.
    const auto damaged = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find("the data limit of user DAMAGED for INSP12 cannot be read") !=
               std::string::npos;
    });
    EXPECT_EQ(damaged, 1);
}
