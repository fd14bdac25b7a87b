// The report layer and the inspection form against the real report server in
// this process: the request with its panels, output types, date type, notes
// and sign-in; the buttons the user may press; the direct query, the design
// and the web report running the test server library; the web address and
// its probe; the panels' lengths, lookups and Enter.
#include "tests/forms/report/ReportFormFixture.h"

#include "controls/BitCheckBox.h"
#include "controls/ExtPageControl.h"
#include "controls/GSpeedButton.h"
#include "controls/SelectPanel.h"
#include "forms/base/RunningWinC.h"
#include "forms/report/WebReportOpener.h"
#include "platform/core/OleObjects.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/TabSheet.h"
#include "server/http/ViewToken.h"

#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using qv::Variant;

namespace {

// Mixes the gtest base with ReportFormFixture, which provides Open, form, host, tables, install,
// dialogs, Shown, StoredRequest and ServerRun. Throughout the tests, host settings and table
// answers are set before the Open that should see them, and a test reopens the form after changing
// them.
class BaseRptTest : public ::testing::Test, public formtest::ReportFormFixture
{
};

// One caption-and-name pair, the shape Request uses for each of the seven option controls in its
// second array.
Variant Pair(const char* caption, const char* name)
{
    return Variant::ArrayOf({caption, name});
}

// The request with its two moments (elements 7 and 11) taken out.
std::string WithoutMoments(Variant request)
{
    // Works on a copy of the first array and writes it back, since request is taken by value. The
    // resulting JSON text is what the tests compare with Request(...).ToJson().
    Variant env = request[0];
    env[7] = Variant();
    env[11] = Variant();
    request[0] = env;
    return request.ToJson();
}

// A note or sign-in group's value as Request expects it when untouched: its every-page caption,
// false and four empty strings.
Variant Group(const char* everyPage)
{
    return Variant::ArrayOf({everyPage, false, "", "", "", ""});
}

// Builds the expected request as three arrays. The first is the environment: program INSP12,
// company C01, user U01, database DB01, R, and outputTypes as its thirteenth entry. The second
// holds the caption and name of each option control. The third holds their values in the same
// order. Only the three panel values and outputTypes vary; the two groups, the date type item and
// the empty print date are fixed.
Variant Request(const Variant& sp01, const Variant& sp02, const Variant& sp03, int outputTypes = 1)
{
    return Variant::ArrayOf(
        {Variant::ArrayOf({"INSP12", 14, 7, "C01", "U01", "DB01", Variant(), "INSP12S.Class1", "R",
                           0, Variant(), "", outputTypes, ""},
                          1),
         Variant::ArrayOf({Pair("选择品管类别", "sp01"), Pair("选择品号", "sp02"),
                           Pair("选择检验编号", "sp03"), Pair("签核", "grpSignIn"),
                           Pair("页脚", "grpNote"), Pair("日期类型", "cboDateType"),
                           Pair("制表日期", "edPrintDate")},
                          1),
         Variant::ArrayOf({sp01, sp02, sp03, Group("每页打印签核"), Group("每页打印页脚"),
                           Variant::ArrayOf({1, "公历 YYYYMMDD"}), ""},
                          1)});
}

// What a panel sends with nothing entered, per the first test: sp01 sends kEmptyList, while sp02
// and sp03 send kEmptyRange. Each one's leading element reappears as the first element of a filled
// panel's value.
const Variant kEmptyList = Variant::ArrayOf({"\x05"});
const Variant kEmptyRange = Variant::ArrayOf({"\x04", "", ""});

TEST_F(BaseRptTest, OkSubmitsThePanelsAndTheReportElements)
{
    Open();
    ASSERT_TRUE(initialised) << form->MessageTextLog.toStdString();
    EXPECT_EQ(form->VersionStamp, "880827-0.00.01");
    EXPECT_EQ(form->btnOk->Caption(), "后台处理");
    // With the default output only, the stored request's outputTypes is 1, which matches Request's
    // default.
    form->btnOk->Click();
    ASSERT_EQ(form->JobSubmitted, 1) << Shown().join('|').toStdString();
    EXPECT_EQ(WithoutMoments(StoredRequest(form->JobResult.ToString())),
              Request(kEmptyList, kEmptyRange, kEmptyRange).ToJson())
        << "nothing entered: every panel sends its empty value";

    Open();
    // sp01 in range mode sends the kEmptyRange marker, then its begin text QC1 and end text QC9.
    // sp02 in list mode sends the kEmptyList marker followed by each added row in order. sp03
    // stays empty. Clicking chkHTML adds 2 to the view's 1, so the request carries outputTypes 3.
    form->sp01->SetUserChoice(true);
    form->sp01->BeginEdit()->SetText("QC1");
    form->sp01->EndEdit()->SetText("QC9");
    form->sp02->SetUserChoice(false);
    form->sp02->AddRow({"A01", "Bolt", "M6"});
    form->sp02->AddRow({"A02", "Nut", "M8"});
    form->chkHTML->Click();
    form->btnOk->Click();
    ASSERT_EQ(form->JobSubmitted, 1);
    EXPECT_EQ(WithoutMoments(StoredRequest(form->JobResult.ToString())),
              Request(Variant::ArrayOf({"\x04", "QC1", "QC9"}),
                      Variant::ArrayOf({"\x05", Variant::ArrayOf({"A01", "Bolt", "M6"}),
                                        Variant::ArrayOf({"A02", "Nut", "M8"})}),
                      kEmptyRange, 3)
                  .ToJson());
}

TEST_F(BaseRptTest, UncheckingTheOnlyOutputKeepsThePreviousChoice)
{
    Open();
    // Unchecking the only checked output is refused with a message. The box still goes off, but
    // OutputTypes keeps its last value 1 until another box changes it. HTML alone then gives 2,
    // and view back on gives 3, with view counting 1 and HTML 2.
    form->chkView->Click();
    ASSERT_FALSE(Shown().isEmpty());
    EXPECT_EQ(Shown().back(), "请选择报表生成选项");
    EXPECT_EQ(form->OutputTypes, 1) << "the request still carries the previous output";
    form->chkHTML->Click();
    EXPECT_EQ(form->OutputTypes, 2);
    form->chkView->Click();
    EXPECT_EQ(form->OutputTypes, 3);

    // The condition form's hook clicks the direct-print box of a report form.
    qv::TfrmBaseGene& base = *form;
    // ToggleDirectPrint is reached through the TfrmBaseGene base, as the condition form reaches
    // it. Direct print counts 4, so 3 becomes 7, and a second toggle returns to 3.
    base.ToggleDirectPrint();
    EXPECT_TRUE(form->chkDirectPrint->Checked());
    EXPECT_EQ(form->OutputTypes, 7);
    base.ToggleDirectPrint();
    EXPECT_FALSE(form->chkDirectPrint->Checked());
    EXPECT_EQ(form->OutputTypes, 3);
}

TEST_F(BaseRptTest, DateTypesFollowTheUsersFormatAndTheEra)
{
    const struct
    {
        const char* Format;
        const char* Era;
        int Items;
        int Index;
    } cases[] = {{"2", "1", 5, 1}, {"5", "1", 5, 4}, {"2", "2", 3, 1}, {"4", "2", 3, -1}};
    for (const auto& c : cases) {
        host.SysInfo["Sys001"] = c.Format;
        host.SysInfo["SYS026"] = c.Era;
        Open();
        EXPECT_EQ(form->cboDateType->Items()->Count(), c.Items) << c.Format << "/" << c.Era;
        EXPECT_EQ(form->cboDateType->ItemIndex(), c.Index) << c.Format << "/" << c.Era;
    }
}

TEST_F(BaseRptTest, QueryAndDesignNeedTheServerInThisProcessAndThePermission)
{
    Open();
    EXPECT_TRUE(form->btnQuery->Enabled());
    EXPECT_TRUE(form->btnDesign->Enabled());
    // btnPeriod toggles a scheduled run. While it is on, the query, design and web report buttons
    // are off; a second click turns them back on.
    form->btnPeriod->Click();
    EXPECT_FALSE(form->btnQuery->Enabled());
    EXPECT_FALSE(form->btnDesign->Enabled());
    EXPECT_FALSE(form->btnWebDesign->Enabled()) << "a schedule cannot be seen at once";
    form->btnPeriod->Click();
    EXPECT_TRUE(form->btnQuery->Enabled());
    EXPECT_TRUE(form->btnWebDesign->Enabled());

    // ADMMB/11 answers only for INSP12. The Y in its fourth field disables the direct query but
    // leaves the design enabled. The tables are cleared afterwards so the next Open sees no such
    // row.
    tables["ADMMB/11"] = [](const Variant& params) {
        return params[0].ToString() == "INSP12" ? Variant::ArrayOf({"INSP12", "", "", "Y"})
                                                : Variant();
    };
    Open();
    EXPECT_FALSE(form->btnQuery->Enabled()) << "the program table forbids the direct query";
    EXPECT_TRUE(form->btnDesign->Enabled());
    tables.clear();

    // Another address than 127.0.0.1 is a remote server, even on this machine.
    formtest::Installation remote("127.0.0.2", 1);
    // While remote is in scope, both the query and the design are disabled.
    Open();
    EXPECT_FALSE(form->btnQuery->Enabled());
    EXPECT_FALSE(form->btnDesign->Enabled());
}

TEST_F(BaseRptTest, WebReportButtonHiddenOnlyWhenTheSystemSaysN)
{
    // An empty SYS181 counts like Y; only N hides the web report button.
    for (const char* value : {"Y", "", "N"}) {
        host.SysInfo["SYS181"] = value;
        Open();
        EXPECT_EQ(form->btnWebDesign->Visible(), std::string(value) != "N") << value;
    }
}

// Schemes keep the note and sign-in groups, which lie on the system page.
TEST_F(BaseRptTest, SchemesKeepTheNoteAndSignInBoxes)
{
    Open();
    // SchemeProperties is a list of control.property entries, each ended by a semicolon. The note
    // fields, then the sign-in fields, close the list, after the panels that open it.
    EXPECT_TRUE(form->SchemeProperties.endsWith(
        "edNoteID.text;edNote1.text;edNote2.text;edNote3.text;chkNoteEPPrint.checked;"
        "edSignInID.text;edSignIn1.text;edSignIn2.text;edSignIn3.text;chkSignInEPPrint.checked;"))
        << form->SchemeProperties.toStdString();
    EXPECT_TRUE(form->SchemeProperties.startsWith("sp01.style;"))
        << form->SchemeProperties.toStdString();
}

TEST_F(BaseRptTest, NotesAndSignInComeFromTheProgramAndTheNoteTable)
{
    // CMSMT/01 returns the program's note number, flag, an empty field and three lines in its
    // first six fields, and the same for the sign-in in the last six. With the note's Y its lines
    // stay editable; with the sign-in's N its lines are read-only and btnSignIn is disabled.
    tables["CMSMT/01"] = [](const Variant&) {
        return Variant::ArrayOf({"N01", "Y", "", "note 1", "note 2", "note 3", "S01", "N", "",
                                 "sign 1", "sign 2", "sign 3"});
    };
    int noteQueries = 0;
    // CMSMS/01 answers by the number in its second parameter. noteQueries counts every call, so
    // the test can show whether a number was looked up at all.
    tables["CMSMS/01"] = [&](const Variant& params) {
        ++noteQueries;
        return params[1].ToString() == "N02"
                   ? Variant::ArrayOf({"N02", "second 1", "second 2", "second 3"})
                   : Variant();
    };
    Open();
    EXPECT_EQ(form->edNoteID->GetText(), "N01");
    EXPECT_EQ(form->edNote3->GetText(), "note 3");
    EXPECT_EQ(form->edSignIn1->GetText(), "sign 1");
    EXPECT_FALSE(form->edNote1->ReadOnly());
    EXPECT_TRUE(form->edSignIn1->ReadOnly())
        << "a sign-in without lookup keeps the program's lines";
    EXPECT_FALSE(form->btnSignIn->Enabled());

    // Simulates typing into edNoteID. OnEnter takes the number shown on entry, and OnExit looks
    // the typed number up only when it differs from that one.
    auto leave = [&](const QString& typed) {
        form->edNoteID->OnEnter(form->edNoteID);
        form->edNoteID->SetText(typed);
        form->edNoteID->OnExit(form->edNoteID);
    };
    leave("N01");
    EXPECT_EQ(noteQueries, 0) << "an unchanged number is not looked up again";
    leave("N02");
    EXPECT_EQ(form->edNote2->GetText(), "second 2");
    // An unknown number shows the not-found message and clears both the number and its lines.
    leave("N99");
    ASSERT_FALSE(Shown().isEmpty());
    EXPECT_EQ(Shown().back(), "页脚编号 不存在");
    EXPECT_TRUE(form->edNoteID->GetText().isEmpty());
    EXPECT_TRUE(form->edNote1->GetText().isEmpty());

    // F2 on the sign-in number asks CMSMS with parameter 2 for a single row. The answer's first
    // field fills the number and its last three fields fill the lines. IdOnEnter takes the picked
    // number, so leaving the box afterwards finds it unchanged.
    host.Lookup->Returns("F2GetData", Variant::ArrayOf({"S05", "", "line 1", "line 2", "line 3"}));
    form->HandleF2(qv::VK_F2, form->edSignInID);
    const Variant request = host.Lookup->CallsTo("F2GetData").back().Args[0];
    EXPECT_EQ(request[0].ToString(), "CMSMS");
    EXPECT_EQ(request[2].ToJson(), Variant::ArrayOf({"2"}).ToJson());
    EXPECT_FALSE(request[3].ToBool()) << "a single choice";
    EXPECT_EQ(form->edSignInID->GetText(), "S05");
    EXPECT_EQ(form->edSignIn3->GetText(), "line 3");
    EXPECT_EQ(form->IdOnEnter, "S05");
}

// ---- direct query, design, web report ----------------------------------------------------

TEST_F(BaseRptTest, DirectQueryRunsTheServerLibraryAndRegistersOnlyWhenLogged)
{
    Open();
    // AppServer is set to a RecordingObject so its Request1 calls can be counted; without logging
    // the direct query never makes one.
    auto server = std::make_shared<testhost::RecordingObject>("ReportServer");
    form->AppServer = Variant(qv::DispatchPtr(server));
    form->btnQuery->Click();
    EXPECT_EQ(server->CountOf("Request1"), 0) << "a program without logging registers nothing";
    // ServerRun returns the array the server library was run with. Here field 0 holds no job id,
    // field 7 holds R, field 8 holds job number 0001, and field 10 holds 1 because the option
    // texts were filled.
    const Variant run = ServerRun();
    ASSERT_TRUE(run.IsArray());
    EXPECT_EQ(run[0].ToString(), "") << "no job identification";
    EXPECT_EQ(run[7].ToString(), "R");
    EXPECT_EQ(run[8].ToString(), "0001");
    EXPECT_EQ(run[10].ToInt(), 1) << "the option texts were filled";
    EXPECT_TRUE(form->btnQuery->Enabled());
    EXPECT_TRUE(Shown().isEmpty());
    server->Reset();

    // Logged: the run is registered under this computer's name.
    tables["ADMMB/01"] = [](const Variant&) {
        return Variant::ArrayOf({"检验记录表", "", "", "", "Y"});
    };
    Open();
    ASSERT_TRUE(form->WantLog());
    form->btnQuery->Click();
    const Variant logged = ServerRun();
    ASSERT_TRUE(logged.IsArray());
    ASSERT_GE(logged[0].ToString().size(), 8u) << logged.ToJson();
    EXPECT_NE(logged[0].ToString(), "ERROR");
    // The logged run's job number is the first eight characters of its registered id followed by
    // 0001. For example, an id starting with ABCDEFGH gives ABCDEFGH0001.
    EXPECT_EQ(logged[8].ToString(), logged[0].ToString().substr(0, 8) + "0001");
    EXPECT_EQ(form->JobSubmitted, 0) << "a direct query is no submitted job";
    // The name the run is registered under must be non-empty and at most 15 characters long.
    const QString computer = qv::TfrmBaseRpt::ComputerName();
    EXPECT_FALSE(computer.isEmpty());
    EXPECT_LE(computer.size(), 15);

    // A library that fails: its text reaches the user in an information box.
    qvtest::ScopedEnv create("HALVEX_TEST_SERVER_CREATE", "raise");
    form->btnQuery->Click();
    ASSERT_FALSE(Shown().isEmpty());
    EXPECT_TRUE(Shown().back().contains("no controller today")) << Shown().back().toStdString();
    EXPECT_EQ(dialogs->Shown().back().Message.Type, qv::mtInformation);
    EXPECT_TRUE(form->btnQuery->Enabled());
}

// A job-queue viewer that records what it was asked to open.
struct QueueViewer
{
    // Registers a factory for QueueManagerC.Class1 whose viewer answers OpenReport with answer.
    // The lambda captures this, so the QueueViewer must outlive every creation made through the
    // class.
    QueueViewer(int answer)
    {
        qv::RegisterOleClass("QueueManagerC.Class1", [this, answer] {
            viewer->Returns("OpenReport", Variant(answer));
            return qv::DispatchPtr(viewer);
        });
    }
    // Unregisters the class and resets the recorder, so a later QueueViewer in the loop starts
    // without this one's class or calls.
    ~QueueViewer()
    {
        qv::UnregisterOleClass("QueueManagerC.Class1");
        viewer->Reset();
    }
    std::shared_ptr<testhost::RecordingObject> viewer =
        std::make_shared<testhost::RecordingObject>("QueueViewer");
};

TEST_F(BaseRptTest, DesignRegistersTheRunAndOpensItInTheQueueViewer)
{
    Open();
    // With no viewer class registered, the design still registers and runs the job, then reports
    // that the queue manager could not start. The busy window is hidden again afterwards.
    form->btnDesign->Click();
    ASSERT_EQ(form->JobSubmitted, 1) << Shown().join('|').toStdString();
    const std::string jobId = form->JobResult.ToString();
    EXPECT_TRUE(StoredRequest(jobId).IsArray()) << "the run is registered with the server";
    const Variant run = ServerRun();
    ASSERT_TRUE(run.IsArray());
    EXPECT_EQ(run[0].ToString(), jobId);
    EXPECT_EQ(run[10].ToInt(), 0) << "a registered run is no design of the option texts";
    ASSERT_FALSE(Shown().isEmpty());
    EXPECT_EQ(Shown().back(), "启动队列管理员失败! ") << "the viewer does not exist";
    EXPECT_TRUE(form->btnDesign->Enabled());
    ASSERT_NE(form->RunningWin, nullptr);
    EXPECT_FALSE(form->RunningWin->Visible()) << "the busy window is closed";

    for (int answer : {0, 1}) {
        QueueViewer queue(answer);
        const int shownBefore = int(dialogs->Shown().size());
        form->btnDesign->Click();
        const std::string id = form->JobResult.ToString();
        ASSERT_EQ(queue.viewer->CountOf("OpenReport"), 1);
        // OpenReport receives an array holding the job id, its job number (the id's first eight
        // characters plus 0001), the user and 3, followed by the user again and true.
        EXPECT_EQ(queue.viewer->CallsTo("OpenReport")[0].Args[0].ToJson(),
                  Variant::ArrayOf(
                      {Variant::ArrayOf({id, id.substr(0, 8) + "0001", "U01", 3}), "U01", true})
                      .ToJson());
        // Answer 0 adds no dialog; answer 1 shows the open-report failure.
        if (answer == 0)
            EXPECT_EQ(int(dialogs->Shown().size()), shownBefore);
        else
            EXPECT_EQ(Shown().back(), "开启报表失败! ");
    }
}

TEST_F(BaseRptTest, DesignRegistrationFailureShowsTheServersErrorAndGoesOn)
{
    Open();
    auto server = std::make_shared<testhost::RecordingObject>("ReportServer");
    // Because Request1 answers Error, ErrorDescript supplies the text of the submit failure, and
    // UpdateStatus1 then records Error. The handler goes on to the viewer step, yet no job counts
    // as submitted and the library never runs.
    server->Returns("Request1", Variant("Error"));
    server->Returns("ErrorDescript", Variant("disk full"));
    server->Returns("UpdateStatus1", Variant());
    form->AppServer = Variant(qv::DispatchPtr(server));
    form->btnDesign->Click();
    const QStringList shown = Shown();
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[shown.size() - 2], "提交失败: disk full");
    EXPECT_EQ(shown.back(), "启动队列管理员失败! ") << "the handler goes on";
    EXPECT_EQ(form->JobSubmitted, 0);
    EXPECT_FALSE(ServerRun().IsArray()) << "nothing runs without a registration";
    ASSERT_EQ(server->CountOf("UpdateStatus1"), 1);
    EXPECT_EQ(server->CallsTo("UpdateStatus1")[0].Args[0].ToString(), "Error");
    server->Reset();
}

