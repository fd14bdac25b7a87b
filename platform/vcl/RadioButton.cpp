/*
 * Wraps a Qt radio button whose exclusivity is handled here rather than by Qt: turning one on
 * unchecks every other radio button among the parent's controls and then calls Click. The
 * m_settingChecked flag keeps the re-check made after a click from running that logic a second
 * time.
 */
#include "platform/vcl/RadioButton.h"

#include "platform/vcl/Application.h"

#include <QRadioButton>

namespace qv {

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner)
{
    auto* button = new QRadioButton(BirthParent());
    // Off, so that Qt does not group buttons by their Qt parent; grouping follows the parent's
    // control list instead.
    button->setAutoExclusive(false);
    SetWidget(button);
    SetBounds(0, 0, 113, 17);
    QObject::connect(button, &QRadioButton::clicked, this, [this] {
        Guarded(this, [&] {
            // A click on a checked button leaves it checked.
            m_settingChecked = true;
            Button()->setChecked(true);
            m_settingChecked = false;
            SetChecked(true);
        });
    });
    QObject::connect(button, &QRadioButton::toggled, this, [this](bool on) {
        Guarded(this, [&] {
            if (m_settingChecked)
                return;
            if (on && Parent())
                for (TControl* sibling : Parent()->ControlList())
                    if (auto* radio = qobject_cast<TRadioButton*>(sibling); radio && radio != this)
                        radio->SetChecked(false);
            if (on)
                Click();
        });
    });
}

QRadioButton* TRadioButton::Button() const
{
    return static_cast<QRadioButton*>(Widget());
}

QString TRadioButton::GetText() const
{
    return Button()->text();
}

void TRadioButton::SetText(const QString& text)
{
    Button()->setText(text);
}

bool TRadioButton::Checked() const
{
    return Button()->isChecked();
}

void TRadioButton::SetChecked(bool checked)
{
    // With no change there is no setChecked call, so no toggled signal and no unchecking of
    // siblings.
    if (checked == Button()->isChecked())
        return;
    Button()->setChecked(checked);
}

} // namespace qv
