// Report production end to end: the product's form in a scripted halvex
// session submits a job to be produced now, the shell's report server runs
// INSP12S.so on the sample database, and the PDF (read back with pdftotext)
// and the web page hold exactly the records the conditions allow.
#include "host/Sqlite.h"
#include "tests/host/RunHalvex.h"
#include "tests/server/CompanyFixture.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace fs = std::filesystem;
using hosttest::RunResult;

namespace {

class Production : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const RunResult init = hosttest::Run({HALVEX_PATH, "init", "--home", home});
        ASSERT_EQ(init.Status, 0) << init.Err;
        const fs::path link = fs::path(home) / "C_PKG/INSP12C.so";
        fs::remove(link);
        fs::create_symlink(PRODUCT_PLUGIN, link);
    }

    // Runs the form with these lines between opening it and OK, choosing
    // "produce now" and both the report file and the web page; the job's
    // identification.
    std::string Produce(const std::string& lines)
    {
        const std::string file = folder.Write("script.jsonl", R"({"do":"open","program":"INSP12"}
)" + lines + R"({"do":"click","on":"rdoRealTime"}
{"do":"click","on":"chkHTML"}
{"do":"answer","button":"OK"}
{"do":"click","on":"btnOk"}
{"do":"wait","ms":1500}
)");
        last = hosttest::Run({HALVEX_PATH, "--home", home, "--script", file});
        EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
        halvex::host::SqliteDb store(home + "/reportcounter.db",
                                     halvex::host::SqliteDb::Mode::ReadOnly);
        halvex::host::SqliteStatement s(
            store, "SELECT job_id, state FROM jobs ORDER BY job_id DESC LIMIT 1");
        if (!s.Step())
            return {};
        EXPECT_EQ(s.Text(1), "done") << last.Out << last.Err;
        return s.Text(0);
    }

    // The inspection numbers of the sample database that a condition allows.
    std::set<std::string> Expected(const std::string& where)
    {
        halvex::host::SqliteDb erp(home + "/erp.db", halvex::host::SqliteDb::Mode::ReadOnly);
        halvex::host::SqliteStatement s(erp, "SELECT ME001 FROM QMSME WHERE " + where);
        std::set<std::string> numbers;
        while (s.Step())
            numbers.insert(s.Text(0));
        return numbers;
    }

    static std::set<std::string> Numbers(const std::string& text)
    {
        std::set<std::string> found;
        const std::regex number("\\b(Q[0-9]{5})\\b");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
             it != std::sregex_iterator(); ++it)
            found.insert((*it)[1]);
        return found;
    }

    // The PDF's text and the web page of a job's first run.
    std::pair<std::string, std::string> Outputs(const std::string& job)
    {
        const std::string key =
            home + "/reports/" + job + "/INSP12" + job + job.substr(0, 8) + "0001";
        std::ifstream html(key + ".html");
        return {servertest::PdfText(key + ".pdf"),
                std::string(std::istreambuf_iterator<char>(html), {})};
    }

    qvtest::TempFolder folder;
    std::string home = folder / "home";
    RunResult last;
};

} // namespace

TEST_F(Production, AJobProducedNowHoldsExactlyTheRecordsItsConditionsAllow)
{
    struct Case
    {
        const char* Name;
        std::string Lines;
        std::string Where;
    };
    const Case cases[] = {
        {"an item range", R"({"do":"type","into":"sp02:begin","text":"S201-000"}
{"do":"type","into":"sp02:end","text":"S202-999"}
)",
         "ME004 BETWEEN 'S201-000' AND 'S202-999'"},
        {"a category list", R"({"do":"lookup","pick":["IQC03","OQC02"]}
{"do":"key","key":"F2","in":"sp01:list"}
)",
         "ME003 IN ('IQC03', 'OQC02')"},
        {"nothing entered", "", "1 = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string job = Produce(c.Lines);
        ASSERT_FALSE(job.empty());
        const std::set<std::string> expected = Expected(c.Where);
        ASSERT_FALSE(expected.empty());
        const auto [pdf, html] = Outputs(job);
        EXPECT_EQ(Numbers(pdf), expected) << pdf;
        EXPECT_EQ(Numbers(html), expected);
    }
}

