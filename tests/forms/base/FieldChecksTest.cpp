// Lookups and field checks of the base condition form, on a small form with a
// selection panel, a few edits and, for the periodic-job rules, a period
// button and a last page.
#include "controls/ExtPageControl.h"
#include "controls/SelectPanel.h"
#include "env/DateStyle.h"
#include "forms/base/BaseGene.h"
#include "lang/CodePageSettings.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/SpeedButton.h"
#include "platform/vcl/TabSheet.h"

#include "tests/support/FakeHost.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Gives a new control its name and parent and hands it back, so each member is set up in one line;
// a null parent leaves it unparented.
template <typename T>
T* Named(T* component, const char* name, TWinControl* parent)
{
    component->SetName(QString::fromLatin1(name));
    component->SetParent(parent);
    return component;
}

// Test form that adds a select panel, two edits, a mask edit and a label to the first option page.
// The form's checks look controls up by name, so these names are the ones the field lists use.
class TfrmFields : public TfrmBaseGene
{
public:
    explicit TfrmFields(TComponent* owner, bool withPeriod = false) : TfrmBaseGene(owner)
    {
        sp01 = Named(new TSelectPanel(this), "sp01", tsOption1);
        edX = Named(new TEdit(this), "edX", tsOption1);
        edDate = Named(new TMaskEdit(this), "edDate", tsOption1);
        edPlain = Named(new TEdit(this), "edPlain", tsOption1);
        lblX = Named(new TLabel(this), "lblX", tsOption1);
        // Without the period parts, btnPeriod and tsPeriod stay null.
        if (!withPeriod)
            return;
        btnPeriod = Named(new TSpeedButton(this), "btnPeriod", Panel1);
        // Group index and AllowAllUp let the button be pressed down and then released again by a
        // second click.
        btnPeriod->SetGroupIndex(2);
        btnPeriod->SetAllowAllUp(true);
        // Created without a parent and joined to pgOption, so it becomes a page after the two
        // option pages.
        tsPeriod = Named(new TTabSheet(this), "tsPeriod", nullptr);
        tsPeriod->SetPageControl(pgOption);
    }

    TSelectPanel* sp01;
    TEdit* edX;
    TMaskEdit* edDate;
    TEdit* edPlain;
    TLabel* lblX;
    TSpeedButton* btnPeriod = nullptr;
    TTabSheet* tsPeriod = nullptr;
};

// A form with the host's recording objects in place of InitParams, and a
// dialog service that records every box.
class FieldChecks : public ::testing::Test
{
protected:
    // Code-page settings come from a reader that returns defaults. The host's message table
    // supplies the three texts the checks display.
    FieldChecks()
    {
        SetCodePageSettingsReader([](int) { return CodePageSettings{}; });
        host.Messages["E000005"] = "日期错误";
        host.Messages["E000037"] = "必须输入";
        host.Messages["I000008"] = "查无资料";
    }
    // The form is deleted in the body, while host and the dialog scope still exist, and the global
    // reader is reset only after that.
    ~FieldChecks() override
    {
        delete form;
        SetCodePageSettingsReader(nullptr);
    }

    // The two SysParams entries set the date format type and separator, the same pair the free
    // helpers take as arguments.
    TfrmFields* MakeForm(bool withPeriod = false, const char* type = "1", const char* separator = "/")
    {
        form = new TfrmFields(nullptr, withPeriod);
        // Called by hand here; it must run before the services are assigned.
        form->AfterConstruction();
        form->Manager = host.ManagerVariant();
        form->Validator = Variant(DispatchPtr(host.Validator));
        form->UserCode = "U01";
        form->CompanyCode = "C01";
        form->CompanyDb = "DB01";
        form->SysParams << QStringLiteral("Sys001=") + type << QStringLiteral("Sys002=") + separator;
        return form;
    }
    // Only tests that call this give the form a lookup service; without one, lookups answer
    // nothing.
    void UseLookupService() { form->LookupService = Variant(DispatchPtr(host.Lookup)); }

