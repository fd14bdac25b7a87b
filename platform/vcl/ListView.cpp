/*
 * Implements a list view whose rows and columns live in TListItems and TListColumns, shown through
 * a Qt table model that reads those rows directly. A selection model can offer each change to an
 * OnChanging handler, which may veto it. Rows are made side by side in shared blocks, and their
 * sub-item texts may point into a shared packed batch until one of them is edited. The widget
 * stacks a tree view for report style and a list view for the other styles; each is made only when
 * first needed, and both share the same model and selection model. Each row's m_selected mirrors
 * the selection, and ResetModel puts it back after every model reset. BeginUpdate and EndUpdate
 * hold back model notices and sorting until the outermost EndUpdate.
 */
#include "platform/vcl/ListView.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/Form.h"

#include "platform/vcl/ImageList.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QSignalBlocker>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <iterator>
#include <new>

namespace qv {

// Rows made by a list, side by side in one allocation: a list of many rows
// costs one allocation per block instead of one per row, and rows made in
// order are read in order. A row taken out of its list keeps its block
// alive; the block goes when the list no longer makes rows in it and its
// last row is freed.
class TListItemBlock
{
public:
    // The header and room for capacity rows come from one allocation. Rows start at RowsOffset,
    // and no row is constructed until Make.
    static TListItemBlock* New(std::size_t capacity)
    {
        void* memory = ::operator new(RowsOffset() + capacity * sizeof(TListItem));
        return new (memory) TListItemBlock(capacity);
    }
    bool Full() const { return m_used == m_capacity; }
    // Make does not check capacity itself; NewItem opens a new block once Full is true. The row
    // records its block so the deleter returns it here.
    TListItem* Make(TListItems* owner)
    {
        auto* item = new (Rows() + m_used * sizeof(TListItem)) TListItem(owner);
        item->m_block = this;
        ++m_used;
        ++m_live;
        return item;
    }
    // The list makes no more rows here.
    void Close()
    {
        m_open = false;
        // If every row made here is already gone, the block frees itself now.
        FreeIfUnused();
    }
    // Keeps the texts of a batch alive while rows of this block may read them.
    void Keep(const std::shared_ptr<const TPackedSubItems>& texts)
    {
        // Only the last batch is compared, so a run of rows from one batch adds it once; a batch
        // that comes back after another is added again.
        if (m_kept.empty() || m_kept.back() != texts)
            m_kept.push_back(texts);
    }
    void Release(TListItem* item)
    {
        // The slot is not reused, because m_used never falls. A block therefore holds at most
        // capacity rows over its whole life.
        item->~TListItem();
        --m_live;
        FreeIfUnused();
    }

private:
    explicit TListItemBlock(std::size_t capacity) : m_capacity(capacity) {}
    static constexpr std::size_t RowsOffset()
    {
        // The header size is rounded up to the row alignment. For example, a 44-byte header with
        // 8-byte alignment gives (44+7)/8*8 = 48.
        return (sizeof(TListItemBlock) + alignof(TListItem) - 1) / alignof(TListItem) *
               alignof(TListItem);
    }
    unsigned char* Rows() { return reinterpret_cast<unsigned char*>(this) + RowsOffset(); }
    void FreeIfUnused()
    {
        // A block that is still open or still has live rows stays. Otherwise it destroys itself,
        // and it must not be touched after this returns.
        if (m_live > 0 || m_open)
            return;
        this->~TListItemBlock();
        ::operator delete(this);
    }

    std::size_t m_capacity;
    // m_used is the next free slot, and m_live is the number of rows made but not yet released.
    std::size_t m_used = 0;
    std::size_t m_live = 0;
    bool m_open = true;
    // These are the batches of packed texts that rows here may point into. They are held until the
    // block itself goes.
    std::vector<std::shared_ptr<const TPackedSubItems>> m_kept;
};

void TListItemDeleter::operator()(TListItem* item) const
{
    // A row made in a block goes back to it; any other row was allocated alone.
    if (item->m_block)
        item->m_block->Release(item);
    else
        delete item;
}

// The rows of a list view as a Qt model; the list view's items are the one
// place the data lives.
class ListViewModel : public QAbstractTableModel
{
public:
    explicit ListViewModel(TListView* view) : m_view(view) {}

