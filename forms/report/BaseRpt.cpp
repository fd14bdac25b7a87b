// The report layer's life cycle and hooks: the output types, the date type,
// the notes and the sign-in lines, and which of the query, design and web
// report buttons the user may press.
#include "forms/report/BaseRpt.h"

#include "controls/BitCheckBox.h"
#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "controls/GSpeedButton.h"
#include "forms/base/HostServices.h"
#include "forms/base/RunningWinC.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/CheckBox.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/GroupBox.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/Strings.h"

namespace qv {

namespace {

// Wraps text as a string Variant.
Variant Text(const QString& text)
{
    return Variant(text.toStdString());
}

QString TextOf(const Variant& value)
{
    try {
        // A value that cannot be converted to text gives empty text instead of raising.
        return QString::fromStdString(value.ToString());
    } catch (const std::exception&) {
        return {};
    }
}

// Element i of a record, as text; empty when the record has no such element.
QString ElementText(const Variant& record, int i)
{
    // Only one-dimensional arrays qualify, and i is checked against the record's own bounds, so a
    // record with low bound 1 has no element 0.
    if (!record.IsArray() || record.DimCount() != 1 || i < record.LowBound() ||
        i > record.HighBound())
        return {};
    return TextOf(record[i]);
}

bool HasElements(const Variant& record)
{
    return record.IsArray() && record.ElementCount() > 0;
}

} // namespace

TfrmBaseRpt::TfrmBaseRpt(TComponent* owner) : TfrmBaseOpt(owner)
{
    // Creating the components inside BeginLoading/EndLoading keeps load-guarded handlers, such as
    // UpdatePreview, idle while the controls are built.
    BeginLoading();
    SetName(QStringLiteral("frmBaseRpt"));
    CreateReportComponents();
    EndLoading();
}

TfrmBaseRpt::~TfrmBaseRpt()
{
    // The destroy hooks run while the whole form still exists.
    BeforeDestruction();
}

void TfrmBaseRpt::DoCreate()
{
    TfrmBaseOpt::DoCreate();
    ExtName.clear();
    IdOnEnter.clear();
    if (btnWebDesign)
        btnWebDesign->SetLeft(btnPeriod->Left() + btnPeriod->Width() + 15);
}

void TfrmBaseRpt::SetProgramInfo()
{
    TfrmBaseOpt::SetProgramInfo();
    // Fourteen environment elements; FillEnvSettings fills elements 13 and 14 here.
    EnvCount = 14;
    // The four elements of this layer and the base form, counted from the
    // end of the condition arrays.
    BaseOptionCount = 4;
    SetOptionCount(0);
    ProgramKind = QStringLiteral("R");
    OutputTypes = 1;
    // The combo is zero-based and DateFormatType is one-based, so type 2 selects item 1.
    cboDateType->SetItemIndex(DateFormatType() - 1);
    for (TEdit* edit : {edNote1, edNote2, edNote3, edSignIn1, edSignIn2, edSignIn3})
        edit->SetMaxLength(255);
    SetWidth(Width() + 80);
}

bool TfrmBaseRpt::InitParams(const Variant& params)
{
    bool result = TfrmBaseOpt::InitParams(params);
    // The note defaults load only when the inherited initialisation succeeded. A failure there is
    // added to the error text and makes the result false.
    if (result) {
        try {
            LoadNoteDefaults();
            // Without the republican era the last two date types are gone.
            if (SysParam(QStringLiteral("SYS026")) == QLatin1String("2")) {
                // The user's date type stays chosen when it is still there.
                const int chosen = cboDateType->ItemIndex();
                // Item 4 is deleted before item 3, so that each index still names the original
                // item when it is deleted.
                cboDateType->Items()->Delete(4);
                cboDateType->Items()->Delete(3);
                // For example, a chosen index of 1 stays 1, while 3 or 4 becomes -1 (no
                // selection).
                cboDateType->SetItemIndex(chosen < 3 ? chosen : -1);
            }
        } catch (const std::exception& e) {
            AddErrorText(QString::fromUtf8(e.what()));
            result = false;
        }
    }
    // These run whatever the result, and the permission check comes after them so that it can
    // still switch the query off.
    btnQuery->SetEnabled(LocalServer);
    btnDesign->SetEnabled(LocalServer);
    CheckQueryPermission();
    return result;
}

void TfrmBaseRpt::CheckQueryPermission()
{
    Variant record;
    // Looks up the upper-cased program code in ADMMB and disables the query when element 3 of the
    // found record is "Y". When no record is found, the button keeps its state.
    if (CheckValue(QStringLiteral("ADMMB"), QStringLiteral("11"),
                   Variant::ArrayOf({Text(ProgramCode.toUpper())}), record) &&
        ElementText(record, 3) == QLatin1String("Y"))
        btnQuery->SetEnabled(false);
}

void TfrmBaseRpt::FormShow(TObject* sender)
{
    TfrmBaseOpt::FormShow(sender);
    btnNote->SetF2Control(edNoteID);
    btnSignIn->SetF2Control(edSignInID);
    btnNote->Align();
    btnSignIn->Align();
    if (btnWebDesign)
        btnWebDesign->SetVisible(SysParam(QStringLiteral("SYS181")) != QLatin1String("N"));
}

// ---- the request -----------------------------------------------------------------------

bool TfrmBaseRpt::FillOptionTexts(Variant& texts, int ownCount)
{
    // The inherited texts are filled first. This layer adds three caption/component-name pairs
    // after ownCount. Any failure shows message E;000030 and returns false.
    if (!TfrmBaseOpt::FillOptionTexts(texts, ownCount))
        return false;
    try {
        texts[ownCount + 1] = Variant::ArrayOf({Text(grpSignIn->Caption()), Variant("grpSignIn")});
        texts[ownCount + 2] = Variant::ArrayOf({Text(grpNote->Caption()), Variant("grpNote")});
        texts[ownCount + 3] =
            Variant::ArrayOf({Text(lblDateType->Caption()), Variant("cboDateType")});
    } catch (const std::exception&) {
        ShowMessages(QStringLiteral("E;000030"));
        return false;
    }
    return true;
}

bool TfrmBaseRpt::FillOptionValues(Variant& values, int ownCount)
{
    if (!TfrmBaseOpt::FillOptionValues(values, ownCount))
        return false;
    // Each group becomes six elements: the every-page box's caption, its checked state, the number
    // and the three lines.
    auto group = [](TBitCheckBox* everyPage, TEdit* id, TEdit* line1, TEdit* line2, TEdit* line3) {
        return Variant::ArrayOf({Text(everyPage->Caption()), Variant(everyPage->Checked()),
                                 Text(id->GetText()), Text(line1->GetText()),
                                 Text(line2->GetText()), Text(line3->GetText())});
    };
    try {
        values[ownCount + 1] = group(chkSignInEPPrint, edSignInID, edSignIn1, edSignIn2, edSignIn3);
        values[ownCount + 2] = group(chkNoteEPPrint, edNoteID, edNote1, edNote2, edNote3);
        // The date type is stored one-based, followed by its shown text.
        values[ownCount + 3] =
            Variant::ArrayOf({Variant(cboDateType->ItemIndex() + 1), Text(cboDateType->GetText())});
    } catch (const std::exception&) {
        ShowMessages(QStringLiteral("E;000030"));
        return false;
    }
    return true;
}

bool TfrmBaseRpt::FillEnvSettings(Variant& env, int count)
{
    if (!TfrmBaseOpt::FillEnvSettings(env, count))
        return false;
    try {
        // Output types and extension name take the last two of the EnvCount slots.
        env[13] = Variant(OutputTypes);
        env[14] = Text(ExtName);
    } catch (const std::exception&) {
        ShowMessages(QStringLiteral("E;000030"));
        return false;
    }
    return true;
}

void TfrmBaseRpt::MakeOptionFieldList()
{
    TfrmBaseOpt::MakeOptionFieldList();
    // The note and sign-in groups lie on the system page, which the
    // inherited list leaves out.
    for (TGroupBox* group : {grpNote, grpSignIn})
        for (int i = 0; i < group->ControlCount(); ++i) {
            TControl* control = group->Controls(i);
            // Unnamed controls are skipped. An edit adds, for example, "edNote1.text;" and a check
            // box adds "chkNoteEPPrint.checked;".
            if (control->Name().isEmpty())
                continue;
            if (qobject_cast<TEdit*>(control))
                SchemeProperties += control->Name() + QStringLiteral(".text;");
            else if (qobject_cast<TCheckBox*>(control) || qobject_cast<TBitCheckBox*>(control))
                SchemeProperties += control->Name() + QStringLiteral(".checked;");
        }
}

bool TfrmBaseRpt::RunHostMode(int mode)
{
    const bool result = TfrmBaseOpt::RunHostMode(mode);
    // Mode 3 presses the design button and mode 4 the query button. The form closes in every mode,
    // and the result is the inherited one.
    if (mode == 3)
        btnDesign->Click();
    else if (mode == 4)
        btnQuery->Click();
    Close();
    return result;
}

// ---- output types ------------------------------------------------------------------------

void TfrmBaseRpt::chkViewClick(TObject*)
{
    if (!chkHTML->Checked() && !chkView->Checked() && !chkDirectPrint->Checked()) {
        // The previous choice stays in force.
        ShowMessageFmt(QStringLiteral("I"), QStringLiteral("000005"), 0, {});
        return;
    }
    // Sums the bits of the checked boxes. For example, view plus direct print gives 1 + 4 = 5.
    OutputTypes = (chkView->Checked() ? 1 : 0) + (chkHTML->Checked() ? 2 : 0) +
                  (chkDirectPrint->Checked() ? 4 : 0);
}

void TfrmBaseRpt::ToggleDirectPrint()
{
    TfrmBaseOpt::ToggleDirectPrint();
    chkDirectPrint->Click();
}

// ---- the period button --------------------------------------------------------------------

void TfrmBaseRpt::btnPeriodClick(TObject* sender)
{
    TfrmBaseOpt::btnPeriodClick(sender);
    // A periodic job cannot be seen at once.
    const bool periodic = btnPeriod->Down();
    // The inherited click has already set the button's down state, which the buttons follow here.
    // Permission is checked again last so that it is not overridden.
    btnQuery->SetEnabled(!periodic && LocalServer);
    btnDesign->SetEnabled(!periodic && LocalServer);
    if (btnWebDesign)
        btnWebDesign->SetEnabled(!periodic);
    CheckQueryPermission();
}

// ---- notes and sign-in ---------------------------------------------------------------------

void TfrmBaseRpt::FillEdits(const Variant& record,
                            std::initializer_list<std::pair<TEdit*, int>> edits)
{
    for (const auto& [edit, element] : edits)
        edit->SetText(ElementText(record, element));
}

void TfrmBaseRpt::LoadNoteDefaults()
{
    // Both buttons start enabled, so they stay enabled when CMSMT has no row for the program.
    btnNote->SetEnabled(true);
    btnSignIn->SetEnabled(true);
    Variant record;
    if (CheckValue(QStringLiteral("CMSMT"), QStringLiteral("01"),
                   Variant::ArrayOf({Text(ProgramCode)}), record)) {
        record = QvConverter()->ConvertDBVariant(record);
        if (HasElements(record)) {
            // The note uses elements 0 and 3–5, and element 1 enables its button. The sign-in uses
            // 6 and 9–11, and element 7 enables its button.
            FillEdits(record, {{edNoteID, 0}, {edNote1, 3}, {edNote2, 4}, {edNote3, 5}});
            btnNote->SetEnabled(ElementText(record, 1) == QLatin1String("Y"));
            FillEdits(record, {{edSignInID, 6}, {edSignIn1, 9}, {edSignIn2, 10}, {edSignIn3, 11}});
            btnSignIn->SetEnabled(ElementText(record, 7) == QLatin1String("Y"));
        }
    }
    // A group whose number cannot be chosen keeps the program's texts.
    for (TEdit* edit : {edNoteID, edNote1, edNote2, edNote3})
        edit->SetReadOnly(!btnNote->Enabled());
    for (TEdit* edit : {edSignInID, edSignIn1, edSignIn2, edSignIn3})
        edit->SetReadOnly(!btnSignIn->Enabled());
}

bool TfrmBaseRpt::LoadNote(const QString& id, bool report)
{
    // The boxes are cleared first, so an unknown number leaves them empty, and an empty number is
    // accepted as no note.
    for (TEdit* edit : {edNoteID, edNote1, edNote2, edNote3})
        edit->SetText(QString());
    if (id.isEmpty())
        return true;
    Variant record;
    // Kind "1" in CMSMS is used for notes and kind "2" for sign-ins. A found record gives its
    // lines in elements 1–3.
    if (CheckValue(QStringLiteral("CMSMS"), QStringLiteral("01"),
                   Variant::ArrayOf({Variant("1"), Text(id)}), record)) {
        edNoteID->SetText(id);
        FillEdits(record, {{edNote1, 1}, {edNote2, 2}, {edNote3, 3}});
        return true;
    }
    // Without report, an unknown number is silently accepted (with empty boxes).
    if (!report)
        return true;
    ShowMessageFmt(QStringLiteral("W"), QStringLiteral("000004"), 0,
                   {MessageText(QStringLiteral("R"), QStringLiteral("100235"))});
    return false;
}

bool TfrmBaseRpt::LoadSignIn(const QString& id, bool report)
{
    for (TEdit* edit : {edSignInID, edSignIn1, edSignIn2, edSignIn3})
        edit->SetText(QString());
    if (id.isEmpty())
        return true;
    Variant record;
    if (CheckValue(QStringLiteral("CMSMS"), QStringLiteral("01"),
                   Variant::ArrayOf({Variant("2"), Text(id)}), record)) {
        edSignInID->SetText(id);
        FillEdits(record, {{edSignIn1, 1}, {edSignIn2, 2}, {edSignIn3, 3}});
        return true;
    }
    if (!report)
        return true;
    ShowMessageFmt(QStringLiteral("W"), QStringLiteral("000004"), 0,
                   {MessageText(QStringLiteral("R"), QStringLiteral("100236"))});
    return false;
}

void TfrmBaseRpt::edNoteIDEnter(TObject* sender)
{
    if (auto* box = qobject_cast<TEdit*>(static_cast<QObject*>(sender)))
        IdOnEnter = box->GetText();
}

void TfrmBaseRpt::edNoteIDExit(TObject*)
{
    // Only a changed number is looked up. When it is unknown, the focus returns to the box if it
    // can take it.
    if (edNoteID->GetText() != IdOnEnter && !LoadNote(edNoteID->GetText(), true) &&
        edNoteID->CanFocus())
        edNoteID->SetFocus();
}

void TfrmBaseRpt::edSignInIDExit(TObject*)
{
    if (edSignInID->GetText() != IdOnEnter && !LoadSignIn(edSignInID->GetText(), true) &&
        edSignInID->CanFocus())
        edSignInID->SetFocus();
}

void TfrmBaseRpt::HandleF2(Word key, TWinControl* control)
{
    // The inherited handler runs first. Only the note and sign-in number boxes open the CMSMS
    // lookup, using the same kinds as LoadNote and LoadSignIn.
    TfrmBaseOpt::HandleF2(key, control);
    const bool note = control == edNoteID;
    if (!note && control != edSignInID)
        return;
    Variant row;
    OpenLookup(QStringLiteral("CMSMS"), QStringLiteral("01"),
               Variant::ArrayOf({Variant(note ? "1" : "2")}), QString(), false, row);
    // A single choice may come back as a list of one row.
    if (row.IsArray() && row.DimCount() == 1 && row.ElementCount() > 0 &&
        row.Elements().front().IsArray())
        row = row.Elements().front();
    // A cancelled or empty lookup leaves the boxes as they were.
    if (!HasElements(row))
        return;
    TEdit* id = note ? edNoteID : edSignInID;
    id->SetText(ElementText(row, 0));
    // Recording the chosen number keeps the following exit handler from looking it up again.
    IdOnEnter = id->GetText();
    // Rows from the lookup carry the lines in elements 2–4, not in elements 1–3 as CheckValue's
    // record does.
    if (note)
        FillEdits(row, {{edNote1, 2}, {edNote2, 3}, {edNote3, 4}});
    else
        FillEdits(row, {{edSignIn1, 2}, {edSignIn2, 3}, {edSignIn3, 4}});
}

} // namespace qv
