// The inspection-record report's condition form: three selection panels on
// the first option page and their lookups.
#include "forms/report/Insp12CF.h"

#include "controls/ExtPageControl.h"
#include "controls/SelectPanel.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/TabSheet.h"

namespace qv {

namespace {

Variant Text(const QString& text)
{
    // Same conversion as in the report layer: a UTF-8 std::string Variant.
    return Variant(text.toStdString());
}

} // namespace

TfrmInsp12::TfrmInsp12(TComponent* owner) : TfrmBaseRpt(owner)
{
    // The size changes and panel creation are bracketed by BeginLoading and EndLoading.
    BeginLoading();
    SetName(QStringLiteral("frmInsp12"));
    SetCaption(QStringLiteral("frmInsp12"));
    SetBounds(189, 74, 548, 450);
    pgOption->SetWidth(402);
    pgOption->SetHeight(380);
    // The bar's top of 380 equals the option pages' height, so the buttons sit just below the
    // pages.
    Panel1->SetBounds(Panel1->Left(), 380, 540, Panel1->Height());
    pnlCondition->SetHeight(380);
    lstCondition->SetHeight(311);
    // Tab orders 0 to 2 follow creation. Only sp01 starts without user choice.
    sp01 = MakePanel("sp01", "选择品管类别", "品管类别", 28, 19, 0, 8, false);
    sp02 = MakePanel("sp02", "选择品号", "品号", 30, 159, 1, 68, true);
    sp03 = MakePanel("sp03", "选择检验编号", "检验编号", 218, 19, 2, 8, true);
    EndLoading();
}

TfrmInsp12::~TfrmInsp12()
{
    // The destroy hooks run while the whole form still exists.
    BeforeDestruction();
}

TSelectPanel* TfrmInsp12::MakePanel(const char* name, const char* caption, const char* subject,
                                    int left, int top, int tabOrder, int glyphIndex,
                                    bool userChoice)
{
    // Every panel is 162 by 115 on the first option page, in user-choice style with string values.
    auto* panel = new TSelectPanel(this);
    panel->SetName(QString::fromLatin1(name));
    panel->SetParent(tsOption1);
    panel->SetCaption(QString::fromUtf8(caption));
    panel->SetBounds(left, top, 162, 115);
    panel->SetTabOrder(tabOrder);
    panel->SetGlyphIndex(glyphIndex);
    panel->SetStyle(TSelectPanel::sp_UserChoice);
    panel->SetUserChoice(userChoice);
    panel->SetValueType(TSelectPanel::vt_String);
    // Each word list holds the same word twice.
    panel->BeginWords()->SetList({QStringLiteral("起"), QStringLiteral("起")});
    panel->FinalWords()->SetList({QStringLiteral("止"), QStringLiteral("止")});
    panel->SetHintWord(QStringLiteral("区间选择"));
    panel->SetDateSign(QStringLiteral("/"));
    panel->SetColumnsAutoSize(true);
    panel->SetCanOpenWin(true);
    panel->SetShowColumnHeader(false);
    panel->SetHideSelection(false);
    panel->SetUseDiscard(false);
    panel->SetUseVertical(false);
    panel->SetOtherHeight(45);
    panel->SetOtherWidth(353);
    const QString word = QString::fromUtf8(subject);
    // Nine hints: one for user input, then three pairs of an F2 hint and the same hint without the
    // prefix, built from subject, then two for deleting chosen entries.
    panel->ChildHints()->SetList({
        QStringLiteral("用户自定输入方式"),
        QStringLiteral("[F2]%1信息查询").arg(word),
        QStringLiteral("%1信息查询").arg(word),
        QStringLiteral("[F2]%1信息查询").arg(word),
        QStringLiteral("%1信息查询").arg(word),
        QStringLiteral("[F2]%1信息查询").arg(word),
        QStringLiteral("%1信息查询").arg(word),
        QStringLiteral("多选-删除一笔信息"),
        QStringLiteral("多选-删除己选信息"),
    });
    return panel;
}

void TfrmInsp12::DoCreate()
{
    TfrmBaseRpt::DoCreate();
    // Set after the base DoCreate, so it replaces whatever the base left.
    VersionStamp = QStringLiteral("880827-0.00.01");
}

void TfrmInsp12::SetProgramInfo()
{
    TfrmBaseRpt::SetProgramInfo();
    // Three options, matching the three panels placed at positions 1 to 3.
    SetOptionCount(3);
}

bool TfrmInsp12::InitParams(const Variant& params)
{
    // A failing base result stays false, and an exception here also turns the result false.
    bool result = TfrmBaseRpt::InitParams(params);
    try {
        // Item numbers take up to 20 characters and the other two subjects 6, for both the begin
        // and the end edit.
        for (const auto& [panel, length] :
             {std::pair{sp02, 20}, std::pair{sp03, 6}, std::pair{sp01, 6}}) {
            panel->BeginEdit()->SetMaxLength(length);
            panel->EndEdit()->SetMaxLength(length);
        }
        // Enter at the end of the inspection numbers goes on to the next page.
        PageEndControls.push_back(sp03);
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
        result = false;
    }
    return result;
}

bool TfrmInsp12::FillOptionTexts(Variant& texts, int ownCount)
{
    if (!TfrmBaseRpt::FillOptionTexts(texts, ownCount))
        return false;
    try {
        // Panels fill positions 1 to 3 in the order sp01, sp02, sp03, the same positions
        // FillOptionValues uses. Each entry pairs the caption with the component name.
        int index = 1;
        for (TSelectPanel* panel : {sp01, sp02, sp03})
            texts[index++] = Variant::ArrayOf({Text(panel->Caption()), Text(panel->Name())});
    } catch (const std::exception&) {
        // On an exception the texts may already be partly filled.
        return false;
    }
    return true;
}

bool TfrmInsp12::FillOptionValues(Variant& values, int ownCount)
{
    if (!TfrmBaseRpt::FillOptionValues(values, ownCount))
        return false;
    try {
        SelectPanelValue(*sp01, values, 1);
        SelectPanelValue(*sp02, values, 2);
        SelectPanelValue(*sp03, values, 3);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void TfrmInsp12::HandleF2(Word key, TWinControl* control)
{
    // The base handler runs first for every key and control.
    TfrmBaseRpt::HandleF2(key, control);
    if (!control)
        return;
    // qobject_cast gives null for an owner that is not a select panel, so no branch matches.
    const auto* owner = qobject_cast<TSelectPanel*>(control->Owner());
    const Variant oneEmpty = Variant::ArrayOf({Variant("")});
    // sp01 passes no text. sp02 passes the edit's text as the fifth argument, and sp03 puts it
    // inside the array argument instead.
    if (owner == sp01)
        SelectPanelLookup(control, QStringLiteral("QMSMD"), QStringLiteral("01"), oneEmpty,
                          QString(), false);
    else if (owner == sp02)
        SelectPanelLookup(control, QStringLiteral("INVMB"), QStringLiteral("01"), oneEmpty,
                          control->GetText(), false);
    else if (owner == sp03)
        SelectPanelLookup(control, QStringLiteral("QMSME"), QStringLiteral("01"),
                          Variant::ArrayOf({Text(control->GetText())}), QString(), false);
}

} // namespace qv