    int rowCount(const QModelIndex& parent) const override
    {
        // The table is flat, so only the invisible root has rows.
        return parent.isValid() ? 0 : m_view->Items()->Count();
    }
    int columnCount(const QModelIndex& parent) const override
    {
        // There is at least one column, so a list with no columns still shows its captions in
        // column 0.
        return parent.isValid() ? 0 : qMax(1, m_view->Columns()->Count());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const TListItem* item = m_view->Items()->Item(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return item->ColumnText(index.column());
        case Qt::DecorationRole: {
            if (index.column() != 0 || item->ImageIndex() < 0)
                return {};
            // Icon style takes the large images, and every other style takes the small ones.
            TImageList* images = m_view->ViewStyle() == vsIcon ? m_view->LargeImages() : m_view->SmallImages();
            return images ? QVariant(images->Pixmap(item->ImageIndex())) : QVariant();
        }
        case Qt::TextAlignmentRole: {
            // A column beyond the defined ones, such as the lone column 0 of a list without
            // columns, gets the view's default alignment.
            if (index.column() >= m_view->Columns()->Count())
                return {};
            const TAlignment a = m_view->Columns()->Items(index.column())->Alignment();
            // For example, taCenter gives AlignHCenter|AlignVCenter, and taLeftJustify gives
            // AlignLeft|AlignVCenter.
            return int((a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                       Qt::AlignVCenter);
        }
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_view->Columns()->Count())
            return {};
        return m_view->Columns()->Items(section)->Caption();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Only the caption column is editable, and only while the view is not read-only.
        if (index.column() == 0 && !m_view->ReadOnly())
            flags |= Qt::ItemIsEditable;
        return flags;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || index.column() != 0)
            return false;
        QString text = value.toString();
        // The view's editor calls this when the user ends an edit: a raising
        // OnEdited refuses the new caption, and its error is shown.
        return Guarded(m_view, false,
                       [&] { return m_view->EditItem(m_view->Items()->Item(index.row()), text); });
    }

    void Reset()
    {
        // The data already lives in the items, so the begin/end pair only makes the views read
        // everything again.
        beginResetModel();
        endResetModel();
    }
    void Inserted(int first, int last)
    {
        beginInsertRows({}, first, last);
        endInsertRows();
    }
    // Removing must come before the row leaves the items and Removed after it, as
    // TListItems::Delete does.
    void Removing(int first, int last) { beginRemoveRows({}, first, last); }
    void Removed() { endRemoveRows(); }
    // Every column of the row is marked changed.
    void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount({}) - 1)); }

private:
    TListView* m_view;
};

// The selection of a list view. With an OnChanging handler, a change of a
// row's selected state is offered to it first, and the rows it refuses keep
// their state.
class ListSelectionModel : public QItemSelectionModel
{
public:
    ListSelectionModel(QAbstractItemModel* model, TListView* view)
        : QItemSelectionModel(model, view), m_view(view)
    {
    }

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, SelectionFlags command) override
    {
        // With no handler, or during an internal reset or layout change, the selection changes as
        // asked and nothing can veto it.
        if (!m_view->OnChanging || m_view->m_modelChanging > 0) {
            QItemSelectionModel::select(selection, command);
            return;
        }
        // The change is made out of sight first, to learn which rows it
        // touches; only the net change of the rows allowed is announced.
        // The work goes with the rows selected before and after, not with
        // the length of the list.
        const std::vector<int> before = SelectedRows();
        std::vector<int> changed;
        QItemSelection selected;
        QItemSelection deselected;
        {
            // Signals are blocked so that no view or handler hears the trial change.
            const QSignalBlocker blocker(this);
            QItemSelectionModel::select(selection, command);
            const std::vector<int> after = SelectedRows();
            // Example: before {1,3} and after {3,4} gives changed {1,4}. If row 1 is allowed it
            // goes to deselected, and if refused it goes to keep; if row 4 is allowed it goes to
            // selected, and if refused it goes to drop.
            std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                          std::back_inserter(changed));
            QItemSelection keep;
            QItemSelection drop;
            for (int row : changed) {
                const bool was = std::binary_search(before.begin(), before.end(), row);
                // A raising handler refuses the change.
                const bool allowed = Guarded(m_view, false, [&] {
                    return m_view->ItemChanging(m_view->Items()->Item(row), ctState);
                });
                AddRow(allowed ? (was ? deselected : selected) : (was ? keep : drop), row);
            }
            // Refused rows are put back to their old state, still with signals blocked.
            if (!keep.isEmpty())
                QItemSelectionModel::select(keep, Select | Rows);
            if (!drop.isEmpty())
                QItemSelectionModel::select(drop, Deselect | Rows);
        }
        // Nothing is emitted when every change was refused.
        if (!selected.isEmpty() || !deselected.isEmpty())
            emit selectionChanged(selected, deselected);
    }

