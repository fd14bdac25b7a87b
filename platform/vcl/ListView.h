#pragma once

#include "platform/vcl/ImageList.h"
#include "platform/vcl/WinControl.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QAbstractItemView;
class QTreeView;
class QListView;
class QItemSelection;
class QItemSelectionModel;

namespace qv {

class TListView;
class TListItems;
class TListItem;
class TListItemBlock;

enum TItemChange { ctText, ctImage, ctState };

// The sub-items of many rows made in one batch: the texts the rows share,
// and for each row the numbers of its texts. A row made from it reads its
// texts from here, and makes its own list of sub-items only when that list
// is asked for or changed.
struct TPackedSubItems
{
    std::vector<QString> Texts;
    // The texts of row r: Ids[Starts[r]] up to Ids[Starts[r + 1]].
    std::vector<std::uint32_t> Ids;
    std::vector<std::uint32_t> Starts{0};
    // The sub-items of every row, the missing ones empty.
    int Count = 0;
};

// Frees a row. The rows a list makes live side by side in blocks that the
// list owns; a row made on its own (std::make_unique) lives on the heap.
struct QV_VCL_EXPORT TListItemDeleter
{
    TListItemDeleter() = default;
    TListItemDeleter(std::default_delete<TListItem>) {}
    void operator()(TListItem* item) const;
};

// One row of a list view: a caption (column 1) and sub-items (columns 2..).
class QV_VCL_EXPORT TListItem
{
public:
    explicit TListItem(TListItems* owner = nullptr) : m_owner(owner) {}

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    const QStringList& SubItems() const
    {
        Unpack();
        return m_subItems;
    }
    int SubItemCount() const { return m_packed ? m_packed->Count : int(m_subItems.size()); }
    void SetSubItems(const QStringList& subItems);
    void AddSubItem(const QString& text);
    void SetSubItem(int index, const QString& text);
    // The text of a column counted from 0 (0 is the caption); empty beyond
    // the sub-items.
    QString ColumnText(int column) const { return ColumnRef(column); }
    // The same without a copy (valid while the item is unchanged).
    const QString& ColumnRef(int column) const;
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    void* Data() const { return m_data; }
    void SetData(void* data) { m_data = data; }
    // The row keeps its own selected state, so that it stays selected when
    // the rows are sorted or rebuilt; a row outside a list only stores it.
    bool Selected() const { return m_selected; }
    void SetSelected(bool selected);
    int Index() const;
    TListItems* Owner() const { return m_owner; }
    // Starts in-place editing of the caption.
    void EditCaption();
    void Delete();

    // Direct access for batch builders; no change is reported.
    QString& RawCaption() { return m_caption; }
    QStringList& RawSubItems()
    {
        Unpack();
        return m_subItems;
    }
    // The sub-items of row number row of a batch, whose texts are complete;
    // the texts stay alive with the row.
    void SetPackedSubItems(const std::shared_ptr<const TPackedSubItems>& texts, std::uint32_t row);

private:
    friend class TListItems;
    friend class TListView;
    friend class TListItemBlock;
    friend struct TListItemDeleter;
    // Asks the list view's OnChanging; false when the change is refused.
    bool Changing(TItemChange change);
    void Changed(TItemChange change);
    void Unpack() const
    {
        if (m_packed)
            UnpackNow();
    }
    void UnpackNow() const;

    TListItems* m_owner;
    QString m_caption;
    mutable QStringList m_subItems;
    // While set, the sub-items are those of row m_packedRow of a batch.
    mutable const TPackedSubItems* m_packed = nullptr;
    std::uint32_t m_packedRow = 0;
    int m_imageIndex = -1;
    void* m_data = nullptr;
    bool m_selected = false;
    mutable int m_index = -1;
    // The block the row lives in; null for a row on the heap.
    TListItemBlock* m_block = nullptr;
};

using TListItemPtr = std::unique_ptr<TListItem, TListItemDeleter>;

// The rows of a list view.
class QV_VCL_EXPORT TListItems
{
public:
    explicit TListItems(TListView* owner) : m_owner(owner) {}
    ~TListItems();
    TListItems(const TListItems&) = delete;
    TListItems& operator=(const TListItems&) = delete;

    int Count() const { return int(m_items.size()); }
    TListItem* Item(int index) const { return m_items.at(std::size_t(index)).get(); }
    TListItem* operator[](int index) const { return Item(index); }
    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    // Changes between BeginUpdate and EndUpdate reach the view at once at the end.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updating > 0; }

    // Batch access: the rows taken out, and a whole new list put in, in one
    // change of the view.
    std::vector<TListItemPtr> TakeAll();
    void ReplaceAll(std::vector<TListItemPtr> items);
    // A row of this list, not yet added. Rows made one after the other lie
    // side by side in memory, so that a pass over them in that order reads
    // memory in order.
    TListItemPtr NewItem();
    const std::vector<TListItemPtr>& All() const { return m_items; }

    TListView* Owner() const { return m_owner; }

private:
    friend class TListItem;
    friend class TListView;
    void Renumber() const;

    TListView* m_owner;
    std::vector<TListItemPtr> m_items;
    int m_updating = 0;
    mutable bool m_indexDirty = true;
    // The block new rows are made in, and the size of the next one.
    TListItemBlock* m_block = nullptr;
    std::size_t m_nextBlockRows = 16;
};

// A column of a list view.
class QV_VCL_EXPORT TListColumn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(qv::Vcl::TAlignment Alignment READ Alignment WRITE SetAlignment)

public:
    TListColumn(TListView* owner, int index);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    int Width() const { return m_width; }
    void SetWidth(int width);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    int Index() const { return m_index; }

private:
    friend class TListColumns;
    friend class TListView;
    TListView* m_owner;
    int m_index;
    QString m_caption;
    int m_width = 50;
    TAlignment m_alignment = taLeftJustify;
};

