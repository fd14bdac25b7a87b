// Dynamic date fields: the report form's date conditions that move with each
// run of a periodic job. One entry per item of cbocondition, edited on pnEdit
// (a single date box) or pnSp (the two dates of a selection panel), in the
// text form of a date-condition entry (fields joined by #3, counted from 1).
#include "forms/report/BaseOpt.h"

#include "controls/QvSpinEdit.h"
#include "env/StrUtils.h"
#include "platform/vcl/CheckBox.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Panel.h"

namespace qv {

namespace {

// Each field of an entry is split and joined on this one character, so a name or day text holding
// it would shift every later field.
const QChar kFieldSeparator(3);

QString YesNo(bool on)
{
    return on ? QStringLiteral("Y") : QStringLiteral("N");
}

// Fields are counted from 1, and start and end are the same index, so exactly one field comes
// back; for fields a, b, c, FieldOf(entry, 2) is b, and an index past the last field gives an
// empty string.
QString FieldOf(const QString& entry, int index)
{
    return entry.section(kFieldSeparator, index - 1, index - 1);
}

// Empty or non-numeric text gives 0, so a damaged entry selects a combo's first item; " 12" gives
// 12.
int IndexOf(const QString& text)
{
    bool ok = false;
    const int index = text.trimmed().toInt(&ok);
    return ok ? index : 0;
}

} // namespace

// Eight fields: kind "1", name, the check box as Y or N, the first day box, the two rule indices,
// the second day box, precision. LoadDynamicEntry reads fields 3 to 7 and SaveDynamicField takes
// precision from 8, so the order must stay.
QString TfrmBaseOpt::EditEntry(const QString& name, const QString& precision) const
{
    return QStringList{QStringLiteral("1"),
                       name,
                       YesNo(edChangeDate->Checked()),
                       seDay1->GetText(),
                       QString::number(cboDay1->ItemIndex()),
                       QString::number(cboDay2->ItemIndex()),
                       seDay2->GetText(),
                       precision}
        .join(kFieldSeparator);
}

// Thirteen fields, kind "0": the begin group in fields 3 to 7, the end group in 8 to 12, and
// precision in 13.
QString TfrmBaseOpt::PanelEntry(const QString& name, const QString& precision) const
{
    return QStringList{QStringLiteral("0"),
                       name,
                       YesNo(spChangeDate_B->Checked()),
                       seDay_B1->GetText(),
                       QString::number(cboDay_B1->ItemIndex()),
                       QString::number(cboDay_B2->ItemIndex()),
                       seDay_B2->GetText(),
                       YesNo(spChangeDate_E->Checked()),
                       seDay_E1->GetText(),
                       QString::number(cboDay_E1->ItemIndex()),
                       QString::number(cboDay_E2->ItemIndex()),
                       seDay_E2->GetText(),
                       precision}
        .join(kFieldSeparator);
}

void TfrmBaseOpt::ShowEntryPanel(bool selectionPanel)
{
    pnSp->SetVisible(selectionPanel);
    pnEdit->SetVisible(!selectionPanel);
}

// Only kind "1" goes to pnEdit; any other first field, an empty one included, is read as a
// selection-panel entry.
void TfrmBaseOpt::LoadDynamicEntry(const QString& entry)
{
    if (FieldOf(entry, 1) == QLatin1String("1")) {
        ShowEntryPanel(false);
        edChangeDate->SetChecked(FieldOf(entry, 3) == QLatin1String("Y"));
        seDay1->SetText(FieldOf(entry, 4));
        cboDay1->SetItemIndex(IndexOf(FieldOf(entry, 5)));
        cboDay2->SetItemIndex(IndexOf(FieldOf(entry, 6)));
        seDay2->SetText(FieldOf(entry, 7));
        // A null sender makes the click handler only set the enabling, with no save.
        edChangeDateClick(nullptr);
        // This chains to seDay1Change, which saves only while armed; SaveDynamicField also returns
        // at once while m_loadingEntry is set.
        cboDay2Change(nullptr);
    } else {
        ShowEntryPanel(true);
        spChangeDate_B->SetChecked(FieldOf(entry, 3) == QLatin1String("Y"));
        seDay_B1->SetText(FieldOf(entry, 4));
        cboDay_B1->SetItemIndex(IndexOf(FieldOf(entry, 5)));
        cboDay_B2->SetItemIndex(IndexOf(FieldOf(entry, 6)));
        seDay_B2->SetText(FieldOf(entry, 7));
        spChangeDate_E->SetChecked(FieldOf(entry, 8) == QLatin1String("Y"));
        seDay_E1->SetText(FieldOf(entry, 9));
        cboDay_E1->SetItemIndex(IndexOf(FieldOf(entry, 10)));
        cboDay_E2->SetItemIndex(IndexOf(FieldOf(entry, 11)));
        seDay_E2->SetText(FieldOf(entry, 12));
        spChangeDate_BClick(nullptr);
        spChangeDate_EClick(nullptr);
        cboDay_B2Change(nullptr);
        cboDay_E2Change(nullptr);
    }
}

void TfrmBaseOpt::cboconditionChange(TObject*)
{
    // Disarmed so that the change events raised when the new entry's day texts are loaded do not
    // save; entering a day box arms it again.
    DynamicFieldArmed = false;
    const int index = cbocondition->ItemIndex();
    // With no item selected, or the list shorter than the combo, nothing is loaded and the preview
    // is left as it was.
    if (index < 0 || index >= DynamicFieldEntries.size())
        return;
    try {
        // Loading the check boxes runs their clicks; the entry is saved once,
        // whole, at the end.
        m_loadingEntry = true;
        LoadDynamicEntry(DynamicFieldEntries[index]);
        m_loadingEntry = false;
        // Rewriting the entry from the loaded controls puts it into its plain 8 or 13 field form
        // and shows its panel.
        SaveDynamicField();
    } catch (const std::exception&) {
        // The flag is cleared so later edits save again; the stored entry stays as it was, though
        // the controls may hold part of it.
        m_loadingEntry = false;
    }
    UpdatePreview();
}

void TfrmBaseOpt::SaveDynamicField()
{
    if (m_loadingEntry)
        return;
    const int index = cbocondition->ItemIndex();
    if (index < 0 || index >= DynamicFieldEntries.size())
        return;
    const QString stored = DynamicFieldEntries[index];
    // Kind, name and precision come from the stored entry, not the controls, so an edit cannot
    // change them; precision sits at field 8 for a single box and 13 for a panel.
    const bool single = FieldOf(stored, 1) == QLatin1String("1");
    const QString name = FieldOf(stored, 2);
    const QString precision = FieldOf(stored, single ? 8 : 13);
    // Positions appended by an earlier submission are not kept.
    DynamicFieldEntries[index] = single ? EditEntry(name, precision) : PanelEntry(name, precision);
    ShowEntryPanel(!single);
    UpdatePreview();
}

void TfrmBaseOpt::edChangeDateClick(TObject* sender)
{
    // The day box and both rule combos follow the check box, and the second day box also needs
    // rule item 0. For example, checked with cboDay2 at index 1 leaves seDay2 disabled.
    for (TWinControl* box : std::initializer_list<TWinControl*>{seDay1, cboDay1, cboDay2})
        box->SetEnabled(edChangeDate->Checked());
    seDay2->SetEnabled(edChangeDate->Checked() && cboDay2->ItemIndex() == 0);
    // Only a click on the box itself saves; calls from LoadDynamicEntry pass null.
    if (sender == edChangeDate)
        SaveDynamicField();
}

void TfrmBaseOpt::spChangeDate_BClick(TObject* sender)
{
    for (TWinControl* box : std::initializer_list<TWinControl*>{seDay_B1, cboDay_B1, cboDay_B2})
        box->SetEnabled(spChangeDate_B->Checked());
    seDay_B2->SetEnabled(spChangeDate_B->Checked() && cboDay_B2->ItemIndex() == 0);
    if (sender == spChangeDate_B)
        SaveDynamicField();
}

void TfrmBaseOpt::spChangeDate_EClick(TObject* sender)
{
    for (TWinControl* box : std::initializer_list<TWinControl*>{seDay_E1, cboDay_E1, cboDay_E2})
        box->SetEnabled(spChangeDate_E->Checked());
    seDay_E2->SetEnabled(spChangeDate_E->Checked() && cboDay_E2->ItemIndex() == 0);
    if (sender == spChangeDate_E)
        SaveDynamicField();
}

// A rule combo enables its day box only for the rule "加/减" (add days).
void TfrmBaseOpt::cboDay2Change(TObject* sender)
{
    seDay2->SetEnabled(edChangeDate->Checked() && cboDay2->ItemIndex() == 0);
    // A rule change saves through the day box handler, so it is kept only while armed.
    seDay1Change(sender);
}

void TfrmBaseOpt::cboDay_B2Change(TObject* sender)
{
    seDay_B2->SetEnabled(spChangeDate_B->Checked() && cboDay_B2->ItemIndex() == 0);
    seDay_B1Change(sender);
}

void TfrmBaseOpt::cboDay_E2Change(TObject* sender)
{
    seDay_E2->SetEnabled(spChangeDate_E->Checked() && cboDay_E2->ItemIndex() == 0);
    // The end rule shares the begin handler, since both only save while armed.
    seDay_B1Change(sender);
}

void TfrmBaseOpt::seDay1Change(TObject*)
{
    if (DynamicFieldArmed)
        SaveDynamicField();
}

void TfrmBaseOpt::seDay_B1Change(TObject*)
{
    if (DynamicFieldArmed)
        SaveDynamicField();
}

void TfrmBaseOpt::seDay1Enter(TObject*)
{
    // Stays set until cbocondition changes, so later rule or day edits on either panel are saved.
    DynamicFieldArmed = true;
}

void TfrmBaseOpt::seDay_B1Enter(TObject*)
{
    DynamicFieldArmed = true;
}

} // namespace qv
