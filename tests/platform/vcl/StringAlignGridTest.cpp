// The string-align grid: what each cell carries, and its editors as a user
// meets them (the editor each column asks for, keys typed into it, the edit
// button, the editor that opens by itself).
#include "platform/vcl/StringAlignGrid.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Strings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using namespace qv;

namespace {

class StringAlignGridTest : public ::testing::Test
{
protected:
    // Every test starts from 3 columns by 4 rows with one fixed row and no fixed columns, so rows
    // 1 to 3 hold data. Editing is on, and the grid sits inside the form's bounds.
    StringAlignGridTest()
    {
        form.SetBounds(0, 0, 400, 200);
        grid = new TStringAlignGrid(&form);
        grid->SetParent(&form);
        grid->SetBounds(0, 0, 380, 180);
        grid->SetColCount(3);
        grid->SetRowCount(4);
        grid->SetFixedCols(0);
        grid->SetFixedRows(1);
        grid->SetEditing(true);
    }

    // Shows the form and puts the focus into the grid at the cell.
    void Enter(int col, int row)
    {
        // The form is shown and made Qt's active window so the grid can take focus and the later
        // key clicks sent to QApplication::focusWidget reach it.
        form.Show();
        QApplication::setActiveWindow(form.Widget());
        grid->SetFocus();
        grid->SetRow(row);
        grid->SetCol(col);
    }

    TForm form{nullptr};
    TStringAlignGrid* grid;
};

TEST_F(StringAlignGridTest, CellSettingsTravelWithTheirRows)
{
    // Row 2 gets every kind of cell setting; after row 1 is deleted, all of them must be found in
    // row 1.
    grid->SetAlignCell(1, 2, taRightJustify);
    grid->SetHintCell(1, 2, QStringLiteral("row two"));
    grid->CellFont(1, 2)->SetName(QStringLiteral("SimSun"));
    grid->CellItems(1, 2)->SetText(QStringLiteral("a\nb"));
    grid->SetCells(1, 2, QStringLiteral("two"));
    grid->SetCells(1, 3, QStringLiteral("three"));
    // A row font on row 3 must move to row 2 with the delete.
    grid->RowFont(3)->SetName(QStringLiteral("Row3"));

    grid->DeleteRow(1);
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Cells(1, 1), QStringLiteral("two"));
    EXPECT_EQ(grid->AlignCell(1, 1), taRightJustify);
    EXPECT_EQ(grid->HintCell(1, 1), QStringLiteral("row two"));
    EXPECT_EQ(grid->CellFont(1, 1)->Name(), QStringLiteral("SimSun"));
    EXPECT_EQ(grid->EditorItems(1, 1), (QStringList{"a", "b"}));
    EXPECT_EQ(grid->RowFont(2)->Name(), QStringLiteral("Row3"));
    // Nothing stays behind at the old place: (1,2) now belongs to the former row 3, which had no
    // cell font.
    EXPECT_FALSE(grid->HasCellFont(1, 2));

    // Inserting at 1 pushes the settings down again; the new row 1 has default alignment and empty
    // but writable cells.
    grid->InsertRow(1);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Cells(1, 1), QString());
    EXPECT_EQ(grid->Cells(1, 2), QStringLiteral("two"));
    EXPECT_EQ(grid->HintCell(1, 2), QStringLiteral("row two"));
    EXPECT_EQ(grid->AlignCell(1, 1), taLeftJustify);
    grid->SetCells(0, 1, QStringLiteral("editable"));
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("editable")) << "the new row has its cells";

    // This deletes the blank row 1, then row 2, which is the former row 3 holding the row font;
    // row 1's cell font is left untouched.
    grid->DeleteRow(1);
    grid->DeleteRow(2);
    EXPECT_TRUE(grid->HasCellFont(1, 1)) << "only the deleted rows lose their settings";
    EXPECT_FALSE(grid->HasRowFont(2));
}

TEST_F(StringAlignGridTest, FontsItemsAndHintsGoFromCellToRowToColumn)
{
    grid->ColFont(1)->SetName(QStringLiteral("Col"));
    grid->RowFont(2)->SetName(QStringLiteral("Row"));
    grid->CellFont(1, 3)->SetName(QStringLiteral("Cell"));
    // The lookup goes cell, then row, then column: (1,1) has only the column font, (1,2) gets the
    // row font over it, and (1,3) gets its cell font over both.
    EXPECT_EQ(grid->EffectiveFont(1, 1)->Name(), QStringLiteral("Col"));
    EXPECT_EQ(grid->EffectiveFont(1, 2)->Name(), QStringLiteral("Row"));
    EXPECT_EQ(grid->EffectiveFont(1, 3)->Name(), QStringLiteral("Cell"));
    // With no font at any level, the result is nullptr, not the grid's font object.
    EXPECT_EQ(grid->EffectiveFont(0, 1), nullptr) << "the grid's own font";

    grid->ColItems(2)->SetText(QStringLiteral("Y\nN"));
    grid->RowItems(3)->SetText(QStringLiteral("row"));
    grid->CellItems(2, 1)->SetText(QStringLiteral("cell"));
    // Items follow the same order: column 2 alone gives Y and N, row 3's list overrides it, cell
    // (2,1) overrides both, and column 0 has none.
    EXPECT_EQ(grid->EditorItems(2, 2), (QStringList{"Y", "N"}));
    EXPECT_EQ(grid->EditorItems(2, 3), QStringList{"row"});
    EXPECT_EQ(grid->EditorItems(2, 1), QStringList{"cell"});
    EXPECT_EQ(grid->EditorItems(0, 1), QStringList());

    grid->SetHintCell(0, 1, QStringLiteral("own"));
    EXPECT_EQ(grid->CellHint(0, 1), QStringLiteral("own"));
    // The handler may replace the hint by reference. It sets only (0,2), so (0,1) still shows its
    // own hint.
    grid->OnShowHintCell = [](TObject*, int col, int row, QString& hint) {
        if (col == 0 && row == 2)
            hint = QStringLiteral("given");
    };
    EXPECT_EQ(grid->CellHint(0, 2), QStringLiteral("given"));
    EXPECT_EQ(grid->CellHint(0, 1), QStringLiteral("own"));
}

