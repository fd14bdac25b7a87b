/*
 * Names a scheme of date rules for the date fields of a TfrmBaseGene form and edits one rule per
 * field. SetDateEnv, run from DoCreate, fills the form's DateConditions with one separator-joined
 * entry per field. It fills the condition combo with one caption per entry in the same order, so
 * combo index i is always entry i. Choosing an entry shows it in the single row or in the two
 * range rows. Check boxes, and other row edits once one of that row's controls has been entered,
 * write the controls back into the entry through StoreEntry. Open runs the dialog modally and
 * returns the scheme name, the field list and the replace flag.
 */
#include "dates/GeneCondition.h"

#include "controls/BitCheckBox.h"
#include "controls/DBLabel.h"
#include "controls/SelectPanel.h"
#include "forms/base/BaseGene.h"
#include "forms/base/VariantText.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/GroupBox.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/SpinEdit.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/TypInfo.h"

#include <memory>

namespace qv {

namespace {

// The section under which LocalText looks up this dialog's messages.
const QString kSection = QStringLiteral("TfrmGeneCondition");
// Joins the fields of a DateConditions entry and the five fields of a row's text.
const QChar kSeparator(3);

// A pale yellow (red 255, green 255, blue 175), written as 0x00BBGGRR.
constexpr TColor kNameColor = 0xAFFFFF;

QString Flag(const TBitCheckBox* box)
{
    return box->Checked() ? QStringLiteral("Y") : QStringLiteral("N");
}

// Every focusable control below the parent, in tab order.
void CollectTabStops(const TWinControl* parent, std::vector<TWinControl*>& stops)
{
    // A control with children is never a stop itself, even a focusable one; its children are
    // searched instead. A hidden or disabled container drops its whole subtree.
    for (TWinControl* control : parent->TabOrderList()) {
        if (!control->Visible() || !control->Enabled())
            continue;
        if (control->ControlCount() == 0) {
            if (control->TabStop() && control->CanFocus())
                stops.push_back(control);
        } else {
            CollectTabStops(control, stops);
        }
    }
}

} // namespace

TfrmGeneCondition::TfrmGeneCondition(TfrmBaseGene& form, const QString& fieldList, int skipCount)
    : TQVForm(&form), m_form(form), m_fieldList(fieldList), m_skipCount(skipCount)
{
    // The form's properties and every control are set while loading. The key handler is attached
    // only after EndLoading.
    BeginLoading();
    SetName(QStringLiteral("frmGeneCondition"));
    SetBounds(0, 0, 420, 211);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    // KeyPreview lets FormKeyPress see Enter before the focused control does.
    SetKeyPreview(true);
    Font()->SetName(QStringLiteral("宋体"));
    Font()->SetHeight(-12);
    CreateComponents();
    EndLoading();
    OnKeyPress = [this](TObject* sender, QChar& key) { FormKeyPress(sender, key); };
}

TfrmGeneCondition::~TfrmGeneCondition()
{
    BeforeDestruction();
}

void TfrmGeneCondition::CreateComponents()
{
    // Each helper names a new component, parents it and returns it typed, so that the member
    // pointers can be assigned in one line.
    auto named = [this](auto* component, const char* name, TWinControl* parent) {
        component->SetName(QString::fromLatin1(name));
        component->SetParent(parent);
        return component;
    };
    auto label = [&](const char* name, TWinControl* parent, const char* caption, int left,
                     int top) {
        TLabel* l = named(new TLabel(this), name, parent);
        l->SetCaption(QString::fromUtf8(caption));
        l->SetLeft(left);
        l->SetTop(top);
        return l;
    };
    auto spin = [&](const char* name, TWinControl* parent, int limit, int length, int left, int top,
                    int width) {
        TSpinEdit* s = named(new TSpinEdit(this), name, parent);
        s->SetBounds(left, top, width, 21);
        // The range is symmetric and the text length allows the sign. A limit of 99 with length 3
        // admits "-99"; a limit of 999 with length 4 admits "-999".
        s->SetMinValue(-limit);
        s->SetMaxValue(limit);
        s->SetMaxLength(length);
        s->SetText(QStringLiteral("0"));
        s->SetEnabled(false);
        return s;
    };
    // A rule's combos start on their first item and disabled, like the spins; EnableRow switches
    // them on once the rule's box is checked.
    auto choice = [&](const char* name, TWinControl* parent, const QStringList& items, int left,
                      int top, int width) {
        TComboBox* c = named(new TComboBox(this), name, parent);
        c->SetStyle(csDropDownList);
        c->SetBounds(left, top, width, 21);
        c->Items()->SetList(items);
        c->SetItemIndex(0);
        c->SetEnabled(false);
        return c;
    };
    auto box = [&](const char* name, TWinControl* parent, const char* caption, int top) {
        TBitCheckBox* b = named(new TBitCheckBox(this), name, parent);
        b->SetCaption(QString::fromUtf8(caption));
        b->SetBounds(4, top + 2, 84, 17);
        return b;
    };
    // Unit indices 0 and 1; kind index 0 is the one that uses the days spin.
    const QStringList units{QStringLiteral("周"), QStringLiteral("月")};
    const QStringList kinds{QStringLiteral("加/减"), QStringLiteral("第一天"),
                            QStringLiteral("最后一天")};

    edConName = named(new TEdit(this), "edConName", this);
    edConName->SetBounds(100, 12, 200, 21);
    edConName->SetMaxLength(20);
    edConName->SetColor(kNameColor);
    lblCondition = named(new TDBLabel(this), "lblCondition", this);
    lblCondition->SetCaption(QStringLiteral("         方案名"));
    lblCondition->SetGap(4);
    lblCondition->SetPos(TDBLabel::psLeft);
    lblCondition->SetFocusControl(edConName);

    gbDateFields = named(new TGroupBox(this), "gbDateFields", this);
    gbDateFields->SetBounds(8, 42, 404, 122);
    gbDateFields->SetCaption(QStringLiteral("日期字段"));
    lblPeriod13 = label("lblPeriod13", gbDateFields, "      条件", 8, 22);
    cbodatecondition = named(new TComboBox(this), "cbodatecondition", gbDateFields);
    cbodatecondition->SetStyle(csDropDownList);
    cbodatecondition->SetBounds(80, 18, 200, 21);

    // A single date: one row.
    pnEdit = named(new TPanel(this), "pnEdit", gbDateFields);
    // The single row and the range rows share the group box; only one of the two panels is visible
    // at a time.
    pnEdit->SetBounds(5, 48, 394, 30);
    pnEdit->SetBevelOuter(bvNone);
    pnEdit->SetCaption(QString());
    edSetDate = box("edSetDate", pnEdit, "变动日期", 4);
    lblPeriod15 = label("lblPeriod15", pnEdit, "=预定运行日", 92, 8);
    seSetDay1 = spin("seSetDay1", pnEdit, 99, 3, 164, 4, 44);
    cboSetDay1 = choice("cboSetDay1", pnEdit, units, 211, 4, 44);
    cboSetDay2 = choice("cboSetDay2", pnEdit, kinds, 258, 4, 78);
    seSetDay2 = spin("seSetDay2", pnEdit, 999, 4, 339, 4, 40);
    lblPeriod16 = label("lblPeriod16", pnEdit, "天", 381, 8);

    // A range: the beginning and the end, a row each.
    pnSp = named(new TPanel(this), "pnSp", gbDateFields);
    pnSp->SetBounds(5, 46, 394, 66);
    pnSp->SetBevelOuter(bvNone);
    pnSp->SetCaption(QString());
    pnSp->SetVisible(false);
    // The fields are references to the member pointers, so the loop below assigns the members
    // themselves. Names follow the same order as the references.
    struct RangeRow
    {
        TBitCheckBox*& Box;
        TLabel*& RunDate;
        TSpinEdit*& Count;
        TComboBox*& Unit;
        TComboBox*& Kind;
        TSpinEdit*& Days;
        TLabel*& DayLabel;
        const char* Names[7];
        const char* Caption;
        int Top;
    };
    const RangeRow rows[] = {
        {spDate_B,
         lblPeriodB,
         seSetDay_B1,
         cboSetDay_B1,
         cboSetDay_B2,
         seSetDay_B2,
         lblPeriodB1,
         {"spDate_B", "lblPeriodB", "seSetDay_B1", "cboSetDay_B1", "cboSetDay_B2", "seSetDay_B2",
          "lblPeriodB1"},
         "起始日期",
         4},
        {spDate_E,
         lblPeriodE,
         seSetDay_E1,
         cboSetDay_E1,
         cboSetDay_E2,
         seSetDay_E2,
         lblPeriodE1,
         {"spDate_E", "lblPeriodE", "seSetDay_E1", "cboSetDay_E1", "cboSetDay_E2", "seSetDay_E2",
          "lblPeriodE1"},
         "截止日期",
         36},
    };
    for (const RangeRow& r : rows) {
        r.Box = box(r.Names[0], pnSp, r.Caption, r.Top);
        // The caption's leading blanks once lined it up under the single
        // row's; right-justified in its place, only the text shows.
        r.RunDate = label(r.Names[1], pnSp, "        =预定运行日", 90, r.Top + 4);
        // Auto-size is turned off before the fixed bounds are set, so the label keeps its 72-pixel
        // width and the right justification takes effect.
        r.RunDate->SetAutoSize(false);
        r.RunDate->SetAlignment(taRightJustify);
        r.RunDate->SetBounds(90, r.Top + 4, 72, 17);
        r.Count = spin(r.Names[2], pnSp, 99, 3, 164, r.Top, 44);
        r.Unit = choice(r.Names[3], pnSp, units, 211, r.Top, 44);
        r.Kind = choice(r.Names[4], pnSp, kinds, 258, r.Top, 78);
        r.Days = spin(r.Names[5], pnSp, 999, 4, 339, r.Top, 40);
        r.DayLabel = label(r.Names[6], pnSp, "天", 381, r.Top + 4);
    }

    btnOk = named(new TButton(this), "btnOk", this);
    btnOk->SetBounds(250, 176, 75, 25);
    btnOk->SetCaption(QStringLiteral("确定"));
    btnOk->SetHint(QStringLiteral("确定"));
    btnCancel = named(new TButton(this), "btnCancel", this);
    btnCancel->SetBounds(335, 176, 75, 25);
    btnCancel->SetCaption(QStringLiteral("取消"));
    btnCancel->SetHint(QStringLiteral("取消"));
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);

