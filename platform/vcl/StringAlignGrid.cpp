/*
 * Extends the string grid with per-cell alignment, hints, fonts and editor choices, kept beside
 * the table's items. A delegate draws each cell with the alignment stored in its item and the font
 * found by EffectiveFont, and builds a line edit, an editable pick list or an edit with a button,
 * as the column's kind asks. The delegate reports each editor it opens and destroys, so the grid
 * tracks the one open editor and the widget that takes its keys. The cell and row maps are keyed
 * by row, and inserting or deleting rows shifts or prunes them so their entries stay with their
 * rows.
 */
#include "platform/vcl/StringAlignGrid.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/Strings.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace qv {

namespace {

// Any alignment other than right or centre, left justification included, maps to left. Every
// result is centred vertically.
Qt::Alignment QtAlignment(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The edit of an edit-button cell: a line edit with a small button at its
// right end.
class EditButtonEditor : public QWidget
{
public:
    // The edit has no frame and fills the cell. The button takes no focus, so clicking it leaves
    // typing in the edit, and focus given to the whole editor goes to the edit. Auto-fill keeps
    // the cell's own text from showing through behind it.
    explicit EditButtonEditor(QWidget* parent)
        : QWidget(parent), Edit(new QLineEdit(this)), Button(new QToolButton(this))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        Edit->setFrame(false);
        Button->setText(QStringLiteral("..."));
        Button->setFocusPolicy(Qt::NoFocus);
        Button->setFixedWidth(18);
        layout->addWidget(Edit);
        layout->addWidget(Button);
        setFocusProxy(Edit);
        setAutoFillBackground(true);
    }

    QLineEdit* Edit;
    QToolButton* Button;
};

// Returns the map's object for key, creating a default-constructed one on the first call. Later
// calls return the same object, which the map owns.
template <typename Key, typename Make>
auto* MadeOnFirstUse(std::map<Key, std::unique_ptr<Make>>& map, const Key& key)
{
    auto& slot = map[key];
    if (!slot)
        slot = std::make_unique<Make>();
    return slot.get();
}

// Unlike MadeOnFirstUse, never adds an entry: it returns null when key is absent.
template <typename Key, typename Value>
const Value* Find(const std::map<Key, std::unique_ptr<Value>>& map, const Key& key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.get();
}

} // namespace

// Draws cells with their alignment and font, and makes the editor the column
// asks for.
class AlignGridDelegate : public QStyledItemDelegate
{
public:
    explicit AlignGridDelegate(TStringAlignGrid* grid)
        : QStyledItemDelegate(grid->Widget()), m_grid(grid)
    {
    }

    // The alignment comes from the item's user role. The font replaces the view's own only when a
    // cell, row or column font exists, and the metrics are rebuilt so that text fitting uses the
    // new font.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = QtAlignment(m_grid->AlignCell(index.column(), index.row()));
        if (const TFont* font = m_grid->EffectiveFont(index.column(), index.row())) {
            option->font = font->ToQFont();
            option->fontMetrics = QFontMetrics(option->font);
        }
    }

    // The column's editor kind picks the widget. keys is the widget that actually receives typing,
    // and it is handed to EditorOpened for key routing.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        const int col = index.column();
        const int row = index.row();
        QWidget* editor = nullptr;
        QWidget* keys = nullptr;
        switch (m_grid->EditorKind(col)) {
        case TStringAlignGrid::edPickList: {
            auto* combo = new QComboBox(parent);
            // Editable with no insertion: the user may type a value that is not in the list, and
            // what is typed is never added to it.
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->addItems(m_grid->EditorItems(col, row));
            editor = combo;
            keys = combo->lineEdit();
            break;
        }
        case TStringAlignGrid::edEditBtn: {
            auto* edit = new EditButtonEditor(parent);
            // The lambda captures the grid, not the delegate. With the grid as the connection's
            // context, the link ends when the grid is destroyed.
            TStringAlignGrid* grid = m_grid;
            QObject::connect(edit->Button, &QToolButton::clicked, grid,
                             [grid] { grid->EditButtonClick(); });
            editor = edit;
            keys = edit->Edit;
            break;
        }
        default: {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(false);
            editor = edit;
            keys = edit;
            break;
        }
        }
        if (const TFont* font = m_grid->EffectiveFont(col, row))
            editor->setFont(font->ToQFont());
        m_grid->EditorOpened(editor, keys);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        SetText(editor, index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        model->setData(index, TextOf(editor), Qt::EditRole);
    }

    // The grid is told first, so it drops its pointer to this editor before the editor is
    // destroyed.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        m_grid->EditorClosed(editor);
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // EditButtonEditor declares no Q_OBJECT, so it is recognised with dynamic_cast instead of
    // qobject_cast. An editor of any other kind yields an empty string.
    static QString TextOf(const QWidget* editor)
    {
        if (const auto* combo = qobject_cast<const QComboBox*>(editor))
            return combo->currentText();
        if (const auto* withButton = dynamic_cast<const EditButtonEditor*>(editor))
            return withButton->Edit->text();
        if (const auto* edit = qobject_cast<const QLineEdit*>(editor))
            return edit->text();
        return {};
    }

    // Mirrors TextOf; an editor of no known kind is left unchanged.
    static void SetText(QWidget* editor, const QString& text)
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setEditText(text);
        else if (auto* withButton = dynamic_cast<EditButtonEditor*>(editor))
            withButton->Edit->setText(text);
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(text);
    }