TEST_F(BaseRptTest, WebAddressIsBuiltAsTheReportViewReadsIt)
{
    Open();
    form->UserCode = "U1";
    form->CompanyCode = "C1";
    form->CompanyDb = "D1";
    // MainTable joins INSP12, the id, the id's first eight characters and 0001, so ABCDEFGHIJ
    // gives INSP12ABCDEFGHIJABCDEFGH0001. SendKey is the moment written as fourteen digits from
    // year to second, each part zero-padded. IsPageBreak carries N in single quotes, and ExtName
    // is empty.
    const QDateTime moment(QDate(2026, 12, 12), QTime(9, 5, 7));
    EXPECT_EQ(
        form->WebReportAddress("S", "ABCDEFGHIJ", moment),
        "S/Server/"
        "ReportView.aspx?UserID=U1&CompanyID=C1&DbName=D1&Culture=zh-CHS&ReportID=INSP12&ExtName=&"
        "MainTable=INSP12ABCDEFGHIJABCDEFGH0001&IsPageBreak='N'&SendKey=20261212090507");
}

// Codes are the user's data: characters that separate parameters must not
// cut one short or add another, and the report view must read them back.
TEST_F(BaseRptTest, WebAddressKeepsEachValueWhole)
{
    Open();
    form->UserCode = "A&B=C";
    form->CompanyCode = "C 1#x";
    form->CompanyDb = "测试库";
    const QString address =
        form->WebReportAddress("http://127.0.0.1:8080", "ABCDEFGHIJ", QDateTime::currentDateTime());
    // Codes containing &, =, a space, # and non-Latin characters are read back through QUrlQuery
    // fully decoded. Nine items in all show that no value was split or merged with another.
    const QUrlQuery query(QUrl(address).query());
    EXPECT_EQ(query.queryItemValue("UserID", QUrl::FullyDecoded), "A&B=C");
    EXPECT_EQ(query.queryItemValue("CompanyID", QUrl::FullyDecoded), "C 1#x");
    EXPECT_EQ(query.queryItemValue("DbName", QUrl::FullyDecoded), "测试库");
    EXPECT_EQ(query.queryItemValue("ReportID"), "INSP12");
    EXPECT_EQ(query.queryItems().size(), 9);
}