    // Handlers.
    btnOk->OnClick = [this](TObject* sender) { btnOkClick(sender); };
    cbodatecondition->OnChange = [this](TObject* sender) { cbodateconditionChange(sender); };
    // These RuleRows copy the member pointers, so they have to be built after every row control
    // above exists. Only the end row is flagged, so that EnableRow forces its unit for month
    // fields.
    const std::pair<RuleRow, bool> ruleRows[] = {
        {SingleRow(), false}, {BeginRow(), false}, {EndRow(), true}};
    for (const auto& [row, endRow] : ruleRows) {
        row.On->OnClick = [this, row = row, endRow = endRow](TObject*) {
            CheckChanged(row, endRow);
        };
        row.Kind->OnChange = [this, row = row](TObject*) { KindChanged(row); };
        row.Unit->OnChange = [this](TObject*) { RuleChanged(); };
        for (TSpinEdit* box : {row.Count, row.Days}) {
            box->OnChange = [this](TObject*) { RuleChanged(); };
            box->OnExit = [this, box](TObject*) { CountExit(box); };
        }
        // Entering any of a row's value controls marks the change as the user's. Without it,
        // RuleChanged and KindChanged store nothing.
        for (TWinControl* control :
             {static_cast<TWinControl*>(row.Count), static_cast<TWinControl*>(row.Unit),
              static_cast<TWinControl*>(row.Kind), static_cast<TWinControl*>(row.Days)})
            control->OnEnter = [this](TObject*) { m_editing = true; };
    }
}

