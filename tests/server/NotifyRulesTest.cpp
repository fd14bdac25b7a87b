// Periodic reports that speak only when something matters: the delivery rule
// of each job, taken from its receiver list, decides which runs' notices go
// out; every run is produced and kept, and a periodic run's report and notice
// tell what changed since the run before. Through the real runner, the real
// report program (in reportrun, as the daemon runs it) and the real notices.
#include "server/JobJson.h"
#include "server/JobRequest.h"
#include "server/JobRunner.h"
#include "server/ReportCounterFactory.h"
#include "server/RunChanges.h"
#include "server/SqliteReportStore.h"
#include "server/dmReportCounter.h"
#include "server/http/ViewToken.h"
#include "server/http/WebServer.h"
#include "server/notices/Notifier.h"
#include "server/notices/Receivers.h"

#include "outside/ReportSheet/ReportSheet.h"
#include "platform/core/DateTime.h"

#include "tests/server/CompanyFixture.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qv::Variant;
using reportsheet::ChangeBasis;

// Builds a receiver list with the single receiver R1 and adds the Rule attribute only when `rule`
// is non-empty, so Receivers("") gives the list with no rule at all.
std::string Receivers(const std::string& rule)
{
    return R"(<?xml version="1.0" encoding="GB2312"?><Root)" +
           (rule.empty() ? std::string() : " Rule=\"" + rule + "\"") +
           R"(><R1 ID="QC001" Name="张三" Type="1" Msg="YNN"/></Root>)";
}

// Each case puts an XML receiver list, or a string that is not XML, into the request and checks
// the rule CheckJobRequest derives. A missing attribute, the unknown value "whenever", an empty
// string and "N" all come out as "always".
TEST(NotifyRules, TheRuleRidesOnTheReceiverListWhoseReceiversReadAsBefore)
{
    const struct
    {
        std::string Xml, Rule;
    } cases[] = {
        {Receivers(""), "always"},
        {Receivers("records"), "records"},
        {Receivers("changed"), "changed"},
        {Receivers("nonconforming"), "nonconforming"},
        {Receivers("whenever"), "always"},
        {"", "always"},
        {"N", "always"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Xml);
        Variant request = servertest::SampleRequest();
        // The receiver list travels in field 12 of the request's first row, the same slot AddJob
        // fills in the fixture below.
        request[0][12] = c.Xml;
        EXPECT_EQ(halvex::server::CheckJobRequest(request).NotifyRule, c.Rule);
    }
    // The receivers as the server has always read them: the rule changes
    // nothing of them.
    const auto plain = halvex::server::notices::ParseReceivers(Receivers(""));
    // The same list parsed with and without a Rule attribute must give the same receiver: id,
    // element name and inbox flag.
    const auto ruled = halvex::server::notices::ParseReceivers(Receivers("changed"));
    ASSERT_EQ(ruled.size(), 1u);
    EXPECT_EQ(ruled[0].Id, plain[0].Id);
    EXPECT_EQ(ruled[0].Element, "R1");
    EXPECT_TRUE(ruled[0].Inbox);
}

