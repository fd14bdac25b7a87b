#include "platform/vcl/ListView.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Form.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

using namespace qv;

class ListView : public ::testing::Test
{
protected:
    ListView()
    {
        list = new TListView(&form);
        list->SetParent(&form);
        list->SetViewStyle(vsReport);
        list->SetMultiSelect(true);
        list->SetRowSelect(true);
        for (const char* code : {"D", "B", "C", "A"})
            list->Items()->Add()->SetCaption(QString::fromLatin1(code));
    }
    TListItem* Row(const char* caption) const
    {
        for (const auto& item : list->Items()->All())
            if (item->Caption() == QLatin1String(caption))
                return item.get();
        return nullptr;
    }
    // What a click with Ctrl on a row does to the view's selection.
    void UserSelects(const TListItem* item) const
    {
        const QModelIndex index = list->View()->model()->index(item->Index(), 0);
        list->View()->selectionModel()->select(index, QItemSelectionModel::Select |
                                                          QItemSelectionModel::Rows);
    }
    // The captions of the rows the view shows as selected, and of the items
    // that say they are.
    QStringList ViewSelection() const
    {
        QStringList out;
        for (int row = 0; row < list->Items()->Count(); ++row)
            if (list->View()->selectionModel()->isRowSelected(row, {}))
                out << list->Items()->Item(row)->Caption();
        return out;
    }
    QStringList ItemSelection() const
    {
        QStringList out;
        for (const auto& item : list->Items()->All())
            if (item->Selected())
                out << item->Caption();
        return out;
    }

    TForm form{nullptr};
    TListView* list;
};

TEST_F(ListView, SelectionStaysWithItsRowsWhenTheModelIsReset)
{
    UserSelects(Row("B"));
    UserSelects(Row("A"));
    const std::pair<const char*, std::function<void()>> resets[] = {
        {"sorting", [&] { list->AlphaSort(); }},
        {"rows taken out and put back reversed",
         [&] {
             std::vector<TListItemPtr> rows = list->Items()->TakeAll();
             std::reverse(rows.begin(), rows.end());
             list->Items()->ReplaceAll(std::move(rows));
         }},
        {"a column added", [&] { list->Columns()->Add()->SetCaption(QStringLiteral("Code")); }},
        {"rows added in an update",
         [&] {
             list->Items()->BeginUpdate();
             list->Items()->Insert(0)->SetCaption(QStringLiteral("E"));
             list->Items()->EndUpdate();
         }},
    };
    for (const auto& [what, reset] : resets) {
        reset();
        EXPECT_EQ(ItemSelection(), ViewSelection()) << what;
        QStringList selected = ItemSelection();
        selected.sort();
        EXPECT_EQ(selected, (QStringList{"A", "B"})) << what;
        EXPECT_EQ(list->SelCount(), 2) << what;
    }
    // Taking the selection away in the view reaches the items too.
    list->View()->selectionModel()->select(list->View()->model()->index(Row("A")->Index(), 0),
                                           QItemSelectionModel::Deselect |
                                               QItemSelectionModel::Rows);
    EXPECT_EQ(ItemSelection(), QStringList{"B"});
    EXPECT_EQ(list->Selected(), Row("B"));
}

// A list with no row selected does not look for selected rows at a reset:
// rows that come selected from elsewhere, or are selected while out of the
// list, must still show selected.
TEST_F(ListView, RowsSelectedOutsideTheListShowSelectedWhenPutIn)
{
    TListView other(&form);
    other.SetMultiSelect(true);
    other.Items()->Add()->SetCaption(QStringLiteral("F"));
    other.Items()->Item(0)->SetSelected(true);
    std::vector<TListItemPtr> rows = list->Items()->TakeAll();
    list->Items()->ReplaceAll({});
    rows.push_back(std::move(other.Items()->TakeAll().front())); // selected in its list
    rows.push_back(std::make_unique<TListItem>());               // selected before any list
    rows.back()->RawCaption() = QStringLiteral("G");
    rows.back()->SetSelected(true);
    rows.front()->SetSelected(true); // "D", selected while taken out
    list->Items()->ReplaceAll(std::move(rows));
    EXPECT_EQ(ViewSelection(), (QStringList{"D", "F", "G"}));
    EXPECT_EQ(ItemSelection(), ViewSelection());
    EXPECT_EQ(list->SelCount(), 3);
    // Cleared, and put in again: nothing to show.
    list->ClearSelection();
    rows = list->Items()->TakeAll();
    list->Items()->ReplaceAll(std::move(rows));
    EXPECT_TRUE(ViewSelection().isEmpty());
    EXPECT_EQ(list->Selected(), nullptr);
}