void TfrmGeneCondition::DoCreate()
{
    TQVForm::DoCreate();
    SetCaption(m_form.Caption());
    // SetDateEnv runs after the translation, so the captions read from the form are the translated
    // ones. The replace flag starts false for each showing.
    TranslateOnce();
    SetDateEnv();
    m_replace = false;
}

TfrmGeneCondition::RuleRow TfrmGeneCondition::SingleRow() const
{
    return {edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2};
}
TfrmGeneCondition::RuleRow TfrmGeneCondition::BeginRow() const
{
    return {spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2};
}
TfrmGeneCondition::RuleRow TfrmGeneCondition::EndRow() const
{
    return {spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2};
}

// ---- the entries ---------------------------------------------------------------------------

QString TfrmGeneCondition::RowText(const RuleRow& row)
{
    // Five fields: the flag "Y" or "N", the count text, the unit index, the kind index and the
    // days text.
    return QStringList{Flag(row.On), row.Count->Text(), QString::number(row.Unit->ItemIndex()),
                       QString::number(row.Kind->ItemIndex()), row.Days->Text()}
        .join(kSeparator);
}

void TfrmGeneCondition::SetDateEnv()
{
    // The entries built below take their row texts from these combos, so each new entry starts
    // with every unit and kind at index 0.
    for (TComboBox* combo :
         {cboSetDay1, cboSetDay2, cboSetDay_B1, cboSetDay_B2, cboSetDay_E1, cboSetDay_E2})
        combo->SetItemIndex(0);
    m_form.DateConditions.clear();
    cbodatecondition->Items()->Clear();

    // The captions the form gives its conditions: [caption, control name].
    Variant texts = Variant::Array(1, std::max(m_form.OptionCount, 1));
    // Only the form's own options are asked for, past its BaseOptionCount; texts has at least one
    // element even when OptionCount is 0.
    try {
        m_form.FillOptionTexts(texts, m_form.OptionCount - m_form.BaseOptionCount);
    } catch (const std::exception&) {
        // Without them the fields go by their labels or names.
    }
    // All captions whose pair names the control. Elements that are not pairs of at least two are
    // passed over.
    auto captionsOf = [&](const QString& name) {
        QStringList captions;
        for (const Variant& pair : texts.Elements())
            if (pair.IsArray() && pair.ElementCount() >= 2 &&
                QString::fromStdString(pair[pair.LowBound() + 1].ToString()) == name)
                captions << QString::fromStdString(pair[pair.LowBound()].ToString());
        return captions;
    };

    // For example, "a,b,c," gives three names after the trailing empty one is dropped; with
    // skipCount 1 only a and b are walked. A skip count at or above the count walks none.
    QStringList names = m_fieldList.split(QLatin1Char(','));
    // A list given with a closing comma has no name after it.
    if (!names.isEmpty() && names.last().trimmed().isEmpty())
        names.removeLast();
    const int count = int(names.size()) - m_skipCount;
    for (int i = 0; i < count; ++i) {
        const QString name = names[i].trimmed();
        // A blank name, a name the form lacks, or a control that is neither a select panel nor an
        // edit adds no entry and no caption.
        TComponent* control = name.isEmpty() ? nullptr : m_form.FindComponent(name);
        if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
            cbodatecondition->Items()->Add(panel->Caption());
            // A range entry has 13 fields: kind "0", the name, the begin row in fields 2 to 6, the
            // end row in fields 7 to 11, and the precision in field 12.
            m_form.DateConditions << QStringList{QStringLiteral("0"), name, RowText(BeginRow()),
                                                 RowText(EndRow()), QStringLiteral("D")}
                                         .join(kSeparator);
        } else if (auto* edit = qobject_cast<TEdit*>(control)) {
            // Captions come from the option texts first, then a published Caption property, then a
            // TDBLabel whose FocusControl is the edit, and last the control's name.
            QStringList captions = captionsOf(name);
            if (captions.isEmpty()) {
                if (IsPublishedProp(edit, QStringLiteral("Caption"))) {
                    captions << GetPropValue(edit, QStringLiteral("Caption"));
                } else {
                    for (TComponent* component : m_form.ComponentList())
                        if (auto* label = qobject_cast<TDBLabel*>(component);
                            label && label->FocusControl() == edit) {
                            captions << label->Caption();
                            break;
                        }
                }
            }
            if (captions.isEmpty())
                captions << name;
            // An edit with several captions gets one combo item and one entry per caption. Each is
            // a single entry of 8 fields: kind "1", the name, the row in fields 2 to 6 and the
            // precision in field 7.
            for (const QString& caption : std::as_const(captions)) {
                cbodatecondition->Items()->Add(caption);
                m_form.DateConditions << QStringList{QStringLiteral("1"), name,
                                                     RowText(SingleRow()), QStringLiteral("D")}
                                             .join(kSeparator);
            }
        }
    }
    if (cbodatecondition->Items()->Count() > 0) {
        cbodatecondition->SetItemIndex(0);
        // Called directly so that the rows show the first entry and the panels switch before the
        // dialog appears.
        cbodateconditionChange(cbodatecondition);
        gbDateFields->SetEnabled(true);
    } else {
        gbDateFields->SetEnabled(false);
    }
}