    std::vector<ScriptedDialogService::Record> Shown() const { return dialogs->Shown(); }
    // Text of the most recent box, or an empty string when none was shown.
    QString LastText() const { return Shown().empty() ? QString() : Shown().back().Message.Text; }

    testhost::FakeHost host;
    std::shared_ptr<ScriptedDialogService> dialogs = std::make_shared<ScriptedDialogService>();
    // Declared after dialogs so the shared service exists when the scope installs it; it stays
    // installed until the fixture is destroyed.
    ScopedDialogService dialogScope{dialogs};
    TfrmFields* form = nullptr;
};

// Counts the calls of a handler the form is to keep and call back.
struct Counter
{
    int Calls = 0;
    // The lambda holds this, so a Counter must outlive the control that keeps the handler.
    TNotifyEvent Handler() { return [this](TObject*) { ++Calls; }; }
};

} // namespace

// Hooking a date field wraps its own OnEnter and OnExit. Entering applies the mask and calls the
// own handler once. Leaving with a bad date shows the error, sets CheckFailed and keeps the focus,
// and skips the own OnExit until the date is valid.
TEST_F(FieldChecks, LeavingAnInvalidDateShowsTheErrorAndKeepsTheFocusInTheField)
{
    MakeForm();
    Counter entered, left;
    form->edDate->OnEnter = entered.Handler();
    form->edDate->OnExit = left.Handler();
    form->SetDateFields("edDate,edPrintDate");

    form->edDate->SetFocus();
    EXPECT_EQ(form->edDate->EditMask(), "9999/99/99;1; ");
    EXPECT_EQ(entered.Calls, 1);

    form->edDate->SetText("2011/13/40");
    form->edX->SetFocus();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Message.Type, mtError);
    EXPECT_EQ(LastText(), "日期错误");
    EXPECT_TRUE(form->CheckFailed);
    EXPECT_EQ(form->ActiveControl(), form->edDate);
    EXPECT_EQ(left.Calls, 0);

    // Going for the cancel button checks nothing.
    form->btnCancel->SetFocus();
    EXPECT_EQ(Shown().size(), 1u);

    form->edDate->SetFocus();
    form->edDate->SetText("2011/12/31");
    form->edX->SetFocus();
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_FALSE(form->CheckFailed);
    EXPECT_EQ(left.Calls, 1);
}

TEST_F(FieldChecks, DateChecksReadEveryEditOfTheControl)
{
    // Type 2 with "-" gives the month-first mask and blank shape checked below.
    MakeForm(false, "2", "-");
    // A true second argument sets the control up with the format's mask and blank text before
    // checking; false only checks what it holds.
    EXPECT_TRUE(form->DateCheck(form->edDate, true));
    EXPECT_EQ(form->edDate->EditMask(), "99-99-9999;1; ");
    EXPECT_EQ(form->edDate->Text(), "  -  -    ");
    EXPECT_TRUE(form->DateCheck(form->edDate, false)) << "a blank mask edit holds no date";
    form->edDate->SetText("05-06-2011");
    // Month first: 05-06-2011 is the sixth of May, stored as 20110506.
    EXPECT_EQ(form->NormaliseDate(form->edDate->Text()), "20110506");
    EXPECT_TRUE(form->DateCheck(form->edDate, false));

    // A plain edit shows the blank shape only while it is empty.
    EXPECT_TRUE(form->DateCheck(form->edPlain, true));
    EXPECT_EQ(form->edPlain->Text(), "  -  -    ");
    form->edPlain->SetText("05-06-2011");
    EXPECT_TRUE(form->DateCheck(form->edPlain, true));
    EXPECT_EQ(form->edPlain->Text(), "05-06-2011");

    // Both edits of a panel are read; the failing one gets the focus.
    EXPECT_TRUE(form->DateCheck(form->sp01, true));
    EXPECT_EQ(form->sp01->EditMask(), "99-99-9999;1; ");
    form->sp01->BeginEdit()->SetText("05-06-2011");
    // February 30 does not exist, so the end edit fails and takes the focus. The log records the
    // severity and the code of message E000005.
    form->sp01->EndEdit()->SetText("02-30-2011");
    EXPECT_FALSE(form->DateCheck(form->sp01, false));
    EXPECT_EQ(form->ActiveControl(), form->sp01->EndEdit());
    EXPECT_TRUE(form->MessageKeyLog.contains("E;000005"));
    ASSERT_EQ(Shown().size(), 1u);

    // A control of another kind is the developer's mistake: a plain box.
    EXPECT_FALSE(form->DateCheck(form->lblX, false));
    EXPECT_FALSE(form->YearMonthCheck(form->lblX, true));
    // Three boxes in all: the date error above and one for each wrong control kind.
    ASSERT_EQ(Shown().size(), 3u);
    EXPECT_EQ(Shown()[1].Message.Type, mtCustom);
    // The box lists the three control kinds the checks accept.
    EXPECT_TRUE(Shown()[1].Message.Text.endsWith("\rTSelectPanel, TMaskedit, TEdit"));
    EXPECT_TRUE(Shown()[1].Message.Text.startsWith("判断日期的函数第一个参数错误"));
    EXPECT_TRUE(Shown()[2].Message.Text.startsWith("判断年月的函数第一个参数错误"));
}

