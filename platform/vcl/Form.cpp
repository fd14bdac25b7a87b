/*
 * Implements the form on a Qt top-level window, where a close request from the window becomes
 * Close(), which asks OnCloseQuery and then carries out OnClose's action. Show and Hide keep the
 * control's visible flag in step with the widget and fire OnShow and OnHide only when visibility
 * actually changes. A modal form runs in a nested QEventLoop that SetModalResult ends. TrackFocus
 * orders exit and enter events along the container chains and uses a move counter to drop a move
 * that a handler replaced. Release and Post defer their work to later passes of the event loop.
 */
#include "platform/vcl/Form.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/DialogService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace qv {

// The window of a form: reports the user's close request to the form.
class FormWindow : public QWidget
{
public:
    explicit FormWindow(TForm* form) : m_form(form) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The form decides: its close action may hide, free or refuse.
        event->ignore();
        // m_form is a QPointer, so once the form has been freed the close is only ignored.
        if (m_form)
            Guarded(m_form, [this] { m_form->WindowCloseRequested(); });
    }

private:
    QPointer<TForm> m_form;
};

TForm::TForm(TComponent* owner) : TWinControl(owner)
{
    Application(); // focus changes reach the forms from now on
    auto* window = new FormWindow(this);
    // With this attribute off, closing never deletes the window; the form's lifetime goes through
    // Release and its owner.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    SetWidget(window);
    // A form has no parent to take its font from.
    window->setFont(Font()->ToQFont());
    // The position may still change on first show through PlaceOnScreen.
    SetBounds(0, 0, 320, 240);
    // This bypasses TForm::SetVisible, so the hidden start runs neither Hide nor OnHide.
    TControl::SetVisible(false);
}

TForm::~TForm()
{
    BeforeDestruction();
    // A form freed while its modal loop runs ends that loop with 0; RunModalLoop then finds its
    // guard null and returns without touching the form.
    if (m_modalLoop)
        m_modalLoop->exit(0);
}

void TForm::AfterConstruction()
{
    if (m_created)
        return;
    m_created = true;
    DoCreate();
}

void TForm::BeforeDestruction()
{
    if (m_destroyed)
        return;
    // Set before the hooks run, so a hook that calls this again does not run them twice.
    m_destroyed = true;
    MarkDestroying();
    DoDestroy();
}

// A form's create, show, hide and destroy events end in the default error
// handling: the form is shown, hidden or freed all the same.
void TForm::DoCreate()
{
    if (OnCreate)
        Guarded(this, [this] { OnCreate(this); });
}

void TForm::DoShow()
{
    if (OnShow)
        Guarded(this, [this] { OnShow(this); });
}

void TForm::DoHide()
{
    if (OnHide)
        Guarded(this, [this] { OnHide(this); });
}

void TForm::DoClose(TCloseAction& action)
{
    // Unlike the other events, OnClose is not wrapped in Guarded; the handler may change action to
    // caNone, caMinimize or caFree.
    if (OnClose)
        OnClose(this, action);
}

void TForm::DoDestroy()
{
    if (OnDestroy)
        Guarded(this, [this] { OnDestroy(this); });
}

QString TForm::GetText() const
{
    // With no widget the caption reads as empty and setting it is dropped.
    return Widget() ? Widget()->windowTitle() : QString();
}

void TForm::SetText(const QString& text)
{
    if (Widget())
        Widget()->setWindowTitle(text);
}

void TForm::SetVisible(bool visible)
{
    // Going through Show and Hide makes the Visible property fire OnShow and OnHide, and also
    // place the window and set the focus on showing.
    if (visible)
        Show();
    else
        Hide();
}

void TForm::SetActiveControl(TWinControl* control)
{
    // A control on another form is ignored; null clears the tracked active control without moving
    // the platform's focus.
    if (control && control->ParentForm() != this)
        return;
    if (control)
        control->SetFocus();
    else
        TrackFocus(nullptr);
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    m_borderStyle = style;
    if (Widget())
        Widget()->setWindowFlag(Qt::FramelessWindowHint, style == bsNone);
}

