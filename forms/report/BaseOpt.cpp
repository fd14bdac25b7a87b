// The job-option layer's life cycle and hooks, the OK flow that submits the
// job request, the OK menu, Cancel, the scheme save and the completion notice.
#include "forms/report/BaseOpt.h"

#include "controls/BitCheckBox.h"
#include "controls/ExtPageControl.h"
#include "controls/F2Button.h"
#include "controls/GSpeedButton.h"
#include "controls/QvRadioButton.h"
#include "controls/QvRadioGroup.h"
#include "controls/SelectPanel.h"
#include "forms/base/HostServices.h"
#include "forms/base/VariantText.h"
#include "forms/report/GeneConditionDialog.h"
#include "forms/report/NotifyRule.h"
#include "forms/report/ReceiverChoice.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/CheckBox.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/SpeedButton.h"
#include "platform/vcl/SpinEdit.h"
#include "platform/vcl/TabSheet.h"

#include <QWidget>

namespace qv {

TfrmBaseOpt::TfrmBaseOpt(TComponent* owner) : TfrmBaseGene(owner)
{
    BeginLoading();
    SetName(QStringLiteral("frmBaseOpt"));
    CreateOptionComponents();
    EndLoading();
}

TfrmBaseOpt::~TfrmBaseOpt()
{
    // The destroy hooks run while the whole form still exists.
    BeforeDestruction();
}

void TfrmBaseOpt::DoCreate()
{
    TfrmBaseGene::DoCreate();
    // Where the form has the second OK button, its glyph replaces the OK button's own.
    if (btnOK02)
        btnOk->Glyph()->Assign(*btnOK02->Glyph());
    // The date field starts empty; InitParams empties it again after the parameters are read.
    edDate->SetText(QString());
    // Both flags start true, so a plain OK closes the form and the OK menu button shows.
    CloseAfterOk = true;
    ShowOkMenu = true;
}

void TfrmBaseOpt::SetProgramInfo()
{
    TfrmBaseGene::SetProgramInfo();
    // The base forms' own date fields come in front of the print date.
    SetDateFields(QStringLiteral("edDate,meStartDate,meEndDate,") + DateFields);
    EnvCount = 12;
    ServiceFlags = 4;
}

void TfrmBaseOpt::ConfigureConnection(TSocketConnection& connection)
{
    TfrmBaseGene::ConfigureConnection(connection);
    // This form's requests go to the report counter's server object, set after the base has
    // configured the rest of the connection.
    connection.ServerName = "ReportCounterS.dmReportCounter";
}

bool TfrmBaseOpt::InitParams(const Variant& params)
{
    const bool result = TfrmBaseGene::InitParams(params);
    if (result) {
        edDate->SetText(QString());
        // A failed SQLType call is only noted in the error text; the rights, the period page and
        // the end-date check are still set up.
        try {
            OleCall(AppServer, "SQLType");
        } catch (const std::exception& e) {
            AddErrorText(QString::fromUtf8(e.what()));
        }
        LoadPower();
        // The period options page is shown only while the period button is down.
        tsPeriodOption->SetTabVisible(btnPeriod->Down());
        PeriodFirstOpen = true;
        // The end date's own date check too stands aside when the user
        // goes for another end of the cycle: the date is not used then.
        if (TNotifyEvent check = meEndDate->OnExit)
            meEndDate->OnExit = [this, check](TObject* sender) {
                // The earlier exit handler is captured by value, so the wrapper calls that handler
                // and not itself. While the user leaves for another end of the cycle, a failed
                // check is cleared instead of being run.
                if (LeavingForAnotherEnd())
                    CheckFailed = false;
                else
                    check(sender);
            };
    }
    // The notice receivers are cleared whether or not the base accepted the parameters.
    NotifyReceivers.clear();
    return result;
}

void TfrmBaseOpt::LoadPower()
{
    Variant rights;
    try {
        rights = OleCall(AppServer, "GetPower",
                         {Variant::ArrayOf({Text(CompanyDb), Text(UserCode), Text(ProgramCode), Variant("")})});
    } catch (const std::exception& e) {
        // No rights record: the user has no special rights.
        AddErrorText(QString::fromUtf8(e.what()));
    }
    // When GetPower fails, rights stays an empty Variant and still goes to ParseRights.
    ParseRights(rights);
}

void TfrmBaseOpt::AfterRightsLoaded()
{
    TfrmBaseGene::AfterRightsLoaded();
    // The list of scheme properties is built once the rights are known.
    MakeOptionFieldList();
    // With no control to save, the condition panel has nothing to keep, so it is hidden.
    if (SchemeProperties.trimmed().isEmpty())
        pnlCondition->SetVisible(false);
}

void TfrmBaseOpt::MakeOptionFieldList()
{
    for (int p = 0; p < pgOption->PageCount(); ++p) {
        TTabSheet* page = pgOption->Pages(p);
        // The period page and the second option page are not part of a scheme.
        if (page == tsPeriodOption || page == tsOption2)
            continue;
        std::vector<TWinControl*> controls;
        // std::function lets the lambda call itself for nested panels and group boxes, adding the
        // controls in tab order.
        std::function<void(TWinControl*)> collect = [&](TWinControl* parent) {
            for (TWinControl* control : parent->TabOrderList()) {
                controls.push_back(control);
                // A panel or group box holds controls of its own; a selection
                // panel is one condition.
                if (!qobject_cast<TSelectPanel*>(control) && !qobject_cast<TQvRadioGroup*>(control) &&
                    control->ControlCount() > 0)
                    collect(control);
            }
        };
        collect(page);
        for (TWinControl* control : controls) {
            // Controls without a name cannot be found again when a scheme is loaded, so they are
            // skipped, as are memos.
            if (control->Name().isEmpty() || qobject_cast<TMemo*>(control))
                continue;
            QString property;
            // The first matching class decides the property saved. A control of any other kind is
            // left out of the scheme.
            if (qobject_cast<TSelectPanel*>(control))
                property = QStringLiteral(".style");
            else if (qobject_cast<TEdit*>(control) || qobject_cast<TSpinEdit*>(control))
                property = QStringLiteral(".text");
            else if (qobject_cast<TComboBox*>(control) || qobject_cast<TQvRadioGroup*>(control))
                property = QStringLiteral(".itemindex");
            else if (qobject_cast<TCheckBox*>(control) || qobject_cast<TBitCheckBox*>(control) ||
                     qobject_cast<TRadioButton*>(control) || qobject_cast<TQvRadioButton*>(control))
                property = QStringLiteral(".checked");
            else
                continue;
            // Entries are appended with their ';', which gives the "edDate.text;" form
            // SplitPropertyList reads.
            SchemeProperties += control->Name() + property + QLatin1Char(';');
        }
    }
    // The notice's rule lies on the system page, which the list leaves out.
    if (edNotifyRule)
        SchemeProperties += edNotifyRule->Name() + QStringLiteral(".text;");
}

void TfrmBaseOpt::SetRequiredFields(const QString& list)
{
    // The option page replaces only its own required fields, and a report
    // form that declares its required fields replaces only the others.
    QStringList keptNames;
    QString merged = list;
    for (const QString& item : RequiredFields.split(QLatin1Char(','))) {
        const QStringList fields = item.split(QLatin1Char(';'));
        const QString name = fields.value(0).trimmed();
        // A name is merged only once, and a name with no control on the form is dropped.
        if (name.isEmpty() || keptNames.contains(name))
            continue;
        auto* control = qobject_cast<TWinControl*>(FindComponent(name));
        if (!control)
            continue;
        TWinControl* page = control;
        // The walk stops at a control whose parent is a page control or the form itself. For a
        // control on a tab sheet, that is the sheet.
        while (page->Parent() && !qobject_cast<TPageControl*>(page->Parent()) && page->Parent() != this)
            page = page->Parent();
        const bool onSystemPages = page == tsOption2 || page == tsPeriodOption;
        QString kept;
        // The flag keeps the old items off the system pages with their flag; without it, only the
        // old system-page items are kept, by name alone. For example, with the flag set, old
        // "edA;N,edSys" (edSys on the period page) and new "edB" give "edB,edA;N".
        if (RequiredFromOptionPage && !onSystemPages) {
            const QString second = fields.value(1).trimmed();
            kept = second.isEmpty() ? name : name + QLatin1Char(';') + second;
        } else if (!RequiredFromOptionPage && onSystemPages) {
            kept = name;
        } else {
            continue;
        }
        keptNames << name;
        // When the new list is empty, merged starts with ','. The empty first item is dropped when
        // the list is parsed.
        merged += QLatin1Char(',') + kept;
    }
    TfrmBaseGene::SetRequiredFields(merged);
}

bool TfrmBaseOpt::RunServerProgram(const QString& p1, const QString& p2, const QString& p3, const QString& p4,
                                   const QString& p5, const QString& p6, const QString& p7, const QString& p8,
                                   const Variant& p9, int p10, const QString& p11)
{
    return TfrmBaseGene::RunServerProgram(p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11);
}

void TfrmBaseOpt::HandleF2(Word key, TWinControl* control)
{
    TfrmBaseGene::HandleF2(key, control);
    // After the base has handled F2, each of the three date fields gets the date picked from its
    // current text.
    if (control == edDate || control == meStartDate || control == meEndDate)
        control->SetText(DatePick(control->GetText(), true));
}

// ---- showing and closing -------------------------------------------------------------

void TfrmBaseOpt::FormShow(TObject* sender)
{
    TfrmBaseGene::FormShow(sender);
    // A form without the OK drop-down button has nothing more to place.
    if (!btnSpd)
        return;
    if (ShowOkMenu) {
        // The drop-down button sits flush against OK's right edge, with OK's top and height but
        // its own width.
        btnSpd->SetBounds(btnOk->Left() + btnOk->Width(), btnOk->Top(), btnSpd->Width(), btnOk->Height());
        btnSpd->SetVisible(true);
    } else {
        btnSpd->SetVisible(false);
    }
}

void TfrmBaseOpt::FormDestroy(TObject* sender)
{
    TfrmBaseGene::FormDestroy(sender);
    // The dynamic field entries are cleared only after the base's destroy handling.
    DynamicFieldEntries.clear();
}

// ---- OK, the OK menu and Cancel ----------------------------------------------------

void TfrmBaseOpt::btnOkClick(TObject* sender)
{
    TfrmBaseGene::btnOkClick(sender);
    // A condition BuildConditions refuses ends the click; no request is sent.
    if (!BuildConditions())
        return;
    Conditions = ConditionsForServer(Conditions);
    QString result;
    try {
        result = TextOrEmpty(OleCall(AppServer, "Request", {Conditions}));
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
        // A failed call is mapped to "ERROR", so it takes the same path as a refusal from the
        // server.
        result = QStringLiteral("ERROR");
    }
    if (result.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) != 0) {
        // ShowResult chooses which of the two message codes is shown with the server's answer.
        ShowMessages((ShowResult ? QStringLiteral("I;000004;") : QStringLiteral("I;-000004;")) + result);
        // JobSubmitted 1 and the answer as JobResult stay on the form after it closes.
        JobSubmitted = 1;
        JobResult = Text(result);
        // With CloseAfterOk false the form stays open, so the user can submit another job.
        if (CloseAfterOk)
            Close();
        return;
    }
    QString description;
    try {
        description = TextOrEmpty(OleCall(AppServer, "ErrorDescript"));
    } catch (const std::exception& e) {
        // When even ErrorDescript fails, the text of its exception is shown instead.
        description = QString::fromUtf8(e.what());
    }
    ShowMessages(QStringLiteral("E;000013;") + description);
}

