// The base condition form: identity, initialisation against a real report
// server (in this process and over a socket), the condition array, host
// commands, keys and pages, program messages, system parameters, rights and
// server programs.
#include "tests/forms/base/BaseGeneFixture.h"

#include "controls/ExtPageControl.h"
#include "controls/SelectPanel.h"
#include "env/NewFileDownloader.h"
#include "forms/base/HostServices.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Memo.h"
#include "server/ReportCounterFactory.h"
#include "server/ServerSettings.h"
#include "server/WireServer.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using formtest::Installation;
using formtest::TfrmInsTest;
using qv::Variant;

namespace {

// Fixture: each test gets its own scripted dialog service, installed for the test's lifetime, and
// a fake host whose recording manager is handed to every form made through NewForm. The members
// must stay in this order, because scopedDialogs is built from dialogs.
class BaseGeneTest : public ::testing::Test
{
protected:
    // The scripted service records every message box instead of showing it. Tests read Shown() to
    // check each box's text, type and buttons, and AnswerMessage scripts the result it returns.
    std::shared_ptr<qv::ScriptedDialogService> dialogs = std::make_shared<qv::ScriptedDialogService>();
    // Installs the service above for as long as the fixture lives. Assigning a new pointer to
    // dialogs later does not change what this object installed (see the loop in
    // NoServerShowsE000006AndTheFormClosesItself).
    qv::ScopedDialogService scopedDialogs{dialogs};
    testhost::FakeHost host;

    // Makes a form of the given type and gives it the host's manager before any test step, so
    // message look-ups and help calls reach the fake host. The caller owns the returned form:
    // tests either wrap it in a unique_ptr or rely on the form closing itself and watch it with a
    // QPointer.
    template <typename Form = TfrmInsTest>
    Form* NewForm()
    {
        Form* form = qv::CreateForm<Form>();
        form->Manager = host.ManagerVariant();
        return form;
    }
};

// ---- identity ----------------------------------------------------------------------------

TEST(ProgramIdentity, ProgramCodeFromTheLibraryName)
{
    // Each file name maps to a program code. Folders written with either separator are dropped,
    // and an upper-case extension is handled like a lower-case one. A name with no letter before
    // its dot, as in "INSP1.so", keeps the dot in its code.
    const struct
    {
        const char* File;
        const char* Code;
    } cases[] = {
        {"INSP12C.dll", "INSP12"},          {"C:\\QVR\\INSP12C.DLL", "INSP12"},
        {"/opt/halvex/INSP12C.so", "INSP12"}, {"ABCR07XC.so", "ABCR07X"},
        {"INSP1.so", "INSP1."},               {"INSP12C.exe", "INSP12"},
    };
    // Streaming c.File names the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(qv::TfrmBaseGene::ProgramCodeOf(QString::fromUtf8(c.File)), QString::fromLatin1(c.Code)) << c.File;
}

// The help topic is derived from the program code's kind letters; for example, "ABCR07" gives
// "12070000". Codes with an unknown kind letter, or shorter than the pattern, give an empty topic.
// F1 then sends the host a CallHelp with the first three letters and that topic.
TEST_F(BaseGeneTest, HelpTopicFollowsTheKindLetter)
{
    const struct
    {
        const char* Code;
        const char* Topic;
    } cases[] = {
        {"ABCR07", "12070000"}, {"ABCB07", "13070000"}, {"ABCAR7", "62R70000"}, {"ABCMB1", "83B10000"},
        {"ABCX07", ""},         {"INSP12", ""},         {"AB", ""},
    };
    // One form is reused for every case, because HelpTopic reads only ProgramCode.
    std::unique_ptr<TfrmInsTest> form(NewForm());
    for (const auto& c : cases) {
        form->ProgramCode = QString::fromLatin1(c.Code);
        EXPECT_EQ(form->HelpTopic(), QString::fromLatin1(c.Topic)) << c.Code;
    }
    // Sets a code that has a topic back in place before F1, so exactly one CallHelp is expected.
    form->ProgramCode = QStringLiteral("ABCR07");
    form->Show();
    // FormKeyDown takes the key by reference (it clears it when consumed), so it needs a variable
    // rather than a constant.
    qv::Word f1 = qv::VK_F1;
    form->FormKeyDown(form.get(), f1, 0);
    ASSERT_EQ(host.Manager->CountOf("CallHelp"), 1);
    EXPECT_EQ(host.Manager->CallsTo("CallHelp")[0].Args[0].ToJson(), Variant::ArrayOf({"ABC", "12070000"}).ToJson());
}

// ---- initialisation and the application server ----------------------------------------------

TEST_F(BaseGeneTest, InitialisesWithALocalServer)
{
    Installation install;
    // The host's system information supplies the company name that the form reads into
    // CompanyName.
    host.SysInfo = {{"QVR002", "Demo Company"}, {"Sys001", "1"}};
    // The host's program row supplies ProgramName from its first element. The test also expects
    // WantLog to be true with this row.
    host.Programs["INSP12"] = Variant::ArrayOf({"Inspection records", "", "", "", "Y"});
    std::unique_ptr<TfrmInsTest> form(NewForm());

    // On failure, the form's message text log is printed to explain why InitParams refused.
    ASSERT_TRUE(form->InitParams(formtest::HostParams())) << form->MessageTextLog.toStdString();
    EXPECT_TRUE(qv::IsObject(form->AppServer));
    EXPECT_TRUE(form->LocalServer);
    EXPECT_FALSE(form->MainMidas.Connected()) << "a local server opens no socket";
    EXPECT_EQ(form->ProgramCode, "INSP12");
    // The server class name is built from the program code: "INSP12" gives "INSP12S.Class1".
    EXPECT_EQ(form->ServerProgID, "INSP12S.Class1");
    EXPECT_EQ(form->ProgramName, "Inspection records");
    EXPECT_TRUE(form->WantLog());
    EXPECT_EQ(form->CompanyName, "Demo Company");
    EXPECT_EQ(form->UserCode, "U01");
    EXPECT_EQ(form->CompanyDb, "DB01");
    EXPECT_EQ(form->HostValue.ToString(), "host value");
    // A form with no own entries has only the base's single entry (compare
    // OptionCountAlongTheChain). EnvCount 9 matches the nine-element environment array checked in
    // the conditions test.
    EXPECT_EQ(form->OptionCount, 1);
    EXPECT_EQ(form->EnvCount, 9);
    EXPECT_TRUE(dialogs->Shown().empty()) << formtest::ShownTexts(*dialogs).join('|').toStdString();

    // The program table is asked with the form's product code and data limit.
    ASSERT_EQ(host.Validator->CountOf("CheckValue"), 1);
    // The validator receives product code 3 before the look-up. The look-up's first argument is
    // "ADMMB" and its third is the company database from the host parameters.
    EXPECT_EQ(host.Validator->Property("ProductID").ToInt(), 3);
    const auto check = host.Validator->CallsTo("CheckValue")[0];
    EXPECT_EQ(check.Args[0].ToString(), "ADMMB");
    EXPECT_EQ(check.Args[2].ToString(), "DB01");

    // A second InitParams is refused, and no second program-table look-up is made.
    EXPECT_FALSE(form->InitParams(formtest::HostParams())) << "a form is initialised once";
    EXPECT_EQ(host.Validator->CountOf("CheckValue"), 1);
}

TEST_F(BaseGeneTest, InitialisesWithARemoteServerAndUsesTheFirstHost)
{
    Installation install;
    halvex::server::WireServerOptions options;
    // Port 0 lets the system choose a free port, which is read back through listener.Port().
    options.Port = 0;
    options.Threads = 1;
    // Discards the server's log lines.
    options.Log = [](const std::string&) {};
    const auto settings = halvex::server::LoadServerSettings(halvex::server::ServerConfigPath());
    // Every object asked for over the wire is a report counter built from the loaded settings,
    // whatever class name the client sends.
    options.CreateObject = [settings](const std::string&) { return halvex::server::CreateReportCounter(settings); };
    halvex::server::WireServer listener(options);
    listener.Start();
    // Rewritten after the Installation is built so it can carry the listener's real port.
    // ComputerName lists two hosts separated by ";", and the form is expected to use only the
    // first one.
    install.dir.Write("HalvexC.ini", "[Server Information]\nComputerName=localhost;elsewhere.invalid\nServerPort=" +
                                         std::to_string(listener.Port()) + "\n");

    std::unique_ptr<TfrmInsTest> form(NewForm());
    ASSERT_TRUE(form->InitParams(formtest::HostParams())) << form->MessageTextLog.toStdString();
    EXPECT_EQ(form->MainMidas.Address, "localhost");
    EXPECT_EQ(form->MainMidas.Port, listener.Port());
    EXPECT_TRUE(form->MainMidas.Connected());
    EXPECT_FALSE(form->LocalServer);
    // A call through AppServer travels over the socket to the report counter, which answers
    // LoadTable with an empty string here.
    EXPECT_EQ(qv::OleCall(form->AppServer, "LoadTable", {Variant::ArrayOf({"U01", "INSP12"})}).ToString(), "");
}

// A socket that takes connections and never says a word.
struct SilentServer
{
    // Binds to loopback with port zero, so the system picks the port. It listens with a backlog of
    // four and never accepts, so connections to it are queued but receive no data.
    SilentServer()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 4);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // getsockname returns the port the system assigned, in network byte order.
        port = ntohs(address.sin_port);
    }
    // Closing the socket stops listening, so the port is released when the test ends.
    ~SilentServer() { ::close(fd); }
    int fd = -1;
    int port = 0;
};