// A year-month is checked as the first day of that month, so month 13, month 0 and year 1700 are
// refused, while an empty field passes.
TEST_F(FieldChecks, YearMonthChecksTestTheFirstDayOfTheMonth)
{
    MakeForm();
    EXPECT_TRUE(form->YearMonthCheck(form->edDate, true));
    EXPECT_EQ(form->edDate->EditMask(), "9999/99;1; ");
    const struct
    {
        const char* Text;
        bool Valid;
    } cases[] = {{"", true}, {"2011/12", true}, {"2011/13", false}, {"2011/00", false}, {"1700/01", false}};
    for (const auto& c : cases) {
        form->edPlain->SetText(c.Text);
        EXPECT_EQ(form->YearMonthCheck(form->edPlain, false), c.Valid) << c.Text;
    }
    form->edPlain->SetText("/");
    EXPECT_TRUE(form->YearMonthCheck(form->edPlain, false)) << "the separator alone is an empty field";
}

TEST_F(FieldChecks, RequiredPartsAreColouredAndOnlyTestedItemsChecked)
{
    MakeForm();
    form->edX->SetColor(clWindow);
    // Each entry has the form "name=colour"; a panel's edits are stored under the panel name and
    // the edit name, as in "sp01.edBegin".
    form->RecordColors();
    EXPECT_TRUE(form->SavedColors.contains(QStringLiteral("sp01.edBegin=%1").arg(form->sp01->BeginEdit()->Color())));
    EXPECT_TRUE(form->SavedColors.contains(QStringLiteral("edX=%1").arg(clWindow)));

    // Only the parts the item names are coloured: part 1 colours the begin edit and leaves the end
    // edit and the list as they were. An untested item is still coloured.
    form->SetRequiredFields(" sp01;Y;1 , edX;N ");
    const QColor paleYellow(255, 255, 175);
    EXPECT_EQ(ColorToQColor(form->sp01->BeginEdit()->Color()), paleYellow);
    EXPECT_EQ(form->edX->Widget()->palette().color(form->edX->Widget()->backgroundRole()), paleYellow);
    EXPECT_NE(ColorToQColor(form->sp01->EndEdit()->Color()), paleYellow);
    EXPECT_NE(ColorToQColor(form->sp01->List()->Color()), paleYellow);

    // edX is empty but only marked; sp01 is tested on both of its edits.
    form->sp01->BeginEdit()->SetText("A01");
    // CheckRequired returns true when a tested field is empty. Both edits of the range panel
    // count, so it fails with only the begin edit filled; the focus then lands on the begin edit.
    EXPECT_TRUE(form->CheckRequired(form->RequiredFields));
    EXPECT_EQ(LastText(), "必须输入");
    EXPECT_EQ(form->ActiveControl(), form->sp01->BeginEdit());
    form->sp01->EndEdit()->SetText("A09");
    EXPECT_FALSE(form->CheckRequired(form->RequiredFields));

    // A list-mode panel is empty without rows.
    form->sp01->SetStyle(TSelectPanel::sp_Discrete);
    EXPECT_TRUE(form->CheckRequired("sp01"));
    form->sp01->AddRow({"A01"});
    EXPECT_FALSE(form->CheckRequired("sp01"));

    // An empty list gives every part back the colour RecordColors saved.
    form->SetRequiredFields("");
    EXPECT_EQ(form->sp01->BeginEdit()->Color(), form->sp01->EndEdit()->Color());
    EXPECT_EQ(form->edX->Color(), clWindow);
}

