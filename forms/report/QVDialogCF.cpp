/*
 * Gives small modal dialogs their shared behaviour: a dialog border centred on the screen, a fixed
 * font, and key preview so the form sees keys before its controls. F2, F3 and F4 go to three
 * virtual handlers, whose base versions only focus the control, whether pressed or delivered as
 * WM_KEY_F* messages with a control as parameter. Enter outside memos and grids moves the focus to
 * the next tab stop, wrapping to the first. On creation the texts are translated once and the
 * caption is taken from the owner form, and this is repeated on each show.
 */
#include "forms/report/QVDialogCF.h"

#include "platform/vcl/Memo.h"
#include "platform/vcl/StringGrid.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

// Function-key codes follow one another, so F3 and F4 are derived from F2.
constexpr Word VK_F3 = VK_F2 + 1;
constexpr Word VK_F4 = VK_F2 + 2;

// Every focusable control below the parent, in tab order.
void CollectTabStops(const TWinControl* parent, std::vector<TWinControl*>& stops)
{
    // Hidden or disabled controls are skipped along with all their children; a control with
    // children is never a stop itself, only its focusable leaves are.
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

TfrmQVDialog::TfrmQVDialog(TComponent* owner) : TQVForm(owner)
{
    BeginLoading();
    SetName(QStringLiteral("frmQVDialog"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 394, 322);
    SetKeyPreview(true);
    Font()->SetName(QStringLiteral("宋体"));
    Font()->SetHeight(-13);
    EndLoading();
    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) {
        FormKeyDown(sender, key, shift);
    };
    OnKeyPress = [this](TObject* sender, QChar& key) { FormKeyPress(sender, key); };
}

TfrmQVDialog::~TfrmQVDialog()
{
    BeforeDestruction();
}

void TfrmQVDialog::DoCreate()
{
    TQVForm::DoCreate();
    // The owner's caption is applied after translation, so it replaces any translated caption.
    TranslateOnce();
    TakeOwnerCaption();
}

void TfrmQVDialog::DoShow()
{
    TQVForm::DoShow();
    // A language file names the dialog's design caption; the dialog still
    // shows the caption of the form it was opened from.
    TakeOwnerCaption();
}

void TfrmQVDialog::TakeOwnerCaption()
{
    if (auto* owner = qobject_cast<TForm*>(Owner()))
        SetCaption(owner->Caption());
}

void TfrmQVDialog::FocusIfPossible(TWinControl* control)
{
    if (control && control->CanFocus())
        control->SetFocus();
}

void TfrmQVDialog::HandleKeyF2(Word&, TWinControl* control)
{
    FocusIfPossible(control);
}

void TfrmQVDialog::HandleKeyF3(Word&, TWinControl* control)
{
    FocusIfPossible(control);
}

void TfrmQVDialog::HandleKeyF4(Word&, TWinControl* control)
{
    FocusIfPossible(control);
}

void TfrmQVDialog::FormKeyDown(TObject*, Word& key, TShiftState)
{
    switch (key) {
    case VK_F2:
        HandleKeyF2(key, ActiveControl());
        break;
    case VK_F3:
        HandleKeyF3(key, ActiveControl());
        break;
    case VK_F4:
        HandleKeyF4(key, ActiveControl());
        break;
    default:
        break;
    }
}

int TfrmQVDialog::HandleMessage(int message, TObject* param)
{
    // The handlers take the key by reference, so it needs a local variable. The message parameter
    // becomes the control, and FocusIfPossible ignores a null or non-control parameter. Handled
    // messages return 0; others go to the base form.
    Word key = 0;
    switch (message) {
    case WM_KEY_F2:
        key = VK_F2;
        HandleKeyF2(key, qobject_cast<TWinControl*>(param));
        return 0;
    case WM_KEY_F3:
        key = VK_F3;
        HandleKeyF3(key, qobject_cast<TWinControl*>(param));
        return 0;
    case WM_KEY_F4:
        key = VK_F4;
        HandleKeyF4(key, qobject_cast<TWinControl*>(param));
        return 0;
    default:
        return TQVForm::HandleMessage(message, param);
    }
}

void TfrmQVDialog::FormKeyPress(TObject*, QChar& key)
{
    if (key != QChar(13))
        return;
    TWinControl* active = ActiveControl();
    // A memo takes Enter as a new line, a grid as the end of a cell.
    if (qobject_cast<TMemo*>(active) || qobject_cast<TStringGrid*>(active))
        return;
    // Enter is consumed here, even when no stop is found below.
    key = QChar();
    std::vector<TWinControl*> stops;
    CollectTabStops(this, stops);
    if (stops.empty())
        return;
    const auto at = std::find(stops.begin(), stops.end(), active);
    // An active control that is not among the stops starts from the first stop, and the last stop
    // wraps round: with three stops, index 2 gives (2 + 1) % 3 = 0.
    const std::size_t next =
        at == stops.end() ? 0 : std::size_t(at - stops.begin() + 1) % stops.size();
    stops[next]->SetFocus();
}

} // namespace qv
