#include "platform/vcl/Edit.h"

#include <QLineEdit>

namespace qv {

TEdit::TEdit(TComponent* owner) : TWinControl(owner)
{
    Init(new QLineEdit);
}

TEdit::TEdit(TComponent* owner, QLineEdit* widget) : TWinControl(owner)
{
    Init(widget);
}

void TEdit::Init(QLineEdit* widget)
{
    SetWidget(widget);
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
    QObject::connect(widget, &QLineEdit::textChanged, this, [this] {
        if (!m_changeSuppressed)
            Change();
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
        LineEdit()->setText(text);
}

void TEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

int TEdit::MaxLength() const
{
    const int length = LineEdit()->maxLength();
    return length == 32767 ? 0 : length;
}

void TEdit::SetMaxLength(int length)
{
    LineEdit()->setMaxLength(length > 0 ? length : 32767);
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
    LineEdit()->setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

void TEdit::SelectAll()
{
    LineEdit()->selectAll();
}

} // namespace qv