TEST_F(FieldChecks, OkWithAnEmptyRequiredDateBringsItsPageForwardAndDoesNotRun)
{
    MakeForm();
    Counter ok;
    form->btnOk->OnClick = ok.Handler();
    form->pgOption->SetActivePage(form->tsOption2);
    // Gives edDate its blank mask text, which the required check must still read as empty.
    form->DateCheck(form->edDate, true);
    form->SetRequiredFields("edDate");

    // OK is routed through the required check. On failure the page holding the field comes
    // forward, the field takes the focus, and the button's own OnClick is not called.
    form->btnOk->Click();
    EXPECT_EQ(LastText(), "必须输入");
    EXPECT_TRUE(form->CheckFailed);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1);
    EXPECT_EQ(form->ActiveControl(), form->edDate);
    EXPECT_EQ(ok.Calls, 0);

    form->edDate->SetText("2011/05/06");
    form->btnOk->Click();
    EXPECT_EQ(ok.Calls, 1);

    // A new list gives the button its own handler back before routing it
    // again; routing an already routed button keeps its own handler.
    form->SetRequiredFields("edX");
    form->SetRequiredFields("");
    form->SetRequiredFields("");
    form->btnOk->Click();
    // Only one call for the click: repeated SetRequiredFields calls do not wrap the handler twice.
    EXPECT_EQ(ok.Calls, 2);
}

// Pressing the period button with a required field empty leaves the
// schedule off; a failed OK leaves it on, as the user set it.
TEST_F(FieldChecks, AFailedCheckKeepsTheScheduleAsItWas)
{
    MakeForm(true);
    Counter ok, period;
    form->btnOk->OnClick = ok.Handler();
    form->btnPeriod->OnClick = period.Handler();
    form->SetRequiredFields("edDate");

    // Putting the period button down checks too.
    form->btnPeriod->Click();
    EXPECT_FALSE(form->btnPeriod->Down());
    EXPECT_FALSE(form->tsPeriod->TabVisible());
    EXPECT_EQ(period.Calls, 0);

    form->btnPeriod->SetDown(true);
    form->tsPeriod->SetTabVisible(true);
    form->pgOption->SetActivePage(form->tsPeriod);
    // A failed OK only moves to the page of the empty field; the button and the period page keep
    // the state the user gave them.
    form->btnOk->Click();
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1);
    EXPECT_TRUE(form->btnPeriod->Down());
    EXPECT_TRUE(form->tsPeriod->TabVisible());
    EXPECT_EQ(ok.Calls, 0);

    // Releasing the button is not checked.
    form->btnPeriod->SetDown(true);
    // The button is already down, so this click releases it; releasing skips the check and the own
    // handler runs.
    form->btnPeriod->Click();
    EXPECT_EQ(period.Calls, 1);
}

