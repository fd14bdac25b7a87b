// The stores behind the report server: what every store does, run against
// SQLite and PostgreSQL alike, then what is each store's own.
#include "server/PostgresReportStore.h"
#include "server/ReportCounterFactory.h"
#include "server/SqliteReportStore.h"

#include "tests/server/PostgresTestServer.h"
#include "tests/server/ServerTestSupport.h"

#include <pqxx/pqxx>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using halvex::server::EStoreError;
using halvex::server::PostgresReportStore;
using halvex::server::ReportStore;
using halvex::server::SqliteReportStore;
using servertest::StoreKind;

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
    SqliteReportStore({path}).SaveScheme({"甲", "DS", "INSP12", "p", "v", "20261212"}, false);
    EXPECT_EQ(UserVersion(path), SqliteReportStore::kSchemaVersion);
    EXPECT_EQ(SqliteReportStore({path}).LoadSchemes("DS", "INSP12").size(), 1u) << "reopening keeps the data";

    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    try {
        SqliteReportStore store({path});
        ADD_FAILURE() << "opened a database of a newer schema";
    } catch (const EStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("schema version 99, newer than this server's " +
                                             std::to_string(SqliteReportStore::kSchemaVersion)),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(SqliteReportStore({""}), EStoreError);
    EXPECT_THROW(SqliteReportStore({dir.File("x.db"), 1000, "OFF"}), EStoreError) << "unknown synchronous setting";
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

    SqliteReportStore store({path});
    EXPECT_EQ(UserVersion(path), SqliteReportStore::kSchemaVersion);
    const auto schemes = store.LoadSchemes("DS", "INSP12");
    ASSERT_EQ(schemes.size(), 2u);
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
        // Stored before the client's language was kept: produced in the
        // server's.
        EXPECT_EQ(jobs[i].Job.ClientCodePage, "");
        // Stored before notices had rules: told of every run.
        EXPECT_EQ(jobs[i].Job.NotifyRule, "always");
    }
    EXPECT_EQ(jobs[3].Job.CycleJson, "[0,\"1\"]");
    EXPECT_EQ(jobs[4].Job.Computer, "WS-07");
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
    EXPECT_EQ(second->Attempt, 1);
    // Claiming it again once its lease has ended is its second attempt.
    auto again = store.ClaimDueJob("r2", 46004.2, 46004.3);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->JobId, "20261210000002");
    EXPECT_EQ(again->Attempt, 2);
}

namespace {

// A fresh database per test; Open gives another connection to it, as another
// server object or runner has.
class ReportStoreTest : public ::testing::TestWithParam<StoreKind>
{
protected:
    void SetUp() override
    {
        if (GetParam() == StoreKind::Postgres) {
            SKIP_WITHOUT_POSTGRES();
            settings.Database.Path = servertest::PostgresTestServer::Instance().NewDatabase();
        } else {
            settings.Database = {dir.File("reports.db"), 10'000, "NORMAL"};
        }
    }
    std::unique_ptr<ReportStore> Open() { return halvex::server::OpenReportStore(settings); }

    servertest::TempDir dir;
    halvex::server::ServerSettings settings;
};

} // namespace

TEST_P(ReportStoreTest, JobIdentificationsCountUpWithinTheDay)
{
    auto opened = Open();
    ReportStore& store = *opened;
    halvex::server::JobRecord job;
    job.ProgramCode = "INSP12";
    job.ClientCodePage = "950";
    job.NotifyRule = "nonconforming";
    const std::string first = store.AddJob(job, false);
    const std::string second = store.AddJob(job, true);
    EXPECT_EQ(first.substr(0, 8), second.substr(0, 8));
    EXPECT_EQ(store.FindJob(first)->ClientCodePage, "950") << "the client's language is kept";
    EXPECT_EQ(store.ListJobs(&first)[0].Job.NotifyRule, "nonconforming");
    EXPECT_EQ(std::stoll(second.substr(8)), std::stoll(first.substr(8)) + 1);
    EXPECT_TRUE(store.UpdateJobStatus(first, "running", 46000.5));
    EXPECT_FALSE(store.UpdateJobStatus("20000101000001", "running", 46000.5));
    EXPECT_TRUE(store.UpdateJobStatus(first, "done", 46000.6));
    const auto history = store.StatusHistory(first);
    ASSERT_EQ(history.size(), 2u) << "every status is kept";
    EXPECT_EQ(history[0].Text, "running");
    EXPECT_EQ(history[1].Text, "done");
}

TEST_P(ReportStoreTest, ARunHoldsItsJobUntilItsLeaseEnds)
{
    auto openedOne = Open();
    auto openedTwo = Open();
    ReportStore& one = *openedOne;
    ReportStore& two = *openedTwo;
    halvex::server::JobRecord job;
    job.ProgramCode = "INSP12";
    const std::string id = one.AddJob(job, false);
    const std::string direct = one.AddJob(job, true);
    const double now = qv::Now() + 1;

    const auto first = one.ClaimDueJob("one", now, now + 0.01);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->JobId, id);
    EXPECT_EQ(first->Attempt, 1);
    EXPECT_FALSE(two.ClaimDueJob("two", now, now + 0.01))
        << "a leased job and a direct run are not due";