bool TfrmGeneCondition::SelectedIsRange() const
{
    const int i = cbodatecondition->ItemIndex();
    // Field 0 "0" marks a range entry; an index outside the entries counts as a single field.
    return i >= 0 && i < m_form.DateConditions.size() &&
           m_form.DateConditions[i].section(kSeparator, 0, 0) == "0";
}

bool TfrmGeneCondition::SelectedIsMonth() const
{
    const int i = cbodatecondition->ItemIndex();
    if (i < 0 || i >= m_form.DateConditions.size())
        return false;
    const QStringList fields = m_form.DateConditions[i].split(kSeparator);
    // Any precision other than "D" counts as a month field, including a missing field, which
    // QStringList::value returns as empty.
    return fields.value(SelectedIsRange() ? 12 : 7) != QLatin1String("D");
}

void TfrmGeneCondition::ShowRow(const RuleRow& row, const QStringList& fields, int first)
{
    // fields counts from 0: the row's flag is field first + 1 of the entry.
    row.On->SetChecked(fields.value(first) == QLatin1String("Y"));
    // Missing fields give empty texts, and index 0 through toInt.
    row.Count->SetText(fields.value(first + 1));
    row.Unit->SetItemIndex(fields.value(first + 2).toInt());
    row.Kind->SetItemIndex(fields.value(first + 3).toInt());
    row.Days->SetText(fields.value(first + 4));
}