void TfrmBaseOpt::btnCancelClick(TObject* sender)
{
    TfrmBaseGene::btnCancelClick(sender);
    // After an OK that kept the form open the job exists on the server: the
    // host hears of it (1 and its id), not of a form cancelled without one.
    if (JobSubmitted != 1)
        JobSubmitted = 2;
}

void TfrmBaseOpt::btnSpdClick(TObject*)
{
    // The menu opens at OK's bottom-left corner, mapped to screen coordinates.
    const QPoint corner = btnOk->Widget()->mapToGlobal(QPoint(0, btnOk->Height()));
    pmOKExit->Popup(corner.x(), corner.y());
}

void TfrmBaseOpt::miOKExitClick(TObject*)
{
    // The choice stays in force for every later plain OK, since only these two menu items set it.
    CloseAfterOk = true;
    btnOk->Glyph()->Assign(*btnOK02->Glyph());
    btnOk->Click();
}

void TfrmBaseOpt::miOKNoExitClick(TObject*)
{
    CloseAfterOk = false;
    btnOk->Glyph()->Assign(*btnOK02->Glyph());
    btnOk->Click();
}

// ---- schemes and the completion notice -------------------------------------------------

void TfrmBaseOpt::btnInsertClick(TObject* sender)
{
    TfrmBaseGene::btnInsertClick(sender);
    // The control left had a value its exit check refused: it has said so.
    if (CheckFailed)
        return;
    // The base fields skipped in the dialog: edDate, meStartDate, meEndDate
    // and edPrintDate.
    const GeneConditionAnswer answer = ShowGeneCondition(*this, DateFields, 4);
    // An empty scheme name means the dialog was left without saving.
    if (answer.SchemeName.isEmpty())
        return;
    SaveScheme(SchemeProperties, answer.SchemeName, answer.Replace);
    // The schemes are read again so that the new or replaced one appears in the list.
    LoadSchemes();
}

