/*
 * Builds a ShellWindow in-process over a fresh workspace and checks its program tree, Qt's own
 * dialog texts, its error boxes, and its status bar, log and job list. MakeShell needs what SetUp
 * prepares: the workspace session, the ERP database and the filled context, and it links
 * ProgramHost and ShellWindow to each other. Message boxes go to a scripted dialog service whose
 * Shown list the tests read.
 */
#include "host/ShellWindow.h"
#include "host/ErpDatabase.h"
#include "host/HostServices.h"
#include "host/ProgramHost.h"
#include "host/QtTranslations.h"
#include "host/ReportServer.h"
#include "host/Workspace.h"

#include "platform/vcl/DialogService.h"
#include "plugin/DLLBaseCtrller.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace halvex::host;

namespace {

// A signed-in shell over a fresh workspace whose plug-in folder holds the
// controller's test plug-in.
class Shell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The controller test plug-in replaces the workspace's INSP12C.so, so opening INSP12 loads
        // it; any existing file is removed first because create_symlink fails on an existing path.
        Workspace::InitOptions options;
        options.LibraryFolder = HALVEX_LIBRARY_FOLDER;
        workspace.Init(options);
        std::filesystem::remove(workspace.PluginFolder() / "INSP12C.so");
        std::filesystem::create_symlink(CONTROLLER_TEST_PLUGIN,
                                        workspace.PluginFolder() / "INSP12C.so");
        // The session is held for the whole test, and the database is opened from the file init
        // made.
        session = workspace.Use();
        erp = ErpDatabase::Open(workspace.ErpDatabaseFile().string());
        context.Erp = erp.get();
        context.UserCode = "QC001";
        context.CompanyCode = "HX01";
        context.CompanyDb = "HXJM";
    }

    std::unique_ptr<ShellWindow> MakeShell(const char* codePage)
    {
        // Each call builds a new manager and ProgramHost for the given code page, replacing those
        // of any earlier call, and links the new shell and ProgramHost both ways.
        context.UICodePage = codePage;
        manager = CreateManager(context);
        programs = std::make_unique<ProgramHost>(context, qv::Variant(manager), nullptr);
        auto shell = std::make_unique<ShellWindow>(context, *programs);
        programs->SetShellWindow(shell.get());
        return shell;
    }

    static QStringList ItemTexts(const QTreeWidget* tree)
    {
        QStringList texts;
        // Flattens two levels, each module followed by its programs, in tree order.
        for (int m = 0; m < tree->topLevelItemCount(); ++m) {
            texts << tree->topLevelItem(m)->text(0);
            for (int p = 0; p < tree->topLevelItem(m)->childCount(); ++p)
                texts << tree->topLevelItem(m)->child(p)->text(0);
        }
        return texts;
    }

    // Members are destroyed in reverse order, so programs goes before manager, context, the
    // database, the session, the workspace and finally the folder.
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
    // Must stay declared before scopedDialogs, which is initialised from it; boxes shown during a
    // test are recorded in its Shown list.
    std::shared_ptr<qv::ScriptedDialogService> dialogs =
        std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService scopedDialogs{dialogs};
};

} // namespace

TEST_F(Shell, TheProgramTreeIsInTheUsersLanguage)
{
    const struct
    {
        const char* codePage;
        const char* module;
        const char* program;
    } cases[] = {{"936", "QMS  品质管理", "INSP12  检验记录表"},
                 {"950", "QMS  品質管理", "INSP12  檢驗記錄表"},
                 {"437", "QMS  Quality", "INSP12  Inspection Records Report"}};
    for (const auto& c : cases) {
        const auto shell = MakeShell(c.codePage);
        const QStringList texts = ItemTexts(shell->Programs());
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.module)))
            << c.codePage << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.program))) << c.codePage;
    }
    // A program without a plug-in is shown, greyed, with the reason.
    const auto shell = MakeShell("437");
    // MatchRecursive searches the program level too; a program without a plug-in still has exactly
    // one item, with a non-empty tooltip.
    const auto found = shell->Programs()->findItems(QStringLiteral("INVR05"),
                                                    Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    EXPECT_FALSE(found[0]->toolTip(0).isEmpty());
}

