// The components of the job-option layer as the form designer lays them out:
// the generation time and the notification on the system page, the period
// button, the OK menu, and the period page with its cycle, its range, the
// dynamic date fields and the schedule preview.
#include "forms/report/BaseOpt.h"

#include "controls/BitCheckBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPageControl.h"
#include "controls/F2Button.h"
#include "controls/GSpeedButton.h"
#include "controls/QvRadioButton.h"
#include "controls/QvSpinEdit.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/CheckBox.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/GroupBox.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/SpeedButton.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/TabSheet.h"

#include <type_traits>

namespace qv {

namespace {

template <typename T>
T* Make(TComponent* owner, const char* name, TWinControl* parent)
{
    auto* component = new T(owner);
    // The name is set from Latin-1 because every name passed here is a plain identifier, and it is
    // the same spelling that FindComponent in InitPeriodOption and the comma-separated
    // required-field lists such as "meDay,meStartDate" refer to.
    component->SetName(QString::fromLatin1(name));
    // SetParent is reached only for types derived from TControl, and only when a parent is given,
    // so menus, popup menus and menu items can be made with a null parent; if constexpr keeps the
    // call from being compiled for types that have no SetParent.
    if constexpr (std::is_base_of_v<TControl, T>) {
        if (parent)
            component->SetParent(parent);
    }
    return component;
}

// The caption is read as UTF-8 because the captions are Chinese literals; only the position is
// set, so the label keeps its own default size.
TLabel* MakeLabel(TComponent* owner, const char* name, TWinControl* parent, const char* caption, int left, int top)
{
    TLabel* label = Make<TLabel>(owner, name, parent);
    label->SetCaption(QString::fromUtf8(caption));
    label->SetLeft(left);
    label->SetTop(top);
    return label;
}

TQvSpinEdit* MakeSpin(TComponent* owner, const char* name, TWinControl* parent, int left, int top, int width,
                      int min, int max, int value, int maxLength)
{
    TQvSpinEdit* spin = Make<TQvSpinEdit>(owner, name, parent);
    // Every spin edit is 21 pixels high, and its value is set only after its range. maxLength
    // bounds the typed characters: two for hours 0..23, three for the dynamic-field counts
    // -99..99, which leaves room for the minus sign, and four for -999..999.
    spin->SetBounds(left, top, width, 21);
    spin->SetMinValue(min);
    spin->SetMaxValue(max);
    spin->SetValue(value);
    spin->SetMaxLength(maxLength);
    return spin;
}

TQvRadioButton* MakeRadio(TComponent* owner, const char* name, TWinControl* parent, const char* caption, int left,
                          int top, int width)
{
    TQvRadioButton* radio = Make<TQvRadioButton>(owner, name, parent);
    radio->SetCaption(QString::fromUtf8(caption));
    // Every radio button is 17 pixels high; only the width varies, from 36 for the month rows to
    // 200 for the generation-time choices.
    radio->SetBounds(left, top, width, 17);
    return radio;
}

TComboBox* MakeList(TComponent* owner, const char* name, TWinControl* parent, int left, int top, int width,
                    std::initializer_list<const char*> items)
{
    TComboBox* combo = Make<TComboBox>(owner, name, parent);
    // The drop-down list style allows only the listed items to be chosen.
    combo->SetStyle(csDropDownList);
    combo->SetBounds(left, top, width, 21);
    for (const char* item : items)
        combo->Items()->Add(QString::fromUtf8(item));
    // The first item is preselected when there is one; an empty list, as cbocondition is built,
    // keeps no selection until InitPeriodOption fills it.
    if (combo->Items()->Count() > 0)
        combo->SetItemIndex(0);
    return combo;
}

TPanel* MakePanel(TComponent* owner, const char* name, TWinControl* parent, int left, int top, int width, int height)
{
    TPanel* panel = Make<TPanel>(owner, name, parent);
    // A borderless, caption-less panel groups controls so they can be shown, hidden, moved or
    // disabled together, as pnlTime and the cycle panels are.
    panel->SetBevelOuter(bvNone);
    panel->SetCaption(QString());
    panel->SetBounds(left, top, width, height);
    return panel;
}

TMaskEdit* MakeDateEdit(TComponent* owner, const char* name, TWinControl* parent, int left, int top)
{
    TMaskEdit* edit = Make<TMaskEdit>(owner, name, parent);
    // Date edits are 85 by 21, and the hint names the F2 key that the bound date button answers
    // to.
    edit->SetBounds(left, top, 85, 21);
    edit->SetHint(QStringLiteral("[F2]日期快手"));
    return edit;
}

TF2Button* MakeDateButton(TComponent* owner, const char* name, TWinControl* parent, TWinControl* edit)
{
    TF2Button* button = Make<TF2Button>(owner, name, parent);
    // No bounds are set here; the button is bound to its edit through SetF2Control and placed by
    // its auto-align, which ArrangeSystemPage toggles to place it again.
    button->SetGlyphIndex(9);
    button->SetHint(QStringLiteral("日期快手"));
    button->SetF2Control(edit);
    return button;
}

// Seven day names beginning with Sunday. The position of a name is the index MakeCycleSetting
// stores for the weekly cycle and the month's nth-weekday form, so reordering them changes what a
// stored index means to CalcFirstRunDate.
const std::initializer_list<const char*> kWeekdays = {"星期日", "星期一", "星期二", "星期三",
                                                        "星期四", "星期五", "星期六"};

} // namespace

// tsOption2, Panel1 and pgOption must already exist, since they are used as parents and as the
// page control; the period page is built last, from here.
void TfrmBaseOpt::CreateOptionComponents()
{
    // Generation time.
    grpGenTime = Make<TGroupBox>(this, "grpGenTime", tsOption2);
    grpGenTime->SetCaption(QStringLiteral("生成时间"));
    grpGenTime->SetBounds(8, 41, 220, 115);
    // The three generation-time choices are stacked at tops 12, 28 and 43 inside the group, with
    // the time panel below them at 60.
    rdoRealTime = MakeRadio(this, "rdoRealTime", grpGenTime, "实时生成信息", 5, 12, 200);
    rdoRealTime->SetHint(QStringLiteral("信息需要立即生成"));
    rdoQueue = MakeRadio(this, "rdoQueue", grpGenTime, "放入工作队列", 5, 28, 200);
    rdoQueue->SetHint(QStringLiteral("排入工作队列等候运行"));
    rdoExceptTime = MakeRadio(this, "rdoExceptTime", grpGenTime, "在下列时间生成信息", 5, 43, 200);
    rdoExceptTime->SetHint(QStringLiteral("按设置时间生成报表"));
    pnlTime = MakePanel(this, "pnlTime", grpGenTime, 15, 60, 200, 50);
    // The panel starts disabled, so its date and time boxes take no input until something enables
    // the panel.
    pnlTime->SetEnabled(false);
    edDate = MakeDateEdit(this, "edDate", pnlTime, 1, 1);
    btnDate = MakeDateButton(this, "btnDate", pnlTime, edDate);
    // Hour 0..23 and minute and second 0..59, each limited to two digits and starting at 0.
    edHour = MakeSpin(this, "edHour", pnlTime, 1, 27, 34, 0, 23, 0, 2);
    edHour->SetHint(QStringLiteral("时间: 时"));
    edMin = MakeSpin(this, "edMin", pnlTime, 64, 27, 34, 0, 59, 0, 2);
    edMin->SetHint(QStringLiteral("时间: 分"));
    edSec = MakeSpin(this, "edSec", pnlTime, 130, 27, 34, 0, 59, 0, 2);
    edSec->SetHint(QStringLiteral("时间: 秒"));
    lalHour = MakeLabel(this, "lalHour", pnlTime, "时", 36, 32);
    lblMin = MakeLabel(this, "lblMin", pnlTime, "分", 100, 32);
    lblSec = MakeLabel(this, "lblSec", pnlTime, "秒", 165, 32);
    // The default choice is checked with clicks suppressed so that setting it fires no click
    // handler; the same three steps set the default of each radio group below.
    rdoQueue->SetClicksDisabled(true);
    rdoQueue->SetChecked(true);
    rdoQueue->SetClicksDisabled(false);
    rdoQueue->OnClick = [this](TObject* sender) { rdoQueueClick(sender); };
    // Real-time generation shares rdoQueueClick with the queue choice; only the timed choice has a
    // handler of its own.
    rdoRealTime->OnClick = [this](TObject* sender) { rdoQueueClick(sender); };
    rdoExceptTime->OnClick = [this](TObject* sender) { rdoExceptTimeClick(sender); };

    // Completion notice.
    if (!kReducedBuild) {
        chkNotify = Make<TBitCheckBox>(this, "chkNotify", tsOption2);
        chkNotify->SetCaption(QStringLiteral("完成后通知"));
        chkNotify->SetBounds(10, 162, 97, 17);
        chkNotify->OnClick = [this](TObject* sender) { chkNotifyClick(sender); };
        btnNotify = Make<TF2Button>(this, "btnNotify", tsOption2);
        // Auto-align is turned off so that the explicit bounds on the next lines are kept.
        btnNotify->SetAutoAlign(false);
        btnNotify->SetGlyphIndex(39);
        btnNotify->SetHint(QStringLiteral("选择需要通知的用户"));
        btnNotify->SetBounds(108, 156, 23, 23);
        // The user-selection button starts disabled.
        btnNotify->SetEnabled(false);
        btnNotify->OnClick = [this](TObject* sender) { btnNotifyClick(sender); };
        edNotifyRule = Make<TEdit>(this, "edNotifyRule", tsOption2);
        edNotifyRule->SetBounds(136, 158, 40, 21);
        // The rule edit is created hidden; nothing in this file shows it.
        edNotifyRule->SetVisible(false);
    }

    // The button bar: the period button left, the OK menu beside OK.
    btnPeriod = Make<TGSpeedButton>(this, "btnPeriod", Panel1);
    btnPeriod->SetCaption(QStringLiteral("周期性"));
    btnPeriod->SetHint(QStringLiteral("周期性工作设置"));
    btnPeriod->SetBounds(8, 9, 75, 25);
    // Group index 2 with AllowAllUp makes the period button a toggle that can also be released;
    // btnPeriodClick reads Down() to show or hide the period page.
    btnPeriod->SetGroupIndex(2);
    btnPeriod->SetAllowAllUp(true);
    btnPeriod->OnClick = [this](TObject* sender) { btnPeriodClick(sender); };
    if (!kReducedBuild) {
        btnSpd = Make<TSpeedButton>(this, "btnSpd", Panel1);
        btnSpd->SetCaption(QStringLiteral("▾"));
        // Narrow enough to fit between OK and Cancel.
        btnSpd->SetBounds(411, 9, 9, 25);
        btnSpd->OnClick = [this](TObject* sender) { btnSpdClick(sender); };
        btnOK02 = Make<TBitBtn>(this, "btnOK02", Panel1);
        // The second OK button stays hidden and runs the same btnOkClick as the main OK.
        btnOK02->SetVisible(false);
        btnOK02->OnClick = [this](TObject* sender) { btnOkClick(sender); };
        // The popup menu and its items are not controls, so they get no parent; the items join the
        // menu in order, exit first and stay second.
        pmOKExit = Make<TPopupMenu>(this, "pmOKExit", nullptr);
        miOKExit = Make<TMenuItem>(this, "miOKExit", nullptr);
        miOKExit->SetCaption(QStringLiteral("处理后直接退出作业(&C)"));
        miOKExit->OnClick = [this](TObject* sender) { miOKExitClick(sender); };
        miOKNoExit = Make<TMenuItem>(this, "miOKNoExit", nullptr);
        miOKNoExit->SetCaption(QStringLiteral("处理后并不退出作业(&B)"));
        miOKNoExit->OnClick = [this](TObject* sender) { miOKNoExitClick(sender); };
        pmOKExit->Items()->Add(miOKExit);
        pmOKExit->Items()->Add(miOKNoExit);
    }

    // The period page is built after the controls above, which btnPeriodClick uses together with
    // it.
    CreatePeriodPage();
}

void TfrmBaseOpt::CreatePeriodPage()
{
    // The sheet is created without a parent and joins pgOption through SetPageControl; its tab
    // stays hidden until btnPeriodClick shows it while the period button is down.
    tsPeriodOption = Make<TTabSheet>(this, "tsPeriodOption", nullptr);
    tsPeriodOption->SetCaption(QStringLiteral("周期性设置"));
    tsPeriodOption->SetPageControl(pgOption);
    tsPeriodOption->SetTabVisible(false);
    tsPeriodOption->OnShow = [this](TObject* sender) { tsPeriodOptionShow(sender); };

    lblPeriod1 = MakeLabel(this, "lblPeriod1", tsPeriodOption, "运行时间", 8, 10);
    sePeriodHour = MakeSpin(this, "sePeriodHour", tsPeriodOption, 64, 6, 44, 0, 23, 0, 2);
    sePeriodHour->SetHint(QStringLiteral("时间: 时"));
    lblPeriod2 = MakeLabel(this, "lblPeriod2", tsPeriodOption, "时", 112, 10);
    sePeriodMin = MakeSpin(this, "sePeriodMin", tsPeriodOption, 130, 6, 44, 0, 59, 0, 2);
    sePeriodMin->SetHint(QStringLiteral("时间: 分"));
    lblPeriod3 = MakeLabel(this, "lblPeriod3", tsPeriodOption, "分", 178, 10);
    // Hour and minute share one exit check and refresh the preview on each change.
    for (TQvSpinEdit* box : {sePeriodHour, sePeriodMin}) {
        box->OnExit = [this](TObject* sender) { sePeriodHourExit(sender); };
        box->OnChange = [this](TObject*) { UpdatePreview(); };
    }

    // The groups are stacked with 4 pixels between them: the cycle at 34 with height 98 puts the
    // range at 136, 136+88+4 gives the dynamic fields 228, and 228+100+4 gives the preview 332.
    CreatePeriodCycle();
    CreatePeriodRange();
    CreateDynamicFields();
    CreatePreview();
}

void TfrmBaseOpt::CreatePeriodCycle()
{
    // The day, week and month panels below share the same rectangle, 110,13 sized 370 by 50, and
    // only the visible one shows; ShowCyclePanel swaps them when the cycle choice changes.
    gbCycleStyle = Make<TGroupBox>(this, "gbCycleStyle", tsPeriodOption);
    gbCycleStyle->SetCaption(QStringLiteral("循环模式"));
    gbCycleStyle->SetBounds(4, 34, 488, 98);
    rdoEveryday = MakeRadio(this, "rdoEveryday", gbCycleStyle, "每天", 8, 16, 90);
    rdoEveryWeek = MakeRadio(this, "rdoEveryWeek", gbCycleStyle, "每周", 8, 36, 90);
    rdoEveryMonth = MakeRadio(this, "rdoEveryMonth", gbCycleStyle, "每月", 8, 56, 90);
    // The hourly choice exists only in full builds, so rbEveryHour, pnEveryHour and edEveryHour
    // are tested for null wherever they are used.
    if (!kReducedBuild)
        rbEveryHour = MakeRadio(this, "rbEveryHour", gbCycleStyle, "每小时", 8, 74, 90);
    rdoEveryday->SetClicksDisabled(true);
    rdoEveryday->SetChecked(true);
    rdoEveryday->SetClicksDisabled(false);
    rdoEveryday->OnClick = [this](TObject* sender) { rdoEverydayClick(sender); };
    rdoEveryWeek->OnClick = [this](TObject* sender) { rdoEveryWeekClick(sender); };
    rdoEveryMonth->OnClick = [this](TObject* sender) { rdoEveryMonthClick(sender); };
    if (rbEveryHour)
        rbEveryHour->OnClick = [this](TObject* sender) { rbEveryHourClick(sender); };

    pnDay = MakePanel(this, "pnDay", gbCycleStyle, 110, 13, 370, 50);
    MakeLabel(this, "lblDay1", pnDay, "每", 4, 6);
    // The day interval runs 1..999 with three digits and starts at 1.
    meDay = MakeSpin(this, "meDay", pnDay, 22, 2, 52, 1, 999, 1, 3);
    MakeLabel(this, "lblDay2", pnDay, "天", 78, 6);

    pnWeek = MakePanel(this, "pnWeek", gbCycleStyle, 110, 13, 370, 50);
    MakeLabel(this, "lblWeek1", pnWeek, " 重复于每", 4, 6);
    meWeek = MakeSpin(this, "meWeek", pnWeek, 70, 2, 44, 1, 99, 1, 2);
    MakeLabel(this, "lblWeek2", pnWeek, "周的", 118, 6);
    cboDayofWeek = MakeList(this, "cboDayofWeek", pnWeek, 148, 2, 80, kWeekdays);
    // Only the day panel is visible at first, matching the default daily choice.
    pnWeek->SetVisible(false);

    pnMonth = MakePanel(this, "pnMonth", gbCycleStyle, 110, 13, 370, 50);
    // The first month row is a day of the month, every M1 months on day D; the second is an nth
    // weekday every M2 months.
    rdomonth_1 = MakeRadio(this, "rdomonth_1", pnMonth, "每", 0, 4, 36);
    meMonth_M1 = MakeSpin(this, "meMonth_M1", pnMonth, 38, 2, 44, 1, 99, 1, 2);
    MakeLabel(this, "lblMonth1", pnMonth, "个月的", 86, 6);
    meMonth_D = MakeSpin(this, "meMonth_D", pnMonth, 132, 2, 44, 1, 31, 1, 2);
    MakeLabel(this, "lblMonth2", pnMonth, "日", 180, 6);
    rdomonth_2 = MakeRadio(this, "rdomonth_2", pnMonth, "每", 0, 28, 36);
    meMonth_M2 = MakeSpin(this, "meMonth_M2", pnMonth, 38, 26, 44, 1, 99, 1, 2);
    MakeLabel(this, "lblMonth3", pnMonth, "个月的", 86, 30);
    // Five ordinals, the fourth followed by the last one; the chosen index goes into the cycle
    // setting unchanged.
    cbo1Month_M2 = MakeList(this, "cbo1Month_M2", pnMonth, 132, 26, 74, {"第 1 个", "第 2 个", "第 3 个", "第 4 个", "最后"});
    cbo2Month_M2 = MakeList(this, "cbo2Month_M2", pnMonth, 210, 26, 80, kWeekdays);
    rdomonth_1->SetClicksDisabled(true);
    rdomonth_1->SetChecked(true);
    rdomonth_1->SetClicksDisabled(false);
    rdomonth_1->OnClick = [this](TObject* sender) { rdomonth_1Click(sender); };
    rdomonth_2->OnClick = [this](TObject* sender) { rdomonth_2Click(sender); };
    pnMonth->SetVisible(false);

    if (!kReducedBuild) {
        // The hourly panel sits on the row of its radio button at top 74, below the shared
        // rectangle, and is 24 pixels high.
        pnEveryHour = MakePanel(this, "pnEveryHour", gbCycleStyle, 103, 70, 370, 24);
        MakeLabel(this, "lblHour1", pnEveryHour, "每隔", 4, 4);
        edEveryHour = Make<TEdit>(this, "edEveryHour", pnEveryHour);
        edEveryHour->SetBounds(34, 0, 60, 21);
        // Six characters; edEveryHourKeyPress lets only digits, backspace and one decimal point
        // through, so fractional hours can be typed.
        edEveryHour->SetMaxLength(6);
        MakeLabel(this, "lblHour2", pnEveryHour, "小时处理一次数据", 98, 4);
        edEveryHour->OnExit = [this](TObject* sender) { edEveryHourExit(sender); };
        edEveryHour->OnKeyPress = [this](TObject* sender, QChar& key) { edEveryHourKeyPress(sender, key); };
        pnEveryHour->SetVisible(false);
    }

    // The four interval boxes fall back to 1 when they read as zero; the day of the month has its
    // own check, which also caps it at 31.
    for (TQvSpinEdit* box : {meDay, meWeek, meMonth_M1, meMonth_M2})
        box->OnExit = [this](TObject* sender) { meDayExit(sender); };
    meMonth_D->OnExit = [this](TObject* sender) { meMonth_DExit(sender); };
    // Every value that feeds the cycle setting refreshes the preview as it changes.
    for (TQvSpinEdit* box : {meDay, meWeek, meMonth_M1, meMonth_D, meMonth_M2})
        box->OnChange = [this](TObject*) { UpdatePreview(); };
    for (TComboBox* combo : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2})
        combo->OnChange = [this](TObject*) { UpdatePreview(); };
    if (edEveryHour)
        edEveryHour->OnChange = [this](TObject*) { UpdatePreview(); };
}