// The connection fails in three ways: nothing on port 1, a server that never answers, and a form
// that names no server. Each case must show exactly one "E;000006" error box, return false from
// InitParams, and post a close that frees the form.
TEST_F(BaseGeneTest, NoServerShowsE000006AndTheFormClosesItself)
{
    SilentServer silent;
    const struct
    {
        const char* Case;
        int Port;
        std::string ServerName;
    } cases[] = {
        {"refused", 1, "ReportCounterS.dmReportCounter"},
        {"never greets", silent.port, "ReportCounterS.dmReportCounter"},
        {"no server name", silent.port, ""},
    };
    for (const auto& c : cases) {
        Installation install("localhost", c.Port);
        // Replacing the member alone would leave the fixture's earlier service installed. The
        // local scope below installs the new one for this iteration only, so each case's box count
        // starts at zero.
        dialogs = std::make_shared<qv::ScriptedDialogService>();
        qv::ScopedDialogService scoped(dialogs);
        TfrmInsTest* form = NewForm();
        form->ServerName = c.ServerName;
        // The short timeout keeps the never-greets case quick.
        form->ConnectTimeoutMs = 300;
        // QPointer becomes null once the form is deleted, which is how the posted close is
        // observed.
        QPointer<TfrmInsTest> alive(form);

        EXPECT_FALSE(form->InitParams(formtest::HostParams())) << c.Case;
        ASSERT_EQ(dialogs->Shown().size(), 1u) << c.Case;
        EXPECT_EQ(dialogs->Shown()[0].Message.Text, "E;000006");
        EXPECT_EQ(dialogs->Shown()[0].Message.Type, qv::mtError);
        formtest::ProcessPosted();
        EXPECT_TRUE(alive.isNull()) << c.Case << ": the posted close frees the form";
        // If the close worked, alive is null and this delete does nothing. Otherwise it frees the
        // form, so the next case starts clean.
        delete alive.data();
    }
}

// The first block passes host parameters without the fifth element. The form still takes its
// company and program codes, shows only "E;000038" and closes itself. The second block renames the
// form to "frmAbcTest", whose first letters do not match program INSP12. InitParams then returns
// true, no server object is made, and "E;000036" is shown before the form closes.
TEST_F(BaseGeneTest, MissingHostValueOrForeignFormCloseAfterTheirMessage)
{
    Installation install;
    {
        TfrmInsTest* form = NewForm();
        QPointer<TfrmInsTest> alive(form);
        // E;000038 says it all: the form learns who it is but does not
        // connect for the moment it has left, and says nothing more.
        EXPECT_FALSE(form->InitParams(formtest::HostParams(false)));
        EXPECT_EQ(form->CompanyCode, "C01");
        EXPECT_EQ(form->ProgramCode, "INSP12");
        EXPECT_EQ(formtest::ShownTexts(*dialogs), QStringList({"E;000038"}));
        formtest::ProcessPosted();
        EXPECT_TRUE(alive.isNull());
    }
    {
        TfrmInsTest* form = NewForm();
        form->SetName(QStringLiteral("frmAbcTest"));
        QPointer<TfrmInsTest> alive(form);
        EXPECT_TRUE(form->InitParams(formtest::HostParams()));
        EXPECT_FALSE(qv::IsObject(form->AppServer)) << "a foreign form stops before connecting";
        formtest::ProcessPosted();
        EXPECT_TRUE(alive.isNull());
    }
    // Both boxes are counted on the one fixture service, in the order the two blocks ran.
    EXPECT_EQ(formtest::ShownTexts(*dialogs), QStringList({"E;000038", "E;000036"}));
}

