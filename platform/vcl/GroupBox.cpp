#include "platform/vcl/GroupBox.h"

#include <QGroupBox>

namespace qv {

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner)
{
    auto* box = new QGroupBox;
    SetWidget(box);
    SetBounds(0, 0, 185, 105);
}

QString TGroupBox::GetText() const
{
    return static_cast<QGroupBox*>(Widget())->title();
}

void TGroupBox::SetText(const QString& text)
{
    static_cast<QGroupBox*>(Widget())->setTitle(text);
    TextChanged();
}

} // namespace qv
