/*
 * Builds one form holding a control of each kind the converter handles, with every caption, item
 * and hint in simplified Chinese. It runs TCodeConverter::ConvertForm on that form under three
 * code-page setups. With 936 everywhere, nothing changes. With a traditional interface on a
 * traditional system, texts, item lists, tree nodes and navigator hints become traditional, combo
 * boxes and menus become owner-drawn, and fonts take charset 136. With a simplified interface on a
 * traditional system (UI kind 4), the form caption still changes, the other texts stay simplified,
 * and fonts take SimSun with charset 134.
 */
#include "ConverterFixture.h"

#include "controls/SelectPanel.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/CheckBox.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StringGrid.h"
#include "platform/vcl/TabSet.h"
#include "platform/vcl/TreeView.h"

using namespace qv;

namespace {

// A data-aware navigator as the conversion sees it: its buttons' hints.
class TNavigatorDouble : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(qv::TStrings* Hints READ Hints)

public:
    // The hints are published as the Qt property Hints, which is the only thing this class offers
    // the conversion.
    explicit TNavigatorDouble(TComponent* owner) : TComponent(owner), m_hints(new TStrings(this)) {}
    TStrings* Hints() const { return m_hints; }

private:
    TStrings* m_hints;
};

// A form with one control of every kind the conversion knows, all in
// simplified Chinese.
struct EveryKindForm
{
    // Every control below is owned by this form. Add also parents controls to it, while the menu,
    // its item, the tab sheet and the navigator are only owned by it.
    TForm form{nullptr};
    TLabel* label;
    TEdit* edit;
    TCheckBox* check;
    TComboBox* dropDown;
    TComboBox* dropDownList;
    TMemo* memo;
    TListView* list;
    TTabSet* tabs;
    TSelectPanel* panel;
    TPopupMenu* menu;
    TMenuItem* item;
    TStringGrid* grid;
    TPageControl* pages;
    TTabSheet* sheet;
    TTreeView* tree;
    TNavigatorDouble* navigator;

    EveryKindForm()
    {
        form.SetCaption(QStringLiteral("检验记录表"));
        form.SetHint(QStringLiteral("请输入条件"));
        label = Add<TLabel>();
        label->SetCaption(QStringLiteral("制表日期"));
        label->SetHint(QStringLiteral("日期快手"));
        edit = Add<TEdit>();
        edit->SetText(QStringLiteral("简体"));
        check = Add<TCheckBox>();
        check->SetCaption(QStringLiteral("直接打印"));
        dropDown = Add<TComboBox>();
        dropDown->Items()->SetText(QStringLiteral("报表\n网页"));
        // Item 1 is selected here, while dropDownList gets no selection, so the test can check
        // both ways ItemIndex comes out.
        dropDown->SetItemIndex(1);
        dropDownList = Add<TComboBox>();
        dropDownList->SetStyle(csDropDownList);
        dropDownList->Items()->SetText(QStringLiteral("天\n周"));
        memo = Add<TMemo>();
        memo->Lines()->SetText(QStringLiteral("备注一\n备注二"));
        list = Add<TListView>();
        list->Columns()->Add()->SetCaption(QStringLiteral("方案名称"));
        TListItem* row = list->Items()->Add();
        row->SetCaption(QStringLiteral("我的方案"));
        row->AddSubItem(QStringLiteral("创建时间"));
        tabs = Add<TTabSet>();
        tabs->Tabs()->SetText(QStringLiteral("简体\n繁体"));
        tabs->SetTabIndex(1);
        panel = Add<TSelectPanel>();
        panel->SetCaption(QStringLiteral("品号"));
        panel->AddRow({QStringLiteral("A01"), QStringLiteral("螺丝")});
        menu = new TPopupMenu(&form);
        item = new TMenuItem(&form);
        item->SetCaption(QStringLiteral("开启(&O)"));
        menu->Items()->Add(item);
        grid = Add<TStringGrid>();
        grid->SetColCount(2);
        grid->SetRowCount(2);
        grid->SetCells(1, 0, QStringLiteral("用户"));
        pages = Add<TPageControl>();
        sheet = new TTabSheet(&form);
        sheet->SetPageControl(pages);
        sheet->SetCaption(QStringLiteral("系统选项"));
        tree = Add<TTreeView>();
        // The second node is a child of top and the third is another root, so the tree checks
        // cover children as well as roots.
        const TTreeNode top = tree->Items()->Add(nullptr, QStringLiteral("质量管理"));
        tree->Items()->Add(&top, QStringLiteral("检验记录"));
        tree->Items()->Add(nullptr, QStringLiteral("报表"));
        navigator = new TNavigatorDouble(&form);
        navigator->Hints()->SetList({QStringLiteral("第一笔"), QStringLiteral("删除")});
    }
    template <typename T>
    T* Add()
    {
        auto* control = new T(&form);
        control->SetParent(&form);
        return control;
    }
};

// Walks Items() by index, which includes child nodes as well as roots.
QStringList TreeTexts(const TTreeView& tree)
{
    QStringList texts;
    for (int i = 0; i < tree.Items()->Count(); ++i)
        texts << tree.Items()->Item(i).Text();
    return texts;
}

} // namespace

class ConvertForm : public CodePageFixture
{
};

