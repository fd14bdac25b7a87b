// The job-queue viewer: OpenReport's answers through the real QueueManagerC.so
// created by its ProgID, and the window's actions on a report server of a
// temporary store whose jobs carry real reports written by the inspection
// report (PDF and rows).
#include "outside/INSP12S/InspectionReport.h"
#include "outside/QueueManagerC/QueueWindow.h"
#include "outside/ReportSheet/ReportSheet.h"
#include "server/JobRequest.h"
#include "server/JobRunner.h"
#include "server/ReportCounterFactory.h"
#include "server/RunChanges.h"
#include "server/SqliteReportStore.h"
#include "server/dmReportCounter.h"

#include "platform/core/DateTime.h"
#include "platform/core/OleObjects.h"
#include "platform/core/SocketConnection.h"

#include "tests/server/ChildProcess.h"
#include "tests/server/CompanyFixture.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/CalendarReader.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using halvex::server::SqliteReportStore;
using qv::Variant;
using namespace queuemanager;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, so later
// comparisons fail instead of throwing.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A client configuration with server 0 on this computer, the viewer in the
// class registry, and a report server object on a temporary store
// registered in this process.
class Viewer : public ::testing::Test
{
protected:
    // Environment variables point the registry, the class registry, the cache and the workspace
    // home into the temporary folder. The registry entry sets the client path to it, and the class
    // entry maps QueueManagerC.Class1 to the built library. install is declared before these
    // members, so it already exists when its Write results are used here.
    Viewer()
        : registry("HALVEX_REGISTRY",
                   install
                       .Write("registry.ini",
                              "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" +
                                  install.Path() + "\n")
                       .c_str()),
          classes("HALVEX_CLASSES",
                  install
                      .Write("classes.ini", std::string("[QueueManagerC.Class1]\nLibrary=") +
                                                QUEUEMANAGER_PATH + "\n")
                      .c_str()),
          cache("XDG_CACHE_HOME", (install / "cache").c_str()),
          workspace("HALVEX_HOME", (install / "home").c_str())
    {
        Client("127.0.0.1", "437");
        // Each creation of the ProgID gives a new counter on its own SqliteReportStore over the
        // fixture's database file and its outputs folder. The lambda reads outputs when it runs,
        // so a test may change outputs before it creates the first server object.
        qv::RegisterOleClass(halvex::server::kReportCounterProgId, [this] {
            return std::make_shared<halvex::server::dmReportCounter>(
                std::make_unique<SqliteReportStore>(halvex::server::SqliteSettings{db}), outputs);
        });
    }
    ~Viewer() override
    {
        // Unregistering first keeps the factory, which captured this fixture, from running after
        // the fixture is gone; then every viewer window left by OpenReport is deleted.
        qv::UnregisterOleClass(halvex::server::kReportCounterProgId);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("QueueManagerC"))
                delete w;
    }

    // Rewrites the client ini; the port defaults to 1, where nothing listens.
    void Client(const std::string& address, const std::string& codePage, int port = 1)
    {
        install.Write("HalvexC.ini", "[Server Information]\nComputerName=" + address +
                                         "\nServerPort=" + std::to_string(port) +
                                         "\n[CodePage]\nUICodePage=" + codePage + "\n");
    }

    // A job of the user as the design button registers it (run by the
    // client), or one for the queue.
    std::string AddJob(const std::string& user, bool direct, int mode = 0)
    {
        // Fields 5 and 10 of the request's first row carry the user and the mode. In these tests a
        // mode-1 job is the one ClaimDueJob returns, even when a mode-0 queued job was added
        // before it.
        Variant r = servertest::SampleRequest();
        r[0][5] = user;
        r[0][10] = mode;
        return store.AddJob(halvex::server::CheckJobRequest(r), direct);
    }

    // Writes the inspection report of the small company database and stores
    // its PDF and rows as the job's outputs (on this server, else the one
    // registered in this process).
    void StoreReport(const std::string& jobId, bool rows = true, qv::DispatchPtr server = nullptr)
    {
        servertest::TempDir work;
        insp12s::ReportInput input;
        input.ErpDatabase = servertest::MakeCompanyDatabase(work);
        input.CompanyCode = "HX01";
        input.OptionValues = servertest::SampleRequest()[2];
        // Options 1 and 2 are replaced by the same three-element arrays before the report is
        // written.
        input.OptionValues[1] = Variant::ArrayOf({"\x04", "", ""});
        input.OptionValues[2] = Variant::ArrayOf({"\x04", "", ""});
        // The output name is INSP12, the job id, the first eight characters of the id and 0001;
        // with a 14-character id that makes 6 + 14 + 8 + 4 = 32 characters before the extension.
        const std::string key = "INSP12" + jobId + jobId.substr(0, 8) + "0001";
        // An empty rows path writes only the PDF, which the test of a job without rows relies on.
        insp12s::WriteInspectionReport(input, work.File("r.pdf"), "",
                                       rows ? work.File("r.csv") : "");
        Store(jobId, key + ".pdf", ReadFile(work.File("r.pdf")), server);
        if (rows)
            Store(jobId, key + ".csv", ReadFile(work.File("r.csv")), server);
    }
    void Store(const std::string& jobId, const std::string& name, const std::string& bytes,
               qv::DispatchPtr server = nullptr)
    {
        if (!server)
            server = qv::CreateOleObject(halvex::server::kReportCounterProgId);
        // StoreOutput answers an empty string on success; when the last argument is false the
        // output is kept as a part that JobOutputs does not list, as a later test shows.
        ASSERT_EQ(server->Call("StoreOutput", {jobId, name, Variant::FromBytes(bytes), false, true})
                      .ToString(),
                  "");
    }

    // A new viewer object is created through the class registry on each call, and LastError is
    // read from that same object right after OpenReport.
    int OpenReport(const Variant& argument, std::string* reason = nullptr)
    {
        const auto viewer = qv::CreateOleObject("QueueManagerC.Class1");
        const int answer = viewer->Call("OpenReport", {argument}).ToInt();
        if (reason)
            *reason = viewer->Call("LastError", {}).ToString();
        return answer;
    }
    // The argument is an array made of the job array (id, first eight characters plus 0001, user,
    // 3), the user and true; the bad-argument cases break this shape.
    static Variant FormArgument(const std::string& jobId, const std::string& user)
    {
        return Variant::ArrayOf(
            {Variant::ArrayOf({jobId, jobId.substr(0, 8) + "0001", user, 3}), user, true});
    }

    // Returns the first visible top-level widget named QueueManagerC, or null when none is
    // showing.
    static QWidget* ViewerWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("QueueManagerC") && w->isVisible())
                return w;
        return nullptr;
    }

    // Builds a window directly on a JobQueue over a new server object, without going through
    // OpenReport; the code page defaults to 437.
    std::unique_ptr<QueueWindow> Window(const std::string& user, const QString& codePage = "437")
    {
        return std::make_unique<QueueWindow>(
            std::make_unique<JobQueue>(qv::CreateOleObject(halvex::server::kReportCounterProgId)),
            QString::fromStdString(user), codePage);
    }

    qvtest::TempFolder install;
    qvtest::ScopedEnv registry, classes, cache, workspace;
    // db is declared before store, so the store opens the same database file the factory's objects
    // use.
    std::string db = install / "reports.db";
    std::string outputs = install / "out";
    SqliteReportStore store{halvex::server::SqliteSettings{db}};
};

} // namespace

