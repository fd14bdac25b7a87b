// Date, year-month and required fields: edit masks in the user's date
// format, the checks when a field is left, and the required-field marking
// and check before the action buttons run.
#include "forms/base/BaseGene.h"

#include "controls/ExtPageControl.h"
#include "controls/SelectPanel.h"
#include "env/DateStyle.h"
#include "forms/base/BaseGeneU.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/SpeedButton.h"
#include "platform/vcl/SpinEdit.h"

#include <QHash>

namespace qv {

namespace {

// A pale yellow (red 255, green 255, blue 175), written as 0x00BBGGRR.
constexpr TColor kRequiredColor = 0xAFFFFF;

const QString kSection = QStringLiteral("TfrmBaseGene");

QStringList NamesOf(const QString& list)
{
    QStringList names;
    for (const QString& item : list.split(QLatin1Char(','))) {
        const QString name = item.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// What sets date and year-month fields apart: their mask, the text of an
// empty plain edit, the text of the developer error and the value test.
struct DateKind
{
    QString Mask;
    QString Blank;
    QString ErrorKey;
    QString ErrorDefault;
    std::function<bool(const QString& text)> IsValid;
};

// The check shared by date and year-month fields (see DateCheck).
bool CheckDateKindField(TfrmBaseGene& form, TComponent* control, bool setMaskOnly, const DateKind& kind)
{
    auto* panel = qobject_cast<TSelectPanel*>(control);
    auto* edit = qobject_cast<TEdit*>(control);
    auto* maskEdit = qobject_cast<TMaskEdit*>(control);
    if (!panel && !edit) {
        // A mistake of the form's developer, not of the user.
        MessageDlg(form.LocalText(kSection, kind.ErrorKey, kind.ErrorDefault) + QLatin1Char('\r') +
                       QStringLiteral("TSelectPanel, TMaskedit, TEdit"),
                   mtCustom, Buttons({mbOK}));
        return false;
    }
    if (setMaskOnly) {
        if (panel)
            panel->SetEditMask(kind.Mask);
        else if (maskEdit)
            maskEdit->SetEditMask(kind.Mask);
        else if (edit->Text().trimmed().isEmpty())
            // Only an empty plain edit shows the shape: a date typed into it
            // must survive the user coming back to the field.
            edit->SetText(kind.Blank);
        form.ShowMessages(QString());
        return true;
    }
    const std::vector<TEdit*> edits =
        panel ? std::vector<TEdit*>{panel->BeginEdit(), panel->EndEdit()} : std::vector<TEdit*>{edit};
    for (TEdit* e : edits)
        if (!kind.IsValid(e->Text())) {
            form.ShowMessages(QStringLiteral("E;000005"));
            e->SetFocus();
            return false;
        }
    form.ShowMessages(QString());
    return true;
}

// Whether the date and year-month checks of a control entered or left fail.
bool DateKindCheckFails(TfrmBaseGene& form, TComponent& control, bool entering)
{
    bool failed = false;
    if (NameInFieldList(form.DateFields, control.Name()) && !form.DateCheck(&control, entering))
        failed = true;
    if (NameInFieldList(form.YearMonthFields, control.Name()) && !form.YearMonthCheck(&control, entering))
        failed = true;
    return failed;
}

TSelectPanel::TDateType PanelDateType(int formatType)
{
    switch (formatType) {
    case 1: return TSelectPanel::dt_YYYYMMDD;
    case 2: return TSelectPanel::dt_MMDDYYYY;
    case 3: return TSelectPanel::dt_DDMMYYYY;
    case 4: return TSelectPanel::dt_YYMMDD;
    case 5: return TSelectPanel::dt_YYYMMDD;
    default: return TSelectPanel::dt_NoneCare;
    }
}

// The buttons whose clicks wait for the required-field check.
std::vector<TControl*> RoutedButtons(const TfrmBaseGene& form)
{
    std::vector<TControl*> buttons{form.btnOk};
    for (const char* name : {"btnQuery", "btnDesign", "btnPeriod"})
        if (auto* button = qobject_cast<TControl*>(form.FindComponent(QLatin1String(name))))
            buttons.push_back(button);
    return buttons;
}

// Every named control below the container with the name its colour is kept
// under; a selection panel stands for its two edits and its list, and a spin
// edit's inner parts are its own.
void ForEachColoredControl(const TWinControl& container, const std::function<void(const QString&, TControl&)>& fn)
{
    for (TControl* control : container.ControlList()) {
        if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
            fn(panel->Name() + QLatin1String(".edBegin"), *panel->BeginEdit());
            fn(panel->Name() + QLatin1String(".edFinal"), *panel->EndEdit());
            fn(panel->Name() + QLatin1String(".ListBox"), *panel->List());
            continue;
        }
        if (!control->Name().isEmpty())
            fn(control->Name(), *control);
        auto* inner = qobject_cast<TWinControl*>(control);
        if (inner && !qobject_cast<TSpinEdit*>(control))
            ForEachColoredControl(*inner, fn);
    }
}

// The text a control shows when it is cleared; a mask edit that keeps its
// literals shows them with blanks between.
QString ClearedText(const TControl& control)
{
    if (auto* maskEdit = qobject_cast<const TMaskEdit*>(&control); maskEdit && maskEdit->IsMasked())
        return maskEdit->Mask().Text(maskEdit->Mask().Empty());
    return {};
}

bool IsCleared(const TControl& control) { return control.GetText().trimmed() == ClearedText(control).trimmed(); }

} // namespace

QString TfrmBaseGene::NormaliseDate(const QString& text)
{
    return NormaliseDateText(text, DateFormatType(), DateSeparator());
}

QString TfrmBaseGene::NormaliseYearMonth(const QString& text)
{
    return NormaliseYearMonthText(text, DateFormatType(), DateSeparator());
}

QString TfrmBaseGene::DateMask() { return DateMaskOf(DateFormatType(), DateSeparator()); }
QString TfrmBaseGene::YearMonthMask() { return YearMonthMaskOf(DateFormatType(), DateSeparator()); }
QString TfrmBaseGene::BlankDate() { return BlankDateOf(DateFormatType(), DateSeparator()); }
QString TfrmBaseGene::BlankYearMonth() { return BlankYearMonthOf(DateFormatType(), DateSeparator()); }

bool TfrmBaseGene::DateCheck(TComponent* control, bool setMaskOnly)
{
    const int type = DateFormatType();
    const QString separator = DateSeparator();
    const DateKind kind{DateMaskOf(type, separator), BlankDateOf(type, separator), QStringLiteral("sDatePramError"),
                        QStringLiteral("判断日期的函数第一个参数错误, 只能传下列三种物件:"),
                        [&](const QString& text) {
                            return IsValidDate8(NormaliseDateText(text, type, separator).toStdString());
                        }};
    return CheckDateKindField(*this, control, setMaskOnly, kind);
}

bool TfrmBaseGene::YearMonthCheck(TComponent* control, bool setMaskOnly)
{
    const int type = DateFormatType();
    const QString separator = DateSeparator();
    const DateKind kind{YearMonthMaskOf(type, separator), BlankYearMonthOf(type, separator),
                        QStringLiteral("sYMPramError"),
                        QStringLiteral("判断年月的函数第一个参数错误, 只能传下列三种物件:"),
                        [&](const QString& text) {
                            if (text.trimmed() == separator)
                                return true;
                            const QString value = NormaliseYearMonthText(text, type, separator);
                            return value.isEmpty() || IsValidDate8((value + QLatin1String("01")).toStdString());
                        }};
    return CheckDateKindField(*this, control, setMaskOnly, kind);
}

void TfrmBaseGene::SetDateFields(const QString& list)
{
    QString fields = list.trimmed();
    // The fields named before stay date fields unless the new list is a
    // whole one (it names the print date); a name already in the new list is
    // not repeated, so that the same list given twice changes nothing.
    if (!DateFields.isEmpty() && !fields.contains(QLatin1String("edPrintDate"))) {
        QStringList joined = NamesOf(fields);
        for (const QString& name : NamesOf(DateFields))
            if (!joined.contains(name))
                joined << name;
        fields = joined.join(QLatin1Char(','));
    }
    if (fields == DateFields)
        return;
    for (const QString& name : NamesOf(DateFields))
        if (auto* control = qobject_cast<TWinControl*>(FindComponent(name))) {
            if (auto it = SavedHandlers.find(name + QLatin1String(".OnEnter")); it != SavedHandlers.end())
                control->OnEnter = it->second;
            if (auto it = SavedHandlers.find(name + QLatin1String(".OnExit")); it != SavedHandlers.end())
                control->OnExit = it->second;
        }
    DateFields = fields;
    for (const QString& name : NamesOf(fields)) {
        auto* control = qobject_cast<TWinControl*>(FindComponent(name));
        if (!control)
            continue;
        // The first handler recorded is the control's own: a name hooked
        // again must not record the form's check in its place.
        SavedHandlers.emplace(name + QLatin1String(".OnEnter"), control->OnEnter);
        SavedHandlers.emplace(name + QLatin1String(".OnExit"), control->OnExit);
        control->OnEnter = OnDateFieldEnter();
        control->OnExit = OnDateFieldExit();
        if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
            panel->SetValueType(TSelectPanel::vt_Date);
            panel->SetDateSign(DateSeparator());
            panel->SetDateType(PanelDateType(DateFormatType()));
        }
    }
}

void TfrmBaseGene::DateFieldEnter(TObject* sender)
{
    auto* control = qobject_cast<TComponent*>(sender);
    CheckFailed = false;
    if (!control)
        return;
    const bool failed = DateKindCheckFails(*this, *control, true);
    CheckFailed = failed;
    if (!failed)
        CallRecordedHandler(SavedHandlers, control->Name() + QLatin1String(".OnEnter"), sender);
}

void TfrmBaseGene::DateFieldExit(TObject* sender)
{
    // Leaving a field for the cancel button checks nothing.
    if (btnCancel && ActiveControl() == btnCancel)
        return;
    auto* control = qobject_cast<TComponent*>(sender);
    CheckFailed = false;
    if (!control)
        return;
    // A failing check focuses the field again, which runs its enter check;
    // the exit's outcome is what counts.
    const bool failed = DateKindCheckFails(*this, *control, false);
    CheckFailed = failed;
    if (!failed)
        CallRecordedHandler(SavedHandlers, control->Name() + QLatin1String(".OnExit"), sender);
}

void TfrmBaseGene::SetRequiredFields(const QString& list)
{
    const QString fields = list.trimmed();
    if (!RequiredFields.isEmpty()) {
        RestoreColors();
        for (TControl* button : RoutedButtons(*this))
            if (auto it = RequiredHandlers.find(button->Name() + QLatin1String(".OnClick"));
                it != RequiredHandlers.end())
                button->OnClick = it->second;
    }
    RequiredFields = fields;
    for (const RequiredItem& item : ParseRequiredFields(fields)) {
        TComponent* component = FindComponent(item.Name);
        if (auto* panel = qobject_cast<TSelectPanel*>(component)) {
            const auto part = item.PanelPart;
            if (part == RequiredItem::AllParts || part == RequiredItem::BeginEdit)
                panel->BeginEdit()->SetColor(kRequiredColor);
            if (part == RequiredItem::AllParts || part == RequiredItem::EndEdit)
                panel->EndEdit()->SetColor(kRequiredColor);
            if (part == RequiredItem::AllParts || part == RequiredItem::ListPart)
                panel->List()->SetColor(kRequiredColor);
        } else if (auto* control = qobject_cast<TControl*>(component)) {
            control->SetColor(kRequiredColor);
        }
    }
    for (TControl* button : RoutedButtons(*this)) {
        // The first record is the button's own handler (see SetDateFields).
        RequiredHandlers.emplace(button->Name() + QLatin1String(".OnClick"), button->OnClick);
        button->OnClick = OnRequiredExit();
    }
}

void TfrmBaseGene::RequiredExit(TObject* sender)
{
    CheckFailed = false;
    auto* clicked = qobject_cast<TComponent*>(sender);
    const QString name = clicked ? clicked->Name() : QString();
    TComponent* periodButton = FindComponent(QStringLiteral("btnPeriod"));
    auto* period = qobject_cast<TSpeedButton*>(periodButton);
    // A periodic job is checked whichever button starts it.
    const bool check = (clicked && clicked == btnOk) || name == QLatin1String("btnQuery") ||
                       name == QLatin1String("btnDesign") || (period && period->Down());
    if (check)
        CheckFailed = CheckRequired(RequiredFields);
    if (periodButton && CheckFailed) {
        // Switching the schedule on failed because a field on another page
        // is empty: the schedule stays off and its page (the last) hidden.
        // A failed OK, query or design leaves the schedule as the user set it.
        const int last = pgOption->PageCount() - 1;
        if (clicked == periodButton && last >= 0 && pgOption->ActivePage() != pgOption->Pages(last)) {
            if (period)
                period->SetDown(false);
            pgOption->Pages(last)->SetTabVisible(false);
        }
        return;
    }
    if (!CheckFailed)
        CallRecordedHandler(RequiredHandlers, name + QLatin1String(".OnClick"), sender);
}

bool TfrmBaseGene::CheckRequired(const QString& list)
{
    for (const RequiredItem& item : ParseRequiredFields(list)) {
        auto* control = qobject_cast<TControl*>(FindComponent(item.Name));
        if (!control || !item.Tested)
            continue;
        auto* panel = qobject_cast<TSelectPanel*>(control);
        bool empty;
        if (panel && panel->IsRangeMode())
            empty = IsCleared(*panel->BeginEdit()) || IsCleared(*panel->EndEdit());
        else if (panel)
            empty = panel->Items()->Count() == 0;
        else
            empty = IsCleared(*control);
        if (!empty)
            continue;
        ShowMessages(QStringLiteral("E;000037"));
        if (TTabSheet* page = PageOf(control))
            pgOption->SetActivePage(page);
        if (control->Enabled()) {
            if (panel && panel->IsRangeMode())
                panel->BeginEdit()->SetFocus();
            else if (panel)
                panel->List()->SetFocus();
            else if (auto* win = qobject_cast<TWinControl*>(control))
                win->SetFocus();
        }
        return true;
    }
    return false;
}

void TfrmBaseGene::RecordColors()
{
    SavedColors.clear();
    ForEachColoredControl(*this, [this](const QString& name, TControl& control) {
        SavedColors << name + QLatin1Char('=') + QString::number(control.Color());
    });
}

void TfrmBaseGene::RestoreColors()
{
    QHash<QString, TColor> colors;
    for (const QString& line : SavedColors) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        bool ok = false;
        const TColor color = line.mid(eq + 1).toInt(&ok);
        if (eq > 0 && ok && !colors.contains(line.left(eq)))
            colors.insert(line.left(eq), color);
    }
    ForEachColoredControl(*this, [&colors](const QString& name, TControl& control) {
        if (auto it = colors.constFind(name); it != colors.constEnd())
            control.SetColor(*it);
    });
}

void TfrmBaseGene::CallRecordedHandler(const HandlerList& list, const QString& key, TObject* sender)
{
    if (auto it = list.find(key); it != list.end() && it->second)
        it->second(sender);
}

} // namespace qv
