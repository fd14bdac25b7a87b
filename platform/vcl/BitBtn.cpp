/*
 * Builds the button's icon from the Glyph bitmap again on every change of the bitmap or of
 * NumGlyphs.
 */
#include "platform/vcl/BitBtn.h"

#include <QPushButton>

namespace qv {

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), m_glyph(new TBitmap(this))
{
    m_glyph->OnChange = [this] { GlyphChanged(); };
}

void TBitBtn::SetNumGlyphs(int count)
{
    // Counts outside 1 to 4 are clamped.
    m_numGlyphs = qBound(1, count, 4);
    GlyphChanged();
}

void TBitBtn::GlyphChanged()
{
    const QIcon icon = GlyphIcon(*m_glyph, m_numGlyphs);
    PushButton()->setIcon(icon);
    if (!m_glyph->Empty())
        PushButton()->setIconSize(QSize(m_glyph->Width() / m_numGlyphs, m_glyph->Height()));
}

} // namespace qv