private:
    TStringAlignGrid* m_grid;
};

TStringAlignGrid::TStringAlignGrid(TComponent* owner) : TStringGrid(owner)
{
    QTableWidget* table = static_cast<QTableWidget*>(Widget());
    table->setItemDelegate(new AlignGridDelegate(this));
    // The viewport filter lets eventFilter answer tooltip requests with per-cell hints.
    table->viewport()->installEventFilter(this);
    QObject::connect(table, &QTableWidget::currentCellChanged, this,
                     [this] { CurrentCellChanged(); });
}

TStringAlignGrid::~TStringAlignGrid() = default;

QTableWidgetItem* TStringAlignGrid::Item(int col, int row) const
{
    // QTableWidget takes the row first, so the arguments are swapped here.
    return static_cast<QTableWidget*>(Widget())->item(row, col);
}

void TStringAlignGrid::SetAlwaysEdit(bool on)
{
    m_alwaysEdit = on;
    // Turning it on opens the editor on the current cell at once. Turning it off does not close an
    // editor that is already open.
    if (on)
        ShowEditor();
}

void TStringAlignGrid::SetRowSelect(bool on)
{
    m_rowSelect = on;
    static_cast<QTableWidget*>(Widget())->setSelectionBehavior(on ? QAbstractItemView::SelectRows
                                                                  : QAbstractItemView::SelectItems);
}

// A cell with no item, or with no stored alignment, is left-justified.
TAlignment TStringAlignGrid::AlignCell(int col, int row) const
{
    const QTableWidgetItem* item = Item(col, row);
    if (!item)
        return taLeftJustify;
    const QVariant value = item->data(Qt::UserRole);
    return value.isValid() ? TAlignment(value.toInt()) : taLeftJustify;
}

void TStringAlignGrid::SetAlignCell(int col, int row, TAlignment alignment)
{
    // A cell without an item cannot keep an alignment, so the call does nothing.
    if (QTableWidgetItem* item = Item(col, row))
        item->setData(Qt::UserRole, int(alignment));
}

QString TStringAlignGrid::HintCell(int col, int row) const
{
    const auto it = m_hints.find({col, row});
    return it == m_hints.end() ? QString() : it->second;
}

void TStringAlignGrid::SetHintCell(int col, int row, const QString& hint)
{
    // An empty hint removes the entry, so the map holds only cells that have a hint.
    if (hint.isEmpty())
        m_hints.erase({col, row});
    else
        m_hints[{col, row}] = hint;
}

// The handler may replace the stored hint, and an empty result shows no tooltip.
QString TStringAlignGrid::CellHint(int col, int row)
{
    QString hint = HintCell(col, row);
    if (OnShowHintCell)
        OnShowHintCell(this, col, row, hint);
    return hint;
}

// Asking for a cell's font creates it, so from then on the cell has its own font that overrides
// its row and column. HasCellFont tests without creating one.
TFont* TStringAlignGrid::CellFont(int col, int row)
{
    return MadeOnFirstUse(m_cellFonts, Cell{col, row});
}

TFont* TStringAlignGrid::ColFont(int col)
{
    return MadeOnFirstUse(m_colFonts, col);
}