class QV_VCL_EXPORT TListColumns
{
public:
    explicit TListColumns(TListView* owner) : m_owner(owner) {}
    int Count() const { return int(m_columns.size()); }
    TListColumn* Items(int index) const { return m_columns.at(std::size_t(index)); }
    TListColumn* operator[](int index) const { return Items(index); }
    TListColumn* Add();
    void Delete(int index);
    void Clear();

private:
    TListView* m_owner;
    std::vector<TListColumn*> m_columns;
};

// A list of rows with columns in one of four view styles, multi-select,
// column-header clicks and in-place editing of captions.
class QV_VCL_EXPORT TListView : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(qv::Vcl::TViewStyle ViewStyle READ ViewStyle WRITE SetViewStyle)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool RowSelect READ RowSelect WRITE SetRowSelect)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool ShowColumnHeaders READ ShowColumnHeaders WRITE SetShowColumnHeaders)
    Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
    Q_PROPERTY(bool ColumnClick READ ColumnClick WRITE SetColumnClick)
    Q_PROPERTY(qv::Vcl::TSortType SortType READ SortType WRITE SetSortType)
    Q_PROPERTY(qv::TImageList* LargeImages READ LargeImages WRITE SetLargeImages)
    Q_PROPERTY(qv::TImageList* SmallImages READ SmallImages WRITE SetSmallImages)

public:
    explicit TListView(TComponent* owner);
    ~TListView() override;

    TListItems* Items() const { return m_items.get(); }
    TListColumns* Columns() const { return m_columns.get(); }
    TViewStyle ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(TViewStyle style);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool multiSelect);
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool rowSelect);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool ShowColumnHeaders() const { return m_showColumnHeaders; }
    void SetShowColumnHeaders(bool show);
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool hide) { m_hideSelection = hide; }
    bool ColumnClick() const { return m_columnClick; }
    void SetColumnClick(bool columnClick);
    TSortType SortType() const { return m_sortType; }
    void SetSortType(TSortType sortType);
    TImageList* LargeImages() const { return m_largeImages; }
    void SetLargeImages(TImageList* images);
    TImageList* SmallImages() const { return m_smallImages; }
    void SetSmallImages(TImageList* images);

    // The first selected row (null when none), and the number selected.
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int SelCount() const;
    TListItem* ItemFocused() const;
    void ClearSelection();
    // Sorts by caption (or OnCompare), or by a given comparison.
    void AlphaSort();
    void CustomSort(const std::function<int(const TListItem&, const TListItem&)>& compare);

    // The view that shows the rows now (for painting and tests); made when
    // first asked for.
    QAbstractItemView* View() const;
    bool CanFocus() const override;
    void SetFocus() override;

    std::function<void(TObject* sender, TListColumn* column)> OnColumnClick;
    std::function<void(TObject* sender, TListItem* item, bool selected)> OnSelectItem;
    std::function<void(TObject* sender, TListItem* item, TItemChange change)> OnChange;
    std::function<void(TObject* sender, TListItem* item, TItemChange change, bool& allowChange)> OnChanging;
    std::function<void(TObject* sender, TListItem* item, QString& text)> OnEdited;
    std::function<void(TObject* sender, TListItem* item1, TListItem* item2, int data, int& compare)> OnCompare;

protected:
    QWidget* KeyTarget() const override;
    QWidget* FocusWidget() const override;
    void BoundsChanged() override;

private:
    friend class TListItems;
    friend class TListItem;
    friend class TListColumn;
    friend class TListColumns;
    friend class ListViewModel;
    friend class ListSelectionModel;
    void ItemsReset();
    // A reset of the model drops the view's selection: it is put back from
    // the rows' own selected state.
    void ResetModel();
    void RestoreSelection();
    // The view's selection changed: the rows take the new state.
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    bool ItemChanging(TListItem* item, TItemChange change);
    void ItemChanged(TListItem* item, TItemChange change);
    void RowsInserted(int first, int last);
    void RowsRemoved(int first, int last);
    void ColumnsChanged();
    void ColumnWidthChanged(TListColumn* column);
    void SelectRow(int row, bool selected);
    bool EditItem(TListItem* item, QString& text);
    void ApplyStyle();
    void SortIfNeeded();
    // The views are made on first need; MadeViews are those made so far.
    QAbstractItemView* EnsureView();
    QTreeView* ReportView();
    QListView* IconView();
    void SetUpView(QAbstractItemView* view);
    std::vector<QAbstractItemView*> MadeViews() const;

    std::unique_ptr<TListItems> m_items;
    std::unique_ptr<TListColumns> m_columns;
    class ListViewModel* m_model;
    QTreeView* m_report = nullptr;
    QListView* m_list = nullptr;
    class ListSelectionModel* m_selection;
    TViewStyle m_viewStyle = vsIcon;
    bool m_multiSelect = false;
    bool m_rowSelect = false;
    bool m_readOnly = false;
    bool m_showColumnHeaders = true;
    bool m_hideSelection = true;
    bool m_columnClick = true;
    TSortType m_sortType = stNone;
    QPointer<TImageList> m_largeImages;
    QPointer<TImageList> m_smallImages;
    bool m_sorting = false;
    // Some view has been asked for: later style changes make theirs at once.
    bool m_viewMade = false;
    // Set while the model itself moves or drops rows under the selection.
    int m_modelChanging = 0;
    // Some row may be selected: false only when no row is.
    bool m_maybeSelected = false;
};

} // namespace qv
