// The job-option layer through a small report form against the real report
// server in this process: the request each generation mode and each schedule
// sends, read back from the server's store, the OK menu and Cancel, a server
// that answers an error, the checks of the period page, and its preview.
#include "tests/forms/base/BaseGeneFixture.h"
#include "tests/forms/report/OptTestForm.h"

#include "controls/BitCheckBox.h"
#include "controls/ExtPageControl.h"
#include "controls/GSpeedButton.h"
#include "controls/QvRadioButton.h"
#include "controls/QvSpinEdit.h"
#include "env/DateStyle.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/CheckBox.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Strings.h"
#include "server/SqliteReportStore.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <cstdlib>

using formtest::Installation;
using formtest::TfrmOptTest;
using qv::Variant;

namespace {

// Fixture for every test below. Members are built in declaration order and destroyed in reverse,
// so the destructor body deletes the form while the host, the dialog service and the installation
// still exist. The form is held by a QPointer, which turns null once the form deletes itself after
// OK or Cancel; tests read that as "the form closed".
class BaseOptTest : public ::testing::Test
{
protected:
    BaseOptTest()
    {
        // Message texts looked up by code, with %s filled by the form. For example, I000004 with
        // the job id gives the "作业 <id> 已提交" checked after each submission, and E000005 with
        // I000009 and I000010 joined gives "日期错误 时间无效".
        host.Messages = {{"I000004", "作业 %s 已提交"}, {"E000013", "提交失败: %s"}, {"E000005", "日期错误 %s"},
                         {"I000009", "时间"},         {"I000010", "无效"},         {"E100082", "%s 早于 %s"},
                         {"E000037", "必须输入"}};
        host.SysInfo = {{"Sys001", "1"}, {"Sys002", "/"}};
    }
    ~BaseOptTest() override
    {
        // Deleting a null pointer does nothing, so this is harmless when the form has already
        // closed itself. Posted events are then run so none is left aimed at the deleted form.
        delete form.data();
        formtest::ProcessPosted();
    }

    // A form initialised against the report server of the installation.
    TfrmOptTest* Open()
    {
        form = qv::CreateForm<TfrmOptTest>();
        // The manager is set before InitParams, which reads it. A failed InitParams prints the
        // form's message log.
        form->Manager = host.ManagerVariant();
        EXPECT_TRUE(form->InitParams(formtest::HostParams())) << form->MessageTextLog.toStdString();
        form->Show();
        // These values are what OneTimeRequest expects in the request's value array: the sp01
        // range, edDay and one sp02 row.
        form->sp01->BeginEdit()->SetText("2026/12/01");
        form->sp01->EndEdit()->SetText("2026/12/31");
        form->edDay->SetText("2026/12/15");
        form->sp02->AddRow({"A01", "Bolt"});
        return form.data();
    }

    // Clicks OK and answers the request the server stored for the job.
    Variant Submit()
    {
        form->btnOk->Click();
        // Submit answers an empty Variant unless OK led to a submitted job, so callers test
        // IsArray() before indexing.
        if (form->JobSubmitted != 1)
            return {};
        // The job is read back from the installation's own store by the id the form reports in
        // JobResult.
        halvex::server::SqliteReportStore store({(install.dir / "reports.db")});
        const auto job = store.FindJob(form->JobResult.ToString());
        return job ? Variant::FromJson(job->RequestJson) : Variant();
    }

    // All texts the scripted service showed, oldest first; tests take back() for the latest.
    QStringList Shown() const { return formtest::ShownTexts(*dialogs); }

