/*
 * Wraps a QCheckBox and maps its three Qt states to TCheckBoxState. Every state change, by the
 * user or by code, runs Click inside Guarded.
 */
#include "platform/vcl/CheckBox.h"

#include "platform/vcl/Application.h"

#include <QCheckBox>

namespace qv {

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner)
{
    auto* box = new QCheckBox(BirthParent());
    SetWidget(box);
    SetBounds(0, 0, 97, 17);
    // stateChanged fires on changes made by SetState as well as by the user, so setting the state
    // also clicks.
    QObject::connect(box, &QCheckBox::stateChanged, this, [this] { Guarded(this, [this] { Click(); }); });
}

QCheckBox* TCheckBox::Box() const
{
    return static_cast<QCheckBox*>(Widget());
}

QString TCheckBox::GetText() const
{
    return Box()->text();
}

void TCheckBox::SetText(const QString& text)
{
    Box()->setText(text);
}

TCheckBoxState TCheckBox::State() const
{
    switch (Box()->checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    // Qt::Unchecked is the only state left here.
    default: return cbUnchecked;
    }
}

void TCheckBox::SetState(TCheckBoxState state)
{
    // With AllowGrayed off, a cbGrayed set here is still passed to Qt as partially checked.
    Box()->setCheckState(state == cbChecked ? Qt::Checked : state == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

bool TCheckBox::AllowGrayed() const
{
    return Box()->isTristate();
}

void TCheckBox::SetAllowGrayed(bool allowGrayed)
{
    Box()->setTristate(allowGrayed);
}

} // namespace qv