    // The first runner stops answering; after its lease the job is run again
    // for the same moment, and the late first run changes nothing.
    const auto second = two.ClaimDueJob("two", now + 0.02, now + 0.03);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Number, first->Number);
    EXPECT_EQ(second->Attempt, 2) << "the abandoned claim counts";
    EXPECT_FALSE(one.RenewLease(*first, now + 0.05));
    one.RecordOutput(id, "report.pdf", 100, now + 0.021);
    one.FinishRun(*first, true, "", now + 0.022, 0, 0);
    EXPECT_EQ(one.ListJobs(&id)[0].State, "running");
    two.FinishRun(*second, false, "no printer", now + 0.025, 0, 0);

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
    EXPECT_EQ(one.RerunJob(id, now + 0.03), halvex::server::RerunOutcome::StillActive);
    const auto third = one.ClaimDueJob("one", now + 0.03, now + 0.04);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->Once);
    EXPECT_EQ(third->Attempt, 1) << "an ended run's attempts are not carried over";
    one.FinishRun(*third, true, "", now + 0.035, now + 7, 0);
    EXPECT_EQ(one.ListJobs(&id)[0].State, "done") << "a rerun runs once, whatever comes next";
    EXPECT_EQ(one.ListJobs(&id)[0].RunsDone, 1);
    EXPECT_EQ(one.StatusHistory(id).back().Text, "queued again");
}

TEST_P(ReportStoreTest, APeriodicJobWaitsForItsNextMomentAndCanBeCancelled)
{
    auto opened = Open();
    ReportStore& store = *opened;
    halvex::server::JobRecord job;
    job.Periodic = true;
    job.GenerationMode = 2;
    job.StartAt = 46000.25;
    const std::string id = store.AddJob(job, false);
    EXPECT_FALSE(store.ClaimDueJob("r", 46000.2, 46000.3));
    EXPECT_DOUBLE_EQ(store.NextDueMoment(), 46000.25);
    const auto run = store.ClaimDueJob("r", 46000.25, 46000.3);
    ASSERT_TRUE(run);
    store.FinishRun(*run, false, "boom", 46000.26, 46007.25, 0);
    const auto info = store.ListJobs(&id)[0];
    EXPECT_EQ(info.State, "periodic") << "a failed run does not end the schedule";
    EXPECT_DOUBLE_EQ(info.NextRunAt, 46007.25);
    EXPECT_EQ(info.RunsDone, 1);
    EXPECT_EQ(store.CancelJob(id, 46001), halvex::server::CancelOutcome::Cancelled);
    EXPECT_FALSE(store.ClaimDueJob("r", 46100, 46100.1));
    EXPECT_EQ(store.CancelJob("20000101000001", 46001), halvex::server::CancelOutcome::NotFound);
}

TEST_P(ReportStoreTest, TwoRunnersNeverClaimTheSameJob)
{
    {
        const auto store = Open();
        for (int i = 0; i < 60; ++i)
            store->AddJob({}, false);
    }
    std::vector<std::string> claimed[2];
    std::thread runners[2];
    for (int r = 0; r < 2; ++r)
        runners[r] = std::thread([&, r] {
            const auto store = Open();
            const double now = qv::Now() + 1;
            while (const auto run = store->ClaimDueJob("r" + std::to_string(r), now, now + 1)) {
                claimed[r].push_back(run->JobId);
                store->FinishRun(*run, true, "", now, 0, 0);
            }
        });
    for (auto& t : runners)
        t.join();
    std::set<std::string> all(claimed[0].begin(), claimed[0].end());
    all.insert(claimed[1].begin(), claimed[1].end());
    EXPECT_EQ(all.size(), 60u);
    EXPECT_EQ(claimed[0].size() + claimed[1].size(), 60u);
}

TEST_P(ReportStoreTest, SubmissionsAtOnceGetEveryNumberOfTheDayOnce)
{
    constexpr int kThreads = 8;
    constexpr int kJobsEach = 25;
    std::vector<std::string> ids[kThreads];
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            const auto store = Open();
            for (int j = 0; j < kJobsEach; ++j)
                ids[i].push_back(store->AddJob({}, j % 2 == 1));
        });
    for (auto& t : threads)
        t.join();
    std::vector<long long> numbers;
    for (const auto& list : ids)
        for (const std::string& id : list) {
            ASSERT_EQ(id.size(), 14u) << id;
            EXPECT_EQ(id.substr(0, 8), ids[0][0].substr(0, 8));
            numbers.push_back(std::stoll(id.substr(8)));
        }
    std::sort(numbers.begin(), numbers.end());
    std::vector<long long> expected(kThreads * kJobsEach);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<long long>(i) + 1;
    EXPECT_EQ(numbers, expected) << "unique and without gaps";
    EXPECT_EQ(Open()->ListJobs().size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(BothStores, ReportStoreTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& param) { return servertest::StoreKindName(param.param); });