// ---- the condition array -----------------------------------------------------------------------

// A program form with three own entries, as a report program declares them.
class TfrmInsThree : public TfrmInsTest
{
public:
    // -1 leaves the texts array at the size the base built.
    int ReturnedHigh = -1;   // resize the texts array to this high bound
    // Entries are numbered from 1, so 0 leaves none blank.
    int LeaveBlank = 0;      // leave this own text entry empty

    // Declares three own entries on top of the base's count, after the base has set its own
    // program information.
    void SetProgramInfo() override
    {
        TfrmInsTest::SetProgramInfo();
        SetOptionCount(3);
    }
    // The base fills its entries first, including the print date as the last entry. This override
    // then writes own entries 1 to ownCount as {text, control name} pairs, skipping LeaveBlank.
    // RedimHigh finally resizes the array so that the size check can be tested.
    bool FillOptionTexts(Variant& texts, int ownCount) override
    {
        if (!TfrmInsTest::FillOptionTexts(texts, ownCount))
            return false;
        for (int i = 1; i <= ownCount; ++i)
            if (i != LeaveBlank)
                texts[i] = Variant::ArrayOf({"Text " + std::to_string(i), "sp0" + std::to_string(i)});
        if (ReturnedHigh >= 0)
            texts.RedimHigh(ReturnedHigh);
        return true;
    }
    // The values are filled in the same way: "value 1" to "value ownCount" after the base's
    // values.
    bool FillOptionValues(Variant& values, int ownCount) override
    {
        if (!TfrmInsTest::FillOptionValues(values, ownCount))
            return false;
        for (int i = 1; i <= ownCount; ++i)
            values[i] = Variant("value " + std::to_string(i));
        return true;
    }
};

// OptionCount is BaseOptionCount plus the program's own count: 1+0=1, 4+0=4 and 4+3=7.
TEST_F(BaseGeneTest, OptionCountAlongTheChain)
{
    std::unique_ptr<TfrmInsTest> form(NewForm());
    form->BaseOptionCount = 1;
    form->SetOptionCount(0);
    EXPECT_EQ(form->OptionCount, 1) << "base";
    form->BaseOptionCount = 4;
    form->SetOptionCount(0);
    EXPECT_EQ(form->OptionCount, 4) << "a report layer that appends three entries";
    form->SetOptionCount(3);
    EXPECT_EQ(form->OptionCount, 7) << "the program's three own entries come first";
}

// With three own entries and the base's one, OptionCount is 4: own entries 1 to 3 and the print
// date at 4.
TEST_F(BaseGeneTest, BuildsTheThreeArraysWithThePrintDateLast)
{
    Installation install;
    std::unique_ptr<TfrmInsThree> form(NewForm<TfrmInsThree>());
    ASSERT_TRUE(form->InitParams(formtest::HostParams()));
    ASSERT_EQ(form->OptionCount, 4);
    // The print date typed as "2026/12/01" is sent in values[4] as "20261201".
    form->edPrintDate->SetText(QStringLiteral("2026/12/01"));

    ASSERT_TRUE(form->BuildConditions()) << formtest::ShownTexts(*dialogs).join('|').toStdString();
    // Conditions has bounds 0 to 2 and holds the environment, the entry texts and the entry
    // values, in that order.
    const Variant& c = form->Conditions;
    ASSERT_EQ(c.Bounds().Low, 0);
    ASSERT_EQ(c.Bounds().High, 2);
    const Variant env = c[0], texts = c[1], values = c[2];
    EXPECT_EQ(env.Bounds().Low, 1);
    // Environment elements 1 to 9, in order: program code, environment count, option count,
    // company, user, database, a date, server class name and "R".
    EXPECT_EQ(env.Bounds().High, 9);
    EXPECT_EQ(env[1].ToString(), "INSP12");
    EXPECT_EQ(env[2].ToInt(), 9);
    EXPECT_EQ(env[3].ToInt(), 4);
    EXPECT_EQ(env[4].ToString(), "C01");
    EXPECT_EQ(env[5].ToString(), "U01");
    EXPECT_EQ(env[6].ToString(), "DB01");
    EXPECT_EQ(env[7].Type(), qv::VarType::Date);
    EXPECT_EQ(env[8].ToString(), "INSP12S.Class1");
    EXPECT_EQ(env[9].ToString(), "R");
    EXPECT_EQ(texts[4].ToJson(), Variant::ArrayOf({"制表日期", "edPrintDate"}).ToJson());
    EXPECT_EQ(texts[1].ToJson(), Variant::ArrayOf({"Text 1", "sp01"}).ToJson());
    EXPECT_EQ(values[3].ToString(), "value 3");
    EXPECT_EQ(values[4].ToString(), "20261201");

    // An empty print date stays empty rather than failing to convert.
    form->edPrintDate->SetText(QString());
    ASSERT_TRUE(form->BuildConditions());
    EXPECT_EQ(form->Conditions[2][4].ToString(), "") << "a blank print date is sent empty";
}