// Where a run's report finds the rows it is compared with: a path of the
// server's own, told to its own report programs only.
TEST(NotifyRules, OnlyTheServersOwnProgramsLearnWhereThePreviousRowsAre)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    // Both jobs go into one SQLite file at `db`. The periodic job comes from SampleRequest(true)
    // and the one-time job from SampleRequest().
    halvex::server::SqliteReportStore store({db});
    const std::string periodic =
        store.AddJob(halvex::server::CheckJobRequest(servertest::SampleRequest(true)), false);
    const std::string once =
        store.AddJob(halvex::server::CheckJobRequest(servertest::SampleRequest()), false);
    // Each call builds a new counter over its own store connection to the same file. `own` sets
    // OutputRules::MayStore, and that decides whether PreviousRunRows answers or throws, as the
    // last expectation shows.
    const auto server = [&](bool own) {
        halvex::server::OutputRules rules;
        rules.MayStore = own;
        return std::make_shared<halvex::server::dmReportCounter>(
            std::make_unique<halvex::server::SqliteReportStore>(halvex::server::SqliteSettings{db}),
            dir.File("out"), rules);
    };
    // A run is named by the first eight characters of the job id followed by a four-digit run
    // number, the same shape Output builds below. Here it is run 0001 of the periodic job.
    const std::string suffix = periodic.substr(0, 8) + "0001";
    // For the first run of a periodic job the answer is an array whose first element is "first",
    // because there is no earlier run. A one-time job answers an empty string instead.
    const Variant first = server(true)->Call("PreviousRunRows", {periodic, suffix});
    ASSERT_TRUE(first.IsArray()) << first.ToJson();
    EXPECT_EQ(first[0].ToString(), "first");
    EXPECT_EQ(server(true)->Call("PreviousRunRows", {once, suffix}).ToString(), "")
        << "a one-time job is compared with nothing";
    // With MayStore off the call must raise, so a report program that is not the server's own
    // never learns the path.
    EXPECT_THROW(server(false)->Call("PreviousRunRows", {periodic, suffix}), std::exception);
}

// Rows as the report keeps them: category, its name, number, date, item,
// item name, inspected, accepted, rejected, result.
std::vector<std::string> Row(const std::string& number, const std::string& result,
                             const std::string& accepted = "10")
{
    // Rows differ only in number, accepted count and result. E5 with 9 accepted is expected to
    // count as altered rather than new, so a row keeps its identity through its number.
    return {"B1", "制程检验", number, "2026/12/01", "S-300", "螺栓", "10", accepted, "0", result};
}

// The previous rows are E1–E5, and the current ones are E1, E3, E4, E5, E6 and E7. Add answers
// true only for E6 and E7, which are absent before. Traced: 6 records; nonconforming rows are E3,
// E4 and E6, so "Rejected" counts like 不合格. E6 and E7 are new and E2 is gone. E3 and E6 are newly
// nonconforming. E3 (its result) and E5 (its accepted count) are altered.
TEST(NotifyRules, ChangesCountNewGoneAndNewlyNonconformingRows)
{
    servertest::TempDir dir;
    const std::string previous = dir.File("previous.csv");
    {
        // The block ends the writer's life before ReadKeptRows reads the file back.
        reportsheet::CsvWriter csv(previous);
        csv.Row({"类别", "名称", "编号", "日期", "品号", "品名", "检验", "合格", "不合格", "结果"});
        csv.Row(Row("E1", "合格"));
        csv.Row(Row("E2", "不合格")); // gone
        csv.Row(Row("E3", "合格"));   // turns nonconforming
        csv.Row(Row("E4", "Rejected"));
        csv.Row(Row("E5", "合格")); // its values change
        csv.Finish();
    }
    // ChangeBasis::Compared together with the kept rows makes each added row count against the
    // previous run.
    reportsheet::RowComparison comparison(ChangeBasis::Compared,
                                          reportsheet::ReadKeptRows(previous));
    EXPECT_FALSE(comparison.Add(Row("E1", "合格")));
    EXPECT_FALSE(comparison.Add(Row("E3", "不合格")));
    EXPECT_FALSE(comparison.Add(Row("E4", "Rejected")));
    EXPECT_FALSE(comparison.Add(Row("E5", "合格", "9")));
    EXPECT_TRUE(comparison.Add(Row("E6", "不合格")));
    EXPECT_TRUE(comparison.Add(Row("E7", "合格")));
    const auto c = comparison.Result();
    EXPECT_EQ(c.Records, 6);
    EXPECT_EQ(c.Nonconforming, 3);
    EXPECT_EQ(c.New, 2);
    EXPECT_EQ(c.Gone, 1);
    EXPECT_EQ(c.NewNonconforming, 2) << "E3 turned, E6 is new; E4 was nonconforming before";
    EXPECT_EQ(c.Altered, 2);
    EXPECT_TRUE(c.Differs());

    // Feeding back exactly the previous rows must give no difference at all.
    reportsheet::RowComparison same(ChangeBasis::Compared, reportsheet::ReadKeptRows(previous));
    for (const auto& row : {Row("E1", "合格"), Row("E2", "不合格"), Row("E3", "合格"),
                            Row("E4", "Rejected"), Row("E5", "合格")})
        same.Add(row);
    EXPECT_FALSE(same.Result().Differs());
    // With ChangeBasis::PreviousGone and no previous rows, Differs() is true even though no row
    // was added.
    EXPECT_TRUE(reportsheet::RowComparison(ChangeBasis::PreviousGone).Result().Differs())
        << "without the previous rows nothing proves the run unchanged";
}