TEST_F(Viewer, OpenReportOpensTheUsersJobAndAnswersZero)
{
    if (!HALVEX_HAVE_QTPDF)
        GTEST_SKIP() << "built without Qt PDF: reports go to the desktop's viewer, none here";
    const std::string job = AddJob("QC001", true);
    StoreReport(job);
    std::string reason;
    EXPECT_EQ(OpenReport(FormArgument(job, "QC001"), &reason), kOpened) << reason;

    QWidget* window = ViewerWindow();
    ASSERT_NE(window, nullptr);
    const auto* list = window->findChild<QTableWidget*>(QStringLiteral("lvJobs"));
    ASSERT_NE(list, nullptr);
    const auto selected = list->selectedItems();
    ASSERT_FALSE(selected.isEmpty());
    // The first selected cell is the id column of the selected row.
    EXPECT_EQ(selected.front()->text().toStdString(), job);
#if HALVEX_HAVE_QTPDF
    EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("pdfReport"))->isVisible());
#endif
    // The report was copied where the user finds it: the workspace's
    // reports folder, which the window names.
    EXPECT_TRUE(fs::exists(
        install / ("home/reports/" + job + "/INSP12" + job + job.substr(0, 8) + "0001.pdf")));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblReportsFolder"))->text().toStdString(),
              "Reports folder: " + (install / "home/reports"));

    // A second call reuses the one window and selects the other job.
    const std::string second = AddJob("QC001", true);
    StoreReport(second);
    // The second call finds the window that is already visible, so the same pointer comes back and
    // the list now holds both jobs.
    EXPECT_EQ(OpenReport(FormArgument(second, "QC001")), kOpened);
    EXPECT_EQ(ViewerWindow(), window);
    EXPECT_EQ(list->selectedItems().front()->text().toStdString(), second);
    EXPECT_EQ(list->rowCount(), 2);
}