TEST_F(FieldChecks, DateFieldsAreHookedOnceAndGivenBackWhenDropped)
{
    MakeForm(false, "2", "-");
    Counter entered;
    form->edDate->OnEnter = entered.Handler();
    // A list without edPrintDate gets it added at the end, which gives "edDate,sp01,edPrintDate"
    // below.
    form->SetDateFields("edPrintDate");
    form->SetDateFields("edDate,sp01");
    EXPECT_EQ(form->DateFields, "edDate,sp01,edPrintDate");
    form->SetDateFields("edDate,sp01");
    EXPECT_EQ(form->DateFields, "edDate,sp01,edPrintDate");
    // A panel in the list is switched to date values with the form's date type and separator; type
    // 2 maps to dt_MMDDYYYY.
    EXPECT_EQ(form->sp01->ValueType(), TSelectPanel::vt_Date);
    EXPECT_EQ(form->sp01->DateType(), TSelectPanel::dt_MMDDYYYY);
    EXPECT_EQ(form->sp01->DateSign(), "-");

    form->edDate->SetFocus();
    EXPECT_EQ(entered.Calls, 1);
    EXPECT_EQ(form->edDate->EditMask(), "99-99-9999;1; ");

    // A name listed twice is hooked over its hook: its own handler stays.
    form->SetDateFields("edDate,edDate,edPrintDate");
    form->edX->SetFocus();
    form->edDate->SetFocus();
    // Two entries, two calls: a name hooked again still calls its own handler only once per entry.
    EXPECT_EQ(entered.Calls, 2);

    // A list naming the print date replaces the old one.
    form->edDate->SetEditMask("");
    // edDate is dropped from the list, so its OnEnter is its own handler again and no longer sets
    // a mask.
    form->SetDateFields("edX,edPrintDate");
    EXPECT_EQ(form->DateFields, "edX,edPrintDate");
    form->edDate->OnEnter(form->edDate);
    EXPECT_EQ(entered.Calls, 3);
    EXPECT_EQ(form->edDate->EditMask(), "");
}

TEST_F(FieldChecks, PrintDateQuickPick)
{
    MakeForm();
    form->edPrintDate->SetText("2011/05/06");
    // With no lookup service the pick answers nothing, and the field is emptied.
    form->HandleF2(VK_F2, form->edPrintDate);
    EXPECT_EQ(form->edPrintDate->Text(), "") << "without a lookup service the pick answers nothing";

    UseLookupService();
    // The answer is trimmed and shown in the form's format, so " 20120229 " becomes 2012/02/29.
    host.Lookup->Returns("ShowInputDay", Variant(" 20120229 "));
    form->HandleF2(VK_F2, form->edPrintDate);
    EXPECT_EQ(form->edPrintDate->Text(), "2012/02/29");
    host.Lookup->Returns("ShowInputDay", Variant(""));
    EXPECT_EQ(form->DatePick("20120229", true), "20120229") << "no answer keeps the text";
    EXPECT_EQ(form->DatePick("2012/02", false), "2012/02");

    // Three calls: the first F2 made none for lack of a service.
    const auto calls = host.Lookup->CallsTo("ShowInputDay");
    ASSERT_EQ(calls.size(), 3u);
    const std::string today = DateToDate8(Today());
    // The request is the era flag, the start date and the company database. The start date is the
    // text when it has 8 characters and today otherwise; the F2 call found an empty field, so it
    // used today.
    EXPECT_EQ(calls[0].Args[0], Variant::ArrayOf({false, today, "DB01"}));
    EXPECT_EQ(calls[1].Args[0][1], Variant("20120229")) << "an 8-character text is the start date";
    EXPECT_EQ(calls[2].Args[0][1], Variant(today));

    form->SysParams = QStringList{"Sys001=4", "Sys002=."};
    host.Lookup->Returns("ShowInputDay", Variant("20110506"));
    // Type 4 with "." asks for era years and shows 2011 as 100, giving "100.05" for a year-month
    // pick.
    EXPECT_EQ(form->DatePick("", false), "100.05");
    EXPECT_EQ(host.Lookup->CallsTo("ShowInputDay").back().Args[0][0], Variant(true)) << "era years";
}

