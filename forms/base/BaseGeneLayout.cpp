// The form's components as the form designer lays them out: the scheme panel
// with its tool bar, list and menus, the option pages with the print date on
// the system page, and the button bar; and the scheme list's view styles.
#include "forms/base/BaseGene.h"

#include "forms/base/SchemePanelImages.h"

#include "controls/DBLabel.h"
#include "controls/ExtPageControl.h"
#include "controls/F2Button.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/ImageList.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/Splitter.h"
#include "platform/vcl/ToolBar.h"
#include "platform/vcl/ToolButton.h"

namespace qv {

void TfrmBaseGene::CreateComponents()
{
    // named sets the component's name and returns it, so creating and naming fit into one
    // expression.
    auto named = [](auto* component, const char* name) {
        component->SetName(QString::fromLatin1(name));
        return component;
    };

    ImageList1 = named(new TImageList(this), "ImageList1");
    ImageList1->SetWidth(18);
    ImageList1->SetHeight(18);
    ImageList2 = named(new TImageList(this), "ImageList2");
    ImageList2->SetWidth(24);
    ImageList2->SetHeight(24);
    // Both lists are filled from the same images at 18 and 24 pixels, so one image index means the
    // same picture in small and large views.
    for (int i = 0; i < kSchemePanelImageCount; ++i) {
        ImageList1->AddPixmap(SchemePanelImage(i, 18));
        ImageList2->AddPixmap(SchemePanelImage(i, 24));
    }

    mnList = named(new TPopupMenu(this), "mnList");
    const char* viewNames[] = {"N7", "N8", "N9", "N10"};
    const char* viewCaptions[] = {"大型图标(&G)", "小型图标(&M)", "清单(&L)", "详细信息(&D)"};
    TMenuItem** viewItems[] = {&N7, &N8, &N9, &N10};
    // Each item's index matches the TViewStyle order that SetViewStyle takes; group 1 with radio
    // items keeps one checked at a time.
    for (int i = 0; i < 4; ++i) {
        TMenuItem* item = named(new TMenuItem(this), viewNames[i]);
        item->SetCaption(QString::fromUtf8(viewCaptions[i]));
        item->SetRadioItem(true);
        item->SetGroupIndex(1);
        // i is captured by value so each item sets its own style.
        item->OnClick = [this, i](TObject*) { SetViewStyle(i); };
        mnList->Items()->Add(item);
        *viewItems[i] = item;
    }
    // N7, the first style, starts checked.
    N7->SetChecked(true);

    muOperation = named(new TPopupMenu(this), "muOperation");
    N2 = named(new TMenuItem(this), "N2");
    N2->SetCaption(QStringLiteral("开启(&O)"));
    // The menu items share their handlers with btnOpen and btnDelete.
    N2->OnClick = [this](TObject* sender) { btnOpenClick(sender); };
    N3 = named(new TMenuItem(this), "N3");
    N3->SetCaption(QStringLiteral("删除(&D)"));
    N3->OnClick = [this](TObject* sender) { btnDeleteClick(sender); };
    muOperation->Items()->Add(N2);
    muOperation->Items()->Add(N3);

    // The button bar first, so that the pages take what is left of the
    // client area.
    Panel1 = named(new TPanel(this), "Panel1");
    Panel1->SetParent(this);
    Panel1->SetAlign(alBottom);
    Panel1->SetHeight(43);
    Panel1->SetCaption(QString());
    btnOk = named(new TBitBtn(this), "btnOk");
    btnOk->SetParent(Panel1);
    btnOk->SetBounds(336, 9, 75, 25);
    btnOk->SetCaption(QStringLiteral("确定"));
    btnOk->SetHint(QStringLiteral("确定"));
    btnOk->OnClick = [this](TObject* sender) { btnOkClick(sender); };
    btnCancel = named(new TBitBtn(this), "btnCancel");
    btnCancel->SetParent(Panel1);
    btnCancel->SetBounds(420, 9, 75, 25);
    btnCancel->SetCaption(QStringLiteral("取消"));
    btnCancel->SetHint(QStringLiteral("取消"));
    btnCancel->SetCancel(true);
    // mrCancel makes this button close the form as a modal cancel.
    btnCancel->SetModalResult(mrCancel);
    btnCancel->OnClick = [this](TObject* sender) { btnCancelClick(sender); };

    pnlCondition = named(new TPanel(this), "pnlCondition");
    pnlCondition->SetParent(this);
    pnlCondition->SetAlign(alLeft);
    // The splitter is placed at left 151 so that it sits just right of this 151-wide panel.
    pnlCondition->SetWidth(151);
    pnlCondition->SetCaption(QString());
    lblCondition = named(new TLabel(this), "lblCondition");
    lblCondition->SetParent(pnlCondition);
    lblCondition->SetAutoSize(false);
    lblCondition->SetAlign(alTop);
    lblCondition->SetHeight(21);
    lblCondition->SetCaption(QStringLiteral(" 条件方案"));

    ToolBar1 = named(new TToolBar(this), "ToolBar1");
    ToolBar1->SetParent(pnlCondition);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetFlat(true);
    ToolBar1->SetButtonWidth(25);
    ToolBar1->SetButtonHeight(24);
    ToolBar1->SetImages(ImageList1);
    struct ToolLayout
    {
        TToolButton** Button;
        const char* Name;
        const char* Caption;
        const char* Hint;
        int Image;
    };
    // The image indexes 1 to 4 point into ImageList1.
    const ToolLayout tools[] = {
        {&btnInsert, "btnInsert", "保存(&S)", "保存", 1},
        {&btnOpen, "btnOpen", "开启(&O)", "开启", 2},
        {&btnDelete, "btnDelete", "删除(&D)", "删除", 3},
        {&ToolButton1, "ToolButton1", "ViewIcon", "", 4},
    };
    for (const ToolLayout& tool : tools) {
        TToolButton* button = named(new TToolButton(this), tool.Name);
        button->SetParent(ToolBar1);
        button->SetCaption(QString::fromUtf8(tool.Caption));
        button->SetHint(QString::fromUtf8(tool.Hint));
        button->SetImageIndex(tool.Image);
        *tool.Button = button;
    }
    ToolButton1->SetStyle(tbsDropDown);
    // The drop-down arrow shows the view menu; a click on the button itself cycles through the
    // styles in ToolButton1Click.
    ToolButton1->SetDropdownMenu(mnList);
    btnInsert->OnClick = [this](TObject* sender) { btnInsertClick(sender); };
    btnOpen->OnClick = [this](TObject* sender) { btnOpenClick(sender); };
    btnDelete->OnClick = [this](TObject* sender) { btnDeleteClick(sender); };
    ToolButton1->OnClick = [this](TObject* sender) { ToolButton1Click(sender); };

    lstCondition = named(new TListView(this), "lstCondition");
    lstCondition->SetParent(pnlCondition);
    // Fills whatever the label and tool bar leave in the panel; items are sorted by text, and a
    // double click opens the item like btnOpen.
    lstCondition->SetAlign(alClient);
    lstCondition->SetLargeImages(ImageList2);
    lstCondition->SetSmallImages(ImageList1);
    lstCondition->SetSortType(stText);
    lstCondition->SetColumnClick(false);
    lstCondition->SetPopupMenu(muOperation);
    lstCondition->OnDblClick = [this](TObject* sender) { btnOpenClick(sender); };
    // The list view calls this from its editor, outside any event the
    // widget layer guards: a refused rename's error ends here.
    lstCondition->OnEdited = [this](TObject* sender, TListItem* item, QString& text) {
        Guarded(this, [&] { lstConditionEdited(sender, item, text); });
    };

    Splitter1 = named(new TSplitter(this), "Splitter1");
    Splitter1->SetParent(this);
    Splitter1->SetAlign(alLeft);
    Splitter1->SetLeft(151);
    Splitter1->SetWidth(3);

    pgOption = named(new TExtPageControl(this), "pgOption");
    pgOption->SetParent(this);
    // Created after the bottom and left bars, so it takes the rest of the client area.
    pgOption->SetAlign(alClient);
    pgOption->SetHint(QStringLiteral("请输入选项条件"));
    tsOption1 = named(new TTabSheet(this), "tsOption1");
    tsOption1->SetPageControl(pgOption);
    tsOption1->SetCaption(QStringLiteral("基本选项"));
    tsOption2 = named(new TTabSheet(this), "tsOption2");
    tsOption2->SetPageControl(pgOption);
    tsOption2->SetCaption(QStringLiteral("系统选项"));
    tsOption2->OnShow = [this](TObject* sender) { tsOption2Show(sender); };
    // The basic page is active at start, so the system page is arranged only when it is first
    // shown.
    pgOption->SetActivePage(tsOption1);
    pgOption->OnChange = [this](TObject* sender) { pgOptionChange(sender); };
    pgOption->OnChanging = [this](TObject* sender, bool& allow) { pgOptionChanging(sender, allow); };

    edPrintDate = named(new TMaskEdit(this), "edPrintDate");
    edPrintDate->SetParent(tsOption2);
    edPrintDate->SetBounds(60, 8, 85, 21);
    edPrintDate->SetHint(QStringLiteral("[F2]日期快手"));
    lblToday = named(new TDBLabel(this), "lblToday");
    lblToday->SetParent(tsOption2);
    lblToday->SetCaption(QStringLiteral("制表日期"));
    lblToday->SetFocusControl(edPrintDate);
    btnPrintDate = named(new TF2Button(this), "btnPrintDate");
    btnPrintDate->SetParent(tsOption2);
    btnPrintDate->SetHint(QStringLiteral("日期快手"));
    btnPrintDate->SetGlyphIndex(9);
    // Links the button to edPrintDate as the F2 target of the date quick-pick.
    btnPrintDate->SetF2Control(edPrintDate);
}


void TfrmBaseGene::ArrangeSystemPage()
{
    // Copies the form's font, then forces size 9 on this page.
    tsOption2->Font()->Assign(*Font());
    tsOption2->Font()->SetSize(9);
    // The form is kept at least 315 by 110 so the system page's controls fit.
    if (Width() < 315)
        SetWidth(315);
    if (Height() < 110)
        SetHeight(110);
    lblToday->SetAutoSize(true);
    lblToday->SetBounds(8, 12, lblToday->Width(), lblToday->Height());
    edPrintDate->SetBounds(60, 8, 85, edPrintDate->Height());
    btnPrintDate->Align();
    // Set after arranging so tsOption2Show does nothing on later shows.
    SystemPageArranged = true;
}

void TfrmBaseGene::SetViewStyle(int style)
{
    // style must be 0 to 3; it indexes both TViewStyle and the menu items.
    lstCondition->SetViewStyle(TViewStyle(style));
    TMenuItem* items[] = {N7, N8, N9, N10};
    items[style]->SetChecked(true);
}

// ToolButton1Click reaches these four by name, so the names must stay "View...Execute".
void TfrmBaseGene::ViewIconExecute() { SetViewStyle(vsIcon); }
void TfrmBaseGene::ViewSmallIconExecute() { SetViewStyle(vsSmallIcon); }
void TfrmBaseGene::ViewListExecute() { SetViewStyle(vsList); }
void TfrmBaseGene::ViewReportExecute() { SetViewStyle(vsReport); }

void TfrmBaseGene::ToolButton1Click(TObject*)
{
    static const char* const methods[] = {"ViewIcon", "ViewSmallIcon", "ViewList", "ViewReport"};
    // Tag holds the current style index; from Tag 0 a click gives 1 and calls
    // ViewSmallIconExecute, and from 3 it wraps to 0 and calls ViewIconExecute.
    const int tag = (ToolButton1->Tag() + 1) % 4;
    ToolButton1->SetTag(tag);
    // DirectConnection runs the method at once, within this click.
    QMetaObject::invokeMethod(this, (QByteArray(methods[tag]) + "Execute").constData(), Qt::DirectConnection);
}

} // namespace qv
