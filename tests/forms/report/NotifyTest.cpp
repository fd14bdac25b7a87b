// The completion notice's receivers: the receiver dialog on a report form of
// the job-option layer, the receiver XML it makes and reads, the user table's
// lookup and the portal's users (a loopback stand-in of the portal's web
// service), the dialog base, and the receivers reaching the job request the
// report server stores.
#include "tests/forms/base/BaseGeneFixture.h"
#include "tests/forms/report/OptTestForm.h"
#include "tests/support/PortalStandIn.h"

#include "controls/BitCheckBox.h"
#include "controls/F2Button.h"
#include "forms/report/PortalUser.h"
#include "forms/report/QVDialogCF.h"
#include "forms/report/QvNotify.h"
#include "forms/report/ReceiverChoice.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/StringAlignGrid.h"
#include "server/SqliteReportStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

using formtest::TfrmOptTest;
using qv::TfrmNotify;
using qv::Variant;

namespace {

// The XML declaration that begins every receiver list the dialog makes, as the expected texts
// below show.
const QString kDeclaration = R"(<?xml version="1.0" encoding="GB2312"?>)";

class NotifyTest : public ::testing::Test
{
protected:
    // Host messages and system settings are in place before InitParams, which must succeed. The
    // HALVEX_ACP member already holds 936 by then, because it is declared before form.
    NotifyTest()
    {
        host.Messages = {{"I000004", "作业 %s 已提交"}, {"E000013", "提交失败: %s"}};
        host.SysInfo = {{"Sys001", "1"}, {"Sys002", "/"}};
        form = qv::CreateForm<TfrmOptTest>();
        form->Manager = host.ManagerVariant();
        EXPECT_TRUE(form->InitParams(formtest::HostParams())) << form->MessageTextLog.toStdString();
        form->Show();
    }
    // The form is deleted through the QPointer, and posted events are processed while the dialog
    // service and host members still exist.
    ~NotifyTest() override
    {
        delete form.data();
        formtest::ProcessPosted();
    }

    // startup and service go to the dialog's constructor. The portal tests pass Y and a portal URL
    // here, which switches the dialog to portal users.
    std::unique_ptr<TfrmNotify> Dialog(const QString& startup = {}, const QString& service = {})
    {
        return std::unique_ptr<TfrmNotify>(
            qv::CreateForm<TfrmNotify>(form.data(), startup, service));
    }

    // The lookup window answers these, one a call.
    void LookupAnswers(std::vector<Variant> answers)
    {
        // Answers are handed out in order, one per F2GetData call. Once they are used up, each
        // call gets an empty Variant, which the tests treat as a lookup that answers nothing.
        host.Lookup->On("F2GetData", [answers = std::move(answers),
                                      next = std::size_t(0)](std::vector<Variant>&) mutable {
            return next < answers.size() ? answers[next++] : Variant();
        });
    }

    // What the user does first in the dialog: shows it and puts the focus
    // into the grid's cell, with its editor open.
    static void EnterCell(TfrmNotify& dialog, int col, int row)
    {
        // Shows the dialog only if it is hidden, and makes it the active window so that key clicks
        // sent to the focus widget reach the cell editor.
        if (!dialog.Visible())
            dialog.Show();
        QApplication::setActiveWindow(dialog.Widget());
        dialog.grReceive->SetFocus();
        dialog.grReceive->SetRow(row);
        dialog.grReceive->SetCol(col);
        dialog.grReceive->ShowEditor();
    }
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sends the key to whatever widget has focus, so callers run EnterCell first.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    static QStringList Row(const TfrmNotify& dialog, int row)
    {
        QStringList cells;
        // Reads every column of one row; the receiver grid checked here has eight.
        for (int c = 0; c < dialog.grReceive->ColCount(); ++c)
            cells << dialog.grReceive->Cells(c, row);
        return cells;
    }

    QStringList Shown() const { return formtest::ShownTexts(*dialogs); }

