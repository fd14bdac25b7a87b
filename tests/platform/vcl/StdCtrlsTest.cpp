/*
 * Tests for the standard controls, each made on a fresh form through the fixture's Add helper.
 * Each test drives a control through its setters and events, then checks its own getters and,
 * where it matters, the Qt widget or model under it. Handlers are lambdas that capture local
 * counters, so the tests also pin when events fire: a page set by code fires no OnChange, for
 * example. The loading and font tests depend on controls being created between BeginLoading and
 * EndLoading, or under a panel.
 */
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/SpeedButton.h"
#include "platform/vcl/SpinEdit.h"
#include "platform/vcl/StringGrid.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>

using namespace qv;

class StdCtrls : public ::testing::Test
{
protected:
    // Made with no parent; gtest builds a new fixture for each test, so every test starts on its
    // own form.
    TForm form{nullptr};
    // Passes the form to the constructor and also sets it as the parent, so the control takes part
    // in the form's font and loading rules.
    template <typename T>
    T* Add()
    {
        auto* control = new T(&form);
        control->SetParent(&form);
        return control;
    }
};

TEST_F(StdCtrls, PageControlAsksBeforeAUsersChangeAndWrapsAround)
{
    auto* pages = Add<TPageControl>();
    TTabSheet* sheets[3];
    for (auto*& sheet : sheets) {
        sheet = new TTabSheet(&form);
        sheet->SetPageControl(pages);
    }
    // Hiding the middle tab renumbers the visible tabs: sheet 2 moves from tab index 2 to 1, and
    // PageOfTab(1) maps back to it.
    sheets[1]->SetTabVisible(false);
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    EXPECT_EQ(sheets[2]->TabIndex(), 1);
    EXPECT_EQ(pages->PageOfTab(1), sheets[2]);

    bool allow = false;
    int changes = 0;
    // allowChange is taken from the local flag, so the first SelectNextPage is vetoed and must
    // leave both the page and the change count alone.
    pages->OnChanging = [&](TObject*, bool& allowChange) { allowChange = allow; };
    pages->OnChange = [&](TObject*) { ++changes; };
    // From sheet 0, the next visible page here is sheet 2; the next call from sheet 2 wraps back
    // to sheet 0.
    pages->SelectNextPage(true);
    EXPECT_EQ(pages->ActivePage(), sheets[0]) << "refused";
    allow = true;
    pages->SelectNextPage(true);
    EXPECT_EQ(pages->ActivePage(), sheets[2]) << "the hidden tab is skipped";
    pages->SelectNextPage(true);
    EXPECT_EQ(pages->ActivePage(), sheets[0]) << "wraps to the first";
    // Two allowed moves give two OnChange calls; the refused move added none.
    EXPECT_EQ(changes, 2);
    pages->SetActivePage(sheets[2]);
    EXPECT_EQ(changes, 2) << "setting the page is no user's change";
}

TEST_F(StdCtrls, CheckingARadioButtonUnchecksItsSiblings)
{
    auto* a = Add<TRadioButton>();
    auto* b = Add<TRadioButton>();
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    // Both buttons have the form as parent. Checking b unchecks a, and b's OnClick runs once, for
    // its own check by code.
    a->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_EQ(clicks, 1);
}

TEST_F(StdCtrls, ListViewRowsColumnsSelectionAndEditing)
{
    auto* list = Add<TListView>();
    list->SetViewStyle(vsReport);
    list->SetMultiSelect(true);
    list->Columns()->Add()->SetCaption(QStringLiteral("Code"));
    list->Columns()->Add()->SetCaption(QStringLiteral("Name"));
    // Each item gets a caption for column 0 and one sub-item, so the model has three rows.
    for (const char* code : {"A01", "A02", "A03"}) {
        TListItem* item = list->Items()->Add();
        item->SetCaption(QString::fromLatin1(code));
        item->AddSubItem(QStringLiteral("x"));
    }
    EXPECT_EQ(list->View()->model()->rowCount(), 3);
    EXPECT_EQ(list->View()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    list->Items()->Item(0)->SetSelected(true);
    list->Items()->Item(2)->SetSelected(true);
    EXPECT_EQ(list->SelCount(), 2);
    // With items 0 and 2 selected, Selected gives item 0.
    EXPECT_EQ(list->Selected(), list->Items()->Item(0));
    // The delete shifts the rest down: old item 2 becomes Item(1), its Index is renumbered to 1,
    // and its selection moves with it.
    list->Items()->Delete(0);
    EXPECT_EQ(list->Items()->Item(1)->Index(), 1);
    EXPECT_TRUE(list->Items()->Item(1)->Selected());

    // OnEdited gets the text by reference, so upper-casing it changes what is stored: "b02"
    // written through the Qt model ends up as the caption "B02".
    list->OnEdited = [](TObject*, TListItem*, QString& text) { text = text.toUpper(); };
    list->View()->model()->setData(list->View()->model()->index(0, 0), QStringLiteral("b02"));
    EXPECT_EQ(list->Items()->Item(0)->Caption(), QStringLiteral("B02"));

    // The items are now B02 and A03; with text sorting on, the added "A00" sorts before both and
    // lands at index 0.
    list->SetSortType(stText);
    list->Items()->Add()->SetCaption(QStringLiteral("A00"));
    EXPECT_EQ(list->Items()->Item(0)->Caption(), QStringLiteral("A00"));
}

TEST_F(StdCtrls, ComboBoxStylesItemsAndIndex)
{
    auto* combo = Add<TComboBox>();
    combo->Items()->SetText(QStringLiteral("一\n二\n三"));
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), QStringLiteral("二"));
    combo->SetStyle(csDropDownList);
    EXPECT_EQ(combo->ItemIndex(), 1);
    // An index past the three items is not clamped; it clears the selection to -1.
    combo->SetItemIndex(7);
    EXPECT_EQ(combo->ItemIndex(), -1);
}