TWindowState TForm::WindowState() const
{
    if (!Widget())
        return wsNormal;
    const Qt::WindowStates state = Widget()->windowState();
    // Minimized is checked first, so a window that is both minimized and maximized reports
    // wsMinimized.
    if (state & Qt::WindowMinimized)
        return wsMinimized;
    if (state & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState state)
{
    if (!Widget())
        return;
    // The whole state is replaced, so wsNormal clears both minimized and maximized.
    Widget()->setWindowState(state == wsMinimized   ? Qt::WindowMinimized
                             : state == wsMaximized ? Qt::WindowMaximized
                                                    : Qt::WindowNoState);
}

void TForm::SetModalResult(int result)
{
    m_modalResult = result;
    // Only a modal form with a running loop closes on a result; mrNone or a non-modal form only
    // stores the value.
    if (m_modal && result != mrNone && m_modalLoop) {
        TCloseAction action = caHide;
        DoClose(action);
        // caNone vetoes the close: the result returns to mrNone and the loop keeps running.
        if (action == caNone) {
            m_modalResult = mrNone;
            return;
        }
        // caFree is only recorded here and the form is released after the loop returns, so it is
        // not deleted inside its own exec; caHide and caMinimize just end the loop.
        m_releaseAfterModal = action == caFree;
        m_modalLoop->exit(result);
    }
}

void TForm::PlaceOnScreen()
{
    QWidget* window = Widget();
    // The window's rectangle is centred on the target: a 320x240 form has rect().center()
    // (159,119), so with an available-area centre of (960,520) it moves to (801,401). Other
    // positions keep the bounds as set.
    if (m_position == poScreenCenter) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    } else if (m_position == poOwnerFormCenter) {
        // This needs an owner that is a form with a widget; otherwise the window stays where it
        // is.
        if (auto* ownerForm = qobject_cast<TForm*>(Owner()); ownerForm && ownerForm->Widget())
            window->move(ownerForm->Widget()->geometry().center() - window->rect().center());
    }
}

void TForm::Show()
{
    if (!Widget())
        return;
    const bool wasVisible = Visible();
    // Only a change from hidden to visible fires OnShow and places the window; placing after
    // OnShow centres on any size that handler set.
    if (!wasVisible) {
        TControl::SetVisible(true);
        DoShow();
        PlaceOnScreen();
    }
    Widget()->show();
    Widget()->raise();
    Widget()->activateWindow();
    // A minimized form is restored so that showing it brings it into view.
    if (WindowState() == wsMinimized)
        SetWindowState(wsNormal);
    // The search is depth first in ControlList order; a control with children is searched, not
    // chosen, and a childless one must be a tab stop.
    if (!m_activeControl) {
        // The first control that can take the focus, in tab order.
        std::function<TWinControl*(TWinControl*)> first = [&](TWinControl* parent) -> TWinControl* {
            for (TControl* c : parent->ControlList()) {
                auto* win = qobject_cast<TWinControl*>(c);
                if (!win || !win->CanFocus())
                    continue;
                if (win->ControlCount() == 0 && win->TabStop())
                    return win;
                if (TWinControl* inner = first(win))
                    return inner;
            }
            return nullptr;
        };
        if (TWinControl* control = first(this))
            control->SetFocus();
    }
}

void TForm::Hide()
{
    // A hidden or widgetless form returns here, so OnHide fires once per change from visible to
    // hidden, after the widget is hidden.
    if (!Widget() || !Visible())
        return;
    TControl::SetVisible(false);
    Widget()->hide();
    DoHide();
}