// A listener that accepts connections and never answers.
class SilentListener
{
public:
    SilentListener()
    {
        // Binds to loopback with the port left 0 by the zeroed address, so the system picks a free
        // port, which getsockname reads back into address. The socket listens but never accepts.
        // Connections therefore complete into the backlog of 4, and no byte is ever sent back.
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 4);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    // Closing the socket ends the listening.
    ~SilentListener() { ::close(m_socket); }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    int m_socket = -1;
    int m_port = 0;
};

TEST_F(BaseRptTest, ProbeGivesUpOnASiteThatDoesNotAnswerWithinTheTimeOut)
{
    SilentListener silent;
    QString reason;
    QElapsedTimer timer;
    timer.start();
    // With a time-out argument of 1, the probe must give up and give a reason within three seconds
    // of wall time.
    EXPECT_FALSE(
        qv::TfrmBaseRpt::ProbeAddress(silent.Url() + "/Server/ReportView.aspx", reason, 1));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_FALSE(reason.isEmpty());

    qvtest::LoopbackHttpServer site(404, "not here", "text/html");
    // A 404 answer still counts as reachable, because only the fact that the site answers is
    // checked.
    EXPECT_TRUE(qv::TfrmBaseRpt::ProbeAddress(
        QString::fromStdString(site.Url("/x?IsPageBreak='N'")), reason))
        << "the answer itself is not examined";
}