// A combo box built while its form loads gets the edit of its style only
// once loading ends (or when a text needs it), so a list-style one never
// makes the edit at all.
TEST_F(StdCtrls, ComboBoxMadeWhileLoadingGetsTheEditOfItsFinalStyle)
{
    form.BeginLoading();
    auto* list = Add<TComboBox>();
    list->SetStyle(csDropDownList);
    auto* edit = Add<TComboBox>();
    auto* typed = Add<TComboBox>();
    // A text set during loading makes the edit at once, so typed is editable before EndLoading and
    // keeps its text after it.
    typed->SetText(QStringLiteral("不在列表中"));
    // Reads the editable flag straight from the Qt combo box, not from the wrapper.
    auto editable = [](TComboBox* combo) { return qobject_cast<QComboBox*>(combo->Widget())->isEditable(); };
    EXPECT_FALSE(editable(edit)) << "not yet";
    EXPECT_TRUE(editable(typed));
    form.EndLoading();
    EXPECT_FALSE(editable(list));
    EXPECT_TRUE(editable(edit));
    EXPECT_EQ(typed->Text(), QStringLiteral("不在列表中"));
    EXPECT_TRUE(editable(Add<TComboBox>())) << "made after loading: at once";
}

// Controls that keep their parent's font follow a change of the form's
// font; one with a font of its own keeps it.
TEST_F(StdCtrls, ParentFontFollowsTheFormAndOwnFontStays)
{
    auto* panel = Add<TPanel>();
    // inner's parent is the panel, so it reaches the form's font through two levels of ParentFont.
    auto* inner = new TComboBox(&form);
    inner->SetParent(panel);
    auto* own = Add<TComboBox>();
    // Giving own a size of its own turns its ParentFont off, as the checks below show.
    own->Font()->SetSize(14);
    form.Font()->SetSize(11);
    form.Font()->SetStyle(TFontStyles(fsBold));
    for (TControl* control : {static_cast<TControl*>(panel), static_cast<TControl*>(inner)}) {
        EXPECT_TRUE(control->ParentFont());
        EXPECT_EQ(control->Font()->Size(), 11);
        // Both sides go through Qt fonts (ToQFont on the form's side), so the pixel sizes compare
        // in the same unit.
        EXPECT_EQ(control->Widget()->font().pixelSize(), form.Font()->ToQFont().pixelSize());
        EXPECT_TRUE(control->Widget()->font().bold());
    }
    EXPECT_FALSE(own->ParentFont());
    EXPECT_EQ(own->Widget()->font().pixelSize(), own->Font()->ToQFont().pixelSize());
    EXPECT_NE(own->Widget()->font().pixelSize(), form.Font()->ToQFont().pixelSize());
    EXPECT_FALSE(own->Widget()->font().bold());
    // Turning ParentFont back on drops own's size and takes both the form's size and its bold
    // style.
    own->SetParentFont(true);
    EXPECT_EQ(own->Widget()->font().pixelSize(), form.Font()->ToQFont().pixelSize()) << "back to the form's font";
    EXPECT_TRUE(own->Widget()->font().bold());
}