// A daily job of each rule over category D1, which holds nothing at first.
// Run 1 and 2 find no records; a nonconforming record comes before run 3;
// run 3's kept rows are purged before run 4. The runner that made runs 1 and
// 2 is killed before run 3.
class PeriodicNotices : public ::testing::Test
{
protected:
    // Each test gets a company database and a QVRMA table holding receiver QC001. It also gets an
    // ini that names reports.db as the report database, out as the output folder and erp.db as
    // QVDB. The notices table is created in advance with exactly these columns, so the store opens
    // a ledger it did not make itself.
    void SetUp() override
    {
        servertest::MakeCompanyDatabase(m_dir);
        Erp("CREATE TABLE QVRMA (MA001 TEXT PRIMARY KEY, MA007 TEXT);"
            "INSERT INTO QVRMA VALUES ('QC001','Y')");
        m_ini = m_dir.Write("HalvexS.ini", "[ReportServer]\nDatabase=reports.db\nOutput=out\n"
                                           "[Databases]\nQVDB=erp.db\n");
        m_settings = halvex::server::LoadServerSettings(m_ini);
        // The server's own text follows code page 936. Jobs carry their own ClientCodePage, and
        // the expectations below tie 936, 950 and 437 to simplified Chinese, traditional Chinese
        // and English text.
        m_settings.UICodePage = "936";
        // The notices' ledger as a server of before the rules left it.
        sqlite3* db = nullptr;
        // sqlite3_open creates the report database file if it is missing, so the table exists
        // before any store opens it.
        sqlite3_open(m_settings.Database.Path.c_str(), &db);
        ASSERT_EQ(
            sqlite3_exec(db,
                         "CREATE TABLE notices (notice_key TEXT PRIMARY KEY, job_id TEXT NOT NULL, "
                         "number BIGINT NOT NULL, run_id BIGINT NOT NULL, receiver TEXT NOT NULL, "
                         "receiver_id TEXT NOT NULL, channel TEXT NOT NULL, address TEXT NOT NULL, "
                         "succeeded BIGINT NOT NULL, error TEXT NOT NULL, state TEXT NOT NULL, "
                         "detail TEXT NOT NULL DEFAULT '', attempts BIGINT NOT NULL DEFAULT 0, "
                         "lease_until DOUBLE PRECISION NOT NULL DEFAULT 0, "
                         "updated_at DOUBLE PRECISION NOT NULL)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }

    // Runs SQL on erp.db with a fresh connection each time. Failure stops the test with SQLite's
    // message.
    void Erp(const std::string& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open(m_dir.File("erp.db").c_str(), &db);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Each call opens a new store from the settings, and the caller owns it.
    std::unique_ptr<halvex::server::ReportStore> Store() const
    {
        return halvex::server::OpenReportStore(m_settings);
    }

    // Builds a periodic job from the sample request with this rule's receiver list, output option
    // 3 and the category range D1 to D1. ClientCodePage is set after CheckJobRequest, so the job
    // keeps the client's language and not the request's default.
    std::string AddJob(const std::string& rule, const std::string& codePage)
    {
        Variant request = servertest::SampleRequest(true);
        request[0][12] = Receivers(rule);
        request[0][13] = 3; // the report file and the web page
        request[2][1] = Variant::ArrayOf({"\x04", "D1", "D1"});
        request[2][2] = Variant::ArrayOf({"\x04", "", ""});
        auto job = halvex::server::CheckJobRequest(request);
        job.ClientCodePage = codePage;
        return Store()->AddJob(job, false);
    }

    // Runs what is due on the day of run `number` (daily at 08:05 from
    // 2026-12-13), the report made by reportrun as the daemon makes it.
    void RunDay(int number)
    {
        // Run n is dated 2026-12-(12+n) at 09:00, since 9/24 of a day is nine hours. RunDay(3),
        // for example, runs on 2026-12-15 at 09:00, after that day's 08:05 slot.
        const double now = qv::EncodeDate(2026, 12, 12 + number) + 9.0 / 24;
        halvex::server::notices::NotifierOptions notices;
        notices.Settings = m_settings;
        const auto settings = m_settings;
        // The notifier and the runner each get a factory that opens its own store. The settings
        // are captured by value, so the lambdas hold their own copy.
        notices.Store = [settings] { return halvex::server::OpenReportStore(settings); };
        // Notices are not handed to a background sender, so the inbox can be read as soon as
        // RunDue returns.
        notices.Background = false;
        notices.Now = [now] { return now; };
        halvex::server::RunnerOptions options;
        options.Now = [now] { return now; };
        options.OutputFolder = m_settings.OutputFolder;
        // The notifier is the runner's observer, so every run the runner finishes reaches it.
        options.Observer = std::make_shared<halvex::server::notices::Notifier>(notices);
        // Reports are made by the reportrun program in a child process, with INSP12S_PATH's folder
        // and the output folder, as the daemon makes them.
        halvex::server::JobRunner runner(
            options, [settings] { return halvex::server::OpenReportStore(settings); },
            halvex::server::ChildProcessExecutor(
                {{fs::path(INSP12S_PATH).parent_path().string()}, m_settings.OutputFolder},
                REPORTRUN_PATH));
        // Only jobs due at `now` run. A second call on the same day finds nothing due.
        runner.RunDue();
    }

    // The inbox rows: job -> run -> texts.
    std::map<std::string, std::map<int, std::vector<std::string>>> Inbox()
    {
        // Rows come from erp.db's INBOX table, where the receivers' notices land. The callback
        // files each TEXT under its job id and its RUN number, parsed with stoi.
        std::map<std::string, std::map<int, std::vector<std::string>>> rows;
        sqlite3* db = nullptr;
        sqlite3_open(m_dir.File("erp.db").c_str(), &db);
        sqlite3_exec(
            db, "SELECT JOB_ID, RUN, TEXT FROM INBOX",
            [](void* out, int, char** values, char**) {
                (*static_cast<decltype(rows)*>(out))[values[0]][std::stoi(values[1])].push_back(
                    values[2]);
                // Returning 0 tells sqlite3_exec to go on with the next row.
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(db);
        return rows;
    }

    // The path is folder/job/INSP12 + job + the job's first eight characters + the four-digit run
    // + extension, so run 3 ends in "0003.csv". The eight-byte buffer holds four digits and the
    // terminator.
    std::string Output(const std::string& job, int number, const std::string& extension) const
    {
        char run[8];
        std::snprintf(run, sizeof run, "%04d", number);
        return m_settings.OutputFolder + "/" + job + "/INSP12" + job + job.substr(0, 8) + run +
               extension;
    }

    servertest::TempDir m_dir;
    std::string m_ini;
    halvex::server::ServerSettings m_settings;
};

// One job per rule, run on four days. Under "changed", run 2 stays silent because it finds the
// same empty result as run 1, and run 3 speaks because of its new record. Under "records" and
// "nonconforming", runs 1 and 2 are silent because D1 holds nothing yet.
TEST_F(PeriodicNotices, EachRuleSendsExactlyItsNoticesOnceAndTellsWhatChanged)
{
    // Set for the whole test, so processes started from here inherit it, the report program among
    // them.
    const qvtest::ScopedEnv config("HALVEX_SERVER_INI", m_ini.c_str());
    const std::vector<std::pair<std::string, std::set<int>>> rules = {
        {"always", {1, 2, 3, 4}},
        {"records", {3, 4}},
        {"changed", {1, 3, 4}}, // the first run and a purged one have nothing to compare with
        {"nonconforming", {3, 4}},
    };
    // Submitted from clients of each language.
    const std::map<std::string, std::string> codePages = {
        {"always", "936"}, {"records", "936"}, {"changed", "950"}, {"nonconforming", "437"}};
    std::map<std::string, std::string> jobs;
    for (const auto& [rule, runs] : rules)
        jobs[rule] = AddJob(rule == "always" ? "" : rule, codePages.at(rule));

    // Runs 1 and 2 by a runner that is killed after them.
    int ready[2];
    // The child signals through the pipe after runs 1 and 2, and the parent blocks on read until
    // then. SIGKILL then ends the child without any shutdown code, and runs 3 and 4 come from new
    // runners in this process, so nothing may depend on the first runner ending well.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        RunDay(1);
        RunDay(2);
        const char done = 'x';
        (void)!::write(ready[1], &done, 1);
        // The child only waits, so its end comes from the kill alone.
        for (;;)
            ::pause();
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::kill(first, SIGKILL);
    int status = 0;
    ::waitpid(first, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    // The first record of category D1, in place before run 3.
    Erp("INSERT INTO QMSME VALUES ('E007', '20261214', 'D1', 'R-100', 20, 15, 5, '2')");
    RunDay(3);
    // Without run 3's kept CSV, run 4 finds its previous rows purged and reports that instead of
    // counts.
    for (const auto& [rule, job] : jobs)
        fs::remove(Output(job, 3, ".csv"));
    RunDay(4);
    RunDay(4); // nothing more is due, nothing is sent again

    const auto inbox = Inbox();
    const auto store = Store();
    for (const auto& [rule, runs] : rules) {
        SCOPED_TRACE(rule);
        const std::string& job = jobs[rule];
        // Every rule keeps four runs, silent ones too, and each must end in state "done".
        EXPECT_EQ(store->RunsOf(job).size(), 4u) << "every run is produced and kept";
        for (const auto& run : store->RunsOf(job))
            EXPECT_EQ(run.State, "done") << run.Error;
        // `told` gathers the run numbers that have inbox rows, and each must hold exactly one
        // text.
        std::set<int> told;
        const auto mine = inbox.find(job);
        if (mine != inbox.end())
            for (const auto& [number, texts] : mine->second) {
                told.insert(number);
                EXPECT_EQ(texts.size(), 1u) << "run " << number << " is told once";
            }
        EXPECT_EQ(told, runs);
        // The job's listed form must carry its rule as notifyRule.
        EXPECT_NE(halvex::server::JobLine(store->ListJobs(&job).front())
                      .find("\"notifyRule\":\"" + rule + "\""),
                  std::string::npos);
    }

    // The notices carry the counts, or why there are none.
    const auto& always = inbox.at(jobs["always"]);
    // The four notices of the "always" job, in order: first run, zero counts, one new
    // nonconforming record, previous rows purged.
    EXPECT_NE(always.at(1)[0].find("首次运行，没有可比较的上次运行"), std::string::npos)
        << always.at(1)[0];
    EXPECT_NE(always.at(2)[0].find("新增记录 0，消失记录 0，新增不合格记录 0"), std::string::npos)
        << always.at(2)[0];
    EXPECT_NE(always.at(3)[0].find("新增记录 1，消失记录 0，新增不合格记录 1"), std::string::npos)
        << always.at(3)[0];
    EXPECT_NE(always.at(4)[0].find("上次运行保留的记录已被清除"), std::string::npos)
        << always.at(4)[0];

    // A silent run says why in its job's history.
    std::vector<std::string> history;
    // The silent runs 1 and 2 of the "records" job each leave a history line saying no records and
    // no notice.
    for (const auto& s : store->StatusHistory(jobs["records"]))
        history.push_back(s.Text);
    EXPECT_EQ(history,
              (std::vector<std::string>{"第 1 次：无记录，未通知", "第 2 次：无记录，未通知"}));

    // The job submitted from code page 437 gets its notice in English.
    const std::string english = inbox.at(jobs["nonconforming"]).at(3)[0];
    EXPECT_NE(english.find("Compared with the previous run: new records: 1, records gone: 0, new "
                           "nonconforming records: 1"),
              std::string::npos)
        << english;

    // The report of run 3 ends with its section in the job's language; its
    // web page marks the new row.
    const struct
    {
        const char* Rule;
        const char* Heading;
        const char* NewRecords;
        const char* NewNonconforming;
        const char* FirstRun;
    } languages[] = {
        {"always", "与上次运行相比", "新增记录: 1", "新增不合格记录: 1", "首次运行"},
        {"changed", "與上次運行相比", "新增記錄: 1", "新增不合格記錄: 1", "首次運行"},
        {"nonconforming", "Compared with the previous run", "New records: 1",
         "New nonconforming records: 1", "First run"},
    };
    // For the jobs from code pages 936, 950 and 437: run 3's PDF carries the heading in that
    // language. Its HTML marks exactly one row as new, the row holding E007, together with both
    // counts. Run 1's HTML says it was the first run.
    for (const auto& l : languages) {
        SCOPED_TRACE(l.Rule);
        const std::string& job = jobs[l.Rule];
        const std::string pdf = servertest::PdfText(Output(job, 3, ".pdf"));
        EXPECT_NE(pdf.find(l.Heading), std::string::npos) << pdf;
        std::ifstream in(Output(job, 3, ".html"));
        const std::string html((std::istreambuf_iterator<char>(in)), {});
        const auto marked = html.find("<tr class=\"new\"");
        ASSERT_NE(marked, std::string::npos) << html;
        EXPECT_NE(html.find("E007", marked), std::string::npos);
        EXPECT_EQ(html.find("<tr class=\"new\"", marked + 1), std::string::npos) << "one new row";
        EXPECT_NE(html.find(l.NewRecords), std::string::npos);
        EXPECT_NE(html.find(l.NewNonconforming), std::string::npos);
        std::ifstream firstIn(Output(job, 1, ".html"));
        const std::string firstHtml((std::istreambuf_iterator<char>(firstIn)), {});
        EXPECT_NE(firstHtml.find(l.FirstRun), std::string::npos);
        // When HALVEX_SCREENSHOTS names a folder, run 3's PDF is copied there, named by its code
        // page.
        if (const char* folder = std::getenv("HALVEX_SCREENSHOTS"))
            fs::copy_file(Output(job, 3, ".pdf"),
                          std::string(folder) + "/notify-changes-report-" + codePages.at(l.Rule) +
                              ".pdf",
                          fs::copy_options::overwrite_existing);
    }

    // The web report view serves run 3 with its new row marked.
    halvex::server::http::WebServerOptions web;
    // A web server over the same store and output folder, with its log discarded.
    const auto settings = m_settings;
    web.Store = [settings] { return halvex::server::OpenReportStore(settings); };
    web.OutputFolder = m_settings.OutputFolder;
    web.Log = [](const std::string&) {};
    halvex::server::http::WebServer server(web);
    server.Start();
    const std::string& job = jobs["changed"];
    // The token is made from the key kept in the output folder, for this job's record.
    const std::string token = halvex::server::http::ViewTokenKey::InFolder(m_settings.OutputFolder)
                                  .TokenFromNow(job, *store->FindJob(job));
    httplib::Client client("127.0.0.1", server.Port());
    // MainTable names run 0003 in the same way Output names its files, asked with the traditional
    // Chinese culture.
    const auto page = client.Get(("/Server/ReportView.aspx?UserID=DS&CompanyID=01&DbName=QVDB"
                                  "&Culture=zh-CHT&ReportID=INSP12&ExtName=&MainTable=INSP12" +
                                  job + job.substr(0, 8) + "0003&IsPageBreak='N'&Token=" + token)
                                     .c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200) << page->body;
    const auto row = page->body.find("<tr class=\"new\"");
    ASSERT_NE(row, std::string::npos) << page->body;
    EXPECT_NE(page->body.find("E007", row), std::string::npos);
    // The page must also carry the tr.new style rule, or the mark would not show.
    EXPECT_NE(page->body.find("tr.new td{background"), std::string::npos)
        << "its style comes along";
}

} // namespace