bool TForm::CloseQuery()
{
    // With no handler the form may close.
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close()
{
    // OnCloseQuery is not asked on this path; OnClose runs inside SetModalResult.
    if (m_modal) {
        if (m_modalResult == mrNone)
            SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    DoClose(action);
    switch (action) {
    case caNone: break;
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree:
        // The window disappears at once; the form itself is deleted on a later pass of the event
        // loop.
        Hide();
        Release();
        break;
    }
}

void TForm::WindowCloseRequested()
{
    Close();
}

int TForm::ShowModal()
{
    QPointer<TForm> guard(this);
    const int result = Dialogs().ShowModal(*this);
    return guard ? result : result;
}

int TForm::RunModalLoop()
{
    QPointer<TForm> guard(this);
    // The state is reset before showing, so a result left from an earlier run cannot end this one
    // early.
    m_modalResult = mrNone;
    m_releaseAfterModal = false;
    m_modal = true;
    Widget()->setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    m_modalLoop = &loop;
    // exec returns the value given to exit: the result from SetModalResult, or 0 when the
    // destructor ends the loop.
    const int result = loop.exec();
    // A null guard means the form was deleted during the loop, and its members must not be
    // touched.
    if (!guard)
        return result;
    m_modalLoop = nullptr;
    m_modal = false;
    Hide();
    Widget()->setWindowModality(Qt::NonModal);
    if (m_releaseAfterModal)
        Release();
    // After SetModalResult(mrOk) both values are mrOk; the loop's own value is used only when no
    // result was stored.
    return m_modalResult != mrNone ? m_modalResult : result;
}

void TForm::Release()
{
    QPointer<TForm> guard(this);
    // The call is queued on qApp so it still runs after the form is gone, and the QPointer then
    // yields null; a second Release also finds null.
    QMetaObject::invokeMethod(
        qApp, [guard] { delete guard.data(); }, Qt::QueuedConnection);
}

void TForm::Post(std::function<void()> fn)
{
    // The form is the context object, so if it is deleted first the queued call is dropped and fn
    // never runs.
    QMetaObject::invokeMethod(
        this, [this, fn = std::move(fn)] { Guarded(this, fn); }, Qt::QueuedConnection);
}

int TForm::SendMessage(int message, TObject* param)
{
    return HandleMessage(message, param);
}

int TForm::HandleMessage(int message, TObject* param)
{
    return OnMessage ? OnMessage(message, param) : 0;
}

void TForm::TrackFocus(TWinControl* control)
{
    if (IsDestroying())
        return;
    // m_activeGuard drops to null when the active control is deleted, which then counts as no
    // active control, so a freed control is never compared or walked.
    TWinControl* current = m_activeGuard ? m_activeControl : nullptr;
    if (control == current)
        return;
    // While exits run, the focus still belongs to the control being left.
    TWinControl* old = m_leaving ? m_leaving.data() : current;
    // The new control is recorded before any exit runs; focus sent back to m_leaving during its
    // exits ends at the check below with no events.
    m_activeControl = control;
    m_activeGuard = control;
    // A handler that moves the focus again calls this anew and bumps the counter, and the loops
    // below compare it to stop the older move.
    ++m_focusMoves;
    if (control == old)
        return;
    // The controls left (innermost first) and the controls reached
    // (outermost first), below their nearest common container.
    std::vector<TWinControl*> left;
    // Moving from Edit1 in Panel1 to Edit2 in Panel2 gives left [Edit1, Panel1] and, once
    // reversed, reached [Panel2, Edit2]; a panel holding both controls is in neither list.
    for (TWinControl* c = old; c && c != this; c = c->Parent())
        if (!control || !c->ContainsControl(control))
            left.push_back(c);
    std::vector<TWinControl*> reached;
    for (TWinControl* c = control; c && c != this; c = c->Parent())
        if (!old || !c->ContainsControl(old))
            reached.push_back(c);
    std::reverse(reached.begin(), reached.end());
    QPointer<TForm> guard(this);
    const unsigned move = m_focusMoves;
    // The outer m_leaving is saved so that a nested move restores it once its exits end.
    const QPointer<TWinControl> outerLeaving = m_leaving;
    m_leaving = old;
    for (TWinControl* c : left) {
        c->DoExit();
        if (!guard)
            return;
        if (m_focusMoves != move)
            break;
    }
    // After an exit moved the focus, the older move returns here without ActiveControlChanged or
    // entries.
    m_leaving = outerLeaving;
    if (m_focusMoves != move)
        return;
    ActiveControlChanged(control);
    if (!guard || m_focusMoves != move)
        return;
    for (TWinControl* c : reached) {
        c->DoEnter();
        if (!guard || m_focusMoves != move)
            return;
    }
}

bool TForm::DialogKey(Word key, TControl* from)
{
    // Hidden or disabled controls are skipped with their children; the first other control that
    // wants the key is clicked, and the search stops.
    std::function<bool(TWinControl*)> walk = [&](TWinControl* parent) {
        for (TControl* c : parent->ControlList()) {
            if (!c->Visible() || !c->Enabled())
                continue;
            if (c != from && c->WantsDialogKey(key, from)) {
                c->Click();
                return true;
            }
            if (auto* win = qobject_cast<TWinControl*>(c); win && walk(win))
                return true;
        }
        return false;
    };
    return walk(this);
}

bool TForm::DialogChar(QChar c)
{
    // Only visibility is checked here, not enabled state; each control is asked before its
    // children.
    std::function<bool(TWinControl*)> walk = [&](TWinControl* parent) {
        for (TControl* control : parent->ControlList()) {
            if (!control->Visible())
                continue;
            if (control->DialogChar(c))
                return true;
            if (auto* win = qobject_cast<TWinControl*>(control); win && walk(win))
                return true;
        }
        return false;
    };
    return walk(this);
}

void TForm::BoundsChanged()
{
    // The base class handles the bounds first, then OnResize fires.
    TWinControl::BoundsChanged();
    if (OnResize)
        OnResize(this);
}

} // namespace qv
