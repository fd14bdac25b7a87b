/*
 * Tests of TSelectPanel in its three styles. sp_Range takes beginning and end bounds in two edits,
 * sp_Discrete takes a list of rows, and sp_UserChoice shows a type box that switches between the
 * two. The fixture puts one panel and an outside edit on a form and records lookup requests from
 * the form's messages. Tests drive the panel through setters, child clicks and focus moves, then
 * check layout, rows, SavedValue, ConditionValue and raised events. Several tests compare the
 * panel's batch adding of lookup answers against a one-row-at-a-time reference built from SortRows
 * and RemoveDuplicates.
 */
#include "controls/SelectPanel.h"

#include "platform/core/Dispatch.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Form.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <functional>
#include <map>
#include <random>

using namespace qv;
using P = TSelectPanel;

namespace {
// These characters appear in the saved and list texts. kSep comes between the style name and each
// part, kCol comes between the cells of a row, and kEnd follows every row.
const QString kSep(QChar(3));
const QString kCol(QChar(1));
const QString kEnd(QChar(4));

// Each row is flattened to its caption and sub-items joined with '|', so padded empty cells show
// as trailing bars.
QStringList Rows(const TSelectPanel& panel)
{
    QStringList out;
    for (const auto& row : panel.Items()->All())
        out << (QStringList{row->Caption()} + row->SubItems()).join(QLatin1Char('|'));
    return out;
}
} // namespace

class SelectPanel : public ::testing::Test
{
protected:
    SelectPanel()
    {
        panel = new TSelectPanel(&form);
        panel->SetParent(&form);
        panel->SetCaption(QStringLiteral("品号"));
        // The outside edit is where focus goes when a test leaves the panel.
        outside = new TEdit(&form);
        outside->SetParent(&form);
        form.OnMessage = [this](int message, TObject* param) {
            if (message == TForm::WM_LOOKUP_REQUEST)
                lookups.push_back(param);
            return 0;
        };
    }
    // Focus into the panel's beginning edit and out again.
    void LeaveWith(const char* begin, const char* end)
    {
        panel->BeginEdit()->SetText(QString::fromUtf8(begin));
        panel->EndEdit()->SetText(QString::fromUtf8(end));
        // Focus must first enter the beginning edit, so that moving to outside counts as leaving
        // the panel and triggers its ordering and OnExit.
        panel->BeginEdit()->SetFocus();
        outside->SetFocus();
    }

    TForm form{nullptr};
    TSelectPanel* panel;
    TEdit* outside;
    std::vector<TObject*> lookups;
};

TEST_F(SelectPanel, StartsAsAOneRowRangeWithItsDefaults)
{
    EXPECT_EQ(panel->Style(), P::sp_Range);
    // The default range style is one row of 353 by 45, with the range page shown and the list page
    // and type box hidden.
    EXPECT_EQ(panel->Width(), 353);
    EXPECT_EQ(panel->Height(), 45);
    EXPECT_TRUE(panel->RangePage()->Visible());
    EXPECT_FALSE(panel->ListPage()->Visible());
    EXPECT_FALSE(panel->TypeBox()->Visible());
    EXPECT_EQ(panel->BeginLabel()->Caption(), QStringLiteral("起"));
    EXPECT_EQ(panel->List()->Columns()->Count(), 0);
    EXPECT_EQ(panel->ChildHints()->Count(), 9);
    EXPECT_EQ(panel->ListF2()->Hint(), QStringLiteral("多选-信息开窗"));
    EXPECT_EQ(panel->TypeBox()->Caption(), QStringLiteral("区间选择"));

    // One row: equal edits, the beginning F2 button 2 pixels after its edit.
    TVeskMaskEdit* begin = panel->BeginEdit();
    EXPECT_EQ(panel->BeginLabel()->Left(), 2);
    // The beginning edit starts 1 pixel after its label, which itself starts at 2. Both F2 buttons
    // sit 2 pixels after their edits.
    EXPECT_EQ(begin->Left(), 2 + panel->BeginLabel()->Width() + 1);
    EXPECT_EQ(begin->Width(), panel->EndEdit()->Width());
    EXPECT_EQ(panel->BeginF2()->Left(), begin->Left() + begin->Width() + 2);
    EXPECT_EQ(panel->EndF2()->Left(), panel->EndEdit()->Left() + panel->EndEdit()->Width() + 2);
    EXPECT_EQ(begin->Height(), 24);
    EXPECT_EQ(panel->BeginF2()->Width(), 23);
}

