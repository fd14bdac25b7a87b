/*
 * Tests the SQLite report store against real database files in a temporary folder: schema
 * versioning and migration from the first schema, job numbering, status history, claiming under
 * leases, reruns, cancellation and periodic rescheduling. Several store objects opened on one file
 * stand for separate servers sharing a queue, and UserVersion reads the schema number through its
 * own raw connection. Moments passed to the store are day numbers with fractions, so a lease of
 * 0.01 lasts about 14.4 minutes. ClaimDueJob takes the runner name, the moment used to judge what
 * is due, and the moment the lease ends.
 */
#include "server/SqliteReportStore.h"

#include "tests/server/ServerTestSupport.h"

#include <sqlite3.h>

#include <set>
#include <thread>

using halvex::server::EStoreError;
using halvex::server::SqliteReportStore;

namespace {

int UserVersion(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    const int version = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return version;
}

} // namespace

TEST(SqliteReportStore, CreatesAVersionedDatabaseAndRefusesANewerOne)
{
    servertest::TempDir dir;
    const std::string path = dir.File("a/b/reports.db");
    // The temporary store is destroyed at the end of the statement, closing its database before
    // UserVersion reads it; the folders a/b do not exist beforehand, so opening must create them.
    SqliteReportStore({path}).SaveScheme({"甲", "DS", "INSP12", "p", "v", "20261212"}, false);
    EXPECT_EQ(UserVersion(path), SqliteReportStore::kSchemaVersion);
    EXPECT_EQ(SqliteReportStore({path}).LoadSchemes("DS", "INSP12").size(), 1u) << "reopening keeps the data";

    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Raising user_version past kSchemaVersion makes the file look written by a newer server;
    // opening must then throw with a message naming both numbers.
    sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    try {
        SqliteReportStore store({path});
        ADD_FAILURE() << "opened a database of a newer schema";
    } catch (const EStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("schema version 99, newer than this server's 2"),
                  std::string::npos)
            << e.what();
    }
    // An empty path is refused, and so is a third settings field that is not a known synchronous
    // mode.
    EXPECT_THROW(SqliteReportStore({""}), EStoreError);
    EXPECT_THROW(SqliteReportStore({dir.File("x.db"), 1000, "OFF"}), EStoreError) << "unknown synchronous setting";
}

TEST(SqliteReportStore, JobIdentificationsCountUpWithinTheDay)
{
    servertest::TempDir dir;
    SqliteReportStore store({dir.File("reports.db")});
    halvex::server::JobRecord job;
    job.ProgramCode = "INSP12";
    // The second job, added with true, draws from the same counter: both ids share their first
    // eight characters, and the rest, read as a number, rises by one.
    const std::string first = store.AddJob(job, false);
    const std::string second = store.AddJob(job, true);
    EXPECT_EQ(first.substr(0, 8), second.substr(0, 8));
    EXPECT_EQ(std::stoll(second.substr(8)), std::stoll(first.substr(8)) + 1);
    EXPECT_TRUE(store.UpdateJobStatus(first, "running", 46000.5));
    // An id with no job gives false rather than creating a row.
    EXPECT_FALSE(store.UpdateJobStatus("20000101000001", "running", 46000.5));
    EXPECT_TRUE(store.UpdateJobStatus(first, "done", 46000.6));
    const auto history = store.StatusHistory(first);
    ASSERT_EQ(history.size(), 2u) << "every status is kept";
    EXPECT_EQ(history[0].Text, "running");
    EXPECT_EQ(history[1].Text, "done");
}