TEST_F(Viewer, OpenReportAnswersWhyAReportCannotBeOpened)
{
    const std::string queued = AddJob("QC001", false);
    const std::string others = AddJob("QC002", true);
    StoreReport(others);
    const std::string broken = AddJob("QC001", true);
    // The file has the PDF name the viewer looks for but text content, so it cannot be shown.
    Store(broken, "INSP12" + broken + broken.substr(0, 8) + "0001.pdf", "not a PDF at all");
    const std::string failed = AddJob("QC001", false, 1);
    {
        // The claim takes the mode-1 job, and finishing it as failed with a message gives the
        // reason OpenReport must report.
        const auto run = store.ClaimDueJob("test", 50000, 50001);
        ASSERT_TRUE(run);
        ASSERT_EQ(run->JobId, failed);
        store.FinishRun(*run, false, "the company database is gone", 50000, 0, 1);
    }
    struct Case
    {
        const char* Name;
        Variant Argument;
        int Answer;
        const char* Reason;
    };
    // Each case checks the answer code and that the reason contains the listed text; the PDF
    // case's reason also names the format error only when Qt PDF was built.
    const Case cases[] = {
        {"an unknown job", FormArgument("20991231000001", "QC001"), kNoJob,
         "There is no job 20991231000001"},
        {"a failed registration", FormArgument("ERROR", "QC001"), kNoJob, "There is no job ERROR"},
        {"another user's job", FormArgument(others, "QC001"), kNotYours, "belongs to another user"},
        {"a job still queued", FormArgument(queued, "QC001"), kNoReportYet,
         "has no report file yet (Queued)"},
        {"a job that failed", FormArgument(failed, "QC001"), kJobFailed,
         "the company database is gone"},
        {"a file that is no PDF", FormArgument(broken, "QC001"), kCannotShow,
         HALVEX_HAVE_QTPDF ? "cannot be shown: InvalidFileFormat" : "cannot be shown"},
        {"no array", Variant("20261212000001"), kBadArgument, "wrong argument"},
        {"no user", Variant::ArrayOf({Variant::ArrayOf({queued})}), kBadArgument, "wrong argument"},
        {"a user that is an array",
         Variant::ArrayOf({Variant::ArrayOf({queued}), Variant::ArrayOf({1}), true}), kBadArgument,
         "wrong argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string reason;
        EXPECT_EQ(OpenReport(c.Argument, &reason), c.Answer);
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    }
}

TEST_F(Viewer, AnUnreachableServerAndAnyLanguageGiveAReadableReason)
{
    const std::string job = AddJob("QC001", true);
    std::string reason;
    // Only the ini changes between the calls; each OpenReport makes a new viewer object, and its
    // reason comes in the language of the new code page.
    Client("127.0.0.1", "936");
    EXPECT_EQ(OpenReport(FormArgument("20991231000001", "QC001"), &reason), kNoJob);
    EXPECT_EQ(reason, "没有作业 20991231000001");
    Client("127.0.0.1", "950");
    EXPECT_EQ(OpenReport(FormArgument(job, "QC001"), &reason), kNoReportYet);
    EXPECT_EQ(reason, "作業 " + job + " 沒有報表檔");
    // Nothing listens on port 1.
    Client("127.0.0.2", "437");
    EXPECT_EQ(OpenReport(FormArgument(job, "QC001"), &reason), kNoServer);
    EXPECT_NE(reason.find("The report server cannot be reached"), std::string::npos) << reason;
}

TEST_F(Viewer, CancelAndRunAgainChangeTheJobOrSayWhyNot)
{
    const std::string queued = AddJob("QC001", false);
    const std::string done = AddJob("QC001", false, 1);
    {
        // The mode-1 job is claimed and finished with success, so it has ended and can be run
        // again below.
        const auto run = store.ClaimDueJob("test", 50000, 50001);
        ASSERT_TRUE(run);
        ASSERT_EQ(run->JobId, done);
        store.FinishRun(*run, true, "", 50000, 0, 1);
    }
    auto window = Window("QC001");
    EXPECT_EQ(window->ShowJob(QString::fromStdString(queued), {}, false), kOpened);
    // CancelSelected returns a message naming the cancel, and the store then holds the job as
    // cancelled.
    EXPECT_NE(window->CancelSelected().indexOf("is cancelled"), -1);
    EXPECT_EQ(store.ListJobs(&queued).front().State, "cancelled");
    // Cancelled is final: a second cancel is refused with the server's reason.
    EXPECT_THROW(window->CancelSelected(), EQueueError);

    EXPECT_EQ(window->ShowJob(QString::fromStdString(done), {}, false), kOpened);
    // Running a finished job again puts it back to queued; a second try then throws because the
    // run has not ended.
    window->RerunSelected();
    EXPECT_EQ(store.ListJobs(&done).front().State, "queued");
    try {
        window->RerunSelected();
        ADD_FAILURE() << "a queued job ran again";
    } catch (const EQueueError& e) {
        EXPECT_NE(std::string(e.what()).find("has not ended yet"), std::string::npos) << e.what();
    }
}

TEST_F(Viewer, TheReportsRowsAreSavedAsXlsxAndCsvAndTheFolderHoldsTheOutputs)
{
    if (!HALVEX_HAVE_QTPDF)
        GTEST_SKIP() << "built without Qt PDF: reports go to the desktop's viewer, none here";
    const std::string job = AddJob("QC001", true);
    StoreReport(job);
    auto window = Window("QC001");
    ASSERT_EQ(window->ShowJob(QString::fromStdString(job), {}, true), kOpened)
        << window->Reason().toStdString();

    const std::string csv = install / "mine.csv";
    // The second argument chooses the format: false here writes CSV, true below writes XLSX.
    window->SaveRows(QString::fromStdString(csv), false);
    const auto rows = reportsheet::ReadCsv(csv);
    ASSERT_EQ(rows.size(), 7u); // the header and the six records
    EXPECT_EQ(rows[1][2], "E001");

    // An XLSX replaces what was there; the rows read back from the sheet.
    const std::string xlsx = install.Write("mine.xlsx", "an older file");
    window->SaveRows(QString::fromStdString(xlsx), true);
    const std::string sheet = [&] {
        std::string text;
        // The sheet XML is read out of the XLSX archive through an unzip command; the loop stops
        // when the pipe ends or could not be opened, and the checks then fail on empty text.
        FILE* pipe = ::popen(("unzip -p '" + xlsx + "' xl/worksheets/sheet1.xml").c_str(), "r");
        char buffer[4096];
        std::size_t n;
        while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        if (pipe)
            ::pclose(pipe);
        return text;
    }();
    for (const char* text : {"E001", "E006", "R-100", "检验数量"})
        EXPECT_NE(sheet.find(text), std::string::npos) << text;

    // The folder holds the two outputs StoreReport stored, the PDF and the CSV.
    const QString folder = window->OpenOutputFolder();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2) << folder.toStdString();

    // A job without rows says so and leaves the file as it was.
    const std::string bare = AddJob("QC001", true);
    StoreReport(bare, false);
    ASSERT_EQ(window->ShowJob(QString::fromStdString(bare), {}, true), kOpened);
    // A job without rows throws on save, and the CSV written earlier keeps its seven lines.
    EXPECT_THROW(window->SaveRows(QString::fromStdString(csv), false), EQueueError);
    EXPECT_EQ(reportsheet::ReadCsv(csv).size(), 7u);
}