    formtest::Installation install;
    // Code page 936 holds for every test unless a test scopes another.
    qvtest::ScopedEnv acp{"HALVEX_ACP", "936"};
    testhost::FakeHost host;
    std::shared_ptr<qv::ScriptedDialogService> dialogs =
        std::make_shared<qv::ScriptedDialogService>();
    // Routes modal forms and messages to dialogs while the fixture lives; AnswerModal scripts what
    // the next modal form does.
    qv::ScopedDialogService scopedDialogs{dialogs};
    QPointer<TfrmOptTest> form;
};

// The expected XML for U02, U03 and U04 as system users of Type 1. Mob and Mail appear only when
// non-empty. Msg holds three Y or N flags from the last three columns, and U03 has its second flag
// set.
const QString kSystemUsers =
    kDeclaration +
    R"(<Root><R1 ID="U02" Name="张三" Mob="13800000000" Mail="zs@example.com" Type="1" Msg="YNN"/>)" +
    R"(<R2 ID="U03" Name="李四" Type="1" Msg="YYN"/><R3 ID="U04" Name="王五" Mail="ww@example.com" Type="1" Msg="YNN"/></Root>)";

TEST_F(NotifyTest, SystemUsersPickedThroughTheLookupMakeTheReceiverXml)
{
    // One row, rows of which the first counts, and one row again.
    LookupAnswers({Variant::ArrayOf({"U02", "张三", "13800000000", "zs@example.com", "生产部"}),
                   Variant::ArrayOf({Variant::ArrayOf({"U03", "李四", "", ""}),
                                     Variant::ArrayOf({"U09", "x", "", ""})}),
                   Variant::ArrayOf({"U04", "王五", "", "ww@example.com"})});
    // Row 1 gets the first answer through the edit button, and Down on the last row adds row 2. F2
    // on row 2 takes the first of the two rows in the second answer, and column 6 is set to Y.
    // Down adds row 3, which the third answer fills, and BitBtn1 closes with OK.
    dialogs->AnswerModal([](qv::TForm& shown) {
        auto& dialog = dynamic_cast<TfrmNotify&>(shown);
        EnterCell(dialog, 0, 1);
        dialog.grReceive->EditButtonClick();
        Press(Qt::Key_Down);
        EXPECT_EQ(dialog.grReceive->RowCount(), 3) << "Down on the last row adds one";
        EnterCell(dialog, 0, 2);
        Press(Qt::Key_F2);
        EnterCell(dialog, 6, 2);
        dialog.grReceive->SetEditorText("Y");
        EnterCell(dialog, 0, 2);
        Press(Qt::Key_Down);
        EnterCell(dialog, 0, 3);
        dialog.grReceive->EditButtonClick();
        dialog.BitBtn1->Click();
        return qv::mrOk;
    });
    const QString xml = qv::ChooseReceivers(*form, QString(), QString(), QString());
    EXPECT_EQ(xml, kSystemUsers);

    const auto calls = host.Lookup->CallsTo("F2GetData");
    ASSERT_EQ(calls.size(), 3u);
    // The first lookup asks QVRMA with list 04, an empty parameter and a single choice.
    const Variant& request = calls[0].Args[0];
    EXPECT_EQ(request[0].ToString(), "QVRMA");
    EXPECT_EQ(request[1].ToString(), "04");
    EXPECT_EQ(request[2].ToJson(), Variant::ArrayOf({""}).ToJson());
    EXPECT_FALSE(request[3].ToBool()) << "one user at a time";

    // Read back: the kinds by their first character, only the "Y" flags.
    auto dialog = Dialog();
    // Reading back fills the kind from Type's first character and shows only the Y flags, leaving
    // N flags as empty cells. The department in the lookup's fifth field never reached the XML.
    dialog->LoadReceivers(xml);
    ASSERT_EQ(dialog->grReceive->RowCount(), 4);
    EXPECT_EQ(Row(*dialog, 1), (QStringList{"U02", "张三", "13800000000", "zs@example.com",
                                            "1.系统用户", "Y", "", ""}));
    EXPECT_EQ(Row(*dialog, 2), (QStringList{"U03", "李四", "", "", "1.系统用户", "Y", "Y", ""}));
    EXPECT_EQ(Row(*dialog, 3),
              (QStringList{"U04", "王五", "", "ww@example.com", "1.系统用户", "Y", "", ""}));
    EXPECT_EQ(dialog->MakeReceiverXml(), xml) << "the list goes round unchanged";
}

TEST_F(NotifyTest, PortalUsersPickedFromThePortal)
{
    auto portal = qvtest::PortalStandIn::WithUsers({{"P01", "赵六"}, {"P02", "钱七"}});
    // Scripts the portal user list: it must show two users with 钱七 on row 2, and it picks the
    // given row and confirms.
    auto pick = [this](int row) {
        dialogs->AnswerModal([row](qv::TForm& shown) {
            auto& users = dynamic_cast<qv::TfrmPortalUser&>(shown);
            EXPECT_EQ(users.grUser->RowCount(), 3);
            EXPECT_EQ(users.grUser->Cells(1, 2), QStringLiteral("钱七"));
            users.grUser->SetRow(row);
            users.BitBtn1->Click();
            return qv::mrOk;
        });
    };
    // With a portal, the dialog offers only the portal kind. Row 1 gets P02, Down adds row 2, F2
    // gives it P01, and a cancelled list leaves row 2 unchanged.
    dialogs->AnswerModal([&](qv::TForm& shown) {
        auto& dialog = dynamic_cast<TfrmNotify&>(shown);
        EXPECT_EQ(dialog.KindList(), QStringList{"5.Portal用户"});
        pick(2);
        EnterCell(dialog, 0, 1);
        dialog.grReceive->EditButtonClick();
        Press(Qt::Key_Down);
        pick(1);
        EnterCell(dialog, 0, 2);
        Press(Qt::Key_F2);
        // Cancelling the portal's list leaves the row as it is.
        dialogs->AnswerModal([](qv::TForm&) { return qv::mrCancel; });
        EnterCell(dialog, 0, 2);
        dialog.grReceive->EditButtonClick();
        dialog.BitBtn1->Click();
        return qv::mrOk;
    });
    const QString xml =
        qv::ChooseReceivers(*form, QString(), "Y", QString::fromStdString(portal.Url()));
    const QString expected =
        kDeclaration +
        R"(<Root><R1 ID="P02" Name="钱七" Type="5" Msg="YNN"/><R2 ID="P01" Name="赵六" Type="5" Msg="YNN"/></Root>)";
    EXPECT_EQ(xml, expected);
    EXPECT_EQ(host.Lookup->CountOf("F2GetData"), 0) << "with a portal the user table is not asked";
    // Four modal forms were shown: the receiver dialog and three portal lists, each list carrying
    // the receiver dialog's caption.
    ASSERT_EQ(dialogs->Shown().size(), 4u);
    EXPECT_EQ(dialogs->Shown()[1].FormName, "frmPortalUser");
    EXPECT_EQ(dialogs->Shown()[1].Message.Caption, QStringLiteral("被通知人"))
        << "the receiver dialog's caption";
    EXPECT_TRUE(Shown().filter("error").isEmpty());

    auto dialog = Dialog("Y", QString::fromStdString(portal.Url()));
    dialog->LoadReceivers(xml);
    // Read back, row 1 shows the portal kind and its Y flag, with no mobile or mail.
    EXPECT_EQ(Row(*dialog, 1), (QStringList{"P02", "钱七", "", "", "5.Portal用户", "Y", "", ""}));
}

// A portal user put over a system user takes the whole row: the mobile and
// mail of the receiver before are not the portal user's.
TEST_F(NotifyTest, APortalUserPickedOverAnotherReceiverTakesTheWholeRow)
{
    auto portal = qvtest::PortalStandIn::WithUsers({{"P01", "赵六"}});
    dialogs->AnswerModal([](qv::TForm& shown) {
        dynamic_cast<qv::TfrmPortalUser&>(shown).BitBtn1->Click();
        return qv::mrOk;
    });
    auto dialog = Dialog("Y", QString::fromStdString(portal.Url()));
    dialog->LoadReceivers(kSystemUsers);
    // Picking P01 over U02 replaces the ID and the name and clears the mobile and mail that
    // kSystemUsers had filled. The XML then starts with P01 as Type 5.
    EnterCell(*dialog, 0, 1);
    dialog->grReceive->EditButtonClick();
    EXPECT_EQ(Row(*dialog, 1), (QStringList{"P01", "赵六", "", "", "5.Portal用户", "Y", "", ""}));
    dialog->BitBtn1->Click();
    EXPECT_TRUE(dialog->ReceiverXml.startsWith(
        kDeclaration + R"(<Root><R1 ID="P01" Name="赵六" Type="5" Msg="YNN"/>)"))
        << dialog->ReceiverXml.toStdString();
}

TEST_F(NotifyTest, ReceiverListsAtTheirEdges)
{
    const QString mine = kDeclaration + R"(<Root><R1 ID="U01" Name="" Type="5" Msg="YNN"/></Root>)";
    {
        // The default list without a portal: no kind line starts with "5".
        auto dialog = Dialog();
        dialog->LoadReceivers(mine);
        // Type 5 is not in the default kind list, so the kind cell stays empty, and the XML made
        // again drops Type.
        EXPECT_EQ(Row(*dialog, 1), (QStringList{"U01", "", "", "", "", "Y", "", ""}));
        EXPECT_EQ(dialog->MakeReceiverXml(),
                  kDeclaration + R"(<Root><R1 ID="U01" Name="" Msg="YNN"/></Root>)");
    }
    {
        // Rows 1 and 3 filled keep their numbers; a flag left empty keeps
        // its place as "N".
        auto dialog = Dialog();
        // Cells set directly leave the flag columns 5 to 7 empty, and each empty flag is written
        // as N. Only column 7 of row 3 is Y, giving NNY, and the row numbers keep the gap.
        dialog->grReceive->SetRowCount(4);
        dialog->grReceive->SetCells(0, 1, "U02");
        dialog->grReceive->SetCells(0, 3, "U04");
        dialog->grReceive->SetCells(7, 3, "Y");
        EXPECT_EQ(
            dialog->MakeReceiverXml(),
            kDeclaration +
                R"(<Root><R1 ID="U02" Name="" Msg="NNN"/><R3 ID="U04" Name="" Msg="NNY"/></Root>)");
        // Read back, the gap stays a gap and receiver 3 is not lost.
        const QString gap = dialog->MakeReceiverXml();
        dialog->LoadReceivers(gap);
        EXPECT_EQ(dialog->grReceive->RowCount(), 4);
        EXPECT_EQ(dialog->grReceive->Cells(0, 3), QStringLiteral("U04"));
        EXPECT_EQ(dialog->MakeReceiverXml(), gap);
        dialog->grReceive->SetCells(0, 1, "");
        dialog->grReceive->SetCells(0, 3, "");
        // With no user number in any row, MakeReceiverXml returns N rather than an XML list.
        EXPECT_EQ(dialog->MakeReceiverXml(), "N") << "no user numbers";
    }
    {
        // Numbers out of all measure, and two receivers of one number.
        auto dialog = Dialog();
        dialog->LoadReceivers(
            R"(<Root><R2000000 ID="U09" Name=""/><R1 ID="U01"/><R1 ID="U02"/><X/></Root>)");
        // Four children give four rows, plus the header and one empty row, six in all. U01 from
        // the first R1 is on row 1, and U09, numbered two million, lands on row 5 rather than at
        // its number.
        EXPECT_EQ(dialog->grReceive->RowCount(), 6) << "a row for each child, and one more";
        EXPECT_EQ(dialog->grReceive->Cells(0, 1), QStringLiteral("U01"));
        EXPECT_EQ(dialog->grReceive->Cells(0, 5), QStringLiteral("U09"));
    }
    for (const QString& text :
         {QString(), QStringLiteral("N"), QStringLiteral("<Root><R1 ID=\"U01\""), kDeclaration}) {
        auto dialog = Dialog();
        dialog->grReceive->SetRowCount(5);
        dialog->grReceive->SetCells(0, 4, "old");
        dialog->LoadReceivers(text);
        EXPECT_EQ(dialog->grReceive->RowCount(), 2) << text.toStdString();
        EXPECT_EQ(Row(*dialog, 1), QStringList(8, QString())) << text.toStdString();
    }
    {
        // Values that are not plain text go as attribute values.
        auto dialog = Dialog();
        // Quotes, an ampersand and a less-than sign in an ID are escaped in the attribute and read
        // back unchanged.
        dialog->grReceive->SetCells(0, 1, R"(A"&<B)");
        const QString xml = dialog->MakeReceiverXml();
        dialog->LoadReceivers(xml);
        EXPECT_EQ(dialog->grReceive->Cells(0, 1), R"(A"&<B)") << xml.toStdString();
    }

    // Cancelling keeps the list given.
    dialogs->AnswerModal([](qv::TForm& shown) {
        auto& dialog = dynamic_cast<TfrmNotify&>(shown);
        dialog.grReceive->SetCells(0, 1, "U09");
        return qv::mrCancel;
    });
    EXPECT_EQ(qv::ChooseReceivers(*form, mine, QString(), QString()), mine);
}

TEST_F(NotifyTest, EditingKeysAndTheLookupHint)
{
    LookupAnswers({Variant::ArrayOf({"U02", "张三", "", ""})});
    auto dialog = Dialog();
    dialog->LoadReceivers(kSystemUsers);
    EnterCell(*dialog, 0, 2);
    // The F2 hint appears only for column 0 and only while that cell's editor is open.
    EXPECT_EQ(dialog->grReceive->CellHint(0, 2), QStringLiteral("[F2]系统用户开窗"));
    EXPECT_EQ(dialog->grReceive->CellHint(1, 2), QString());
    // Ctrl+Delete removes row 2 (U03), so U04 moves up and row 1 keeps U02.
    Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialog->grReceive->RowCount(), 3);
    EXPECT_EQ(dialog->grReceive->Cells(0, 2), QStringLiteral("U04"));
    EXPECT_EQ(dialog->grReceive->Cells(0, 1), QStringLiteral("U02"));

