// The date condition dialog on a small condition form against the real
// report server in this process: the entries it builds for the form's date
// fields, the rule controls' enabling and what they store, the exit checks,
// and how it closes (an empty name, a name in use, Cancel, Esc, Enter).
#include "tests/forms/base/BaseGeneFixture.h"

#include "controls/BitCheckBox.h"
#include "controls/DBLabel.h"
#include "controls/SelectPanel.h"
#include "dates/GeneCondition.h"
#include "forms/base/VariantText.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/CheckBox.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/GroupBox.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/SpinEdit.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/TabSheet.h"
#include "server/SqliteReportStore.h"

#include <QComboBox>
#include <QPixmap>
#include <QWidget>
#include <QPointer>

#include <gtest/gtest.h>

using formtest::Installation;
using qv::TfrmGeneCondition;
using qv::Variant;

namespace {

// Date fields of every sort the dialog tells apart: a range panel, an edit
// captioned by the form's option texts, one by its label, one by nothing but
// its name, a name no control has, and a control that is no edit.
class TfrmDatesTest : public formtest::TfrmInsTest
{
public:
    // The controls are created and named between BeginLoading and EndLoading. kFields also lists
    // edGone, which names no control here.
    TfrmDatesTest()
    {
        BeginLoading();
        // Names each control and parents it to tsOption1, then returns it typed so the constructor
        // can keep the pointer.
        auto add = [this](auto* control, const char* name) {
            control->SetName(QString::fromLatin1(name));
            control->SetParent(tsOption1);
            return control;
        };
        spDate = add(new qv::TSelectPanel(this), "spDate");
        // The panel's own caption matches its option text, so the spDate item reads 检验日期 either
        // way.
        spDate->SetCaption(QStringLiteral("检验日期"));
        edDue = add(new qv::TMaskEdit(this), "edDue");
        edLabelled = add(new qv::TMaskEdit(this), "edLabelled");
        auto* label = add(new qv::TDBLabel(this), "lblLabelled");
        label->SetCaption(QStringLiteral("到期日"));
        // The label points at edLabelled, and no option text names that edit, so its item takes
        // the label's caption 到期日.
        label->SetFocusControl(edLabelled);
        edBare = add(new qv::TMaskEdit(this), "edBare");
        // A check box among the date fields, for which the dialog builds no entry.
        chkNotAnEdit = add(new qv::TCheckBox(this), "chkNotAnEdit");
        EndLoading();
    }
    ~TfrmDatesTest() override { BeforeDestruction(); }

    void SetProgramInfo() override
    {
        TfrmInsTest::SetProgramInfo();
        // Two option texts, which FillOptionTexts fills at positions 1 and 2.
        SetOptionCount(2);
    }
    bool FillOptionTexts(Variant& texts, int own) override
    {
        // A failure in the base fill is passed on before any text is written.
        if (!TfrmInsTest::FillOptionTexts(texts, own))
            return false;
        // Each option text pairs a caption with a control name; edDue gets its caption 结账日 only
        // from here.
        texts[1] = Variant::ArrayOf({"检验日期", "spDate"});
        texts[2] = Variant::ArrayOf({"结账日", "edDue"});
        return true;
    }

