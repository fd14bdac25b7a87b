/*
 * Builds an inspection-report condition form entirely in code and connects it to the base
 * generator form's hooks. The constructor creates three selection panels, the note and sign-in
 * boxes, and the period controls between BeginLoading and EndLoading, then wires the buttons. The
 * overrides add to what the base class fills: input limits and defaults, the server name, option
 * texts and values, environment slots, and periodic conditions. Submit sends the built Conditions
 * to AppServer's Request and records the outcome. SaveSchemeNamed gets a name from TfrmSchemeName,
 * checks whether that scheme already exists, and stores it with InsertConTable.
 */
#include "tests/host/HostTestForm.h"

#include "controls/SelectPanel.h"
#include "forms/base/HostServices.h"
#include "lang/CodeConverter.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/SpeedButton.h"
#include "platform/vcl/SpinEdit.h"
#include "platform/vcl/TabSheet.h"
#include "platform/vcl/ToolButton.h"

#include <QDate>

namespace hosttest {

using qv::Variant;

namespace {

// Creates a control of type T with owner as its component owner and parent as its visual parent,
// then names it and places it. Names are read as Latin-1, so they must be plain ASCII identifiers.
template <typename T>
T* Add(qv::TComponent* owner, qv::TWinControl* parent, const char* name, int left, int top,
       int width, int height)
{
    auto* control = new T(owner);
    control->SetName(QString::fromLatin1(name));
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// Wraps a QString for Variant slots by converting it to std::string with toStdString, which gives
// UTF-8.
Variant Text(const QString& text)
{
    return Variant(text.toStdString());
}

} // namespace

// Event handlers are attached only after EndLoading, once every control exists.
TfrmInsp12::TfrmInsp12(qv::TComponent* owner) : TfrmBaseGene(owner)
{
    BeginLoading();
    SetName(QStringLiteral("frmInsp12"));
    VersionStamp = QString::fromLatin1(kVersionStamp);
    struct PanelDef
    {
        qv::TSelectPanel** panel;
        const char* name;
        const char* caption;
        int left, top;
        bool userChoice;
    };
    // All three panels share the 162x115 size and the sp_UserChoice style. sp01 and sp03 sit side
    // by side at top 19, and sp02 sits below sp01. Only sp01 has userChoice set to false.
    for (const PanelDef& d : {PanelDef{&sp01, "sp01", "选择品管类别", 28, 19, false},
                              PanelDef{&sp02, "sp02", "选择品号", 30, 159, true},
                              PanelDef{&sp03, "sp03", "选择检验编号", 218, 19, true}}) {
        *d.panel = Add<qv::TSelectPanel>(this, tsOption1, d.name, d.left, d.top, 162, 115);
        (*d.panel)->SetCaption(QString::fromUtf8(d.caption));
        (*d.panel)->SetStyle(qv::TSelectPanel::sp_UserChoice);
        (*d.panel)->SetUserChoice(d.userChoice);
    }
    edNoteID = Add<qv::TEdit>(this, tsOption2, "edNoteID", 60, 40, 65, 21);
    edNote1 = Add<qv::TEdit>(this, tsOption2, "edNote1", 60, 64, 300, 21);
    edSignInID = Add<qv::TEdit>(this, tsOption2, "edSignInID", 60, 96, 65, 21);
    edSignIn1 = Add<qv::TEdit>(this, tsOption2, "edSignIn1", 60, 120, 300, 21);
    sePeriodHour = Add<qv::TSpinEdit>(this, tsOption2, "sePeriodHour", 60, 152, 50, 21);
    // Limits the hour to 0..23 and the minute to 0..59, the ranges BuildConditions formats as
    // HH:MM.
    sePeriodHour->SetMaxValue(23);
    sePeriodMin = Add<qv::TSpinEdit>(this, tsOption2, "sePeriodMin", 120, 152, 50, 21);
    sePeriodMin->SetMaxValue(59);
    meStartDate = Add<qv::TEdit>(this, tsOption2, "meStartDate", 180, 152, 80, 21);
    cboDateType = Add<qv::TComboBox>(this, tsOption2, "cboDateType", 60, 184, 160, 21);
    cboDateType->SetStyle(qv::csDropDownList);
    cboDateType->Items()->SetList({QStringLiteral("公历 YYYYMMDD"), QStringLiteral("公历 MMDDYYYY"),
                                   QStringLiteral("公历 DDMMYYYY")});
    btnPeriod = Add<qv::TSpeedButton>(this, Panel1, "btnPeriod", 8, 8, 60, 25);
    btnPeriod->SetCaption(QStringLiteral("周期性"));
    // Group index 2 together with AllowAllUp lets this single button toggle between down and up.
    // BuildConditions reads its Down state.
    btnPeriod->SetGroupIndex(2);
    btnPeriod->SetAllowAllUp(true);
    EndLoading();

    btnOk->OnClick = [this](qv::TObject*) { Submit(); };
    // The inherited cancel handling runs first, and then JobSubmitted is set to 2. Submit sets it
    // to 1 on success.
    btnCancel->OnClick = [this](qv::TObject* sender) {
        btnCancelClick(sender);
        JobSubmitted = 2;
    };
    btnInsert->OnClick = [this](qv::TObject*) { SaveSchemeNamed(); };
    // Each change increments Tag, so a Tag of 0 means the user never changed the date type.
    cboDateType->OnChange = [this](qv::TObject*) { cboDateType->SetTag(cboDateType->Tag() + 1); };
}

TfrmInsp12::~TfrmInsp12() = default;

void TfrmInsp12::SetProgramInfo()
{
    TfrmBaseGene::SetProgramInfo();
    // FillEnvSettings writes env slots 10 to 14. The option count of 3 matches the three panels
    // placed at indices 1 to 3 by the Fill methods.
    EnvCount = 14;
    ServiceFlags = 4;
    SetOptionCount(3);
}

bool TfrmInsp12::InitParams(const Variant& params)
{
    // The base result is returned unchanged, but the length limits and defaults below are applied
    // even when it is false.
    const bool result = TfrmBaseGene::InitParams(params);
    // Sets the same limit on the begin and end edits of each range: 20 characters for sp02 and 6
    // for sp03 and sp01.
    for (const auto& [panel, length] :
         {std::pair{sp02, 20}, std::pair{sp03, 6}, std::pair{sp01, 6}}) {
        panel->BeginEdit()->SetMaxLength(length);
        panel->EndEdit()->SetMaxLength(length);
    }
    // The program's note and sign-in.
    Variant record;
    // The defaults are filled only when the lookup succeeds and returns an array. Fields 0, 3, 6
    // and 9 supply the note ID, note text, sign-in ID and sign-in text.
    if (CheckValue(QStringLiteral("CMSMT"), QStringLiteral("01"),
                   Variant::ArrayOf({Text(ProgramCode)}), record) &&
        record.IsArray()) {
        edNoteID->SetText(QString::fromStdString(record[0].ToString()));
        edNote1->SetText(QString::fromStdString(record[3].ToString()));
        edSignInID->SetText(QString::fromStdString(record[6].ToString()));
        edSignIn1->SetText(QString::fromStdString(record[9].ToString()));
    }
    return result;
}

void TfrmInsp12::ConfigureConnection(qv::TSocketConnection& connection)
{
    TfrmBaseGene::ConfigureConnection(connection);
    // Replaces the server name set by the base class, so requests go to this report server.
    connection.ServerName = "ReportCounterS.dmReportCounter";
}

bool TfrmInsp12::FillOptionTexts(Variant& texts, int ownCount)
{
    if (!TfrmBaseGene::FillOptionTexts(texts, ownCount))
        return false;
    // Slot 0 is left to the base class. sp01, sp02 and sp03 fill slots 1, 2 and 3, each as a pair
    // of caption and name.
    int index = 1;
    for (qv::TSelectPanel* panel : {sp01, sp02, sp03})
        texts[index++] = Variant::ArrayOf({Text(panel->Caption()), Text(panel->Name())});
    return true;
}

bool TfrmInsp12::FillOptionValues(Variant& values, int ownCount)
{
    if (!TfrmBaseGene::FillOptionValues(values, ownCount))
        return false;
    int index = 1;
    // Uses the same panel order as FillOptionTexts, so texts[i] and values[i] always describe the
    // same panel.
    for (qv::TSelectPanel* panel : {sp01, sp02, sp03})
        values[index++] = panel->ConditionValue();
    return true;
}

bool TfrmInsp12::FillEnvSettings(Variant& env, int count)
{
    if (!TfrmBaseGene::FillEnvSettings(env, count))
        return false;
    env[10] = 0;                            // generation mode: the job queue
    env[11] = Variant::FromDate(qv::Now()); // start moment
    env[12] = "";                           // no receivers
    env[13] = 1;                            // a report file
    env[14] = "";                           // no extension name
    return true;
}

bool TfrmInsp12::BuildConditions()
{
    if (!TfrmBaseGene::BuildConditions())
        return false;
    // Changes Conditions only when btnPeriod is down; otherwise the base conditions are kept as
    // built. For example, hour 7 and minute 5 give "07:05". Conditions is grown to high bound 4:
    // slot 3 holds the flag, the time and the start date text, and slot 4 holds {0}.
    if (btnPeriod->Down()) {
        const QString time = QStringLiteral("%1:%2")
                                 .arg(sePeriodHour->Value(), 2, 10, QLatin1Char('0'))
                                 .arg(sePeriodMin->Value(), 2, 10, QLatin1Char('0'));
        Conditions.RedimHigh(4);
        Conditions[3] = Variant::ArrayOf({"Y", Text(time), Variant::ArrayOf({0, "1"}),
                                          Variant::ArrayOf({Text(meStartDate->GetText()), 0})});
        Conditions[4] = Variant::ArrayOf({0});
    }
    return true;
}

void TfrmInsp12::HandleF2(qv::Word key, qv::TWinControl* control)
{
    // The base handler always runs first, even for a null control.
    TfrmBaseGene::HandleF2(key, control);
    if (!control)
        return;
    if (control == edNote1) {
        PickPhrase(edNote1);
        return;
    }
    // CMSMS is queried with parameter "1" for the note and "2" for the sign-in. The row must have
    // at least three elements: row[0] goes to the ID box and row[2] to the matching text box.
    if (control == edNoteID || control == edSignInID) {
        Variant row;
        OpenLookup(QStringLiteral("CMSMS"), QStringLiteral("01"),
                   Variant::ArrayOf({control == edNoteID ? "1" : "2"}), QString(), false, row);
        if (row.IsArray() && row.HighBound() >= 2) {
            control->SetText(QString::fromStdString(row[0].ToString()));
            (control == edNoteID ? edNote1 : edSignIn1)
                ->SetText(QString::fromStdString(row[2].ToString()));
        }
        return;
    }
    // Edits inside a selection panel have that panel as owner, which routes them to the panel's
    // lookup. sp02 passes the typed text as the filter argument, sp03 passes it as the lookup
    // parameter, and sp01 passes neither.
    const qv::TComponent* owner = control->Owner();
    if (owner == sp01)
        SelectPanelLookup(control, QStringLiteral("QMSMD"), QStringLiteral("01"),
                          Variant::ArrayOf({""}), QString(), false);
    else if (owner == sp02)
        SelectPanelLookup(control, QStringLiteral("INVMB"), QStringLiteral("01"),
                          Variant::ArrayOf({""}), control->GetText(), false);
    else if (owner == sp03)
        SelectPanelLookup(control, QStringLiteral("QMSME"), QStringLiteral("01"),
                          Variant::ArrayOf({Text(control->GetText())}), QString(), false);
}

void TfrmInsp12::Submit()
{
    // If BuildConditions fails, Submit stops without showing any message.
    if (!BuildConditions())
        return;
    QString answer;
    // A call that throws is treated like an "ERROR" reply. The comparison ignores case, so "error"
    // counts as a failure too.
    try {
        answer = QString::fromStdString(qv::OleCall(AppServer, "Request", {Conditions}).ToString());
    } catch (const std::exception&) {
        answer = QStringLiteral("ERROR");
    }
    if (answer.compare(QStringLiteral("ERROR"), Qt::CaseInsensitive) == 0) {
        QString reason;
        // If ErrorDescript also throws, the reason stays empty and the message code is shown on
        // its own.
        try {
            reason = QString::fromStdString(qv::OleCall(AppServer, "ErrorDescript").ToString());
        } catch (const std::exception&) {
        }
        ShowMessages(QStringLiteral("E;000013;") + reason);
        return;
    }
    ShowMessages(QStringLiteral("I;000004;") + answer);
    // JobResult keeps the server's reply text, and the form then closes.
    JobSubmitted = 1;
    JobResult = Text(answer);
    Close();
}

void TfrmInsp12::SaveSchemeNamed()
{
    // The dialog is deleted as soon as its name is read, before any server call. Cancel, or a name
    // that is blank after trimming, ends the method.
    auto* dialog = qv::CreateForm<TfrmSchemeName>(this);
    const int result = dialog->ShowModal();
    const QString name = dialog->edConName->GetText().trimmed();
    delete dialog;
    if (result != qv::mrOk || name.isEmpty())
        return;
    Variant found;
    // A scheme is keyed by name, user code and program code. The exists flag becomes the last
    // element of the stored scheme, and after confirmation it tells the server to replace the
    // existing one.
    const bool exists =
        CheckValue(QStringLiteral("GENES"), QStringLiteral("01"),
                   Variant::ArrayOf({Text(name), Text(UserCode), Text(ProgramCode)}), found);
    if (exists &&
        ConverterMessageDlg(QStringLiteral("条件方案“%1”已存在，是否覆盖？").arg(name),
                            qv::mtConfirmation, qv::Buttons({qv::mbYes, qv::mbNo})) != qv::mrYes)
        return;
    // The date is today's, as eight digits of year, month and day.
    const Variant scheme = Variant::ArrayOf(
        {Text(name), Text(UserCode),
         Text(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))), Text(ProgramCode),
         "sp01.style;sp02.style;sp03.style;", Text(sp01->SavedValue()), exists});
    // An empty reply means the scheme was stored; any other text is shown as an error.
    const QString error =
        QString::fromStdString(qv::OleCall(AppServer, "InsertConTable", {scheme}).ToString());
    if (!error.isEmpty())
        ShowDialog(error, qv::mtError, qv::Buttons({qv::mbOK}));
}

TfrmSchemeName::TfrmSchemeName(qv::TComponent* owner) : TForm(owner)
{
    BeginLoading();
    SetName(QStringLiteral("frmGeneCondition"));
    SetCaption(QStringLiteral("条件方案"));
    SetBounds(0, 0, 420, 120);
    edConName = Add<qv::TEdit>(this, this, "edConName", 80, 16, 200, 21);
    edConName->SetMaxLength(20);
    // The OK and Cancel buttons carry modal results, so ShowModal returns mrOk or mrCancel without
    // any click handler. The name is limited to 20 characters.
    btnOK = Add<qv::TBitBtn>(this, this, "btnOK", 220, 70, 80, 25);
    btnOK->SetCaption(QStringLiteral("确定"));
    btnOK->SetModalResult(qv::mrOk);
    btnCancel = Add<qv::TBitBtn>(this, this, "btnCancel", 310, 70, 80, 25);
    btnCancel->SetCaption(QStringLiteral("取消"));
    btnCancel->SetModalResult(qv::mrCancel);
    EndLoading();
}

} // namespace hosttest