TEST_F(FieldChecks, OpenLookupSendsTheNineteenElementRequest)
{
    MakeForm();
    Variant result = Variant("stale");
    // The stale value shows that the result is cleared when there is no service.
    form->OpenLookup("QMSMD", "01", Variant::ArrayOf({"P"}), "A", true, result);
    EXPECT_TRUE(result.IsEmpty()) << "no lookup service, no answer";

    UseLookupService();
    form->DataLimit = "L";
    form->RightsChar7 = false;
    form->RightsChar8 = true;
    const Variant rows = Variant::ArrayOf({Variant::ArrayOf({"A01", "Bolt"})});
    host.Lookup->Returns("F2GetData", rows);
    form->OpenLookup("QMSMD", "01", Variant::ArrayOf({"P"}), "A", true, result);
    EXPECT_EQ(result, rows);

    const auto calls = host.Lookup->CallsTo("F2GetData");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].Args.size(), 1u);
    const Variant& request = calls[0].Args[0];
    // The request is one 19-element array, indexes 0 to 18.
    ASSERT_EQ(request.Bounds(), (ArrayBounds{0, 18}));
    // The boolean argument lands at index 3, before the string argument at 4. CompanyCode and
    // CompanyDb follow, and DataLimit, Manager and UserCode sit at 14, 17 and 18.
    const Variant expected[] = {"QMSMD", "01", Variant::ArrayOf({"P"}), true, "A", "C01", "DB01",
                                Variant(), 1, false, 3, "", "", "", "L", true, false, Variant(), "U01"};
    for (int i = 0; i <= 18; ++i) {
        // Indexes 7 and 17 hold the window id and the manager object, which are only known at run
        // time and are compared after the loop.
        if (i != 7 && i != 17) {
            EXPECT_EQ(request[i], expected[i]) << "element " << i;
        }
    }
    EXPECT_EQ(request[7], Variant(static_cast<long long>(form->Widget()->winId())));
    EXPECT_EQ(request[17].ToDispatch(), host.Manager);
}

TEST_F(FieldChecks, SelectPanelLookupFillsTheListOrAnEdit)
{
    MakeForm();
    UseLookupService();
    TSelectPanel* sp = form->sp01;
    host.Lookup->Returns("F2GetData", Variant::ArrayOf({Variant::ArrayOf({"A01", "Bolt", "c", "d", "e"}),
                                                        Variant::ArrayOf({"A02", "Nut"})}));
    // For the list, each row's first value becomes the caption. With the last argument false, at
    // most three more values become sub-items, so "e" is dropped.
    form->SelectPanelLookup(sp->List(), "INVMB", "01", Variant(), "", false);
    ASSERT_EQ(sp->Items()->Count(), 2);
    EXPECT_EQ(sp->Items()->Item(0)->SubItems(), (QStringList{"Bolt", "c", "d"})) << "four columns at most";
    EXPECT_EQ(sp->Items()->Item(1)->Caption(), "A02");
    // Index 3 of the request is true when the target is the list and false for an edit.
    EXPECT_EQ(host.Lookup->CallsTo("F2GetData").back().Args[0][3], Variant(true));

    sp->ClearRows();
    form->SelectPanelLookup(sp->List(), "INVMB", "01", Variant(), "", true);
    EXPECT_EQ(sp->Items()->Item(0)->SubItems().size(), 4);

    sp->ClearRows();
    sp->SetUseDiscard(true);
    sp->SetDiscard("|");
    // With a discard separator, all kept values are joined into the caption and no sub-items are
    // made.
    form->SelectPanelLookup(sp->List(), "INVMB", "01", Variant(), "", false);
    EXPECT_EQ(sp->Items()->Item(0)->Caption(), "A01|Bolt|c|d");
    EXPECT_TRUE(sp->Items()->Item(0)->SubItems().isEmpty());

    // One row for an edit: joined, or its first value.
    host.Lookup->Returns("F2GetData", Variant::ArrayOf({"A07", "Washer"}));
    // For an edit the answer is one row: joined with the discard separator when it is in use, or
    // its first value otherwise.
    form->SelectPanelLookup(sp->EndEdit(), "INVMB", "01", Variant(), "A", false);
    EXPECT_EQ(sp->EndEdit()->Text(), "A07|Washer");
    EXPECT_EQ(host.Lookup->CallsTo("F2GetData").back().Args[0][3], Variant(false));
    sp->SetUseDiscard(false);
    form->SelectPanelLookup(sp->BeginEdit(), "INVMB", "01", Variant(), "A", false);
    EXPECT_EQ(sp->BeginEdit()->Text(), "A07");
    host.Lookup->Returns("F2GetData", Variant(""));
    form->SelectPanelLookup(sp->BeginEdit(), "INVMB", "01", Variant(), "A", false);
    EXPECT_EQ(sp->BeginEdit()->Text(), "A07") << "an empty answer leaves the edit";

    const auto before = host.Lookup->CountOf("F2GetData");
    // Any control that is not part of a select panel gets an error box and no lookup at all.
    form->SelectPanelLookup(form->edX, "INVMB", "01", Variant(), "", false);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Message.Type, mtError);
    EXPECT_TRUE(LastText().contains("TSelectPanel"));
    EXPECT_EQ(host.Lookup->CountOf("F2GetData"), before);
}