    // F2 outside column 0 looks nothing up.
    EnterCell(*dialog, 1, 2);
    Press(Qt::Key_F2);
    EXPECT_EQ(host.Lookup->CountOf("F2GetData"), 0);
    dialog->grReceive->HideEditor();
    EXPECT_EQ(dialog->grReceive->CellHint(0, 2), QString()) << "the hint is the editor's";
    dialog->grReceiveEditButtonClick(dialog->grReceive);
    EXPECT_EQ(host.Lookup->CountOf("F2GetData"), 0) << "no lookup without an open editor";

    // The last row deleted leaves one empty row to type into.
    dialog->LoadReceivers(kDeclaration + R"(<Root><R1 ID="U02" Name="张三" Msg="YNN"/></Root>)");
    EnterCell(*dialog, 0, 1);
    Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialog->grReceive->RowCount(), 2);
    EXPECT_EQ(Row(*dialog, 1), QStringList(8, QString()));

    // A lookup that answers nothing leaves the row alone.
    dialog->grReceive->SetCells(1, 1, "kept");
    EnterCell(*dialog, 0, 1);
    dialog->grReceive->EditButtonClick();
    EXPECT_EQ(dialog->grReceive->Cells(0, 1), QStringLiteral("U02"));
    EnterCell(*dialog, 0, 1);
    dialog->grReceive->EditButtonClick();
    EXPECT_EQ(dialog->grReceive->Cells(1, 1), QStringLiteral("张三"));
    EXPECT_EQ(dialog->grReceive->Cells(0, 1), QStringLiteral("U02"));
}