TEST_F(SelectPanel, StyleChangesExchangeSizesOnlyAcrossTheRangeStyle)
{
    // Leaving sp_Range gives 200 by 105. Moving between sp_Discrete and sp_UserChoice keeps that
    // size, and returning to sp_Range restores 353 by 45. The sizes are exchanged only when
    // sp_Range is entered or left.
    panel->SetStyle(P::sp_Discrete);
    EXPECT_EQ(QSize(panel->Width(), panel->Height()), QSize(200, 105));
    EXPECT_TRUE(panel->ListPage()->Visible());
    panel->SetStyle(P::sp_UserChoice);
    EXPECT_EQ(QSize(panel->Width(), panel->Height()), QSize(200, 105));
    EXPECT_TRUE(panel->TypeBox()->Visible());
    EXPECT_EQ(panel->BeginLabel()->Caption(), QStringLiteral("起")) << "entry 1 of the words";
    panel->SetStyle(P::sp_Range);
    EXPECT_EQ(QSize(panel->Width(), panel->Height()), QSize(353, 45));
}

TEST_F(SelectPanel, StyleChangingMayRefuseOrReplaceAndChangeSeesTheOldStyle)
{
    bool accept = false;
    P::TSelectStyle replacement = P::sp_Discrete;
    // The handler can refuse a change, or accept it and replace the requested style with another.
    panel->OnStyleChanging = [&](TObject*, P::TSelectStyle, P::TSelectStyle& newStyle, bool& acceptChange) {
        acceptChange = accept;
        newStyle = replacement;
    };
    std::vector<std::pair<P::TSelectStyle, P::TSelectStyle>> changes;
    P::TSelectStyle seenInside = P::sp_UserChoice;
    panel->OnStyleChange = [&](TObject*, P::TSelectStyle oldStyle, P::TSelectStyle newStyle) {
        changes.emplace_back(oldStyle, newStyle);
        seenInside = panel->Style();
    };
    // While refused, the style, the size and OnStyleChange all stay untouched.
    panel->SetStyle(P::sp_UserChoice);
    EXPECT_EQ(panel->Style(), P::sp_Range);
    EXPECT_EQ(panel->Width(), 353);
    EXPECT_TRUE(changes.empty());
    accept = true;
    // Accepted, the replacement sp_Discrete is applied in place of sp_UserChoice. Inside
    // OnStyleChange, Style() still returns the old style.
    panel->SetStyle(P::sp_UserChoice);
    EXPECT_EQ(panel->Style(), P::sp_Discrete);
    EXPECT_EQ(seenInside, P::sp_Range);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].second, P::sp_Discrete);
}

TEST_F(SelectPanel, TypeBoxSwitchesPagesInUserChoiceOnly)
{
    // SetUserChoice is ignored outside sp_UserChoice; UserChoice stays true.
    panel->SetUserChoice(false);
    EXPECT_TRUE(panel->UserChoice()) << "ignored outside sp_UserChoice";
    panel->SetStyle(P::sp_UserChoice);
    int typeClicks = 0;
    panel->OnTypeClick = [&](TObject*) { ++typeClicks; };
    EXPECT_TRUE(panel->IsRangeMode());
    // A click on the type box flips UserChoice to false, shows the list page and raises
    // OnTypeClick once.
    panel->TypeBox()->Click();
    EXPECT_FALSE(panel->UserChoice());
    EXPECT_FALSE(panel->IsRangeMode());
    EXPECT_TRUE(panel->ListPage()->Visible());
    EXPECT_FALSE(panel->RangePage()->Visible());
    EXPECT_EQ(typeClicks, 1);
    panel->AddRow({QStringLiteral("A01"), QStringLiteral("Bolt")});
    // In list mode the saved value is the style, "False", then the rows, each ended by kEnd.
    EXPECT_EQ(panel->SavedValue(),
              QStringLiteral("sp_UserChoice") + kSep + QStringLiteral("False") + kSep + QStringLiteral("A01") + kCol +
                  QStringLiteral("Bolt") + kEnd);
}

TEST_F(SelectPanel, AddedRowsGetColumnsAndPadding)
{
    // The widest row makes three columns, named Data1 to Data3. Shorter rows are padded with empty
    // sub-items, and an empty row is not added.
    panel->AddRow({QStringLiteral("a")});
    panel->AddRow({QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("y")});
    panel->AddRow({});
    ASSERT_EQ(panel->Columns()->Count(), 3);
    EXPECT_EQ(panel->Columns()->Items(2)->Caption(), QStringLiteral("Data3"));
    EXPECT_EQ(Rows(*panel), (QStringList{"a||", "b|x|y"}));
    // Column 0 is five widths of 'W' wide, one for each character of its caption "Data1".
    const int unit = QFontMetrics(panel->List()->Font()->ToQFont()).horizontalAdvance(QLatin1Char('W'));
    EXPECT_EQ(panel->Columns()->Items(0)->Width(), unit * 5) << "as long as the caption Data1";
}