TEST_F(ListView, OnChangingCanRefuseTextAndSelectionChanges)
{
    std::vector<std::pair<QString, TItemChange>> asked;
    std::vector<std::pair<QString, TItemChange>> changed;
    list->OnChanging = [&](TObject*, TListItem* item, TItemChange change, bool& allowChange) {
        asked.emplace_back(item->Caption(), change);
        allowChange = item->Caption() != QLatin1String("B");
    };
    list->OnChange = [&](TObject*, TListItem* item, TItemChange change) {
        changed.emplace_back(item->Caption(), change);
    };
    TListItem* refused = Row("B");
    TListItem* allowed = Row("C");
    refused->SetCaption(QStringLiteral("X"));
    refused->AddSubItem(QStringLiteral("x"));
    refused->SetImageIndex(2);
    allowed->SetCaption(QStringLiteral("Y"));
    EXPECT_EQ(refused->Caption(), QStringLiteral("B"));
    EXPECT_TRUE(refused->SubItems().isEmpty());
    EXPECT_EQ(refused->ImageIndex(), -1);
    EXPECT_EQ(allowed->Caption(), QStringLiteral("Y"));
    EXPECT_EQ(changed, (std::vector<std::pair<QString, TItemChange>>{{"Y", ctText}}));

    changed.clear();
    UserSelects(refused);
    Row("A")->SetSelected(true);
    EXPECT_EQ(ItemSelection(), QStringList{"A"});
    EXPECT_EQ(ViewSelection(), QStringList{"A"});
    EXPECT_EQ(changed, (std::vector<std::pair<QString, TItemChange>>{{"A", ctState}}));
    EXPECT_EQ(asked.back(), (std::pair<QString, TItemChange>{"A", ctState}));
}

// A list view makes its view when it is first shown or focused: what was set
// before (rows, selection, column widths, style, tab order) is what the view
// then shows, and only the view of the style in use is made.
TEST(ListViewMaking, TheViewMadeLateShowsWhatWasSetBefore)
{
    TForm form(nullptr);
    auto* before = new TEdit(&form);
    before->SetParent(&form);
    auto* list = new TListView(&form);
    list->SetParent(&form);
    auto* after = new TEdit(&form);
    after->SetParent(&form);
    list->SetViewStyle(vsReport);
    list->SetMultiSelect(true);
    list->Columns()->Add()->SetWidth(77);
    list->Columns()->Add()->SetWidth(60);
    for (const char* code : {"A", "B", "C"})
        list->Items()->Add()->SetCaption(QString::fromLatin1(code));
    list->Items()->Item(1)->SetSelected(true);
    EXPECT_TRUE(list->Widget()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly).isEmpty()) << "no view before it is needed";

    form.Show();
    const QList<QAbstractItemView*> views = list->Widget()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(views.size(), 1);
    auto* tree = qobject_cast<QTreeView*>(views.front());
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_EQ(tree->model()->rowCount(), 3);
    EXPECT_TRUE(tree->selectionModel()->isRowSelected(1, {}));
    EXPECT_EQ(tree->header()->sectionSize(0), 77);
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Tab goes from the edit before to the list and on to the edit after.
    EXPECT_EQ(before->Widget()->nextInFocusChain(), tree);
    QWidget* next = tree->nextInFocusChain();
    while (next && next->focusPolicy() == Qt::NoFocus && next != after->Widget())
        next = next->nextInFocusChain();
    EXPECT_EQ(next, after->Widget());
    list->SetFocus();
    EXPECT_TRUE(list->Focused());
}

// Rows live in blocks the list makes; rows taken out keep theirs alive after
// the list is gone, and moving rows between lists, deleting some and adding
// more mixes rows of several blocks (and rows made alone) in one list.
TEST(ListViewRows, RowsOutliveTheirListAndMoveBetweenLists)
{
    std::vector<TListItemPtr> taken;
    auto other = std::make_unique<TListView>(nullptr);
    {
        TListView list(nullptr);
        for (int i = 0; i < 100; ++i)
            list.Items()->Add()->SetCaption(QString::number(i));
        list.Items()->Delete(50);
        taken = list.Items()->TakeAll();
        for (int i = 0; i < 20; ++i)
            list.Items()->Add()->SetCaption(QStringLiteral("kept %1").arg(i));
        std::vector<TListItemPtr> moved = list.Items()->TakeAll();
        moved.push_back(std::make_unique<TListItem>());
        moved.back()->RawCaption() = QStringLiteral("alone");
        other->Items()->ReplaceAll(std::move(moved));
    }
    ASSERT_EQ(taken.size(), 99u);
    EXPECT_EQ(taken[49]->Caption(), "49");
    EXPECT_EQ(taken[50]->Caption(), "51");
    taken.erase(taken.begin(), taken.begin() + 60);
    EXPECT_EQ(taken.front()->Caption(), "61");
    ASSERT_EQ(other->Items()->Count(), 21);
    other->Items()->Add()->SetCaption(QStringLiteral("new"));
    other->Items()->Delete(3);
    EXPECT_EQ(other->Items()->Item(0)->Caption(), "kept 0");
    EXPECT_EQ(other->Items()->Item(19)->Caption(), "alone");
    EXPECT_EQ(other->Items()->Item(20)->Caption(), "new");
    other.reset();
    EXPECT_EQ(taken.back()->Caption(), "99");
}