TEST_F(Viewer, RefreshShowsAReportThatArrivedMeanwhile)
{
    if (!HALVEX_HAVE_QTPDF)
        GTEST_SKIP() << "built without Qt PDF: reports go to the desktop's viewer, none here";
    const std::string job = AddJob("QC001", false);
    auto window = Window("QC001");
    // A queued job with no outputs shows no report; Refresh after storing one picks it up without
    // another ShowJob.
    EXPECT_EQ(window->ShowJob(QString::fromStdString(job), {}, true), kNoReportYet);
    EXPECT_TRUE(window->ShownReport().isEmpty());
    StoreReport(job);
    window->Refresh();
    EXPECT_FALSE(window->ShownReport().isEmpty());
}

TEST_F(Viewer, TheDetailsShowTheConditionsRunsAndStatusHistory)
{
    const std::string job = AddJob("QC001", true);
    store.UpdateJobStatus(job, "report written", 46000.5);
    auto window = Window("QC001");
    window->ShowJob(QString::fromStdString(job), {}, false);
    const QString details =
        window->findChild<QWidget*>(QStringLiteral("txtDetails"))->property("plainText").toString();
    for (const char* text :
         {"标签1", "A01 ~ A99", "QC-001", "标签3", "All", "report written", "Status history"})
        EXPECT_NE(details.indexOf(QString::fromUtf8(text)), -1) << text << "\n"
                                                                << details.toStdString();

    // ConditionTexts turns the sample request's options into seven label and text pairs, with the
    // given * for an open range; a variant that is no request gives none.
    const auto texts = ConditionTexts(servertest::SampleRequest(), QStringLiteral("*"));
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[2].second, QStringLiteral("*")); // an open range
    EXPECT_EQ(texts[6].second, QStringLiteral("20261212"));
    EXPECT_TRUE(ConditionTexts(Variant("no request"), "*").empty());
}

