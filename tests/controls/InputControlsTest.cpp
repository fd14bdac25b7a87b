/*
 * Tests of the input controls, each placed on one form and driven by calls instead of real input.
 * Each test adds its controls through the fixture's Add, then checks sizes, positions, captions,
 * events and state. The fixture installs a scripted dialog service for its own lifetime, so error
 * messages are recorded in Shown() and not displayed. It also hooks the form's message handler, so
 * lookup requests from F2 buttons and button edits are collected in lookups. Tests that expect no
 * error check that Shown() stays empty.
 */
#include "controls/BitCheckBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPageControl.h"
#include "controls/F2Button.h"
#include "controls/QvBtnDBEdit.h"
#include "controls/QvEdit.h"
#include "controls/QvRadioGroup.h"
#include "controls/QvSpinEdit.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/SocketConnection.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/Form.h"

#include <gtest/gtest.h>

using namespace qv;

class InputControls : public ::testing::Test
{
protected:
    // The scripted service is built first and handed to the ScopedDialogService. The members are
    // declared in that order, so dialogs exists before installed is built from it.
    InputControls() : dialogs(std::make_shared<ScriptedDialogService>()), installed(dialogs)
    {
        // Each lookup request is recorded together with its parameter, which is the control asking
        // for the lookup. Every message, lookup or not, is answered with 0.
        form.OnMessage = [this](int message, TObject* param) {
            if (message == TForm::WM_LOOKUP_REQUEST)
                lookups.push_back(param);
            return 0;
        };
    }
    template <typename T>
    T* Add()
    {
        // The form is passed to the constructor and also set as the parent, so the control lies on
        // the form's window. The tests never delete these controls themselves.
        auto* control = new T(&form);
        control->SetParent(&form);
        return control;
    }

    std::shared_ptr<ScriptedDialogService> dialogs;
    ScopedDialogService installed;
    // Members are destroyed in reverse order, so the form and its controls go before installed and
    // dialogs. A dialog raised while they are torn down still reaches the scripted service.
    TForm form{nullptr};
    // Only addresses are kept, and they are only compared with the controls the tests hold.
    std::vector<TObject*> lookups;
};

// With AllowGrayed on, clicks cycle the state. Each Click also fires OnClick and focuses the box.
TEST_F(InputControls, BitCheckBoxCyclesThroughGrayedAndLoadsItsPictures)
{
    auto* box = Add<TBitCheckBox>();
    EXPECT_EQ(box->Width(), 97);
    EXPECT_EQ(box->CheckedGlyph()->Width(), 19);
    EXPECT_EQ(box->CheckedGlyph()->Height(), 14);
    EXPECT_EQ(box->CheckedNumGlyphs(), 1);
    box->SetAllowGrayed(true);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    std::vector<std::pair<TCheckBoxState, bool>> seen;
    // From unchecked, three clicks give grayed, then checked, then unchecked. Checked is true only
    // while the state is cbChecked.
    for (int i = 0; i < 3; ++i) {
        box->Click();
        seen.emplace_back(box->State(), box->Checked());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<TCheckBoxState, bool>>{
                        {cbGrayed, false}, {cbChecked, true}, {cbUnchecked, false}}));
    EXPECT_EQ(clicks, 3);
    EXPECT_TRUE(box->Focused());

    // A glyph twice as wide as high holds two images; nothing brings the picture back.
    QImage two(28, 14, QImage::Format_RGB32);
    two.fill(Qt::white);
    box->UncheckedGlyph()->SetImage(two);
    EXPECT_EQ(box->UncheckedNumGlyphs(), 2);
    // After Clear, the unchecked glyph is 19 pixels wide again, the same width as the checked
    // glyph loaded at construction.
    box->UncheckedGlyph()->Clear();
    EXPECT_EQ(box->UncheckedGlyph()->Width(), 19);
}