void TfrmBaseOpt::CreatePeriodRange()
{
    // The range has a start date and three exclusive ends, no end, after a count, or by a date,
    // with no end checked by default.
    gbCycleRang = Make<TGroupBox>(this, "gbCycleRang", tsPeriodOption);
    gbCycleRang->SetCaption(QStringLiteral("循环范围"));
    gbCycleRang->SetBounds(4, 136, 488, 88);
    lblPeriod11 = MakeLabel(this, "lblPeriod11", gbCycleRang, "开始日期", 8, 20);
    meStartDate = MakeDateEdit(this, "meStartDate", gbCycleRang, 64, 16);
    btnStartDate = MakeDateButton(this, "btnStartDate", gbCycleRang, meStartDate);
    rbCycleRang_1 = MakeRadio(this, "rbCycleRang_1", gbCycleRang, "没有退出日期", 8, 42, 150);
    rbCycleRang_2 = MakeRadio(this, "rbCycleRang_2", gbCycleRang, "在反复", 8, 64, 62);
    // The repeat count runs 1..999 and reuses meDayExit on leaving, so a zero reading falls back
    // to 1.
    meCycleRang_2 = MakeSpin(this, "meCycleRang_2", gbCycleRang, 72, 61, 52, 1, 999, 1, 3);
    lblPeriod12 = MakeLabel(this, "lblPeriod12", gbCycleRang, "次后退出", 128, 65);
    rbCycleRang_3 = MakeRadio(this, "rbCycleRang_3", gbCycleRang, "退出日期", 200, 42, 80);
    meEndDate = MakeDateEdit(this, "meEndDate", gbCycleRang, 282, 39);
    btnEndDate = MakeDateButton(this, "btnEndDate", gbCycleRang, meEndDate);
    rbCycleRang_1->SetClicksDisabled(true);
    rbCycleRang_1->SetChecked(true);
    rbCycleRang_1->SetClicksDisabled(false);
    rbCycleRang_1->OnClick = [this](TObject* sender) { rbCycleRang_1Click(sender); };
    rbCycleRang_2->OnClick = [this](TObject* sender) { rbCycleRang_2Click(sender); };
    rbCycleRang_3->OnClick = [this](TObject* sender) { rbCycleRang_3Click(sender); };
    // Changing the count or typing an end date also selects its end choice, through
    // meCycleRang_2Change and meEndDateChange.
    meCycleRang_2->OnChange = [this](TObject* sender) { meCycleRang_2Change(sender); };
    meCycleRang_2->OnExit = [this](TObject* sender) { meDayExit(sender); };
    meEndDate->OnChange = [this](TObject* sender) { meEndDateChange(sender); };
    meEndDate->OnExit = [this](TObject* sender) { meEndDateExit(sender); };
    meStartDate->OnChange = [this](TObject*) { UpdatePreview(); };
}