// The client runs direct queries and designs itself, at once when it
// registers them; they end when the client records their status (design),
// else when their last report is written (direct query).
TEST_F(Viewer, RunsOfTheClientShowWhenTheyRan)
{
    const std::string query = AddJob("QC001", true);
    // A direct job with a stored output counts as finished when that output was written.
    Store(query, "a.csv", "x\r\n");
    const std::string design = AddJob("QC001", true);
    // Setting a status marks the end of the design job at the status time, which the finished
    // column shows.
    store.UpdateJobStatus(design, "", 46000.5);
    // A direct job with neither outputs nor a status shows no finish time.
    const std::string unfinished = AddJob("QC001", true);
    auto window = Window("QC001");
    window->ShowJob(QString::fromStdString(design), {}, false);
    const auto* list = window->findChild<QTableWidget*>(QStringLiteral("lvJobs"));
    ASSERT_EQ(list->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const std::string id = list->item(row, 0)->text().toStdString();
        SCOPED_TRACE(id);
        // Columns 3 to 5 hold the submitted, started and finished times; for client runs started
        // must equal submitted.
        const QString submitted = list->item(row, 3)->text(), started = list->item(row, 4)->text(),
                      finished = list->item(row, 5)->text();
        EXPECT_EQ(list->item(row, 2)->text(), QStringLiteral("Run by the client"));
        EXPECT_EQ(started, submitted) << "started when submitted";
        EXPECT_EQ(started.size(), 19) << "YYYY-MM-DD HH:MM:SS";
        if (id == design)
            EXPECT_EQ(finished.toStdString(), "2025-12-09 12:00:00");
        else if (id == query)
            EXPECT_TRUE(finished.size() == 19 && finished >= started) << finished.toStdString();
        else
            EXPECT_EQ(finished, QString()) << "no sign of its end";
    }
}

// The workspace's own report server keeps its outputs in the reports folder
// the viewer shows them from: the viewer leaves the server's files as they
// are, and a report the server no longer has still opens from where the
// user kept it, there or where the viewer kept copies before.
TEST_F(Viewer, ReportsKeptOnThisComputerOpenWhereverTheyLie)
{
    if (!HALVEX_HAVE_QTPDF)
        GTEST_SKIP() << "built without Qt PDF: reports go to the desktop's viewer, none here";
    // The outputs folder is changed before any server object is created, since the factory reads
    // it at creation, so the server writes straight into the workspace's reports folder.
    outputs = install / "home/reports";
    const std::string job = AddJob("QC001", true);
    StoreReport(job);
    const std::string name = "INSP12" + job + job.substr(0, 8) + "0001.pdf";
    const fs::path served = fs::path(outputs) / job / name;
    const std::string bytes = ReadFile(served);
    auto window = Window("QC001");
    ASSERT_EQ(window->ShowJob(QString::fromStdString(job), {}, true), kOpened)
        << window->Reason().toStdString();
    // The viewer shows the server's file where it lies and leaves its bytes unchanged.
    EXPECT_EQ(window->ShownReport().toStdString(), served.string());
    EXPECT_EQ(ReadFile(served), bytes);
    const Variant listed =
        qv::CreateOleObject(halvex::server::kReportCounterProgId)->Call("JobOutputs", {job});
    // Two outputs means the PDF and its rows, with no leftover part file.
    EXPECT_EQ(listed.ElementCount(), 2) << listed.ToJson() << ": the PDF and its rows, no part";

    // Gone from the server, kept where the viewer put copies before.
    const fs::path former = install / ("cache/halvex/reports/" + job);
    fs::create_directories(former);
    // Moving the file into the cache folder takes it away from the server; a new window must still
    // open it from there.
    fs::rename(served, former / name);
    auto later = Window("QC001");
    ASSERT_EQ(later->ShowJob(QString::fromStdString(job), {}, true), kOpened)
        << later->Reason().toStdString();
    EXPECT_EQ(later->ShownReport().toStdString(), (former / name).string());
}

