// Condition schemes on a form with one control of every kind a scheme keeps,
// against the real report server in this process: the value text line by
// line, the date values by their date-condition entries, the restore of each
// kind, bad stored texts, what SaveScheme stores; and the scheme list: load,
// open, delete and rename in place.
#include "tests/forms/base/BaseGeneFixture.h"
#include "tests/forms/base/SchemeControls.h"

#include "env/DateStyle.h"
#include "lang/CodePageSettings.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ToolButton.h"
#include "server/SqliteReportStore.h"

#include <QDate>
#include <QLocale>
#include <QPointer>

#include <gtest/gtest.h>

using formtest::Installation;
using formtest::SchemeControls;
using qv::Variant;

namespace {

// A condition form that has one SchemeControls set on option page tsOption1, plus a label of a
// kind the scheme does not keep. It records the restore hooks and counts how often a scheme was
// opened, so the tests can check both.
class TfrmSchemeTest : public formtest::TfrmInsTest
{
public:
    // The comma expression calls BeginLoading before the controls member is built, because members
    // are initialised before the body runs. The controls and lblNote are therefore all created
    // while loading, as SchemeControls requires, and EndLoading runs only after the label has its
    // parent.
    TfrmSchemeTest() : controls((BeginLoading(), *this), tsOption1)
    {
        lblNote = new qv::TLabel(this);
        lblNote->SetName(QStringLiteral("lblNote"));
        lblNote->SetParent(tsOption1);
        EndLoading();
    }
    // Called in the derived destructor, before controls and Hooks are destroyed.
    ~TfrmSchemeTest() override { BeforeDestruction(); }

    void SetProgramInfo() override
    {
        TfrmInsTest::SetProgramInfo();
        // edDay and spDates are placed in front of the date fields the base class set, so the date
        // conditions can apply to them.
        SetDateFields(QString::fromLatin1(SchemeControls::kDateFields) + DateFields);
        // edMonth is the only year-month field; the capture test expects "201106" for its
        // "2011/06".
        YearMonthFields = QStringLiteral("edMonth");
    }

    // Records the hooks around each restored value.
    void BeforeRestoreValue(qv::TComponent* component, const QString& value) override
    {
        // One line per value before it is applied, carrying the stored text. A full restore of
        // kProperties's 14 entries therefore yields 28 lines, alternating before and after.
        Hooks << "before " + component->Name() + "=" + value;
    }
    void AfterRestoreValue(qv::TComponent* component, const QString&) override
    {
        // Only the name: the value is already applied at this point.
        Hooks << "after " + component->Name();
    }
    bool AfterSchemeOpened() override
    {
        // Counted before the base call, so every open is counted, including one whose restore
        // failed.
        ++Opened;
        return TfrmInsTest::AfterSchemeOpened();
    }

    // Built by the constructor's initialiser, between BeginLoading and EndLoading.
    SchemeControls controls;
    qv::TLabel* lblNote;
    QStringList Hooks;
    // Compared in the list tests with the number of opens requested.
    int Opened = 0;
};

// Each test gets a new installation, a fake host, active code page 936 and scripted dialogs. It
// also gets a form bound to the host's manager, initialised, and filled with SchemeControls' first
// set of values.
class SchemeOptionsTest : public ::testing::Test
{
protected:
    SchemeOptionsTest()
    {
        host.SysInfo = {{"Sys001", "1"}, {"Sys002", "/"}};
        form = qv::CreateForm<TfrmSchemeTest>();
        form->Manager = host.ManagerVariant();
        // Every test needs the parameters; on failure the form's message log explains why.
        EXPECT_TRUE(form->InitParams(formtest::HostParams())) << form->MessageTextLog.toStdString();
        // All tests start from Fill's values: 2011/06/15 dates, list rows A and B, and so on.
        c().Fill();
    }
    ~SchemeOptionsTest() override
    {
        // The form is held by a QPointer, so it is deleted through data(). Posted work is then
        // processed before the next fixture starts.
        delete form.data();
        formtest::ProcessPosted();
    }

    SchemeControls& c() { return form->controls; }

    // Reads user U01's schemes for programme INSP12 straight from the installation's database, to
    // see what was really stored, independent of the form's list.
    std::vector<halvex::server::SchemeRecord> StoredSchemes()
    {
        return halvex::server::SqliteReportStore({install.dir / "reports.db"}).LoadSchemes("U01", "INSP12");
    }