// Each case must fail with exactly one new box and leave Conditions empty. An environment count of
// 0 gives "I;000003". A texts array resized to high bound 5, against 4 entries, fills the W000002
// format with the array's label, 4 and 5. A blank entry 2 fills the W000003 format instead.
TEST_F(BaseGeneTest, BuildConditionsRefusesIncompleteArrays)
{
    Installation install;
    host.Messages = {{"W000002", "%s expects %s, got %s"}, {"W000003", "%s expects %s, %s is empty"}};
    const struct
    {
        const char* Case;
        int EnvCount;
        int ReturnedHigh;
        int LeaveBlank;
        const char* Shown;
    } cases[] = {
        {"nothing to build", 0, -1, 0, "I;000003"},
        {"wrong size", 9, 5, 0, "选择条件文字 expects 4, got 5"},
        {"empty element", 9, -1, 2, "选择条件文字 expects 4, 2 is empty"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TfrmInsThree> form(NewForm<TfrmInsThree>());
        ASSERT_TRUE(form->InitParams(formtest::HostParams()));
        form->EnvCount = c.EnvCount;
        form->ReturnedHigh = c.ReturnedHigh;
        form->LeaveBlank = c.LeaveBlank;
        const auto before = dialogs->Shown().size();
        EXPECT_FALSE(form->BuildConditions()) << c.Case;
        ASSERT_EQ(dialogs->Shown().size(), before + 1) << c.Case;
        EXPECT_EQ(dialogs->Shown().back().Message.Text, QString::fromUtf8(c.Shown)) << c.Case;
        EXPECT_TRUE(form->Conditions.IsEmpty()) << c.Case;
    }
}

// ---- host commands ------------------------------------------------------------------------

class TfrmInsHosted : public TfrmInsTest
{
public:
    // Counts OK clicks and records the modes passed to RunHostMode, so each host mode can be
    // checked to see which path it took.
    TfrmInsHosted()
    {
        btnOk->OnClick = [this](qv::TObject*) { ++OkClicks; };
    }
    int OkClicks = 0;
    std::vector<int> HostModes;
    bool RunHostMode(int mode) override
    {
        HostModes.push_back(mode);
        return true;
    }
};

// A host command is [mode, [flag, conditions]], and the conditions are [[label, control]...] plus
// [values...]. Modes 1 and 2 click OK, with ShowResult left on for mode 1 and off for mode 2.
// Modes 3 and 4 go to RunHostMode instead. Mode 0, and a condition naming a control the form
// lacks, are not accepted.
TEST_F(BaseGeneTest, HostCommandsByMode)
{
    const Variant known = Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"Print date", "edPrintDate"})}),
                                            Variant::ArrayOf({"20261201"})});
    const Variant unknown = Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"No such", "edNoSuch"})}),
                                              Variant::ArrayOf({"x"})});
    const struct
    {
        int Mode;
        Variant Conditions;
        int OkClicks;
        int HostMode; // 0: RunHostMode not called
        bool ShowResult;
        bool Accepted;
    } cases[] = {
        {0, known, 0, 0, true, false},  {1, known, 1, 0, true, true},  {2, known, 1, 0, false, true},
        {3, known, 0, 3, false, true},  {4, known, 0, 4, false, true}, {1, unknown, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TfrmInsHosted> form(NewForm<TfrmInsHosted>());
        form->ExecuteHostCommand(Variant::ArrayOf({c.Mode, Variant::ArrayOf({true, c.Conditions})}));
        EXPECT_EQ(form->OkClicks, c.OkClicks) << "mode " << c.Mode;
        EXPECT_EQ(form->HostModes.empty() ? 0 : form->HostModes.front(), c.HostMode) << "mode " << c.Mode;
        EXPECT_EQ(form->ShowResult, c.ShowResult) << "mode " << c.Mode;
        EXPECT_EQ(form->HostConditionsAccepted, c.Accepted) << "mode " << c.Mode;
        EXPECT_TRUE(form->Translated()) << "a host command converts the form's texts";
    }
    // Over all six cases exactly one box, "W;000014", is shown.
    EXPECT_EQ(formtest::ShownTexts(*dialogs), QStringList({"W;000014"}));

    std::unique_ptr<TfrmInsHosted> form(NewForm<TfrmInsHosted>());
    // An empty variant, a null variant and a plain number are not commands: nothing is clicked.
    for (const Variant& nothing : {Variant(), Variant::Null(), Variant(5)}) {
        form->ExecuteHostCommand(nothing);
        EXPECT_EQ(form->OkClicks, 0);
    }
    // The flag off hands the conditions to the form's own hook, which the
    // base refuses.
    form->ExecuteHostCommand(Variant::ArrayOf({1, Variant::ArrayOf({false, known})}));
    EXPECT_FALSE(form->HostFlag);
    EXPECT_EQ(form->OkClicks, 0);
}

// ---- keys and pages ------------------------------------------------------------------------

// Page 1: edA, sp01 (ends the page), memo; page 2 is the system page.
class TfrmInsKeys : public TfrmInsTest
{
public:
    // Page 1 holds edA, sp01 and memo in tab order 0 to 2, at increasing tops. sp01 is listed as a
    // page-end control, so leaving it with Enter moves on to the next page.
    TfrmInsKeys()
    {
        edA = new qv::TEdit(this);
        edA->SetName(QStringLiteral("edA"));
        edA->SetParent(tsOption1);
        edA->SetTabOrder(0);
        sp01 = new qv::TSelectPanel(this);
        sp01->SetName(QStringLiteral("sp01"));
        sp01->SetParent(tsOption1);
        sp01->SetTop(30);
        sp01->SetTabOrder(1);
        memo = new qv::TMemo(this);
        memo->SetName(QStringLiteral("memo"));
        memo->SetParent(tsOption1);
        memo->SetTop(120);
        memo->SetTabOrder(2);
        PageEndControls.push_back(sp01);
    }
    qv::TEdit* edA;
    qv::TSelectPanel* sp01;
    qv::TMemo* memo;
};

// Focuses the control, then sends Return with character 13. The result is true when the key was
// taken from the control.
bool PressEnter(qv::TWinControl* control)
{
    control->SetFocus();
    return control->ProcessKey(qv::VK_RETURN, 0, QChar(13));
}

TEST_F(BaseGeneTest, EnterMovesOnAndEndsThePage)
{
    std::unique_ptr<TfrmInsKeys> form(NewForm<TfrmInsKeys>());
    form->Show();
    ASSERT_EQ(form->ActiveControl(), form->edA) << "the first control of the first page has the focus";

    EXPECT_TRUE(PressEnter(form->edA));
    // The select panel has a begin edit and an end edit. Enter moves from edA to the begin edit,
    // then to the end edit, and only Enter on the end edit counts as leaving sp01, so only that
    // step ends the page.
    EXPECT_EQ(form->ActiveControl(), form->sp01->BeginEdit());
    EXPECT_TRUE(PressEnter(form->sp01->BeginEdit())) << "the begin edit does not end the page";
    EXPECT_EQ(form->ActiveControl(), form->sp01->EndEdit());
    EXPECT_TRUE(PressEnter(form->sp01->EndEdit()));
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2) << "the end edit stands for its panel";

    // On the last page a page-end control goes nowhere.
    form->PageEndControls.push_back(form->edPrintDate);
    EXPECT_TRUE(PressEnter(form->edPrintDate));
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2);

    form->pgOption->SetActivePage(form->tsOption1);
    form->memo->Lines()->SetText(QStringLiteral("one\ntwo\nthree"));
    form->memo->SetFocus();
    form->memo->SetCaretLine(1);
    EXPECT_FALSE(form->memo->ProcessKey(qv::VK_RETURN, 0, QChar(13))) << "lines 0 and 1 keep Enter";
    form->memo->SetCaretLine(2);
    EXPECT_TRUE(form->memo->ProcessKey(qv::VK_RETURN, 0, QChar(13))) << "from line 2 Enter moves on";
    EXPECT_NE(form->ActiveControl(), form->memo);
}