TEST_F(SelectPanel, DuplicatesByCaptionExactOrWithoutCase)
{
    panel->SetStyle(P::sp_Discrete);
    // cd_CheckCase keeps "ABC" and "abc" as different rows. cd_CaseInsensitive drops the second
    // one.
    panel->SetCheckDuplicate(P::cd_CheckCase);
    EXPECT_TRUE(panel->SortListBox());
    panel->AddRow({QStringLiteral("ABC")});
    panel->AddRow({QStringLiteral("abc")});
    EXPECT_EQ(panel->Items()->Count(), 2);
    panel->ClearRows();
    panel->SetCheckDuplicate(P::cd_CaseInsensitive);
    panel->AddRow({QStringLiteral("ABC")});
    panel->AddRow({QStringLiteral("abc")});
    EXPECT_EQ(Rows(*panel), QStringList{"ABC"});
}

TEST_F(SelectPanel, ALookupAnswerGivesTheListOfAddingItsRowsOneByOne)
{
    // The reference: each row appended, the list sorted, then the duplicates walk.
    auto oneByOne = [](const Variant& answer, const RowOrder& order) {
        std::vector<TListItemPtr> list;
        for (const Variant& row : answer.Elements()) {
            auto item = std::make_unique<TListItem>();
            item->RawCaption() = QString::fromStdString(row[0].ToString());
            item->RawSubItems() = {QString::fromStdString(row[1].ToString())};
            list.push_back(std::move(item));
            SortRows(list, order);
            RemoveDuplicates(list, order.CheckDuplicate);
        }
        QStringList texts;
        for (const auto& row : list)
            texts << row->Caption() + QLatin1Char('|') + row->SubItems().join(QLatin1Char('|'));
        return texts;
    };
    std::mt19937 random(3);
    // Second columns decide between equal captions; "bolt" and "BOLT" are
    // equal to them, so such rows keep their arrival order.
    const char* const seconds[] = {"螺栓", "螺母", "bolt", "", "BOLT"};
    std::vector<Variant> rows;
    // Every character a code may hold, letters of both cases at the ends of
    // the alphabet among them.
    const std::string plain = "09azAZmM -.";
    for (int i = 0; i < 400; ++i) {
        // Short codes, long ones that share their first sixteen characters,
        // and codes of any plain characters.
        std::string caption = std::string(random() % 2 ? "A" : "a") +
                              (random() % 3 == 0 ? "-LONG-SHARED-HEAD-" : "") + std::to_string(random() % 60);
        // Every fourth caption is 0 to 19 random plain characters, so some captions are empty.
        if (i % 4 == 0) {
            caption.clear();
            for (unsigned n = random() % 20; n > 0; --n)
                caption += plain[random() % plain.size()];
        }
        // Each row gets one of the five second columns, so equal captions are often paired with
        // different second columns.
        rows.push_back(Variant::ArrayOf({Variant(caption), Variant(seconds[random() % 5])}));
    }
    const Variant answer = Variant::ArrayOf(std::move(rows));
    for (auto check : {P::cd_None, P::cd_CaseInsensitive, P::cd_CheckCase})
        for (bool descending : {false, true}) {
            // Each combination gets a fresh panel, so earlier rows cannot carry over.
            TSelectPanel batch(&form);
            batch.SetStyle(P::sp_Discrete);
            batch.SetSortListBox(true);
            batch.SetCheckDuplicate(check);
            if (descending) {
                // Column 0 is already the sort column, so one click on it turns the order
                // descending, as the assertion checks.
                batch.ColumnClick(0);
                ASSERT_FALSE(batch.SortAscending());
            }
            batch.AddRowValues(answer);
            // The duplicate setting is mapped to RowOrder's values, and the direction to its
            // ascending flag.
            RowOrder order{0, !descending, true,
                           check == P::cd_None        ? RowOrder::None
                           : check == P::cd_CheckCase ? RowOrder::CheckCase
                                                      : RowOrder::CaseInsensitive};
            EXPECT_EQ(Rows(batch), oneByOne(answer, order)) << check << " descending " << descending;
        }
}