    // Members are built in declaration order and destroyed in reverse. The installation, code
    // page, host and dialog service therefore exist before the constructor body creates the form,
    // and outlive it.
    Installation install;
    qvtest::ScopedEnv acp{"HALVEX_ACP", "936"};
    testhost::FakeHost host;
    std::shared_ptr<qv::ScriptedDialogService> dialogs = std::make_shared<qv::ScriptedDialogService>();
    // Installs the scripted service for the fixture's lifetime. Tests script answers with
    // AnswerMessage and read every box shown through Shown().
    qv::ScopedDialogService scopedDialogs{dialogs};
    QPointer<TfrmSchemeTest> form;
};

// The entries that bind edDay and spDates to "first day of the month before"
// (and, for the end, "last day of the month before").
const QString kDayRule = QStringLiteral("1\x03" "edDay\x03" "Y\x03" "-1\x03" "1\x03" "1\x03" "0\x03" "D");
// Unlike the day entry, which starts with 1 and has one group of six fields, the range entry
// starts with 0 and has two groups: one for each end of spDates.
const QString kRangeRule = QStringLiteral("0\x03" "spDates\x03" "Y\x03" "-1\x03" "1\x03" "1\x03" "0\x03"
                                          "Y\x03" "-1\x03" "1\x03" "2\x03" "0\x03" "D");

TEST_F(SchemeOptionsTest, CapturesEveryKindOfControlLineByLine)
{
    // One entry per case; the lines come back in the same order, each
    // ended by CR LF, the entries that name nothing as empty lines.
    const struct
    {
        const char* Entry;
        const char* Line;
    } cases[] = {
        {"edText.text", "螺栓 M8"},
        {"", ""},
        {"edDay.text", "20110615"},
        {"edMonth.text", "201106"},
        {"cboKind.index", "2"},
        {"CBOKIND.ItemIndex", "2"},
        {"chkView.checked", "True"},
        {"bchkNote.checked", "True"},
        {"rdoFirst.checked", "False"},
        {"rdoSecond.checked", "True"},
        {"seCount.value", "7"},
        {"edText.passwordchar", "0"},
        {"spRange.style", "sp_Range\x03" "A01\x03" "A99"},
        {"spDates.style", "sp_Range\x03" "20110615\x03" "20110720"},
        {"spList.style", "sp_Discrete\x03" "A\x01" "x\x01" "y\x04" "B\x01" "u\x01" "v\x04"},
        {"spChoiceOn.style", "sp_UserChoice\x03" "True\x03" "C1\x03" "C9"},
        {"spChoiceOff.style", "sp_UserChoice\x03" "False\x03" "K1\x01" "钢\x04"},
        {"edGone.text", ""},
        {"edText", ""},
        {".text", ""},
        {"edText.", ""},
        {"edText.nosuch", ""},
        {"lblNote.font", ""},
    };
    // The property list and the expected text are built side by side, so line n of the capture
    // belongs to entry n.
    QString properties, expected;
    for (const auto& c : cases) {
        properties += QString::fromUtf8(c.Entry) + ';';
        expected += QString::fromUtf8(c.Line) + "\r\n";
    }
    // The expected lines show several rules. Dates lose their separators (2011/06/15 becomes
    // 20110615). Names are matched without regard to case, and ItemIndex works like index. Other
    // published properties such as passwordchar are read too. Malformed entries, unknown controls
    // or properties, and controls of kinds the scheme does not keep give an empty line rather than
    // a failure.
    EXPECT_EQ(form->CaptureOptions(properties).toStdString(), expected.toStdString());

    c().spList->ClearRows();
    // The style and the field separator are still written, with nothing after them.
    EXPECT_EQ(form->CaptureOptions("spList.style").toStdString(), "sp_Discrete\x03\r\n") << "an empty list";
}

TEST_F(SchemeOptionsTest, DateValuesFollowTheirEntries)
{
    const auto entry = [](const char* name, const char* rest) {
        return QString::fromLatin1(name) + QString::fromLatin1(rest);
    };
    const struct
    {
        const char* Case;
        QStringList Conditions;
        const char* EndDate;
        const char* Day;
        const char* Range;
    } cases[] = {
        {"no entries at all: the dates", {}, "2011/07/20", "20110615", "20110615\x03" "20110720"},
        {"rules on: their dates", {kDayRule, kRangeRule}, "2011/07/20", "20110501", "20110501\x03" "20110630"},
        {"rules off: the dates",
         {entry("1\x03" "edDay", "\x03N\x03-1\x031\x031\x030\x03D"),
          entry("0\x03" "spDates", "\x03N\x03-1\x031\x031\x030\x03N\x03-1\x031\x032\x030\x03D")},
         "2011/07/20", "20110615", "20110615\x03" "20110720"},
        {"first, third and fourth parameters all 0: the dates",
         {entry("1\x03" "edDay", "\x03Y\x030\x035\x030\x030\x03D"),
          entry("0\x03" "spDates", "\x03Y\x030\x035\x030\x030\x03Y\x030\x031\x030\x030\x03D")},
         "2011/07/20", "20110615", "20110615\x03" "20110720"},
        {"an empty end stays empty", {kRangeRule}, "", "", "20110501\x03"},
        {"entries, but none for the field: empty", {entry("1\x03" "edOther", "\x03Y\x031\x031\x031\x030\x03D")},
         "2011/07/20", "", ""},
    };
    // Each case sets the date conditions and the range's end, then captures edDay and spDates.
    // With no conditions at all, the typed dates are written. With an active rule, the dates it
    // computes from 2011/06/15 are written: 20110501 and 20110630. When conditions exist but none
    // names the field, the value is empty.
    for (const auto& c : cases) {
        // Replaced as a whole each time, so no entry carries over from the case before.
        form->DateConditions = c.Conditions;
        // Only the end changes between cases; the begin stays at Fill's 2011/06/15.
        this->c().spDates->EndEdit()->SetText(QString::fromLatin1(c.EndDate));
        EXPECT_EQ(form->CaptureOptions("edDay.text;spDates.style;").toStdString(),
                  std::string(c.Day) + "\r\nsp_Range\x03" + c.Range + "\r\n")
            << c.Case;
    }
}

TEST_F(SchemeOptionsTest, RestoresEveryKindAndTheRulesDates)
{
    form->DateConditions = {kDayRule, kRangeRule};
    // Captured with both rules on, so the saved day and range texts are the rules' dates, not the
    // typed ones.
    const QString saved = form->CaptureOptions(SchemeControls::kProperties);
    // Every control gets another value, so each check below proves a restore and not a leftover.
    c().Change();
    // Cleared so that only the restore's hooks are counted.
    form->Hooks.clear();

    ASSERT_TRUE(form->RestoreOptions(SchemeControls::kProperties, saved));
    EXPECT_EQ(c().edText->Text(), "螺栓 M8");
    EXPECT_EQ(c().edDay->Text(), "2011/05/01") << "the rule's date of 2011/06/15";
    EXPECT_EQ(c().edMonth->Text(), "2011/06");
    EXPECT_EQ(c().cboKind->ItemIndex(), 2);
    EXPECT_TRUE(c().chkView->Checked());
    EXPECT_TRUE(c().bchkNote->Checked());
    EXPECT_FALSE(c().rdoFirst->Checked());
    EXPECT_TRUE(c().rdoSecond->Checked());
    EXPECT_EQ(c().seCount->Value(), 7);
    EXPECT_EQ(c().spRange->BeginEdit()->Text(), "A01");
    EXPECT_EQ(c().spRange->EndEdit()->Text(), "A99");
    // The range comes back with the dates the rules gave at capture: 2011/05/01 to 2011/06/30.
    EXPECT_EQ(c().spDates->BeginEdit()->Text(), "2011/05/01");
    EXPECT_EQ(c().spDates->EndEdit()->Text(), "2011/06/30");
    EXPECT_EQ(SchemeControls::Rows(*c().spList), "A|x|y;B|u|v;");
    EXPECT_TRUE(c().spChoiceOn->UserChoice());
    EXPECT_EQ(c().spChoiceOn->BeginEdit()->Text(), "C1");
    EXPECT_EQ(c().spChoiceOn->EndEdit()->Text(), "C9");
    EXPECT_FALSE(c().spChoiceOff->UserChoice());
    EXPECT_EQ(SchemeControls::Rows(*c().spChoiceOff), "K1|钢;");
    EXPECT_EQ(c().spChoiceOff->Style(), qv::TSelectPanel::sp_UserChoice) << "a restore keeps the style";

    // Two hooks per entry, 14 entries.
    ASSERT_EQ(form->Hooks.size(), 28);
    EXPECT_EQ(form->Hooks[0], "before edText=螺栓 M8");
    EXPECT_EQ(form->Hooks[1], "after edText");
}

TEST_F(SchemeOptionsTest, BadStoredTextsNeverCrashTheForm)
{
    // Each case restores into freshly filled controls; what comes before a
    // failing value stays restored.
    const struct
    {
        const char* Case;
        const char* Properties;
        const char* Values;
        bool Result;
        const char* EdText;
        const char* ListRows;
        bool Checked;
    } cases[] = {
        {"fewer lines than entries: a missing text line reads as empty", "chkView.checked;edText.text;",
         "False\r\n", true, "", "A|x|y;B|u|v;", false},
        {"a missing line where an empty text cannot be applied", "edText.text;chkView.checked;", "T1\r\n", false,
         "T1", "A|x|y;B|u|v;", true},
        {"a discrete list whose last row lacks its #4 is read all the same",
         "edText.text;spList.style;chkView.checked;", "T2\r\nsp_Discrete\x03" "A\x01" "x\x04" "B\r\nFalse\r\n", true,
         "T2", "A|x;B|;", false},
        {"an identifier the enumeration does not have", "edText.text;chkView.checked;", "T3\r\nMaybe\r\n", false,
         "T3", "A|x|y;B|u|v;", true},
        {"a combo index that is no number", "edText.text;cboKind.index;", "T4\r\nsecond\r\n", false, "T4",
         "A|x|y;B|u|v;", true},
        {"a spin value that is no number", "seCount.value;edText.text;", "seven\r\nT5\r\n", false, "螺栓 M8",
         "A|x|y;B|u|v;", true},
        {"a user choice's list without any #4", "spChoiceOff.style;edText.text;",
         "sp_UserChoice\x03" "False\x03" "K2\x01" "铁\r\nT6\r\n", true, "T6", "A|x|y;B|u|v;", true},
        {"a user-choice flag that is no Boolean", "edText.text;spChoiceOn.style;",
         "T7\r\nsp_UserChoice\x03" "Yes\x03" "a\x03" "b\r\n", false, "T7", "A|x|y;B|u|v;", true},
        {"an older property list: missing controls are skipped", "edGone.text;edText.text;spOld.style;",
         "x\r\nT8\r\ny\r\n", true, "T8", "A|x|y;B|u|v;", true},
        {"a property of another kind is skipped, the rest restored", "lblNote.font;edText.text;", "\r\nT9\r\n",
         true, "T9", "A|x|y;B|u|v;", true},
        {"an unknown panel value leaves the panel", "spList.style;edText.text;", "sp_Other\x03" "Q\x04\r\nT10\r\n",
         true, "T10", "A|x|y;B|u|v;", true},
        {"an empty value text", "edText.text;spList.style;", "", true, "", "A|x|y;B|u|v;", true},
    };
    // Refilled for each case, so the expected edText, list rows and check state depend on that
    // case alone.
    for (const auto& c : cases) {
        this->c().Fill();
        // False means a value could not be applied, such as "Maybe" for a Boolean or "seven" for a
        // spin value. Restoring stops at that value, so in the spin case edText keeps Fill's text.
        // Missing controls, properties of other kinds, lines beyond the text and unknown panel
        // styles are skipped, and the result stays true.
        EXPECT_EQ(form->RestoreOptions(QString::fromUtf8(c.Properties), QString::fromUtf8(c.Values)), c.Result)
            << c.Case;
        EXPECT_EQ(this->c().edText->Text().toStdString(), c.EdText) << c.Case;
        EXPECT_EQ(SchemeControls::Rows(*this->c().spList).toStdString(), c.ListRows) << c.Case;
        EXPECT_EQ(this->c().chkView->Checked(), c.Checked) << c.Case;
        // No case changes the user-choice panel's style, even when its list is restored.
        EXPECT_EQ(this->c().spChoiceOff->Style(), qv::TSelectPanel::sp_UserChoice) << c.Case;
    }
    // A list with no row end at all still yields its one row.
    ASSERT_TRUE(form->RestoreOptions("spChoiceOff.style;", "sp_UserChoice\x03" "False\x03" "K2\x01" "铁"));
    EXPECT_EQ(SchemeControls::Rows(*c().spChoiceOff), "K2|铁;") << "the last row read without its #4";
    EXPECT_TRUE(dialogs->Shown().empty()) << "the caller reports a failed restore";
}

TEST_F(SchemeOptionsTest, SaveSchemeStoresTheSchemeOrSaysWhyItCannot)
{
    form->DateConditions = {kDayRule, kRangeRule};
    // false: do not replace an existing scheme of that name; none exists yet.
    ASSERT_TRUE(form->SaveScheme(SchemeControls::kProperties, "月报", false));
    auto stored = StoredSchemes();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Name, "月报");
    EXPECT_EQ(stored[0].Creator, "U01");
    EXPECT_EQ(stored[0].Programme, "INSP12");
    // The creation date is today's, written by FormatDateStyle(1, "", …). The user and programme
    // come from the host parameters.
    EXPECT_EQ(stored[0].CreateDate, qv::FormatDateStyle(1, "", qv::Today()));
    EXPECT_EQ(stored[0].Properties, SchemeControls::kProperties);
    // One CR LF line per entry of kProperties. The day and range hold the rules' dates, while the
    // month keeps its typed value.
    EXPECT_EQ(stored[0].Values,
              "螺栓 M8\r\n20110501\r\n201106\r\n2\r\nTrue\r\nTrue\r\nFalse\r\nTrue\r\n7\r\n"
              "sp_Range\x03" "A01\x03" "A99\r\n"
              "sp_Range\x03" "20110501\x03" "20110630\r\n"
              "sp_Discrete\x03" "A\x01" "x\x01" "y\x04" "B\x01" "u\x01" "v\x04\r\n"
              "sp_UserChoice\x03" "True\x03" "C1\x03" "C9\r\n"
              "sp_UserChoice\x03" "False\x03" "K1\x01" "钢\x04\r\n");

