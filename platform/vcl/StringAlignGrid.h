#pragma once

#include "platform/vcl/StringGrid.h"

#include <QPointer>

#include <map>
#include <memory>
#include <utility>

class QModelIndex;
class QTableWidgetItem;

namespace qv {

class TFont;
class TStrings;

// A string grid whose cells carry their own alignment, font, hint and editor
// items, with a chosen editor per column: a plain edit, an edit with a button
// (OnEditButtonClick), or a pick list of texts. Fonts and editor items may
// also be set for a whole column or row; a cell's own setting wins over its
// row's, a row's over its column's.
//
// With AlwaysEdit the editor opens in whichever cell becomes current (when
// editing is allowed at all); RowSelect marks the whole current row.
class QV_VCL_EXPORT TStringAlignGrid : public TStringGrid
{
    Q_OBJECT
    Q_PROPERTY(bool AlwaysEdit READ AlwaysEdit WRITE SetAlwaysEdit)
    Q_PROPERTY(bool RowSelect READ RowSelect WRITE SetRowSelect)

public:
    enum TEditorKind { edNormal, edEditBtn, edPickList };
    Q_ENUM(TEditorKind)

    explicit TStringAlignGrid(TComponent* owner);
    ~TStringAlignGrid() override;

    bool AlwaysEdit() const { return m_alwaysEdit; }
    void SetAlwaysEdit(bool on);
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool on);

    TAlignment AlignCell(int col, int row) const;
    void SetAlignCell(int col, int row, TAlignment alignment);

    // The hint of one cell as set; CellHint is what the user is shown: that
    // text as OnShowHintCell leaves it.
    QString HintCell(int col, int row) const;
    void SetHintCell(int col, int row, const QString& hint);
    QString CellHint(int col, int row);

    // A cell's, column's or row's own font, made on first use; the Has...
    // functions tell whether one was made.
    TFont* CellFont(int col, int row);
    TFont* ColFont(int col);
    TFont* RowFont(int row);
    bool HasCellFont(int col, int row) const;
    bool HasColFont(int col) const { return m_colFonts.count(col) > 0; }
    bool HasRowFont(int row) const { return m_rowFonts.count(row) > 0; }
    // The font a cell is drawn with: its own, its row's, its column's, or
    // null for the grid's font.
    TFont* EffectiveFont(int col, int row) const;

    TEditorKind EditorKind(int col) const;
    void SetEditorKind(int col, TEditorKind kind);
    // The items of a pick list, set per cell, row or column (made on first
    // use); EditorItems gives those a cell's pick list offers.
    TStrings* CellItems(int col, int row);
    TStrings* ColItems(int col);
    TStrings* RowItems(int row);
    bool HasCellItems(int col, int row) const;
    bool HasColItems(int col) const { return m_colItems.count(col) > 0; }
    bool HasRowItems(int row) const { return m_rowItems.count(row) > 0; }
    QStringList EditorItems(int col, int row) const;

    // Whether a cell editor is open, and whether it has the keyboard focus.
    bool EditorMode() const { return !m_editor.isNull(); }
    bool EditorFocused() const;
    QWidget* InplaceEditor() const { return m_editor.data(); }
    // The editor's text while one is open.
    QString EditorText() const;
    void SetEditorText(const QString& text);
    // Opens the editor in the current cell (when editing is allowed) and
    // gives it the focus.
    void ShowEditor();
    // Closes the editor, keeping what was typed.
    void HideEditor();
    // What the button of an edit-button cell does: OnEditButtonClick.
    void EditButtonClick();

    // Inserts an empty row before row (at the end for RowCount()); removes a
    // row with whatever it carries.
    void InsertRow(int row);
    void DeleteRow(int row);

    std::function<void(TObject* sender, int col, int row)> OnEditButtonClick;
    std::function<void(TObject* sender, int col, int row, QString& hint)> OnShowHintCell;

protected:
    QWidget* KeyTarget() const override;
    // The open editor takes the focus given to the grid.
    QWidget* FocusWidget() const override { return m_editor ? m_editor.data() : Widget(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class AlignGridDelegate;
    using Cell = std::pair<int, int>; // column, row
    QTableWidgetItem* Item(int col, int row) const;
    void EditorOpened(QWidget* editor, QWidget* keyWidget);
    void EditorClosed(QWidget* editor);
    void CurrentCellChanged();
    void ShiftRows(int from, int by);

    bool m_alwaysEdit = false;
    bool m_rowSelect = false;
    std::map<Cell, std::unique_ptr<TFont>> m_cellFonts;
    std::map<int, std::unique_ptr<TFont>> m_colFonts;
    std::map<int, std::unique_ptr<TFont>> m_rowFonts;
    std::map<Cell, std::unique_ptr<TStrings>> m_cellItems;
    std::map<int, std::unique_ptr<TStrings>> m_colItems;
    std::map<int, std::unique_ptr<TStrings>> m_rowItems;
    std::map<Cell, QString> m_hints;
    std::map<int, TEditorKind> m_editorKinds;
    QPointer<QWidget> m_editor;
    QPointer<QWidget> m_editorKeys;
};

} // namespace qv