TEST_F(BaseRptTest, WebReportRunsAsCrAndOpensTheAddressInTheBrowser)
{
    qvtest::LoopbackHttpServer site(200, "<html/>", "text/html");
    const QString siteUrl = QString::fromStdString(site.Url(""));
    // CMSMA/02 supplies the site's address. SetAddressOpener collects each address the form would
    // open, and the opener it returns is put back at the end of the test.
    tables["CMSMA/02"] = [&](const Variant&) { return Variant::ArrayOf({siteUrl.toStdString()}); };
    QStringList opened;
    const qv::AddressOpener previous =
        qv::SetAddressOpener([&](const QString& address) { opened << address; });
    Open();
    form->btnWebDesign->Click();
    ASSERT_EQ(form->JobSubmitted, 1) << Shown().join('|').toStdString();
    const Variant run = ServerRun();
    ASSERT_TRUE(run.IsArray());
    // The web report runs the library with CR, while the form's ProgramKind stays R.
    EXPECT_EQ(run[7].ToString(), "CR") << "the server library renders for the web";
    EXPECT_EQ(form->ProgramKind, "R");
    ASSERT_EQ(opened.size(), 1);
    const QString id = QString::fromStdString(form->JobResult.ToString());
    // The opened address is built as WebReportAddress builds it, using the site from CMSMA/02 and
    // the submitted job's id.
    EXPECT_TRUE(opened[0].startsWith(siteUrl +
                                     "/Server/ReportView.aspx?UserID=U01&CompanyID=C01&DbName=DB01&"
                                     "Culture=zh-CHS&ReportID=INSP12&ExtName=&MainTable=INSP12" +
                                     id + id.left(8) + "0001&IsPageBreak='N'&SendKey="))
        << opened[0].toStdString();
    // The loopback site received exactly one request, which is the probe of the address.
    ASSERT_EQ(site.Received().size(), 1u) << "the address was probed once";
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join('|').toStdString();
    // The report server's proof that the address is the owner's goes last,
    // and the web view's key accepts it for this job only.
    const QString token =
        QUrlQuery(QUrl(opened[0]).query()).queryItemValue("Token", QUrl::FullyDecoded);
    ASSERT_FALSE(token.isEmpty()) << opened[0].toStdString();
    EXPECT_TRUE(opened[0].endsWith("&Token=" + token));
    // The token is checked against the job as stored in reports.db and against the key kept in the
    // reports folder. It is refused for any other id, here the same id with 1 appended.
    const auto record =
        halvex::server::SqliteReportStore({install.dir / "reports.db"}).FindJob(id.toStdString());
    ASSERT_TRUE(record);
    const auto key = halvex::server::http::ViewTokenKey::InFolder(install.dir / "reports");
    const auto now = halvex::server::http::UnixNow();
    EXPECT_TRUE(key.Accepts(token.toStdString(), id.toStdString(), *record, now));
    EXPECT_FALSE(key.Accepts(token.toStdString(), id.toStdString() + "1", *record, now));
    EXPECT_TRUE(form->btnWebDesign->Enabled());

    // No site configured: its own message, then the report cannot open.
    tables.erase("CMSMA/02");
    form->btnWebDesign->Click();
    EXPECT_EQ(Shown().mid(Shown().size() - 2),
              QStringList({"WebReportSiteUrl not Exists, Please Check the table WebReportConfig",
                           "开启报表失败! "}));
    EXPECT_EQ(opened.size(), 1);
    qv::SetAddressOpener(previous);
}