    // A successful save shows no box at all.
    EXPECT_TRUE(dialogs->Shown().empty());

    // The same name without the decision to replace is refused by the
    // server: the user is told why, in one error box; with the decision,
    // the scheme is replaced.
    c().edText->SetText("second");
    EXPECT_FALSE(form->SaveScheme("edText.text;", "月报", false));
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Message.Type, qv::mtError);
    EXPECT_TRUE(dialogs->Shown()[0].Message.Text.startsWith(QStringLiteral("保存方案失败!")))
        << dialogs->Shown()[0].Message.Text.toStdString();
    EXPECT_TRUE(dialogs->Shown()[0].Message.Text.contains("already exists"))
        << dialogs->Shown()[0].Message.Text.toStdString();
    EXPECT_EQ(StoredSchemes()[0].Values.substr(0, 9), "螺栓 M8") << "the stored scheme is kept";
    EXPECT_EQ(c().edText->Text(), "second") << "the form keeps what the user set";
    // true: the same name now replaces the stored scheme, leaving only the new value text.
    EXPECT_TRUE(form->SaveScheme("edText.text;", "月报", true));
    EXPECT_EQ(StoredSchemes()[0].Values, "second\r\n");

    // A rule that cannot be evaluated fails the save; nothing is stored.
    form->DateConditions = {QStringLiteral("1\x03" "edDay\x03" "Y\x03" "x\x03" "1\x03" "1\x03" "0\x03" "D")};
    // The rule holds "x" where kDayRule has -1.
    EXPECT_FALSE(form->SaveScheme("edDay.text;", "坏规则", false));
    // Still only the one "月报" scheme: the failed save wrote nothing.
    EXPECT_EQ(StoredSchemes().size(), 1u);
    // Exactly one new box, for the bad rule.
    ASSERT_EQ(dialogs->Shown().size(), 2u);
    EXPECT_EQ(dialogs->Shown()[1].Message.Type, qv::mtError);
}