void TfrmGeneCondition::cbodateconditionChange(TObject*)
{
    m_editing = false;
    const int i = cbodatecondition->ItemIndex();
    if (i < 0 || i >= m_form.DateConditions.size())
        return;
    // Same field positions as SelectedIsRange and SelectedIsMonth, read once here for this entry.
    const QStringList fields = m_form.DateConditions[i].split(kSeparator);
    const bool range = fields.value(0) == QLatin1String("0");
    const bool month = fields.value(range ? 12 : 7) != QLatin1String("D");
    // While this is set, CheckChanged and StoreEntry ignore the changes that ShowRow makes to the
    // controls.
    m_showing = true;
    try {
        if (range) {
            ShowRow(BeginRow(), fields, 2);
            ShowRow(EndRow(), fields, 7);
            EnableRow(BeginRow(), month, false);
            EnableRow(EndRow(), month, true);
        } else {
            ShowRow(SingleRow(), fields, 2);
            EnableRow(SingleRow(), month, false);
        }
    } catch (const std::exception&) {
        // An entry that cannot be shown leaves the controls as they were.
    }
    // StoreEntry rewrites the entry from the controls as shown. This keeps, for example, the unit
    // that EnableRow forced to index 1 on a month field's end row.
    m_showing = false;
    pnSp->SetVisible(range);
    pnEdit->SetVisible(!range);
    StoreEntry();
}

void TfrmGeneCondition::EnableRow(const RuleRow& row, bool monthField, bool endRow)
{
    // The count follows the check box in both cases.
    const bool on = row.On->Checked();
    row.Count->SetEnabled(on);
    if (monthField) {
        // A year-month moves by whole months: only the count applies.
        row.Unit->SetEnabled(false);
        row.Kind->SetEnabled(false);
        row.Days->SetEnabled(false);
        // A month field's end row is always set to the month unit, whether or not it is checked.
        if (endRow)
            row.Unit->SetItemIndex(1);
        return;
    }
    row.Unit->SetEnabled(on);
    row.Kind->SetEnabled(on);
    // The days apply to "加/减" only, and only while the rule is on.
    row.Days->SetEnabled(on && row.Kind->ItemIndex() == 0);
}

void TfrmGeneCondition::StoreEntry()
{
    const int i = cbodatecondition->ItemIndex();
    // The combo item and the entry share an index, so the wrong index would overwrite another
    // field's rule.
    if (m_showing || i < 0 || i >= m_form.DateConditions.size())
        return;
    const QStringList fields = m_form.DateConditions[i].split(kSeparator);
    const bool range = fields.value(0) == QLatin1String("0");
    const QString name = fields.value(1);
    const QString precision = fields.value(range ? 12 : 7);
    // Only the rows are rebuilt from the controls; the kind, the name and the precision are
    // carried over from the old entry.
    m_form.DateConditions[i] =
        range ? QStringList{QStringLiteral("0"), name, RowText(BeginRow()), RowText(EndRow()),
                            precision}
                    .join(kSeparator)
              : QStringList{QStringLiteral("1"), name, RowText(SingleRow()), precision}.join(
                    kSeparator);
    // Kept in step with the entry's kind on every store.
    pnSp->SetVisible(range);
    pnEdit->SetVisible(!range);
}