namespace {

class PostgresReportStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_POSTGRES();
        address = servertest::PostgresTestServer::Instance().NewDatabase();
    }
    std::string Name() const { return address.substr(address.rfind('/') + 1); }

    std::string address;
};

} // namespace

TEST_F(PostgresReportStoreTest, CreatesAVersionedSchemaOnceAndRefusesANewerOne)
{
    {
        // Servers starting together: one creates the schema, none fails.
        std::vector<std::thread> servers;
        std::atomic<int> failures{0};
        for (int i = 0; i < 4; ++i)
            servers.emplace_back([&] {
                try {
                    PostgresReportStore store(address);
                } catch (const std::exception&) {
                    ++failures;
                }
            });
        for (auto& t : servers)
            t.join();
        EXPECT_EQ(failures, 0);
    }
    PostgresReportStore({address}).SaveScheme({"甲", "DS", "INSP12", "p", "v", "20261212"}, false);
    pqxx::connection db(address);
    EXPECT_EQ(pqxx::work(db).exec("SELECT version FROM report_schema")[0][0].as<int>(),
              PostgresReportStore::kSchemaVersion);
    EXPECT_EQ(PostgresReportStore(address).LoadSchemes("DS", "INSP12").size(), 1u) << "reopening keeps the data";
    {
        pqxx::work t(db);
        t.exec("UPDATE report_schema SET version = 99");
        t.commit();
    }
    try {
        PostgresReportStore store(address);
        ADD_FAILURE() << "opened a database of a newer schema";
    } catch (const EStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("schema version 99, newer than this server's " +
                                             std::to_string(PostgresReportStore::kSchemaVersion)),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(PostgresReportStore(""), EStoreError);
    const std::string unreachable = "postgresql://postgres:secret@127.0.0.1:1/nothing";
    try {
        PostgresReportStore store(unreachable);
        ADD_FAILURE() << "connected to nothing";
    } catch (const EStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("postgresql://postgres:***@127.0.0.1:1/nothing"), std::string::npos)
            << e.what();
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << "no password in messages";
    }
}

TEST_F(PostgresReportStoreTest, AVersion1SchemaGainsTheAttemptCountKeepingItsJobs)
{
    halvex::server::JobRecord job;
    job.ProgramCode = "INSP12";
    const std::string id = PostgresReportStore(address).AddJob(job, false);
    {
        // The schema as a server of version 1 left it.
        pqxx::connection db(address);
        pqxx::work t(db);
        t.exec("ALTER TABLE jobs DROP COLUMN attempts");
        t.exec("ALTER TABLE jobs DROP COLUMN client_code_page");
        t.exec("ALTER TABLE jobs DROP COLUMN notify_rule");
        t.exec("UPDATE report_schema SET version = 1");
        t.commit();
    }
    PostgresReportStore store(address);
    ASSERT_EQ(store.ListJobs(&id).size(), 1u);
    EXPECT_EQ(store.ListJobs(&id)[0].Job.NotifyRule, "always") << "told of every run, as before";
    const double now = qv::Now() + 1;
    const auto first = store.ClaimDueJob("one", now, now + 0.01);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->JobId, id);
    EXPECT_EQ(first->Attempt, 1);
    const auto second = store.ClaimDueJob("two", now + 0.02, now + 0.03);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Attempt, 2);
}

TEST_F(PostgresReportStoreTest, ALostConnectionFailsTheCallInProgressAndTheNextOneConnectsAgain)
{
    PostgresReportStore store(address);
    const std::string first = store.AddJob({}, false);

    // Lost between calls: the next call connects again and is answered.
    servertest::PostgresTestServer::Instance().DropConnections(Name());
    const std::string second = store.AddJob({}, false);
    EXPECT_EQ(std::stoll(second.substr(8)), std::stoll(first.substr(8)) + 1);

    // Lost while a submission waits for the day's number: the submission
    // fails, nothing of it is kept, and the numbers go on without a gap.
    pqxx::connection holder(address);
    pqxx::work holding(holder);
    holding.exec("SELECT * FROM job_days FOR UPDATE");
    std::string failure;
    std::thread submitter([&] {
        try {
            store.AddJob({}, false);
        } catch (const EStoreError& e) {
            failure = e.what();
        }
    });
    pqxx::connection admin(address);
    ASSERT_TRUE(servertest::WaitFor([&] {
        return pqxx::nontransaction(admin)
                   .exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                         "datname = current_database() AND wait_event_type = 'Lock'")
                   .size() == 1;
    }));
    submitter.join();
    holding.abort();
    EXPECT_NE(failure.find("was lost"), std::string::npos) << failure;
    EXPECT_EQ(store.ListJobs().size(), 2u);
    const std::string third = store.AddJob({}, false);
    EXPECT_EQ(std::stoll(third.substr(8)), std::stoll(second.substr(8)) + 1);
}
