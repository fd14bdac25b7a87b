/*
 * A flat lookup button tied to an edit. SetF2Control refuses an edit that another such button
 * owned by the same parent already points to. Align makes the button square, as tall as the edit
 * and Gap pixels to its right. Click focuses the edit and sends the lookup request only if the
 * focus landed there.
 */
#include "controls/F2Button.h"

#include "controls/LookupRequest.h"
#include "platform/vcl/DialogService.h"

namespace qv {

TF2Button::TF2Button(TComponent* owner) : TGSpeedButton(owner)
{
    SetFlat(true);
    SetGlyphIndex(8);
}

void TF2Button::SetF2Control(TWinControl* control)
{
    if (control && Parent()) {
        for (TComponent* component : Parent()->ComponentList()) {
            auto* other = qobject_cast<TF2Button*>(component);
            if (other && other != this && other->F2Control() == control) {
                MessageDlg(QStringLiteral("不能同时有两个 F2Button 指到同一个 Edit."), mtError, Buttons({mbOK}));
                return;
            }
        }
    }
    m_f2Control = control;
    Align();
}

void TF2Button::SetAutoAlign(bool autoAlign)
{
    m_autoAlign = autoAlign;
    Align();
}

void TF2Button::SetGap(int gap)
{
    // Kept in one byte: 300 becomes 44.
    m_gap = std::uint8_t(gap);
    Align();
}

void TF2Button::Align()
{
    if (!m_autoAlign || !m_f2Control)
        return;
    const int size = m_f2Control->Height();
    SetBounds(m_f2Control->Left() + m_f2Control->Width() + m_gap, m_f2Control->Top(), size, size);
}

void TF2Button::Click()
{
    // The base click handler may destroy the button. After that, the edit is not touched.
    QPointer<TF2Button> guard(this);
    TGSpeedButton::Click();
    if (!guard || !m_f2Control || !m_f2Control->Enabled())
        return;
    if (m_f2Control->CanFocus())
        m_f2Control->SetFocus();
    // No lookup is sent when the edit could not take the focus.
    if (m_f2Control->Focused())
        SendLookupRequest(m_f2Control);
}

} // namespace qv