TEST_F(NotifyTest, TheRequestToThePortalInEachLocale)
{
    const struct
    {
        const char* CodePage;
        const char* Locale;
    } cases[] = {{"936", "zh_CN"}, {"950", "zh_TW"}, {"437", "ch_US"}};
    // Each code page chooses the request's locale: 936 gives zh_CN, 950 zh_TW and 437 ch_US. The
    // body carries user U01 and company C01 and is sent with the PORTAL.getAllUser SOAP action.
    // The portal's answer comes back as text.
    for (const auto& c : cases) {
        auto portal = qvtest::PortalStandIn::WithUsers({{"P01", "赵六"}});
        qvtest::ScopedEnv codePage("HALVEX_ACP", c.CodePage);
        auto dialog = Dialog("Y", QString::fromStdString(portal.Url()));
        EXPECT_EQ(dialog->GetPortalUsers(), QString::fromStdString(portal.Answer())) << c.CodePage;
        const auto received = portal.Received();
        ASSERT_EQ(received.size(), 1u) << c.CodePage;
        EXPECT_EQ(
            received[0].Body,
            std::string(
                R"(<?xml version="1.0" encoding="UTF-8"?><Request>   <Access>     <Authentication user="U01" password=""/>)"
                R"(     <Connection application="ZARVO" source=""/>     <Organization name="C01"/>)"
                R"(     <Locale language=")") +
                c.Locale + R"("/>   </Access>   <RequestContent/> </Request>)")
            << c.CodePage;
        EXPECT_NE(received[0].Head.find("SOAPAction: \"PORTAL.getAllUser\""), std::string::npos);
    }
    // With no service address, no request is made and no message is shown.
    auto dialog = Dialog("Y", QString());
    EXPECT_EQ(dialog->GetPortalUsers(), QString()) << "no service, no call";
    EXPECT_TRUE(dialogs->Shown().empty());
}