private:
    QModelIndex index(int row, int column) const { return model()->index(row, column); }
    int LastColumn() const { return model()->columnCount() - 1; }
    // Adds a whole row, extending the last range when the row follows it.
    void AddRow(QItemSelection& rows, int row) const
    {
        // For example, rows 2, 3 and 5 give the ranges 2..3 and 5..5.
        if (!rows.isEmpty() && rows.last().bottom() == row - 1)
            rows.last() = QItemSelectionRange(rows.last().topLeft(), index(row, LastColumn()));
        else
            rows.append(QItemSelectionRange(index(row, 0), index(row, LastColumn())));
    }
    // The rows selected whole, in order, read from the ranges.
    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        const int count = m_view->Items()->Count();
        // Ranges that cover only part of a row are skipped, and rows are clipped to the current
        // count. Overlapping ranges can list a row twice, so the rows are sorted and then made
        // unique.
        for (const QItemSelectionRange& range : selection())
            if (range.left() == 0 && range.right() == LastColumn())
                for (int row = range.top(); row <= range.bottom() && row < count; ++row)
                    rows.push_back(row);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    }

    TListView* m_view;
};

void TListItem::SetCaption(const QString& caption)
{
    // An unchanged caption is not offered to OnChanging, and a refused change keeps the old
    // caption.
    if (caption == m_caption || !Changing(ctText))
        return;
    m_caption = caption;
    Changed(ctText);
}

void TListItem::SetPackedSubItems(const std::shared_ptr<const TPackedSubItems>& texts, std::uint32_t row)
{
    m_subItems.clear();
    // Only a raw pointer is stored. The batch stays alive through its shared pointer in the
    // block's m_kept.
    m_packed = texts.get();
    m_packedRow = row;
    if (m_block)
        m_block->Keep(texts);
    else
        UnpackNow(); // nothing would keep the texts alive
}

void TListItem::UnpackNow() const
{
    const TPackedSubItems& packed = *m_packed;
    // The pointer is cleared first so that ColumnRef reads m_subItems from here on.
    m_packed = nullptr;
    QStringList list;
    list.reserve(packed.Count);
    // The row's texts run from Starts[row] up to Starts[row+1], each an index into Texts through
    // Ids. For example, Starts[row]=4, Starts[row+1]=6 and Count=3 give two texts and then one
    // empty string.
    for (std::uint32_t at = packed.Starts[m_packedRow]; at < packed.Starts[m_packedRow + 1]; ++at)
        list.append(packed.Texts[packed.Ids[at]]);
    while (list.size() < packed.Count)
        list.append(QString());
    m_subItems = std::move(list);
}

void TListItem::SetSubItems(const QStringList& subItems)
{
    if (!Changing(ctText))
        return;
    // Replacing the whole list drops the packed batch without copying it.
    m_packed = nullptr;
    m_subItems = subItems;
    Changed(ctText);
}

void TListItem::AddSubItem(const QString& text)
{
    if (!Changing(ctText))
        return;
    Unpack();
    m_subItems.append(text);
    Changed(ctText);
}

void TListItem::SetSubItem(int index, const QString& text)
{
    // An index outside the existing sub items is ignored, and OnChanging is then not asked.
    if (index < 0 || index >= SubItemCount() || !Changing(ctText))
        return;
    Unpack();
    m_subItems[index] = text;
    Changed(ctText);
}

const QString& TListItem::ColumnRef(int column) const
{
    static const QString empty;
    if (column == 0)
        return m_caption;
    if (m_packed) {
        // Column 1 is the row's first packed text. For example, Starts[row]=4 and column 2 give
        // at=5, which is used only while it stays below Starts[row+1].
        const std::uint32_t at = m_packed->Starts[m_packedRow] + std::uint32_t(column - 1);
        // Negative columns and columns past the row's texts give the shared empty string.
        return column >= 1 && at < m_packed->Starts[m_packedRow + 1] ? m_packed->Texts[m_packed->Ids[at]] : empty;
    }
    return column >= 1 && column - 1 < m_subItems.size() ? m_subItems.at(column - 1) : empty;
}

void TListItem::SetImageIndex(int index)
{
    if (!Changing(ctImage))
        return;
    m_imageIndex = index;
    Changed(ctImage);
}