// ---- the scheme list --------------------------------------------------------------------

class SchemeListTest : public SchemeOptionsTest
{
protected:
    // The captions of the list, in order.
    QStringList Captions() const
    {
        // Collected in the list's current order.
        QStringList captions;
        for (const auto& item : form->lstCondition->Items()->All())
            captions << item->Caption();
        return captions;
    }
    qv::TListItem* Item(const QString& caption) const
    {
        // The first item with that exact caption, or null when none has it.
        for (const auto& item : form->lstCondition->Items()->All())
            if (item->Caption() == caption)
                return item.get();
        return nullptr;
    }
    // A caption edited in place, as the list's editor hands it over.
    void Rename(qv::TListItem* item, const QString& typed)
    {
        // Copied because OnEdited takes the text by reference and can change it. On a refusal the
        // tests expect the old caption back, so the caption is set from the text afterwards, as
        // the list would do.
        QString text = typed;
        form->lstCondition->OnEdited(form->lstCondition, item, text);
        item->SetCaption(text);
    }
    void StoreDirectly(const std::string& name, const std::string& user, const std::string& properties,
                       const std::string& values)
    {
        // Stores a scheme for INSP12 dated 20110615, replacing any of the same name. This sets up
        // states the form itself would not produce: another user's scheme, an old date, an
        // overlong name, or a stale property list.
        halvex::server::SqliteReportStore({install.dir / "reports.db"})
            .SaveScheme({name, user, "INSP12", properties, values, "20110615"}, true);
    }
};