// Pictures of the window in the three languages for docs/ when
// HALVEX_SCREENSHOTS names a folder.
TEST_F(Viewer, RenderTheWindow)
{
    if (!HALVEX_HAVE_QTPDF)
        GTEST_SKIP() << "built without Qt PDF: reports go to the desktop's viewer, none here";
    const char* folder = std::getenv("HALVEX_SCREENSHOTS");
    const std::string queued = AddJob("QC001", false);
    const std::string job = AddJob("QC001", true);
    store.UpdateJobStatus(job, "I;000004;", qv::Now());
    StoreReport(job);
    for (const char* codePage : {"936", "950", "437"}) {
        auto window = Window("QC001", QString::fromLatin1(codePage));
        ASSERT_EQ(window->ShowJob(QString::fromStdString(job), {}, true), kOpened);
        window->show();
        // The PDF view draws its pages on a thread of its own.
        for (int i = 0; i < 30; ++i) {
            QApplication::processEvents();
            QThread::msleep(50);
        }
        if (folder) {
            EXPECT_TRUE(window->grab().save(QString::fromLatin1(folder) +
                                            QStringLiteral("/queuemanager-%1.png").arg(codePage)));
            window->findChild<QTabWidget*>()->setCurrentIndex(1);
            QApplication::processEvents();
            EXPECT_TRUE(
                window->grab().save(QString::fromLatin1(folder) +
                                    QStringLiteral("/queuemanager-details-%1.png").arg(codePage)));
        }
    }
    (void)queued;
}

// A periodic run whose notice its job's rule held back is listed with why,
// in the language of the client that submitted the job; pictures for docs/
// when HALVEX_SCREENSHOTS names a folder.
TEST_F(Viewer, ASilentRunIsListedWithWhyNobodyWasTold)
{
    const char* folder = std::getenv("HALVEX_SCREENSHOTS");
    for (const char* codePage : {"936", "950", "437"}) {
        SCOPED_TRACE(codePage);
        Variant r = servertest::SampleRequest(true);
        r[0][5] = "QC001";
        // Field 12 holds the job's rule as XML; the record's code page is set per language, so the
        // reason comes out in that language.
        r[0][12] = R"(<?xml version="1.0" encoding="GB2312"?><Root Rule="records">)"
                   R"(<R1 ID="QC001" Name="" Msg="YNN"/></Root>)";
        auto record = halvex::server::CheckJobRequest(r);
        record.ClientCodePage = codePage;
        const std::string job = store.AddJob(record, false);
        const double now = qv::Now();
        // Claiming and finishing at once gives the job one successful run.
        const auto run = store.ClaimDueJob("runner", now, now + 0.01);
        ASSERT_TRUE(run);
        ASSERT_EQ(run->JobId, job);
        store.FinishRun(*run, true, "", now, now + 1, 1);
        // The silent reason for the records rule with no row changes, in this code page, becomes
        // the job's status, and the details must contain it word for word.
        const std::string why = halvex::server::SilentRunStatus(
            halvex::server::SilentReason("records", reportsheet::RowChanges{}, codePage), 1,
            codePage);
        store.UpdateJobStatus(job, why, now);

        auto window = Window("QC001", QString::fromLatin1(codePage));
        window->ShowJob(QString::fromStdString(job), {}, false);
        const QString details = window->findChild<QWidget*>(QStringLiteral("txtDetails"))
                                    ->property("plainText")
                                    .toString();
        EXPECT_NE(details.indexOf(QString::fromStdString(why)), -1) << details.toStdString();
        if (folder) {
            window->show();
            window->findChild<QTabWidget*>()->setCurrentIndex(1);
            QApplication::processEvents();
            EXPECT_TRUE(window->grab().save(
                QString::fromLatin1(folder) +
                QStringLiteral("/queuemanager-silent-run-%1.png").arg(codePage)));
        }
    }
}