void TListItem::SetSelected(bool selected)
{
    // A row not shown (made but not yet added, taken out, or in a list being
    // updated) only stores the state; the view takes it when the row is shown.
    const int index = Index();
    if (!m_owner || m_owner->Updating() || index < 0 || index >= m_owner->Count() ||
        m_owner->Item(index) != this) {
        m_selected = selected;
        // The flag tells the next reset to walk the rows and restore this state.
        if (selected && m_owner)
            m_owner->m_owner->m_maybeSelected = true;
        return;
    }
    m_owner->m_owner->SelectRow(index, selected);
}

int TListItem::Index() const
{
    if (!m_owner)
        return -1;
    // Indexes are refreshed lazily: after an insert, delete or sort, the first call renumbers the
    // whole list once.
    m_owner->Renumber();
    return m_index;
}

void TListItem::EditCaption()
{
    if (!m_owner)
        return;
    TListView* view = m_owner->m_owner;
    // Asking for the view makes the view of the current style if none exists yet.
    view->View()->edit(view->m_model->index(Index(), 0));
}

void TListItem::Delete()
{
    // A row that belongs to no list is left alone.
    if (m_owner)
        m_owner->Delete(Index());
}

bool TListItem::Changing(TItemChange change)
{
    // A row outside any list accepts every change; inside one, the view decides through
    // ItemChanging.
    return !m_owner || m_owner->m_owner->ItemChanging(this, change);
}

void TListItem::Changed(TItemChange change)
{
    if (m_owner)
        m_owner->m_owner->ItemChanged(this, change);
}

TListItem* TListItems::Add()
{
    return Insert(Count());
}

TListItems::~TListItems()
{
    // The rows go before the block is closed, so a block whose rows all lived here is freed by
    // Close.
    m_items.clear();
    if (m_block)
        m_block->Close();
}

TListItemPtr TListItems::NewItem()
{
    if (!m_block || m_block->Full()) {
        if (m_block)
            m_block->Close();
        m_block = TListItemBlock::New(m_nextBlockRows);
        // Block sizes double up to a cap; for example, 1024 rows is followed by 2048, then 4096,
        // and 4096 from then on.
        m_nextBlockRows = std::min<std::size_t>(m_nextBlockRows * 2, 4096);
    }
    return TListItemPtr(m_block->Make(this));
}

TListItem* TListItems::Insert(int index)
{
    // The index is clamped: Insert(-3) inserts at 0, and Insert(100) on 5 rows appends.
    index = qBound(0, index, Count());
    m_items.insert(m_items.begin() + index, NewItem());
    m_indexDirty = true;
    // While updating, the views hear nothing; the outermost EndUpdate resets the model instead.
    if (!m_updating)
        m_owner->RowsInserted(index, index);
    return m_items.at(std::size_t(index)).get();
}

void TListItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    if (!m_updating)
        m_owner->m_model->Removing(index, index);
    m_items.erase(m_items.begin() + index);
    m_indexDirty = true;
    if (!m_updating)
        m_owner->m_model->Removed();
}

void TListItems::Clear()
{
    m_items.clear();
    m_indexDirty = true;
    if (!m_updating)
        m_owner->ItemsReset();
}

void TListItems::BeginUpdate()
{
    // Only the outermost call tells the views. m_modelChanging is raised around it so that
    // selection changes the views make in response skip the veto and leave m_selected alone.
    if (m_updating++ == 0) {
        ++m_owner->m_modelChanging;
        m_owner->m_model->layoutAboutToBeChanged();
        --m_owner->m_modelChanging;
    }
}

void TListItems::EndUpdate()
{
    // Extra EndUpdate calls are ignored. The outermost one resets the model, which restores the
    // selection and sorts.
    if (m_updating > 0 && --m_updating == 0) {
        ++m_owner->m_modelChanging;
        m_owner->m_model->layoutChanged();
        --m_owner->m_modelChanging;
        m_owner->ItemsReset();
    }
}

std::vector<TListItemPtr> TListItems::TakeAll()
{
    std::vector<TListItemPtr> taken = std::move(m_items);
    // The moved-from vector is cleared so it is surely empty.
    m_items.clear();
    for (TListItemPtr& item : taken)
        item->m_index = -1; // no longer a row of the list
    m_indexDirty = true;
    if (!m_updating)
        m_owner->ItemsReset();
    return taken;
}

void TListItems::ReplaceAll(std::vector<TListItemPtr> items)
{
    // Rows may come from this list or another, and each one is given this list as its owner.
    m_items = std::move(items);
    for (auto& item : m_items) {
        // Rows come selected from elsewhere, or from this list when they
        // were taken out while selected.
        if (item->m_selected)
            m_owner->m_maybeSelected = true;
        item->m_owner = this;
    }
    m_indexDirty = true;
    if (!m_updating)
        m_owner->ItemsReset();
}