TEST_F(SchemeListTest, ListsTheUsersSchemesWithTheirDatesAndKeepsTheViewStyle)
{
    ASSERT_TRUE(form->SaveScheme("edText.text;", "乙方案", false));
    ASSERT_TRUE(form->SaveScheme("edText.text;", "甲方案", false));
    StoreDirectly("旧方案", "U01", "edText.text;", "old\r\n");
    // Another user's scheme, which U01's list must not show.
    StoreDirectly("别人的", "U02", "edText.text;", "x\r\n");
    // Set before the load, to check that loading leaves it as it is.
    form->lstCondition->SetViewStyle(qv::vsReport);

    // Three of the four stored schemes: U02's is left out.
    ASSERT_TRUE(form->LoadSchemes());
    EXPECT_EQ(Captions().size(), 3) << Captions().join('|').toStdString();
    for (const char* name : {"甲方案", "乙方案", "旧方案"})
        EXPECT_NE(Item(QString::fromUtf8(name)), nullptr) << name;
    // Dates are shown in the system locale's short format. The stored 20110615 appears as 15 June
    // 2011 in that format.
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_EQ(Item("甲方案")->SubItems(), QStringList{today});
    EXPECT_EQ(Item("旧方案")->SubItems(), QStringList{QLocale::system().toString(QDate(2011, 6, 15), QLocale::ShortFormat)});
    EXPECT_EQ(Item("甲方案")->ImageIndex(), 0);
    EXPECT_EQ(form->lstCondition->ViewStyle(), qv::vsReport) << "the user's view style survives a reload";

    // Showing the form loads the list too.
    form->lstCondition->Items()->Clear();
    form->Show();
    EXPECT_EQ(Captions().size(), 3);
}