// There are two pages, so each step toggles the page and wraps. Starting on page 0: Ctrl+PageDown
// gives 1, then 0; Ctrl+PageUp wraps to 1; Ctrl+Tab gives 0; Ctrl+Shift+Tab gives 1.
TEST_F(BaseGeneTest, CtrlPageKeysWrapAroundThePages)
{
    std::unique_ptr<TfrmInsKeys> form(NewForm<TfrmInsKeys>());
    form->Show();
    const struct
    {
        qv::Word Key;
        qv::TShiftState Shift;
        int Page;
    } steps[] = {
        {qv::VK_NEXT, qv::ssCtrl, 1}, {qv::VK_NEXT, qv::ssCtrl, 0},           {qv::VK_PRIOR, qv::ssCtrl, 1},
        {qv::VK_TAB, qv::ssCtrl, 0},  {qv::VK_TAB, qv::ssCtrl | qv::ssShift, 1},
    };
    for (const auto& step : steps) {
        qv::Word key = step.Key;
        form->FormKeyDown(form.get(), key, step.Shift);
        // A consumed key is set to 0, so the form's controls do not see it.
        EXPECT_EQ(key, 0) << "the key is consumed";
        EXPECT_EQ(form->pgOption->ActivePageIndex(), step.Page);
    }
    qv::Word key = qv::VK_NEXT;
    form->FormKeyDown(form.get(), key, 0);
    // Without Ctrl, PageDown is not the form's key, so it is passed through unchanged.
    EXPECT_EQ(key, qv::VK_NEXT) << "PageDown alone belongs to the control";
}

// Escape is taken from any edit and closes the form through a posted close. ProcessPosted then
// runs it, so the form is deleted and alive becomes null.
TEST_F(BaseGeneTest, EscapeClosesAndFreesTheForm)
{
    TfrmInsKeys* form = NewForm<TfrmInsKeys>();
    QPointer<TfrmInsKeys> alive(form);
    form->Show();
    EXPECT_TRUE(form->edA->ProcessKey(qv::VK_ESCAPE, 0, QChar(27)));
    formtest::ProcessPosted();
    EXPECT_TRUE(alive.isNull());
    // delete on a null pointer does nothing. If the form is still alive, this frees it anyway.
    delete alive.data();
}

// ---- program messages ------------------------------------------------------------------------

TEST_F(BaseGeneTest, MessagesAreShownByTypeAndLogged)
{
    // Message keys are type, ";", number and arguments; the host table indexes them as type plus
    // number. A negative number is formatted and logged but not shown. Each log entry ends with ";
    // ".
    host.Messages = {{"I000004", "Job %s submitted"}, {"W000007", "Careful with %s"}, {"E000009", "Bad %d"}};
    std::unique_ptr<TfrmInsTest> form(NewForm());

    form->ShowMessages(QStringLiteral("I;-000004;J1"));
    EXPECT_TRUE(dialogs->Shown().empty()) << "a negative number is only recorded";
    EXPECT_EQ(form->MessageKeyLog, "I;-000004;J1; ");
    EXPECT_EQ(form->MessageTextLog, "Job J1 submitted; ");

    form->ShowMessages(QStringLiteral("I;000004;J1"));
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Message.Text, "Job J1 submitted");
    EXPECT_EQ(dialogs->Shown()[0].Message.Type, qv::mtInformation);
    EXPECT_EQ(dialogs->Shown()[0].Message.ButtonSet, qv::Buttons({qv::mbOK}));
    // The key log gains an entry on every call, while an identical text is not logged twice.
    EXPECT_EQ(form->MessageKeyLog, "I;-000004;J1; I;000004;J1; ") << "keys are logged every time";
    EXPECT_EQ(form->MessageTextLog, "Job J1 submitted; ") << "texts once";

    // A format that does not fit its arguments shows the raw text and them.
    form->ShowMessages(QStringLiteral("E;000009;x"));
    // When the format does not fit its arguments, the box shows the raw format, a carriage return
    // and the argument slots joined by ";": "x" followed by empty slots here.
    EXPECT_EQ(dialogs->Shown().back().Message.Text, "Bad %d\rx;;;;;;;;;;");
    EXPECT_EQ(dialogs->Shown().back().Message.Type, qv::mtError);

    // AddErrorText trims the text and logs it under the key "E;-1".
    form->AddErrorText(QStringLiteral("  socket closed  "));
    EXPECT_TRUE(form->MessageKeyLog.endsWith("E;-1; "));
    EXPECT_TRUE(form->MessageTextLog.endsWith("socket closed; "));
    // A text that is only blanks clears both logs, as an empty ShowMessages call does below.
    form->AddErrorText(QStringLiteral("   "));
    EXPECT_TRUE(form->MessageKeyLog.isEmpty());
    EXPECT_TRUE(form->MessageTextLog.isEmpty());
    form->ShowMessages(QStringLiteral("I;-000004;J2"));
    form->ShowMessages(QString());
    EXPECT_TRUE(form->MessageKeyLog.isEmpty() && form->MessageTextLog.isEmpty());

    // While the page changes only errors reach the user.
    form->PageChanging = true;
    const auto before = dialogs->Shown().size();
    form->ShowMessages(QStringLiteral("W;000007;it"));
    EXPECT_EQ(dialogs->Shown().size(), before);
    EXPECT_TRUE(form->MessageTextLog.contains("Careful with it"));
    form->ShowMessages(QStringLiteral("E;000009;5"));
    EXPECT_EQ(dialogs->Shown().size(), before + 1);
    EXPECT_EQ(dialogs->Shown().back().Message.Text, "Bad 5");
}