TFont* TStringAlignGrid::RowFont(int row)
{
    return MadeOnFirstUse(m_rowFonts, row);
}

bool TStringAlignGrid::HasCellFont(int col, int row) const
{
    return m_cellFonts.count({col, row}) > 0;
}

// Precedence is cell, then row, then column, and the result is null when none exists, so the
// delegate keeps the grid's own font. The const_casts remove the const that Find adds to fonts the
// grid owns.
TFont* TStringAlignGrid::EffectiveFont(int col, int row) const
{
    if (const TFont* font = Find(m_cellFonts, Cell{col, row}))
        return const_cast<TFont*>(font);
    if (const TFont* font = Find(m_rowFonts, row))
        return const_cast<TFont*>(font);
    return const_cast<TFont*>(Find(m_colFonts, col));
}

TStringAlignGrid::TEditorKind TStringAlignGrid::EditorKind(int col) const
{
    const auto it = m_editorKinds.find(col);
    // A column never given a kind uses the plain line edit.
    return it == m_editorKinds.end() ? edNormal : it->second;
}

void TStringAlignGrid::SetEditorKind(int col, TEditorKind kind)
{
    m_editorKinds[col] = kind;
}

TStrings* TStringAlignGrid::CellItems(int col, int row)
{
    return MadeOnFirstUse(m_cellItems, Cell{col, row});
}

TStrings* TStringAlignGrid::ColItems(int col)
{
    return MadeOnFirstUse(m_colItems, col);
}

TStrings* TStringAlignGrid::RowItems(int row)
{
    return MadeOnFirstUse(m_rowItems, row);
}

bool TStringAlignGrid::HasCellItems(int col, int row) const
{
    return m_cellItems.count({col, row}) > 0;
}

// Same precedence as EffectiveFont (cell, then row, then column), with an empty list when none is
// set.
QStringList TStringAlignGrid::EditorItems(int col, int row) const
{
    if (const TStrings* items = Find(m_cellItems, Cell{col, row}))
        return items->List();
    if (const TStrings* items = Find(m_rowItems, row))
        return items->List();
    if (const TStrings* items = Find(m_colItems, col))
        return items->List();
    return {};
}

bool TStringAlignGrid::EditorFocused() const
{
    const QWidget* focus = QApplication::focusWidget();
    // True when focus is on the editor or on any widget inside it, such as the line edit of a pick
    // list.
    return m_editor && focus && (focus == m_editor || m_editor->isAncestorOf(focus));
}

QString TStringAlignGrid::EditorText() const
{
    return m_editor ? AlignGridDelegate::TextOf(m_editor) : QString();
}

void TStringAlignGrid::SetEditorText(const QString& text)
{
    if (m_editor)
        AlignGridDelegate::SetText(m_editor, text);
}

// An editor that is already open only gets the focus back. Otherwise one opens only when editing
// is allowed and the current cell is valid and outside the fixed rows and columns.
void TStringAlignGrid::ShowEditor()
{
    auto* table = static_cast<QTableWidget*>(Widget());
    const QModelIndex current = table->currentIndex();
    if (m_editor) {
        m_editor->setFocus();
        return;
    }
    if (!Editing() || !current.isValid() || current.row() < FixedRows() ||
        current.column() < FixedCols())
        return;
    // The view's edit call runs the delegate's createEditor, which records the editor through
    // EditorOpened.
    table->edit(current);
}