namespace {

// The first released schema, as databases written by earlier servers hold it.
constexpr const char* kVersion1Database = R"sql(
CREATE TABLE schemes (ncondition TEXT NOT NULL, creator TEXT NOT NULL, programme TEXT NOT NULL,
  scondition TEXT NOT NULL, vcondition TEXT NOT NULL, create_date TEXT NOT NULL,
  PRIMARY KEY (creator, programme, ncondition)) WITHOUT ROWID;
CREATE TABLE jobs (job_id TEXT PRIMARY KEY, program_code TEXT NOT NULL, company_code TEXT NOT NULL,
  user_code TEXT NOT NULL, company_db TEXT NOT NULL, built_at REAL NOT NULL, server_progid TEXT NOT NULL,
  program_kind TEXT NOT NULL, generation_mode INTEGER NOT NULL, start_at REAL NOT NULL, receivers TEXT NOT NULL,
  output_types INTEGER NOT NULL, periodic INTEGER NOT NULL, daily_time TEXT NOT NULL, cycle_json TEXT NOT NULL,
  range_json TEXT NOT NULL, dynamic_json TEXT NOT NULL, request_json TEXT NOT NULL, direct_run INTEGER NOT NULL,
  computer TEXT NOT NULL, status_text TEXT NOT NULL DEFAULT '', status_at REAL, created_at REAL NOT NULL);
CREATE TABLE job_days (day TEXT PRIMARY KEY, last_seq INTEGER NOT NULL);
CREATE TABLE rights (company_db TEXT NOT NULL, user_code TEXT NOT NULL, program_code TEXT NOT NULL,
  rights TEXT NOT NULL, text2 TEXT NOT NULL, text3 TEXT NOT NULL, data_limit TEXT NOT NULL,
  limit_items TEXT NOT NULL, PRIMARY KEY (company_db, user_code, program_code));
INSERT INTO schemes VALUES ('月报', 'DS', 'INSP12', 'sp01.Value;', 'A', '20261201');
INSERT INTO schemes VALUES ('周报', 'DS', 'INSP12', 'sp02.Value;', 'B', '20261202');
INSERT INTO job_days VALUES ('20261210', 5);
INSERT INTO jobs VALUES ('20261210000001', 'INSP12', '01', 'DS', 'QVDB', 46000, 'INSP12S.Class1', 'R', 0, 46001,
  '', 1, 0, '', '', '', '', '[1]', 0, '', '', NULL, 46001.5);
INSERT INTO jobs VALUES ('20261210000002', 'INSP12', '01', 'DS', 'QVDB', 46000, 'INSP12S.Class1', 'R', 1, 46001,
  '', 3, 0, '', '', '', '', '[2]', 0, '', 'printing', 46001.7, 46001.6);
INSERT INTO jobs VALUES ('20261210000003', 'INSP12', '01', 'DS', 'QVDB', 46000, 'INSP12S.Class1', 'R', 2, 46005.25,
  '', 1, 0, '', '', '', '', '[3]', 0, '', '', NULL, 46001.7);
INSERT INTO jobs VALUES ('20261210000004', 'INSP12', '01', 'DS', 'QVDB', 46000, 'INSP12S.Class1', 'r', 2, 46003.3,
  '', 1, 1, '08:00', '[0,"1"]', '["20261213",0]', '[0]', '[4]', 0, '', '', NULL, 46001.8);
INSERT INTO jobs VALUES ('20261210000005', 'INSP12', '01', 'DS', 'QVDB', 46000, 'INSP12S.Class1', 'R', 1, 46001,
  '', 1, 0, '', '', '', '', '[5]', 1, 'WS-07', 'shown', 46002, 46001.9);
PRAGMA user_version = 1;
)sql";

} // namespace

