/*
 * Builds a fixed sample form: a captioned group box on the left holding edits, a spin edit, check
 * boxes, radio buttons, a radio group, glyph buttons and a three-page control, all filled with
 * sample texts, and three selection panels on the right in different styles. Every control except
 * the tab sheets is made through Add, which passes the form as owner, gives the name, sets the
 * parent and places it. The whole construction runs between BeginLoading and EndLoading. The
 * constructor stores the three panels in spRange, spList and spChoice and keeps no other control.
 */
#include "GalleryForm.h"

#include "controls/BitCheckBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPageControl.h"
#include "controls/F2Button.h"
#include "controls/QvBtnDBEdit.h"
#include "controls/QvEdit.h"
#include "controls/QvRadioGroup.h"
#include "controls/QvSpinEdit.h"
#include "controls/VeskCheckBox.h"
#include "platform/vcl/GroupBox.h"
#include "platform/vcl/MaskEdit.h"

namespace qv {

// A width or height below zero, the header's default of -1, keeps the size the new control already
// has. For example, Add<TDBLabel>(inputs, "lblToday", 0, 0) sets only the position and keeps the
// label's own width and height.
template <typename T>
T* TfrmGallery::Add(TWinControl* parent, const char* name, int left, int top, int width, int height)
{
    auto* control = new T(this);
    control->SetName(QString::fromLatin1(name));
    control->SetParent(parent);
    control->SetBounds(left, top, width < 0 ? control->Width() : width, height < 0 ? control->Height() : height);
    return control;
}

TfrmGallery::TfrmGallery(TComponent* owner) : TQVForm(owner)
{
    // Every control below is created before the matching EndLoading at the end of the constructor,
    // so any control added here must come before that call.
    BeginLoading();
    SetName(QStringLiteral("frmGallery"));
    SetCaption(QStringLiteral("控件一览 — 检验记录表"));
    Font()->SetName(QStringLiteral("宋体"));
    Font()->SetHeight(-13);
    SetShowHint(true);
    SetBounds(0, 0, 780, 540);

    // Input controls.
    auto* inputs = Add<TGroupBox>(this, "gbInputs", 8, 6, 370, 526);
    inputs->SetCaption(QStringLiteral("输入控件"));

    auto* edPrintDate = Add<TMaskEdit>(inputs, "edPrintDate", 80, 24, 100, 21);
    edPrintDate->SetEditMask(QStringLiteral("9999/99/99;1;_"));
    edPrintDate->SetText(QStringLiteral("2026/12/12"));
    auto* lblToday = Add<TDBLabel>(inputs, "lblToday", 0, 0);
    lblToday->SetCaption(QStringLiteral("制表日期"));
    lblToday->SetFocusControl(edPrintDate);
    auto* btnPrintDate = Add<TF2Button>(inputs, "btnPrintDate", 0, 0);
    btnPrintDate->SetGlyphIndex(9);
    btnPrintDate->SetHint(QStringLiteral("日期快手"));
    btnPrintDate->SetF2Control(edPrintDate);

    auto* edInspection = Add<TQvEdit>(inputs, "edInspection", 80, 54, 120, 21);
    edInspection->SetCaption(QStringLiteral("检验单号"));
    edInspection->SetText(QStringLiteral("QC-2026-0001"));
    auto* edItem = Add<TQvBtnDBEdit>(inputs, "edItem", 80, 84, 120, 21);
    edItem->SetCaption(QStringLiteral("品号"));
    edItem->SetDataField(QStringLiteral("MB001"));
    edItem->SetText(QStringLiteral("A01-001"));
    edItem->SetButtonHint(QStringLiteral("品号开窗"));
    auto* edNote = Add<TQvDBEdit>(inputs, "edNote", 80, 114, 200, 21);
    edNote->SetCaption(QStringLiteral("备注"));
    edNote->SetText(QStringLiteral("外观与尺寸检验"));

    auto* seHours = Add<TQvSpinEdit>(inputs, "seHours", 80, 144, 70, 22);
    seHours->SetMinValue(1);
    seHours->SetMaxValue(24);
    seHours->SetValue(6);
    auto* lblHours = Add<TDBLabel>(inputs, "lblHours", 0, 0);
    lblHours->SetCaption(QStringLiteral("间隔小时"));
    lblHours->SetFocusControl(seHours);

    auto* cbDirect = Add<TBitCheckBox>(inputs, "cbDirectPrint", 16, 176, 110, 17);
    cbDirect->SetCaption(QStringLiteral("直接打印(&P)"));
    cbDirect->SetChecked(true);
    auto* cbNotify = Add<TBitCheckBox>(inputs, "cbNotify", 130, 176, 110, 17);
    cbNotify->SetCaption(QStringLiteral("通知使用者"));
    cbNotify->SetAllowGrayed(true);
    cbNotify->SetState(cbGrayed);
    auto* cbVesk = Add<TVeskCheckBox>(inputs, "cbStay", 250, 176, 110, 17);
    cbVesk->SetCaption(QStringLiteral("送出后保留"));
    cbVesk->SetEnabled(false);

    const char* const times[] = {"立即执行", "排入队列", "指定时间"};
    for (int i = 0; i < 3; ++i) {
        // Add must be given a name, so each radio first gets "rdoTime" and is then renamed
        // rdoTime1 to rdoTime3 to keep the three names apart. Only i == 1 is checked, which is the
        // middle choice.
        auto* radio = Add<TQvRadioButton>(inputs, "rdoTime", 16 + i * 115, 202, 110, 17);
        radio->SetName(QStringLiteral("rdoTime%1").arg(i + 1));
        radio->SetCaption(QString::fromUtf8(times[i]));
        radio->SetChecked(i == 1);
    }

    auto* rgCycle = Add<TQvRadioGroup>(inputs, "rgCycle", 16, 228, 338, 76);
    rgCycle->SetCaption(QStringLiteral("周期"));
    rgCycle->SetColumns(2);
    rgCycle->Items()->SetText(QStringLiteral("每小时\n每天\n每周\n每月"));
    rgCycle->SetItemIndex(2);

    // The glyphs of the library, the last one disabled.
    const std::pair<int, const char*> glyphs[] = {{4, "清除清单"},  {8, "开窗查询"},  {9, "日期快手"},
                                                  {39, "选择使用者"}, {47, "删除一笔"}, {68, "表格查询"},
                                                  {81, "树状查询"},  {47, "停用"}};
    int left = 16;
    for (const auto& [number, hint] : glyphs) {
        // The name is built from the left edge rather than the glyph number because glyph 47
        // appears twice. The left edges run 16, 46, …, 226, giving names sbGlyph16 to sbGlyph226.
        auto* button = Add<TGSpeedButton>(inputs, "sbGlyph", left, 314, 25, 25);
        button->SetName(QStringLiteral("sbGlyph%1").arg(left));
        button->SetGlyphIndex(number);
        button->SetHint(QString::fromUtf8(hint));
        // The limit is 16 + 7 * 30 = 226. The first seven buttons, with left edges 16 to 196, are
        // enabled, and only the eighth, at 226, is disabled.
        button->SetEnabled(left < 16 + 7 * 30);
        left += 30;
    }

    auto* pages = Add<TExtPageControl>(inputs, "pgOption", 16, 350, 338, 160);
    const char* const captions[] = {"基本选项", "系统选项", "通知"};
    for (const char* caption : captions) {
        // Tab sheets are not made through Add: a sheet joins the page control through
        // SetPageControl instead of SetParent and SetBounds.
        auto* sheet = new TTabSheet(this);
        sheet->SetPageControl(pages);
        sheet->SetCaption(QString::fromUtf8(caption));
    }
    // Pages(0) is the first sheet created by the loop above.
    auto* sheetNote = Add<TQvEdit>(pages->Pages(0), "edSheetNote", 70, 20, 150, 21);
    sheetNote->SetCaption(QStringLiteral("签核"));
    sheetNote->SetText(QStringLiteral("品保主管"));

    // Three selection panels.
    spRange = Add<TSelectPanel>(this, "sp02", 390, 10, 380, 52);
    spRange->SetCaption(QStringLiteral("品号"));
    spRange->BeginEdit()->SetText(QStringLiteral("A01-001"));
    spRange->EndEdit()->SetText(QStringLiteral("A99-999"));

    spList = Add<TSelectPanel>(this, "sp01", 390, 72, 380, 200);
    spList->SetCaption(QStringLiteral("检验类别"));
    spList->SetStyle(TSelectPanel::sp_Discrete);
    spList->SetBounds(390, 72, 380, 200);
    // With the case-insensitive check, the row "qc-001" added below matches "QC-001" under this
    // rule.
    spList->SetCheckDuplicate(TSelectPanel::cd_CaseInsensitive);
    spList->SetShowColumnHeader(true);
    spList->ColumnCaptions()->SetList({QStringLiteral("代号"), QStringLiteral("名称")});
    spList->AddRows({{QStringLiteral("QC-003"), QStringLiteral("材料检验")},
                     {QStringLiteral("QC-001"), QStringLiteral("外观检验")},
                     {QStringLiteral("QC-002"), QStringLiteral("尺寸检验")},
                     {QStringLiteral("qc-001"), QStringLiteral("重复的一笔")},
                     {QStringLiteral("QC-004"), QStringLiteral("功能测试")}});
    spList->Items()->Item(1)->SetSelected(true);

    spChoice = Add<TSelectPanel>(this, "sp03", 390, 282, 380, 110);
    spChoice->SetCaption(QStringLiteral("检验单号"));
    spChoice->SetStyle(TSelectPanel::sp_UserChoice);
    spChoice->SetBounds(390, 282, 380, 110);
    spChoice->BeginEdit()->SetText(QStringLiteral("QC-2026-0001"));
    spChoice->EndEdit()->SetText(QStringLiteral("QC-2026-0500"));
    // Closes the BeginLoading bracket that was opened at the top of the constructor.
    EndLoading();
}

} // namespace qv