// With the default alignment the glyph sits at x 0 and the text starts after it: 19 + 4 = 23. With
// taLeftJustify the glyph moves to the right edge (97 - 19 = 78) and the text starts at 1. The
// text rectangle is 3 pixels taller than the font's line height.
TEST_F(InputControls, BitCheckBoxPlacesGlyphAndTextByAlignment)
{
    auto* box = Add<TBitCheckBox>();
    box->SetCaption(QStringLiteral("区间&选择"));
    EXPECT_EQ(box->GlyphPos().x(), 0);
    EXPECT_EQ(box->TextRect().left(), 19 + 4);
    box->SetAlignment(taLeftJustify);
    EXPECT_EQ(box->GlyphPos().x(), 97 - 19);
    EXPECT_EQ(box->TextRect().left(), 1);
    EXPECT_EQ(box->TextRect().height(), QFontMetrics(box->Font()->ToQFont()).height() + 3);
    // The accelerator focuses and toggles without a click event.
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    // The form finds no control for 'x' and returns false. The box's own DialogChar answers its
    // accelerator with true and checks the box, but OnClick does not run.
    EXPECT_TRUE(form.DialogChar(QLatin1Char('x')) == false);
    EXPECT_TRUE(box->DialogChar(QChar(0x9009)));
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 0);
}

// An index the library holds loads a picture and clears the caption. Indexes 0, 999 and -1 leave
// the glyph empty and show the number as the caption. No error dialog is shown for them.
TEST_F(InputControls, GlyphNumbersOutsideTheLibraryLeaveTheNumberAsCaption)
{
    auto* button = Add<TGSpeedButton>();
    button->SetGlyphIndex(8);
    EXPECT_FALSE(button->Glyph()->Empty());
    EXPECT_EQ(button->Caption(), QString());
    EXPECT_EQ(button->NumGlyphs(), 1);
    for (int index : {0, 999, -1}) {
        button->SetGlyphIndex(index);
        EXPECT_TRUE(button->Glyph()->Empty()) << index;
        EXPECT_EQ(button->Caption(), QString::number(index));
    }
    for (int index : {4, 9, 39, 47, 68, 81}) {
        button->SetGlyphIndex(index);
        EXPECT_EQ(button->Glyph()->Height(), 16) << index;
        // The glyph at index 4 holds two images side by side, so NumGlyphs is 2 for it and 1 for
        // the others checked here.
        EXPECT_EQ(button->NumGlyphs(), index == 4 ? 2 : 1) << "images side by side count as glyphs";
    }
    EXPECT_TRUE(dialogs->Shown().empty());
}

TEST_F(InputControls, F2ButtonAlignsAndAsksTheFormForTheLookup)
{
    auto* edit = Add<TEdit>();
    edit->SetBounds(60, 8, 85, 21);
    auto* button = Add<TF2Button>();
    button->SetF2Control(edit);
    // The button is placed 2 pixels after the edit's right edge, at 60 + 85 + 2 = 147. It takes
    // the edit's top and is 21 by 21.
    EXPECT_EQ(button->BoundsRect(), QRect(60 + 85 + 2, 8, 21, 21));
    EXPECT_TRUE(button->Flat());

    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    edit->SetEnabled(false);
    // The edit is disabled, so OnClick still counts this click but no lookup request is sent.
    button->Click();
    EXPECT_TRUE(lookups.empty());
    edit->SetEnabled(true);
    // With the edit enabled, the click sends WM_LOOKUP_REQUEST with the edit as its parameter and
    // moves the focus into the edit.
    button->Click();
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0], edit);
    EXPECT_TRUE(edit->Focused());

    auto* second = Add<TF2Button>();
    // A second button aimed at an edit that already has one is refused. Its F2Control stays null
    // and one error dialog is recorded.
    second->SetF2Control(edit);
    EXPECT_EQ(second->F2Control(), nullptr);
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Message.Text, QStringLiteral("不能同时有两个 F2Button 指到同一个 Edit."));
    EXPECT_EQ(dialogs->Shown()[0].Message.Type, mtError);
}