TEST_F(BaseGeneTest, MessagesWithoutManagerAndFormattedOnes)
{
    host.Messages = {{"W000003", "%s: %s entries, entry %s is empty"}};
    std::unique_ptr<TfrmInsTest> form(NewForm());
    // ShowMessageFmt fills the format with the given arguments. A "W" message offers OK and
    // Cancel, and with no answer scripted the test expects mrCancel back.
    EXPECT_EQ(form->ShowMessageFmt("W", "000003", 0, {"Options", "7", "2"}), qv::mrCancel);
    EXPECT_EQ(dialogs->Shown().back().Message.Text, "Options: 7 entries, entry 2 is empty");
    EXPECT_EQ(dialogs->Shown().back().Message.ButtonSet, qv::mbOKCancel);
    EXPECT_TRUE(form->MessageKeyLog.isEmpty()) << "formatted messages are not logged";

    // Without a manager no message can be looked up, so the box shows a fixed text naming the type
    // and ID.
    form->Manager = Variant();
    form->ShowMessages(QStringLiteral("E;000038"));
    EXPECT_EQ(dialogs->Shown().back().Message.Text, "Can not Get Message\rType= E, ID= 000038 ");
}

// The type letter picks the dialog type and the default buttons. Buttons passed by the caller
// replace those defaults, and the scripted mrNo is returned unchanged.
TEST_F(BaseGeneTest, FormattedMessagesByTypeWithTheCallersButtonsAndTheRawFallback)
{
    host.Messages = {{"C000001", "c"}, {"D000001", "d"}, {"Q000001", "q"}, {"X000001", "x"}, {"W000002", "%d of %s"}};
    std::unique_ptr<TfrmInsTest> form(NewForm());
    const struct
    {
        const char* Type;
        qv::TMsgDlgButtons Buttons;
        qv::TMsgDlgType Shown;
        qv::TMsgDlgButtons ShownButtons;
    } cases[] = {
        {"C", 0, qv::mtWarning, qv::mbOKCancel},
        {"D", 0, qv::mtWarning, qv::mbYesNoCancel},
        {"Q", 0, qv::mtConfirmation, qv::mbOKCancel},
        {"X", 0, qv::mtCustom, qv::Buttons({qv::mbOK})},
        {"D", qv::Buttons({qv::mbYes, qv::mbNo}), qv::mtWarning, qv::Buttons({qv::mbYes, qv::mbNo})},
        {"X", qv::Buttons({qv::mbAbort, qv::mbRetry}), qv::mtCustom, qv::Buttons({qv::mbAbort, qv::mbRetry})},
    };
    for (const auto& c : cases) {
        dialogs->AnswerMessage(qv::mrNo);
        EXPECT_EQ(form->ShowMessageFmt(c.Type, "000001", c.Buttons, {}), qv::mrNo) << c.Type;
        const auto& shown = dialogs->Shown().back().Message;
        // Each host text is the lower-case type letter, which ties each box to its case.
        EXPECT_EQ(shown.Text, QString(c.Type).toLower()) << c.Type;
        EXPECT_EQ(shown.Type, c.Shown) << c.Type;
        EXPECT_EQ(shown.ButtonSet, c.ShownButtons) << c.Type;
    }

    // Arguments that do not fit the format: the raw text, a carriage return
    // and the arguments separated by ";".
    form->ShowMessageFmt("W", "000002", 0, {"x", "y"});
    EXPECT_EQ(dialogs->Shown().back().Message.Text, "%d of %s\rx;y");
}

// ---- system parameters and rights --------------------------------------------------------------

TEST_F(BaseGeneTest, SystemParametersAndTheirDefaults)
{
    // UICodePage 437 and 936 each select a different text for the same parameter, "sys009". Sys001
    // "3" sets the date format type, and Sys002 sets the separator.
    const struct
    {
        const char* UICodePage;
        const char* Expected;
    } cases[] = {{"437", "Inv.Cate.3"}, {"936", "商品分类方式三"}};
    for (const auto& c : cases) {
        Installation install;
        // Replaces the client configuration with one that adds a CodePage section and leaves out
        // ServerPort.
        install.dir.Write("HalvexC.ini", std::string("[Server Information]\nComputerName=127.0.0.1\n[CodePage]\nUICodePage=") +
                                             c.UICodePage + "\n");
        host.SysInfo = {{"Sys001", "3"}, {"Sys002", "-"}};
        std::unique_ptr<TfrmInsTest> form(NewForm());
        ASSERT_TRUE(form->InitParams(formtest::HostParams()));
        EXPECT_EQ(form->SysParam(QStringLiteral("sys009")), QString::fromUtf8(c.Expected)) << c.UICodePage;
        EXPECT_EQ(form->DateFormatType(), 3);
        EXPECT_EQ(form->DateSeparator(), "-");
    }
    // A form that was never initialised falls back to type 1 and "/".
    std::unique_ptr<TfrmInsTest> bare(NewForm());
    EXPECT_EQ(bare->DateFormatType(), 1) << "no parameters: year-month-day";
    EXPECT_EQ(bare->DateSeparator(), "/");
}

TEST_F(BaseGeneTest, RightsRecord)
{
    std::unique_ptr<TfrmInsTest> form(NewForm());
    // Element 1 is a comma list: code, flag A, flag B, a letter string and item 5, with no item 6.
    // A letter string of six letters leaves the seventh and eighth rights allowed. DataLimit is
    // element 4 followed by element 5's count and items, each ending in character 3.
    form->ParseRights(Variant::ArrayOf({"", "R1,Y,N,YYYYYY,five", "t2", "t3", "X", Variant::ArrayOf({2, "A", "B"})}));
    EXPECT_EQ(form->RightsCode, "R1");
    EXPECT_TRUE(form->RightsFlagA);
    EXPECT_FALSE(form->RightsFlagB);
    EXPECT_EQ(form->RightsItem5, "five");
    EXPECT_EQ(form->RightsItem6, "");
    EXPECT_TRUE(form->RightsChar7 && form->RightsChar8) << "a short letter string allows";
    EXPECT_EQ(form->RightsText3, "t3");
    EXPECT_EQ(form->DataLimit, QStringLiteral("X\x03" "2\x03" "A\x03" "B\x03"));

    // "YYYYYYNN" has "N" in places 7 and 8, which refuses both rights.
    form->ParseRights(Variant::ArrayOf({"", "R1,Y,Y,YYYYYYNN", "", "", "", Variant::ArrayOf({0})}));
    EXPECT_FALSE(form->RightsChar7);
    EXPECT_FALSE(form->RightsChar8);
}

