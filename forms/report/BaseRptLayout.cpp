// The components of the report layer as the form designer lays them out: the
// date type, the output boxes, the note and sign-in groups on the system page,
// and the query, design and web report buttons on the button bar.
#include "forms/report/BaseRpt.h"

#include "controls/BitCheckBox.h"
#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "controls/GSpeedButton.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/GroupBox.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/TabSheet.h"

#include <type_traits>

namespace qv {

namespace {

// Creates a T with the given owner and component name. Only types derived from TControl get a
// parent, and only when parent is non-null; the `if constexpr` drops the SetParent call entirely
// for non-visual types.
template <typename T> T* Make(TComponent* owner, const char* name, TWinControl* parent)
{
    auto* component = new T(owner);
    component->SetName(QString::fromLatin1(name));
    if constexpr (std::is_base_of_v<TControl, T>) {
        if (parent)
            component->SetParent(parent);
    }
    return component;
}

TDBLabel* MakeLabel(TComponent* owner, const char* name, TWinControl* parent, const char* caption)
{
    TDBLabel* label = Make<TDBLabel>(owner, name, parent);
    label->SetAutoAlign(false);
    // Captions are UTF-8 literals, unlike component names, which are read as Latin-1.
    label->SetCaption(QString::fromUtf8(caption));
    return label;
}

TBitCheckBox* MakeCheck(TComponent* owner, const char* name, TWinControl* parent,
                        const char* caption, int width)
{
    TBitCheckBox* box = Make<TBitCheckBox>(owner, name, parent);
    box->SetCaption(QString::fromUtf8(caption));
    // Every check box starts at the origin, 17 pixels high. ArrangeSystemPage later moves it with
    // Place, which keeps this width and height.
    box->SetBounds(0, 0, width, 17);
    return box;
}

TBitBtn* MakeBarButton(TComponent* owner, const char* name, TWinControl* bar, const char* caption,
                       int left)
{
    TBitBtn* button = Make<TBitBtn>(owner, name, bar);
    button->SetCaption(QString::fromUtf8(caption));
    button->SetHint(QString::fromUtf8(caption));
    // Bar buttons are 75 wide at top 9. Callers step their left edges by 80 (98, 178, 258), so
    // neighbouring buttons leave a 5-pixel gap: 98 + 75 = 173, and the next starts at 178.
    button->SetBounds(left, 9, 75, 25);
    return button;
}

void Place(TControl* control, int left, int top)
{
    // Moves a control but keeps its current size, so sizes given at creation survive rearranging.
    control->SetBounds(left, top, control->Width(), control->Height());
}

} // namespace

// ArrangeSystemPage dereferences nearly every field assigned here without a null check. Only
// chkNotify and btnNotify are tested there. So these controls must exist before the page is
// arranged.
void TfrmBaseRpt::CreateReportComponents()
{
    lblDateType = MakeLabel(this, "lblDateType", tsOption2, "日期类型");
    cboDateType = Make<TComboBox>(this, "cboDateType", tsOption2);
    // A drop-down list allows only the listed items.
    cboDateType->SetStyle(csDropDownList);
    cboDateType->SetBounds(280, 5, 130, 21);
    // The order of the five formats fixes each one's item index; the first is selected below.
    for (const char* item :
         {"公历 YYYYMMDD", "公历 MMDDYYYY", "公历 DDMMYYYY", "民国年 YYMMDD", "民国年 YYYMMDD"})
        cboDateType->Items()->Add(QString::fromUtf8(item));
    cboDateType->SetItemIndex(0);
    lblDateType->SetFocusControl(cboDateType);

    grpGenType = Make<TGroupBox>(this, "grpGenType", tsOption2);
    grpGenType->SetCaption(QStringLiteral("报表生成选项"));
    grpGenType->SetHint(QStringLiteral("信息生成的类型"));
    // The same bounds are set again in ArrangeSystemPage, so a change must be made in both places.
    grpGenType->SetBounds(242, 31, 146, 62);
    chkView = MakeCheck(this, "chkView", grpGenType, "生成报表", 130);
    chkView->SetHint(QStringLiteral("生成报表档"));
    // Output starts with the report box checked and the direct-print box disabled.
    chkView->SetChecked(true);
    chkHTML = MakeCheck(this, "chkHTML", grpGenType, "可供网页浏览", 130);
    chkHTML->SetHint(QStringLiteral("直接生成HTML"));
    chkDirectPrint = MakeCheck(this, "chkDirectPrint", grpGenType, "直接打印", 130);
    chkDirectPrint->SetEnabled(false);
    // All three boxes share one handler, and the sender tells which box was clicked.
    for (TBitCheckBox* box : {chkView, chkHTML, chkDirectPrint})
        box->OnClick = [this](TObject* sender) { chkViewClick(sender); };

    CreateNoteGroup();
    CreateSignInGroup();

    // The button bar: the web report beside the period button, the query and
    // the design between it and OK.
    if (!kReducedBuild) {
        // In a reduced build this button is not created here, which is why btnWebDesignClick
        // checks btnWebDesign for null.
        btnWebDesign = MakeBarButton(this, "btnWebDesign", Panel1, "web报表", 98);
        btnWebDesign->OnClick = [this](TObject* sender) { btnWebDesignClick(sender); };
    }
    btnQuery = MakeBarButton(this, "btnQuery", Panel1, "直接查询", 178);
    btnQuery->OnClick = [this](TObject* sender) { btnQueryClick(sender); };
    btnDesign = MakeBarButton(this, "btnDesign", Panel1, "设计报表", 258);
    btnDesign->OnClick = [this](TObject* sender) { btnDesignClick(sender); };
    btnOk->SetCaption(QStringLiteral("后台处理"));
}

// Only the number box gets its size here. The labels and the three note edits take their positions
// from ArrangeSystemPage.
void TfrmBaseRpt::CreateNoteGroup()
{
    grpNote = Make<TGroupBox>(this, "grpNote", tsOption2);
    grpNote->SetCaption(QStringLiteral("页脚"));
    grpNote->SetBounds(8, 152, 420, 99);
    lblNoteID = MakeLabel(this, "lblNoteID", grpNote, "编号");
    lblNote1 = MakeLabel(this, "lblNote1", grpNote, "页脚一");
    lblNote2 = MakeLabel(this, "lblNote2", grpNote, "页脚二");
    lblNote3 = MakeLabel(this, "lblNote3", grpNote, "页脚三");
    edNoteID = Make<TEdit>(this, "edNoteID", grpNote);
    edNoteID->SetBounds(53, 12, 65, 21);
    // Six characters, the same limit as the sign-in number box.
    edNoteID->SetMaxLength(6);
    edNoteID->SetHint(QStringLiteral("[F2]页脚信息查询"));
    btnNote = Make<TF2Button>(this, "btnNote", grpNote);
    btnNote->SetGlyphIndex(81);
    btnNote->SetHint(QStringLiteral("页脚信息查询"));
    // Binds the lookup button to edNoteID. ArrangeSystemPage re-aligns the button after the edit
    // has moved.
    btnNote->SetF2Control(edNoteID);
    edNote1 = Make<TEdit>(this, "edNote1", grpNote);
    edNote2 = Make<TEdit>(this, "edNote2", grpNote);
    edNote3 = Make<TEdit>(this, "edNote3", grpNote);
    chkNoteEPPrint = MakeCheck(this, "chkNoteEPPrint", grpNote, "每页打印页脚", 261);
    edNoteID->OnEnter = [this](TObject* sender) { edNoteIDEnter(sender); };
    edNoteID->OnExit = [this](TObject* sender) { edNoteIDExit(sender); };
}

void TfrmBaseRpt::CreateSignInGroup()
{
    // Mirrors CreateNoteGroup for the sign-in group, 104 pixels lower on the same page: top 256
    // against 152.
    grpSignIn = Make<TGroupBox>(this, "grpSignIn", tsOption2);
    grpSignIn->SetCaption(QStringLiteral("签核"));
    grpSignIn->SetBounds(8, 256, 420, 99);
    lblSignInID = MakeLabel(this, "lblSignInID", grpSignIn, "编号");
    lblSignIn1 = MakeLabel(this, "lblSignIn1", grpSignIn, "签核一");
    lblSignIn2 = MakeLabel(this, "lblSignIn2", grpSignIn, "签核二");
    lblSignIn3 = MakeLabel(this, "lblSignIn3", grpSignIn, "签核三");
    edSignInID = Make<TEdit>(this, "edSignInID", grpSignIn);
    edSignInID->SetBounds(53, 12, 65, 21);
    edSignInID->SetMaxLength(6);
    edSignInID->SetHint(QStringLiteral("[F2]签核信息查询"));
    btnSignIn = Make<TF2Button>(this, "btnSignIn", grpSignIn);
    btnSignIn->SetGlyphIndex(81);
    btnSignIn->SetHint(QStringLiteral("签核信息查询"));
    btnSignIn->SetF2Control(edSignInID);
    edSignIn1 = Make<TEdit>(this, "edSignIn1", grpSignIn);
    edSignIn2 = Make<TEdit>(this, "edSignIn2", grpSignIn);
    edSignIn3 = Make<TEdit>(this, "edSignIn3", grpSignIn);
    chkSignInEPPrint = MakeCheck(this, "chkSignInEPPrint", grpSignIn, "每页打印签核", 261);
    // Entering shares edNoteIDEnter with the note number box, while leaving has its own handler.
    edSignInID->OnEnter = [this](TObject* sender) { edNoteIDEnter(sender); };
    edSignInID->OnExit = [this](TObject* sender) { edSignInIDExit(sender); };
}

void TfrmBaseRpt::ArrangeSystemPage()
{
    // The base arranges first and this override then repositions the shared controls. It also
    // grows the form to at least 585 by 460 but never shrinks it.
    TfrmBaseOpt::ArrangeSystemPage();
    if (Height() < 460)
        SetHeight(460);
    if (Width() < 585)
        SetWidth(585);

    Place(lblToday, 8, 9);
    edPrintDate->SetBounds(70, 5, 75, edPrintDate->Height());
    // Tab orders 0 to 6 run across the page: print date, date type, generation time, generation
    // type, notice, notes, sign-in.
    edPrintDate->SetTabOrder(0);
    btnPrintDate->Align();
    Place(lblDateType, 224, 9);
    Place(cboDateType, 280, 5);
    cboDateType->SetTabOrder(1);
    // Only the top and width change; grpGenTime keeps the left and height the base gave it.
    grpGenTime->SetBounds(grpGenTime->Left(), 31, 225, grpGenTime->Height());
    grpGenTime->SetTabOrder(2);
    grpGenType->SetBounds(242, 31, 146, 62);
    grpGenType->SetTabOrder(3);
    // These positions are inside grpGenType, with the three boxes 15 pixels apart.
    Place(chkView, 8, 13);
    Place(chkHTML, 8, 28);
    Place(chkDirectPrint, 8, 43);
    // The notice controls may be absent, so each is moved only when it exists.
    if (chkNotify) {
        Place(chkNotify, 241, 120);
        chkNotify->SetTabOrder(4);
    }
    if (btnNotify)
        Place(btnNotify, 350, 116);
    grpNote->SetBounds(8, 152, 420, 99);
    grpNote->SetTabOrder(5);
    grpSignIn->SetBounds(8, 256, 420, 99);
    grpSignIn->SetTabOrder(6);

    Place(lblNoteID, 22, 16);
    Place(lblSignInID, 22, 16);
    // Label tops differ by one pixel between the groups. The edit tops, 20 apart, are shared
    // because each group has its own coordinates.
    const int noteTops[] = {39, 59, 79};
    const int signInTops[] = {38, 58, 78};
    TDBLabel* noteLabels[] = {lblNote1, lblNote2, lblNote3};
    TDBLabel* signInLabels[] = {lblSignIn1, lblSignIn2, lblSignIn3};
    TEdit* notes[] = {edNote1, edNote2, edNote3};
    TEdit* signIns[] = {edSignIn1, edSignIn2, edSignIn3};
    const int editTops[] = {34, 54, 74};
    for (int i = 0; i < 3; ++i) {
        Place(noteLabels[i], 10, noteTops[i]);
        Place(signInLabels[i], 9, signInTops[i]);
        // An edit at left 53 and width 365 ends at 418, inside the group's width of 420.
        notes[i]->SetBounds(53, editTops[i], 365, notes[i]->Height());
        signIns[i]->SetBounds(53, editTops[i], 365, signIns[i]->Height());
    }
    edNoteID->SetBounds(53, 12, 65, edNoteID->Height());
    edSignInID->SetBounds(53, 12, 65, edSignInID->Height());
    chkNoteEPPrint->SetBounds(148, 15, 261, chkNoteEPPrint->Height());
    // The sign-in box keeps the width of 261 from MakeCheck, while the note box has it set
    // explicitly.
    Place(chkSignInEPPrint, 148, 16);
    // The F2 buttons follow their boxes again.
    for (TF2Button* button : {btnNote, btnSignIn}) {
        // Switching AutoAlign off and then on again triggers the realignment. It must stay after
        // the edits are placed.
        button->SetAutoAlign(false);
        button->SetAutoAlign(true);
    }
}

} // namespace qv