void TfrmGeneCondition::CheckChanged(const RuleRow& row, bool endRow)
{
    if (m_showing)
        return;
    // A check box change always stores, even without m_editing, because a click is the user's own.
    EnableRow(row, SelectedIsMonth(), endRow);
    StoreEntry();
}

void TfrmGeneCondition::KindChanged(const RuleRow& row)
{
    // Same rule as EnableRow's non-month branch: days only for kind 0 on a checked row, and never
    // on a month field.
    row.Days->SetEnabled(row.On->Checked() && row.Kind->ItemIndex() == 0 && !SelectedIsMonth());
    // Programmatic changes made while showing an entry do not count: m_editing is cleared on every
    // entry change.
    if (m_editing)
        StoreEntry();
}

void TfrmGeneCondition::RuleChanged()
{
    // Stores only after one of the row's value controls has been entered since the entry was
    // chosen.
    if (m_editing)
        StoreEntry();
}

void TfrmGeneCondition::CountExit(TSpinEdit* box)
{
    bool ok = false;
    const int value = box->Text().trimmed().toInt(&ok);
    // Empty, non-numeric and zero-valued texts such as "", "-" or "00" all become "0". Any other
    // value is left as typed.
    if (!ok || value == 0)
        box->SetText(QStringLiteral("0"));
}

// ---- closing -------------------------------------------------------------------------------

void TfrmGeneCondition::btnOkClick(TObject*)
{
    const QString name = edConName->Text();
    if (name.trimmed().isEmpty()) {
        // The focus goes back to the name and the dialog stays open.
        ConverterMessageDlg(LocalText(kSection, QStringLiteral("sEmptyProjName"),
                                      QStringLiteral("方案名不可空白!")),
                            mtError, Buttons({mbOK}));
        edConName->SetFocus();
        return;
    }
    // Both this check and CheckValue are made by the base form.
    if (!m_form.CheckSchemeNameLength(name)) {
        edConName->SetFocus();
        return;
    }
    // A check that cannot be made counts as a name not used yet.
    Variant found;
    // The name is looked up together with the form's user code and program code.
    const bool exists = m_form.CheckValue(
        QStringLiteral("GENES"), QStringLiteral("01"),
        Variant::ArrayOf({Text(name), Text(m_form.UserCode), Text(m_form.ProgramCode)}), found);
    if (exists) {
        const QString question =
            LocalText(kSection, QStringLiteral("sReplaceProj"),
                      QStringLiteral("此方案名已存在！是否将原来的方案替换为此方案?"));
        if (ConverterMessageDlg(question, mtConfirmation, mbOKCancel) != mrOk) {
            edConName->SetFocus();
            return;
        }
        // Declining the question keeps the dialog open; accepting it closes with mrOk and
        // Replace() true.
        m_replace = true;
    }
    // Closes the modal loop in Open with mrOk.
    SetModalResult(mrOk);
}

void TfrmGeneCondition::FormKeyPress(TObject*, QChar& key)
{
    // Only Enter is handled; it is cleared so the focused control does not also act on it.
    if (key != QChar(13))
        return;
    key = QChar();
    std::vector<TWinControl*> stops;
    CollectTabStops(this, stops);
    if (stops.empty())
        return;
    // With three stops and the focus on the third, (2 + 1) % 3 gives 0 and the focus wraps to the
    // first. A focus outside the list goes to the first stop.
    const auto at = std::find(stops.begin(), stops.end(), ActiveControl());
    const std::size_t next =
        at == stops.end() ? 0 : std::size_t(at - stops.begin() + 1) % stops.size();
    stops[next]->SetFocus();
}

Variant TfrmGeneCondition::Open(const QString& fieldList, TfrmBaseGene& form, int skipCount)
{
    // The unique_ptr owns the dialog and deletes it on either return.
    std::unique_ptr<TfrmGeneCondition> dialog(
        CreateForm<TfrmGeneCondition>(form, fieldList, skipCount));
    // Cancel gives three empty strings in the same shape as an accepted result.
    if (dialog->ShowModal() != mrOk)
        return Variant::ArrayOf({Variant(""), Variant(""), Variant("")});
    // Read before the dialog is deleted: the name typed, the field list passed in, and whether an
    // existing scheme is to be replaced.
    return Variant::ArrayOf(
        {Text(dialog->edConName->Text()), Text(fieldList), Variant(dialog->Replace())});
}

} // namespace qv