TEST_F(Production, ThePrintDateTypeAndTheSignInLinesReachTheReport)
{
    // The form prints today's date; the sample company offers the three
    // western date types, the third puts the day first.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    char dayFirst[32];
    std::snprintf(dayFirst, sizeof dayFirst, "%02d/%02d/%04d", today.tm_mday, today.tm_mon + 1,
                  today.tm_year + 1900);
    const std::string job = Produce(R"({"do":"click","on":"tsOption2"}
{"do":"select","on":"cboDateType","index":2}
{"do":"click","on":"chkSignInEPPrint"}
)");
    ASSERT_FALSE(job.empty());
    const std::string pdf = Outputs(job).first;
    EXPECT_NE(pdf.find(std::string("制表日期: ") + dayFirst), std::string::npos) << dayFirst << "\n"
                                                                                 << pdf;
    // The program's default sign-in lines, on every page.
    EXPECT_NE(servertest::PdfText(
                  home + "/reports/" + job + "/INSP12" + job + job.substr(0, 8) + "0001.pdf", 1)
                  .find("检验员："),
              std::string::npos);
}

// A direct query runs INSP12S.so in the client's own process: the program
// logs its runs, so the report is stored with the registered job, in the
// job's folder of the workspace's reports folder, and the user sees it at
// once: without a desktop to hand it to, in the job-queue viewer.
TEST_F(Production, ADirectQueryWritesItsReportInTheClientAndShowsIt)
{
    const std::string temp = folder / "tmp";
    fs::create_directories(temp);
    const qvtest::ScopedEnv tmpdir("TMPDIR", temp.c_str());
    // A picture for the documents waits until the PDF view has drawn it.
    const char* pictures = std::getenv("HALVEX_SCREENSHOTS");
    const std::string picture =
        (pictures ? std::string(pictures) : folder.Path()) + "/direct-query-viewer.png";
    const std::string file = folder.Write("query.jsonl", R"({"do":"open","program":"INSP12"}
{"do":"type","into":"sp02:begin","text":"S201-000"}
{"do":"type","into":"sp02:end","text":"S202-999"}
{"do":"click","on":"btnQuery"}
)" + std::string(pictures ? R"({"do":"wait","ms":1000}
)" : "") + R"({"do":"screenshot","window":"QueueManagerC","file":")" +
                                                             picture + R"("}
)");
    last = hosttest::Run({HALVEX_PATH, "--home", home, "--script", file});
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    EXPECT_EQ(last.Out.find("\"event\":\"message\""), std::string::npos) << last.Out;
    EXPECT_GT(fs::file_size(picture), 10'000u) << "the viewer shows it";
    halvex::host::SqliteDb store(home + "/reportcounter.db",
                                 halvex::host::SqliteDb::Mode::ReadOnly);
    halvex::host::SqliteStatement s(store, "SELECT job_id, state FROM jobs");
    ASSERT_TRUE(s.Step()) << last.Out;
    const std::string job = s.Text(0);
    EXPECT_EQ(s.Text(1), "direct") << "the server never runs it again";
    const std::string name = "INSP12" + job + job.substr(0, 8) + "0001.pdf";
    const std::string pdf = home + "/reports/" + job + "/" + name;
    ASSERT_TRUE(fs::exists(pdf)) << last.Out << last.Err;
    EXPECT_EQ(Numbers(servertest::PdfText(pdf)),
              Expected("ME004 BETWEEN 'S201-000' AND 'S202-999'"));
    for (const auto& entry : fs::directory_iterator(home + "/reports/" + job))
        EXPECT_NE(entry.path().filename().string().front(), '.')
            << entry.path() << ": no part left behind";
    for (const auto& entry : fs::directory_iterator(temp))
        EXPECT_NE(entry.path().filename().string().rfind("insp12s-", 0), 0u)
            << "its working files are gone";
}

// Where the report cannot be shown at all, the user is told where it is and
// why; the report is kept all the same.
TEST_F(Production, ADirectQueryThatCannotShowItsReportSaysSo)
{
    // An installation without the job-queue viewer.
    const std::string classes = qvtest::TempFolder::Read(home + "/classes.ini");
    const std::size_t viewer = classes.find("[QueueManagerC.Class1]");
    ASSERT_NE(viewer, std::string::npos) << classes;
    std::ofstream(home + "/classes.ini", std::ios::trunc) << classes.substr(0, viewer);
    const std::string file = folder.Write("query.jsonl", R"({"do":"open","program":"INSP12"}
{"do":"answer","button":"OK"}
{"do":"click","on":"btnQuery"}
)");
    last = hosttest::Run({HALVEX_PATH, "--home", home, "--script", file});
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    EXPECT_NE(last.Out.find("报表已写入 " + home + "/reports/"), std::string::npos) << last.Out;
    EXPECT_NE(last.Out.find("但无法打开"), std::string::npos) << last.Out;
    bool kept = false;
    for (const auto& entry : fs::recursive_directory_iterator(home + "/reports"))
        kept = kept || entry.path().extension() == ".pdf";
    EXPECT_TRUE(kept);
}