TEST_F(ConvertForm, KindZeroLeavesTheFormAlone)
{
    // With kind 0 the caption, the combo-box style and the menu's owner-draw flag are all
    // unchanged.
    UseCodePages("936", "936", "936");
    EveryKindForm f;
    TCodeConverter converter(&f.form);
    converter.ConvertForm(f.form);
    EXPECT_EQ(f.label->Caption(), QStringLiteral("制表日期"));
    EXPECT_EQ(f.dropDown->Style(), csDropDown);
    EXPECT_FALSE(f.menu->OwnerDraw());
}

TEST_F(ConvertForm, TraditionalInterfaceConvertsEveryKind)
{
    UseCodePages("950", "950", "936");
    EveryKindForm f;
    TCodeConverter converter(&f.form);
    converter.ConvertForm(f.form);

    EXPECT_EQ(f.form.Caption(), QStringLiteral("檢驗記錄表")) << "a 950 system converts the caption";
    EXPECT_EQ(f.form.Hint(), QStringLiteral("請輸入條件"));
    EXPECT_EQ(f.label->Caption(), QStringLiteral("製表日期"));
    EXPECT_EQ(f.label->Hint(), QStringLiteral("日期快手"));
    EXPECT_EQ(f.label->Font()->Charset(), 136);
    EXPECT_EQ(f.edit->Text(), QStringLiteral("简体")) << "Text is not converted";
    EXPECT_EQ(f.check->Caption(), QStringLiteral("直接打印"));
    EXPECT_EQ(f.dropDown->Items()->List(), (QStringList{"報表", "網頁"}));
    // The style moves from csDropDown to csOwnerDrawVariable and then to csOwnerDrawFixed, while
    // the selected item stays at 1.
    EXPECT_EQ(f.dropDown->Style(), csOwnerDrawFixed) << "drop-down, then owner-drawn variable, then fixed";
    EXPECT_EQ(f.dropDown->ItemIndex(), 1);
    // A list with no selection ends with its first item selected.
    EXPECT_EQ(f.dropDownList->ItemIndex(), 0) << "no selection: the first item";
    EXPECT_EQ(f.memo->Lines()->List(), (QStringList{"備註一", "備註二"}));
    EXPECT_EQ(f.list->Columns()->Items(0)->Caption(), QStringLiteral("方案名稱"));
    EXPECT_EQ(f.list->Items()->Item(0)->Caption(), QStringLiteral("我的方案"));
    EXPECT_EQ(f.list->Items()->Item(0)->SubItems(), QStringList{"創建時間"});
    EXPECT_EQ(f.tabs->Tabs()->List(), (QStringList{"簡體", "繁體"}));
    EXPECT_EQ(f.tabs->TabIndex(), 1);
    EXPECT_EQ(f.panel->Caption(), QStringLiteral("品號"));
    // The panel was given neither a hint word nor child hints, so these texts come from the panel
    // itself and must come out traditional.
    EXPECT_EQ(f.panel->HintWord(), QStringLiteral("區間選擇"));
    EXPECT_EQ(f.panel->ChildHints()->Strings(0), QStringLiteral("用戶自定輸入方式"));
    EXPECT_EQ(f.panel->Items()->Item(0)->SubItems(), QStringList{"螺絲"});
    EXPECT_TRUE(f.menu->OwnerDraw());
    EXPECT_EQ(f.item->Caption(), QStringLiteral("開啟(&O)"));
    EXPECT_EQ(f.grid->Cells(1, 0), QStringLiteral("用戶"));
    EXPECT_EQ(f.sheet->Caption(), QStringLiteral("系統選項"));
    EXPECT_EQ(TreeTexts(*f.tree), (QStringList{"質量管理", "檢驗記錄", "報表"}))
        << "every node, children too";
    EXPECT_EQ(f.navigator->Hints()->List(), (QStringList{"第一筆", "刪除"}));
    EXPECT_EQ(Screen()->MenuFont()->Charset(), 136);
}

TEST_F(ConvertForm, SimplifiedInterfaceOnATraditionalSystemOnlySetsFonts)
{
    UseCodePages("950", "936", "936");
    EveryKindForm f;
    TCodeConverter converter(&f.form);
    // The assertion stops the test if the setup did not give UI kind 4.
    ASSERT_EQ(converter.UIKind(), 4);
    converter.ConvertForm(f.form);
    EXPECT_EQ(f.form.Caption(), QStringLiteral("檢驗記錄表"));
    EXPECT_EQ(f.label->Caption(), QStringLiteral("制表日期"));
    EXPECT_EQ(f.label->Font()->Name(), QStringLiteral("SimSun"));
    EXPECT_EQ(f.label->Font()->Charset(), 134);
    EXPECT_TRUE(f.menu->OwnerDraw());
    EXPECT_EQ(f.tabs->Tabs()->List(), (QStringList{"简体", "繁体"}));
    // Without text conversion the style stops at csOwnerDrawVariable, the step before fixed.
    EXPECT_EQ(f.dropDown->Style(), csOwnerDrawVariable) << "the class step is text conversion only";
    EXPECT_EQ(TreeTexts(*f.tree), (QStringList{"质量管理", "检验记录", "报表"}));
    EXPECT_EQ(f.navigator->Hints()->List(), (QStringList{"第一笔", "删除"}));
}

#include "ConvertFormTest.moc"