void TfrmBaseOpt::CreateDynamicFields()
{
    gbDynamicFields = Make<TGroupBox>(this, "gbDynamicFields", tsPeriodOption);
    gbDynamicFields->SetCaption(QStringLiteral("变动字段"));
    gbDynamicFields->SetBounds(4, 228, 488, 100);
    lblPeriod13 = MakeLabel(this, "lblPeriod13", gbDynamicFields, "   条件:", 4, 20);
    // The condition list is created empty and filled on the first opening of the period page by
    // InitPeriodOption.
    cbocondition = MakeList(this, "cbocondition", gbDynamicFields, 64, 16, 300, {});
    cbocondition->OnChange = [this](TObject* sender) { cboconditionChange(sender); };

    const std::initializer_list<const char*> units = {"周", "月"};
    const std::initializer_list<const char*> rules = {"加/减", "第一天", "最后一天"};
    // Each member points at the form field that receives the created control, so one lambda can
    // fill three rows of different fields; the names are given separately because Make needs them
    // as text.
    struct Row
    {
        TCheckBox** Check;
        const char* CheckName;
        const char* Caption;
        TQvSpinEdit** Count;
        const char* CountName;
        TComboBox** Unit;
        const char* UnitName;
        TComboBox** Rule;
        const char* RuleName;
        TQvSpinEdit** Days;
        const char* DaysName;
    };
    auto makeRow = [&](TPanel* panel, const Row& row, int top) {
        *row.Check = Make<TCheckBox>(this, row.CheckName, panel);
        (*row.Check)->SetCaption(QString::fromUtf8(row.Caption));
        (*row.Check)->SetBounds(2, top + 2, 104, 17);
        // The label's name is the check box name plus a suffix, for example "edChangeDateRun", so
        // the two rows on pnSp get distinct names; the temporary QByteArray lives until the end of
        // the full call, long enough for Make to copy the name.
        MakeLabel(this, (QByteArray(row.CheckName) + "Run").constData(), panel, "=预定运行日", 108, top + 4);
        *row.Count = MakeSpin(this, row.CountName, panel, 184, top, 46, -99, 99, 0, 3);
        *row.Unit = MakeList(this, row.UnitName, panel, 234, top, 46, units);
        *row.Rule = MakeList(this, row.RuleName, panel, 284, top, 84, rules);
        *row.Days = MakeSpin(this, row.DaysName, panel, 372, top, 56, -999, 999, 0, 4);
        MakeLabel(this, (QByteArray(row.CheckName) + "Days").constData(), panel, "天", 432, top + 4);
        // The casts give the braced list one element type, since the row holds spin edits and
        // combo boxes; the row's editors start disabled while its check box is clear.
        for (TWinControl* box : {static_cast<TWinControl*>(*row.Count), static_cast<TWinControl*>(*row.Unit),
                                 static_cast<TWinControl*>(*row.Rule), static_cast<TWinControl*>(*row.Days)})
            box->SetEnabled(false);
    };

    // pnEdit holds a single row for one changing date, and pnSp, in the same place, holds a start
    // row at top 2 and an end row at top 27, 25 pixels lower; pnSp starts hidden.
    pnEdit = MakePanel(this, "pnEdit", gbDynamicFields, 4, 42, 480, 52);
    makeRow(pnEdit, {&edChangeDate, "edChangeDate", "变动日期", &seDay1, "seDay1", &cboDay1, "cboDay1", &cboDay2,
                     "cboDay2", &seDay2, "seDay2"},
            2);
    pnSp = MakePanel(this, "pnSp", gbDynamicFields, 4, 42, 480, 52);
    makeRow(pnSp, {&spChangeDate_B, "spChangeDate_B", "变动起始日期", &seDay_B1, "seDay_B1", &cboDay_B1,
                   "cboDay_B1", &cboDay_B2, "cboDay_B2", &seDay_B2, "seDay_B2"},
            2);
    makeRow(pnSp, {&spChangeDate_E, "spChangeDate_E", "变动截止日期", &seDay_E1, "seDay_E1", &cboDay_E1,
                   "cboDay_E1", &cboDay_E2, "cboDay_E2", &seDay_E2, "seDay_E2"},
            27);
    pnSp->SetVisible(false);

    edChangeDate->OnClick = [this](TObject* sender) { edChangeDateClick(sender); };
    spChangeDate_B->OnClick = [this](TObject* sender) { spChangeDate_BClick(sender); };
    spChangeDate_E->OnClick = [this](TObject* sender) { spChangeDate_EClick(sender); };
    // The rule combos have their own change handlers; the count, unit and days of a row report
    // through seDay1Change for pnEdit and seDay_B1Change for pnSp.
    cboDay2->OnChange = [this](TObject* sender) { cboDay2Change(sender); };
    cboDay_B2->OnChange = [this](TObject* sender) { cboDay_B2Change(sender); };
    cboDay_E2->OnChange = [this](TObject* sender) { cboDay_E2Change(sender); };
    for (TQvSpinEdit* box : {seDay1, seDay2})
        box->OnChange = [this](TObject* sender) { seDay1Change(sender); };
    cboDay1->OnChange = [this](TObject* sender) { seDay1Change(sender); };
    for (TQvSpinEdit* box : {seDay_B1, seDay_B2, seDay_E1, seDay_E2})
        box->OnChange = [this](TObject* sender) { seDay_B1Change(sender); };
    for (TComboBox* combo : {cboDay_B1, cboDay_E1})
        combo->OnChange = [this](TObject* sender) { seDay_B1Change(sender); };
    // An explicit TWinControl list is needed because spin edits and combo boxes are mixed.
    for (TWinControl* box : std::initializer_list<TWinControl*>{seDay1, cboDay1, cboDay2, seDay2})
        box->OnEnter = [this](TObject* sender) { seDay1Enter(sender); };
    for (TWinControl* box : std::initializer_list<TWinControl*>{seDay_B1, cboDay_B1, cboDay_B2, seDay_B2, seDay_E1,
                                                                cboDay_E1, cboDay_E2, seDay_E2})
        box->OnEnter = [this](TObject* sender) { seDay_B1Enter(sender); };
    // All six day spins reset a zero or unreadable text to "0" on exit, through seDay_B1Exit.
    for (TQvSpinEdit* box : {seDay1, seDay2, seDay_B1, seDay_B2, seDay_E1, seDay_E2})
        box->OnExit = [this](TObject* sender) { seDay_B1Exit(sender); };
}

