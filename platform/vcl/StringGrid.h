/*
 * Declares a grid of texts built on TWinControl, with counts, fixed headings, default sizes, the
 * current cell and an event for user edits. The implementation keeps its settings in the fields
 * below and reads counts and cells from the table widget.
 */
#pragma once

#include "platform/vcl/WinControl.h"

class QTableWidget;

namespace qv {

// A grid of texts; the first FixedRows rows and FixedCols columns are
// headings that cannot be edited.
class QV_VCL_EXPORT TStringGrid : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    Q_PROPERTY(bool Editing READ Editing WRITE SetEditing)
    Q_PROPERTY(int Col READ Col WRITE SetCol)
    Q_PROPERTY(int Row READ Row WRITE SetRow)

public:
    explicit TStringGrid(TComponent* owner);

    int ColCount() const;
    void SetColCount(int count);
    int RowCount() const;
    void SetRowCount(int count);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int count);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int count);
    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int height);
    // Whether the user may edit the cells that are not fixed.
    bool Editing() const { return m_editing; }
    void SetEditing(bool editing);
    int Col() const;
    void SetCol(int col);
    int Row() const;
    void SetRow(int row);

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);

    // Called with the new text when a cell's text changes by some path other than SetCells or the
    // grid's own item updates.
    std::function<void(TObject* sender, int col, int row, const QString& value)> OnSetEditText;
    std::function<void(TObject* sender, int col, int row, bool& canSelect)> OnSelectCell;

protected:
    // Key events go to the table widget itself.
    QWidget* KeyTarget() const override { return Widget(); }

private:
    QTableWidget* Table() const;
    void ApplyFixed();

    // One heading row and one heading column by default; the setters clamp negative counts to 0.
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    // Pixel sizes passed to the hidden headers as default section sizes, used for columns and rows
    // given no width of their own.
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    bool m_editing = false;
    // Set while the grid changes items itself, so that those changes are not reported through
    // OnSetEditText.
    bool m_updating = false;
};

} // namespace qv
