#pragma once

#include "controls/F2Button.h"
#include "controls/ListRowOrder.h"
#include "controls/VeskCheckBox.h"
#include "controls/VeskListView.h"
#include "controls/VeskMaskEdit.h"
#include "platform/core/Variant.h"
#include "platform/vcl/GroupBox.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/Strings.h"

namespace qv {

// One report condition as a range (a beginning and an end) or as a list of
// chosen rows. Which page shows follows Style and, in sp_UserChoice, the
// type box. Every edit and the list carry an F2 button that asks the form
// for its lookup window.
//
// The value has three outward forms: the condition value sent with a job
// (["\x04", begin, end] or ["\x05", row, row, ...]), the list text (columns
// joined by \x01, each row closed by \x04) and the saved value of a scheme
// (fields joined by \x03, headed by the style's name).
class TSelectPanel : public TGroupBox
{
    Q_OBJECT
    Q_PROPERTY(TSelectStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(bool UserChoice READ UserChoice WRITE SetUserChoice)
    Q_PROPERTY(QString HintWord READ HintWord WRITE SetHintWord)
    Q_PROPERTY(qv::TStrings* BeginWords READ BeginWords)
    Q_PROPERTY(qv::TStrings* FinalWords READ FinalWords)
    Q_PROPERTY(qv::TStrings* ChildHints READ ChildHints)
    Q_PROPERTY(bool CanOpenWin READ CanOpenWin WRITE SetCanOpenWin)
    Q_PROPERTY(int GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
    Q_PROPERTY(bool UseVertical READ UseVertical WRITE SetUseVertical)
    Q_PROPERTY(int OtherWidth READ OtherWidth WRITE SetOtherWidth)
    Q_PROPERTY(int OtherHeight READ OtherHeight WRITE SetOtherHeight)
    Q_PROPERTY(TValueType ValueType READ ValueType WRITE SetValueType)
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
    Q_PROPERTY(TDateType DateType READ DateType WRITE SetDateType)
    Q_PROPERTY(QString DateSign READ DateSign WRITE SetDateSign)
    Q_PROPERTY(bool AutoChangeDateSite READ AutoChangeDateSite WRITE SetAutoChangeDateSite)
    Q_PROPERTY(bool UseDiscard READ UseDiscard WRITE SetUseDiscard)
    Q_PROPERTY(QString Discard READ Discard WRITE SetDiscard)
    Q_PROPERTY(TCheckDuplicate CheckDuplicate READ CheckDuplicate WRITE SetCheckDuplicate)
    Q_PROPERTY(bool SortListBox READ SortListBox WRITE SetSortListBox)
    Q_PROPERTY(qv::TStrings* ColumnCaptions READ ColumnCaptions)
    Q_PROPERTY(bool ShowColumnHeader READ ShowColumnHeader WRITE SetShowColumnHeader)
    Q_PROPERTY(bool ColumnsAutoSize READ ColumnsAutoSize WRITE SetColumnsAutoSize)
    Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)

public:
    enum TSelectStyle { sp_Range, sp_Discrete, sp_UserChoice };
    Q_ENUM(TSelectStyle)
    enum TValueType { vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask };
    Q_ENUM(TValueType)
    enum TDateType { dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD };
    Q_ENUM(TDateType)
    enum TCheckDuplicate { cd_None, cd_CheckCase, cd_CaseInsensitive };
    Q_ENUM(TCheckDuplicate)

    explicit TSelectPanel(TComponent* owner);
    ~TSelectPanel() override;

    TSelectStyle Style() const { return m_style; }
    void SetStyle(TSelectStyle style);
    bool UserChoice() const { return m_userChoice; }
    void SetUserChoice(bool userChoice);
    QString HintWord() const { return m_hintWord; }
    void SetHintWord(const QString& word);
    TStrings* BeginWords() const { return m_beginWords; }
    TStrings* FinalWords() const { return m_finalWords; }
    TStrings* ChildHints() const { return m_childHints; }
    bool CanOpenWin() const { return m_canOpenWin; }
    void SetCanOpenWin(bool canOpen);
    int GlyphIndex() const { return m_glyphIndex; }
    void SetGlyphIndex(int index);
    bool UseVertical() const { return m_useVertical; }
    void SetUseVertical(bool vertical);
    int OtherWidth() const { return m_otherWidth; }
    void SetOtherWidth(int width) { m_otherWidth = width; }
    int OtherHeight() const { return m_otherHeight; }
    void SetOtherHeight(int height) { m_otherHeight = height; }
    TValueType ValueType() const { return m_valueType; }
    void SetValueType(TValueType type) { m_valueType = type; }
    QString EditMask() const { return m_editMask; }
    void SetEditMask(const QString& mask);
    TDateType DateType() const { return m_dateType; }
    void SetDateType(TDateType type) { m_dateType = type; }
    QString DateSign() const { return m_dateSign; }
    void SetDateSign(const QString& sign) { m_dateSign = sign; }
    bool AutoChangeDateSite() const { return m_autoChangeDateSite; }
    void SetAutoChangeDateSite(bool on) { m_autoChangeDateSite = on; }
    bool UseDiscard() const { return m_useDiscard; }
    void SetUseDiscard(bool on) { m_useDiscard = on; }
    QString Discard() const { return m_discard; }
    void SetDiscard(const QString& discard) { m_discard = discard; }
    TCheckDuplicate CheckDuplicate() const { return m_checkDuplicate; }
    void SetCheckDuplicate(TCheckDuplicate check);
    bool SortListBox() const { return m_sortListBox; }
    void SetSortListBox(bool sort);
    TStrings* ColumnCaptions() const { return m_columnCaptions; }
    bool ShowColumnHeader() const;
    void SetShowColumnHeader(bool show);
    bool ColumnsAutoSize() const;
    void SetColumnsAutoSize(bool autoSize);
    bool HideSelection() const;
    void SetHideSelection(bool hide);
    void SetEnabled(bool enabled) override;
    void SetFocus() override;

    // The children.
    TVeskCheckBox* TypeBox() const { return m_typeBox; }
    TVeskMaskEdit* BeginEdit() const { return m_beginEdit; }
    TVeskMaskEdit* EndEdit() const { return m_endEdit; }
    TF2Button* BeginF2() const { return m_beginF2; }
    TF2Button* EndF2() const { return m_endF2; }
    TVeskListView* List() const { return m_list; }
    TF2Button* ListF2() const { return m_listF2; }
    TGSpeedButton* DeleteButton() const { return m_deleteButton; }
    TGSpeedButton* ClearButton() const { return m_clearButton; }
    TPanel* RangePage() const { return m_rangePage; }
    TPanel* ListPage() const { return m_listPage; }
    TLabel* BeginLabel() const { return m_beginLabel; }
    TLabel* EndLabel() const { return m_endLabel; }
    TListItems* Items() const { return m_list->Items(); }
    TListColumns* Columns() const { return m_list->Columns(); }
    // What an empty edit shows under the current mask ("" without a mask).
    QString BlankText() const { return m_blankText; }

    // Range mode: sp_Range, or sp_UserChoice with the type box checked.
    bool IsRangeMode() const;

    // Adds one row (caption, sub-items...), or many as each would be added
    // alone; an empty row adds nothing.
    void AddRow(const QStringList& texts);
    void AddRows(std::vector<QStringList> rows);
    // The same with rows already made; columns is the most texts of a row.
    void AddItems(std::vector<TListItemPtr> items, int columns);
    // A lookup answer: an array of texts, or an array of such arrays. A cell
    // that has no text (an array or an automation object) is added as the
    // empty text; the number of such cells is returned. The rows already in
    // the list are kept whatever the answer holds.
    int AddRowValue(const Variant& row);
    int AddRowValues(const Variant& rows);
    // The text of one cell of a lookup answer by the same rule: an array, an
    // automation object or a value without a text form reads as the empty
    // text and adds one to unreadable.
    static QString LookupCellText(const Variant& cell, int& unreadable);
    void ClearRows();

    // A click on the column header: sorts by it, or reverses its order.
    void ColumnClick(int column);
    int SortColumn() const { return m_order.SortColumn; }
    bool SortAscending() const { return m_order.Ascending; }

    Variant ConditionValue() const;
    QString ListText() const;
    // The panel's line in a condition scheme; the condition form reads it
    // back (RestoreOptions).
    QString SavedValue() const;

    // Puts the two bounds in order, as leaving the panel does.
    void OrderBounds();

    std::function<void(TSelectPanel* senderParent, TWinControl* sender)> OnOpenWinClick;
    TNotifyEvent OnClearClick;
    std::function<void(TObject* sender, bool& accept)> OnDeleteClick;
    TNotifyEvent OnTypeClick;
    std::function<void(TObject* sender, TSelectStyle nowStyle, TSelectStyle& newStyle, bool& accept)> OnStyleChanging;
    std::function<void(TObject* sender, TSelectStyle oldStyle, TSelectStyle newStyle)> OnStyleChange;
    std::function<void(TObject* sender, TListItem* item, int index, bool selected)> OnItemSelect;
    std::function<void(TObject* sender, TListItem* item, TItemChange change)> OnItemChange;
    std::function<void(TObject* sender, TListItem* item, TItemChange change, bool& allowChange)> OnItemChanging;

    static constexpr const char* kListSeparator = "\x01";

protected:
    void Loaded() override;
    void DoExit() override;
    void BoundsChanged() override;
    void FontChanged() override;
    void TextChanged() override;

private:
    void CreateChildren();
    void HookChildEvents();
    void ShowPages(TSelectStyle style);
    void Layout(TSelectStyle style);
    // The style being shown: the new one already while a change is under way.
    void LayoutCurrent() { Layout(m_shownStyle); }
    void ArrangeOneRow();
    void ArrangeTwoRows();
    void ArrangeList();
    void SwapSize();
    void WordsChanged();
    void ApplyChildHints();
    void ColumnCaptionsChanged();
    void TypeBoxClicked();
    void F2Clicked(TWinControl* target);
    void DeleteClicked();
    void ClearClicked();
    // Sizes every column; rowLengths, when given, are the longest texts of
    // the rows by column, measured already.
    void SizeColumns(const std::vector<int>* rowLengths = nullptr);
    bool AddPlainRowValues(const Variant& rows, int& unreadable);
    void RemoveDuplicatesNow();
    void EnableTree(TWinControl* parent, bool enabled);
    RowOrder Order() const;

    TSelectStyle m_style = sp_Range;
    TSelectStyle m_shownStyle = sp_Range;
    bool m_userChoice = true;
    QString m_hintWord;
    TStrings* m_beginWords;
    TStrings* m_finalWords;
    TStrings* m_childHints;
    TStrings* m_columnCaptions;
    bool m_canOpenWin = true;
    int m_glyphIndex = 8;
    bool m_useVertical = false;
    int m_otherWidth = 200;
    int m_otherHeight = 105;
    TValueType m_valueType = vt_String;
    QString m_editMask;
    TDateType m_dateType = dt_NoneCare;
    QString m_dateSign = QStringLiteral("/");
    bool m_autoChangeDateSite = true;
    bool m_useDiscard = false;
    QString m_discard;
    TCheckDuplicate m_checkDuplicate = cd_None;
    bool m_sortListBox = false;
    RowOrder m_order;
    QString m_blankText;
    bool m_wordsUpdating = false;
    bool m_laidOut = false;

    TVeskCheckBox* m_typeBox = nullptr;
    TPanel* m_rangePage = nullptr;
    TPanel* m_listPage = nullptr;
    TLabel* m_beginLabel = nullptr;
    TLabel* m_endLabel = nullptr;
    TVeskMaskEdit* m_beginEdit = nullptr;
    TVeskMaskEdit* m_endEdit = nullptr;
    TF2Button* m_beginF2 = nullptr;
    TF2Button* m_endF2 = nullptr;
    TVeskListView* m_list = nullptr;
    TF2Button* m_listF2 = nullptr;
    TGSpeedButton* m_deleteButton = nullptr;
    TGSpeedButton* m_clearButton = nullptr;
};

} // namespace qv