void TListItems::Renumber() const
{
    if (!m_indexDirty)
        return;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->m_index = int(i);
    m_indexDirty = false;
}

TListColumn::TListColumn(TListView* owner, int index) : QObject(owner), m_owner(owner), m_index(index) {}

void TListColumn::SetCaption(const QString& caption)
{
    m_caption = caption;
    // Only this column's header is redrawn.
    emit m_owner->m_model->headerDataChanged(Qt::Horizontal, m_index, m_index);
}

void TListColumn::SetWidth(int width)
{
    m_width = width;
    m_owner->ColumnWidthChanged(this);
}

void TListColumn::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    // data() reads the alignment for each cell, so the whole model is reset.
    m_owner->ResetModel();
}

TListColumn* TListColumns::Add()
{
    auto* column = new TListColumn(m_owner, Count());
    m_columns.push_back(column);
    m_owner->ColumnsChanged();
    return column;
}

void TListColumns::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    delete m_columns.at(std::size_t(index));
    m_columns.erase(m_columns.begin() + index);
    // The columns after the deleted one are renumbered so that m_index keeps matching their
    // position.
    for (int i = 0; i < Count(); ++i)
        m_columns.at(std::size_t(i))->m_index = i;
    m_owner->ColumnsChanged();
}

void TListColumns::Clear()
{
    for (TListColumn* column : m_columns)
        delete column;
    m_columns.clear();
    m_owner->ColumnsChanged();
}

namespace {
// The widget of a list view: the report view and the list view stacked,
// only the one of the current style shown. The views are made when first
// needed (shown, focused or asked for): most list views of a form are never
// shown in more than one style, and many (on pages not opened) never at all.
class ListViewWidget : public QWidget
{
public:
    std::function<void()> OnShow;

    bool event(QEvent* event) override
    {
        // Each show event, before the base handling, makes the view of the current style, so it
        // exists when the widget appears.
        if (event->type() == QEvent::Show && OnShow)
            OnShow();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override
    {
        // Each child widget is stretched over the whole area.
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                widget->setGeometry(rect());
    }
};
} // namespace

TListView::TListView(TComponent* owner)
    : TWinControl(owner), m_items(std::make_unique<TListItems>(this)), m_columns(std::make_unique<TListColumns>(this))
{
    auto* widget = new ListViewWidget;
    // Showing the widget makes the view of the current style, and any error from it goes through
    // Guarded.
    widget->OnShow = [this] { Guarded(this, [this] { EnsureView(); }); };
    m_model = new ListViewModel(this);
    m_model->setParent(this);
    // Both views share this one selection model, so changing the style keeps the selection.
    m_selection = new ListSelectionModel(m_model, this);
    SetWidget(widget);
    // The rows take their new state before the handlers below hear of it.
    QObject::connect(m_selection, &QItemSelectionModel::selectionChanged, this,
                     [this](const QItemSelection& selected, const QItemSelection& deselected) {
                         Guarded(this, [&] { SelectionChanged(selected, deselected); });
                     });
    QObject::connect(m_selection, &QItemSelectionModel::selectionChanged, this,
                     [this](const QItemSelection& selected, const QItemSelection& deselected) {
                         if (!OnSelectItem && !OnChange)
                             return;
                         // Rows past the list end are skipped. Each row gets OnChange with ctState
                         // and then OnSelectItem.
                         auto report = [this](const QItemSelection& range, bool on) {
                             for (const QItemSelectionRange& r : range)
                                 for (int row = r.top(); row <= r.bottom(); ++row) {
                                     if (row >= m_items->Count())
                                         continue;
                                     TListItem* item = m_items->Item(row);
                                     if (OnChange)
                                         OnChange(this, item, ctState);
                                     if (OnSelectItem)
                                         OnSelectItem(this, item, on);
                                 }
                         };
                         Guarded(this, [&] {
                             // Deselections are reported before selections.
                             report(deselected, false);
                             report(selected, true);
                         });
                     });
    // These defaults are applied before any view exists.
    SetBounds(0, 0, 250, 150);
    SetColor(clWindow);
}

QTreeView* TListView::ReportView()
{
    if (m_report)
        return m_report;
    m_report = new QTreeView(Widget());
    // The tree is shown as a flat table with no root decoration or expanding.
    m_report->setRootIsDecorated(false);
    m_report->setUniformRowHeights(true);
    m_report->setItemsExpandable(false);
    m_report->setModel(m_model);
    m_report->setSelectionModel(m_selection);
    QObject::connect(m_report->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        Guarded(this, [&] {
            if (m_columnClick && OnColumnClick && section < m_columns->Count())
                OnColumnClick(this, m_columns->Items(section));
        });
    });
    // Widths dragged by the user go straight into the column, not through SetWidth, so they are
    // not pushed back to the header.
    QObject::connect(m_report->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section < m_columns->Count())
            m_columns->Items(section)->m_width = size;
    });
    // Widths set before the view existed are applied now.
    for (int i = 0; i < m_columns->Count(); ++i)
        m_report->header()->resizeSection(i, m_columns->Items(i)->Width());
    if (m_smallImages)
        m_report->setIconSize(QSize(m_smallImages->Width(), m_smallImages->Height()));
    SetUpView(m_report);
    return m_report;
}