// "Export to calendar" through its button and the save dialog: the file
// holds the runs the server keeps for the job, as another program reads it.
TEST_F(Viewer, ExportToCalendarWritesThePeriodicJobsRuns)
{
    Variant request = servertest::SampleRequest(true);
    request[0][5] = "QC001";
    // A value holding a comma and a semicolon checks that the calendar description keeps it
    // intact.
    request[2][1] = Variant::ArrayOf({"\x04", "A,01;x", "A99"});
    const std::string job = store.AddJob(halvex::server::CheckJobRequest(request), false);
    const std::string once = AddJob("QC001", false);
    const char* folder = std::getenv("HALVEX_SCREENSHOTS");

    for (const auto& [codePage, caption] :
         {std::pair{"936", "导出到日历"}, std::pair{"950", "匯出到行事曆"},
          std::pair{"437", "Export to calendar"}}) {
        auto window = Window("QC001", QString::fromLatin1(codePage));
        auto* button = window->findChild<QPushButton*>(QStringLiteral("btnCalendar"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
        ASSERT_EQ(window->ShowJob(QString::fromStdString(once), {}, false), kOpened);
        // A one-time job leaves the button disabled, and exporting it directly throws.
        EXPECT_FALSE(button->isEnabled()) << "a one-time job has no runs to export";
        EXPECT_THROW(window->ExportCalendar(QString::fromStdString(install / "once.ics")),
                     EQueueError);
        ASSERT_EQ(window->ShowJob(QString::fromStdString(job), {}, false), kOpened);
        EXPECT_TRUE(button->isEnabled());
        if (folder) {
            window->show();
            QApplication::processEvents();
            EXPECT_TRUE(
                window->grab().save(QString::fromLatin1(folder) +
                                    QStringLiteral("/queuemanager-calendar-%1.png").arg(codePage)));
        }
    }

    auto window = Window("QC001", "936");
    ASSERT_EQ(window->ShowJob(QString::fromStdString(job), {}, false), kOpened);
    const std::string path = install / "periodic.ics";
    // The save dialog the button opens is answered with the chosen path.
    bool answered = false;
    // The timer looks every 20 ms for the modal save dialog, because click() does not return until
    // the dialog is closed.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // The folder first: the dialog starts in the one it saw last.
            dialog->setDirectory(QString::fromStdString(install.Path()));
            dialog->selectFile(QStringLiteral("periodic.ics"));
            static_cast<QDialog*>(dialog)->accept(); // the dialog's own Save
            answered = true;
            answer.stop();
        }
    });
    answer.start(20);
    // Polling stops after ten seconds, so a missing dialog fails the assertion instead of hanging.
    QTimer::singleShot(10000, &answer, &QTimer::stop); // never waits for ever
    window->findChild<QPushButton*>(QStringLiteral("btnCalendar"))->click();
    ASSERT_TRUE(answered) << "the button opened no save dialog";
    // The status line is the 936 text for saved followed by the chosen path.
    EXPECT_EQ(window->StatusText(), QStringLiteral("已保存 ") + QString::fromStdString(path));

    // ReadBack is given a limit of 20, the same count as the next run dates computed below.
    const testsupport::ReadCalendar read = testsupport::ReadBack(ReadFile(path), 20);
    EXPECT_TRUE(read.Errors.empty()) << ::testing::PrintToString(read.Errors);
    ASSERT_EQ(read.Jobs.count("job-" + job), 1u);
    const testsupport::ReadEvent& event = read.Jobs.at("job-" + job);
    EXPECT_EQ(event.Summary, "INSP12 " + job);
    EXPECT_NE(event.Description.find("标签1: A,01;x ~ A99"), std::string::npos)
        << event.Description;
    // The expected runs come from the job's stored schedule, as local moments, so the file must
    // list the same twenty runs in the same order.
    const auto schedule = halvex::server::ScheduleOf(*store.FindJob(job));
    ASSERT_TRUE(schedule);
    std::vector<std::string> runs;
    for (double m : qv::NextRunDates(schedule->Start, schedule->Cycle, schedule->Range, 20))
        runs.push_back(testsupport::LocalMoment(m));
    EXPECT_EQ(event.Runs, runs);
}

