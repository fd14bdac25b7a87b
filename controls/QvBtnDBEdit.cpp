/*
 * Keeps the speed button beside the edit. Each change of spacing, parent or bounds runs
 * PlaceButton again, and visibility and enabled state are passed on to the button. A click goes to
 * OnDialog, or else to the form as a lookup request.
 */
#include "controls/QvBtnDBEdit.h"

#include "controls/LookupRequest.h"

namespace qv {

TQvBtnDBEdit::TQvBtnDBEdit(TComponent* owner) : TQvDBEdit(owner), m_button(new TGSpeedButton(this))
{
    m_button->SetName(QStringLiteral("F2Button"));
    m_button->SetFlat(true);
    m_button->SetGlyphIndex(8);
    m_button->OnClick = [this](TObject*) { ButtonClick(); };
}

void TQvBtnDBEdit::SetButtonSpacing(int spacing)
{
    m_buttonSpacing = spacing;
    PlaceButton();
}

void TQvBtnDBEdit::SetGlyphIndex(int index)
{
    if (m_button)
        m_button->SetGlyphIndex(index);
}

void TQvBtnDBEdit::SetButtonHint(const QString& hint)
{
    if (m_button)
        m_button->SetHint(hint);
}

void TQvBtnDBEdit::SetVisible(bool visible)
{
    TQvDBEdit::SetVisible(visible);
    if (m_button)
        m_button->SetVisible(visible);
}

void TQvBtnDBEdit::SetEnabled(bool enabled)
{
    TQvDBEdit::SetEnabled(enabled);
    if (m_button)
        m_button->SetEnabled(enabled);
}

void TQvBtnDBEdit::SetParent(TWinControl* parent)
{
    TQvDBEdit::SetParent(parent);
    if (m_button) {
        m_button->SetParent(parent);
        PlaceButton();
    }
}

void TQvBtnDBEdit::BoundsChanged()
{
    TQvDBEdit::BoundsChanged();
    PlaceButton();
}

void TQvBtnDBEdit::PlaceButton()
{
    // The button is square, as high as the edit, and starts ButtonSpacing pixels past the edit's
    // right edge; for example Left 10, Width 100, spacing 2 and Height 21 give bounds 112, Top,
    // 21, 21.
    if (m_button)
        m_button->SetBounds(Left() + Width() + m_buttonSpacing, Top(), Height(), Height());
}

void TQvBtnDBEdit::ButtonClick()
{
    // An OnDialog handler replaces the lookup request entirely; focus is not moved in that case.
    if (OnDialog) {
        OnDialog(this);
        return;
    }
    if (CanFocus())
        SetFocus();
    // The request is sent only if the edit holds focus after the attempt, so an edit that cannot
    // take focus sends nothing.
    if (Focused())
        SendLookupRequest(this);
}

} // namespace qv
