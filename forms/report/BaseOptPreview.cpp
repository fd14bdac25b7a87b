// The schedule preview on the period page: the next runs of the schedule as
// edited, and for the dynamic field chosen in cbocondition the dates it takes
// at each of them, evaluated as the job request evaluates them. It adds
// nothing to the request or to a saved scheme.
#include "forms/report/BaseOpt.h"

#include "controls/QvRadioButton.h"
#include "controls/QvSpinEdit.h"
#include "controls/SelectPanel.h"
#include "dates/RelativeDate.h"
#include "dates/Schedule.h"
#include "env/DateStyle.h"
#include "forms/base/VariantText.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/MaskEdit.h"

namespace qv {

namespace {

// The number of upcoming runs the preview asks for and lists.
constexpr int kPreviewRuns = 5;
// Fields of a dynamic-field entry are separated by the character with code 3: field 0 chooses how
// many fields are kept, and field 1 names the component that holds the value.
const QChar kFieldSeparator(3);


} // namespace

// Evaluates one dynamic-field entry at the run day runDate8 through EvaluateList, the same routine
// the request uses, and returns the date text shown in the preview row's sub-item.
QString TfrmBaseOpt::DynamicDatesAt(const QString& entry, const std::string& runDate8, const Variant& settings)
{
    const QString name = entry.section(kFieldSeparator, 1, 1);
    TComponent* component = FindComponent(name);
    // The field's current value, as the request carries it at position 1.
    Variant value;
    // A select panel yields a three-element array: a marker, then its normalised begin and end
    // dates. Any other windowed control yields its normalised text. Any other component leaves the
    // value empty.
    if (auto* panel = qobject_cast<TSelectPanel*>(component))
        value = Variant::ArrayOf({Variant("\x04"), Variant(NormaliseDate(panel->BeginEdit()->GetText()).toStdString()),
                                  Variant(NormaliseDate(panel->EndEdit()->GetText()).toStdString())});
    else if (auto* control = qobject_cast<TWinControl*>(component))
        value = Variant(NormaliseDate(control->GetText()).toStdString());
    const QStringList fields = entry.split(kFieldSeparator);
    // When field 0 is "1", the first 8 fields are kept; otherwise the first 13 are. Then "1" is
    // appended. For example, a 10-field entry starting with "1" becomes its first 8 fields plus a
    // ninth field "1".
    const int precisionField = fields.value(0) == QLatin1String("1") ? 8 : 13;
    const QString placed = QStringList(fields.mid(0, precisionField)).join(kFieldSeparator) + kFieldSeparator +
                           QStringLiteral("1");
    const Variant list = Variant::ArrayOf({Variant(1), Variant(placed.toStdString())});
    // The value goes into a one-element array with low bound 1, so it sits at position 1. The
    // outer array, also low bound 1, holds that array, the settings and the list, in that order.
    const Variant evaluated =
        EvaluateList(Variant::ArrayOf({Variant::ArrayOf({value}, 1), settings, list}, 1), runDate8);
    // A non-array result means nothing could be evaluated, and the cell stays blank.
    if (!evaluated.IsArray())
        return {};
    const Variant& result = evaluated[1];
    // A three-element result is a range: its elements 1 and 2 are shown as "begin ~ end". Anything
    // else is shown as a single date.
    if (result.IsArray() && result.ElementCount() == 3)
        return UserDateText(TextOrEmpty(result[1])) + QStringLiteral(" ~ ") + UserDateText(TextOrEmpty(result[2]));
    return UserDateText(TextOrEmpty(result));
}

void TfrmBaseOpt::UpdatePreview()
{
    // Nothing is drawn while the form is loading, or before the list view exists.
    if (!lstPreview || IsLoading())
        return;
    try {
        lstPreview->Items()->BeginUpdate();
        lstPreview->Items()->Clear();
        // MakeCycleSetting writes the edited schedule into CycleSetting. The old value is put back
        // afterwards, so the preview leaves the form's setting unchanged.
        const Variant savedSetting = CycleSetting;
        MakeCycleSetting();
        const Variant cycle = CycleSetting;
        CycleSetting = savedSetting;
        const Variant range = CycleRange();
        // A cycle whose element 0 is 3 counts from now. Any other cycle counts from the start date
        // plus the period hour and minute; an invalid start date counts as 0 before the time is
        // added.
        const bool hourly = cycle[0].Type() != VarType::Empty && cycle[0].ToInt() == 3;
        double start = Now();
        if (!hourly) {
            const QString start8 = NormaliseDate(meStartDate->GetText());
            start = IsValidDate8(start8.toStdString()) ? Date8ToDate(start8.toStdString()) : 0;
            start += EncodeTime(sePeriodHour->Value(), sePeriodMin->Value(), 0);
        }
        const std::vector<double> runs = start > 0 ? NextRunDates(start, cycle, range, kPreviewRuns) : std::vector<double>{};
        const int dynamic = cbocondition->ItemIndex();
        // An entry is used only when the combo's index is inside DynamicFieldEntries. An empty
        // entry adds no sub-items.
        const QString entry = dynamic >= 0 && dynamic < DynamicFieldEntries.size() ? DynamicFieldEntries[dynamic] : QString();
        const Variant settings = Variant::ArrayOf({Variant("Y"), Variant(""), cycle, range});
        for (double run : runs) {
            TListItem* item = lstPreview->Items()->Add();
            const std::string day8 = DateToDate8(run);
            const TimeParts time = DecodeTime(run);
            // The caption is the user's date text plus a zero-padded time. For example, a run at
            // 9:05 reads "<date> 09:05".
            item->SetCaption(UserDateText(QString::fromStdString(day8)) +
                             QStringLiteral(" %1:%2")
                                 .arg(time.Hour, 2, 10, QLatin1Char('0'))
                                 .arg(time.Minute, 2, 10, QLatin1Char('0')));
            if (!entry.isEmpty())
                item->AddSubItem(DynamicDatesAt(entry, day8, settings));
        }
        // When there are no runs, one row says so, so the list is never left empty.
        if (runs.empty()) {
            TListItem* item = lstPreview->Items()->Add();
            item->SetCaption(LocalText(QStringLiteral("TfrmBaseOpt"), QStringLiteral("sNoFurtherRun"),
                                       QStringLiteral("此设置没有后续运行")));
        }
        lstPreview->Items()->EndUpdate();
    } catch (const std::exception&) {
        // EndUpdate also runs on failure, so the list view is not left in update mode. Rows added
        // before the error stay in the list.
        lstPreview->Items()->EndUpdate();
    }
}

} // namespace qv