void TfrmBaseOpt::chkNotifyClick(TObject*)
{
    btnNotify->SetEnabled(chkNotify->Checked());
    // Checking the box with no receivers yet starts a list holding only the current user.
    // Unchecking it keeps whatever list there is.
    if (chkNotify->Checked() && NotifyReceivers.isEmpty())
        NotifyReceivers = QStringLiteral(R"(<?xml version="1.0" encoding="GB2312"?><Root><R1 ID=")") + UserCode +
                          QStringLiteral(R"(" Name="" Type="5" Msg="YNN"/></Root>)");
}

void TfrmBaseOpt::btnNotifyClick(TObject*)
{
    auto portalSetting = [this](const char* key, QString& setting) {
        Variant query = Variant::ArrayOf(
            {Text(QStringLiteral("SELECT MA003 FROM QVRINTMA WHERE MA001='%1' ").arg(QLatin1String(key))),
             Variant("MA003")});
        try {
            // The portal settings are read afresh at each click. A row can come back as an array
            // of columns or as a single value, and on failure the setting keeps its last value.
            const Variant rows = GetCounter(QStringLiteral("SimpleSQL"), query);
            if (rows.IsArray() && rows.ElementCount() > 0) {
                const Variant& first = rows.Elements().front();
                setting = first.IsArray() && first.ElementCount() > 0 ? TextOrEmpty(first.Elements().front())
                                                                      : TextOrEmpty(first);
            }
        } catch (const std::exception& e) {
            AddErrorText(QString::fromUtf8(e.what()));
        }
    };
    portalSetting("StartupPortal", PortalStartup);
    portalSetting("Portal WS", PortalService);
    // The rule typed in the edit is merged into the receivers before the dialog, and the edit is
    // then refilled from the receivers chosen.
    NotifyReceivers =
        ChooseReceivers(*this, ReceiversWithNotifyRule(NotifyReceivers, edNotifyRule->Text()),
                        PortalStartup, PortalService);
    edNotifyRule->SetText(NotifyRuleOfReceivers(NotifyReceivers));
}

} // namespace qv