// Long answers: columns of repeated texts share their strings, columns of
// distinct ones stop being shared after their first rows; every cell keeps
// its own text either way.
TEST_F(SelectPanel, EveryCellOfALongAnswerKeepsItsText)
{
    const char* const kinds[] = {"螺栓", "PCS", ""};
    std::map<QString, QStringList> expected;
    std::vector<Variant> rows;
    for (int i = 0; i < 3000; ++i) {
        // 7919 shares no factor with 3000, so i * 7919 % 3000 visits each of 0 to 2999 once. The
        // captions are distinct and scrambled. For example, i = 1 gives C1919.
        const std::string caption = "C" + std::to_string(i * 7919 % 3000);
        const std::string kind = kinds[i % 3];
        const std::string note = "规格 " + std::to_string(i);
        rows.push_back(Variant::ArrayOf({Variant(caption), Variant(kind), Variant(note)}));
        // Expected texts are keyed by caption, so the check holds whatever order the rows end in.
        expected[QString::fromStdString(caption)] = {QString::fromStdString(kind), QString::fromStdString(note)};
    }
    for (bool plain : {true, false}) {
        TSelectPanel list(&form);
        list.SetStyle(P::sp_Discrete);
        list.SetSortListBox(plain); // unsorted answers take the general way
        list.AddRowValues(Variant::ArrayOf(rows));
        ASSERT_EQ(list.Items()->Count(), 3000);
        for (int r = 0; r < list.Items()->Count(); ++r) {
            const TListItem* row = list.Items()->Item(r);
            // Each row must still carry the kind and the note it arrived with.
            ASSERT_EQ(row->SubItems(), expected[row->Caption()]) << row->Caption().toStdString();
        }
    }
}

// The rows of a lookup answer read their sub-items from the answer's shared
// texts until a list of their own is asked for or changed.
TEST_F(SelectPanel, RowsOfALookupAnswerKeepTheirTextsWhenChangedPaddedOrTakenAway)
{
    // Builds a Variant answer, one array of text cells per row.
    auto answer = [](std::vector<std::vector<const char*>> rows) {
        std::vector<Variant> out;
        for (const auto& row : rows) {
            std::vector<Variant> cells;
            for (const char* text : row)
                cells.emplace_back(text);
            out.push_back(Variant::ArrayOf(std::move(cells)));
        }
        return Variant::ArrayOf(std::move(out));
    };
    std::vector<TListItemPtr> taken;
    {
        TSelectPanel list(&form);
        list.SetStyle(P::sp_Discrete);
        list.SetCheckDuplicate(P::cd_CaseInsensitive);
        // "b2" duplicates "B2" when case is ignored and is dropped. The rows are ordered by
        // caption, so A1 is row 0. B2's three cells set the column count, so A1's single sub-item
        // is padded to two. ColumnText past the sub-items gives empty text.
        list.AddRowValues(answer({{"B2", "x", "y"}, {"A1", "z"}, {"b2", "zz"}}));
        const TListItem* a1 = list.Items()->Item(0);
        EXPECT_EQ(a1->SubItemCount(), 2);
        EXPECT_EQ(a1->ColumnText(1), "z");
        EXPECT_EQ(a1->ColumnText(2), "") << "padded";
        EXPECT_EQ(a1->ColumnText(3), "") << "beyond the sub-items";
        EXPECT_EQ(list.Items()->Item(1)->ColumnText(2), "y");
        // A wider answer pads the rows already there.
        list.AddRowValues(answer({{"C3", "a", "b", "c"}, {"D4", "d"}}));
        EXPECT_EQ(Rows(list), (QStringList{"A1|z||", "B2|x|y|", "C3|a|b|c", "D4|d||"}));
        list.Items()->Item(1)->SetSubItem(0, QStringLiteral("X"));
        list.Items()->Item(2)->AddSubItem(QStringLiteral("w"));
        // TakeAll moves the rows out before the panel is destroyed at the end of the block.
        taken = list.Items()->TakeAll();
    }
    // The list is gone: its rows keep their texts, also the row never read.
    ASSERT_EQ(taken.size(), 4u);
    // Row D4 was never read before; its texts, with padding, survive the panel.
    EXPECT_EQ(taken[3]->ColumnText(1), "d");
    EXPECT_EQ(taken[3]->SubItems(), (QStringList{"d", "", ""}));
    // The changed and the appended sub-items are kept too.
    EXPECT_EQ(taken[1]->SubItems(), (QStringList{"X", "y", ""}));
    EXPECT_EQ(taken[2]->SubItems(), (QStringList{"a", "b", "c", "w"}));
}

TEST_F(SelectPanel, ColumnClicksSortAscendingThenDescending)
{
    panel->SetStyle(P::sp_Discrete);
    for (const char* code : {"B", "C", "A"})
        panel->AddRow({QString::fromLatin1(code), QStringLiteral("n") + QString::fromLatin1(code)});
    // A first click on a new column sorts ascending by it. A second click on the same column
    // reverses the order.
    panel->ColumnClick(1);
    EXPECT_EQ(Rows(*panel), (QStringList{"A|nA", "B|nB", "C|nC"}));
    panel->ColumnClick(1);
    EXPECT_EQ(Rows(*panel), (QStringList{"C|nC", "B|nB", "A|nA"}));
    EXPECT_FALSE(panel->SortAscending());
    EXPECT_EQ(panel->SortColumn(), 1);
}

