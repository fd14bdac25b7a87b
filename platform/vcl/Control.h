#pragma once

#include "platform/vcl/Component.h"
#include "platform/vcl/Font.h"

#include <QPointer>
#include <QWidget>

namespace qv {

class TWinControl;
class TForm;

// A visual component over a Qt widget: position and size in pixels relative
// to its parent's client area, visibility and enabled flags of its own (not
// the effective state of the widget), colour, font, hint, and the events
// forms hook by name.
//
// Subclasses create their widget in the constructor and hand it over with
// SetWidget; the control then owns it (a parent widget may delete it first,
// which the control notices).
class QV_VCL_EXPORT TControl : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int Cursor READ Cursor WRITE SetCursor)
    Q_PROPERTY(qv::TFont* Font READ Font)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(bool ParentShowHint READ ParentShowHint WRITE SetParentShowHint)
    Q_PROPERTY(qv::Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(qv::TComponent* PopupMenu READ PopupMenu WRITE SetPopupMenu)

public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    QWidget* Widget() const { return m_widget; }
    // The control a widget belongs to: the widget's own, or the nearest one up
    // its parent chain.
    static TControl* FromWidget(const QWidget* widget);

    TWinControl* Parent() const { return m_parent; }
    virtual void SetParent(TWinControl* parent);
    // The form the control stands on (itself for a form).
    TForm* ParentForm() const;

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
    void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    virtual void SetBounds(int left, int top, int width, int height);
    QRect BoundsRect() const { return QRect(Left(), Top(), Width(), Height()); }
    QRect ClientRect() const { return QRect(0, 0, Width(), Height()); }
    // A point of this control's client area in the client coordinates of another.
    QPoint MapTo(const TControl* other, QPoint point) const;

    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible itself and every parent up to the form.
    bool Showing() const;
    bool Enabled() const { return m_enabled; }
    virtual void SetEnabled(bool enabled);

    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);
    TFont* Font() const { return m_font; }
    bool ParentFont() const { return m_parentFont; }
    void SetParentFont(bool parentFont);
    QString Hint() const { return m_hint; }
    void SetHint(const QString& hint);
    bool ShowHint() const;
    void SetShowHint(bool showHint);
    bool ParentShowHint() const { return m_parentShowHint; }
    void SetParentShowHint(bool parentShowHint);
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign align);
    TComponent* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TComponent* menu) { m_popupMenu = menu; }

    // Caption and Text are one value, published under the name that fits.
    virtual QString GetText() const { return m_text; }
    virtual void SetText(const QString& text);
    QString Caption() const { return GetText(); }
    void SetCaption(const QString& caption) { SetText(caption); }

    // Simulated user actions and the class library's notifications.
    virtual void Click();
    virtual void DblClick();
    void Repaint();
    void BringToFront();
    void SendToBack();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TStartDragEvent OnStartDrag;
    TEndDragEvent OnEndDrag;

    // Key handling as a focused control does it: key preview of the form,
    // OnKeyDown, OnKeyPress, then the form's dialog keys (Esc, Enter).
    // Returns whether the key was consumed. Used by the event filter and by
    // scripted runs.
    bool ProcessKey(Word key, TShiftState shift, QChar ch);
    // Whether the control answers a dialog key (Esc for a cancel button,
    // Enter for a default button) pressed in another control.
    virtual bool WantsDialogKey(Word key, const TControl* from) const { return false; }
    // An accelerator character (Alt and a letter) pressed anywhere on the
    // form; returns whether the control took it.
    virtual bool DialogChar(QChar c) { return false; }

protected:
    // Hands the widget to the control: the control owns it from now on.
    void SetWidget(QWidget* widget);
    // Also watches an inner widget (the edit of a combo box) for events.
    void WatchWidget(QWidget* inner);
    // The widget key events are taken from (an inner edit where there is one).
    // Where a control's widget is made and waits, hidden, until the control
    // has a parent: its owner's window. A widget made there has the owner's
    // font from the start, so that taking its place under its parent (whose
    // font is nearly always the same) sends it no font change; a combo box
    // builds its whole drop-down on one. Null for forms and unowned controls.
    QWidget* BirthParent() const;
    virtual QWidget* KeyTarget() const { return m_widget; }
    // Whether key events that reach the widget are this control's own (false
    // for containers, which only see keys their children ignored).
    virtual bool HandlesKeys() const { return true; }
    // Containers and labels click on release of the left button; buttons
    // click through their widget's own signal.
    virtual bool ClicksOnMouseRelease() const { return false; }

    virtual void BoundsChanged() {}
    virtual void EnabledChanged() {}
    virtual void FontChanged() {}
    virtual void ColorChanged();
    virtual void TextChanged() {}
    virtual void VisibleChanged() {}
    virtual void ParentChanged() {}
    virtual void ShowHintChanged();

    virtual void KeyDown(Word& key, TShiftState shift);
    virtual void KeyPress(QChar& key);
    virtual void KeyUp(Word& key, TShiftState shift);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The key, mouse and size events of the widget, turned into the control's events.
    bool FilterEvent(QObject* watched, QEvent* event);
    // True for a key event that reached this control's widget only because
    // the focused control left it unused.
    bool KeyBelongsToAnotherControl(const QObject* watched) const;

    // Set by the parent when it passes its font down.
    void TakeParentFont();
    bool m_colorSet = false;

private:
    friend class TWinControl;
    void FontObjectChanged();
    void ApplyHint();
    bool HandleMouse(QWidget* watched, QEvent* event);

    QPointer<QWidget> m_widget;
    TWinControl* m_parent = nullptr;
    TFont* m_font;
    bool m_visible = true;
    bool m_enabled = true;
    TColor m_color = clBtnFace;
    TCursor m_cursor = crDefault;
    bool m_parentFont = true;
    bool m_takingParentFont = false;
    QString m_hint;
    bool m_showHint = false;
    bool m_parentShowHint = true;
    TAlign m_align = alNone;
    TComponent* m_popupMenu = nullptr;
    QString m_text;
    bool m_pressed = false;
};

// The class library's key code for a Qt key (0 when it has none), and the
// shift state of Qt modifiers.
QV_VCL_EXPORT Word KeyCodeOf(int qtKey);
QV_VCL_EXPORT TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {});

} // namespace qv
