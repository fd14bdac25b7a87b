// When the report is produced: the three generation modes, the required
// fields they and the schedule declare, the environment elements 9 to 12 with
// the start moment, and the periodic parts of the job request.
#include "forms/report/BaseOpt.h"

#include "controls/BitCheckBox.h"
#include "controls/ExtPageControl.h"
#include "controls/GSpeedButton.h"
#include "controls/QvRadioButton.h"
#include "controls/QvSpinEdit.h"
#include "dates/RelativeDate.h"
#include "dates/Schedule.h"
#include "env/DateStyle.h"
#include "forms/base/HostServices.h"
#include "forms/base/VariantText.h"
#include "forms/report/NotifyRule.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/SpeedButton.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/TabSheet.h"

namespace qv {

namespace {


// The value of a time box: a whole number within 0..max, or false.
bool ReadTimePart(const QString& text, int max, int& value)
{
    // The value is written even when the result is false. "07" gives 7; "24" with max 23, or empty
    // text, gives false.
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok && value >= 0 && value <= max;
}

// Each non-empty part followed by a comma before the next.
QString JoinRequired(const QStringList& parts)
{
    // {"a", "", "b"} gives "a,b".
    QStringList present;
    for (const QString& part : parts)
        if (!part.isEmpty())
            present << part;
    return present.join(QLatin1Char(','));
}

} // namespace

void TfrmBaseOpt::rdoQueueClick(TObject*)
{
    // In queue mode the time panel is off and the generation time declares no required field.
    pnlTime->SetEnabled(false);
    GenTimeRequired.clear();
    RedeclareRequired();
}

void TfrmBaseOpt::rdoExceptTimeClick(TObject*)
{
    pnlTime->SetEnabled(true);
    GenTimeRequired = QStringLiteral("edDate");
    RedeclareRequired();
}

void TfrmBaseOpt::RedeclareRequired()
{
    // True only for the duration of the SetRequiredFields call made here.
    RequiredFromOptionPage = true;
    // For example, with OwnRequired empty, CycleRequired "meDay", RangeRequired empty and
    // GenTimeRequired "edDate", the list is "meDay,edDate".
    if (btnPeriod->Down())
        SetRequiredFields(JoinRequired({OwnRequired, CycleRequired, RangeRequired, GenTimeRequired}));
    else
        SetRequiredFields(GenTimeRequired);
    RequiredFromOptionPage = false;
}

QString TfrmBaseOpt::Date8Of(const QString& text)
{
    return NormaliseDate(text);
}

QString TfrmBaseOpt::UserDateText(const QString& day8)
{
    // An empty day stays empty rather than being formatted from a zero date.
    if (day8.isEmpty())
        return {};
    return QString::fromStdString(
        FormatDateStyle(DateFormatType(), DateSeparator().toStdString(), Date8ToDate(day8.toStdString())));
}

bool TfrmBaseOpt::IsReadableDate8(const QString& day8)
{
    return day8.size() == 8 && IsValidDate8(day8.toStdString());
}

TWinControl* TfrmBaseOpt::UnreadableDateField()
{
    auto unreadable = [this](TMaskEdit* field) {
        return !IsReadableDate8(Date8Of(field->GetText()));
    };
    // With the schedule on, the start date is always checked and the end date only under the third
    // range option; edDate is not looked at. Otherwise only edDate is checked, and only in
    // set-moment mode.
    if (btnPeriod->Down()) {
        if (unreadable(meStartDate))
            return meStartDate;
        if (rbCycleRang_3->Checked() && unreadable(meEndDate))
            return meEndDate;
        return nullptr;
    }
    return rdoExceptTime->Checked() && unreadable(edDate) ? edDate : nullptr;
}

void TfrmBaseOpt::FocusField(TWinControl* field)
{
    // The page changes only when the field lies on a page that is not already active.
    if (TTabSheet* page = PageOf(field); page && pgOption->ActivePage() != page)
        pgOption->SetActivePage(page);
    if (field->CanFocus())
        field->SetFocus();
}

bool TfrmBaseOpt::StartMoment(double& moment)
{
    // Nothing on the form changes unless the moment can be read.
    double date = 0;
    QString first;
    QString hourText = edHour->GetText(), minuteText = edMin->GetText(),
            secondText = edSec->GetText();
    const bool periodic = btnPeriod->Down();
    bool hourly = false;
    if (periodic) {
        // CycleSetting is rebuilt first so the first run follows the period page as it stands now.
        MakeCycleSetting();
        first = CalcFirstRunDate(Date8Of(meStartDate->GetText()), CycleSetting);
        // No first run gives date 0, which fails the check below unless the cycle is hourly.
        date = first.isEmpty() ? 0 : Date8ToDate(first.toStdString());
        hourText = sePeriodHour->GetText();
        minuteText = sePeriodMin->GetText();
        // A periodic run time has no seconds, so they are fixed at "00".
        secondText = QStringLiteral("00");
        // An hourly job starts at the moment it is submitted.
        hourly = CycleSetting.IsArray() && CycleSetting.ElementCount() > 0 &&
                 !CycleSetting[0].IsEmpty() && CycleSetting[0].ToInt() == 3;
    } else {
        date = ParseDateStyle(edDate->GetText().toStdString(), DateFormatType(), DateSeparator().toStdString());
    }
    int hour = 0, minute = 0, second = 0;
    // An hourly cycle skips every date and time check.
    if (!hourly && (date <= 0 || !ReadTimePart(hourText, 23, hour) ||
                    !ReadTimePart(minuteText, 59, minute) || !ReadTimePart(secondText, 59, second)))
        return false;
    // Only after a successful read are FirstRunDate and the generation time boxes changed; the
    // boxes then take the period page's time.
    if (periodic) {
        FirstRunDate = first;
        edHour->SetText(hourText);
        edMin->SetText(minuteText);
        edSec->SetText(secondText);
    }
    moment = hourly ? Now() : date + EncodeTime(hour, minute, second);
    return true;
}

bool TfrmBaseOpt::FillEnvSettings(Variant& env, int count)
{
    // If the base fails, none of the elements 9 to 12 is set here.
    bool result = TfrmBaseGene::FillEnvSettings(env, count);
    if (!result)
        return false;
    if (btnPeriod->Down())
        env[9] = Text(ProgramKind.toLower());
    env[11] = Variant::FromDate(Now());
    // Element 10 is 0 for the queue, 1 for real time and 2 for a set moment, and it falls back to
    // 0 on each failure below.
    if (rdoQueue->Checked()) {
        env[10] = 0;
    } else if (rdoRealTime->Checked()) {
        env[10] = 1;
    } else {
        env[10] = 2;
        // A date that cannot be read is the field's fault: its own message,
        // and the user is taken to it.
        if (TWinControl* field = UnreadableDateField()) {
            env[10] = 0;
            ShowMessages(QStringLiteral("E;000005"));
            FocusField(field);
            return false;
        }
        if (btnPeriod->Down() && EndDateBeforeStart()) {
            env[10] = 0;
            ShowEndBeforeStart();
            FocusField(meEndDate);
            return false;
        }
        double moment = 0;
        bool read = false;
        // An exception while reading counts the same as an unreadable moment.
        try {
            read = StartMoment(moment);
        } catch (const std::exception&) {
            read = false;
        }
        if (read) {
            env[11] = Variant::FromDate(moment);
        } else {
            env[10] = 0;
            QString texts;
            // If the extra texts cannot be looked up, they stay empty and the message is still
            // shown.
            try {
                texts = MessageText(QStringLiteral("I"), QStringLiteral("000009")) +
                        MessageText(QStringLiteral("I"), QStringLiteral("000010"));
            } catch (const std::exception&) {
            }
            ShowMessages(QStringLiteral("E;000005;") + texts);
            result = false;
        }
    }
    // chkNotify is tested for null because it may never be made; then the element is empty.
    env[12] = Text(chkNotify && chkNotify->Checked()
                       ? ReceiversWithNotifyRule(NotifyReceivers, edNotifyRule->Text())
                       : QString());
    return result;
}

// ---- the periodic parts of the request --------------------------------------------

Variant TfrmBaseOpt::CycleRange()
{
    // The range is [start, 1, count] under the second option, [start, 2, end] under the third and
    // [start, 0] otherwise; start is empty when the date cannot be read.
    const Variant start = Text(Date8Of(meStartDate->GetText()));
    if (rbCycleRang_2->Checked())
        return Variant::ArrayOf({start, 1, Text(meCycleRang_2->GetText())});
    if (rbCycleRang_3->Checked())
        return Variant::ArrayOf({start, 2, Text(Date8Of(meEndDate->GetText()))});
    return Variant::ArrayOf({start, 0});
}

Variant TfrmBaseOpt::PeriodicSettings()
{
    // Hour 7 and minute 5 give "07:05".
    const QString runTime = QStringLiteral("%1:%2")
                                .arg(sePeriodHour->Value(), 2, 10, QLatin1Char('0'))
                                .arg(sePeriodMin->Value(), 2, 10, QLatin1Char('0'));
    // CycleSetting is used as MakeCycleSetting last left it; it is not rebuilt here.
    return Variant::ArrayOf({Variant("Y"), Text(runTime), CycleSetting, CycleRange()});
}

QString TfrmBaseOpt::UnworkableDynamicField(const std::vector<std::string>& entries,
                                            const Variant& values, const Variant& settings,
                                            const std::string& runDate)
{
    // Each entry is evaluated alone, and the first that fails is named by the cbocondition caption
    // at the same index, so the entries must keep the combo's order.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Variant one = MakeDateConditionList({entries[k]});
        if (!EvaluateList(Variant::ArrayOf({values, settings, one}, 1), runDate).IsArray())
            return cbocondition->Items()->Strings(int(k));
    }
    return {};
}