void TStringAlignGrid::HideEditor()
{
    QWidget* editor = m_editor.data();
    if (!editor)
        return;
    auto* table = static_cast<QTableWidget*>(Widget());
    // What was typed goes into the cell before the editor closes.
    QAbstractItemDelegate* delegate = table->itemDelegate();
    Q_EMIT delegate->commitData(editor);
    // The view answers closeEditor by destroying the editor through the delegate, whose
    // destroyEditor calls EditorClosed and clears m_editor.
    Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TStringAlignGrid::EditButtonClick()
{
    if (OnEditButtonClick)
        Guarded(this, [this] { OnEditButtonClick(this, Col(), Row()); });
}

// The editor closes first, so its text goes into its cell before the rows move. The row is clamped
// to 0..rowCount, so a value that is too large appends. The maps shift before the table gets its
// row: inserting at 2 moves a hint at row 2 to row 3 and one at row 3 to row 4.
void TStringAlignGrid::InsertRow(int row)
{
    HideEditor();
    auto* table = static_cast<QTableWidget*>(Widget());
    row = qBound(0, row, table->rowCount());
    ShiftRows(row, 1);
    table->insertRow(row);
    // The new row gets its items, editable unless fixed.
    SetFixedRows(FixedRows());
}

// Out-of-range rows are ignored. The deleted row's entries are erased before the shift, which maps
// row+1 onto row, so that no old entry at row collides with the moved ones.
void TStringAlignGrid::DeleteRow(int row)
{
    auto* table = static_cast<QTableWidget*>(Widget());
    if (row < 0 || row >= table->rowCount())
        return;
    HideEditor();
    for (auto it = m_cellFonts.begin(); it != m_cellFonts.end();)
        it = it->first.second == row ? m_cellFonts.erase(it) : std::next(it);
    for (auto it = m_cellItems.begin(); it != m_cellItems.end();)
        it = it->first.second == row ? m_cellItems.erase(it) : std::next(it);
    for (auto it = m_hints.begin(); it != m_hints.end();)
        it = it->first.second == row ? m_hints.erase(it) : std::next(it);
    m_rowFonts.erase(row);
    m_rowItems.erase(row);
    table->removeRow(row);
    ShiftRows(row + 1, -1);
}

// Rebuilds each map into a new one, adding by to every row at or after from; columns, and rows
// before from, keep their keys. With from 3 and by -1, row 5 becomes 4 and row 2 stays.
void TStringAlignGrid::ShiftRows(int from, int by)
{
    auto shiftCells = [&](auto& map) {
        std::remove_reference_t<decltype(map)> moved;
        for (auto& [cell, value] : map)
            moved[{cell.first, cell.second >= from ? cell.second + by : cell.second}] =
                std::move(value);
        map = std::move(moved);
    };
    auto shiftRows = [&](auto& map) {
        std::remove_reference_t<decltype(map)> moved;
        for (auto& [row, value] : map)
            moved[row >= from ? row + by : row] = std::move(value);
        map = std::move(moved);
    };
    shiftCells(m_cellFonts);
    shiftCells(m_cellItems);
    shiftCells(m_hints);
    shiftRows(m_rowFonts);
    shiftRows(m_rowItems);
}

QWidget* TStringAlignGrid::KeyTarget() const
{
    // Keys typed into an open editor are the grid's own.
    return m_editorKeys ? m_editorKeys.data() : Widget();
}

// The key widget is watched so that keys typed into the editor reach the grid, and the filter on
// the editor lets hints show over it too.
void TStringAlignGrid::EditorOpened(QWidget* editor, QWidget* keyWidget)
{
    m_editor = editor;
    m_editorKeys = keyWidget;
    WatchWidget(keyWidget);
    editor->installEventFilter(this);
}

// Only the tracked editor clears the pointers; closing any other editor leaves them as they are.
void TStringAlignGrid::EditorClosed(QWidget* editor)
{
    if (editor == m_editor) {
        m_editor.clear();
        m_editorKeys.clear();
    }
}

void TStringAlignGrid::CurrentCellChanged()
{
    if (!m_alwaysEdit)
        return;
    // The view closes the editor of the cell left after this signal; the
    // new one opens once that is done.
    QTimer::singleShot(0, this, [this] { Guarded(this, [this] { ShowEditor(); }); });
}

// Tooltip events over the viewport or the open editor are answered with the hint of the cell under
// the pointer and are consumed; all other events go to the string grid. The position is mapped
// into viewport coordinates because the editor has its own, and an empty hint hides any tooltip
// already shown.
bool TStringAlignGrid::eventFilter(QObject* watched, QEvent* event)
{
    auto* table = static_cast<QTableWidget*>(Widget());
    if (event->type() == QEvent::ToolTip && table &&
        (watched == table->viewport() || (m_editor && watched == m_editor.data()))) {
        auto* help = static_cast<QHelpEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        const QPoint at = widget->mapTo(table->viewport(), help->pos());
        const QModelIndex index = table->indexAt(at);
        const QString hint =
            index.isValid()
                ? Guarded(this, QString(), [&] { return CellHint(index.column(), index.row()); })
                : QString();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, widget);
        return true;
    }
    return TStringGrid::eventFilter(watched, event);
}

} // namespace qv
