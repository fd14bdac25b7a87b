/*
 * Converts text between BIG5 and GB encodings for single strings, nested variant arrays and all
 * visible texts of a form, and sets fonts whose character set can show the result. The constructor
 * reads the code page settings once. It creates the translator only when the interface kind is not
 * 0, and every text conversion returns its input unchanged without it. ConvertForm drives the
 * form-wide path: it applies the font rule to the screen fonts, then hands each component the form
 * owns to ConvertComponent. ConvertComponent first changes published properties by name, then
 * handles list views, tab sets, combo boxes, trees and grids by class. ConvertText wraps a QString
 * in a Variant, so string and variant conversion share ConvertVariant.
 */
#include "lang/CodeConverter.h"

#include "controls/SelectPanel.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StringAlignGrid.h"
#include "platform/vcl/StringGrid.h"
#include "platform/vcl/TabSet.h"
#include "platform/vcl/TreeView.h"
#include "platform/vcl/TypInfo.h"

namespace qv {

namespace {

// True only when the object has a property of that name whose type kind matches; an unknown name
// gives a PropType result that tests false, so a missing property reads as false rather than
// failing.
bool HasProp(const QObject* object, const char* name, TTypeKind kind)
{
    const auto type = PropType(object, QString::fromLatin1(name));
    return type && *type == kind;
}

// The hints of a navigator's buttons, one a line: a published list "Hints".
TStrings* ButtonHints(TComponent& component)
{
    // Only a class-typed Hints property is read, and qobject_cast yields null when that object is
    // not a TStrings, so callers get null in both cases.
    if (!HasProp(&component, "Hints", TTypeKind::tkClass))
        return nullptr;
    return qobject_cast<TStrings*>(GetObjectProp(&component, QStringLiteral("Hints")));
}

} // namespace

TCodeConverter::TCodeConverter(TComponent* owner) : TComponent(owner)
{
    SetName(QStringLiteral("QvConverter"));
    // The design type here is still the field's default, dtClient, so the client configuration is
    // read; a later SetDesignType does not reread it.
    m_settings = ReadCodePageSettings(m_designType);
    // Only a nonzero interface kind creates the translator; a nonzero database kind alone does
    // not, and ConvertDBVariant then returns its input.
    if (m_settings.UIKind != 0)
        m_translator = std::make_unique<TTranslator>();
}

TCodeConverter::~TCodeConverter() = default;

Variant TCodeConverter::ConvertVariant(int kind, const Variant& v) const
{
    // Kind 0, no translator or a blank value returns the input as is. Arrays go to ConvertArray
    // before any string conversion, and kinds other than 1 and 2, such as 4, fall through
    // unchanged.
    if (kind == 0 || !m_translator || VarIsBlank(v))
        return v;
    if (v.IsArray())
        return ConvertArray(kind, v);
    if (kind == 1)
        return Variant(m_translator->BIG5toGB(v.ToString()));
    if (kind == 2)
        return Variant(m_translator->GBtoBIG5(v.ToString()));
    return v;
}

Variant TCodeConverter::ConvertArray(int kind, const Variant& a) const
{
    // Elements are replaced in result through MutableElements, and result is what comes back.
    Variant result = a;
    // A one-dimensional array recurses into nested arrays, turns an empty element into an empty
    // string and converts other elements as strings, so a number comes back as a string variant. A
    // two-dimensional array passes each element to ConvertVariant, and arrays of any other
    // dimension count come back unconverted.
    if (a.DimCount() == 1) {
        for (Variant& element : result.MutableElements()) {
            if (element.IsArray())
                element = ConvertArray(kind, element);
            else if (kind == 1 || kind == 2)
                element = element.IsEmpty() ? Variant(std::string()) : ConvertVariant(kind, Variant(element.ToString()));
        }
    } else if (a.DimCount() == 2) {
        for (Variant& element : result.MutableElements())
            element = ConvertVariant(kind, element);
    }
    return result;
}

Variant TCodeConverter::ConvertUIVariantBack(const Variant& v) const
{
    // Reverses the interface kind: kind 1 converts with kind 2 and kind 2 with kind 1. An
    // exception from the translator is swallowed and the input returned, and any other kind,
    // including 4, also returns the input.
    try {
        if (UIKind() == 1)
            return ConvertVariant(2, v);
        if (UIKind() == 2)
            return ConvertVariant(1, v);
    } catch (...) {
    }
    return v;
}

Variant TCodeConverter::ConvertDBVariantBack(const Variant& v) const
{
    // The same reversal for the database kind; it still needs the translator, which exists only
    // for a nonzero interface kind.
    try {
        if (DBKind() == 1)
            return ConvertVariant(2, v);
        if (DBKind() == 2)
            return ConvertVariant(1, v);
    } catch (...) {
    }
    return v;
}

QString TCodeConverter::ConvertText(int kind, const QString& text) const
{
    // An empty text skips the round trip through std::string and Variant.
    if (text.isEmpty())
        return text;
    // The text crosses as a UTF-8 std::string and is read back the same way.
    return QString::fromStdString(ConvertVariant(kind, Variant(text.toStdString())).ToString());
}

QString TCodeConverter::ConvertUIText(const QString& text) const
{
    return ConvertText(UIKind(), text);
}

QString TCodeConverter::Big5ToGBText(const QString& text) const
{
    // Converts whatever the configured kinds are; only a missing translator or empty text skips
    // it.
    if (text.isEmpty() || !m_translator)
        return text;
    return QString::fromStdString(m_translator->BIG5toGB(text.toStdString()));
}

QString TCodeConverter::GBToBig5Text(const QString& text) const
{
    if (text.isEmpty() || !m_translator)
        return text;
    return QString::fromStdString(m_translator->GBtoBIG5(text.toStdString()));
}

void TCodeConverter::ApplyFontRule(int kind, TFont& font)
{
    // Kind 0 still resets the font to SimSun with the GB set. Kind 3 gets the BIG5 set although
    // ConvertVariant does not convert text for it; for example kind 2 gives SimSun with
    // CHINESEBIG5_CHARSET.
    switch (kind) {
    case 0:
    case 1:
    case 4:
        font.SetName(QStringLiteral("SimSun"));
        font.SetCharset(TFont::GB2312_CHARSET);
        break;
    case 2:
    case 3:
        font.SetName(QStringLiteral("SimSun"));
        font.SetCharset(TFont::CHINESEBIG5_CHARSET);
        break;
    default: break;
    }
}

void TCodeConverter::ConvertListView(TListView& list, int direction) const
{
    // Column captions go through their setter. Row captions and sub-items are edited through raw
    // references on rows taken out of the list, and all rows are put back at once with ReplaceAll.
    for (int c = 0; c < list.Columns()->Count(); ++c) {
        TListColumn* column = list.Columns()->Items(c);
        column->SetCaption(ConvertText(direction, column->Caption()));
    }
    // Sub-items a row lacks cannot be converted; the rows keep what they have.
    std::vector<TListItemPtr> rows = list.Items()->TakeAll();
    for (TListItemPtr& row : rows) {
        row->RawCaption() = ConvertText(direction, row->Caption());
        for (QString& sub : row->RawSubItems())
            sub = ConvertText(direction, sub);
    }
    list.Items()->ReplaceAll(std::move(rows));
}

void TCodeConverter::ConvertComponent(TComponent& component, int direction) const
{
    // Property steps always use the interface kind. Class steps use the direction that ConvertForm
    // passes, which is 0 for any kind but 1 and 2.
    const int kind = UIKind();
    // Property steps.
    for (const char* fontName : {"Font", "TitleFont"})
        if (HasProp(&component, fontName, TTypeKind::tkClass))
            if (auto* font = qobject_cast<TFont*>(GetObjectProp(&component, QString::fromLatin1(fontName))))
                ApplyFontRule(kind, *font);
    // Only string-kind properties are read, and empty texts are not written back.
    for (const char* textName : {"Caption", "Hint", "ButtonHint"}) {
        if (!HasProp(&component, textName, TTypeKind::tkString))
            continue;
        const QString name = QString::fromLatin1(textName);
        const QString text = GetPropValue(&component, name);
        if (!text.isEmpty())
            SetPropValue(&component, name, ConvertText(kind, text));
    }
    // The combo box's item index is saved before its Items are rewritten and restored after each
    // rewrite when the list is not empty; for any other component it stays -1.
    auto* combo = qobject_cast<TComboBox*>(&component);
    const int comboIndex = combo ? combo->ItemIndex() : -1;
    for (const char* listName : {"Items", "Lines"}) {
        if (!HasProp(&component, listName, TTypeKind::tkClass))
            continue;
        auto* strings = qobject_cast<TStrings*>(GetObjectProp(&component, QString::fromLatin1(listName)));
        if (!strings || strings->Count() == 0)
            continue;
        // The whole list is converted as one joined text rather than line by line.
        strings->SetText(ConvertText(kind, strings->Text()));
        if (combo && combo->Items()->Count() > 0)
            combo->SetItemIndex(comboIndex);
    }
    // Styles become owner-drawn: csDropDown becomes csOwnerDrawVariable, csDropDownList becomes
    // csOwnerDrawFixed and lbStandard becomes lbOwnerDrawFixed. The enum is recognised by its type
    // name, not by the component's class.
    if (const auto style = GetPropInfo(&component, QStringLiteral("Style")); style && style->isEnumType()) {
        const QString enumName = QString::fromLatin1(style->enumerator().name());
        const QString value = GetPropValue(&component, QStringLiteral("Style"));
        if (enumName == QLatin1String("TComboBoxStyle")) {
            if (value == QLatin1String("csDropDown"))
                SetPropValue(&component, QStringLiteral("Style"), QStringLiteral("csOwnerDrawVariable"));
            else if (value == QLatin1String("csDropDownList"))
                SetPropValue(&component, QStringLiteral("Style"), QStringLiteral("csOwnerDrawFixed"));
            // The saved index is put back only if the style change left no selection and there was
            // a selection before.
            if (combo && combo->Items()->Count() > 0 && combo->ItemIndex() < 0 && comboIndex >= 0)
                combo->SetItemIndex(comboIndex);
        } else if (enumName == QLatin1String("TListBoxStyle") && value == QLatin1String("lbStandard")) {
            SetPropValue(&component, QStringLiteral("Style"), QStringLiteral("lbOwnerDrawFixed"));
        }
    }

    // Class steps; a kind without text conversion only makes menus owner-drawn.
    if (auto* menu = qobject_cast<TPopupMenu*>(&component)) {
        if (kind != 0)
            menu->SetOwnerDraw(true);
        return;
    }
    // Direction 0 ends the work after the property steps, so through ConvertForm kinds 0, 3 and 4
    // never reach the class steps below.
    if (direction == 0)
        return;
    // Only the first matching branch of this chain runs. The panel's hint and word lists are
    // copied out, converted line by line and set back, and its inner list view is converted like
    // any other.
    if (auto* panel = qobject_cast<TSelectPanel*>(&component)) {
        QStringList hints = panel->ChildHints()->List();
        for (QString& hint : hints)
            hint = ConvertText(direction, hint);
        panel->ChildHints()->SetList(hints);
        for (TStrings* words : {panel->BeginWords(), panel->FinalWords()}) {
            QStringList lines = words->List();
            for (QString& line : lines)
                line = ConvertText(direction, line);
            words->SetList(lines);
        }
        panel->SetHintWord(ConvertText(direction, panel->HintWord()));
        ConvertListView(*panel->List(), direction);
    } else if (auto* list = qobject_cast<TListView*>(&component)) {
        ConvertListView(*list, direction);
    } else if (auto* tabs = qobject_cast<TTabSet*>(&component)) {
        // The tab index is saved and restored around rewriting the tabs, which are converted as
        // one text.
        const int index = tabs->TabIndex();
        tabs->Tabs()->SetText(ConvertText(direction, tabs->Tabs()->Text()));
        tabs->SetTabIndex(index);
    } else if (combo) {
        // The combo's texts were already converted through Items above. Here a non-simple combo
        // becomes csOwnerDrawFixed and, with no selection, selects its first item.
        if (combo->Style() != csSimple) {
            combo->SetStyle(csOwnerDrawFixed);
            if (combo->ItemIndex() < 0 && combo->Items()->Count() > 0)
                combo->SetItemIndex(0);
        }
    } else if (TStrings* hints = ButtonHints(component)) {
        // Reached only by components that matched none of the classes above and have a TStrings
        // Hints property.
        QStringList lines = hints->List();
        for (QString& line : lines)
            line = ConvertText(direction, line);
        hints->SetList(lines);
    } else if (auto* tree = qobject_cast<TTreeView*>(&component)) {
        for (int i = 0; i < tree->Items()->Count(); ++i) {
            TTreeNode node = tree->Items()->Item(i);
            node.SetText(ConvertText(direction, node.Text()));
        }
    } else if (auto* alignGrid = qobject_cast<TStringAlignGrid*>(&component)) {
        // Tested before TStringGrid, so an align grid gets ConvertAlignGrid's fuller conversion
        // instead of the cells-only loop below.
        ConvertAlignGrid(*alignGrid, direction);
    } else if (auto* grid = qobject_cast<TStringGrid*>(&component)) {
        // Every cell within ColCount and RowCount is rewritten, empty ones included.
        for (int c = 0; c < grid->ColCount(); ++c)
            for (int r = 0; r < grid->RowCount(); ++r)
                grid->SetCells(c, r, ConvertText(direction, grid->Cells(c, r)));
    }
}

void TCodeConverter::ConvertAlignGrid(TStringAlignGrid& grid, int direction) const
{
    // As in ConvertComponent, fonts follow the interface kind while texts follow the direction.
    const int kind = UIKind();
    // Item lists are converted as one joined text, and only when not empty.
    auto convertItems = [&](TStrings& items) {
        if (items.Count() > 0)
            items.SetText(ConvertText(direction, items.Text()));
    };
    // Each cell's text, hint, font and item list come first, then the column and row fonts and
    // item lists. Fonts and lists are touched only where the Has methods report them.
    for (int c = 0; c < grid.ColCount(); ++c)
        for (int r = 0; r < grid.RowCount(); ++r) {
            grid.SetCells(c, r, ConvertText(direction, grid.Cells(c, r)));
            if (const QString hint = grid.HintCell(c, r); !hint.isEmpty())
                grid.SetHintCell(c, r, ConvertText(direction, hint));
            if (grid.HasCellFont(c, r))
                ApplyFontRule(kind, *grid.CellFont(c, r));
            if (grid.HasCellItems(c, r))
                convertItems(*grid.CellItems(c, r));
        }
    for (int c = 0; c < grid.ColCount(); ++c) {
        if (grid.HasColFont(c))
            ApplyFontRule(kind, *grid.ColFont(c));
        if (grid.HasColItems(c))
            convertItems(*grid.ColItems(c));
    }
    for (int r = 0; r < grid.RowCount(); ++r) {
        if (grid.HasRowFont(r))
            ApplyFontRule(kind, *grid.RowFont(r));
        if (grid.HasRowItems(r))
            convertItems(*grid.RowItems(r));
    }
}

void TCodeConverter::ConvertForm(TForm& form) const
{
    // Without a translator nothing on the form changes, fonts included.
    if (!m_translator)
        return;
    const int kind = UIKind();
    // For example, kind 1 gives direction 1 and kind 4 gives direction 0, so components then get
    // only the property steps.
    const int direction = kind == 1 || kind == 2 ? kind : 0;
    // The form itself is not in its component list, so its caption and hint are handled here. With
    // system code page "950" the caption is converted GB to BIG5 whatever the interface kind is.
    if (m_settings.SystemCodePage == "950")
        form.SetCaption(ConvertText(2, form.Caption()));
    if (!form.Hint().isEmpty())
        form.SetHint(ConvertText(kind, form.Hint()));
    // The screen-wide icon, hint and menu fonts get the interface kind's font rule.
    for (TFont* font : {Screen()->IconFont(), Screen()->HintFont(), Screen()->MenuFont()})
        ApplyFontRule(kind, *font);
    // Hints are switched off and on so that a hint window takes the new font.
    Application()->SetShowHint(!Application()->ShowHint());
    // The second toggle restores the original setting.
    Application()->SetShowHint(!Application()->ShowHint());
    // Only components in the form's own list are visited; ConvertComponent does not descend to
    // components they own.
    const std::vector<TComponent*> components = form.ComponentList();
    for (TComponent* component : components)
        ConvertComponent(*component, direction);
}

int TCodeConverter::ConverterMessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) const
{
    // An empty text shows no dialog and returns 0.
    if (text.isEmpty())
        return 0;
    QString shown = text;
    // Six spaces are appended when either the interface or the system code page is "936".
    if (m_settings.UICodePage == "936" || m_settings.SystemCodePage == "936")
        shown += QStringLiteral("      ");
    MessageDialog dialog = CreateMessageDialog(shown, type, buttons);
    // When the owner is a form, a minimised form is restored first, and the dialog takes the
    // form's caption and the form as its owner; otherwise neither is set.
    auto* owner = qobject_cast<TForm*>(Owner());
    if (owner) {
        if (owner->WindowState() == wsMinimized)
            owner->SetWindowState(wsNormal);
        dialog.Caption = owner->Caption();
        dialog.Owner = owner;
    }
    // The dialog font is a fresh TFont given the interface kind's font rule, so a kind outside the
    // rule keeps TFont's defaults.
    TFont font;
    ApplyFontRule(UIKind(), font);
    dialog.Font = font.ToQFont();
    return Dialogs().ShowMessage(dialog);
}

} // namespace qv