TEST_F(InputControls, DBLabelPlacesItselfBesideItsControl)
{
    auto* edit = Add<TEdit>();
    edit->SetBounds(0, 20, 100, 10);
    auto* label = Add<TDBLabel>();
    EXPECT_EQ(label->Caption(), QStringLiteral("挂靠标签"));
    // The edit is at left 0, so there is no room for the label on its left and the label's left
    // becomes 0. The label is taller than the edit and is centred on it: top = max(0, 20 + 5 -
    // height / 2).
    label->SetFocusControl(edit);
    // Taller than the edit: centred on it; at the form's left edge: left 0.
    EXPECT_EQ(label->Left(), 0);
    EXPECT_EQ(label->Top(), qMax(0, 20 + 10 / 2 - label->Height() / 2));
    label->SetPos(TDBLabel::psTop);
    // psTop puts the label 4 pixels above the edit, clamped at 0. psRight puts it 4 pixels after
    // the edit's right edge: 0 + 100 + 4 = 104.
    EXPECT_EQ(label->Top(), qMax(0, 20 - label->Height() - 4));
    label->SetPos(TDBLabel::psRight);
    EXPECT_EQ(label->Left(), 104);

    auto* other = Add<TDBLabel>();
    // As with F2Button, only one label may attach to a control. The second keeps no focus control,
    // and an error dialog is recorded.
    other->SetFocusControl(edit);
    EXPECT_EQ(other->FocusControl(), nullptr);
    EXPECT_EQ(dialogs->Shown().at(0).Message.Text, QStringLiteral("不能同时有两个 DBLabel 指到同一个 Control."));
}

// The label beside a data-aware control takes the display label of the
// control's field; where there is no such field it keeps its caption.
TEST_F(InputControls, DBLabelCaptionsItselfWithTheFieldsDisplayLabel)
{
    // The item table, served in this process.
    class ItemServer final : public DispatchObject
    {
    public:
        ItemServer()
        {
            // Each provider request for records is answered with a packet of the two fields MB001
            // and MB002 and one record.
            AddMethod(kProviderGetRecords, [](std::vector<Variant>&) {
                return MakeRecordPacket({"MB001", "MB002"}, {{"A01", "螺丝"}});
            });
        }
    };
    TSocketConnection connection;
    connection.SetAppServer(std::make_shared<ItemServer>());
    TClientDataSet items;
    items.ProviderName = "pvdItems";
    items.RemoteServer = &connection;
    // This data set is never opened, so the case that uses it stands for a source whose data set
    // is closed.
    TClientDataSet closed;
    auto* source = new TDataSource(&form);
    source->SetDataSet(&items);
    auto* closedSource = new TDataSource(&form);
    closedSource->SetDataSet(&closed);
    // This source has no data set at all.
    auto* unbound = new TDataSource(&form);

    // Each call adds a data-aware edit bound to the given source and field name. A null source
    // leaves the edit without a source.
    auto bound = [this](TDataSource* dataSource, const char* field) -> TWinControl* {
        auto* edit = Add<TQvDBEdit>();
        edit->SetDataSource(dataSource);
        edit->SetDataField(QString::fromLatin1(field));
        return edit;
    };
    // The edits are bound before items is opened. Captions are read only when each label attaches
    // in the loop below, after Open. The cases cover these outcomes. The field name is matched
    // without regard to case ("mb002" takes the display label). A missing field, a closed set, a
    // source without a set, no source, and a plain edit all keep the label's default caption.
    const struct
    {
        TWinControl* Control;
        QString Caption;
    } cases[] = {
        {bound(source, "mb002"), QStringLiteral("品名")},
        {bound(source, "MB001"), QStringLiteral("MB001")}, // no label given: the field's name
        {bound(source, "MB009"), QStringLiteral("挂靠标签")},
        {bound(closedSource, "MB002"), QStringLiteral("挂靠标签")},
        {bound(unbound, "MB002"), QStringLiteral("挂靠标签")},
        {bound(nullptr, "MB002"), QStringLiteral("挂靠标签")},
        {Add<TEdit>(), QStringLiteral("挂靠标签")},
    };
    items.Open();
    // The display label is set before any label attaches, because a label reads the caption when
    // SetFocusControl runs.
    items.FieldByName("MB002").SetDisplayLabel("品名");
    for (const auto& c : cases) {
        auto* label = Add<TDBLabel>();
        label->SetFocusControl(c.Control);
        // &c - cases is the index of the failing case, printed with the failure.
        EXPECT_EQ(label->Caption(), c.Caption) << "case " << &c - cases;
    }

    auto* label = Add<TDBLabel>();
    // With AutoCaption off, the label keeps its default caption even beside a bound field. Turning
    // it back on reads the field's display label at once, without attaching again.
    label->SetAutoCaption(false);
    label->SetFocusControl(bound(source, "MB002"));
    EXPECT_EQ(label->Caption(), QStringLiteral("挂靠标签")) << "AutoCaption off";
    label->SetAutoCaption(true);
    EXPECT_EQ(label->Caption(), QStringLiteral("品名"));
    EXPECT_TRUE(dialogs->Shown().empty());
}