bool TfrmBaseOpt::BuildConditions()
{
    // A build that fails leaves the generation time as the user saw it.
    const QString hour = edHour->GetText(), minute = edMin->GetText(), second = edSec->GetText();
    const QString firstRun = FirstRunDate;
    if (BuildRequest())
        return true;
    edHour->SetText(hour);
    edMin->SetText(minute);
    edSec->SetText(second);
    FirstRunDate = firstRun;
    return false;
}

bool TfrmBaseOpt::BuildRequest()
{
    if (!TfrmBaseGene::BuildConditions())
        return false;
    // Without the schedule, the base conditions are the whole request.
    if (!btnPeriod->Down())
        return true;
    try {
        const Variant settings = PeriodicSettings();
        // Each entry learns the positions of its field in sOption; the
        // positions stay on the form's entries once the job is built (a
        // later submission appends them again).
        std::vector<std::string> entries;
        for (const QString& entry : std::as_const(DynamicFieldEntries))
            entries.push_back(entry.toStdString());
        // The positions are appended to the entries in place.
        AppendValuePositions(entries, Conditions[1]);
        const Variant dynamicFields = MakeDateConditionList(entries);

        // An hourly job has no first run date: its dates move from the day
        // it is submitted.
        const std::string runDate =
            FirstRunDate.isEmpty() ? DateToDate8(Today()) : FirstRunDate.toStdString();
        const Variant evaluated = EvaluateList(Variant::ArrayOf({Conditions[2], settings, dynamicFields}, 1), runDate);
        // A result that is not an array means evaluation failed; a field that fails on its own is
        // named, and otherwise a general message is shown.
        if (!evaluated.IsArray()) {
            const QString field = UnworkableDynamicField(entries, Conditions[2], settings, runDate);
            if (field.isEmpty())
                ShowMessages(QStringLiteral("E;000030;") +
                             LocalText(QStringLiteral("TfrmBaseGene"), QStringLiteral("sOptionInf"),
                                       QStringLiteral("选择条件信息")));
            else
                ShowMessages(QStringLiteral("E;100083;") + field);
            return false;
        }
        // Bounded by both sizes in case the two lists differ in length.
        for (std::size_t k = 0; k < entries.size() && k < std::size_t(DynamicFieldEntries.size());
             ++k)
            DynamicFieldEntries[qsizetype(k)] = QString::fromStdString(entries[k]);
        // The evaluated values replace element 2, and the request grows to five elements, with
        // settings at 3 and the dynamic list at 4; Conditions is replaced only when this step is
        // reached.
        Variant request = Conditions;
        request[2] = evaluated;
        request.RedimHigh(4);
        request[3] = settings;
        request[4] = dynamicFields;
        Conditions = request;
    } catch (const std::exception& e) {
        // Any exception from these steps is shown with its own text, and the build fails.
        ShowMessages(QStringLiteral("E;000030;") + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

} // namespace qv