TEST_F(SchemeListTest, ServerErrorsOfTheLoadAreRaisedAndNoServerMeansNoList)
{
    // A recording object stands in for the server. When its LoadTable returns a text, the load
    // raises that text as the exception's message.
    auto server = std::make_shared<testhost::RecordingObject>("dmReportCounter");
    server->Returns("LoadTable", Variant("The scheme table is locked"));
    form->AppServer = Variant(qv::DispatchPtr(server));
    form->lstCondition->SetViewStyle(qv::vsSmallIcon);
    try {
        form->LoadSchemes();
        ADD_FAILURE() << "a failed load raises";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The scheme table is locked");
    }
    // After the exception, the view style set beforehand is back and the items are no longer
    // updating.
    EXPECT_EQ(form->lstCondition->ViewStyle(), qv::vsSmallIcon);
    EXPECT_FALSE(form->lstCondition->Items()->Updating());

    // With no server, LoadSchemes returns false and leaves the list empty.
    form->AppServer = Variant();
    server->ClearCalls();
    EXPECT_FALSE(form->LoadSchemes());
    EXPECT_TRUE(Captions().isEmpty());
    // The recording object, cleared just before, received no call.
    EXPECT_TRUE(server->Calls().empty());
}

TEST_F(SchemeListTest, OpeningRestoresWithTheStoredPropertyListWhicheverWayItIsAsked)
{
    // A scheme of an older form names a control this one no longer has.
    const std::string properties = "edGone.text;" + std::string(SchemeControls::kProperties);
    // The values start with a line for edGone, followed by today's capture of kProperties. The
    // stored property list, not the form's own list, decides which line goes to which control.
    // edGone's line is skipped and the rest line up.
    StoreDirectly("旧版", "U01", properties, "gone\r\n" + form->CaptureOptions(SchemeControls::kProperties).toStdString());
    ASSERT_TRUE(form->LoadSchemes());
    // The open button, a double click on the list, and menu item N2.
    const std::function<void()> ways[] = {[&] { form->btnOpen->Click(); },
                                          [&] { form->lstCondition->DblClick(); },
                                          [&] { form->N2->Click(); }};
    int opened = 0;
    for (const auto& open : ways) {
        // New values before each open, so each restore is visible.
        c().Change();
        form->lstCondition->SetSelected(Item("旧版"));
        open();
        // Exactly one more AfterSchemeOpened per open.
        EXPECT_EQ(form->Opened, ++opened);
        EXPECT_EQ(c().edText->Text(), "螺栓 M8");
        EXPECT_EQ(SchemeControls::Rows(*c().spList), "A|x|y;B|u|v;");
    }
    EXPECT_TRUE(dialogs->Shown().empty());

    // Nothing selected: nothing happens.
    form->lstCondition->ClearSelection();
    form->btnOpen->Click();
    // Opened is unchanged: with no selection the button does nothing.
    EXPECT_EQ(form->Opened, opened);
}

TEST_F(SchemeListTest, AFailedRestoreShowsR200235AndKeepsWhatWasRestored)
{
    // A text, a Boolean that cannot be read, and a month: the restore stops at the second value.
    StoreDirectly("坏", "U01", "edText.text;chkView.checked;edMonth.text;", "restored\r\nMaybe\r\n2020/01\r\n");
    ASSERT_TRUE(form->LoadSchemes());
    form->lstCondition->SetSelected(Item("坏"));
    form->btnOpen->Click();
    EXPECT_EQ(c().edText->Text(), "restored");
    EXPECT_EQ(c().edMonth->Text(), "2011/06") << "nothing after the failing value";
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_TRUE(dialogs->Shown()[0].Message.Text.contains("200235")) << dialogs->Shown()[0].Message.Text.toStdString();
    EXPECT_EQ(form->Opened, 1) << "AfterSchemeOpened runs in every case";
}