TEST_F(NotifyTest, APortalThatFailsShowsWhyAndAddsNoUser)
{
    auto failing = qvtest::PortalStandIn::Failing("1", "用户不存在");
    auto silent = qvtest::PortalStandIn::Silent();
    const struct
    {
        std::string Url;
        QString Starts;
    } cases[] = {{failing.Url(), QStringLiteral("Call portal webservice error! \n\r用户不存在")},
                 {silent.Url(), QStringLiteral("Call portal webservice error! ")},
                 {"http://127.0.0.1:1/portal", QStringLiteral("Call portal webservice error! ")}};
    for (const auto& c : cases) {
        auto dialog = Dialog("Y", QString::fromStdString(c.Url));
        EnterCell(*dialog, 0, 1);
        dialog->grReceive->EditButtonClick();
        ASSERT_FALSE(dialogs->Shown().empty()) << c.Url;
        const qv::ScriptedDialogService::Record shown = dialogs->Shown().back();
        EXPECT_TRUE(shown.FormName.isEmpty()) << "a message box, no list of users";
        EXPECT_TRUE(shown.Message.Text.startsWith(c.Starts)) << shown.Message.Text.toStdString();
        if (c.Url != failing.Url())
            EXPECT_TRUE(shown.Message.Text.contains("\n\rResult:"))
                << shown.Message.Text.toStdString();
        EXPECT_EQ(Row(*dialog, 1), QStringList(8, QString())) << c.Url;
    }
    EXPECT_EQ(dialogs->Shown().size(), 3u);
}

