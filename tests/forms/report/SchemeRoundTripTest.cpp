// A condition scheme's whole road on a report form with one control of every
// kind a scheme keeps: saved through the save button and the date condition
// dialog, seen in the list, opened after every control changed; the same
// against the report server daemon over TCP, with renaming and deleting.
#include "tests/forms/base/BaseGeneFixture.h"
#include "tests/forms/base/SchemeControls.h"
#include "tests/server/ChildProcess.h"

#include "dates/GeneCondition.h"
#include "forms/report/BaseOpt.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/ToolButton.h"
#include "server/SqliteReportStore.h"

#include <QComboBox>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>

using formtest::Installation;
using formtest::SchemeControls;
using qv::TfrmGeneCondition;
using qv::Variant;

namespace {

class TfrmRoundTrip : public qv::TfrmBaseOpt
{
public:
    // The comma expression runs BeginLoading before SchemeControls is built from *this. Every
    // scheme control is therefore created inside the loading bracket that EndLoading closes in the
    // body.
    TfrmRoundTrip() : TfrmBaseOpt(nullptr), controls((BeginLoading(), *this), tsOption1)
    {
        SetName(QStringLiteral("frmInsTest"));
        ModuleFileName = QStringLiteral("/opt/halvex/lib/INSP12C.so");
        EndLoading();
    }
    ~TfrmRoundTrip() override { BeforeDestruction(); }

    void SetProgramInfo() override
    {
        TfrmBaseOpt::SetProgramInfo();
        // The scheme controls' date fields are put ahead of the inherited ones. edMonth is also
        // named as a year-month field, which affects how its stored value is read back.
        SetDateFields(QString::fromLatin1(SchemeControls::kDateFields) + DateFields);
        YearMonthFields = QStringLiteral("edMonth");
    }
    void AfterRightsLoaded() override
    {
        TfrmBaseOpt::AfterRightsLoaded();
        // This is set after the base call, so it is the value that stays even if the base assigns
        // SchemeProperties too.
        SchemeProperties = QString::fromLatin1(SchemeControls::kProperties);
    }

    SchemeControls controls;
};

// The value text the first values give with the rules the dialog attaches
// below, byte for byte.
const std::string kStoredValues = "螺栓 M8\r\n20110501\r\n201106\r\n2\r\nTrue\r\nTrue\r\nFalse\r\nTrue\r\n7\r\n"
                                  "sp_Range\x03" "A01\x03" "A99\r\n"
                                  "sp_Range\x03" "20110501\x03" "20110630\r\n"
                                  "sp_Discrete\x03" "A\x01" "x\x01" "y\x04" "B\x01" "u\x01" "v\x04\r\n"
                                  "sp_UserChoice\x03" "True\x03" "C1\x03" "C9\r\n"
                                  "sp_UserChoice\x03" "False\x03" "K1\x01" "钢\x04\r\n";

class SchemeRoundTripTest : public ::testing::Test
{
protected:
    // Sets the same system values the report fixture uses, so dates and separators are formatted
    // the same way here.
    SchemeRoundTripTest() { host.SysInfo = {{"Sys001", "1"}, {"Sys002", "/"}}; }
    ~SchemeRoundTripTest() override
    {
        delete form.data();
        formtest::ProcessPosted();
    }

    // A form against the server the installation names, whose existence
    // check looks in the scheme store that server writes.
    TfrmRoundTrip* Open(const std::string& storeFile)
    {
        store = storeFile;
        // Only table GENES, query 01 is answered. The answer is true when a stored scheme has name
        // key[0] and creator key[1]. The store is read on every call, so the check sees whatever
        // the server has written by then.
        host.Validator->On("CheckValue", [this](std::vector<Variant>& args) {
            if (args[0].ToString() != "GENES" || args[1].ToString() != "01")
                return Variant(false);
            const Variant& key = args[3];
            for (const auto& s : Stored())
                if (s.Name == key[0].ToString() && s.Creator == key[1].ToString())
                    return Variant(true);
            return Variant(false);
        });
        form = qv::CreateForm<TfrmRoundTrip>();
        form->Manager = host.ManagerVariant();
        // Uses EXPECT rather than ASSERT, so a failed initialisation is reported together with the
        // form's message log.
        EXPECT_TRUE(form->InitParams(formtest::HostParams())) << form->MessageTextLog.toStdString();
        form->Show();
        // Fill runs after Show and puts the controls on the first values, the ones kStoredValues
        // records.
        form->controls.Fill();
        return form.data();
    }