TEST_F(SchemeListTest, DeletesAfterTheConfirmationAndReportsServerErrors)
{
    ASSERT_TRUE(form->SaveScheme("edText.text;", "甲", false));
    ASSERT_TRUE(form->SaveScheme("edText.text;", "乙", false));
    ASSERT_TRUE(form->LoadSchemes());

    form->lstCondition->SetSelected(Item("甲"));
    // The confirmation is answered No, so nothing may be deleted.
    dialogs->AnswerMessage(qv::mrNo);
    form->btnDelete->Click();
    EXPECT_EQ(StoredSchemes().size(), 2u);
    // The confirmation text ends with the selected scheme's name.
    EXPECT_EQ(dialogs->Shown().back().Message.Text.trimmed(), "确实要删除此方案吗？甲");
    EXPECT_EQ(dialogs->Shown().back().Message.Type, qv::mtConfirmation);

    dialogs->AnswerMessage(qv::mrYes);
    // Menu item N3 deletes the same way as btnDelete.
    form->N3->Click();
    ASSERT_EQ(StoredSchemes().size(), 1u);
    EXPECT_EQ(StoredSchemes()[0].Name, "乙");
    EXPECT_EQ(Captions(), QStringList{"乙"}) << "the list is reloaded";

    // Deleted behind the list's back: the server's answer is raised.
    StoreDirectly("丙", "U01", "", "");
    ASSERT_TRUE(form->LoadSchemes());
    // Removed from the store behind the form's back; the list still shows it.
    halvex::server::SqliteReportStore({install.dir / "reports.db"}).DeleteScheme({"丙", "U01", "INSP12"});
    form->lstCondition->SetSelected(Item("丙"));
    dialogs->AnswerMessage(qv::mrYes);
    // Run through qv::Guarded; the server's refusal ends up as an error box, checked below.
    qv::Guarded(form, [&] { form->btnDelete->Click(); });
    EXPECT_EQ(dialogs->Shown().back().Message.Type, qv::mtError);
    EXPECT_TRUE(dialogs->Shown().back().Message.Text.contains("There is no scheme"))
        << dialogs->Shown().back().Message.Text.toStdString();
}

TEST_F(SchemeListTest, RenamingInPlaceFollowsTheNameRules)
{
    const QString empty = QStringLiteral("方案名不可空白!");
    const QString tooLong = QStringLiteral("方案名长度不可大于20!");
    const QString exists = QStringLiteral("此方案名称已经存在！");
    const struct
    {
        const char* Case;
        const char* Typed;
        QString Box; // empty: accepted
    } cases[] = {
        {"blanks only", "   ", empty},
        {"21 ASCII bytes", "abcdefghijklmnopqrstu", tooLong},
        {"11 Chinese characters, 22 bytes", "一二三四五六七八九十百", tooLong},
        {"an exact duplicate", "Other", exists},
        {"20 ASCII bytes", "abcdefghijklmnopqrst", {}},
        {"10 Chinese characters, 20 bytes", "一二三四五六七八九十", {}},
        {"a case-only difference is no duplicate", "OTHER", {}},
    };
    // "Other" exists so that the duplicate cases have something to collide with.
    ASSERT_TRUE(form->SaveScheme("edText.text;", "Mine", false));
    ASSERT_TRUE(form->SaveScheme("edText.text;", "Other", false));
    ASSERT_TRUE(form->LoadSchemes());
    qv::TListItem* item = Item("Mine");
    // Every case renames the same item. An accepted name replaces the stored name and becomes the
    // next case's "before". A refused name leaves the caption and the stored name as they were,
    // with exactly one error box.
    for (const auto& c : cases) {
        const QString before = item->Caption();
        const std::size_t boxes = dialogs->Shown().size();
        // The byte cases show the limit: 20 bytes, with each Chinese character counting two. The
        // duplicate check is case-sensitive.
        Rename(item, QString::fromUtf8(c.Typed));
        QStringList stored;
        for (const auto& s : StoredSchemes())
            stored << QString::fromStdString(s.Name);
        if (c.Box.isEmpty()) {
            EXPECT_EQ(item->Caption(), QString::fromUtf8(c.Typed)) << c.Case;
            EXPECT_TRUE(stored.contains(QString::fromUtf8(c.Typed))) << c.Case;
            EXPECT_FALSE(stored.contains(before)) << c.Case;
            EXPECT_EQ(dialogs->Shown().size(), boxes) << c.Case;
        } else {
            EXPECT_EQ(item->Caption(), before) << c.Case;
            EXPECT_TRUE(stored.contains(before)) << c.Case;
            ASSERT_EQ(dialogs->Shown().size(), boxes + 1) << c.Case;
            EXPECT_EQ(dialogs->Shown().back().Message.Text.trimmed(), c.Box) << c.Case;
            EXPECT_EQ(dialogs->Shown().back().Message.Type, qv::mtError) << c.Case;
        }
    }

    // A name stored longer than the rule allows, edited and left as it was:
    // no change, so nothing to refuse.
    const QString longName = QStringLiteral("十三个汉字的一个很长的方案");
    // Thirteen Chinese characters, 26 bytes: longer than the rename rule allows.
    StoreDirectly(longName.toStdString(), "U01", "edText.text;", "长\r\n");
    ASSERT_TRUE(form->LoadSchemes());
    ASSERT_NE(Item(longName), nullptr);
    const std::size_t boxesBefore = dialogs->Shown().size();
    // Handing back the name unchanged shows no box, even though the name is too long.
    Rename(Item(longName), longName);
    EXPECT_EQ(dialogs->Shown().size(), boxesBefore) << "an unchanged name is not checked";
    // After the cases, the last accepted name was "OTHER".
    item = Item("OTHER");
    ASSERT_NE(item, nullptr);

    // The renamed scheme opens under its new name (the local record follows).
    c().Change();
    form->lstCondition->SetSelected(item);
    // Opening by the new name finds the stored scheme and restores Fill's text.
    form->btnOpen->Click();
    EXPECT_EQ(c().edText->Text(), "螺栓 M8");

    // The same name again asks nothing of the server.
    auto server = std::make_shared<testhost::RecordingObject>("dmReportCounter");
    // Kept so that the real server can be put back at the end.
    const Variant realServer = form->AppServer;
    form->AppServer = Variant(qv::DispatchPtr(server));
    // Same as the current caption: handled without a server call.
    Rename(item, "OTHER");
    EXPECT_TRUE(server->Calls().empty());

    // A server that refuses: both boxes, the caption stays.
    server->Returns("ChangeConName", Variant("There is no scheme OTHER"));
    const std::size_t boxes = dialogs->Shown().size();
    Rename(item, "Third");
    EXPECT_EQ(item->Caption(), "OTHER");
    // The form's own failure box comes first, then the server's text exactly as returned.
    ASSERT_EQ(dialogs->Shown().size(), boxes + 2);
    EXPECT_EQ(dialogs->Shown()[boxes].Message.Text.trimmed(), "更改方案名失败!");
    EXPECT_EQ(dialogs->Shown()[boxes + 1].Message.Text, "There is no scheme OTHER");
    form->AppServer = realServer;
}

