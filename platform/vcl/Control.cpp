/*
 * Binds each TControl to its Qt widget. A dynamic property on the widget points back to the
 * control, and the control's event filter turns the widget's key, mouse and resize events into the
 * control's virtual methods and On events. Setters store the control's own state, then push it to
 * the widget when there is one; bounds, visibility and alignment changes ask the parent to
 * realign. ParentFont and ParentShowHint make font and hint follow the parent, and any font change
 * not passed down by the parent clears ParentFont. A key goes through the form's preview, the
 * control's handlers, then the form's dialog keys and accelerators.
 */
#include "platform/vcl/Control.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/WinControl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace qv {

namespace {
// The dynamic property in which a widget holds a pointer to its control; SetWidget writes it,
// FromWidget reads it and the destructor clears it.
const char* const kControlProperty = "qv.control";
} // namespace

Word KeyCodeOf(int qtKey)
{
    // Function keys map by offset: Key_F3 is two past Key_F1, so it gives VK_F1 + 2.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return Word(VK_F1 + (qtKey - Qt::Key_F1));
    // Letters and digits keep their Qt value, which equals the character's uppercase ASCII code
    // ('A' gives 65). Keys not listed give 0, which ProcessKey and FilterEvent treat as having no
    // key code.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return Word(qtKey);
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Shift+Tab arrives as Backtab and reports as Tab; the Shift stays in the shift state.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Minus: return 0xBD;
    default: return 0;
    }
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= ssShift;
    if (modifiers & Qt::AltModifier)
        state |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        state |= ssCtrl;
    if (buttons & Qt::LeftButton)
        state |= ssLeft;
    if (buttons & Qt::RightButton)
        state |= ssRight;
    if (buttons & Qt::MiddleButton)
        state |= ssMiddle;
    return state;
}

TControl::TControl(TComponent* owner) : TComponent(owner), m_font(new TFont(this))
{
    // Every change to the font object, from a setter or from TakeParentFont, ends in
    // FontObjectChanged.
    m_font->OnChange = [this] { FontObjectChanged(); };
}

TControl::~TControl()
{
    // The owned components are freed here, while this control's widget still exists; the later
    // call in ~TComponent then finds the list empty.
    MarkDestroying();
    DestroyComponents();
    if (m_parent)
        m_parent->RemoveControl(this);
    m_parent = nullptr;
    if (m_widget) {
        // The filter and the back-pointer go before the delete, so the widget's teardown calls
        // into this control no more and FromWidget cannot find it.
        m_widget->removeEventFilter(this);
        m_widget->setProperty(kControlProperty, QVariant());
        // m_widget is a QPointer, so a widget already deleted by a parent widget reads as null and
        // is skipped.
        delete m_widget.data();
    }
}

TControl* TControl::FromWidget(const QWidget* widget)
{
    // Walking up the parents lets an inner widget, such as a combo box's edit, resolve to the
    // control it belongs to.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kControlProperty);
        if (value.isValid())
            return static_cast<TControl*>(value.value<void*>());
    }
    return nullptr;
}

void TControl::SetWidget(QWidget* widget)
{
    m_widget = widget;
    widget->setProperty(kControlProperty, QVariant::fromValue<void*>(this));
    widget->installEventFilter(this);
    // A control that keeps its parent's font takes it from the parent's
    // widget once it has a parent; setting it here as well made every new
    // widget lay its font out twice.
    if (!m_parentFont)
        widget->setFont(m_font->ToQFont());
    // The widget stays hidden until SetParent shows it as m_visible says.
    widget->hide();
    // Until it has a parent, the widget waits hidden in its owner's window.
    if (QWidget* birthPlace = BirthParent(); birthPlace && widget->parentWidget() != birthPlace)
        widget->setParent(birthPlace);
}

QWidget* TControl::BirthParent() const
{
    auto* owner = dynamic_cast<TWinControl*>(Owner());
    // Controls whose owner is not a windowed control also get null, and their widget has no parent
    // widget until SetParent.
    if (!owner || inherits("qv::TForm"))
        return nullptr;
    return owner->ClientWidget();
}

void TControl::WatchWidget(QWidget* inner)
{
    inner->installEventFilter(this);
}