    Installation install;
    // A user on a simplified-Chinese system: the request's texts pass the
    // code page 936 on their way to the server unchanged.
    qvtest::ScopedEnv acp{"HALVEX_ACP", "936"};
    testhost::FakeHost host;
    std::shared_ptr<qv::ScriptedDialogService> dialogs = std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService scopedDialogs{dialogs};
    QPointer<TfrmOptTest> form;
};

// The request with its moments (elements 7 and 11) taken out: they are
// checked on their own.
std::string WithoutMoments(Variant request, double& built, double& start)
{
    // Element 0 is the environment array. Its low bound is 1, so 7 and 11 are the seventh and
    // eleventh entries, the build moment and the start moment, which depend on the clock. Nulling
    // them lets the rest be compared as JSON.
    Variant env = request[0];
    built = env[7].ToFloat();
    start = env[11].ToFloat();
    env[7] = Variant();
    env[11] = Variant();
    request[0] = env;
    return request.ToJson();
}

Variant Pair(const char* caption, const char* name)
{
    // A caption and the name of its control, as the request's caption array lists them.
    return Variant::ArrayOf({caption, name});
}

Variant OneTimeRequest(int mode)
{
    // Outer array, zero-based: environment, captions, values. The inner arrays start at 1. In the
    // environment, entry 9 is "R", entry 10 the generation mode and entry 12 the notice text
    // (empty here); entries 7 and 11 are null, as WithoutMoments leaves them. The value array
    // holds sp01's range, edDay, sp02's row and an empty edPrintDate.
    return Variant::ArrayOf(
        {Variant::ArrayOf({"INSP12", 12, 4, "C01", "U01", "DB01", Variant(), "INSP12S.Class1", "R", mode, Variant(), ""},
                          1),
         Variant::ArrayOf({Pair("检验日期", "sp01"), Pair("结账日", "edDay"), Pair("品号", "sp02"),
                           Pair("制表日期", "edPrintDate")},
                          1),
         Variant::ArrayOf({Variant::ArrayOf({"\x04", "20261201", "20261231"}), "20261215",
                           Variant::ArrayOf({"\x05", Variant::ArrayOf({"A01", "Bolt"})}), ""},
                          1)});
}

TEST_F(BaseOptTest, OneTimeJobsInEachGenerationMode)
{
    const struct
    {
        const char* Case;
        int Mode;
    } cases[] = {{"queue", 0}, {"now", 1}, {"at a set moment", 2}};
    for (const auto& c : cases) {
        Open();
        if (c.Mode == 1)
            form->rdoRealTime->SetChecked(true);
        if (c.Mode == 2) {
            form->rdoExceptTime->SetChecked(true);
            form->edDate->SetText("2011/09/01");
            form->edHour->SetText("8");
            form->edMin->SetText("5");
            form->edSec->SetText("0");
        }
        // Taken before OK so the clock-based moments can be bounded from below. 1.0 / 86400 is one
        // second, since moments are counted in days, as EncodeDate plus EncodeTime shows.
        const double before = qv::Now();
        const Variant request = Submit();
        ASSERT_TRUE(request.IsArray()) << c.Case << ": " << formtest::ShownTexts(*dialogs).join('|').toStdString();
        double built = 0, start = 0;
        EXPECT_EQ(WithoutMoments(request, built, start), OneTimeRequest(c.Mode).ToJson()) << c.Case;
        EXPECT_GE(built, before - 1.0 / 86400) << c.Case;
        if (c.Mode == 2)
            EXPECT_NEAR(start, qv::EncodeDate(2011, 9, 1) + qv::EncodeTime(8, 5, 0), 1e-6);
        else
            EXPECT_GE(start, before - 1.0 / 86400) << c.Case << ": the moment of submission";
        EXPECT_EQ(dialogs->Shown().back().Message.Text,
                  QString::fromStdString("作业 " + form->JobResult.ToString() + " 已提交"));
        formtest::ProcessPosted();
        // Closing happens through a posted event, so the QPointer is only null after
        // ProcessPosted.
        EXPECT_TRUE(form.isNull()) << c.Case << ": the form closes after OK";
    }
}

TEST_F(BaseOptTest, ASetMomentNeedsItsDateAndAReadableTime)
{
    Open();
    // RequiredFields is a comma-separated list of control names; edDate is in it only while
    // rdoExceptTime is checked.
    EXPECT_FALSE(form->RequiredFields.contains("edDate"));
    form->rdoExceptTime->SetChecked(true);
    EXPECT_TRUE(form->pnlTime->Enabled());
    EXPECT_TRUE(form->RequiredFields.split(',').contains("edDate"));
    form->rdoQueue->SetChecked(true);
    EXPECT_FALSE(form->RequiredFields.contains("edDate")) << "required only while a moment is set";

    form->rdoExceptTime->SetChecked(true);
    form->edDate->SetText("2011/09/01");
    // An empty hour cannot be read as a time, so OK is refused: no job is stored and JobSubmitted
    // stays 0.
    form->edHour->SetText("");
    EXPECT_FALSE(Submit().IsArray());
    EXPECT_EQ(form->JobSubmitted, 0);
    EXPECT_EQ(Shown().back(), "日期错误 时间无效");
}

TEST_F(BaseOptTest, TheOkMenuChoiceStaysAndCancelAfterAKeptOpenOkStillReportsTheJob)
{
    Open();
    form->btnCancel->Click();
    // JobSubmitted is 2 for a Cancel with no job and 1 once a job exists; JobResult stays empty on
    // a plain Cancel.
    EXPECT_EQ(form->JobSubmitted, 2) << "a plain Cancel";
    EXPECT_TRUE(form->JobResult.IsEmpty());
    formtest::ProcessPosted();
    EXPECT_TRUE(form.isNull());

    Open();
    // miOKNoExit submits and switches the form to staying open, which also holds for later plain
    // OKs.
    form->miOKNoExit->Click();
    EXPECT_EQ(form->JobSubmitted, 1);
    formtest::ProcessPosted();
    ASSERT_FALSE(form.isNull()) << "kept open";
    form->btnOk->Click();
    formtest::ProcessPosted();
    ASSERT_FALSE(form.isNull()) << "a later plain OK keeps it open too";
    const std::string lastJob = form->JobResult.ToString();
    form->btnCancel->Click();
    // Cancel after kept-open submissions still answers 1 and keeps the id of the last job, which
    // the store holds.
    EXPECT_EQ(form->JobSubmitted, 1) << "the jobs exist: the host must hear of them";
    EXPECT_EQ(form->JobResult.ToString(), lastJob);
    halvex::server::SqliteReportStore store({install.dir / "reports.db"});
    EXPECT_TRUE(store.FindJob(lastJob).has_value());
    formtest::ProcessPosted();
    EXPECT_TRUE(form.isNull());

    Open();
    form->miOKNoExit->Click();
    // The form closes after miOKExit, so closing after OK is restored.
    form->miOKExit->Click();
    formtest::ProcessPosted();
    EXPECT_TRUE(form.isNull()) << "closing after OK is back";
}

TEST_F(BaseOptTest, AServerAnsweringErrorInAnyCaseShowsItsDescription)
{
    Open();
    // A recording object answers "error" to Request and "disk full" to ErrorDescript. Put in
    // AppServer, it receives the submission instead of the installation's server.
    auto server = std::make_shared<testhost::RecordingObject>("ReportServer");
    server->Returns("Request", Variant("error"));
    server->Returns("ErrorDescript", Variant("disk full"));
    form->AppServer = Variant(qv::DispatchPtr(server));
    form->btnOk->Click();
    // E000013 is filled with the server's description; no job is counted and the form stays open.
    EXPECT_EQ(Shown().back(), "提交失败: disk full");
    EXPECT_EQ(form->JobSubmitted, 0);
    formtest::ProcessPosted();
    EXPECT_FALSE(form.isNull());
    server->Reset();
}

TEST_F(BaseOptTest, ACompletionNoticeGoesToTheUserUnlessOthersAreChosen)
{
    Open();
    // btnNotify is enabled only while chkNotify is checked.
    EXPECT_FALSE(form->btnNotify->Enabled());
    form->chkNotify->Click();
    EXPECT_TRUE(form->btnNotify->Enabled());
    const QString mine = R"(<?xml version="1.0" encoding="GB2312"?><Root><R1 ID="U01" Name="" Type="5" Msg="YNN"/></Root>)";
    // The first check fills the receivers with the current user, U01, alone.
    EXPECT_EQ(form->NotifyReceivers, mine);
    form->NotifyReceivers = "<Root/>";
    form->chkNotify->Click();
    form->chkNotify->Click();
    EXPECT_EQ(form->NotifyReceivers, "<Root/>") << "a list once set is kept";

    // The portal settings come from the company's QVRINTMA table.
    host.Counter->On("GetCounter", [](std::vector<Variant>& args) {
        // args[1][0] carries the SQL text. A query naming StartupPortal gets "Y"; any other gets
        // the service address.
        const std::string sql = args[1][0].ToString();
        return Variant::ArrayOf(
            {Variant::ArrayOf({sql.find("StartupPortal") != std::string::npos ? "Y" : "http://portal/ws"})});
    });
    form->btnNotify->Click();
    EXPECT_EQ(form->PortalStartup, "Y");
    EXPECT_EQ(form->PortalService, "http://portal/ws");
    EXPECT_EQ(form->NotifyReceivers, "<Root/>");

    // Kept open so Submit can run twice on one form. Environment entry 12 carries the receivers,
    // and unchecking sends the empty text.
    form->CloseAfterOk = false;
    EXPECT_EQ(Submit()[0][12].ToString(), "<Root/>");
    form->chkNotify->Click();
    EXPECT_EQ(Submit()[0][12].ToString(), "") << "no notice: the empty text";
}

// ---- periodic jobs ------------------------------------------------------------------------

TEST_F(BaseOptTest, PeriodicJobsCarryTheScheduleAndTheirFirstRun)
{
    const struct
    {
        const char* Case;
        std::function<void(TfrmOptTest&)> Choose;
        const char* Start;
        // The first item of a cycle is its kind, as these cases and the hourly test show: 0 days,
        // 1 weeks, 2 months, 3 hours.
        const char* Cycle;  // canonical JSON of the cycle setting
        // The second item of a range is 0 for no end, 1 with a run count, or 2 with an end date.
        const char* Range;  // canonical JSON of the cycle range
        // For example, 2011-09-14 is a Wednesday, so weekly on Friday first runs on the 16th.
        // Monthly on day 31 from 2011-09-15 first runs on 2011-09-30, the last day of September.
        const char* First;  // first run date
    } cases[] = {
        {"every 3 days", [](TfrmOptTest& f) { f.meDay->SetText("3"); }, "2011/09/14",
         R"({"low":0,"items":[0,"3"]})", R"({"low":0,"items":["20110914",0]})", "20110914"},
        {"weekly on Friday",
         [](TfrmOptTest& f) {
             f.rdoEveryWeek->SetChecked(true);
             f.cboDayofWeek->SetItemIndex(5);
         },
         "2011/09/14", R"({"low":0,"items":[1,{"low":0,"items":["1",5]}]})", R"({"low":0,"items":["20110914",0]})",
         "20110916"},
        {"every 2 weeks on Friday, 3 runs",
         [](TfrmOptTest& f) {
             f.rdoEveryWeek->SetChecked(true);
             f.meWeek->SetText("2");
             f.cboDayofWeek->SetItemIndex(5);
             f.meCycleRang_2->SetText("3");
         },
         "2011/09/14", R"({"low":0,"items":[1,{"low":0,"items":["2",5]}]})",
         R"({"low":0,"items":["20110914",1,"3"]})", "20110923"},
        {"monthly on day 31, until an end date",
         [](TfrmOptTest& f) {
             f.rdoEveryMonth->SetChecked(true);
             f.meMonth_D->SetText("31");
             f.meEndDate->SetText("2012/09/15");
         },
         "2011/09/15", R"({"low":0,"items":[2,{"low":0,"items":[0,"1","31"]}]})",
         R"({"low":0,"items":["20110915",2,"20120915"]})", "20110930"},
        {"monthly on the last Friday",
         [](TfrmOptTest& f) {
             f.rdoEveryMonth->SetChecked(true);
             f.rdomonth_2->SetChecked(true);
             f.cbo1Month_M2->SetItemIndex(4);
             f.cbo2Month_M2->SetItemIndex(5);
         },
         "2011/09/15", R"({"low":0,"items":[2,{"low":0,"items":[1,"1",4,5]}]})",
         R"({"low":0,"items":["20110915",0]})", "20110930"},
    };
    for (const auto& c : cases) {
        Open();
        form->btnPeriod->Click();
        // Pressing btnPeriod shows the period tab and checks rdoExceptTime.
        ASSERT_TRUE(form->btnPeriod->Down()) << c.Case;
        EXPECT_TRUE(form->tsPeriodOption->TabVisible());
        EXPECT_TRUE(form->rdoExceptTime->Checked());
        form->sePeriodHour->SetText("8");
        form->sePeriodMin->SetText("5");
        form->meStartDate->SetText(c.Start);
        c.Choose(*form);
        const Variant request = Submit();
        ASSERT_TRUE(request.IsArray()) << c.Case << ": " << Shown().join('|').toStdString();
        // A periodic request has five elements, 0 to 4: the schedule at 3 and the dynamic date
        // fields at 4. Its environment has a lowercase "r" and mode 2.
        EXPECT_EQ(request.Bounds().High, 4) << c.Case;
        EXPECT_EQ(request[0][9].ToString(), "r") << c.Case;
        EXPECT_EQ(request[0][10].ToInt(), 2) << c.Case;
        EXPECT_NEAR(request[0][11].ToFloat(),
                    qv::Date8ToDate(c.First) + qv::EncodeTime(8, 5, 0), 1e-6)
            << c.Case << ": the first run at the run time";
        // The schedule array is zero-based: "Y", the run time as HH:MM, the cycle, then the range.
        EXPECT_EQ(request[3].ToJson(), Variant::ArrayOf({"Y", "08:05", Variant::FromJson(c.Cycle),
                                                         Variant::FromJson(c.Range)})
                                           .ToJson())
            << c.Case;
        formtest::ProcessPosted();
    }
}

TEST_F(BaseOptTest, DynamicDateFieldsMoveWithTheFirstRunAndKeepTheirPositions)
{
    Open();
    form->btnPeriod->Click();
    // Only the date fields are offered, so sp02 is not listed.
    ASSERT_EQ(form->cbocondition->Items()->Count(), 2) << "the date panel and the date edit";
    EXPECT_EQ(form->cbocondition->Items()->Strings(0), "检验日期");
    EXPECT_EQ(form->cbocondition->Items()->Strings(1), "结账日");
    EXPECT_TRUE(form->gbDynamicFields->Enabled());

    // The panel's beginning: the first day of the month before the run.
    form->cbocondition->SetItemIndex(0);
    // The handlers are called directly after each change, so the form reacts as it would to a
    // user's choice.
    form->cbocondition->OnChange(form->cbocondition);
    form->spChangeDate_B->SetChecked(true);
    form->seDay_B1->OnEnter(form->seDay_B1);
    form->seDay_B1->SetText("-1");
    form->cboDay_B1->SetItemIndex(1);
    form->cboDay_B1->OnChange(form->cboDay_B1);
    form->cboDay_B2->SetItemIndex(1);
    form->cboDay_B2->OnChange(form->cboDay_B2);
    EXPECT_FALSE(form->seDay_B2->Enabled()) << "days count only for add/subtract";

    form->meStartDate->SetText("2026/12/20");
    form->CloseAfterOk = false;
    const Variant request = Submit();
    ASSERT_TRUE(request.IsArray()) << Shown().join('|').toStdString();
    const Variant& dynamic = request[4];
    ASSERT_EQ(dynamic[0].ToInt(), 2);
    const QString panelEntry = QString::fromStdString(dynamic[1].ToString());
    // The entry's fields are joined by QChar(3). The last two are "D" and the field's position, 1
    // for sp01; the edDay entry ends with 2.
    EXPECT_EQ(panelEntry, QStringList({"0", "sp01", "Y", "-1", "1", "1", "0", "N", "0", "0", "0", "0", "D", "1"})
                              .join(QChar(3)));
    EXPECT_TRUE(QString::fromStdString(dynamic[2].ToString()).endsWith(QString(QChar(3)) + "D" + QChar(3) + "2"));
    // Only the beginning was given a rule. With a first run on 2026-12-20 it moves to 2026-11-01,
    // and the end keeps 20261231.
    EXPECT_EQ(request[2][1].ToJson(), Variant::ArrayOf({"\x04", "20261101", "20261231"}).ToJson())
        << "evaluated at the first run date 2026-12-20";
    EXPECT_EQ(request[2][2].ToString(), "20261215") << "a field whose rule is off keeps its value";

    // A second submission appends the position again.
    const Variant again = Submit();
    ASSERT_TRUE(again.IsArray());
    // The same form now ends sp01's entry with "D", 1, 1, so the entry grows with each submission.
    EXPECT_TRUE(QString::fromStdString(again[4][1].ToString()).endsWith(QString("D") + QChar(3) + "1" + QChar(3) + "1"));
}

TEST_F(BaseOptTest, HourlyJobsStartNowAndReleasingThePeriodGivesAOneTimeJob)
{
    Open();
    form->btnPeriod->Click();
    form->rbEveryHour->SetChecked(true);
    form->edEveryHour->SetText("1.5");
    form->CloseAfterOk = false;
    const double before = qv::Now();
    const Variant hourly = Submit();
    ASSERT_TRUE(hourly.IsArray()) << Shown().join('|').toStdString();
    // The hours go into the cycle as the number 1.5, whereas the day count of the first periodic
    // case is the text "3".
    EXPECT_EQ(hourly[3][2].ToJson(), Variant::ArrayOf({3, 1.5}).ToJson());
    EXPECT_GE(hourly[0][11].ToFloat(), before - 1.0 / 86400) << "the moment of submission";

    // A second press releases the period: the tab hides and the queue mode returns.
    form->btnPeriod->Click();
    EXPECT_FALSE(form->btnPeriod->Down());
    EXPECT_FALSE(form->tsPeriodOption->TabVisible());
    EXPECT_TRUE(form->rdoQueue->Checked());
    // A one-time request has only three elements, so this value is never sent.
    form->CycleSetting = Variant("never read");
    const Variant once = Submit();
    ASSERT_TRUE(once.IsArray());
    EXPECT_EQ(once.Bounds().High, 2);
    EXPECT_EQ(once[0][9].ToString(), "R");
    // The environment returns to "R" and mode 0.
    EXPECT_EQ(once[0][10].ToInt(), 0);
}

TEST_F(BaseOptTest, LeavingABoxCorrectsItsValue)
{
    Open();
    form->btnPeriod->Click();
    const struct
    {
        qv::TWinControl* Box;
        const char* Typed;
        const char* Left;
    } cases[] = {
        {form->meDay, "", "1"},          {form->meWeek, "0", "1"},       {form->meMonth_M1, "x", "1"},
        {form->meMonth_D, "45", "31"},   {form->meMonth_D, "0", "1"},    {form->meCycleRang_2, "0", "1"},
        {form->sePeriodHour, "", "0"},   {form->seDay_B1, "abc", "0"},   {form->edEveryHour, "0", "1"},
        {form->edEveryHour, "2.5", "2.5"},
    };
    for (const auto& c : cases) {
        c.Box->SetText(c.Typed);
        // The handler is checked to exist before it is called.
        ASSERT_TRUE(c.Box->OnExit) << c.Box->Name().toStdString();
        c.Box->OnExit(c.Box);
        EXPECT_EQ(c.Box->GetText(), c.Left) << c.Box->Name().toStdString() << " typed '" << c.Typed << "'";
    }

    // Only digits, backspace and one "." after a digit reach the hours box.
    const struct
    {
        const char* Text;
        QChar Key;
        bool Taken;
    } keys[] = {{"", '5', true}, {"", '.', false}, {"1", '.', true}, {"1.5", '.', false}, {"1", 'a', false},
                {"1", QChar(8), true}};
    for (const auto& k : keys) {
        form->edEveryHour->SetText(k.Text);
        QChar key = k.Key;
        // A rejected key is set to null through the reference. A "." is refused with no digit
        // before it and as a second dot; backspace, QChar(8), is taken.
        form->edEveryHour->OnKeyPress(form->edEveryHour, key);
        EXPECT_EQ(!key.isNull(), k.Taken) << k.Text << " + " << QString(k.Key).toStdString();
    }

    // An end date before the start date.
    form->meStartDate->SetText("2026/12/20");
    form->meEndDate->SetText("2026/12/01");
    // Typing an end date alone selects the end-date range.
    EXPECT_TRUE(form->rbCycleRang_3->Checked()) << "changing the end date chooses it";
    form->meEndDate->OnExit(form->meEndDate);
    // E100082 is filled with the two dates' captions, and CheckFailed records the refusal.
    EXPECT_EQ(Shown().back(), "退出日期 早于 开始日期");
    EXPECT_TRUE(form->CheckFailed);
}

TEST_F(BaseOptTest, ThePreviewListsTheNextRunsAndFollowsTheRunTime)
{
    Open();
    form->btnPeriod->Click();
    form->rdoEveryWeek->SetChecked(true);
    form->meWeek->SetText("2");
    form->cboDayofWeek->SetItemIndex(5);
    form->cboDayofWeek->OnChange(form->cboDayofWeek);
    form->meStartDate->SetText("2026/12/12");
    form->meCycleRang_2->SetText("3");
    form->sePeriodHour->SetText("8");
    form->sePeriodMin->SetText("5");

    auto listed = [&] {
        QStringList rows;
        for (int i = 0; i < form->lstPreview->Items()->Count(); ++i)
            rows << form->lstPreview->Items()->Item(i)->Caption();
        return rows;
    };
    // Every 2 weeks on Friday, three runs: each row is 14 days after the one before, all at the
    // 08:05 run time.
    EXPECT_EQ(listed(), (QStringList{"2026/12/25 08:05", "2027/01/08 08:05", "2027/01/22 08:05"}));
    form->sePeriodHour->SetText("17");
    // Changing the hour refreshes the list with no other call.
    EXPECT_EQ(listed().value(0), "2026/12/25 17:05");

    form->meEndDate->SetText("2026/12/13");
    form->meEndDate->OnExit(form->meEndDate);
    // The end date 2026/12/13 lies after the start, so no error is shown, but it is before the
    // first run on 12/25, so the list holds a single notice row.
    EXPECT_EQ(listed(), QStringList{"此设置没有后续运行"}) << "no run before the end date";
}

} // namespace