// Qt's own texts (here the standard buttons of the sign-in box) follow the
// interface language.
TEST_F(Shell, QtsOwnButtonsAreInTheInterfaceLanguage)
{
    const struct
    {
        const char* codePage;
        const char* ok;
        const char* cancel;
    } cases[] = {{"936", "确定", "取消"}, {"950", "確定", "取消"}, {"437", "OK", "Cancel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        // UseQtTranslations loads Qt's translations for the code page and returns false when they
        // are not installed.
        ASSERT_TRUE(UseQtTranslations(c.codePage)) << "qt6-translations-l10n is not installed";
        SignInDialog dialog(*erp, "QC001", "HX01", c.codePage);
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        // The ampersand marking a mnemonic is removed before comparing.
        EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text().remove(QLatin1Char('&')),
                  QString::fromUtf8(c.ok));
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
                  QString::fromUtf8(c.cancel));
        // The picture of the box goes to HALVEX_SCREENSHOTS when that names
        // a folder.
        if (const char* pictures = std::getenv("HALVEX_SCREENSHOTS")) {
            dialog.adjustSize();
            EXPECT_TRUE(dialog.grab().save(QString::fromUtf8(pictures) + "/lang-signin-" +
                                           QString::fromLatin1(c.codePage) + ".png"));
        }
    }
    // Back to the 437 texts, so translations loaded in the loop do not carry into later tests in
    // this process.
    UseQtTranslations("437");
}

TEST_F(Shell, AProgramThatCannotBeOpenedIsToldNotCrashed)
{
    const auto shell = MakeShell("437");
    // OpenProgram returns false and shows one error box naming the missing library.
    EXPECT_FALSE(shell->OpenProgram("INVR05"));
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_TRUE(dialogs->Shown()[0].Message.Text.contains(QStringLiteral("INVR05C.so")))
        << dialogs->Shown()[0].Message.Text.toStdString();
    EXPECT_EQ(dialogs->Shown()[0].Message.Type, qv::mtError);

    // A file in the plug-in folder that is no library.
    std::ofstream(workspace.PluginFolder() / "INSR13C.so") << "not a library";
    EXPECT_FALSE(shell->OpenProgram("INSR13"));
    ASSERT_EQ(dialogs->Shown().size(), 2u);
    EXPECT_TRUE(dialogs->Shown()[1].Message.Text.contains(QStringLiteral("cannot be loaded")))
        << dialogs->Shown()[1].Message.Text.toStdString();
}

TEST_F(Shell, TheStatusLogAndJobsFollowTheSession)
{
    const auto shell = MakeShell("437");
    ASSERT_TRUE(shell->OpenProgram("INSP12"));
    EXPECT_EQ(shell->Status()->text(), QStringLiteral("INSP12 Inspection Records Report shown"));
    // Current holds the open program's id; after Close it is 0.
    const int id = programs->Current();
    // The test form takes a host command's conditions as its outcome.
    programs->Controller(id)->Execute(qv::Variant::ArrayOf(
        {0, qv::Variant::ArrayOf(
                {0, qv::Variant::ArrayOf({false, qv::Variant::ArrayOf({1, "20250101000007"})})})}));
    programs->Close(id);
    ASSERT_EQ(shell->Log()->count(), 1);
    EXPECT_TRUE(shell->Log()->item(0)->text().endsWith(
        QStringLiteral("INSP12 Inspection Records Report submitted job 20250101000007")))
        << shell->Log()->item(0)->text().toStdString();
    EXPECT_EQ(programs->Current(), 0);

    // What the tracing report server sees: answers that are job numbers.
    auto request = [](const char* method, int high, qv::Variant answer) {
        qv::Variant env = qv::Variant::Array(1, 14);
        env[1] = "INSP12";
        qv::Variant conditions = qv::Variant::Array(0, high);
        conditions[0] = env;
        return ServerCall{method, {conditions}, answer, {}};
    };
    // Four calls, two rows: only Request calls answered with a job number are listed, so the ERROR
    // answer and the ErrorDescript call add nothing.
    programs->RecordServerCall(request("Request", 2, "20250101000007"));
    programs->RecordServerCall(request("Request", 2, "ERROR"));
    programs->RecordServerCall(request("ErrorDescript", 2, "20250101000009"));
    programs->RecordServerCall(request("Request", 4, "20250101000008"));
    ASSERT_EQ(shell->Jobs()->topLevelItemCount(), 2);
    EXPECT_EQ(shell->Jobs()->topLevelItem(0)->text(0), QStringLiteral("20250101000007"));
    EXPECT_EQ(shell->Jobs()->topLevelItem(0)->text(2), QStringLiteral("Background"));
    EXPECT_EQ(shell->Jobs()->topLevelItem(1)->text(2), QStringLiteral("Periodic"));

    const qv::Variant nothing;
    // A destroyed-form event with result 2 reads as cancelled, and with result 0 as closed without
    // a job.
    EXPECT_EQ(shell->EventText("INSP12", qv::kEventFormDestroyed, 2, nothing),
              QStringLiteral("INSP12 Inspection Records Report was cancelled"));
    EXPECT_EQ(shell->EventText("INSP12", qv::kEventFormDestroyed, 0, nothing),
              QStringLiteral("INSP12 Inspection Records Report closed without a job"));
}
