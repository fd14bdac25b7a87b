#pragma once

#include "platform/vcl/Button.h"
#include "platform/vcl/Graphics.h"

namespace qv {

// A push button with a glyph (one image, or two: normal and disabled).
class QV_VCL_EXPORT TBitBtn : public TButton
{
    Q_OBJECT
    Q_PROPERTY(qv::TBitmap* Glyph READ Glyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)

public:
    explicit TBitBtn(TComponent* owner);

    TBitmap* Glyph() const { return m_glyph; }
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int count);

private:
    void GlyphChanged();
    TBitmap* m_glyph;
    int m_numGlyphs = 1;
};

} // namespace qv