    qv::TSelectPanel* spDate;
    qv::TMaskEdit* edDue;
    qv::TMaskEdit* edLabelled;
    qv::TMaskEdit* edBare;
    qv::TCheckBox* chkNotAnEdit;
};

// The fields as the save button passes them: the report's own, then the
// four of the base forms.
const QString kFields = QStringLiteral("spDate, edDue,edLabelled,edBare,edGone,chkNotAnEdit,"
                                       "edDate,meStartDate,meEndDate,edPrintDate");

// A rule with its check box off: the flag N and four zeros, joined by the \x03 that separates
// every field of an entry.
const QString kOff = QStringLiteral("N\x03" "0\x03" "0\x03" "0\x03" "0");

class GeneConditionTest : public ::testing::Test
{
protected:
    GeneConditionTest()
    {
        host.SysInfo = {{"Sys001", "1"}, {"Sys002", "/"}};
        // The existence check looks in the scheme store the server writes.
        host.Validator->On("CheckValue", [this](std::vector<Variant>& args) {
            // Only CheckValue calls for GENES with 01 are answered; any other call returns false.
            if (args[0].ToString() != "GENES" || args[1].ToString() != "01")
                return Variant(false);
            // With failingCheck set, the handler throws for every existence check.
            if (failingCheck)
                throw qv::EOleError("the validator is gone");
            // args[3] holds the scheme name at 0, and at 1 and 2 the two keys that LoadSchemes is
            // given.
            const Variant& key = args[3];
            // A fresh store is opened on every call, so a scheme a test saved just before is seen.
            // The name counts as taken when any loaded scheme carries it.
            for (const auto& s : halvex::server::SqliteReportStore({install.dir / "reports.db"})
                                     .LoadSchemes(key[1].ToString(), key[2].ToString()))
                if (s.Name == key[0].ToString())
                    return Variant(true);
            return Variant(false);
        });
        // The form gets the host's manager before InitParams, and a failing InitParams prints the
        // form's message log.
        form = qv::CreateForm<TfrmDatesTest>();
        form->Manager = host.ManagerVariant();
        EXPECT_TRUE(form->InitParams(formtest::HostParams())) << form->MessageTextLog.toStdString();
    }
    ~GeneConditionTest() override
    {
        // The dialog is deleted before the form it was built on. Each QPointer is null once its
        // object is gone, so a dialog a test deleted itself is not deleted twice.
        delete dialog.data();
        delete form.data();
        // Posted events are run so that anything the deletions queued finishes before the next
        // test.
        formtest::ProcessPosted();
    }

    TfrmGeneCondition* NewDialog(const QString& fields = kFields)
    {
        // Each call makes a new dialog on the fixture's form and drops the pointer to any earlier
        // one, so a test that needs a second dialog deletes the first itself.
        dialog = qv::CreateForm<TfrmGeneCondition>(*form, fields, 4);
        return dialog.data();
    }
    QStringList Items() const { return dialog->cbodatecondition->Items()->List(); }
    // A choice in a drop-down list as the user makes it.
    static void Choose(qv::TComboBox* combo, int index)
    {
        // setCurrentIndex alone does not send activated, which Qt emits only for a user's pick, so
        // it is emitted here to reach the combo's handlers.
        auto* widget = qobject_cast<QComboBox*>(combo->Widget());
        widget->setCurrentIndex(index);
        emit widget->activated(index);
    }
    // A text typed into a rule box after entering it.
    static void Type(qv::TSpinEdit* box, const QString& text)
    {
        // OnEnter runs before the text changes, the order that focus and typing give.
        box->OnEnter(box);
        box->SetText(text);
    }
    QStringList Shown() const { return formtest::ShownTexts(*dialogs); }