void TControl::SetParent(TWinControl* parent)
{
    // The same parent again changes nothing, so neither Realign nor ParentChanged runs.
    if (parent == m_parent)
        return;
    if (m_parent)
        m_parent->RemoveControl(this);
    m_parent = parent;
    if (m_widget) {
        // The geometry is saved and restored around setParent so the control keeps its bounds in
        // the new parent's client area; setParent also hides the widget, so visibility is restored
        // from m_visible, and only when there is a parent.
        const QRect geometry = m_widget->geometry();
        m_widget->setParent(parent ? parent->ClientWidget() : nullptr);
        m_widget->setGeometry(geometry);
        if (parent)
            m_widget->setVisible(m_visible);
    }
    if (parent) {
        // The control joins the parent's list before the realign below, so that realign includes
        // it.
        parent->InsertControl(this);
        if (m_parentFont)
            TakeParentFont();
        ApplyHint();
        if (m_align != alNone)
            parent->Realign();
    }
    ParentChanged();
}

TForm* TControl::ParentForm() const
{
    const TControl* control = this;
    while (control->m_parent)
        control = control->m_parent;
    // The topmost parent is the form; qobject_cast gives null when it is not one, as for a control
    // not yet placed on a form.
    return qobject_cast<TForm*>(const_cast<TControl*>(control));
}

int TControl::Left() const
{
    // Without a widget, each of the four bounds reads as 0.
    return m_widget ? m_widget->x() : 0;
}

int TControl::Top() const
{
    return m_widget ? m_widget->y() : 0;
}

int TControl::Width() const
{
    return m_widget ? m_widget->width() : 0;
}

int TControl::Height() const
{
    return m_widget ? m_widget->height() : 0;
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (!m_widget)
        return;
    // Bounds come from forms and language files as written: keep them within
    // what a widget can take, so no edge is computed past the int range.
    const auto within = [](int value, int least) { return std::clamp(value, least, QWIDGETSIZE_MAX); };
    // Example: a width of -5 becomes 0, and a left of INT_MIN becomes -QWIDGETSIZE_MAX.
    const QRect bounds(within(left, -QWIDGETSIZE_MAX), within(top, -QWIDGETSIZE_MAX), within(width, 0),
                       within(height, 0));
    // Unchanged bounds return here, so neither BoundsChanged nor the parent's Realign runs for
    // them.
    if (bounds == m_widget->geometry())
        return;
    m_widget->setGeometry(bounds);
    BoundsChanged();
    if (m_parent && m_align != alNone)
        m_parent->Realign();
}

QPoint TControl::MapTo(const TControl* other, QPoint point) const
{
    if (!m_widget || !other || !other->m_widget)
        return point;
    // Both points are mapped into their own window's coordinates and subtracted. Example: (5,5) in
    // a widget at (10,20) of the window, and another widget at (0,10), gives (15,25) minus (0,10),
    // that is (15,15).
    return m_widget->mapTo(m_widget->window(), point) - other->m_widget->mapTo(other->m_widget->window(), QPoint());
}

void TControl::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    // Without a parent the widget stays hidden; SetParent applies m_visible when the control gets
    // one.
    if (m_widget && m_parent)
        m_widget->setVisible(visible);
    VisibleChanged();
    if (m_parent && m_align != alNone)
        m_parent->Realign();
}

bool TControl::Showing() const
{
    // Example: a visible button on a hidden panel is not showing.
    for (const TControl* control = this; control; control = control->m_parent)
        if (!control->m_visible)
            return false;
    return true;
}

void TControl::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (m_widget)
        m_widget->setEnabled(enabled);
    EnabledChanged();
}

void TControl::SetColor(TColor color)
{
    // Marks that a colour was given explicitly, even one equal to the current colour.
    m_colorSet = true;
    if (color == m_color)
        return;
    m_color = color;
    ColorChanged();
}

void TControl::SetCursor(TCursor cursor)
{
    m_cursor = cursor;
    if (!m_widget)
        return;
    static const std::pair<TCursor, Qt::CursorShape> shapes[] = {
        {crNone, Qt::BlankCursor},         {crArrow, Qt::ArrowCursor},       {crCross, Qt::CrossCursor},
        {crIBeam, Qt::IBeamCursor},        {crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor},
        {crSizeNWSE, Qt::SizeFDiagCursor}, {crSizeWE, Qt::SizeHorCursor},    {crUpArrow, Qt::UpArrowCursor},
        {crHourGlass, Qt::WaitCursor},     {crNo, Qt::ForbiddenCursor},      {crAppStart, Qt::BusyCursor},
        {crHelp, Qt::WhatsThisCursor},     {crHandPoint, Qt::PointingHandCursor}, {crSizeAll, Qt::SizeAllCursor}};
    // Cursors not in the table, crDefault among them, unset the widget's cursor, so it takes its
    // parent widget's.
    for (const auto& [number, shape] : shapes)
        if (number == cursor) {
            m_widget->setCursor(shape);
            return;
        }
    m_widget->unsetCursor();
}