// A font change builds no drop-down: the drop-down made later still shows
// the combo box's font, and a size hint taken before follows the new font.
TEST_F(StdCtrls, ComboBoxFontChangeLeavesTheDropDownUnmade)
{
    // List-style combo boxes, made as a form makes them (an edit of the
    // drop-down style comes with its drop-down).
    form.BeginLoading();
    auto* panel = Add<TPanel>();
    auto* combo = new TComboBox(&form);
    auto* measured = new TComboBox(&form);
    // Both are list-style and built during loading, so neither makes an edit, and a popup window
    // would be the only window child to count.
    for (TComboBox* box : {combo, measured}) {
        box->SetParent(panel);
        box->SetStyle(csDropDownList);
        box->Items()->SetText(QStringLiteral("一\n二"));
    }
    form.EndLoading();
    // Taken before the font change, this hint is the baseline the larger font must exceed.
    const QSize smallHint = measured->Widget()->sizeHint();
    auto* widget = qobject_cast<QComboBox*>(combo->Widget());
    // Counts direct children that are top-level windows; a built drop-down popup would be one, so
    // 0 means it was never made.
    auto dropDowns = [](QWidget* w) {
        int count = 0;
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            count += child->isWindow();
        return count;
    };

    panel->Font()->SetName(QStringLiteral("Tahoma"));
    panel->Font()->SetSize(20);
    EXPECT_EQ(dropDowns(widget), 0);
    // The view already has the panel's size and family, even though no popup was made for it.
    EXPECT_EQ(widget->view()->font().pixelSize(), panel->Font()->ToQFont().pixelSize());
    EXPECT_EQ(widget->view()->font().families(), panel->Font()->ToQFont().families());
    EXPECT_GT(measured->Widget()->sizeHint().height(), smallHint.height());

    // A second change must still reach the view; the first update does not freeze it.
    panel->Font()->SetSize(9);
    EXPECT_EQ(widget->view()->font().pixelSize(), panel->Font()->ToQFont().pixelSize()) << "once made, it follows";
}

TEST_F(StdCtrls, MemoLinesAndCaretLine)
{
    auto* memo = Add<TMemo>();
    memo->Lines()->Add(QStringLiteral("one"));
    memo->Lines()->Add(QStringLiteral("two"));
    EXPECT_EQ(memo->Lines()->Count(), 2);
    // Text joins the lines with CR LF and also ends the last line with one.
    EXPECT_EQ(memo->Lines()->Text(), QStringLiteral("one\r\ntwo\r\n"));
    memo->SetCaretLine(1);
    EXPECT_EQ(memo->CaretLine(), 1);
}

TEST_F(StdCtrls, SpinEditReadsItsTextWithinLimits)
{
    auto* spin = Add<TSpinEdit>();
    // With limits 1 to 12, the text "30" reads as 12 and text that is not a number reads as the
    // minimum, 1.
    spin->SetMinValue(1);
    spin->SetMaxValue(12);
    spin->SetText(QStringLiteral("30"));
    EXPECT_EQ(spin->Value(), 12);
    spin->SetText(QStringLiteral("abc"));
    EXPECT_EQ(spin->Value(), 1);
    spin->SetValue(5);
    // From 5, StepUp writes "6" back into the text.
    spin->StepUp();
    EXPECT_EQ(spin->Text(), QStringLiteral("6"));
}

TEST_F(StdCtrls, GroupedSpeedButtonsAndRadioMenuItems)
{
    auto* a = Add<TSpeedButton>();
    auto* b = Add<TSpeedButton>();
    // The same non-zero GroupIndex puts both buttons in one group, so clicking b releases a.
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    a->Click();
    b->Click();
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(b->Down());

    auto* menu = new TPopupMenu(&form);
    TMenuItem* items[3];
    for (auto*& item : items) {
        item = new TMenuItem(&form);
        // All three are radio items in one menu, so checking item 2 unchecks item 0.
        item->SetRadioItem(true);
        menu->Items()->Add(item);
    }
    items[0]->SetChecked(true);
    items[2]->SetChecked(true);
    EXPECT_FALSE(items[0]->Checked());
    EXPECT_TRUE(items[2]->Checked());
}

TEST_F(StdCtrls, StringGridCellsAndFixedRows)
{
    auto* grid = Add<TStringGrid>();
    grid->SetColCount(3);
    grid->SetRowCount(4);
    // Cells are addressed as column, then row; with 3 columns and 4 rows, (2,3) is the last cell.
    grid->SetCells(1, 0, QStringLiteral("用户"));
    grid->SetCells(2, 3, QStringLiteral("x"));
    // (9,9) lies outside the grid: the write is dropped without an error, and the read gives an
    // empty string.
    grid->SetCells(9, 9, QStringLiteral("ignored"));
    EXPECT_EQ(grid->Cells(1, 0), QStringLiteral("用户"));
    EXPECT_EQ(grid->Cells(2, 3), QStringLiteral("x"));
    EXPECT_EQ(grid->Cells(9, 9), QString());
}