    std::vector<halvex::server::SchemeRecord> Stored() const
    {
        // Builds a new store object on each call, so every check after a click reads the latest
        // rows for user U01 and program INSP12.
        return halvex::server::SqliteReportStore({store}).LoadSchemes("U01", "INSP12");
    }
    QStringList Captions() const
    {
        QStringList captions;
        for (const auto& item : form->lstCondition->Items()->All())
            captions << item->Caption();
        return captions;
    }
    qv::TListItem* Item(const QString& caption) const
    {
        for (const auto& item : form->lstCondition->Items()->All())
            if (item->Caption() == caption)
                return item.get();
        return nullptr;
    }

    // setCurrentIndex alone does not emit QComboBox::activated. The signal is emitted by hand so
    // that handlers listening for a user's choice run.
    static void Choose(qv::TComboBox* combo, int index)
    {
        auto* widget = qobject_cast<QComboBox*>(combo->Widget());
        widget->setCurrentIndex(index);
        emit widget->activated(index);
    }
    // OnEnter comes before SetText, so the edit's enter handling runs as it does when a user tabs
    // into the box.
    static void Type(qv::TSpinEdit* box, const QString& text)
    {
        box->OnEnter(box);
        box->SetText(text);
    }
    // The dialog as a user fills it: the date edit and the date range on
    // "first day of the month before" (the range's end on its last day).
    void AnswerDialogWithRules(const char* name)
    {
        dialogs->AnswerModal([name](qv::TForm& f) {
            auto& d = static_cast<TfrmGeneCondition&>(f);
            // Of the form's date fields, the dialog offers only edDay and spDates; edMonth, the
            // year-month field, is not in the list.
            EXPECT_EQ(d.cbodatecondition->Items()->List(), (QStringList{"edDay", "spDates"}));
            d.edSetDate->Click();
            Type(d.seSetDay1, "-1");
            d.cboSetDay1->OnEnter(d.cboSetDay1);
            // Index 1 is chosen for both combos after an offset of -1. Together with the range's
            // end below, this is what the comment above describes as the first day of the month
            // before.
            Choose(d.cboSetDay1, 1);
            Choose(d.cboSetDay2, 1);
            // Switching to index 1 moves the dialog onto spDates, so the begin and end rules that
            // follow apply to the range.
            Choose(d.cbodatecondition, 1);
            d.spDate_B->Click();
            Type(d.seSetDay_B1, "-1");
            Choose(d.cboSetDay_B1, 1);
            Choose(d.cboSetDay_B2, 1);
            d.spDate_E->Click();
            Type(d.seSetDay_E1, "-1");
            Choose(d.cboSetDay_E1, 1);
            // The end's second combo takes index 2 where the others take 1, which gives the last
            // day of the month rather than the first.
            Choose(d.cboSetDay_E2, 2);
            d.edConName->SetText(QString::fromUtf8(name));
            d.btnOk->Click();
            // The modal result that btnOk set is handed back to the dialog service as the dialog's
            // answer.
            return f.ModalResult();
        });
    }
    // The dialog given only a name.
    void AnswerDialogWithName(const char* name)
    {
        dialogs->AnswerModal([name](qv::TForm& f) {
            auto& d = static_cast<TfrmGeneCondition&>(f);
            d.edConName->SetText(QString::fromUtf8(name));
            d.btnOk->Click();
            return f.ModalResult();
        });
    }
    // Message boxes are recorded in the same list, so only records from the condition dialog are
    // counted.
    int DialogsShown() const
    {
        int n = 0;
        for (const auto& record : dialogs->Shown())
            n += record.FormName == QLatin1String("frmGeneCondition");
        return n;
    }