TEST_F(Viewer, TheServerReadsOnlyAJobsOwnCompleteOutputs)
{
    const std::string job = AddJob("QC001", true);
    Store(job, "a.csv", "x,y\r\n");
    const auto server = qv::CreateOleObject(halvex::server::kReportCounterProgId);
    // A part still being written is no output.
    ASSERT_EQ(server->Call("StoreOutput", {job, "b.pdf", Variant::FromBytes("%PDF"), false, false})
                  .ToString(),
              "");
    const Variant stored = server->Call("JobOutputs", {job});
    ASSERT_EQ(stored.ElementCount(), 1u);
    EXPECT_EQ(stored[0][0].ToString(), "a.csv");
    // Size 5 is the byte count of x,y followed by CR and LF.
    EXPECT_EQ(stored[0][1].ToInt(), 5);
    // Reading from offset 2 gives y followed by CR and LF; an offset past the end gives nothing.
    EXPECT_EQ(server->Call("ReadOutput", {job, "a.csv", 2}).Bytes().Bytes, "y\r\n");
    EXPECT_EQ(server->Call("ReadOutput", {job, "a.csv", 99}).Bytes().Bytes, "");

    // The refused reads are two names that leave the job's folder or name a hidden part file, a
    // negative offset, a job id that leaves the outputs folder, an unknown job and the part stored
    // above.
    const std::vector<std::vector<Variant>> refused = {
        {job, "../reports.db", 0}, {job, ".b.pdf.part", 0},        {job, "a.csv", -1},
        {"../" + job, "a.csv", 0}, {"20991231000001", "a.csv", 0}, {job, "b.pdf", 0}};
    for (auto args : refused) {
        SCOPED_TRACE(args[0].ToString() + " " + args[1].ToString());
        EXPECT_THROW(server->Call("ReadOutput", args), std::exception);
    }
    EXPECT_THROW(server->Call("JobOutputs", {"20991231000001"}), std::exception);

    // A user's list holds his jobs only.
    AddJob("QC002", true);
    const Variant lines = server->Call("UserJobLines", {"QC001"});
    ASSERT_EQ(lines.ElementCount(), 1u);
    // Each line is text holding a job key; the search finds this user's job, and the count of 1
    // leaves out the QC002 job.
    EXPECT_NE(lines[0].ToString().find("\"job\":\"" + job + "\""), std::string::npos);
}

TEST_F(Viewer, TheReportOfAServerOverTheSocketOpensAsWell)
{
    if (!HALVEX_HAVE_QTPDF)
        GTEST_SKIP() << "built without Qt PDF: reports go to the desktop's viewer, none here";
    const std::string config =
        install.Write("HalvexS.ini", "[ReportServer]\nDatabase=" + (install / "remote.db") +
                                         "\nOutput=" + (install / "remote") + "\nRunners=0\n");
    servertest::ChildProcess daemon({REPORTCOUNTERD_PATH, "--config", config, "--port", "0"});
    const int port = daemon.ListeningPort();
    // The daemon's port is read back from the daemon, and a value not above 0 fails the test
    // showing the daemon's output.
    ASSERT_GT(port, 0) << daemon.Output();
    qv::TSocketConnection connection;
    connection.Address = "127.0.0.1";
    connection.Port = port;
    connection.ServerName = halvex::server::kReportCounterProgId;
    connection.Open();
    Variant request = servertest::SampleRequest();
    request[0][5] = "QC001";
    // Request1 over the socket registers the job and answers its id, which must be 14 characters
    // long.
    const std::string job = connection.AppServer()->Call("Request1", {request, "PC-1"}).ToString();
    ASSERT_EQ(job.size(), 14u) << job;
    // The daemon's runner stores the outputs, with an object of its own
    // process: a client over the socket may not.
    StoreReport(job, true,
                halvex::server::CreateReportCounter(halvex::server::LoadServerSettings(config)));

    // "localhost" is not the address that keeps the server in this process.
    Client("localhost", "437", port);
    std::string reason;
    ASSERT_EQ(OpenReport(FormArgument(job, "QC001"), &reason), kOpened) << reason;
    const std::string name = "INSP12" + job + job.substr(0, 8) + "0001.pdf";
    // The copy in the workspace's reports folder must match the daemon's output byte for byte.
    EXPECT_EQ(ReadFile(install / ("home/reports/" + job + "/" + name)),
              ReadFile(install / ("remote/" + job + "/" + name)));
}