// ---- the inspection form's panels ---------------------------------------------------------

TEST_F(BaseRptTest, PanelsRefuseTypingPastTheirLengthButKeepRestoredTexts)
{
    Open();
    const struct
    {
        qv::TSelectPanel* Panel;
        int Length;
    } cases[] = {{form->sp01, 6}, {form->sp02, 20}, {form->sp03, 6}};
    // The begin and end boxes of each panel refuse typed characters beyond the panel's length of
    // 6, 20 or 6. For example, typing seven 7s into an sp01 box keeps six. SetText from code is
    // not limited, so a restored text five characters longer stays whole.
    for (const auto& c : cases) {
        c.Panel->SetUserChoice(true);
        for (qv::TMaskEdit* box : {c.Panel->BeginEdit(), c.Panel->EndEdit()}) {
            box->SetText(QString());
            box->SetFocus();
            auto* line = qobject_cast<QLineEdit*>(box->Widget());
            ASSERT_NE(line, nullptr);
            QTest::keyClicks(line, QString(c.Length + 1, QLatin1Char('7')));
            EXPECT_EQ(box->GetText().size(), c.Length) << c.Panel->Name().toStdString();
            const QString restored(c.Length + 5, QLatin1Char('9'));
            box->SetText(restored);
            EXPECT_EQ(box->GetText(), restored) << "a text restored by code is kept whole";
        }
    }
}