    Installation install;
    // Code page 936 as the user's encoding, so each Chinese character counts two bytes against the
    // name's 20-byte limit.
    qvtest::ScopedEnv acp{"HALVEX_ACP", "936"};
    testhost::FakeHost host;
    bool failingCheck = false;
    // dialogs is declared before scopedDialogs, which installs it for the fixture's lifetime so
    // that message boxes and modal runs follow its script.
    std::shared_ptr<qv::ScriptedDialogService> dialogs = std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService scopedDialogs{dialogs};
    QPointer<TfrmDatesTest> form;
    QPointer<TfrmGeneCondition> dialog;
};

TEST_F(GeneConditionTest, BuildsAnEntryPerDateFieldWithItsCaption)
{
    // A leftover list shows that the dialog replaces DateConditions instead of appending to it.
    form->DateConditions = {QStringLiteral("left from an earlier save")};
    NewDialog();
    // edGone, chkNotAnEdit and the four base fields get no item, and the rest keep the order of
    // the field list.
    EXPECT_EQ(Items(), (QStringList{"检验日期", "结账日", "到期日", "edBare"}));
    // The range panel's entry starts with 0 and holds two rules, begin and end. Each edit's entry
    // starts with 1 and holds one rule, and all four end in D.
    EXPECT_EQ(form->DateConditions,
              (QStringList{"0\x03spDate\x03" + kOff + "\x03" + kOff + "\x03" "D", "1\x03" "edDue\x03" + kOff + "\x03" "D",
                           "1\x03" "edLabelled\x03" + kOff + "\x03" "D", "1\x03" "edBare\x03" + kOff + "\x03" "D"}));
    EXPECT_TRUE(dialog->gbDateFields->Enabled());
    EXPECT_EQ(dialog->cbodatecondition->ItemIndex(), 0);
    EXPECT_TRUE(dialog->pnSp->Visible());
    EXPECT_FALSE(dialog->pnEdit->Visible());
    // A rule's controls stay disabled until its check box is ticked.
    for (qv::TWinControl* rule : {static_cast<qv::TWinControl*>(dialog->seSetDay_B1),
                                  static_cast<qv::TWinControl*>(dialog->cboSetDay_B1),
                                  static_cast<qv::TWinControl*>(dialog->seSetDay_E2)})
        EXPECT_FALSE(rule->Enabled()) << rule->Name().toStdString();
    EXPECT_EQ(dialog->Caption(), form->Caption());
    EXPECT_EQ(dialog->edConName->MaxLength(), 20);

    // A form without date fields of its own: only a name to give.
    delete dialog.data();
    // With only the base forms' fields there is nothing to pick, so the date group is disabled.
    NewDialog(QStringLiteral("edDate,meStartDate,meEndDate,edPrintDate"));
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_TRUE(form->DateConditions.isEmpty());
    EXPECT_FALSE(dialog->gbDateFields->Enabled());
}

TEST_F(GeneConditionTest, CheckBoxesAndKindsEnableTheRuleControlsAndStoreTheEntry)
{
    NewDialog();
    // The beginning of the range: first day of the month before.
    dialog->spDate_B->Click();
    EXPECT_TRUE(dialog->seSetDay_B1->Enabled());
    EXPECT_TRUE(dialog->cboSetDay_B2->Enabled());
    EXPECT_TRUE(dialog->seSetDay_B2->Enabled());
    // Ticking the begin rule enables only the begin controls.
    EXPECT_FALSE(dialog->seSetDay_E1->Enabled()) << "the end has its own box";
    Type(dialog->seSetDay_B1, "-1");
    dialog->cboSetDay_B1->OnEnter(dialog->cboSetDay_B1);
    // Unit index 1 is months and kind index 1 the first day. As the EvaluateRule cases show, -1,
    // 1, 1 from 20110615 gives 20110501.
    Choose(dialog->cboSetDay_B1, 1);
    Choose(dialog->cboSetDay_B2, 1);
    EXPECT_FALSE(dialog->seSetDay_B2->Enabled()) << "days apply to 加/减 only";
    // Fields 2 to 6 are the begin rule: flag, count, unit, kind and days. Each is stored as soon
    // as its control changes.
    EXPECT_EQ(form->DateConditions[0].split('\x03').mid(2, 5), (QStringList{"Y", "-1", "1", "1", "0"}));
    // Kind 2, the last day, also leaves the days box disabled, and only field 5 changes.
    Choose(dialog->cboSetDay_B2, 2);
    EXPECT_FALSE(dialog->seSetDay_B2->Enabled());
    EXPECT_EQ(form->DateConditions[0].split('\x03')[5], "2");

    // The single date of the second field: a week on, plus two days.
    Choose(dialog->cbodatecondition, 1);
    EXPECT_TRUE(dialog->pnEdit->Visible());
    EXPECT_FALSE(dialog->pnSp->Visible());
    EXPECT_FALSE(dialog->edSetDate->Checked());
    EXPECT_EQ(dialog->seSetDay1->Text(), "0");
    // The second field's rule starts off, with its count shown as 0, until this click.
    dialog->edSetDate->Click();
    Type(dialog->seSetDay1, "1");
    Type(dialog->seSetDay2, "2");
    // An edit's entry has one rule: count 1 with unit 0, a week, kind 0 and days 2. The unit and
    // kind combos were never touched, so they stay 0.
    EXPECT_EQ(form->DateConditions[1], "1\x03" "edDue\x03" "Y\x03" "1\x03" "0\x03" "0\x03" "2\x03" "D");
    // Switching the rule off disables its controls, days included.
    dialog->edSetDate->Click();
    EXPECT_FALSE(dialog->seSetDay1->Enabled());
    EXPECT_FALSE(dialog->seSetDay2->Enabled());
    // Unticking only flips the flag to N; the count and days typed before stay in the entry.
    EXPECT_EQ(form->DateConditions[1], "1\x03" "edDue\x03" "N\x03" "1\x03" "0\x03" "0\x03" "2\x03" "D");

    // Back to the first field: its stored values are shown again.
    Choose(dialog->cbodatecondition, 0);
    // Switching back reloads the controls from DateConditions[0], so the panel switch lost
    // nothing.
    EXPECT_TRUE(dialog->spDate_B->Checked());
    EXPECT_EQ(dialog->seSetDay_B1->Text(), "-1");
    EXPECT_EQ(dialog->cboSetDay_B1->ItemIndex(), 1);
    EXPECT_EQ(dialog->cboSetDay_B2->ItemIndex(), 2);
    EXPECT_FALSE(dialog->spDate_E->Checked());
    EXPECT_EQ(form->DateConditions[0].split('\x03').mid(2, 5), (QStringList{"Y", "-1", "1", "2", "0"}));
}

TEST_F(GeneConditionTest, AYearMonthEntryEnablesTheCountOnly)
{
    NewDialog();
    // A year-month range written straight into the list: begin count 2 with unit 0 and kind 1, end
    // count 3 with unit 0, and M last.
    form->DateConditions[0] = "0\x03spDate\x03" "Y\x03" "2\x03" "0\x03" "1\x03" "0\x03" "Y\x03" "3\x03" "0\x03" "0\x03"
                              "0\x03" "M";
    // The change handler is called directly so the controls reload from the edited entry.
    dialog->cbodateconditionChange(dialog->cbodatecondition);
    EXPECT_TRUE(dialog->seSetDay_B1->Enabled());
    EXPECT_TRUE(dialog->seSetDay_E1->Enabled());
    for (qv::TWinControl* off : {static_cast<qv::TWinControl*>(dialog->cboSetDay_B1),
                                 static_cast<qv::TWinControl*>(dialog->cboSetDay_B2),
                                 static_cast<qv::TWinControl*>(dialog->seSetDay_B2),
                                 static_cast<qv::TWinControl*>(dialog->cboSetDay_E1)})
        EXPECT_FALSE(off->Enabled()) << off->Name().toStdString();
    // The end unit combo shows months although the stored unit is 0, because a year-month entry
    // moves by months whatever that field says.
    EXPECT_EQ(dialog->cboSetDay_E1->ItemIndex(), 1) << "the end moves by months";
    // Loading the entry leaves its trailing M in place.
    EXPECT_TRUE(form->DateConditions[0].endsWith("\x03M"));
}

TEST_F(GeneConditionTest, LeavingACountOrDaysBoxPutsZeroForAnythingButANumber)
{
    NewDialog();
    const struct
    {
        const char* Typed;
        const char* Left;
    } cases[] = {{"", "0"}, {"  ", "0"}, {"-", "0"}, {"abc", "0"}, {"0", "0"}, {"-5", "-5"}, {" 7 ", " 7 "}};
    for (qv::TSpinEdit* box : {dialog->seSetDay1, dialog->seSetDay2, dialog->seSetDay_B1, dialog->seSetDay_B2,
                               dialog->seSetDay_E1, dialog->seSetDay_E2})
        for (const auto& c : cases) {
            box->SetText(c.Typed);
            // OnExit does the check, on each of the six boxes for every case.
            box->OnExit(box);
            EXPECT_EQ(box->Text(), c.Left) << box->Name().toStdString() << " '" << c.Typed << "'";
        }
}

TEST_F(GeneConditionTest, ClosesWithANameAndAsksBeforeReplacing)
{
    // A scheme named 已有 exists before any case runs, so the validator reports that name as taken.
    halvex::server::SqliteReportStore({install.dir / "reports.db"})
        .SaveScheme({"已有", "U01", "INSP12", "edDue.text;", "\r\n", "20110615"}, false);
    using Steps = std::function<int(qv::TForm&)>;
    // Types a name, clicks OK and returns the modal result; mrNone means the dialog stayed open.
    auto name = [](qv::TForm& f, const char* text) {
        static_cast<TfrmGeneCondition&>(f).edConName->SetText(QString::fromUtf8(text));
        static_cast<TfrmGeneCondition&>(f).btnOk->Click();
        return f.ModalResult();
    };
    const struct
    {
        const char* Case;
        Steps Answer;
        std::vector<int> Boxes; // answers to the message boxes, in order
        QStringList Expected;   // [name, field list, replace] as texts
        QStringList Texts;      // the boxes shown
    } cases[] = {
        {"a new name", [&](qv::TForm& f) { return name(f, "新方案"); }, {}, {"新方案", kFields, "False"}, {}},
        {"blanks: refused, then a name",
         [&](qv::TForm& f) {
             // A name of blanks is refused with a message box, which takes the first queued mrOk.
             EXPECT_EQ(name(f, "   "), qv::mrNone);
             return name(f, "新方案");
         },
         {qv::mrOk},
         {"新方案", kFields, "False"},
         {"方案名不可空白!"}},
        {"over 20 bytes in the user's encoding (21 letters, 11 Chinese), then 20 bytes",
         [&](qv::TForm& f) {
             // 21 letters make 21 bytes and 11 Chinese characters make 22 in code page 936, both
             // over 20. Ten Chinese characters make exactly 20 and pass.
             EXPECT_EQ(name(f, "abcdefghijklmnopqrstu"), qv::mrNone);
             EXPECT_EQ(name(f, "一二三四五六七八九十百"), qv::mrNone);
             return name(f, "一二三四五六七八九十");
         },
         {qv::mrOk, qv::mrOk},
         {"一二三四五六七八九十", kFields, "False"},
         {"方案名长度不可大于20!", "方案名长度不可大于20!"}},
        {"a name in use, replaced", [&](qv::TForm& f) { return name(f, "已有"); }, {qv::mrOk},
         {"已有", kFields, "True"}, {"此方案名已存在！是否将原来的方案替换为此方案?"}},
        {"a name in use, not replaced: another name",
         [&](qv::TForm& f) {
             // Cancel on the replace question keeps the dialog open, and a name not in use then
             // closes it with replace False.
             EXPECT_EQ(name(f, "已有"), qv::mrNone);
             return name(f, "另一个");
         },
         {qv::mrCancel},
         {"另一个", kFields, "False"},
         {"此方案名已存在！是否将原来的方案替换为此方案?"}},
        {"Cancel", [&](qv::TForm& f) { return static_cast<TfrmGeneCondition&>(f).btnCancel->ModalResult(); }, {},
         {"", "", ""}, {}},
        {"Esc",
         [&](qv::TForm& f) {
             auto& d = static_cast<TfrmGeneCondition&>(f);
             d.edConName->SetText("丢弃");
             // Esc in the name box drops the typed name, and Open returns three empty texts.
             d.edConName->ProcessKey(qv::VK_ESCAPE, 0, QChar(27));
             EXPECT_EQ(f.ModalResult(), qv::mrCancel) << "Esc presses Cancel";
             return f.ModalResult();
         },
         {},
         {"", "", ""},
         {}},
    };
    for (const auto& c : cases) {
        const std::size_t before = dialogs->Shown().size();
        // Message box answers are queued before Open and are taken in order by the boxes the case
        // brings up.
        for (int answer : c.Boxes)
            dialogs->AnswerMessage(answer);
        // Answer drives the dialog that Open shows, and its return value ends that modal run.
        dialogs->AnswerModal(c.Answer);
        // Open returns [name, field list, replace], and a cancelled run gives three empty texts.
        const Variant answer = TfrmGeneCondition::Open(kFields, *form, 4);
        QStringList texts;
        for (const Variant& v : answer.Elements())
            texts << qv::TextOrEmpty(v);
        EXPECT_EQ(texts, c.Expected) << c.Case;
        QStringList shown;
        // Only entries without a form name are message boxes, and counting from before keeps
        // earlier cases' boxes out.
        for (std::size_t i = before; i < dialogs->Shown().size(); ++i)
            if (dialogs->Shown()[i].FormName.isEmpty())
                shown << dialogs->Shown()[i].Message.Text.trimmed();
        EXPECT_EQ(shown, c.Texts) << c.Case;
    }
}

TEST_F(GeneConditionTest, AFailedExistenceCheckCountsAsANewNameAndEnterMovesOn)
{
    halvex::server::SqliteReportStore({install.dir / "reports.db"})
        .SaveScheme({"已有", "U01", "INSP12", "edDue.text;", "\r\n", "20110615"}, false);
    failingCheck = true;
    NewDialog();
    dialog->edConName->SetText("已有");
    dialog->btnOk->Click();
    // The throw counts as a new name: OK closes the dialog with no question and with Replace
    // false, although 已有 exists.
    EXPECT_EQ(dialog->ModalResult(), qv::mrOk);
    EXPECT_FALSE(dialog->Replace());
    EXPECT_TRUE(Shown().isEmpty());

    dialog->Show();
    dialog->edConName->SetFocus();
    QChar enter(13);
    // FormKeyPress takes the key by reference and clears it when it moves focus on.
    dialog->FormKeyPress(dialog, enter);
    EXPECT_EQ(dialog->ActiveControl(), dialog->cbodatecondition);
    EXPECT_TRUE(enter.isNull()) << "Enter is taken";
}

// Renders the dialog on a range and on a single date; with HALVEX_SCREENSHOTS
// set, into that folder (docs/ keeps the pictures).
TEST_F(GeneConditionTest, RendersOffscreen)
{
    NewDialog();
    dialog->edConName->SetText(QStringLiteral("月度进货检验"));
    dialog->spDate_B->Click();
    Type(dialog->seSetDay_B1, "-1");
    Choose(dialog->cboSetDay_B1, 1);
    Choose(dialog->cboSetDay_B2, 1);
    dialog->spDate_E->Click();
    Type(dialog->seSetDay_E1, "-1");
    Choose(dialog->cboSetDay_E1, 1);
    Choose(dialog->cboSetDay_E2, 2);
    dialog->Show();
    // The widget is sized to the form's width and height before grabbing, and the range picture
    // must be 420 pixels wide.
    dialog->Widget()->resize(dialog->Width(), dialog->Height());
    dialog->edConName->SetFocus();
    const QPixmap range = dialog->Widget()->grab();
    Choose(dialog->cbodatecondition, 1);
    dialog->edSetDate->Click();
    Type(dialog->seSetDay1, "1");
    Type(dialog->seSetDay2, "-2");
    dialog->edConName->SetFocus();
    const QPixmap single = dialog->Widget()->grab();
    EXPECT_EQ(range.width(), 420);
    EXPECT_FALSE(single.isNull());
    // The pictures are saved only when HALVEX_SCREENSHOTS names a folder.
    if (const char* folder = std::getenv("HALVEX_SCREENSHOTS")) {
        range.save(QString::fromLocal8Bit(folder) + "/genecondition-range.png");
        single.save(QString::fromLocal8Bit(folder) + "/genecondition-single.png");
    }
}

} // namespace