TEST_F(NotifyTest, TheSubmittedJobCarriesTheReceiversWhileTheBoxIsChecked)
{
    LookupAnswers({Variant::ArrayOf({"U02", "张三", "13800000000", ""})});
    // Checking chkNotify starts from the default list, which holds the user U01 alone. Adding U02
    // through the lookup gives NotifyReceivers.
    form->chkNotify->Click();
    dialogs->AnswerModal([](qv::TForm& shown) {
        auto& dialog = dynamic_cast<TfrmNotify&>(shown);
        EXPECT_EQ(dialog.grReceive->Cells(0, 1), QStringLiteral("U01")) << "the default list";
        EnterCell(dialog, 0, 1);
        Press(Qt::Key_Down);
        EnterCell(dialog, 0, 2);
        dialog.grReceive->EditButtonClick();
        dialog.BitBtn1->Click();
        return qv::mrOk;
    });
    form->btnNotify->Click();
    const QString expected =
        kDeclaration +
        R"(<Root><R1 ID="U01" Name="" Msg="YNN"/><R2 ID="U02" Name="张三" Mob="13800000000" Type="1" Msg="YNN"/></Root>)";
    EXPECT_EQ(form->NotifyReceivers, expected);

    // With CloseAfterOk off the form stays open for three submits. Each job's receivers are field
    // 12 of its stored first array: the list while the box is checked, empty while it is not, and
    // the kept list again once it is rechecked.
    form->CloseAfterOk = false;
    auto submit = [this] {
        form->btnOk->Click();
        EXPECT_EQ(form->JobSubmitted, 1) << Shown().join("|").toStdString();
        halvex::server::SqliteReportStore store({(install.dir / "reports.db")});
        const auto job = store.FindJob(form->JobResult.ToString());
        return job ? Variant::FromJson(job->RequestJson) : Variant();
    };
    EXPECT_EQ(submit()[0][12].ToString(), expected.toStdString());
    form->chkNotify->Click();
    EXPECT_EQ(submit()[0][12].ToString(), "");
    form->chkNotify->Click();
    EXPECT_EQ(submit()[0][12].ToString(), expected.toStdString())
        << "the list is kept while the box is off";
}

// The rule under the receivers: it reaches the stored job, stays with the
// form's schemes, and "always" leaves the list exactly as it was before rules.
TEST_F(NotifyTest, TheRuleChosenUnderTheReceiversTravelsWithTheJobAndItsSchemes)
{
    form->chkNotify->Click();
    // Checks the rule index the dialog opens with, selects another index and confirms with
    // BitBtn1.
    auto choose = [this](int expected, int chosen) {
        dialogs->AnswerModal([expected, chosen](qv::TForm& shown) {
            auto& dialog = dynamic_cast<TfrmNotify&>(shown);
            EXPECT_EQ(dialog.cboRule->ItemIndex(), expected);
            dialog.cboRule->SetItemIndex(chosen);
            dialog.BitBtn1->Click();
            return qv::mrOk;
        });
        form->btnNotify->Click();
    };
    // Index 1 appears as records in edNotifyRule. It is stored with the job and written as a Rule
    // attribute on Root.
    choose(0, 1);
    EXPECT_EQ(form->edNotifyRule->Text(), QStringLiteral("records"));

    form->CloseAfterOk = false;
    form->btnOk->Click();
    ASSERT_EQ(form->JobSubmitted, 1) << Shown().join("|").toStdString();
    halvex::server::SqliteReportStore store({(install.dir / "reports.db")});
    const auto job = store.FindJob(form->JobResult.ToString());
    ASSERT_TRUE(job);
    EXPECT_EQ(job->NotifyRule, "records");
    EXPECT_EQ(job->Receivers, (kDeclaration + R"(<Root Rule="records"><R1 ID="U01" Name="" )"
                                              R"(Msg="YNN"/></Root>)")
                                  .toStdString());

    // Because edNotifyRule is among the scheme properties, restoring the saved scheme brings
    // records back after the box was cleared.
    ASSERT_TRUE(form->SchemeProperties.contains(QStringLiteral("edNotifyRule.text;")))
        << form->SchemeProperties.toStdString();
    ASSERT_TRUE(form->SaveScheme(form->SchemeProperties, QStringLiteral("只报有记录"), false));
    form->edNotifyRule->SetText(QString());
    const auto schemes =
        store.LoadSchemes(form->UserCode.toStdString(), form->ProgramCode.toStdString());
    ASSERT_EQ(schemes.size(), 1u);
    ASSERT_TRUE(form->RestoreOptions(QString::fromStdString(schemes[0].Properties),
                                     QString::fromStdString(schemes[0].Values)));
    EXPECT_EQ(form->edNotifyRule->Text(), QStringLiteral("records"));

    // Going back to index 0 gives a Root without Rule, the same list as before any rule was
    // chosen.
    choose(1, 0);
    EXPECT_EQ(form->NotifyReceivers,
              kDeclaration + R"(<Root><R1 ID="U01" Name="" Msg="YNN"/></Root>)");
}

