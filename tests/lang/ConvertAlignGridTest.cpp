// The conversion of a string-align grid: its cells, cell hints, the fonts it
// was given and the item lists of its editors.
#include "ConverterFixture.h"

#include "platform/vcl/Font.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/StringAlignGrid.h"
#include "platform/vcl/Strings.h"

using namespace qv;

class ConvertAlignGrid : public CodePageFixture
{
};

TEST_F(ConvertAlignGrid, CellsHintsFontsAndEditorItems)
{
    // A traditional system and interface over a simplified database.
    UseCodePages("950", "950", "936");
    TForm form(nullptr);
    // The grid is owned by the form and parented to it, so ConvertForm reaches it.
    auto* grid = new TStringAlignGrid(&form);
    grid->SetParent(&form);
    grid->SetColCount(2);
    grid->SetRowCount(3);
    grid->SetCells(0, 0, QStringLiteral("收件人"));
    grid->SetCells(1, 2, QStringLiteral("系统用户"));
    grid->SetHintCell(0, 1, QStringLiteral("系统用户开窗"));
    // Fonts with charset GB2312 are given to one cell, one column and one row, and all three must
    // come out as BIG5 with SimSun.
    grid->CellFont(1, 2)->SetCharset(TFont::GB2312_CHARSET);
    grid->ColFont(0)->SetCharset(TFont::GB2312_CHARSET);
    grid->RowFont(1)->SetCharset(TFont::GB2312_CHARSET);
    grid->ColItems(1)->SetText(QStringLiteral("1.系统用户\n5.门户用户"));
    grid->RowItems(2)->SetText(QStringLiteral("类型"));
    grid->CellItems(0, 2)->SetText(QStringLiteral("邮件"));

    TCodeConverter converter(&form);
    converter.ConvertForm(form);

    // This text is written the same way in both scripts, so it is unchanged.
    EXPECT_EQ(grid->Cells(0, 0), QStringLiteral("收件人"));
    EXPECT_EQ(grid->Cells(1, 2), QStringLiteral("系統用戶"));
    EXPECT_EQ(grid->HintCell(0, 1), QStringLiteral("系統用戶開窗"));
    for (TFont* font : {grid->CellFont(1, 2), grid->ColFont(0), grid->RowFont(1)}) {
        EXPECT_EQ(font->Charset(), TFont::CHINESEBIG5_CHARSET);
        EXPECT_EQ(font->Name(), QStringLiteral("SimSun"));
    }
    EXPECT_EQ(grid->ColItems(1)->List(), (QStringList{"1.系統用戶", "5.門戶用戶"}));
    EXPECT_EQ(grid->RowItems(2)->List(), QStringList{"類型"});
    EXPECT_EQ(grid->CellItems(0, 2)->List(), QStringList{"郵件"});
    // Cell (0,1) has a hint but no font, and conversion must not create one for it.
    EXPECT_FALSE(grid->HasCellFont(0, 1)) << "no font is made for a cell that had none";
}