TEST_F(SelectPanel, ListTextClosesEveryRow)
{
    // An empty list gives empty text.
    EXPECT_EQ(panel->ListText(), QString());
    panel->AddRows({{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("C")}});
    EXPECT_EQ(Rows(*panel), (QStringList{"A|B", "C|"}));
    // Every row, the last included, ends with kEnd. The single-cell row "C" carries its padded
    // empty cell, so it gives "C", kCol, kEnd.
    EXPECT_EQ(panel->ListText(), QStringLiteral("A") + kCol + "B" + kEnd + "C" + kCol + kEnd);
}

// The condition form reads these lines back (RestoreOptions, with the one
// item-list reader of the scheme texts).
TEST_F(SelectPanel, SavedValueForEveryStyle)
{
    // The range form is the style, the beginning and the end. The list form is the style and the
    // rows. sp_UserChoice inserts "True" or "False" after the style, followed by the range or the
    // rows.
    const struct
    {
        P::TSelectStyle Style;
        std::function<void(TSelectPanel&)> Fill;
        QString Saved;
    } cases[] = {
        {P::sp_Range,
         [](TSelectPanel& p) {
             p.BeginEdit()->SetText("A01");
             p.EndEdit()->SetText("A99");
         },
         QStringLiteral("sp_Range") + kSep + "A01" + kSep + "A99"},
        {P::sp_Discrete, [](TSelectPanel& p) { p.AddRows({{"A01", "螺栓"}, {"A02", "螺母"}}); },
         QStringLiteral("sp_Discrete") + kSep + "A01" + kCol + "螺栓" + kEnd + "A02" + kCol + "螺母" + kEnd},
        {P::sp_UserChoice,
         [](TSelectPanel& p) {
             p.BeginEdit()->SetText("A01");
             p.EndEdit()->SetText("A99");
         },
         QStringLiteral("sp_UserChoice") + kSep + "True" + kSep + "A01" + kSep + "A99"},
        {P::sp_UserChoice,
         [](TSelectPanel& p) {
             p.SetUserChoice(false);
             p.AddRows({{"A01", "螺栓"}});
         },
         QStringLiteral("sp_UserChoice") + kSep + "False" + kSep + "A01" + kCol + "螺栓" + kEnd},
    };
    for (const auto& c : cases) {
        TSelectPanel filled(&form);
        filled.SetStyle(c.Style);
        c.Fill(filled);
        EXPECT_EQ(filled.SavedValue(), c.Saved) << c.Saved.toStdString();
    }
}

TEST_F(SelectPanel, ConditionValueByMode)
{
    // The range value is a three-element array: a one-character marker, the beginning text and the
    // end text, here empty. The list value is a different marker followed by one array per row.
    panel->BeginEdit()->SetText(QStringLiteral("A01"));
    Variant range = panel->ConditionValue();
    EXPECT_EQ(range, Variant::ArrayOf({"\x04", "A01", ""}));
    panel->SetStyle(P::sp_Discrete);
    panel->AddRow({QStringLiteral("A01"), QStringLiteral("螺栓")});
    EXPECT_EQ(panel->ConditionValue(), Variant::ArrayOf({"\x05", Variant::ArrayOf({"A01", "螺栓"})}));
}

TEST_F(SelectPanel, LeavingThePanelOrdersTheBounds)
{
    panel->SetValueType(P::vt_Number);
    int exits = 0;
    panel->OnExit = [&](TObject*) { ++exits; };
    // As numbers 20 is above 3, so the bounds are swapped on leaving. The spaces around 20 do not
    // survive. OnExit fires once per departure.
    LeaveWith(" 20 ", "3");
    EXPECT_EQ(panel->BeginEdit()->Text(), QStringLiteral("3"));
    EXPECT_EQ(panel->EndEdit()->Text(), QStringLiteral("20"));
    EXPECT_EQ(exits, 1);
    // With one bound empty the order stays as typed, and the exit still counts, bringing exits to
    // 2.
    LeaveWith("20", "");
    EXPECT_EQ(panel->BeginEdit()->Text(), QStringLiteral("20")) << "one empty bound is never reordered";
    // Moving between the panel's own edits is no exit.
    panel->BeginEdit()->SetFocus();
    // Moving between the panel's own edits raises no OnExit, so exits stays 2.
    panel->EndEdit()->SetFocus();
    EXPECT_EQ(exits, 2);
}

TEST_F(SelectPanel, EditMaskGivesTheBlankTextAndKeepsTheBeginning)
{
    panel->BeginEdit()->SetText(QStringLiteral("2011/03/07"));
    // The blank text is the mask with its blank positions shown as spaces. The empty end edit
    // takes it, while the beginning edit keeps its date.
    panel->SetEditMask(QStringLiteral("9999/99/99;1;_"));
    EXPECT_EQ(panel->BlankText(), QStringLiteral("    /  /  "));
    EXPECT_EQ(panel->EndEdit()->Text(), QStringLiteral("    /  /  "));
    EXPECT_EQ(panel->BeginEdit()->EditText(), QStringLiteral("2011/03/07"));
}