TEST_F(BaseRptTest, F2InEachPanelAsksItsTable)
{
    Open();
    const struct
    {
        qv::TSelectPanel* Panel;
        const char* Typed;
        const char* Table;
        Variant Params;
        const char* Filter;
    } cases[] = {{form->sp01, "Q0", "QMSMD", Variant::ArrayOf({""}), ""},
                 {form->sp02, "A1", "INVMB", Variant::ArrayOf({""}), "A1"},
                 {form->sp03, "Q0", "QMSME", Variant::ArrayOf({"Q0"}), ""}};
    // Each panel's F2 asks its own table with list 01. Only sp02 passes its typed text as the
    // filter, and only sp03 sends a non-empty parameter, here Q0. ClearCalls before each press
    // keeps the count at one call per panel.
    for (const auto& c : cases) {
        c.Panel->SetUserChoice(true);
        c.Panel->BeginEdit()->SetText(c.Typed);
        host.Lookup->ClearCalls();
        form->HandleF2(qv::VK_F2, c.Panel->BeginEdit());
        ASSERT_EQ(host.Lookup->CountOf("F2GetData"), 1) << c.Table;
        const Variant request = host.Lookup->CallsTo("F2GetData")[0].Args[0];
        EXPECT_EQ(request[0].ToString(), c.Table);
        EXPECT_EQ(request[1].ToString(), "01");
        EXPECT_EQ(request[2].ToJson(), c.Params.ToJson()) << c.Table;
        EXPECT_EQ(request[4].ToString(), c.Filter) << c.Table;
    }
}