TEST_F(InputControls, QvEditPlacesItsLabelOnEachSide)
{
    auto* edit = Add<TQvEdit>();
    edit->SetBounds(100, 100, 80, 21);
    edit->SetCaption(QStringLiteral("品号"));
    TLabel* label = edit->EditLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Name(), QStringLiteral("EditLabel"));
    const int w = label->Width();
    const int h = label->Height();
    // With the spacing of 4: above, y = 100 - h - 4; below, y = 100 + 21 + 4 = 125. Left and right
    // are centred on the edit's height at y = 100 + (21 - h) / 2. Left is x = 100 - w - 4; right
    // is x = 100 + 80 + 4 = 184.
    const std::pair<TQvEdit::TLabelPosition, QPoint> cases[] = {
        {TQvEdit::lpAbove, {100, 100 - h - 4}},
        {TQvEdit::lpBelow, {100, 100 + 21 + 4}},
        {TQvEdit::lpLeft, {100 - w - 4, 100 + (21 - h) / 2}},
        {TQvEdit::lpRight, {100 + 80 + 4, 100 + (21 - h) / 2}},
    };
    for (const auto& [position, at] : cases) {
        edit->SetLabelPosition(position);
        EXPECT_EQ(label->BoundsRect().topLeft(), at) << position;
    }
    // A negative spacing is not taken; the spacing stays 4.
    edit->SetLabelSpacing(-3);
    EXPECT_EQ(edit->LabelSpacing(), 4);
    // Moving the edit moves the label with it: 150 + 80 + 4 = 234 for the right position. Enabled
    // and Visible are passed on to the label in the same way.
    edit->SetLeft(150);
    EXPECT_EQ(label->Left(), 150 + 80 + 4) << "follows the edit";
    edit->SetEnabled(false);
    edit->SetVisible(false);
    EXPECT_FALSE(label->Enabled());
    EXPECT_FALSE(label->Visible());
    // The label may be deleted on its own. After that, the edit reports an empty caption.
    delete label;
    EXPECT_EQ(edit->Caption(), QString());
}

TEST_F(InputControls, QvBtnDBEditButtonCallsTheDialogOrTheLookup)
{
    auto* edit = Add<TQvBtnDBEdit>();
    edit->SetBounds(10, 10, 100, 21);
    // The button sits 2 pixels after the edit, at 10 + 100 + 2 = 112, and is 21 by 21. The default
    // glyph index is 8.
    EXPECT_EQ(edit->Button()->BoundsRect(), QRect(10 + 100 + 2, 10, 21, 21));
    EXPECT_EQ(edit->GlyphIndex(), 8);
    // Without an OnDialog handler, the button sends a lookup request for the edit.
    edit->Button()->Click();
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0], edit);
    int dialogsOpened = 0;
    edit->OnDialog = [&](TObject*) { ++dialogsOpened; };
    // Once OnDialog is set, the button calls it instead, and lookups stays at one entry.
    edit->Button()->Click();
    EXPECT_EQ(dialogsOpened, 1);
    EXPECT_EQ(lookups.size(), 1u);
}

TEST_F(InputControls, QvSpinEditDropsStraySigns)
{
    auto* spin = Add<TQvSpinEdit>();
    int changes = 0;
    spin->OnChange = [&](TObject*) { ++changes; };
    // A sign after the digits is dropped, and a leading minus is kept.
    const std::pair<const char*, const char*> cases[] = {{"12+", "12"}, {"-5", "-5"}, {"3-", "3"}, {"7", "7"}};
    for (const auto& [typed, kept] : cases) {
        spin->SetText(QString::fromLatin1(typed));
        EXPECT_EQ(spin->Text(), QString::fromLatin1(kept)) << typed;
    }
    changes = 0;
    // Setting blank text raises no OnChange.
    spin->SetText(QStringLiteral("  "));
    EXPECT_EQ(changes, 0);
}