TEST_F(StringAlignGridTest, EachColumnGetsItsEditor)
{
    // Column 0 keeps the default line edit, column 1 gets a pick list filled from its items, and
    // column 2 gets an edit with a button.
    grid->SetEditorKind(1, TStringAlignGrid::edPickList);
    grid->ColItems(1)->SetText(QStringLiteral("Y\nN"));
    grid->SetEditorKind(2, TStringAlignGrid::edEditBtn);
    std::vector<std::pair<int, int>> clicks;
    // The handler records the cell it was called for and writes that cell, which the open editor
    // must then show.
    grid->OnEditButtonClick = [&](TObject*, int col, int row) {
        clicks.push_back({col, row});
        grid->SetCells(col, row, QStringLiteral("picked"));
    };

    Enter(0, 1);
    grid->ShowEditor();
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_TRUE(grid->EditorFocused());
    ASSERT_NE(qobject_cast<QLineEdit*>(grid->InplaceEditor()), nullptr);
    // Keys go to whatever holds focus, so this also shows that the editor took focus from the
    // grid.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("U01"));
    grid->HideEditor();
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("U01")) << "what was typed is kept";

    grid->SetCol(1);
    grid->ShowEditor();
    auto* combo = qobject_cast<QComboBox*>(grid->InplaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("N"));
    // Picking index 1 and closing the editor stores that item's text in the cell.
    combo->setCurrentIndex(1);
    grid->HideEditor();
    EXPECT_EQ(grid->Cells(1, 1), QStringLiteral("N"));

    grid->SetCol(2);
    grid->ShowEditor();
    auto* button = grid->InplaceEditor()->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(grid->EditorText(), QStringLiteral("picked"))
        << "the open editor shows what the handler set";
    grid->HideEditor();
    EXPECT_EQ(grid->Cells(2, 1), QStringLiteral("picked"));

    // A handler that raises ends at the boundary; the grid goes on.
    std::vector<QString> errors;
    // The application handler is swapped for one that collects messages, and the old one is
    // restored before the checks.
    auto previous = Application()->OnException;
    Application()->OnException = [&](QObject*, const std::exception_ptr& error) {
        errors.push_back(ExceptionMessage(error));
    };
    grid->OnEditButtonClick = [](TObject*, int, int) { throw std::runtime_error("lookup failed"); };
    // The throw does not reach this test; Application's OnException receives it with its message.
    grid->EditButtonClick();
    Application()->OnException = previous;
    EXPECT_EQ(errors, std::vector<QString>{"lookup failed"});
}

TEST_F(StringAlignGridTest, KeysTypedIntoTheEditorAreTheGrids)
{
    std::vector<Word> keys;
    // The grid's OnKeyDown sees keys typed into the editor; setting VK_DOWN to 0 consumes it,
    // while F2 passes through.
    grid->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        keys.push_back(key);
        if (key == VK_DOWN)
            key = 0;
    };
    // With AlwaysEdit, the editor opens by itself once events have been processed after focus.
    grid->SetAlwaysEdit(true);
    Enter(0, 1);
    QApplication::processEvents();
    ASSERT_TRUE(grid->EditorMode()) << "the editor opens by itself";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(keys, (std::vector<Word>{VK_DOWN, VK_F2}));
    EXPECT_EQ(grid->Row(), 1) << "a key the handler took does not move the grid";

    grid->SetRow(2);
    QApplication::processEvents();
    EXPECT_TRUE(grid->EditorMode()) << "and again in the next cell";
    EXPECT_EQ(grid->Row(), 2);

    // With editing off, HideEditor closes the open editor, and moving to row 3 does not reopen it
    // despite AlwaysEdit.
    grid->SetEditing(false);
    grid->HideEditor();
    grid->SetRow(3);
    QApplication::processEvents();
    EXPECT_FALSE(grid->EditorMode()) << "a grid that may not be edited opens none";
}

} // namespace