void TControl::ColorChanged()
{
    if (!m_widget)
        return;
    QPalette palette = m_widget->palette();
    palette.setColor(m_widget->backgroundRole(), ColorToQColor(m_color));
    m_widget->setPalette(palette);
    // Without auto-fill the background role of the palette is not painted.
    m_widget->setAutoFillBackground(true);
}

void TControl::SetParentFont(bool parentFont)
{
    m_parentFont = parentFont;
    if (parentFont)
        TakeParentFont();
}

void TControl::TakeParentFont()
{
    if (!m_parent)
        return;
    m_takingParentFont = true;
    // Assign fires the font's OnChange and so FontObjectChanged; the flag tells it that the change
    // came from the parent.
    m_font->Assign(*m_parent->Font());
    m_takingParentFont = false;
}

void TControl::FontObjectChanged()
{
    // Any other change means the control now has a font of its own, so it stops following its
    // parent.
    if (!m_takingParentFont)
        m_parentFont = false;
    if (m_widget) {
        // A control that keeps its parent's font lets its widget inherit it
        // from the parent's widget: a font change then travels down the
        // tree once, where setting it on every widget of a form made each
        // set travel down again below it.
        if (m_parentFont && m_parent && m_widget->parentWidget()) {
            // An empty QFont sets no font property, so a widget given a font of its own earlier
            // inherits from its parent widget again.
            if (m_widget->testAttribute(Qt::WA_SetFont))
                m_widget->setFont(QFont());
        } else {
            m_widget->setFont(m_font->ToQFont());
        }
        // Only a font colour other than clWindowText goes into the palette, in all three text
        // roles, so labels, edits and buttons all show it.
        if (m_font->Color() != clWindowText) {
            QPalette palette = m_widget->palette();
            palette.setColor(QPalette::WindowText, ColorToQColor(m_font->Color()));
            palette.setColor(QPalette::Text, ColorToQColor(m_font->Color()));
            palette.setColor(QPalette::ButtonText, ColorToQColor(m_font->Color()));
            m_widget->setPalette(palette);
        }
    }
    FontChanged();
}

void TControl::SetHint(const QString& hint)
{
    m_hint = hint;
    ApplyHint();
}

bool TControl::ShowHint() const
{
    // Follows the parent chain: a button with ParentShowHint on a panel whose ShowHint is true
    // shows hints whatever its own m_showHint.
    if (m_parentShowHint && m_parent)
        return m_parent->ShowHint();
    return m_showHint;
}

void TControl::SetShowHint(bool showHint)
{
    m_showHint = showHint;
    // Setting ShowHint explicitly cuts the link to the parent's value.
    m_parentShowHint = false;
    ShowHintChanged();
}

void TControl::SetParentShowHint(bool parentShowHint)
{
    m_parentShowHint = parentShowHint;
    ShowHintChanged();
}

void TControl::ShowHintChanged()
{
    ApplyHint();
}

void TControl::ApplyHint()
{
    // With hints off the tooltip is set empty, which shows none.
    if (m_widget)
        m_widget->setToolTip(ShowHint() ? m_hint : QString());
}

void TControl::SetAlign(TAlign align)
{
    if (align == m_align)
        return;
    m_align = align;
    if (m_parent)
        m_parent->Realign();
}

void TControl::SetText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    TextChanged();
}

void TControl::Click()
{
    // Once destruction has begun, OnClick is not called.
    if (OnClick && !IsDestroying())
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick && !IsDestroying())
        OnDblClick(this);
}

void TControl::Repaint()
{
    if (m_widget)
        m_widget->update();
}

void TControl::BringToFront()
{
    if (m_widget)
        m_widget->raise();
}

void TControl::SendToBack()
{
    if (m_widget)
        m_widget->lower();
}