TEST_F(InputControls, QvRadioButtonsUncheckEverySiblingAndTakeTheTabStop)
{
    auto* a = Add<TQvRadioButton>();
    auto* b = Add<TQvRadioButton>();
    EXPECT_EQ(a->Width(), 113);
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    // Checking a radio button gives it the tab stop. Checking its sibling b unchecks a and takes
    // the tab stop away from it. b's OnClick fires once for its SetChecked.
    a->SetChecked(true);
    EXPECT_TRUE(a->TabStop());
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(a->TabStop());
    EXPECT_EQ(clicks, 1);
    // The table pins CaptionOffset for point sizes from 8 to 81. A size of 0 gives the same 44 as
    // 81.
    const std::pair<int, int> offsets[] = {{8, 17}, {9, 19}, {16, 20}, {18, 21}, {24, 23}, {30, 25},
                                           {36, 27}, {42, 29}, {44, 31}, {61, 39}, {81, 44}, {0, 44}};
    for (const auto& [points, offset] : offsets)
        EXPECT_EQ(TQvRadioButton::CaptionOffset(points), offset) << points;
}

TEST_F(InputControls, QvRadioGroupArrangesItsButtons)
{
    auto* group = Add<TQvRadioGroup>();
    group->SetBounds(0, 0, 210, 105);
    // Columns is kept within 1 and 16: 0 becomes 1 and 20 becomes 16.
    group->SetColumns(0);
    EXPECT_EQ(group->Columns(), 1);
    group->SetColumns(20);
    EXPECT_EQ(group->Columns(), 16);
    group->SetColumns(2);
    group->Items()->SetText(QStringLiteral("天\n周\n月"));
    ASSERT_EQ(group->ButtonCount(), 3);
    const int textHeight = QFontMetrics(group->Font()->ToQFont()).height();
    // Three items in two columns make two rows. Each row is (105 - textHeight - 5) / 2 high, and
    // any odd remainder is split above the first row. For example, with a text height of 16 the
    // row height is 42 and the first top is 16 + 1 = 17. The third button starts the second column
    // at x 108.
    const int height = (105 - textHeight - 5) / 2;
    EXPECT_EQ(group->Buttons(2)->BoundsRect().topLeft(),
              QPoint(100 + 8, ((105 - textHeight - 5) % 2) / 2 + textHeight + 1));
    EXPECT_EQ(group->Buttons(1)->Top() - group->Buttons(0)->Top(), height);

    int clicks = 0;
    group->OnClick = [&](TObject*) { ++clicks; };
    // Checking a button sets ItemIndex to its position and fires the group's OnClick once.
    group->Buttons(1)->SetChecked(true);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    // An index past the last item selects the last one, 2, and unchecks button 1. Shrinking the
    // items to one leaves ItemIndex at 0.
    group->SetItemIndex(9);
    EXPECT_EQ(group->ItemIndex(), 2);
    EXPECT_FALSE(group->Buttons(1)->Checked());
    group->Items()->SetText(QStringLiteral("天"));
    EXPECT_EQ(group->ItemIndex(), 0);
}

TEST_F(InputControls, ExtPageControlDrawsEveryVisibleTabByItsOwner)
{
    auto* pages = Add<TExtPageControl>();
    for (const char* caption : {"基本选项", "隐藏", "系统选项"}) {
        auto* sheet = new TTabSheet(&form);
        sheet->SetPageControl(pages);
        sheet->SetCaption(QString::fromUtf8(caption));
    }
    // The second sheet's tab is hidden. OnDrawTab numbers the tabs among the visible ones only, so
    // the third sheet is drawn as tab 1.
    pages->Pages(1)->SetTabVisible(false);
    std::vector<std::pair<int, bool>> drawn;
    pages->OnDrawTab = [&](TObject*, int tab, const QRect&, bool active) {
        drawn.emplace_back(tab, active);
        EXPECT_NE(pages->Canvas(), nullptr);
    };
    form.Show();
    // grab() makes the widget paint at once, so OnDrawTab runs during this call. The canvas is set
    // while each tab is drawn.
    pages->Widget()->grab();
    EXPECT_EQ(drawn, (std::vector<std::pair<int, bool>>{{0, true}, {1, false}}));
    // PageOfTab maps a visible tab index back to its sheet. Visible tab 1 is the third sheet.
    EXPECT_EQ(pages->PageOfTab(1)->Caption(), QStringLiteral("系统选项"));
}