// A dialog that records its key slots.
class RecordingDialog : public qv::TfrmQVDialog
{
public:
    // Four controls are stacked at tops 8, 40, 80 and 200, all added between BeginLoading and
    // EndLoading.
    explicit RecordingDialog(qv::TComponent* owner) : TfrmQVDialog(owner)
    {
        BeginLoading();
        first = Add<qv::TEdit>(8);
        memo = Add<qv::TMemo>(40);
        grid = Add<qv::TStringAlignGrid>(80);
        last = Add<qv::TEdit>(200);
        EndLoading();
    }
    // Calls BeforeDestruction while this class's members still exist.
    ~RecordingDialog() override { BeforeDestruction(); }
    template <typename T> T* Add(int top)
    {
        auto* control = new T(this);
        control->SetParent(this);
        control->SetBounds(8, top, 200, 30);
        return control;
    }
    void HandleKeyF2(qv::Word& key, qv::TWinControl* c) override { Record(2, key, c); }
    void HandleKeyF3(qv::Word& key, qv::TWinControl* c) override { Record(3, key, c); }
    void HandleKeyF4(qv::Word& key, qv::TWinControl* c) override { Record(4, key, c); }
    // Records the slot number and the control, then calls the base F4 slot whatever the slot; the
    // test checks that slot through the focus it gives.
    void Record(int slot, qv::Word& key, qv::TWinControl* c)
    {
        calls.push_back({slot, c});
        TfrmQVDialog::HandleKeyF4(key, c);
    }

    qv::TEdit* first;
    qv::TMemo* memo;
    qv::TStringAlignGrid* grid;
    qv::TEdit* last;
    std::vector<std::pair<int, qv::TWinControl*>> calls;
};

TEST_F(NotifyTest, TheDialogBaseHandsKeysToItsSlotsAndMovesOnWithEnter)
{
    form->SetCaption("检验记录表");
    std::unique_ptr<RecordingDialog> dialog(qv::CreateForm<RecordingDialog>(form.data()));
    // The dialog takes the owner form's caption, a client area of 394 by 322, a dialog border and
    // font height -13, and keeps the caption after Show.
    EXPECT_EQ(dialog->Caption(), QStringLiteral("检验记录表")) << "the owner form's caption";
    EXPECT_EQ(dialog->ClientWidth(), 394);
    EXPECT_EQ(dialog->ClientHeight(), 322);
    EXPECT_EQ(dialog->BorderStyle(), qv::bsDialog);
    EXPECT_EQ(dialog->Font()->Height(), -13);
    dialog->Show();
    EXPECT_EQ(dialog->Caption(), QStringLiteral("检验记录表"));
    QApplication::setActiveWindow(dialog->Widget());

    dialog->first->SetFocus();
    // F2, F3 and F4 pressed in first reach slots 2, 3 and 4 with first. The WM_KEY messages reach
    // the same slots with the control sent along.
    dialog->first->ProcessKey(qv::VK_F2, 0, QChar());
    dialog->first->ProcessKey(qv::VK_F2 + 1, 0, QChar());
    dialog->first->ProcessKey(qv::VK_F2 + 2, 0, QChar());
    dialog->SendMessage(qv::TfrmQVDialog::WM_KEY_F2, dialog->last);
    dialog->SendMessage(qv::TfrmQVDialog::WM_KEY_F3, dialog->grid);
    dialog->SendMessage(qv::TfrmQVDialog::WM_KEY_F4, dialog->memo);
    using Call = std::pair<int, qv::TWinControl*>;
    EXPECT_EQ(dialog->calls, (std::vector<Call>{{2, dialog->first},
                                                {3, dialog->first},
                                                {4, dialog->first},
                                                {2, dialog->last},
                                                {3, dialog->grid},
                                                {4, dialog->memo}}));
    EXPECT_TRUE(dialog->memo->Focused()) << "the base slot focuses the control";

    dialog->first->SetFocus();
    // Enter in an edit moves the focus on to the memo, while the memo and the grid keep Enter for
    // themselves.
    EXPECT_TRUE(dialog->first->ProcessKey(qv::VK_RETURN, 0, QChar(13)));
    EXPECT_TRUE(dialog->memo->Focused()) << "Enter moves on";
    dialog->memo->ProcessKey(qv::VK_RETURN, 0, QChar(13));
    EXPECT_TRUE(dialog->memo->Focused()) << "a memo keeps its Enter";
    dialog->grid->SetFocus();
    dialog->grid->ProcessKey(qv::VK_RETURN, 0, QChar(13));
    EXPECT_TRUE(dialog->grid->Focused()) << "so does a grid";
}

