/*
 * Wraps a platform radio button and paints its caption area itself, while the checked state lives
 * in the control. A click first restores the widget to the stored state and then checks through
 * SetChecked, which unchecks the sibling buttons and raises Click. The caption's left edge comes
 * from CaptionOffset for the font size.
 */
#include "controls/QvRadioButton.h"

#include "platform/vcl/Application.h"

#include "platform/vcl/Graphics.h"

#include <QPainter>
#include <QRadioButton>

namespace qv {

namespace {
// The platform's radio button, with the caption area painted over by the
// control (same look whatever the style's text metrics).
class RadioWidget : public QRadioButton
{
public:
    RadioWidget(TQvRadioButton* owner, QWidget* parent) : QRadioButton(parent), m_owner(owner)
    {
        setAutoExclusive(false);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QRadioButton::paintEvent(event);
        QPainter painter(this);
        if (m_owner)
            m_owner->PaintCaption(painter);
    }

private:
    QPointer<TQvRadioButton> m_owner;
};
} // namespace

TQvRadioButton::TQvRadioButton(TComponent* owner) : TWinControl(owner)
{
    auto* button = new RadioWidget(this, BirthParent());
    SetWidget(button);
    SetBounds(0, 0, 113, 17);
    SetTabStop(false);
    // The widget's own toggle is undone first, so SetChecked sees a change only when the button
    // was unchecked. A click on a button that is already checked does nothing.
    QObject::connect(button, &QRadioButton::clicked, this, [this] {
        Guarded(this, [this] {
            static_cast<QRadioButton*>(Widget())->setChecked(m_checked);
            SetChecked(true);
        });
    });
}

int TQvRadioButton::CaptionOffset(int points)
{
    // The offset steps with the font size: 12 points gives 19, and any size below 1 or above 80
    // gives 44.
    if (points >= 1 && points <= 8) return 17;
    if (points <= 15 && points >= 9) return 19;
    if (points <= 17 && points >= 16) return 20;
    if (points <= 23 && points >= 18) return 21;
    if (points <= 29 && points >= 24) return 23;
    if (points <= 35 && points >= 30) return 25;
    if (points <= 41 && points >= 36) return 27;
    if (points <= 43 && points >= 42) return 29;
    if (points <= 60 && points >= 44) return 31;
    if (points <= 80 && points >= 61) return 39;
    return 44;
}

void TQvRadioButton::SetChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    SetTabStop(checked);
    static_cast<QRadioButton*>(Widget())->setChecked(checked);
    if (!checked)
        return;
    // Unchecking the others calls SetChecked(false), which returns before reaching this loop, so
    // the calls go only one level deep.
    if (Parent())
        for (TControl* sibling : Parent()->ControlList())
            if (auto* other = qobject_cast<TQvRadioButton*>(sibling); other && other != this)
                other->SetChecked(false);
    // Click is raised only when the button becomes checked, never when it is unchecked.
    if (!m_clicksDisabled)
        Click();
}

void TQvRadioButton::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    Repaint();
}

void TQvRadioButton::TextChanged()
{
    Repaint();
}

bool TQvRadioButton::DialogChar(QChar c)
{
    // The key is upper-cased before it is compared with the caption's accelerator; a match on a
    // button that cannot take focus is not consumed.
    if (AcceleratorOf(Caption()) != c.toUpper() || !CanFocus())
        return false;
    SetFocus();
    return true;
}

void TQvRadioButton::PaintCaption(QPainter& painter)
{
    const QRect client = Widget()->rect();
    const int textLeft = CaptionOffset(Font()->Size());
    // Fills the caption area plus a 4-pixel margin with the control's colour to cover the widget's
    // own caption. For example, offset 19 on width 113 fills 102 pixels from x 15, and the text
    // gets 94 pixels from x 19.
    const QRect area(textLeft - 4, client.top() - 4, client.width() - textLeft + 8, client.height() + 8);
    painter.fillRect(area, ColorToQColor(Color()));
    painter.setFont(Font()->ToQFont());
    painter.setPen(Enabled() ? ColorToQColor(Font()->Color()) : ColorToQColor(clGrayText));
    painter.drawText(QRect(textLeft, client.top(), client.width() - textLeft, client.height()),
                     int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic), Caption());
}

} // namespace qv