// A rights answer of another shape grants no special rights, as none does,
// and never raises.
TEST_F(BaseGeneTest, RightsRecordOfAnotherShapeGrantsNoSpecialRights)
{
    // Counts AfterRightsLoaded calls, so each case can show that the hook runs exactly once even
    // for a malformed record.
    struct Rights : TfrmInsTest
    {
        int Loaded = 0;
        void AfterRightsLoaded() override { ++Loaded; }
    };
    // A valid limit list (count 1, one item), used where another element is the one that is wrong.
    const Variant limits = Variant::ArrayOf({1, "A"});
    const Variant object = host.ManagerVariant();
    const struct
    {
        const char* Case;
        Variant Record;
    } cases[] = {
        {"absent", Variant()},
        {"fewer than six elements", Variant::ArrayOf({"", "R1,Y,Y,NNNNNNNN", "t2"})},
        {"two dimensions", Variant::Array({0, 1}, {0, 5})},
        {"an array for the items", Variant::ArrayOf({"", Variant::ArrayOf({"R1"}), "", "", "X", limits})},
        {"an object for a text", Variant::ArrayOf({"", "R1,Y,Y,NNNNNNNN", object, "", "X", limits})},
        {"no limit list", Variant::ArrayOf({"", "R1,Y,Y,NNNNNNNN", "", "", "X", "Y"})},
        {"a limit count beyond its items", Variant::ArrayOf({"", "R1,Y,Y,NNNNNNNN", "", "", "X", Variant::ArrayOf({5, "A"})})},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Rights> form(NewForm<Rights>());
        EXPECT_NO_THROW(form->ParseRights(c.Record)) << c.Case;
        EXPECT_EQ(form->RightsCode, "") << c.Case;
        EXPECT_FALSE(form->RightsFlagA || form->RightsFlagB) << c.Case;
        EXPECT_TRUE(form->RightsChar7 && form->RightsChar8) << c.Case;
        EXPECT_EQ(form->RightsText2, "") << c.Case;
        EXPECT_EQ(form->DataLimit, QString(QChar(3))) << c.Case;
        EXPECT_EQ(form->Loaded, 1) << c.Case;
    }
}

TEST_F(BaseGeneTest, ValidatorPropertiesAreWrittenEachInItsOwnGuard)
{
    std::unique_ptr<TfrmInsTest> form(NewForm());
    // The validator is given to the form as a dispatch object, so its property writes reach the
    // fake host.
    form->Validator = Variant(qv::DispatchPtr(host.Validator));
    form->DataLimit = "L";
    // Writing ProductID now throws. The test expects BaseLimited still to be written afterwards,
    // and the look-up still to be made.
    host.Validator->FailsOnPut("ProductID", "no such property");
    Variant record;
    form->CheckValue("ADMMB", "01", Variant::ArrayOf({"INSP12"}), record);
    EXPECT_EQ(host.Validator->Property("BaseLimited").ToString(), "L") << "written after ProductID failed";
    EXPECT_EQ(host.Validator->CountOf("CheckValue"), 1) << "the look-up is still made";
}

// Messages recorded before the connection set-up are recorded again there,
// each whole: an argument holding "; " stays one argument, and a raw error
// text is no message key to look up.
TEST_F(BaseGeneTest, StandingMessagesAreRecordedAgainWholeAtConnectionSetUp)
{
    // Before connecting, records a warning whose argument " b" follows "; ", and a raw error text
    // that holds "; ".
    struct Early : TfrmInsTest
    {
        void SetProgramInfo() override
        {
            TfrmInsTest::SetProgramInfo();
            ShowMessages(QStringLiteral("W;-000009;a; b"));
            AddErrorText(QStringLiteral("socket closed; try again"));
        }
    };
    Installation install;
    host.Messages = {{"W000009", "first %s second %s"}};
    Early* form = NewForm<Early>();
    QPointer<Early> alive(form);
    EXPECT_FALSE(form->InitParams(formtest::HostParams()));

    QStringList lookedUp;
    for (const auto& call : host.Manager->CallsTo("GetMessage"))
        lookedUp << QString::fromStdString(call.Args[0].ToString() + call.Args[1].ToString());
    // W000009 is looked up twice: when first recorded and again at set-up. The raw error text is
    // never looked up, and E000006 comes from the failed connection.
    EXPECT_EQ(lookedUp, (QStringList{"W000009", "W000009", "E000006"}));
    // The arguments stay "a" and " b", which is why two blanks fall before "b". Each text is
    // logged once.
    EXPECT_EQ(form->MessageTextLog, "first a second  b; socket closed; try again; E;000006; ");
    // Both standing keys appear twice, once from SetProgramInfo and once from the set-up.
    EXPECT_EQ(form->MessageKeyLog, "W;-000009;a; b; E;-1; W;-000009;a; b; E;-1; E;000006; ");
    formtest::ProcessPosted();
    delete alive.data();
}

// ---- server programs ------------------------------------------------------------------------------

TEST_F(BaseGeneTest, RunsTheProgramsServerLibraryInProcess)
{
    Installation install;
    std::filesystem::create_directories(install.dir / "S_PKG");
    // The test program library is installed in the package folder as the server library for
    // INSP12.
    std::filesystem::copy_file(TEST_SERVER_PROGRAM, install.dir / "S_PKG/INSP12S.so");
    const std::string out = install.dir / "params.json";
    // The test library writes the parameters it received, as JSON, to this file, which lastParams
    // reads back whole.
    qvtest::ScopedEnv outEnv("HALVEX_TEST_SERVER_OUT", out.c_str());
    auto lastParams = [&] {
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };

    std::unique_ptr<TfrmInsTest> form(NewForm());
    form->ProductCode = 5;
    // In mode "r" the library receives p1, p3, p4, p5, p8, 9, 10, the mode in upper case, p11, the
    // product code 5, 0 and "437". The program code and p6 are not passed on.
    EXPECT_TRUE(form->RunServerProgram("p1", "INSP12", "p3", "p4", "p5", "p6", "r", "p8", Variant(9), 10, "p11"));
    EXPECT_EQ(lastParams(), Variant::ArrayOf({"p1", "p3", "p4", "p5", "p8", 9, 10, "R", "p11", 5, 0, "437"}).ToJson());
    // The host is asked once for the library's file, named in lower case.
    ASSERT_EQ(host.Manager->CountOf("GetFileList"), 1);
    EXPECT_EQ(host.Manager->CallsTo("GetFileList")[0].Args[0].ToJson(), Variant::ArrayOf({"insp12s.so"}).ToJson());

    // Mode "b" passes a shorter list in a different order.
    EXPECT_TRUE(form->RunServerProgram("p1", "INSP12", "p3", "p4", "p5", "p6", "b", "p8", Variant(9), 10, "p11"));
    EXPECT_EQ(lastParams(), Variant::ArrayOf({"p1", "p4", "p5", 9, "p8", "p11", 5}).ToJson());

    // "fail" makes the library raise. RunServerProgram returns false and logs the error texts.
    EXPECT_FALSE(form->RunServerProgram("fail", "INSP12", "", "", "", "", "R", "", Variant(), 0, ""));
    EXPECT_EQ(form->MessageTextLog, "report failed; the report has no data; ");

    // There is no library for NOSUCH, so nothing can be loaded.
    EXPECT_FALSE(form->RunServerProgram("p1", "NOSUCH", "", "", "", "", "R", "", Variant(), 0, ""))
        << "a library that cannot be loaded";
}

} // namespace

