/*
 * Wraps a QLineEdit as a one-line edit: both constructors go through Init, which installs the
 * widget, sets default bounds and colour, attaches a TypingLimit and forwards text changes to
 * Change and OnChange.
 */
#include "platform/vcl/Edit.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/TypingLimit.h"

#include <QLineEdit>

namespace qv {

TEdit::TEdit(TComponent* owner) : TWinControl(owner)
{
    Init(new QLineEdit(BirthParent()));
}

TEdit::TEdit(TComponent* owner, QLineEdit* widget) : TWinControl(owner)
{
    // A derived control passes its own line edit so Init wires it the same way.
    Init(widget);
}

void TEdit::Init(QLineEdit* widget)
{
    SetWidget(widget);
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
    // Created once here; MaxLength and SetMaxLength use it without a check.
    m_typingLimit = new TypingLimit(widget);
    // Fires for text set by code as well as typing; derived classes set m_changeSuppressed to
    // change the text without raising Change.
    QObject::connect(widget, &QLineEdit::textChanged, this, [this] {
        Guarded(this, [&] {
            if (!m_changeSuppressed)
                Change();
        });
    });
}

QLineEdit* TEdit::LineEdit() const
{
    return static_cast<QLineEdit*>(Widget());
}

QString TEdit::GetText() const
{
    return LineEdit() ? LineEdit()->text() : QString();
}

void TEdit::SetText(const QString& text)
{
    if (LineEdit())
        TypingLimit::SetText(LineEdit(), text);
}

void TEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

int TEdit::MaxLength() const
{
    return m_typingLimit->Maximum();
}

void TEdit::SetMaxLength(int length)
{
    m_typingLimit->SetMaximum(length);
}

bool TEdit::ReadOnly() const
{
    return LineEdit()->isReadOnly();
}

void TEdit::SetReadOnly(bool readOnly)
{
    LineEdit()->setReadOnly(readOnly);
}

void TEdit::SetPasswordChar(QChar c)
{
    m_passwordChar = c;
    // Any non-null character switches to password echo, a null one back to normal; the character
    // itself is only stored.
    LineEdit()->setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

void TEdit::SelectAll()
{
    LineEdit()->selectAll();
}

} // namespace qv