TEST(SqliteReportStore, AVersion1DatabaseMovesForwardLosingNothing)
{
    servertest::TempDir dir;
    const std::string path = dir.File("old.db");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, kVersion1Database, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    // Opening runs the migration from user_version 1 to 2 on the rows written by the raw SQL
    // above.
    SqliteReportStore store({path});
    EXPECT_EQ(UserVersion(path), 2);
    const auto schemes = store.LoadSchemes("DS", "INSP12");
    ASSERT_EQ(schemes.size(), 2u);
    // The test expects the scheme that was inserted first to sit at index 1.
    EXPECT_EQ(schemes[1].Name, "月报");
    EXPECT_EQ(schemes[1].Properties, "sp01.Value;");

    // Every job keeps its fields and gets the state its generation mode gives;
    // the status text becomes the first entry of its history.
    struct Expected
    {
        const char* Id;
        const char* State;
        double NextRunAt;
    };
    // Traced from the old rows: the mode 0 and mode 1 jobs become queued with their created_at,
    // 46001.5 and 46001.6, as NextRunAt, not their start_at of 46001; the mode 2 job is due at its
    // start_at 46005.25; the periodic job keeps start_at 46003.3; the job with direct_run 1
    // becomes direct with 0.
    const Expected expected[] = {{"20261210000001", "queued", 46001.5},
                                 {"20261210000002", "queued", 46001.6},
                                 {"20261210000003", "due", 46005.25},
                                 {"20261210000004", "periodic", 46003.3},
                                 {"20261210000005", "direct", 0}};
    const auto jobs = store.ListJobs();
    ASSERT_EQ(jobs.size(), std::size(expected));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(expected[i].Id);
        EXPECT_EQ(jobs[i].JobId, expected[i].Id);
        EXPECT_EQ(jobs[i].State, expected[i].State);
        EXPECT_DOUBLE_EQ(jobs[i].NextRunAt, expected[i].NextRunAt);
        EXPECT_EQ(jobs[i].Job.RequestJson, "[" + std::to_string(i + 1) + "]");
    }
    EXPECT_EQ(jobs[3].Job.CycleJson, "[0,\"1\"]");
    EXPECT_EQ(jobs[4].Job.Computer, "WS-07");
    // Only the job with a non-empty status_text has a history, and its single entry is that text.
    const auto history = store.StatusHistory("20261210000002");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].Text, "printing");

    // The mode-1 job comes first, then the queue in submission order.
    auto first = store.ClaimDueJob("r1", 46004, 46004.1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->JobId, "20261210000002");
    auto second = store.ClaimDueJob("r1", 46004, 46004.1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->JobId, "20261210000001");
}

TEST(SqliteReportStore, ARunHoldsItsJobUntilItsLeaseEnds)
{
    servertest::TempDir dir;
    const std::string path = dir.File("reports.db");
    // Two store objects on one file act as two servers sharing the queue.
    SqliteReportStore one({path});
    SqliteReportStore two({path});
    halvex::server::JobRecord job;
    job.ProgramCode = "INSP12";
    const std::string id = one.AddJob(job, false);
    const std::string direct = one.AddJob(job, true);
    // Adding a day to now makes the jobs just added count as due.
    const double now = qv::Now() + 1;

    const auto first = one.ClaimDueJob("one", now, now + 0.01);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->JobId, id);
    // The first job is leased until now + 0.01, and the other was added as a direct run, which
    // claims skip.
    EXPECT_FALSE(two.ClaimDueJob("two", now, now + 0.01))
        << "a leased job and a direct run are not due";

    // The first runner stops answering; after its lease the job is run again
    // for the same moment, and the late first run changes nothing.
    const auto second = two.ClaimDueJob("two", now + 0.02, now + 0.03);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Number, first->Number);
    // Renewal fails for the runner whose lease was taken over, and its FinishRun leaves the job
    // running under the second lease.
    EXPECT_FALSE(one.RenewLease(*first, now + 0.05));
    // RecordOutput is given only the job id, and the output is expected on the run that holds the
    // job now.
    one.RecordOutput(id, "report.pdf", 100, now + 0.021);
    one.FinishRun(*first, true, "", now + 0.022, 0, 0);
    EXPECT_EQ(one.ListJobs(&id)[0].State, "running");
    two.FinishRun(*second, false, "no printer", now + 0.025, 0, 0);

    // The superseded run stays listed but does not count in RunsDone; the failed run does.
    auto runs = one.RunsOf(id);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].State, "superseded");
    EXPECT_EQ(runs[1].State, "failed");
    EXPECT_EQ(runs[1].Error, "no printer");
    EXPECT_EQ(runs[1].Outputs, std::vector<std::string>{"report.pdf"});
    EXPECT_EQ(one.ListJobs(&id)[0].State, "failed");
    EXPECT_EQ(one.ListJobs(&id)[0].RunsDone, 1);

    // An ended job can be run once more; a direct run never.
    EXPECT_EQ(one.CancelJob(id, now), halvex::server::CancelOutcome::AlreadyEnded);
    EXPECT_EQ(one.RerunJob(direct, now), halvex::server::RerunOutcome::Direct);
    EXPECT_EQ(one.RerunJob(id, now + 0.03), halvex::server::RerunOutcome::Queued);
    // A second rerun while the first is still queued is refused as StillActive.
    EXPECT_EQ(one.RerunJob(id, now + 0.03), halvex::server::RerunOutcome::StillActive);
    const auto third = one.ClaimDueJob("one", now + 0.03, now + 0.04);
    ASSERT_TRUE(third);
    // Once marks a claim that came from a rerun; finishing it with a next moment of now + 7 still
    // ends the job as done, with RunsDone unchanged.
    EXPECT_TRUE(third->Once);
    one.FinishRun(*third, true, "", now + 0.035, now + 7, 0);
    EXPECT_EQ(one.ListJobs(&id)[0].State, "done") << "a rerun runs once, whatever comes next";
    EXPECT_EQ(one.ListJobs(&id)[0].RunsDone, 1);
    EXPECT_EQ(one.StatusHistory(id).back().Text, "queued again");
}