TEST_F(FieldChecks, CheckFieldReportsAMissingCodeWithItsSeverity)
{
    MakeForm();
    // The fake validator puts the found record into argument 4 and reports a match only for code
    // A01.
    host.Validator->On("CheckValue", [](std::vector<Variant>& args) {
        args[4] = Variant::ArrayOf({"A01", "Bolt"});
        return Variant(args[3][0] == Variant("A01"));
    });
    Variant value;
    // Index 1 picks the record's second value; an index past its end returns the whole record.
    EXPECT_TRUE(form->CheckField("INVMB", "01", "E", 1, value, Variant::ArrayOf({"A01"})));
    EXPECT_EQ(value, Variant("Bolt"));
    EXPECT_TRUE(form->CheckField("INVMB", "01", "E", 5, value, Variant::ArrayOf({"A01"})));
    EXPECT_EQ(value, Variant::ArrayOf({"A01", "Bolt"})) << "an index outside the record gives all of it";
    EXPECT_TRUE(Shown().empty());

    // A missing code is logged with the given severity and shown in a box of that type. The text
    // comes from message I000008.
    EXPECT_FALSE(form->CheckField("INVMB", "01", "W", 1, value, Variant::ArrayOf({"B02"})));
    EXPECT_EQ(form->MessageKeyLog, "W;000004;查无资料; ");
    EXPECT_EQ(Shown().back().Message.Type, mtWarning);
    // Empty parameters fail at once with its own code, without calling the validator, so the count
    // stays at 3.
    EXPECT_FALSE(form->CheckField("INVMB", "01", "E", 1, value, Variant()));
    EXPECT_EQ(form->MessageKeyLog, "W;000004;查无资料; E;000001;查无资料; ");
    EXPECT_EQ(host.Validator->CountOf("CheckValue"), 3) << "no parameters, no look-up";

    // A negative index goes through QueryData instead of CheckValue, and the result here is false.
    EXPECT_FALSE(form->CheckField("INVMB", "01", "E", -2, value, Variant::ArrayOf({"A01"})));
    EXPECT_EQ(host.Validator->CountOf("QueryData"), 1);

    form->btnCancel->SetFocus();
    // While the cancel button has the focus, CheckField checks nothing and reports success.
    EXPECT_TRUE(form->CheckField("INVMB", "01", "E", 1, value, Variant::ArrayOf({"B02"})));
}

