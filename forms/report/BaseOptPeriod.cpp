// The period page: switching the schedule on and off, preparing the page, the
// cycle kinds and ranges with their required fields, the checks made on
// leaving each box, and the cycle setting with the first run date.
#include "forms/report/BaseOpt.h"

#include "controls/ExtPageControl.h"
#include "controls/GSpeedButton.h"
#include "controls/QvRadioButton.h"
#include "controls/QvSpinEdit.h"
#include "controls/SelectPanel.h"
#include "dates/Schedule.h"
#include "env/DateStyle.h"
#include "forms/base/VariantText.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/CheckBox.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/GroupBox.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/TabSheet.h"

namespace qv {

namespace {


// The text of a box read as a whole number, 0 when it is none.
int IntegerOf(const QString& text)
{
    bool ok = false;
    // Text such as "" or "1.5" fails the whole-number parse, so the exit checks treat it the same
    // as 0.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

double RealOf(const QString& text, bool& ok)
{
    // The flag lets callers tell a real 0 from text that is no number.
    return text.trimmed().toDouble(&ok);
}

} // namespace

QString TfrmBaseOpt::CalcFirstRunDate(const QString& start8, const Variant& cycleSetting)
{
    // The shared schedule code takes the 8-digit start date as a standard string.
    return QString::fromStdString(qv::CalcFirstRunDate(start8.toStdString(), cycleSetting));
}

void TfrmBaseOpt::btnPeriodClick(TObject*)
{
    try {
        // The single-row dynamic panel is hidden on every toggle.
        pnEdit->SetVisible(false);
        if (Panel1->CanFocus())
            Panel1->SetFocus();
        // The tab shows and hides with the button state.
        tsPeriodOption->SetTabVisible(btnPeriod->Down());
        if (btnPeriod->Down()) {
            if (PeriodFirstOpen) {
                // On the first opening the form's required fields are kept in OwnRequired, and the
                // cycle panels are put back at their common position.
                OwnRequired = RequiredFields;
                for (TPanel* panel : {pnDay, pnWeek, pnMonth})
                    panel->SetBounds(110, 13, panel->Width(), panel->Height());
            }
            InitPeriodOption();
            pgOption->SetActivePage(tsPeriodOption);
            grpGenTime->SetEnabled(false);
            // The timed choice is made current: its handler is called directly when it is already
            // checked, and otherwise it is checked so that its click runs.
            if (rdoExceptTime->Checked())
                rdoExceptTimeClick(rdoExceptTime);
            else
                rdoExceptTime->SetChecked(true);
            DateCheck(edDate, true);
            // The job date takes the period's start date.
            edDate->SetText(meStartDate->GetText());
            RedeclareRequired();
        } else {
            pgOption->SetActivePage(pgOption->Pages(0));
            grpGenTime->SetEnabled(true);
            // Releasing the button restores the queue choice in the same way and shows the first
            // page again.
            if (!rdoQueue->Checked())
                rdoQueue->SetChecked(true);
            else
                rdoQueueClick(rdoQueue);
            RedeclareRequired();
        }
    } catch (const std::exception&) {
        // A schedule that cannot be prepared leaves the page as it is.
    }
    // The preview is refreshed even when preparing the page failed.
    UpdatePreview();
}

void TfrmBaseOpt::InitPeriodOption()
{
    try {
        // The dynamic fields are disarmed while the page is rebuilt.
        DynamicFieldArmed = false;
        // The array has bounds 1..OptionCount, but at least 1..1, so it exists even when there are
        // no options.
        Variant texts = Variant::Array(1, std::max(OptionCount, 1));
        // Only the options past BaseOptionCount belong to this report; those texts are matched
        // against edit names below.
        const int own = OptionCount - BaseOptionCount;
        try {
            FillOptionTexts(texts, own);
        } catch (const std::exception&) {
        }
        if (PeriodFirstOpen) {
            for (TComboBox* combo : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2, cboDay1, cboDay2, cboDay_B1,
                                     cboDay_B2, cboDay_E1, cboDay_E2})
                combo->SetItemIndex(0);
            for (TQvSpinEdit* box : {meDay, meWeek, meMonth_M1, meMonth_D, meMonth_M2})
                box->SetText(QStringLiteral("1"));

            DynamicFieldEntries.clear();
            cbocondition->Items()->Clear();
            // The base forms' own four date fields close the list; only what
            // comes before them belongs to the report form.
            QStringList dateItems = DateFields.split(QLatin1Char(','));
            // Example: "a,b,c,d,e,f" splits into six names and keeps a and b; with four names or
            // fewer, or an empty string, which splits into one empty item, nothing is kept.
            if (dateItems.size() >= 5)
                dateItems = dateItems.mid(0, dateItems.size() - 4);
            else
                dateItems.clear();
            auto addEntries = [&](const QStringList& names, const QString& precision) {
                for (const QString& item : names) {
                    const QString name = item.trimmed();
                    TComponent* component = name.isEmpty() ? nullptr : FindComponent(name);
                    if (!component)
                        continue;
                    // Any year-month field found switches the first unit combo of both panels to
                    // its second unit, the month.
                    if (precision == QLatin1String("M")) {
                        cboDay_B1->SetItemIndex(1);
                        cboDay1->SetItemIndex(1);
                    }
                    // A select panel contributes its caption; an edit contributes the caption from
                    // each option text whose second element equals its name, so several matching
                    // texts add several entries.
                    if (auto* panel = qobject_cast<TSelectPanel*>(component)) {
                        cbocondition->Items()->Add(panel->Caption());
                        DynamicFieldEntries << PanelEntry(name, precision);
                    } else if (qobject_cast<TEdit*>(component) && own > 0) {
                        for (int k = 1; k <= own && k <= texts.Bounds().High; ++k) {
                            const Variant& label = texts[k];
                            if (!label.IsArray() || label.ElementCount() < 2)
                                continue;
                            if (QString::fromStdString(label[1].ToString()) != name)
                                continue;
                            cbocondition->Items()->Add(QString::fromStdString(label[0].ToString()));
                            DynamicFieldEntries << EditEntry(name, precision);
                        }
                    }
                }
            };
            addEntries(dateItems, QStringLiteral("D"));
            addEntries(YearMonthFields.split(QLatin1Char(','), Qt::SkipEmptyParts), QStringLiteral("M"));
            // With no usable field the whole dynamic-field group is disabled; otherwise the first
            // condition is selected and its handler run.
            if (cbocondition->Items()->Count() == 0) {
                gbDynamicFields->SetEnabled(false);
            } else {
                cbocondition->SetItemIndex(0);
                cboconditionChange(cbocondition);
                gbDynamicFields->SetEnabled(true);
            }
        }
        DateCheck(meStartDate, true);
        // Each opening resets the start date to today, written in the user's date style.
        meStartDate->SetText(UserDateText(QString::fromStdString(DateToDate8(Today()))));
        CycleRequired = QStringLiteral("meDay,meStartDate");
        // On later openings the handler of the checked cycle, and of the checked month form, runs
        // again, so the visible panel and the required fields follow that choice.
        if (!PeriodFirstOpen) {
            if (cbocondition->Items()->Count() > 0)
                cboconditionChange(cbocondition);
            if (rdoEveryday->Checked())
                rdoEverydayClick(rdoEveryday);
            else if (rdoEveryWeek->Checked())
                rdoEveryWeekClick(rdoEveryWeek);
            else if (rdoEveryMonth->Checked()) {
                rdoEveryMonthClick(rdoEveryMonth);
                if (rdomonth_1->Checked())
                    rdomonth_1Click(rdomonth_1);
                else if (rdomonth_2->Checked())
                    rdomonth_2Click(rdomonth_2);
            } else if (rbEveryHour && rbEveryHour->Checked()) {
                rbEveryHourClick(rbEveryHour);
            }
        }
    } catch (const std::exception&) {
        // After a failure the first condition is selected when there is one.
        if (cbocondition->Items()->Count() > 0)
            cbocondition->SetItemIndex(0);
    }
    // The flag is cleared even when preparation failed, so the one-time setup never runs twice.
    PeriodFirstOpen = false;
}

// ---- cycle kinds and ranges ------------------------------------------------------------

void TfrmBaseOpt::ShowCyclePanel(TPanel* shown)
{
    // Every existing cycle panel except the chosen one is hidden; pnEveryHour is null in reduced
    // builds and is skipped.
    for (TPanel* panel : {pnDay, pnWeek, pnMonth, pnEveryHour})
        if (panel)
            panel->SetVisible(panel == shown);
    if (shown && shown == pnEveryHour) {
        pnEveryHour->SetBounds(103, 70, pnEveryHour->Width(), pnEveryHour->Height());
        // While the hourly panel shows, pnDay is moved to 76,12; any other choice puts the shown
        // panel back at 110,13.
        pnDay->SetBounds(76, 12, pnDay->Width(), pnDay->Height());
    } else if (shown) {
        shown->SetBounds(110, 13, shown->Width(), shown->Height());
    }
}

void TfrmBaseOpt::SetCycleRequired(const QString& names)
{
    // Every cycle list names the start date as well as the cycle's own interval boxes.
    CycleRequired = names;
    RedeclareRequired();
    UpdatePreview();
}

void TfrmBaseOpt::rdoEverydayClick(TObject*)
{
    ShowCyclePanel(pnDay);
    SetCycleRequired(QStringLiteral("meDay,meStartDate"));
}

void TfrmBaseOpt::rdoEveryWeekClick(TObject*)
{
    ShowCyclePanel(pnWeek);
    SetCycleRequired(QStringLiteral("meWeek,meStartDate"));
}

void TfrmBaseOpt::rdoEveryMonthClick(TObject*)
{
    ShowCyclePanel(pnMonth);
    SetCycleRequired(QStringLiteral("meMonth_M1,meMonth_D,meStartDate"));
}

void TfrmBaseOpt::rdomonth_1Click(TObject*)
{
    SetCycleRequired(QStringLiteral("meMonth_M1,meMonth_D,meStartDate"));
}

void TfrmBaseOpt::rdomonth_2Click(TObject*)
{
    SetCycleRequired(QStringLiteral("meMonth_M2,meStartDate"));
}

void TfrmBaseOpt::rbEveryHourClick(TObject*)
{
    ShowCyclePanel(pnEveryHour);
    SetCycleRequired(QStringLiteral("edEveryHour,meStartDate"));
}

void TfrmBaseOpt::rbCycleRang_1Click(TObject*)
{
    // No end needs no field; the other two ends each require their own box.
    RangeRequired.clear();
    RedeclareRequired();
    UpdatePreview();
}

void TfrmBaseOpt::rbCycleRang_2Click(TObject*)
{
    RangeRequired = QStringLiteral("meCycleRang_2");
    RedeclareRequired();
    UpdatePreview();
}

void TfrmBaseOpt::rbCycleRang_3Click(TObject*)
{
    RangeRequired = QStringLiteral("meEndDate");
    RedeclareRequired();
    UpdatePreview();
}

void TfrmBaseOpt::meCycleRang_2Change(TObject*)
{
    if (!rbCycleRang_2->Checked())
        rbCycleRang_2->SetChecked(true);
    UpdatePreview();
}

void TfrmBaseOpt::meEndDateChange(TObject*)
{
    // Entering the box gives it the date mask, which changes its text too:
    // only a date being typed chooses the end date.
    if (!Date8Of(meEndDate->GetText()).isEmpty() && !rbCycleRang_3->Checked())
        rbCycleRang_3->SetChecked(true);
    UpdatePreview();
}

// ---- checks on leaving a box --------------------------------------------------------

void TfrmBaseOpt::meDayExit(TObject* sender)
{
    auto* box = qobject_cast<TWinControl*>(sender);
    // Only a zero reading is replaced, so empty or unreadable text becomes "1" while any other
    // number is left as it is.
    if (box && IntegerOf(box->GetText()) == 0)
        box->SetText(QStringLiteral("1"));
}

void TfrmBaseOpt::meMonth_DExit(TObject*)
{
    const int day = IntegerOf(meMonth_D->GetText());
    // Example: 0 becomes 1 and 45 becomes 31; days 1..31 are kept.
    if (day == 0)
        meMonth_D->SetText(QStringLiteral("1"));
    else if (day >= 32)
        meMonth_D->SetText(QStringLiteral("31"));
}

void TfrmBaseOpt::sePeriodHourExit(TObject* sender)
{
    auto* box = qobject_cast<TWinControl*>(sender);
    // Empty or unreadable text is written back as "0", and so is "00".
    if (box && IntegerOf(box->GetText()) == 0)
        box->SetText(QStringLiteral("0"));
}

void TfrmBaseOpt::seDay_B1Exit(TObject* sender)
{
    sePeriodHourExit(sender);
}

void TfrmBaseOpt::edEveryHourExit(TObject*)
{
    bool ok = false;
    const double hours = RealOf(edEveryHour->GetText(), ok);
    // "0.5" is kept, while "0", "abc" and "" become "1".
    if (!ok || hours == 0)
        edEveryHour->SetText(QStringLiteral("1"));
}

void TfrmBaseOpt::edEveryHourKeyPress(TObject*, QChar& key)
{
    const QString text = edEveryHour->GetText();
    // Backspace, character 8, is always allowed, and a point only when the text is not empty and
    // holds no point yet, so "1.5" can be typed but ".5" cannot; a rejected key is cleared to the
    // null character.
    const bool accepted = key.isDigit() || key == QChar(8) ||
                          (key == QLatin1Char('.') && !text.isEmpty() && !text.contains(QLatin1Char('.')));
    if (!accepted)
        key = QChar();
}

bool TfrmBaseOpt::LeavingForAnotherEnd() const
{
    const TWinControl* reached = ActiveControl();
    // True when focus landed on one of the other two end choices or on the repeat count.
    return reached &&
           (reached == rbCycleRang_1 || reached == rbCycleRang_2 || reached == meCycleRang_2);
}

bool TfrmBaseOpt::EndDateBeforeStart()
{
    if (!rbCycleRang_3->Checked())
        return false;
    // Compared as days: the 8-digit form sorts as the dates do, which the
    // text in a month-first or day-first style does not.
    const QString end = Date8Of(meEndDate->GetText());
    const QString start = Date8Of(meStartDate->GetText());
    // When either date cannot be read, no order is reported.
    if (!IsReadableDate8(end) || !IsReadableDate8(start))
        return false;
    return end < start;
}

void TfrmBaseOpt::ShowEndBeforeStart()
{
    // The message is a semicolon-separated text: a kind code, a message number, then the end-date
    // caption and the start-date caption.
    ShowMessages(QStringLiteral("E;100082;") + rbCycleRang_3->Caption() + QLatin1Char(';') +
                 lblPeriod11->Caption());
}

void TfrmBaseOpt::meEndDateExit(TObject*)
{
    // The flag is cleared on every exit and set only after a failed check has put focus back on
    // the end date.
    CheckFailed = false;
    // The end date is not in use once another end is chosen.
    if (LeavingForAnotherEnd() || !EndDateBeforeStart())
        return;
    ShowEndBeforeStart();
    // Focusing the box may run another field's exit check first.
    meEndDate->SetFocus();
    CheckFailed = true;
}

void TfrmBaseOpt::tsPeriodOptionShow(TObject*)
{
    // Room for the whole page, the schedule preview included.
    if (Height() < 560)
        SetHeight(560);
    if (Width() < 660)
        SetWidth(660);
}

void TfrmBaseOpt::pgOptionChange(TObject* sender)
{
    TfrmBaseGene::pgOptionChange(sender);
    if (!btnPeriod->Down())
        return;
    MakeCycleSetting();
    const QString first = CalcFirstRunDate(Date8Of(meStartDate->GetText()), CycleSetting);
    DateCheck(edDate, true);
    // The kind is read only when the setting is a non-empty array with a value in element 0; kind
    // 3 is the hourly cycle.
    const bool hourly = CycleSetting.IsArray() && CycleSetting.ElementCount() > 0 && !CycleSetting[0].IsEmpty() &&
                        CycleSetting[0].ToInt() == 3;
    if (!hourly) {
        edDate->SetText(UserDateText(first));
        // For every other kind the job date and time take the first computed run and the period's
        // hour and minute.
        edHour->SetText(sePeriodHour->GetText());
        edMin->SetText(sePeriodMin->GetText());
    } else {
        const double now = Now();
        const TimeParts time = DecodeTime(now);
        edDate->SetText(UserDateText(QString::fromStdString(DateToDate8(now))));
        // An hourly job runs from now: today's date and the current hour and minute, padded to two
        // digits, so 7 becomes "07".
        edHour->SetText(QStringLiteral("%1").arg(time.Hour, 2, 10, QLatin1Char('0')));
        edMin->SetText(QStringLiteral("%1").arg(time.Minute, 2, 10, QLatin1Char('0')));
    }
}

void TfrmBaseOpt::MakeCycleSetting()
{
    // The setting has elements 0..1: the kind in 0 (0 daily, 1 weekly, 2 monthly, 3 hourly) and
    // its parameters in 1.
    Variant setting = Variant::Array(0, 1);
    if (rdoEveryday->Checked()) {
        setting[0] = 0;
        setting[1] = Text(meDay->GetText());
    } else if (rdoEveryWeek->Checked()) {
        setting[0] = 1;
        // Weekly parameters are the week interval and the weekday index.
        setting[1] = Variant::ArrayOf({Text(meWeek->GetText()), Variant(cboDayofWeek->ItemIndex())});
    } else if (rdoEveryMonth->Checked() && rdomonth_1->Checked()) {
        setting[0] = 2;
        // The monthly day form is marked 0 and stores months and day; the nth-weekday form is
        // marked 1 and stores months, the ordinal index and the weekday index.
        setting[1] = Variant::ArrayOf({Variant(0), Text(meMonth_M1->GetText()), Text(meMonth_D->GetText())});
    } else if (rdoEveryMonth->Checked() && rdomonth_2->Checked()) {
        setting[0] = 2;
        setting[1] = Variant::ArrayOf({Variant(1), Text(meMonth_M2->GetText()), Variant(cbo1Month_M2->ItemIndex()),
                                       Variant(cbo2Month_M2->ItemIndex())});
    } else if (rbEveryHour && rbEveryHour->Checked()) {
        setting[0] = 3;
        bool ok = false;
        const double hours = RealOf(edEveryHour->GetText(), ok);
        // A text that is no number leaves the parameter empty.
        if (ok)
            setting[1] = hours;
    }
    // When no choice matches, both elements are left as Variant::Array made them.
    CycleSetting = setting;
}

} // namespace qv