// A traditional-Chinese user on a database in simplified Chinese: the report
// server stores Unicode, so names and value texts are kept exactly as the
// user typed them (not turned into simplified characters), and come back
// the same.
TEST(SchemeCodePages, NamesAndValuesAreKeptAsTypedByAUnicodeServer)
{
    // Traditional-Chinese system and interface over a database in code page 936. The reader is
    // installed for this test only.
    qv::SetCodePageSettingsReader([](int) {
        qv::CodePageSettings s;
        s.SystemCodePage = "950";
        s.UICodePage = "950";
        s.DBCodePage = "936";
        s.UIKind = 2;
        s.DBKind = 2;
        return s;
    });
    // Resets the reader on every exit from the test, including an ASSERT that returns early.
    struct ResetCodePages
    {
        ~ResetCodePages() { qv::SetCodePageSettingsReader(nullptr); }
    } resetCodePages;
    Installation install;
    // The active code page matches the interface.
    qvtest::ScopedEnv acp{"HALVEX_ACP", "950"};
    testhost::FakeHost host;
    host.SysInfo = {{"Sys001", "1"}, {"Sys002", "/"}};
    auto dialogs = std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService scopedDialogs{dialogs};
    // Declared after the installation, dialogs and guard, so it is destroyed first, while they all
    // still exist.
    std::unique_ptr<TfrmSchemeTest> form(qv::CreateForm<TfrmSchemeTest>());
    form->Manager = host.ManagerVariant();
    ASSERT_TRUE(form->InitParams(formtest::HostParams())) << form->MessageTextLog.toStdString();
    SchemeControls& c = form->controls;
    c.Fill();
    // Traditional characters, which must not be turned into simplified ones on the way to the
    // store.
    c.edText->SetText(QStringLiteral("螺絲"));
    const auto stored = [&] {
        return halvex::server::SqliteReportStore({install.dir / "reports.db"}).LoadSchemes("U01", "INSP12");
    };

    ASSERT_TRUE(form->SaveScheme("edText.text;spList.style;", QStringLiteral("簡體方案"), false))
        << form->MessageTextLog.toStdString();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].Name, "簡體方案");
    // Stored exactly as typed, list rows included.
    EXPECT_EQ(stored()[0].Values, "螺絲\r\nsp_Discrete\x03" "A\x01" "x\x01" "y\x04" "B\x01" "u\x01" "v\x04\r\n");

    ASSERT_TRUE(form->LoadSchemes());
    ASSERT_EQ(form->lstCondition->Items()->Count(), 1);
    qv::TListItem* item = form->lstCondition->Items()->Item(0);
    EXPECT_EQ(item->Caption(), "簡體方案");
    c.Change();
    form->lstCondition->SetSelected(item);
    form->btnOpen->Click();
    // The text comes back as typed after a round trip through the store and the list.
    EXPECT_EQ(c.edText->Text(), "螺絲");
    EXPECT_EQ(SchemeControls::Rows(*c.spList), "A|x|y;B|u|v;");

    QString text = QStringLiteral("新名稱");
    // The same in-place rename as SchemeListTest::Rename; the stored name follows it.
    form->lstCondition->OnEdited(form->lstCondition, item, text);
    item->SetCaption(text);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].Name, "新名稱");
    // The deletion is confirmed, so the only scheme is removed.
    dialogs->AnswerMessage(qv::mrYes);
    form->btnDelete->Click();
    EXPECT_TRUE(stored().empty());
}

} // namespace