TEST_F(BaseRptTest, EnterAtTheEndOfTheInspectionNumbersGoesToTheNextPage)
{
    Open();
    form->sp03->SetUserChoice(true);
    form->pgOption->SetActivePage(form->tsOption1);
    form->sp03->BeginEdit()->SetFocus();
    // Enter in sp03's begin box moves on within the option page; Enter in its end box switches
    // pgOption to another page.
    EXPECT_TRUE(form->sp03->BeginEdit()->ProcessKey(qv::VK_RETURN, 0, QChar(13)));
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1)
        << "the begin box moves to the next control";
    form->sp03->EndEdit()->SetFocus();
    EXPECT_TRUE(form->sp03->EndEdit()->ProcessKey(qv::VK_RETURN, 0, QChar(13)));
    EXPECT_NE(form->pgOption->ActivePage(), form->tsOption1);
}

// Renders the option page and the system page; with HALVEX_SCREENSHOTS set,
// into that folder (docs/ keeps the pictures of the pages).
TEST_F(BaseRptTest, PagesRenderOffscreen)
{
    // sp02 gets one list row and the system page a note before each grab. The system page must be
    // at least 585 pixels wide, and pictures are saved only when HALVEX_SCREENSHOTS names a
    // folder.
    Open();
    form->sp02->SetUserChoice(false);
    form->sp02->AddRow({"A01", "Bolt"});
    form->Widget()->resize(form->Width(), form->Height());
    const QPixmap optionPage = form->Widget()->grab();
    form->pgOption->SetActivePage(form->tsOption2);
    form->edNoteID->SetText("N01");
    form->edNote1->SetText("本报表仅供内部使用");
    const QPixmap systemPage = form->Widget()->grab();
    EXPECT_FALSE(optionPage.isNull());
    EXPECT_GE(systemPage.width(), 585);
    if (const char* folder = std::getenv("HALVEX_SCREENSHOTS")) {
        optionPage.save(QString::fromLocal8Bit(folder) + "/insp12-option-page.png");
        systemPage.save(QString::fromLocal8Bit(folder) + "/insp12-system-page.png");
    }
}

} // namespace
