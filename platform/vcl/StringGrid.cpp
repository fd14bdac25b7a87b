/*
 * Wraps a QTableWidget as a grid of texts whose leading FixedRows rows and FixedCols columns act
 * as uneditable headings. Changes to the row or column count, the fixed counts or Editing all end
 * in ApplyFixed. ApplyFixed makes sure every cell has an item and resets that item's flags and
 * background. SetCells only writes into items that already exist, so it depends on that.
 * m_updating is raised around ApplyFixed and SetCells, so the itemChanged handler passes on to
 * OnSetEditText only changes that neither of them made.
 */
#include "platform/vcl/StringGrid.h"

#include "platform/vcl/Application.h"

#include "platform/vcl/Graphics.h"

#include <QHeaderView>
#include <QTableWidget>

namespace qv {

TStringGrid::TStringGrid(TComponent* owner) : TWinControl(owner)
{
    // Both Qt headers are hidden, so heading rows and columns are ordinary cells given the
    // clBtnFace background in ApplyFixed.
    auto* table = new QTableWidget(5, 5);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setDefaultSectionSize(m_defaultColWidth);
    table->verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    SetWidget(table);
    SetBounds(0, 0, 320, 120);
    SetColor(clWindow);
    // itemChanged also fires when this class calls setItem, setFlags, setBackground or setText;
    // m_updating filters those out.
    QObject::connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        Guarded(this, [&] {
            if (!m_updating && OnSetEditText)
                OnSetEditText(this, item->column(), item->row(), item->text());
        });
    });
    // Creates items for the initial 5 by 5 cells and marks row 0 and column 0 as fixed, the
    // default counts.
    ApplyFixed();
}

QTableWidget* TStringGrid::Table() const
{
    return static_cast<QTableWidget*>(Widget());
}

int TStringGrid::ColCount() const
{
    return Table()->columnCount();
}

void TStringGrid::SetColCount(int count)
{
    // Clamped to at least one: a count of 0 or less gives one column; ApplyFixed then fills any
    // new columns with items.
    Table()->setColumnCount(qMax(1, count));
    ApplyFixed();
}

int TStringGrid::RowCount() const
{
    return Table()->rowCount();
}

void TStringGrid::SetRowCount(int count)
{
    Table()->setRowCount(qMax(1, count));
    ApplyFixed();
}

void TStringGrid::SetFixedCols(int count)
{
    m_fixedCols = qMax(0, count);
    ApplyFixed();
}

void TStringGrid::SetFixedRows(int count)
{
    m_fixedRows = qMax(0, count);
    ApplyFixed();
}

void TStringGrid::SetDefaultColWidth(int width)
{
    m_defaultColWidth = width;
    Table()->horizontalHeader()->setDefaultSectionSize(width);
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    m_defaultRowHeight = height;
    Table()->verticalHeader()->setDefaultSectionSize(height);
}

void TStringGrid::SetEditing(bool editing)
{
    m_editing = editing;
    ApplyFixed();
}

void TStringGrid::ApplyFixed()
{
    m_updating = true;
    QTableWidget* table = Table();
    // The edit triggers apply to the whole table; fixed cells still cannot be edited because their
    // flags lack ItemIsEditable.
    table->setEditTriggers(m_editing ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    const QColor face = ColorToQColor(clBtnFace);
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c) {
            QTableWidgetItem* item = table->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                table->setItem(r, c, item);
            }
            // A cell is fixed if either its row or its column is a heading; with one of each, cell
            // (3,0) is fixed and (2,2) is editable.
            const bool fixed = r < m_fixedRows || c < m_fixedCols;
            item->setFlags(fixed ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable));
            item->setBackground(fixed ? QBrush(face) : QBrush());
        }
    m_updating = false;
}

int TStringGrid::Col() const
{
    return Table()->currentColumn();
}

void TStringGrid::SetCol(int col)
{
    // With no current row (-1), the row becomes the first non-fixed one; col itself is not
    // clamped.
    Table()->setCurrentCell(qMax(Row(), m_fixedRows), col);
}

int TStringGrid::Row() const
{
    return Table()->currentRow();
}

void TStringGrid::SetRow(int row)
{
    Table()->setCurrentCell(row, qMax(Col(), m_fixedCols));
}

QString TStringGrid::Cells(int col, int row) const
{
    const QTableWidgetItem* item = Table()->item(row, col);
    // A missing item, such as one out of range, reads as an empty string.
    return item ? item->text() : QString();
}

void TStringGrid::SetCells(int col, int row, const QString& text)
{
    // Writes outside the grid are silently ignored.
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return;
    m_updating = true;
    // Only an existing item is written; no item is created here.
    if (QTableWidgetItem* item = Table()->item(row, col))
        item->setText(text);
    m_updating = false;
}

int TStringGrid::ColWidths(int col) const
{
    return Table()->columnWidth(col);
}

void TStringGrid::SetColWidths(int col, int width)
{
    Table()->setColumnWidth(col, width);
}

} // namespace qv
