// The shell's inbox: the completion notices the report server's runner puts
// into the ERP database, with a badge, a list, and the report opened from a
// notice; a workspace made before the inbox existed gets its table.
#include "host/ErpDatabase.h"
#include "host/HostServices.h"
#include "host/InboxPanel.h"
#include "host/ProgramHost.h"
#include "host/ShellWindow.h"
#include "host/Workspace.h"
#include "server/JobRequest.h"
#include "server/SqliteReportStore.h"
#include "server/notices/Notifier.h"

#include "platform/vcl/DialogService.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace halvex::host;
namespace fs = std::filesystem;

namespace {

// Fixture giving each test a fresh workspace and its ERP database. The user code QC001, company
// HX01 and database HXJM match the values RunJob writes into each request, so the runner's notices
// belong to this shell's user.
class Inbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Workspace::InitOptions options;
        options.LibraryFolder = HALVEX_LIBRARY_FOLDER;
        workspace.Init(options);
        session = workspace.Use();
        erp = ErpDatabase::Open(workspace.ErpDatabaseFile().string());
        context.Erp = erp.get();
        context.UserCode = "QC001";
        context.CompanyCode = "HX01";
        context.CompanyDb = "HXJM";
    }

    // The UI code page is set before the manager and program host are created, so the shell speaks
    // that language. Each call replaces manager and programs, which lets one test build several
    // shells.
    std::unique_ptr<ShellWindow> MakeShell(const char* codePage)
    {
        context.UICodePage = codePage;
        manager = CreateManager(context);
        programs = std::make_unique<ProgramHost>(context, qv::Variant(manager), nullptr);
        auto shell = std::make_unique<ShellWindow>(context, *programs);
        programs->SetShellWindow(shell.get());
        return shell;
    }

    // A job of the workspace's report server for these receivers, run by its
    // runner with the notifier the shell starts; the report program is a
    // stand-in that writes the PDF, or fails.
    std::string RunJob(const std::string& receivers, bool fail, const std::string& codePage)
    {
        // Request slots 4, 5 and 6 carry company, user and database, slot 10 is set to 1, and slot
        // 12 holds the receivers.
        auto settings = halvex::server::LoadServerSettings(workspace.ServerIni().string());
        settings.UICodePage = codePage;
        qv::Variant request = servertest::SampleRequest();
        request[0][4] = "HX01";
        request[0][5] = "QC001";
        request[0][6] = "HXJM";
        request[0][10] = 1;
        request[0][12] = receivers;
        const std::string job = halvex::server::SqliteReportStore(settings.Database)
                                    .AddJob(halvex::server::CheckJobRequest(request), false);
        halvex::server::notices::NotifierOptions notices;
        notices.Settings = settings;
        // Delivered before the run returns, so that the shell finds them.
        notices.Background = false;
        const auto database = settings.Database;
        notices.Store = [database] {
            return std::make_unique<halvex::server::SqliteReportStore>(database);
        };
        halvex::server::RunnerOptions options;
        options.Observer = std::make_shared<halvex::server::notices::Notifier>(notices);
        const std::string out = settings.OutputFolder;
        halvex::server::JobRunner runner(
            options,
            [database] { return std::make_unique<halvex::server::SqliteReportStore>(database); },
            [out, fail](const halvex::server::ClaimedRun& run, const qv::Variant&) {
                // A failing run throws, and the test later finds this message in the notice's text
                // column.
                if (fail)
                    throw std::runtime_error("the company database is locked");
                // The PDF is written as <out>/<job>/INSP12<job><first 8 characters of
                // job>0001.pdf, the same path the opener test expects under reports.
                fs::create_directories(out + "/" + run.JobId);
                std::ofstream(out + "/" + run.JobId + "/INSP12" + run.JobId +
                              run.JobId.substr(0, 8) + "0001.pdf")
                    << "%PDF-1.4";
            });
        // Earlier jobs have already run, so each call finds exactly its own job due.
        EXPECT_EQ(runner.RunDue(), 1);
        return job;
    }

    qvtest::TempFolder folder;
    Workspace workspace{folder / "home"};
    qvtest::ScopedEnv registry{"HALVEX_REGISTRY", nullptr};
    qvtest::ScopedEnv classes{"HALVEX_CLASSES", nullptr};
    qvtest::ScopedEnv server{"HALVEX_SERVER_INI", nullptr};
    std::unique_ptr<Workspace::Session> session;
    std::unique_ptr<ErpDatabase> erp;
    HostContext context;
    qv::DispatchPtr manager;
    std::unique_ptr<ProgramHost> programs;
    // Scripted dialogs are installed for the fixture's lifetime, so messages are recorded in
    // Shown() instead of blocking.
    std::shared_ptr<qv::ScriptedDialogService> dialogs =
        std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService scopedDialogs{dialogs};
};

// Names two receivers, but only QC001 is the shell's user, so each job yields one visible notice.
constexpr const char* kMeAndAnother =
    R"(<?xml version="1.0" encoding="GB2312"?><Root><R1 ID="QC001" Name="" Type="1" Msg="YNN"/>)"
    R"(<R2 ID="QC002" Name="" Type="1" Msg="YNN"/></Root>)";

