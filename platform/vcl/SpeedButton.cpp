/*
 * Builds a tool button that takes no focus from a glyph bitmap and the caption, and rebuilds icon,
 * text and style whenever either changes. With a positive group index it is checkable and belongs
 * to a group made of its siblings with the same index: putting one down lifts the others, and a
 * click either puts it down or, with AllowAllUp, lifts it again.
 */
#include "platform/vcl/SpeedButton.h"

#include "platform/vcl/Application.h"

#include "platform/vcl/WinControl.h"

#include <QToolButton>

namespace qv {

TSpeedButton::TSpeedButton(TComponent* owner) : TControl(owner), m_glyph(new TBitmap(this))
{
    auto* button = new QToolButton(BirthParent());
    button->setFocusPolicy(Qt::NoFocus);
    SetWidget(button);
    SetBounds(0, 0, 23, 22);
    m_glyph->OnChange = [this] { GlyphChanged(); };
    QObject::connect(button, &QToolButton::clicked, this, [this] { Guarded(this, [this] { Click(); }); });
}

QToolButton* TSpeedButton::ToolButton() const
{
    return static_cast<QToolButton*>(Widget());
}

void TSpeedButton::UpdateButton()
{
    QToolButton* button = ToolButton();
    const QIcon icon = GlyphIcon(*m_glyph, m_numGlyphs);
    button->setIcon(icon);
    if (!m_glyph->Empty())
        button->setIconSize(QSize(m_glyph->Width() / qMax(1, m_numGlyphs), m_glyph->Height()));
    button->setText(Caption());
    const bool hasText = !Caption().isEmpty();
    // No icon means text only, an icon and a caption put the text beside it, and an icon alone
    // shows just the icon.
    button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly
                               : hasText     ? Qt::ToolButtonTextBesideIcon
                                             : Qt::ToolButtonIconOnly);
}

void TSpeedButton::SetNumGlyphs(int count)
{
    // Clamped to 1..4, so the division above never sees zero.
    m_numGlyphs = qBound(1, count, 4);
    GlyphChanged();
}

void TSpeedButton::SetFlat(bool flat)
{
    m_flat = flat;
    ToolButton()->setAutoRaise(flat);
}

void TSpeedButton::SetGroupIndex(int index)
{
    m_groupIndex = index;
    ToolButton()->setCheckable(index > 0);
    ToolButton()->setChecked(m_down);
}

void TSpeedButton::SetDown(bool down)
{
    // A button in group 0 can never be down.
    if (m_groupIndex == 0)
        down = false;
    m_down = down;
    ToolButton()->setChecked(down);
    // The recursive SetDown(false) on the others never recurses further, since it only searches
    // when going down.
    if (down && Parent())
        for (TControl* sibling : Parent()->ControlList())
            if (auto* other = qobject_cast<TSpeedButton*>(sibling);
                other && other != this && other->m_groupIndex == m_groupIndex && other->m_down)
                other->SetDown(false);
}

void TSpeedButton::Click()
{
    if (m_groupIndex > 0)
        SetDown(m_down && m_allowAllUp ? false : true);
    TControl::Click();
}

} // namespace qv