void TfrmBaseOpt::CreatePreview()
{
    gbPreview = Make<TGroupBox>(this, "gbPreview", tsPeriodOption);
    gbPreview->SetCaption(QStringLiteral("预计运行时间"));
    gbPreview->SetBounds(4, 332, 488, 132);
    lstPreview = Make<TListView>(this, "lstPreview", gbPreview);
    lstPreview->SetBounds(8, 18, 472, 106);
    // A read-only report view with whole-row selection; its columns of 150 and 300 pixels fit
    // within its 472-pixel width.
    lstPreview->SetViewStyle(vsReport);
    lstPreview->SetReadOnly(true);
    lstPreview->SetRowSelect(true);
    // Tab stop is off, so tabbing through the page skips the preview.
    lstPreview->SetTabStop(false);
    TListColumn* when = lstPreview->Columns()->Add();
    when->SetCaption(QStringLiteral("运行时间"));
    when->SetWidth(150);
    TListColumn* dates = lstPreview->Columns()->Add();
    dates->SetCaption(QStringLiteral("变动字段的日期"));
    dates->SetWidth(300);
}

void TfrmBaseOpt::ArrangeSystemPage()
{
    // The base arrangement runs first, so the positions and tab orders set below take precedence
    // over it.
    TfrmBaseGene::ArrangeSystemPage();
    // Minimum size 340 by 275 for the system page.
    if (Height() < 275)
        SetHeight(275);
    if (Width() < 340)
        SetWidth(340);
    edPrintDate->SetTabOrder(0);
    grpGenTime->SetBounds(8, 41, 220, 115);
    grpGenTime->SetTabOrder(1);
    struct Place
    {
        TWinControl* Control;
        int Left, Top, TabOrder;
    };
    // Positions repeat those set in CreateOptionComponents; tab orders count within each parent,
    // 0..3 for the three radios and pnlTime inside the group, and 0..3 for the date and the three
    // time spins inside pnlTime.
    const Place places[] = {
        {rdoRealTime, 5, 12, 0}, {rdoQueue, 5, 28, 1}, {rdoExceptTime, 5, 43, 2}, {pnlTime, 15, 60, 3},
        {edDate, 1, 1, 0},       {edHour, 1, 27, 1},   {edMin, 64, 27, 2},        {edSec, 130, 27, 3},
    };
    for (const Place& p : places) {
        // Only the position changes; each control keeps its current width and height.
        p.Control->SetBounds(p.Left, p.Top, p.Control->Width(), p.Control->Height());
        p.Control->SetTabOrder(p.TabOrder);
    }
    // pnlTime gets its full original size back as well, 200 by 50.
    pnlTime->SetBounds(15, 60, 200, 50);
    lalHour->SetBounds(36, 32, lalHour->Width(), lalHour->Height());
    lblMin->SetBounds(100, 32, lblMin->Width(), lblMin->Height());
    lblSec->SetBounds(165, 32, lblSec->Width(), lblSec->Height());
    // btnNotify is created in the same branch as chkNotify, so this test covers both.
    if (chkNotify) {
        chkNotify->SetBounds(10, 162, chkNotify->Width(), chkNotify->Height());
        chkNotify->SetTabOrder(2);
        // With the UI code page "437" the user-selection button moves to left 160; otherwise it
        // keeps its creation position, 108.
        const int notifyLeft = QvConverter()->UICodePage() == QLatin1String("437") ? 160 : 108;
        btnNotify->SetBounds(notifyLeft, 156, btnNotify->Width(), btnNotify->Height());
    }
    // The date button follows its edit again.
    btnDate->SetAutoAlign(false);
    btnDate->SetAutoAlign(true);
}

} // namespace qv
