#pragma once

#include "platform/vcl/WinControl.h"

#include <functional>

class QEventLoop;

namespace qv {

// A top-level window holding controls, as the class library's form: shown
// and hidden, closed with a close action, run modally with a modal result,
// with key preview, an active control, and a queue of posted requests.
//
// Derived forms add their controls in their constructors; whoever creates a
// form calls AfterConstruction() once the constructor has returned (CreateForm
// does both), which runs the creation hooks over the finished component tree.
class QV_VCL_EXPORT TForm : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(qv::TWinControl* ActiveControl READ ActiveControl WRITE SetActiveControl)
    Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)
    Q_PROPERTY(qv::Vcl::TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(qv::Vcl::TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(qv::Vcl::TWindowState WindowState READ WindowState WRITE SetWindowState)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)

public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Runs the creation hooks (DoCreate, then OnCreate); call once.
    void AfterConstruction();
    // Runs the destroy hooks (DoDestroy, then OnDestroy) while the whole
    // object still exists: a form class whose OnDestroy reads its own state
    // calls this first in its destructor. Runs once; ~TForm runs it otherwise.
    void BeforeDestruction();

    QString GetText() const override;
    void SetText(const QString& text) override;
    void SetVisible(bool visible) override;

    TWinControl* ActiveControl() const { return m_activeControl; }
    void SetActiveControl(TWinControl* control);
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool keyPreview) { m_keyPreview = keyPreview; }
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition position) { m_position = position; }
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result);
    int ClientWidth() const { return Width(); }
    void SetClientWidth(int width) { SetWidth(width); }
    int ClientHeight() const { return Height(); }
    void SetClientHeight(int height) { SetHeight(height); }

    void Show();
    void Hide();
    // Asks OnCloseQuery, then OnClose with the close action (hide by
    // default); a modal form only sets its modal result to cancel.
    void Close();
    // Shows the form modally through the dialog service and returns its
    // modal result; a form closed with caFree is released afterwards.
    int ShowModal();
    bool IsModal() const { return m_modal; }
    // The production modal loop (used by the default dialog service).
    int RunModalLoop();
    // Frees the form once the current call has returned.
    void Release();

    // Runs fn on the form's queue once the current call has returned; nothing
    // runs when the form is freed first.
    void Post(std::function<void()> fn);
    void PostClose() { Post([this] { Close(); }); }
    // Delivers a message synchronously (the lookup request, WM_USER + 10).
    int SendMessage(int message, TObject* param);

    // The focus moved to the control: exits of the controls left and
    // entries of the controls reached, innermost first on the way out. An
    // exit that sends the focus elsewhere ends the move: the controls not
    // yet reached are not entered, and focus sent back to the control being
    // left keeps it there without a new exit or entry.
    void TrackFocus(TWinControl* control);
    // Counts the focus moves tracked, so that a caller can tell whether
    // moving the platform's focus was tracked already.
    unsigned FocusMoves() const { return m_focusMoves; }
    // Key preview and the dialog keys, called from the focused control.
    void PreviewKeyDown(Word& key, TShiftState shift) { KeyDown(key, shift); }
    void PreviewKeyPress(QChar& key) { KeyPress(key); }
    virtual bool DialogKey(Word key, TControl* from);
    // Offers an accelerator character to the controls of the form.
    bool DialogChar(QChar c) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnResize;
    // Messages the form does not handle itself; returns the result.
    std::function<int(int message, TObject* param)> OnMessage;

    static constexpr int WM_LOOKUP_REQUEST = WM_USER + 10;

protected:
    // Hooks in call order; an override calls the inherited one first.
    virtual void DoCreate();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void DoDestroy();
    virtual int HandleMessage(int message, TObject* param);
    // The focus has moved to control (null: to no control of the form),
    // once the controls left have passed their exit checks.
    virtual void ActiveControlChanged(TWinControl* control) { Q_UNUSED(control); }
    void BoundsChanged() override;
    bool HandlesKeys() const override { return false; }

private:
    friend class FormWindow;
    void WindowCloseRequested();
    void PlaceOnScreen();
    bool CloseQuery();

    TWinControl* m_activeControl = nullptr;
    QPointer<TWinControl> m_activeGuard;
    // The control whose exits run while the focus moves away from it.
    QPointer<TWinControl> m_leaving;
    unsigned m_focusMoves = 0;
    bool m_keyPreview = false;
    TPosition m_position = poDesigned;
    TFormBorderStyle m_borderStyle = bsSizeable;
    int m_modalResult = mrNone;
    bool m_modal = false;
    bool m_releaseAfterModal = false;
    bool m_created = false;
    bool m_destroyed = false;
    QEventLoop* m_modalLoop = nullptr;
};

// Creates a form and runs its creation hooks.
template <typename F, typename... Args>
F* CreateForm(Args&&... args)
{
    F* form = new F(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}

} // namespace qv