namespace {

// True while the library at the path is loaded in this process.
bool IsLoaded(const std::string& path)
{
    // With RTLD_NOLOAD, dlopen returns a handle only for a library that is already loaded, and
    // loads nothing. dlclose returns the reference that this call took.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

TEST_F(BaseGeneTest, ServerProgramFailuresEndInFalseAndFreeTheLibrary)
{
    Installation install;
    std::filesystem::create_directories(install.dir / "S_PKG");
    const std::string library = install.dir / "S_PKG/INSP12S.so";
    std::filesystem::copy_file(TEST_SERVER_PROGRAM, library);
    // The report counter library is copied in as NOEXPS.so, giving a library that can be loaded
    // but has no GetSvrController.
    std::filesystem::copy_file(REPORTCOUNTERS_PATH, install.dir / "S_PKG/NOEXPS.so");
    std::unique_ptr<TfrmInsTest> form(NewForm());

    const struct
    {
        const char* Case;
        const char* Program;
        const char* Mode;
        const char* Create;
        const char* Logged; // what stays in the text log
    } cases[] = {
        {"an exception and an error text", "INSP12", "fail", "", "report failed; the report has no data; "},
        {"an exception without an error text", "INSP12", "silent", "", ""},
        {"no standard exception", "INSP12", "odd", "", ""},
        {"the controller cannot be made", "INSP12", "", "raise", "no controller today; "},
        {"no GetSvrController", "NOEXP", "", "", ""},
    };
    for (const auto& c : cases) {
        // "raise" makes the test library fail to create its controller; an empty value lets it
        // succeed.
        qvtest::ScopedEnv create("HALVEX_TEST_SERVER_CREATE", c.Create);
        // An empty ShowMessages clears both logs, so each case checks only its own texts.
        form->ShowMessages(QString());
        EXPECT_FALSE(form->RunServerProgram(c.Mode, c.Program, "", "", "", "", "R", "", Variant(), 0, "")) << c.Case;
        EXPECT_EQ(form->MessageTextLog, c.Logged) << c.Case;
        // Each failure path must unload the library again.
        EXPECT_FALSE(IsLoaded(library)) << c.Case << ": the library is freed";
    }
}

// A server library that is present but cannot be brought up to date in its
// own folder is taken from the package folder instead.
TEST_F(BaseGeneTest, ServerProgramFallsBackToThePackageFolderWhenAnUpdateFails)
{
    Installation install;
    // The work paths list folder A, then S_PKG, and each folder holds a copy of the library.
    install.dir.Write("HalvexS.ini", "[WorkDLLPath]\nA=A\nB=S_PKG\n");
    for (const char* folder : {"A", "S_PKG"}) {
        std::filesystem::create_directories(install.dir / folder);
        std::filesystem::copy_file(TEST_SERVER_PROGRAM, install.dir / (std::string(folder) + "/INSP12S.so"));
    }
    std::vector<std::string> asked;
    // The hook records the folder of each file it is asked to update and requires the interactive
    // flag. It reports success only for S_PKG, so the copy in A is skipped in favour of the
    // package folder's copy.
    const qv::FileUpdater previous = qv::SetFileUpdater([&](const Variant&, const std::string& file, bool interactive) {
        EXPECT_TRUE(interactive);
        asked.push_back(std::filesystem::path(file).parent_path().filename());
        return asked.back() == "S_PKG";
    });
    std::unique_ptr<TfrmInsTest> form(NewForm());
    EXPECT_TRUE(form->RunServerProgram("p1", "INSP12", "", "", "", "", "R", "", Variant(), 0, ""));
    EXPECT_EQ(asked, (std::vector<std::string>{"A", "S_PKG"}));

    // When the package folder cannot be brought up to date either, nothing runs.
    asked.clear();
    // Every update now fails. S_PKG is asked twice and nothing runs.
    qv::SetFileUpdater([&](const Variant&, const std::string& file, bool) {
        asked.push_back(std::filesystem::path(file).parent_path().filename());
        return false;
    });
    EXPECT_FALSE(form->RunServerProgram("p1", "INSP12", "", "", "", "", "R", "", Variant(), 0, ""));
    EXPECT_EQ(asked, (std::vector<std::string>{"A", "S_PKG", "S_PKG"}));
    // Restores the updater saved from the first SetFileUpdater call. EXPECT failures do not return
    // early, so this line always runs.
    qv::SetFileUpdater(previous);
}

// ---- showing --------------------------------------------------------------------------------------

TEST_F(BaseGeneTest, ShowingSetsTheCaptionFocusesTheFirstControlAndReportsAFailingSchemeLoad)
{
    // edFirst is the only control on page 1, and LoadSchemes always throws. Showing must still set
    // the caption as name[company], focus edFirst, and report the exception's text in one error
    // box.
    struct Shown : TfrmInsTest
    {
        Shown()
        {
            edFirst = new qv::TEdit(this);
            edFirst->SetParent(tsOption1);
        }
        bool LoadSchemes() override { throw std::runtime_error("the scheme table is locked"); }
        qv::TEdit* edFirst;
    };
    std::unique_ptr<Shown> form(NewForm<Shown>());
    form->ProgramName = "Inspection records";
    form->CompanyName = "Demo";
    form->Show();
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->Caption(), "Inspection records[Demo]");
    EXPECT_EQ(form->ActiveControl(), form->edFirst);
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Message.Text, "the scheme table is locked");
    EXPECT_EQ(dialogs->Shown()[0].Message.Type, qv::mtError);
}

} // namespace