// Two runs for QC001, one done and one failed, give two unread notices.
TEST_F(Inbox, ShowsTheUsersNoticesWithABadgeAndOpensTheReport)
{
    const std::string done = RunJob(kMeAndAnother, false, "936");
    const std::string failed = RunJob(kMeAndAnother, true, "936");
    const auto shell = MakeShell("936");
    InboxPanel* inbox = shell->Inbox();
    QStringList opened;
    inbox->SetOpener([&](const QString& file) { opened << file; });

    // Only this user's notices, newest first, both unread.
    QTreeWidget* list = inbox->List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(inbox->Unread(), 2);
    EXPECT_EQ(inbox->title(), QStringLiteral("收件箱（2 条未读）"));
    EXPECT_FALSE(inbox->Badge()->isHidden());
    EXPECT_EQ(inbox->Badge()->text(), QStringLiteral("新通知 2"));
    QTreeWidgetItem* doneRow = nullptr;
    QTreeWidgetItem* failedRow = nullptr;
    // Rows are matched by the job ID in column 1 because their order depends on time. Column 2
    // holds the status and column 3 the message.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        (list->topLevelItem(i)->text(1).toStdString() == done ? doneRow : failedRow) =
            list->topLevelItem(i);
    ASSERT_TRUE(doneRow && failedRow);
    EXPECT_EQ(doneRow->text(2), QStringLiteral("完成"));
    EXPECT_EQ(failedRow->text(2), QStringLiteral("失败"));
    EXPECT_TRUE(failedRow->text(3).contains(QStringLiteral("the company database is locked")));
    // Unread notices are shown in bold.
    EXPECT_TRUE(doneRow->font(0).bold());

    // Screenshots are taken only when HALVEX_SCREENSHOTS names a folder.
    if (const char* pictures = std::getenv("HALVEX_SCREENSHOTS")) {
        shell->resize(1000, 680);
        shell->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(shell->grab().save(QString::fromUtf8(pictures) + "/halvex-inbox.png"));
    }

    // Opening the notice of the done run opens its PDF and marks it read.
    list->setCurrentItem(doneRow);
    // Opening passes the PDF path to the opener and marks the notice read, so the unread count
    // drops from 2 to 1.
    EXPECT_TRUE(inbox->OpenCurrent());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QString::fromStdString("/reports/" + done + "/INSP12" + done +
                                                          done.substr(0, 8) + "0001.pdf")))
        << opened[0].toStdString();
    EXPECT_EQ(inbox->Unread(), 1);
    EXPECT_EQ(inbox->Badge()->text(), QStringLiteral("新通知 1"));

    // The failed run has no report: the user is told, nothing opens.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1).toStdString() == failed)
            list->setCurrentItem(list->topLevelItem(i));
    // A failed run returns false and opens nothing. It shows one dialog naming the job, yet still
    // marks the notice read, leaving 0 unread and the badge hidden.
    EXPECT_FALSE(inbox->OpenCurrent());
    EXPECT_EQ(opened.size(), 1);
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_TRUE(dialogs->Shown()[0].Message.Text.contains(QString::fromStdString(failed)));
    EXPECT_EQ(inbox->Unread(), 0);
    EXPECT_TRUE(inbox->Badge()->isHidden());
}

TEST_F(Inbox, SpeaksTheUsersLanguage)
{
    // The server runs with code page 437 while each shell uses its own. The expected texts follow
    // the shell's code page: the 936 shell shows the status in Chinese.
    RunJob(kMeAndAnother, false, "437");
    const struct
    {
        const char* codePage;
        const char* title;
        const char* badge;
        const char* done;
        const char* button;
    } cases[] = {{"936", "收件箱（1 条未读）", "新通知 1", "完成", "打开报表(&R)"},
                 {"950", "收件匣（1 則未讀）", "新通知 1", "完成", "開啟報表(&R)"},
                 {"437", "Inbox (1 unread)", "1 new", "Done", "Open &report"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        const auto shell = MakeShell(c.codePage);
        EXPECT_EQ(shell->Inbox()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(shell->Inbox()->Badge()->text(), QString::fromUtf8(c.badge));
        EXPECT_EQ(shell->Inbox()->List()->topLevelItem(0)->text(2), QString::fromUtf8(c.done));
        EXPECT_EQ(shell->Inbox()->findChild<QPushButton*>("openReport")->text(),
                  QString::fromUtf8(c.button));
        if (const char* pictures = std::getenv("HALVEX_SCREENSHOTS");
            pictures && c.codePage[0] == '4') {
            shell->resize(1000, 680);
            shell->show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(shell->grab().save(QString::fromUtf8(pictures) + "/halvex-inbox-en.png"));
        }
    }
}

TEST_F(Inbox, AWorkspaceMadeBeforeTheInboxGetsItsTable)
{
    // Dropping INBOX stands for an older workspace. MakeShell must recreate the table, which then
    // starts empty with no badge.
    erp->Db().Exec("DROP TABLE INBOX");
    const auto shell = MakeShell("437");
    EXPECT_EQ(shell->Inbox()->List()->topLevelItemCount(), 0);
    EXPECT_TRUE(shell->Inbox()->Badge()->isHidden());
    // The runner's notices then arrive in the open shell.
    RunJob(kMeAndAnother, false, "437");
    // Notices that arrive after the shell opens appear only after Refresh: one job gives one
    // unread notice.
    shell->Inbox()->Refresh();
    EXPECT_EQ(shell->Inbox()->Unread(), 1);
}

} // namespace