QListView* TListView::IconView()
{
    if (m_list)
        return m_list;
    m_list = new QListView(Widget());
    m_list->setModel(m_model);
    m_list->setSelectionModel(m_selection);
    m_list->setUniformItemSizes(true);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    if (m_largeImages)
        m_list->setIconSize(QSize(m_largeImages->Width(), m_largeImages->Height()));
    SetUpView(m_list);
    return m_list;
}

void TListView::SetUpView(QAbstractItemView* view)
{
    WatchWidget(view);
    WatchWidget(view->viewport());
    QObject::connect(view, &QAbstractItemView::clicked, this, [this] { Guarded(this, [this] { Click(); }); });
    view->setGeometry(Widget()->rect());
    view->setFocusPolicy(TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    // Once any view exists, ApplyStyle makes the view of each newly chosen style.
    m_viewMade = true;
    ApplyStyle();
    // The parent's tab order skipped the list view while it had no view.
    SetTabOrder(TabOrder());
}

QAbstractItemView* TListView::EnsureView()
{
    // Only the current style's view is made; the other stays null until its style is chosen while
    // a view is in use.
    return m_viewStyle == vsReport ? static_cast<QAbstractItemView*>(ReportView()) : IconView();
}

TListView::~TListView()
{
    MarkDestroying();
    DestroyComponents();
    // The views go while the rows they show still exist.
    delete Widget();
}

QAbstractItemView* TListView::View() const
{
    // Even a const read makes the view, through a const_cast.
    return const_cast<TListView*>(this)->EnsureView();
}

std::vector<QAbstractItemView*> TListView::MadeViews() const
{
    std::vector<QAbstractItemView*> views;
    if (m_report)
        views.push_back(m_report);
    if (m_list)
        views.push_back(m_list);
    return views;
}

QWidget* TListView::KeyTarget() const
{
    // Before any view exists there is no key or focus target, and none is made just by asking.
    return m_viewMade ? View() : nullptr;
}

QWidget* TListView::FocusWidget() const
{
    return KeyTarget();
}

bool TListView::CanFocus() const
{
    if (!m_viewMade) {
        // A list view that could take the focus makes the view that takes it.
        for (const TControl* control = this; control; control = control->Parent()) {
            if (qobject_cast<const TForm*>(control))
                break;
            if (!control->Visible() || !control->Enabled())
                return false;
        }
        const_cast<TListView*>(this)->EnsureView();
    }
    return TWinControl::CanFocus();
}

void TListView::SetFocus()
{
    EnsureView();
    TWinControl::SetFocus();
}

void TListView::BoundsChanged()
{
    if (Widget())
        for (QAbstractItemView* view : MadeViews())
            view->setGeometry(Widget()->rect());
    TWinControl::BoundsChanged();
}

void TListView::ApplyStyle()
{
    // A style change of a list view in use shows the view of the new style.
    if (m_viewMade)
        EnsureView();
    const bool report = m_viewStyle == vsReport;
    if (m_report)
        m_report->setVisible(report);
    if (m_list) {
        m_list->setVisible(!report);
        switch (m_viewStyle) {
        case vsIcon:
            m_list->setViewMode(QListView::IconMode);
            m_list->setFlow(QListView::LeftToRight);
            m_list->setWrapping(true);
            break;
        case vsSmallIcon:
            m_list->setViewMode(QListView::ListMode);
            m_list->setFlow(QListView::LeftToRight);
            m_list->setWrapping(true);
            break;
        case vsList:
            m_list->setViewMode(QListView::ListMode);
            m_list->setFlow(QListView::TopToBottom);
            m_list->setWrapping(true);
            break;
        // Report style leaves the list view's settings as they were, and that view stays hidden.
        case vsReport: break;
        }
    }
    // Each view made gets these settings. A view made later gets them when SetUpView calls this.
    const auto mode = m_multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    const auto triggers = m_readOnly ? QAbstractItemView::NoEditTriggers
                                     : (QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    for (QAbstractItemView* view : MadeViews()) {
        view->setSelectionMode(mode);
        view->setEditTriggers(triggers);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    if (m_report) {
        m_report->setAllColumnsShowFocus(m_rowSelect);
        m_report->setHeaderHidden(!m_showColumnHeaders);
        m_report->header()->setSectionsClickable(m_columnClick);
    }
}

void TListView::SetViewStyle(TViewStyle style)
{
    m_viewStyle = style;
    ApplyStyle();
}

void TListView::SetMultiSelect(bool multiSelect)
{
    m_multiSelect = multiSelect;
    ApplyStyle();
}

void TListView::SetRowSelect(bool rowSelect)
{
    m_rowSelect = rowSelect;
    ApplyStyle();
}

void TListView::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    ApplyStyle();
}

void TListView::SetShowColumnHeaders(bool show)
{
    m_showColumnHeaders = show;
    ApplyStyle();
}

void TListView::SetColumnClick(bool columnClick)
{
    m_columnClick = columnClick;
    ApplyStyle();
}

void TListView::SetSortType(TSortType sortType)
{
    m_sortType = sortType;
    SortIfNeeded();
}

void TListView::SetLargeImages(TImageList* images)
{
    m_largeImages = images;
    // Without a new image list or a made view, the icon size is left as it was. The reset makes
    // the views read the pixmaps again.
    if (images && m_list)
        m_list->setIconSize(QSize(images->Width(), images->Height()));
    ResetModel();
}

void TListView::SetSmallImages(TImageList* images)
{
    m_smallImages = images;
    if (images && m_report)
        m_report->setIconSize(QSize(images->Width(), images->Height()));
    ResetModel();
}

void TListView::ItemsReset()
{
    // During an update nothing is shown; the outermost EndUpdate calls this again once Updating is
    // false.
    if (m_items->Updating())
        return;
    ResetModel();
    SortIfNeeded();
}

void TListView::ResetModel()
{
    // While raised, SelectionChanged and the veto ignore the selection Qt drops on reset, so the
    // rows keep m_selected for RestoreSelection.
    ++m_modelChanging;
    m_model->Reset();
    RestoreSelection();
    --m_modelChanging;
}

void TListView::RestoreSelection()
{
    // Most resets come with no row selected: the rows are not walked then.
    if (!m_maybeSelected)
        return;
    QItemSelection selection;
    const int lastColumn = m_model->columnCount({}) - 1;
    const int count = m_items->Count();
    int first = -1;
    // The loop runs to row == count so that a run ending at the last row is closed too. For
    // example, rows 1, 2 and 4 selected out of 5 give the ranges 1..2 and 4..4.
    for (int row = 0; row <= count; ++row) {
        const bool selected = row < count && m_items->Item(row)->m_selected;
        if (selected && first < 0)
            first = row;
        else if (!selected && first >= 0) {
            selection.select(m_model->index(first, 0), m_model->index(row - 1, lastColumn));
            first = -1;
        }
    }
    // No row was selected, so the flag is cleared and later resets skip the walk.
    if (selection.isEmpty()) {
        m_maybeSelected = false;
        return;
    }
    // Nothing changed for the rows: the handlers are not told again.
    const QSignalBlocker blocker(m_selection);
    m_selection->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first selected row becomes current without changing the selection.
    m_selection->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
}

void TListView::SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // Internal resets and restores do not touch the rows' state.
    if (m_modelChanging > 0)
        return;
    // Whole rows (the views select rows) take the state at once; a part of
    // a row leaves it as selected as the row now is.
    const int lastColumn = m_model->columnCount({}) - 1;
    // Deselections are applied first, so a row that is whole in both lists ends up selected.
    for (const bool on : {false, true})
        for (const QItemSelectionRange& range : on ? selected : deselected) {
            const bool whole = range.left() == 0 && range.right() == lastColumn;
            for (int row = range.top(); row <= range.bottom() && row < m_items->Count(); ++row) {
                const bool now = whole ? on : m_selection->isRowSelected(row, {});
                m_items->Item(row)->m_selected = now;
                // The flag only rises here; RestoreSelection clears it when it finds no selected
                // row.
                m_maybeSelected = m_maybeSelected || now;
            }
        }
}

void TListView::RowsInserted(int first, int last)
{
    m_model->Inserted(first, last);
}

bool TListView::ItemChanging(TListItem* item, TItemChange change)
{
    // During an update, or with no handler, every change is allowed.
    if (m_items->Updating() || !OnChanging)
        return true;
    bool allow = true;
    OnChanging(this, item, change, allow);
    return allow;
}

void TListView::ItemChanged(TListItem* item, TItemChange change)
{
    if (m_items->Updating())
        return;
    // Index() renumbers first if the rows have moved.
    m_model->RowChanged(item->Index());
    if (OnChange)
        OnChange(this, item, change);
    // Only a text change can move a row in the sort.
    if (change == ctText)
        SortIfNeeded();
}

void TListView::RowsRemoved(int, int) {}

void TListView::ColumnsChanged()
{
    ResetModel();
    if (m_report)
        for (int i = 0; i < m_columns->Count(); ++i)
            m_report->header()->resizeSection(i, m_columns->Items(i)->Width());
}

void TListView::ColumnWidthChanged(TListColumn* column)
{
    if (m_report)
        m_report->header()->resizeSection(column->Index(), column->Width());
}

void TListView::SelectRow(int row, bool selected)
{
    if (row < 0 || row >= m_items->Count())
        return;
    QItemSelectionModel::SelectionFlags flags =
        (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    // In single-select mode, selecting a row also clears every other row.
    if (selected && !m_multiSelect)
        flags |= QItemSelectionModel::Clear;
    m_selection->select(m_model->index(row, 0), flags);
    // The row becomes current only if the selection took effect, since OnChanging may have refused
    // it.
    if (selected && m_items->Item(row)->m_selected)
        m_selection->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
}

TListItem* TListView::Selected() const
{
    // The rows' stored state is read, so this also answers during an update. The first selected
    // row from the top is returned.
    for (const TListItemPtr& item : m_items->All())
        if (item->m_selected)
            return item.get();
    return nullptr;
}

void TListView::SetSelected(TListItem* item)
{
    ClearSelection();
    if (item)
        item->SetSelected(true);
}

int TListView::SelCount() const
{
    return int(std::count_if(m_items->All().begin(), m_items->All().end(),
                             [](const TListItemPtr& item) { return item->m_selected; }));
}

TListItem* TListView::ItemFocused() const
{
    const QModelIndex current = m_selection->currentIndex();
    // A current index beyond the rows gives null.
    return current.isValid() && current.row() < m_items->Count() ? m_items->Item(current.row()) : nullptr;
}

void TListView::ClearSelection()
{
    // While the rows are being updated the view does not show them yet.
    if (m_items->Updating()) {
        for (const TListItemPtr& item : m_items->All())
            item->m_selected = false;
        return;
    }
    // Clearing goes through the selection model, so OnChanging may refuse to deselect some rows.
    m_selection->select(QItemSelection(), QItemSelectionModel::Clear);
}

bool TListView::EditItem(TListItem* item, QString& text)
{
    // OnEdited may change the text, which is passed by reference, before it becomes the caption.
    // SetCaption can still refuse it, yet true is returned either way.
    if (OnEdited)
        OnEdited(this, item, text);
    item->SetCaption(text);
    return true;
}

void TListView::SortIfNeeded()
{
    // m_sorting stops the sort's own reset, and any caption change inside it, from starting
    // another sort.
    if (m_sortType == stNone || m_sorting || m_items->Updating())
        return;
    AlphaSort();
}

void TListView::AlphaSort()
{
    CustomSort([this](const TListItem& a, const TListItem& b) {
        if (OnCompare) {
            int result = 0;
            // The handler sets result for column 0. A handler that leaves it at 0 makes the two
            // rows equal, so they keep their order.
            OnCompare(this, const_cast<TListItem*>(&a), const_cast<TListItem*>(&b), 0, result);
            return result;
        }
        return QString::localeAwareCompare(a.Caption(), b.Caption());
    });
}

void TListView::CustomSort(const std::function<int(const TListItem&, const TListItem&)>& compare)
{
    m_sorting = true;
    std::vector<TListItemPtr>& items = m_items->m_items;
    // The stable sort keeps rows that compare equal in their current order.
    std::stable_sort(items.begin(), items.end(),
                     [&](const TListItemPtr& a, const TListItemPtr& b) { return compare(*a, *b) < 0; });
    m_items->m_indexDirty = true;
    // The rows have moved, so the model is reset and the selection is put back from each row's
    // m_selected.
    ResetModel();
    m_sorting = false;
}

} // namespace qv
