/*
 * Wraps a QPushButton whose clicks run Click inside Guarded. Click passes the modal result to the
 * form, and WantsDialogKey answers Esc and Enter for the dialog keys.
 */
#include "platform/vcl/Button.h"

#include "platform/vcl/Application.h"

#include "platform/vcl/Form.h"

#include <QPushButton>

namespace qv {

TButton::TButton(TComponent* owner) : TWinControl(owner)
{
    auto* button = new QPushButton(BirthParent());
    // Qt would otherwise make a focused button the default one; here only the Default property
    // decides.
    button->setAutoDefault(false);
    SetWidget(button);
    SetBounds(0, 0, 75, 25);
    QObject::connect(button, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Click(); }); });
}

QPushButton* TButton::PushButton() const
{
    return static_cast<QPushButton*>(Widget());
}

QString TButton::GetText() const
{
    return PushButton()->text();
}

void TButton::SetText(const QString& text)
{
    PushButton()->setText(text);
}

void TButton::SetDefault(bool isDefault)
{
    m_default = isDefault;
    PushButton()->setDefault(isDefault);
}

void TButton::Click()
{
    // Setting the modal result may close the form and destroy this button; the inherited Click
    // then runs only if the button still exists.
    QPointer<TButton> guard(this);
    if (TForm* form = ParentForm(); form && m_modalResult != mrNone)
        form->SetModalResult(m_modalResult);
    if (guard)
        TWinControl::Click();
}

bool TButton::WantsDialogKey(Word key, const TControl* from) const
{
    if (key == VK_ESCAPE)
        return m_cancel;
    if (key == VK_RETURN)
        return m_default && !qobject_cast<const TButton*>(from);
    return false;
}

} // namespace qv
