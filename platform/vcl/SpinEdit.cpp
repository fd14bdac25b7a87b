/*
 * Builds a number edit from a line edit and two arrow buttons laid out by hand inside one plain
 * widget. The text is not forced to a number while typing: Value parses and clamps it on each
 * read, and the arrows step from that value and write the result back through SetValue. Every text
 * change, typed or set, reaches Change.
 */
#include "platform/vcl/SpinEdit.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/TypingLimit.h"

#include <QLineEdit>
#include <QToolButton>

namespace qv {

TSpinEdit::TSpinEdit(TComponent* owner) : TWinControl(owner)
{
    auto* widget = new QWidget(BirthParent());
    m_editor = new QLineEdit(widget);
    auto* up = new QToolButton(widget);
    up->setArrowType(Qt::UpArrow);
    up->setFocusPolicy(Qt::NoFocus);
    auto* down = new QToolButton(widget);
    down->setArrowType(Qt::DownArrow);
    down->setFocusPolicy(Qt::NoFocus);
    m_up = up;
    m_down = down;
    // Focus given to the control goes to the line edit, and the arrows take none.
    widget->setFocusProxy(m_editor);
    SetWidget(widget);
    WatchWidget(m_editor);
    m_editor->setText(QStringLiteral("0"));
    m_typingLimit = new TypingLimit(m_editor);
    QObject::connect(m_editor, &QLineEdit::textChanged, this, [this] { Guarded(this, [this] { Change(); }); });
    QObject::connect(up, &QToolButton::clicked, this, [this] { Guarded(this, [this] { StepUp(); }); });
    QObject::connect(down, &QToolButton::clicked, this, [this] { Guarded(this, [this] { StepDown(); }); });
    SetBounds(0, 0, 121, 22);
}

QWidget* TSpinEdit::KeyTarget() const
{
    return m_editor;
}

void TSpinEdit::BoundsChanged()
{
    const int buttonWidth = 16;
    // The arrows share a 16-pixel column at the right, one above the other. At 121×22 the edit is
    // 105 wide and each arrow is 11 high; at an odd height of 21 the lower arrow gets the extra
    // pixel.
    m_editor->setGeometry(0, 0, qMax(0, Width() - buttonWidth), Height());
    m_up->setGeometry(Width() - buttonWidth, 0, buttonWidth, Height() / 2);
    m_down->setGeometry(Width() - buttonWidth, Height() / 2, buttonWidth, Height() - Height() / 2);
    TWinControl::BoundsChanged();
}

int TSpinEdit::CheckValue(int value) const
{
    // The limits apply unless both are 0. A maximum below the minimum is raised to the minimum, so
    // min 5 with max 3 always gives 5.
    if (m_max != m_min || m_max != 0)
        return qBound(m_min, value, qMax(m_min, m_max));
    return value;
}

int TSpinEdit::Value() const
{
    bool ok = false;
    // Text that is not a number counts as 0, which is then clamped like any other value.
    const int value = m_editor->text().trimmed().toInt(&ok);
    return CheckValue(ok ? value : 0);
}

void TSpinEdit::SetValue(int value)
{
    // Written through TypingLimit::SetText, so a value set by code is not cut by MaxLength.
    TypingLimit::SetText(m_editor, QString::number(CheckValue(value)));
}

QString TSpinEdit::GetText() const
{
    return m_editor->text();
}

int TSpinEdit::MaxLength() const
{
    return m_typingLimit->Maximum();
}

void TSpinEdit::SetMaxLength(int length)
{
    m_typingLimit->SetMaximum(length);
}

void TSpinEdit::SetText(const QString& text)
{
    TypingLimit::SetText(m_editor, text);
}

void TSpinEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

} // namespace qv