TEST_F(FieldChecks, PickPhraseReplacesTheTextOnlyWithAPhrase)
{
    MakeForm();
    form->edX->SetText("kept");
    // Neither a missing service nor an empty answer changes the text; only a phrase that comes
    // back replaces it.
    form->PickPhrase(form->edX);
    EXPECT_EQ(form->edX->Text(), "kept");

    UseLookupService();
    form->PickPhrase(form->edX);
    EXPECT_EQ(form->edX->Text(), "kept");
    host.Lookup->Returns("GetPhrase", Variant("合格"));
    form->PickPhrase(form->edX);
    EXPECT_EQ(form->edX->Text(), "合格");
    const auto call = host.Lookup->CallsTo("GetPhrase").back();
    // The phrase request carries the user code, the company database and the form's window id.
    EXPECT_EQ(call.Args, (std::vector<Variant>{"U01", "DB01", static_cast<long long>(form->Widget()->winId())}));
}

TEST_F(FieldChecks, LookupCellsThatAreNoTextsAreLeftEmptyAndTheListKeepsItsRows)
{
    MakeForm();
    UseLookupService();
    TSelectPanel* sp = form->sp01;
    host.Lookup->Returns("F2GetData", Variant::ArrayOf({Variant::ArrayOf({"A01", "Bolt"})}));
    form->SelectPanelLookup(sp->List(), "INVMB", "01", Variant(), "", false);
    ASSERT_EQ(sp->Items()->Count(), 1);

    // A nested array and an object where texts belong.
    host.Lookup->Returns("F2GetData",
                         Variant::ArrayOf({Variant::ArrayOf({"A02", Variant::ArrayOf({1, 2})}),
                                           Variant::ArrayOf({Variant(DispatchPtr(host.Counter)), "Nut"})}));
    form->SelectPanelLookup(sp->List(), "INVMB", "01", Variant(), "", false);
    // New rows are added after the ones already listed; the list is not cleared first.
    ASSERT_EQ(sp->Items()->Count(), 3) << "the rows already listed stay";
    EXPECT_EQ(sp->Items()->Item(0)->Caption(), "A01");
    EXPECT_EQ(sp->Items()->Item(1)->SubItems(), QStringList{""});
    EXPECT_EQ(sp->Items()->Item(2)->Caption(), "");
    EXPECT_EQ(sp->Items()->Item(2)->SubItems(), QStringList{"Nut"});
    // Cells that are not texts become empty strings. One error is logged for the whole answer,
    // naming the table in its text, and no box is shown.
    EXPECT_EQ(form->MessageKeyLog, "E;-1; ") << "one error text for the whole answer";
    EXPECT_TRUE(form->MessageTextLog.contains("INVMB"));
    EXPECT_TRUE(Shown().empty());

    // An object answered for an edit leaves it empty, with the same record.
    host.Lookup->Returns("F2GetData", Variant(DispatchPtr(host.Counter)));
    sp->BeginEdit()->SetText("old");
    form->SelectPanelLookup(sp->BeginEdit(), "INVMB", "01", Variant(), "", false);
    EXPECT_EQ(sp->BeginEdit()->Text(), "");
}

TEST_F(FieldChecks, APageChangeIsRefusedWhileTheFieldBeingLeftFailsItsCheck)
{
    MakeForm();
    form->SetDateFields("edDate");
    form->Show();
    form->edDate->SetFocus();
    form->edDate->SetText("2011/13/40");

    // Changing the page first checks the field being left. While the page changes, PageChanging
    // makes messages quiet, yet an error still gets its box. A failed check refuses the change,
    // and PageChanging is reset afterwards.
    form->pgOption->SelectNextPage(true);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1) << "the change is refused";
    EXPECT_TRUE(form->CheckFailed);
    EXPECT_FALSE(form->PageChanging) << "quiet messages end with the refusal";
    ASSERT_EQ(Shown().size(), 1u) << "errors are shown while the page changes";
    EXPECT_EQ(Shown()[0].Message.Type, mtError);

    form->edDate->SetText("2011/12/31");
    // Once the date is valid the same move succeeds, with no further box.
    form->pgOption->SelectNextPage(true);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2);
    EXPECT_FALSE(form->PageChanging);
    EXPECT_EQ(Shown().size(), 1u);
}
