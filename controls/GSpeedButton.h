#pragma once

#include "platform/vcl/SpeedButton.h"

namespace qv {

// A speed button whose glyph is chosen by number from the glyph library.
// A number the library does not hold leaves the number as the caption.
class TGSpeedButton : public TSpeedButton
{
    Q_OBJECT
    Q_PROPERTY(int GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
    Q_PROPERTY(int HintIndex READ HintIndex WRITE SetHintIndex)

public:
    explicit TGSpeedButton(TComponent* owner);

    int GlyphIndex() const { return m_glyphIndex; }
    // Shows the glyph, or the number as caption for 0 and numbers beyond
    // the library; a failure to read the glyph is shown as an error and
    // leaves the button without a glyph.
    void SetGlyphIndex(int index);
    int HintIndex() const { return m_hintIndex; }
    void SetHintIndex(int index) { m_hintIndex = index; }

private:
    int m_glyphIndex = 0;
    int m_hintIndex = 0;
};

} // namespace qv