TEST_F(SelectPanel, F2ButtonsAskForTheLookupOfTheirTarget)
{
    std::vector<TWinControl*> opened;
    panel->OnOpenWinClick = [&](TSelectPanel* sender, TWinControl* target) {
        EXPECT_EQ(sender, panel);
        opened.push_back(target);
    };
    // Each F2 button sends a lookup request for its own target and raises OnOpenWinClick with the
    // panel as sender. The end button's target is the end edit and the list button's target is the
    // list.
    panel->EndF2()->Click();
    panel->ListF2()->Click();
    EXPECT_EQ(lookups, (std::vector<TObject*>{panel->EndEdit(), panel->List()}));
    EXPECT_EQ(opened, (std::vector<TWinControl*>{panel->EndEdit(), panel->List()}));
}

TEST_F(SelectPanel, DeleteAndClearButtons)
{
    panel->SetStyle(P::sp_Discrete);
    for (const char* code : {"A", "B", "C"})
        panel->AddRow({QString::fromLatin1(code)});
    panel->Items()->Item(0)->SetSelected(true);
    panel->Items()->Item(2)->SetSelected(true);
    bool accept = false;
    panel->OnDeleteClick = [&](TObject*, bool& acceptDelete) { acceptDelete = accept; };
    // While OnDeleteClick refuses, the selected rows stay. Once it accepts, rows A and C go.
    panel->DeleteButton()->Click();
    EXPECT_EQ(panel->Items()->Count(), 3);
    accept = true;
    panel->DeleteButton()->Click();
    EXPECT_EQ(Rows(*panel), QStringList{"B"});
    int cleared = 0;
    panel->OnClearClick = [&](TObject*) { ++cleared; };
    // Clear empties the list, raises OnClearClick once and focuses the list.
    panel->ClearButton()->Click();
    EXPECT_EQ(panel->Items()->Count(), 0);
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(panel->List()->Focused());
}

TEST_F(SelectPanel, ChildrenRaiseThePanelsEvents)
{
    std::vector<TObject*> clicks;
    panel->OnClick = [&](TObject* sender) { clicks.push_back(sender); };
    // A click in a child edit reaches the panel's OnClick with the edit as sender. A click on the
    // label arrives with the panel itself as sender.
    panel->BeginEdit()->Click();
    panel->BeginLabel()->Click();
    EXPECT_EQ(clicks, (std::vector<TObject*>{panel->BeginEdit(), panel}));
    Word seen = 0;
    panel->OnKeyDown = [&](TObject*, Word& key, TShiftState) { seen = key; };
    // A key pressed in the end edit reaches the panel's OnKeyDown with the same key.
    panel->EndEdit()->ProcessKey(VK_F2, 0, QChar());
    EXPECT_EQ(seen, VK_F2);
}

TEST_F(SelectPanel, DisablingReachesEveryChildAndHintsApplyByPosition)
{
    // Disabling the panel disables its edits and buttons.
    panel->SetEnabled(false);
    EXPECT_FALSE(panel->BeginEdit()->Enabled());
    EXPECT_FALSE(panel->DeleteButton()->Enabled());
    // Hints are applied by position. The second entry goes to the beginning edit, and the end
    // edit, which has no entry in the list, keeps its default hint.
    panel->ChildHints()->SetList({QStringLiteral("t"), QStringLiteral("b")});
    EXPECT_EQ(panel->BeginEdit()->Hint(), QStringLiteral("b"));
    EXPECT_EQ(panel->EndEdit()->Hint(), QStringLiteral("区间选择-截止信息")) << "missing entries keep the hint";
}