    qvtest::ScopedEnv acp{"HALVEX_ACP", "936"};
    testhost::FakeHost host;
    std::shared_ptr<qv::ScriptedDialogService> dialogs = std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService scopedDialogs{dialogs};
    QPointer<TfrmRoundTrip> form;
    std::string store;
};

TEST_F(SchemeRoundTripTest, SavedThroughTheDialogAndOpenedWithEveryValueBack)
{
    Installation install;
    Open(install.dir / "reports.db");
    SchemeControls& c = form->controls;

    AnswerDialogWithRules("月度方案");
    // One click runs the existence check, the dialog with its date rules, and the save, and then
    // reloads the list.
    form->btnInsert->Click();
    ASSERT_EQ(Stored().size(), 1u) << form->MessageTextLog.toStdString();
    EXPECT_EQ(Stored()[0].Values, kStoredValues);
    EXPECT_EQ(Stored()[0].Properties, SchemeControls::kProperties);
    EXPECT_EQ(Captions(), QStringList{"月度方案"}) << "the list is reloaded";

    // Change moves every control off its first value, so each check below shows a value restored
    // from the scheme.
    c.Change();
    form->lstCondition->SetSelected(Item("月度方案"));
    form->btnOpen->Click();
    EXPECT_EQ(c.edText->Text(), "螺栓 M8");
    EXPECT_EQ(c.edDay->Text(), "2011/05/01") << "2011/06/15 under first day, -1 month";
    EXPECT_EQ(c.edMonth->Text(), "2011/06");
    EXPECT_EQ(c.cboKind->ItemIndex(), 2);
    EXPECT_TRUE(c.chkView->Checked());
    EXPECT_TRUE(c.bchkNote->Checked());
    EXPECT_TRUE(c.rdoSecond->Checked());
    EXPECT_FALSE(c.rdoFirst->Checked());
    EXPECT_EQ(c.seCount->Value(), 7);
    EXPECT_EQ(c.spRange->BeginEdit()->Text(), "A01");
    EXPECT_EQ(c.spRange->EndEdit()->Text(), "A99");
    EXPECT_EQ(c.spDates->BeginEdit()->Text(), "2011/05/01");
    EXPECT_EQ(c.spDates->EndEdit()->Text(), "2011/06/30");
    EXPECT_EQ(SchemeControls::Rows(*c.spList), "A|x|y;B|u|v;");
    EXPECT_TRUE(c.spChoiceOn->UserChoice());
    EXPECT_EQ(c.spChoiceOn->BeginEdit()->Text(), "C1");
    EXPECT_EQ(c.spChoiceOn->EndEdit()->Text(), "C9");
    EXPECT_FALSE(c.spChoiceOff->UserChoice());
    EXPECT_EQ(SchemeControls::Rows(*c.spChoiceOff), "K1|钢;");
    EXPECT_EQ(c.spChoiceOn->Style(), qv::TSelectPanel::sp_UserChoice);
    EXPECT_EQ(c.spChoiceOff->Style(), qv::TSelectPanel::sp_UserChoice);

    // The same name again: the dialog asks, OK replaces.
    c.edText->SetText("第二次");
    // The overwrite question is answered before the click, because it is asked while the dialog is
    // still open.
    dialogs->AnswerMessage(qv::mrOk);
    AnswerDialogWithName("月度方案");
    form->btnInsert->Click();
    ASSERT_EQ(Stored().size(), 1u);
    // The three CJK characters take 3 bytes each in UTF-8, which is 9 bytes; with the 2-byte CRLF
    // that makes the first 11 bytes of the replaced value text.
    EXPECT_EQ(Stored()[0].Values.substr(0, 11), "第二次\r\n") << "replaced";
    const auto& boxes = dialogs->Shown();
    // The question is expected as the next-to-last record, with one more record shown after it.
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[boxes.size() - 2].Message.Text.trimmed(), "此方案名已存在！是否将原来的方案替换为此方案?")
        << "asked inside the dialog";