namespace {

// Renders the system page and the period page; with HALVEX_SCREENSHOTS set,
// into that folder (docs/ keeps the pictures of the pages).
TEST_F(BaseOptTest, PagesRenderOffscreen)
{
    Open();
    form->pgOption->SetActivePage(form->tsOption2);
    form->rdoExceptTime->SetChecked(true);
    form->edDate->SetText("2026/12/24");
    // Sized to the form's own width and height so the grab shows the whole page.
    form->Widget()->resize(form->Width(), form->Height());
    const QPixmap systemPage = form->Widget()->grab();
    form->btnPeriod->Click();
    form->rdoEveryWeek->SetChecked(true);
    form->meWeek->SetText("2");
    form->cboDayofWeek->SetItemIndex(5);
    form->meCycleRang_2->SetText("3");
    form->sePeriodHour->SetText("8");
    form->sePeriodMin->SetText("30");
    const QPixmap periodPage = form->Widget()->grab();
    EXPECT_FALSE(systemPage.isNull());
    // Pressing btnPeriod widens the form to at least 660 pixels.
    EXPECT_GE(periodPage.width(), 660) << "the period page makes room for its preview";
    // Files are written only when HALVEX_SCREENSHOTS names a folder; the grabs and checks run
    // either way.
    if (const char* folder = std::getenv("HALVEX_SCREENSHOTS")) {
        systemPage.save(QString::fromLocal8Bit(folder) + "/baseopt-system-page.png");
        periodPage.save(QString::fromLocal8Bit(folder) + "/baseopt-period-page.png");
    }
}

} // namespace