TEST(SqliteReportStore, APeriodicJobWaitsForItsNextMomentAndCanBeCancelled)
{
    servertest::TempDir dir;
    SqliteReportStore store({dir.File("reports.db")});
    halvex::server::JobRecord job;
    job.Periodic = true;
    job.GenerationMode = 2;
    // StartAt 46000.25 is the first due moment: a claim at 46000.2 finds nothing, and
    // NextDueMoment reports 46000.25.
    job.StartAt = 46000.25;
    const std::string id = store.AddJob(job, false);
    EXPECT_FALSE(store.ClaimDueJob("r", 46000.2, 46000.3));
    EXPECT_DOUBLE_EQ(store.NextDueMoment(), 46000.25);
    const auto run = store.ClaimDueJob("r", 46000.25, 46000.3);
    ASSERT_TRUE(run);
    // The fifth argument is the next moment: 46007.25 is seven days on, and the job keeps it even
    // though this run failed.
    store.FinishRun(*run, false, "boom", 46000.26, 46007.25, 0);
    const auto info = store.ListJobs(&id)[0];
    EXPECT_EQ(info.State, "periodic") << "a failed run does not end the schedule";
    EXPECT_DOUBLE_EQ(info.NextRunAt, 46007.25);
    EXPECT_EQ(info.RunsDone, 1);
    // Cancelling a live periodic job gives Cancelled, after which no later claim returns it.
    EXPECT_EQ(store.CancelJob(id, 46001), halvex::server::CancelOutcome::Cancelled);
    EXPECT_FALSE(store.ClaimDueJob("r", 46100, 46100.1));
    EXPECT_EQ(store.CancelJob("20000101000001", 46001), halvex::server::CancelOutcome::NotFound);
}

TEST(SqliteReportStore, TwoRunnersNeverClaimTheSameJob)
{
    servertest::TempDir dir;
    const std::string path = dir.File("reports.db");
    {
        // The block closes the seeding store before the runners open theirs; each thread uses its
        // own store object and connection.
        SqliteReportStore store({path, 10'000, "NORMAL"});
        for (int i = 0; i < 60; ++i)
            store.AddJob({}, false);
    }
    std::vector<std::string> claimed[2];
    std::thread runners[2];
    for (int r = 0; r < 2; ++r)
        runners[r] = std::thread([&, r] {
            SqliteReportStore store({path, 10'000, "NORMAL"});
            const double now = qv::Now() + 1;
            // Each runner claims until nothing is due; the set of ids having 60 members shows none
            // was missed, and a total of 60 shows none was claimed twice.
            while (const auto run = store.ClaimDueJob("r" + std::to_string(r), now, now + 1)) {
                claimed[r].push_back(run->JobId);
                store.FinishRun(*run, true, "", now, 0, 0);
            }
        });
    for (auto& t : runners)
        t.join();
    std::set<std::string> all(claimed[0].begin(), claimed[0].end());
    all.insert(claimed[1].begin(), claimed[1].end());
    EXPECT_EQ(all.size(), 60u);
    EXPECT_EQ(claimed[0].size() + claimed[1].size(), 60u);
}