    // Cancel saves nothing.
    const int shown = DialogsShown();
    // Neither a dialog answer nor a message answer is queued for this click. The condition dialog
    // still opens, which is counted, but the store keeps one scheme.
    form->btnInsert->Click();
    EXPECT_EQ(DialogsShown(), shown + 1);
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(SchemeRoundTripTest, AServerThatRefusesTheSaveIsHeardAndTheFormKeepsItsValues)
{
    Installation install;
    Open(install.dir / "reports.db");
    // Another user's form took the name after this dialog found it free:
    // the existence check cannot be made, the server refuses to overwrite.
    halvex::server::SqliteReportStore({store}).SaveScheme(
        {"先到", "U01", "INSP12", "edText.text;", "先\r\n", "20110615"}, false);
    // With the check throwing, the form cannot see that the name is taken, so the save reaches the
    // server and the server refuses it.
    host.Validator->On("CheckValue", [](std::vector<Variant>&) -> Variant {
        throw std::runtime_error("the check is out of reach");
    });
    AnswerDialogWithName("先到");
    form->btnInsert->Click();

    QStringList boxes;
    for (const auto& record : dialogs->Shown())
        if (record.FormName.isEmpty())
            boxes << record.Message.Text;
    ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("保存方案失败!"))) << boxes[0].toStdString();
    // The server's own refusal text is carried into the message after the form's prefix.
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("already exists"))) << boxes[0].toStdString();
    EXPECT_EQ(dialogs->Shown().back().Message.Type, qv::mtError);
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].Values, "先\r\n") << "the other scheme stays";
    EXPECT_EQ(form->controls.edText->Text(), "螺栓 M8") << "the form keeps what the user set";
    EXPECT_EQ(Captions(), QStringList{"先到"});
}

TEST_F(SchemeRoundTripTest, AFailedExitCheckStopsTheSaveSilently)
{
    Installation install;
    Open(install.dir / "reports.db");
    // The edit is focused first, so its exit check runs when the insert button is clicked.
    form->controls.edDay->SetFocus();
    // Month 13 and day 45 fail the date check, so CheckFailed is set before any dialog opens.
    form->controls.edDay->SetText("2011/13/45");
    AnswerDialogWithName("不该保存");
    form->btnInsert->Click();
    EXPECT_TRUE(form->CheckFailed);
    EXPECT_EQ(DialogsShown(), 0) << "no dialog after a failed check";
    EXPECT_TRUE(Stored().empty());
}

TEST_F(SchemeRoundTripTest, SavingListingRenamingAndDeletingAgainstTheDaemonOverTcp)
{
    servertest::TempDir dir;
    const std::string db = dir.File("daemon.db");
    // Port 0 leaves the choice of port to the daemon, and ListeningPort reads back the port it
    // actually bound.
    servertest::ChildProcess daemon({REPORTCOUNTERD_PATH, "--port", "0", "--db", db});
    const int port = daemon.ListeningPort();
    ASSERT_GT(port, 0) << daemon.Output();
    Installation install("localhost", port);
    // The store path is the daemon's database, so Stored and the existence check read what the
    // daemon wrote.
    Open(db);
    ASSERT_FALSE(form->LocalServer) << "the form talks to the daemon";

    AnswerDialogWithRules("远程方案");
    form->btnInsert->Click();
    ASSERT_EQ(Stored().size(), 1u) << form->MessageTextLog.toStdString() << daemon.Output();
    EXPECT_EQ(Stored()[0].Values, kStoredValues);
    EXPECT_EQ(Captions(), QStringList{"远程方案"});

    QString text = QStringLiteral("改名后");
    // OnEdited sends the rename to the server. The caption is then set by hand, as the list view
    // would do after an in-place edit.
    form->lstCondition->OnEdited(form->lstCondition, Item("远程方案"), text);
    Item("远程方案")->SetCaption(text);
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].Name, "改名后");

    form->controls.Change();
    form->lstCondition->SetSelected(Item("改名后"));
    form->btnOpen->Click();
    EXPECT_EQ(form->controls.spDates->EndEdit()->Text(), "2011/06/30");

    // Yes answers the delete confirmation, and afterwards both the store and the list are empty.
    dialogs->AnswerMessage(qv::mrYes);
    form->btnDelete->Click();
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Captions().isEmpty());
}

} // namespace