void TControl::KeyDown(Word& key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TControl::KeyPress(QChar& key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TControl::KeyUp(Word& key, TShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

bool TControl::ProcessKey(Word key, TShiftState shift, QChar ch)
{
    TForm* form = ParentForm();
    // The form gets no preview of its own keys, so they are not handled twice.
    const bool preview = form && form != this && form->KeyPreview();
    // A handler consumes a key by setting it to 0, or a character by setting it to null; each
    // stage checks this and stops the chain. A key code of 0 skips the key stages entirely.
    if (key != 0) {
        if (preview) {
            form->PreviewKeyDown(key, shift);
            if (key == 0)
                return true;
        }
        KeyDown(key, shift);
        if (key == 0)
            return true;
    }
    if (!ch.isNull()) {
        if (preview) {
            form->PreviewKeyPress(ch);
            if (ch.isNull())
                return true;
        }
        KeyPress(ch);
        if (ch.isNull())
            return true;
    }
    // Esc and Enter reach the form's DialogKey only when no handler consumed them.
    if (form && (key == VK_ESCAPE || key == VK_RETURN) && form->DialogKey(key, this))
        return true;
    // Example: Alt+S gives key 'S' and ssAlt, so the form's DialogChar is asked with 'S'. Only
    // letters and digits qualify.
    if (form && (shift & ssAlt) && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) &&
        form->DialogChar(QChar(key)))
        return true;
    return false;
}

bool TControl::HandleMouse(QWidget* watched, QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Events from a watched inner widget are mapped into the control widget's coordinates.
    const QPoint pos = watched == m_widget ? mouse->position().toPoint()
                                           : watched->mapTo(m_widget, mouse->position().toPoint());
    const TShiftState shift = ShiftStateOf(mouse->modifiers(), mouse->buttons());
    const TMouseButton button = mouse->button() == Qt::RightButton    ? mbRight
                                : mouse->button() == Qt::MiddleButton ? mbMiddle
                                                                      : mbLeft;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A release clicks only after a left press on this widget and only inside the widget's
        // rectangle, so a press that is dragged off and released outside does not click.
        m_pressed = mouse->button() == Qt::LeftButton;
        MouseDown(button, shift, pos.x(), pos.y());
        break;
    case QEvent::MouseMove:
        MouseMove(shift, pos.x(), pos.y());
        break;
    case QEvent::MouseButtonRelease:
        MouseUp(button, shift, pos.x(), pos.y());
        if (ClicksOnMouseRelease() && m_pressed && mouse->button() == Qt::LeftButton &&
            m_widget->rect().contains(pos))
            Click();
        m_pressed = false;
        break;
    case QEvent::MouseButtonDblClick:
        DblClick();
        break;
    default:
        break;
    }
    // Passive controls keep mouse events from travelling on to their parent,
    // which would report them a second time.
    return ClicksOnMouseRelease();
}

bool TControl::KeyBelongsToAnotherControl(const QObject* watched) const
{
    // A key that the focused control's widget leaves unused travels on to
    // the parent widgets; it was that control's key, not its containers'.
    QWidget* focus = QApplication::focusWidget();
    // With nothing focused, or the focus on the watched widget itself, the key is this control's.
    if (!focus || focus == watched)
        return false;
    const TControl* owner = FromWidget(focus);
    // A focused widget of a control that does not handle keys, such as a container, does not claim
    // the key.
    return owner && owner != this && owner->HandlesKeys();
}

bool TControl::eventFilter(QObject* watched, QEvent* event)
{
    // Once destroying, or when the widget is gone, events pass through untouched.
    if (IsDestroying() || !m_widget)
        return false;
    return Guarded(this, false, [&] { return FilterEvent(watched, event); });
}

bool TControl::FilterEvent(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Only the key target counts: in an editable combo box the key reaches the edit and then
        // the combo box, and is processed once, for the edit.
        if (!HandlesKeys() || watched != KeyTarget() || KeyBelongsToAnotherControl(watched))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        QChar ch;
        // Only printable characters, carriage return and the two control characters listed become
        // a character; other keys carry only a key code.
        if (!text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\r') ||
                                text.at(0) == QChar(27) || text.at(0) == QChar(8)))
            ch = text.at(0);
        // Return and Enter both give character 13, whatever text Qt reported for them.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            ch = QChar(13);
        return ProcessKey(KeyCodeOf(key->key()), ShiftStateOf(key->modifiers()), ch);
    }
    case QEvent::KeyRelease: {
        if (!HandlesKeys() || watched != KeyTarget() || KeyBelongsToAnotherControl(watched))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        Word code = KeyCodeOf(key->key());
        if (code != 0)
            KeyUp(code, ShiftStateOf(key->modifiers()));
        // A release is consumed only when a KeyUp handler set the key to 0; keys with no key code
        // pass on.
        return code == 0 && KeyCodeOf(key->key()) != 0;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return HandleMouse(static_cast<QWidget*>(watched), event);
    case QEvent::Resize:
    case QEvent::Move:
        // Our own SetBounds has already reported the change; only a user's
        // resizing of a window arrives here first.
        if (watched == m_widget && event->spontaneous())
            BoundsChanged();
        return false;
    default:
        return false;
    }
}

} // namespace qv