// Renders the receiver dialog with three rows; with HALVEX_SCREENSHOTS set,
// into that folder.
TEST_F(NotifyTest, ReceiverDialogRendersOffscreen)
{
    auto dialog = Dialog();
    dialog->LoadReceivers(kSystemUsers);
    dialog->Show();
    EnterCell(*dialog, 0, 3);
    const QPixmap picture = dialog->Widget()->grab();
    // The receiver dialog must be 539 pixels wide and the portal list 359. Pictures are saved only
    // when HALVEX_SCREENSHOTS names a folder.
    EXPECT_EQ(picture.width(), 539);

    std::unique_ptr<qv::TfrmPortalUser> users(qv::CreateForm<qv::TfrmPortalUser>(dialog.get()));
    users->SetUsers(
        Variant::ArrayOf({Variant::ArrayOf({"P01", "赵六"}), Variant::ArrayOf({"P02", "钱七"})}));
    users->Show();
    users->grUser->SetRow(2);
    const QPixmap portal = users->Widget()->grab();
    EXPECT_EQ(portal.width(), 359);
    if (const char* folder = std::getenv("HALVEX_SCREENSHOTS")) {
        picture.save(QString::fromLocal8Bit(folder) + "/notify-receivers.png");
        portal.save(QString::fromLocal8Bit(folder) + "/notify-portal-users.png");
    }
}

// The receiver dialog under each interface code page, with the packs as
// built; with HALVEX_SCREENSHOTS set, a picture of each.
struct NoticeLanguage
{
    const char* CodePage;
    const char* Language;
    const char* Receiver; // header of column 0
    const char* Kind;     // the system user's kind line
    const char* Ok;
    const char* PortalUserNumber; // header of the portal users' column 0
    const char* RuleLabel;
    const char* RuleRecords; // the rule's second item
};

// Lets gtest print a parameter as its language code.
[[maybe_unused]] void PrintTo(const NoticeLanguage& l, std::ostream* os)
{
    *os << l.Language;
}

class NotifyLanguage : public NotifyTest, public ::testing::WithParamInterface<NoticeLanguage>
{
};

TEST_P(NotifyLanguage, TheReceiverDialogSpeaksTheInterfaceLanguage)
{
    const NoticeLanguage& l = GetParam();
    // The ini chooses the interface code page, and the language packs are copied into
    // MultiLanguage before the dialog is made.
    install.dir.Write("HalvexC.ini",
                      "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n"
                      "[CodePage]\nUICodePage=" +
                          std::string(l.CodePage) + "\n");
    std::filesystem::copy(LANGUAGE_PACKS, install.dir / "MultiLanguage",
                          std::filesystem::copy_options::recursive);
    auto dialog = Dialog();
    dialog->LoadReceivers(kSystemUsers);
    dialog->Show();
    EXPECT_EQ(dialog->grReceive->Cells(0, 0), QString::fromUtf8(l.Receiver));
    EXPECT_EQ(dialog->grReceive->Cells(4, 1), QString::fromUtf8(l.Kind))
        << "the kinds follow the language file";
    // The kind column's editor list holds only the system user's kind, in the pack's words.
    EXPECT_EQ(dialog->grReceive->EditorItems(4, 1), QStringList{QString::fromUtf8(l.Kind)});
    EXPECT_EQ(dialog->BitBtn1->Caption(), QString::fromUtf8(l.Ok));
    EXPECT_EQ(dialog->lblRule->Caption(), QString::fromUtf8(l.RuleLabel));
    EXPECT_EQ(dialog->cboRule->Items()->Strings(1), QString::fromUtf8(l.RuleRecords));
    EXPECT_EQ(dialog->MakeReceiverXml(), kSystemUsers) << "the language changes no value sent";
    {
        // The portal user list takes its column header from the same pack and its caption from the
        // receiver dialog.
        std::unique_ptr<qv::TfrmPortalUser> users(qv::CreateForm<qv::TfrmPortalUser>(dialog.get()));
        users->Show();
        EXPECT_EQ(users->grUser->Cells(0, 0), QString::fromUtf8(l.PortalUserNumber));
        EXPECT_EQ(users->Caption(), dialog->Caption())
            << "the receiver dialog's caption, in its language";
    }
    EnterCell(*dialog, 0, 3);
    if (const char* folder = std::getenv("HALVEX_SCREENSHOTS")) {
        dialog->cboRule->SetItemIndex(1);
        dialog->Widget()->grab().save(QString::fromLocal8Bit(folder) + "/notify-receivers-" +
                                      l.Language + ".png");
    }
}

// Three packs, one per code page: 936 for CHS, 950 for CHT and 437 for ENG.
INSTANTIATE_TEST_SUITE_P(
    Packs, NotifyLanguage,
    ::testing::Values(NoticeLanguage{"936", "CHS", "收件人", "1.系统用户", "确定", "用户编号",
                                     "通知条件", "报表有记录时才通知"},
                      NoticeLanguage{"950", "CHT", "收件人", "1.系統使用者", "確定", "使用者編號",
                                     "通知條件", "報表有記錄時才通知"},
                      NoticeLanguage{"437", "ENG", "User", "1.System", "OK", "User number",
                                     "Notify", "Only when the report has records"}));

} // namespace