TEST_F(SelectPanel, TheUsersSelectionSurvivesAddingSortingAndDuplicateRemoval)
{
    panel->SetStyle(P::sp_Discrete);
    panel->AddRows({{"B"}, {"C"}, {"A"}});
    // A click on the row C.
    QAbstractItemView* view = panel->List()->View();
    view->selectionModel()->select(view->model()->index(1, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    panel->AddRow({QStringLiteral("D")});
    panel->ColumnClick(0); // descending: the list starts sorted by codes
    panel->ColumnClick(0);
    // "c" is added as its own row. Turning duplicate checking to case-insensitive then removes it
    // as a duplicate of "C". The row selected earlier ends at index 2 and is the one the delete
    // button removes.
    panel->AddRow({QStringLiteral("c")});
    panel->SetCheckDuplicate(P::cd_CaseInsensitive);
    EXPECT_EQ(Rows(*panel), (QStringList{"A", "B", "C", "D"}));
    EXPECT_TRUE(view->selectionModel()->isRowSelected(2, {}))
        << "the view shows the row C selected";
    panel->DeleteButton()->Click();
    EXPECT_EQ(Rows(*panel), (QStringList{"A", "B", "D"}));
}

TEST_F(SelectPanel, LookupCellsThatAreNoTextBecomeEmptyAndTheListIsKept)
{
    class Object final : public DispatchObject
    {
    };
    // A row cell holding an object, which is not text.
    const Variant object(DispatchPtr(std::make_shared<Object>()));
    const Variant answer =
        Variant::ArrayOf({Variant::ArrayOf({"A03", Variant::ArrayOf({"nested"})}),
                          Variant::ArrayOf({"A02", object, "Nut"})});
    // Sorted by code with duplicates removed, and in arrival order: two ways of adding.
    const std::pair<bool, QStringList> cases[] = {{true, {"A01|x|", "A02||Nut", "A03||"}},
                                                  {false, {"A01|x|", "A03||", "A02||Nut"}}};
    for (const auto& [sorted, expected] : cases) {
        TSelectPanel list(&form);
        list.SetStyle(P::sp_Discrete);
        if (sorted)
            list.SetCheckDuplicate(P::cd_CaseInsensitive);
        list.AddRow({QStringLiteral("A01"), QStringLiteral("x")});
        int unreadable = -1;
        EXPECT_NO_THROW(unreadable = list.AddRowValues(answer)) << sorted;
        // AddRowValues returns how many cells could not be read as text, here 2.
        EXPECT_EQ(unreadable, 2) << sorted;
        EXPECT_EQ(Rows(list), expected) << sorted;
    }
    // A row that is an object, and a caption that is an array.
    EXPECT_EQ(panel->AddRowValue(object), 1);
    EXPECT_EQ(panel->AddRowValue(Variant::ArrayOf({Variant::ArrayOf({"a", "b"}), "Bolt"})), 1);
    // Numbers and booleans are turned into text ("4", "True") and count as readable.
    EXPECT_EQ(panel->AddRowValue(Variant::ArrayOf({"A04", 4, true})), 0);
    EXPECT_EQ(Rows(*panel), (QStringList{"||", "|Bolt|", "A04|4|True"}));
}

namespace {
// A form that builds its panels in its constructor while it is loading, each
// panel's properties written in a different order.
class PanelForm : public TForm
{
public:
    using Write = std::function<void(TSelectPanel&)>;
    PanelForm(const std::vector<std::vector<Write>>& orders) : TForm(nullptr)
    {
        // Between BeginLoading and EndLoading the panels are loading. Each property is taken as
        // written, and the layout is applied when loading ends.
        BeginLoading();
        SetBounds(0, 0, 540, 420);
        for (const std::vector<Write>& order : orders) {
            auto* panel = new TSelectPanel(this);
            panel->SetParent(this);
            for (const Write& write : order)
                write(*panel);
            Panels.push_back(panel);
        }
        EndLoading();
    }
    std::vector<TSelectPanel*> Panels;
};
} // namespace

TEST(SelectPanelLoading, PanelsBuiltWhileTheFormLoadsKeepTheirSizeAndChoice)
{
    const PanelForm::Write bounds = [](TSelectPanel& p) { p.SetBounds(28, 19, 162, 115); };
    const PanelForm::Write other = [](TSelectPanel& p) {
        p.SetOtherWidth(353);
        p.SetOtherHeight(45);
    };
    // Outside loading, SetUserChoice is ignored before the style is sp_UserChoice. Orders 1 and 2
    // write the choice before the style and must still keep it.
    const PanelForm::Write style = [](TSelectPanel& p) { p.SetStyle(P::sp_UserChoice); };
    const PanelForm::Write listChoice = [](TSelectPanel& p) { p.SetUserChoice(false); };
    const PanelForm::Write rangeChoice = [](TSelectPanel& p) { p.SetUserChoice(true); };
    PanelForm form({{bounds, other, style, listChoice},
                    {listChoice, style, other, bounds},
                    {other, style, bounds, rangeChoice},
                    {rangeChoice, bounds, other, style}});
    for (std::size_t i = 0; i < form.Panels.size(); ++i) {
        TSelectPanel& panel = *form.Panels[i];
        // Panels 0 and 1 end with a list choice; panels 2 and 3 end with a range choice.
        const bool range = i >= 2;
        EXPECT_FALSE(panel.IsLoading()) << i;
        EXPECT_EQ(panel.Style(), P::sp_UserChoice) << i;
        // While loading, a change of style does not exchange the size, so the written bounds of
        // 162 by 115 stay whatever the order.
        EXPECT_EQ(panel.BoundsRect(), QRect(28, 19, 162, 115)) << i;
        EXPECT_EQ(QSize(panel.OtherWidth(), panel.OtherHeight()), QSize(353, 45)) << i;
        EXPECT_EQ(panel.UserChoice(), range) << i;
        EXPECT_EQ(panel.IsRangeMode(), range) << i;
        EXPECT_TRUE(panel.TypeBox()->Visible()) << i;
        EXPECT_EQ(panel.RangePage()->Visible(), range) << i;
        EXPECT_EQ(panel.ListPage()->Visible(), !range) << i;
        // The list page spans the panel's width less 4: 162 - 4 = 158.
        EXPECT_EQ(panel.ListPage()->Width(), 162 - 4) << i << " laid out when loading ended";
    }
    // Loading is over: a change of style now exchanges the size.
    form.Panels[0]->SetStyle(P::sp_Range);
    EXPECT_EQ(form.Panels[0]->BoundsRect(), QRect(28, 19, 353, 45));
}

TEST_F(SelectPanel, TheTwoRowRangeShowsTheSecondWords)
{
    panel->BeginWords()->SetList({QStringLiteral("起"), QStringLiteral("起始")});
    panel->FinalWords()->SetList({QStringLiteral("止"), QStringLiteral("截止")});
    // The second entries of the word lists show with UseVertical on, and in sp_UserChoice even
    // with UseVertical off. The one-row range and sp_Discrete show the first entries.
    const std::pair<std::function<void()>, QString> cases[] = {
        {[] {}, "起|止"},
        {[&] { panel->SetUseVertical(true); }, "起始|截止"},
        {[&] { panel->SetUseVertical(false); }, "起|止"},
        {[&] { panel->SetStyle(P::sp_UserChoice); }, "起始|截止"},
        {[&] { panel->SetStyle(P::sp_Discrete); }, "起|止"},
    };
    for (const auto& [change, words] : cases) {
        change();
        EXPECT_EQ(panel->BeginLabel()->Caption() + QLatin1Char('|') + panel->EndLabel()->Caption(),
                  words);
    }
}

TEST_F(SelectPanel, AGlyphThatCannotBeLoadedKeepsTheNumberAndShowsGlyphZero)
{
    auto dialogs = std::make_shared<ScriptedDialogService>();
    ScopedDialogService installed(dialogs);
    // The panel passes its glyph index to the list's F2 button.
    panel->SetGlyphIndex(68);
    EXPECT_EQ(panel->GlyphIndex(), 68);
    EXPECT_EQ(panel->ListF2()->GlyphIndex(), 68);
    for (int index : {-3, 9999}) {
        // A number the library lacks leaves the panel's GlyphIndex at 68. All three buttons are
        // set to index 0 with an empty glyph, and no error dialog is shown.
        panel->SetGlyphIndex(index);
        EXPECT_EQ(panel->GlyphIndex(), 68) << index;
        for (TF2Button* button : {panel->BeginF2(), panel->EndF2(), panel->ListF2()}) {
            EXPECT_EQ(button->GlyphIndex(), 0) << index;
            EXPECT_TRUE(button->Glyph()->Empty()) << index;
        }
    }
    EXPECT_TRUE(dialogs->Shown().empty()) << "numbers the library lacks are no load error";
}

TEST_F(SelectPanel, SetFocusFocusesThePanelAndInListModeTheList)
{
    // In range mode the panel itself becomes the form's active control and takes the window's
    // focus.
    panel->SetFocus();
    EXPECT_EQ(form.ActiveControl(), panel);
    EXPECT_EQ(panel->Widget()->window()->focusWidget(), panel->Widget());
    outside->SetFocus();
    panel->SetStyle(P::sp_UserChoice);
    panel->SetUserChoice(false);
    // In list mode the list becomes the active control.
    panel->SetFocus();
    EXPECT_EQ(form.ActiveControl(), panel->List());
    outside->SetFocus();
    panel->SetEnabled(false);
    // A disabled panel takes no focus, so the outside edit stays active.
    panel->SetFocus();
    EXPECT_EQ(form.ActiveControl(), outside) << "a disabled panel takes no focus";
}

TEST_F(SelectPanel, ItemChangingCanRefuseAChange)
{
    panel->SetStyle(P::sp_Discrete);
    panel->AddRows({{"A"}, {"B"}});
    // Every change to the row captioned "B" is refused.
    panel->OnItemChanging = [](TObject*, TListItem* item, TItemChange, bool& allowChange) {
        allowChange = item->Caption() != QLatin1String("B");
    };
    // The rename of "B" is refused, and so is its selection. Row "A" is still selected.
    panel->Items()->Item(1)->SetCaption(QStringLiteral("X"));
    panel->Items()->Item(1)->SetSelected(true);
    panel->Items()->Item(0)->SetSelected(true);
    EXPECT_EQ(Rows(*panel), (QStringList{"A", "B"}));
    EXPECT_FALSE(panel->Items()->Item(1)->Selected());
    EXPECT_TRUE(panel->Items()->Item(0)->Selected());
}
