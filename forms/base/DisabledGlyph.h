#pragma once

#include "platform/vcl/Graphics.h"

#include <QColor>
#include <QImage>

namespace qv {

// The disabled look of a glyph: the outline and the dark pixels embossed
// in the highlight colour one pixel down and right, then in the shadow
// colour, on the button face.
//
// A pixel of the glyph marks the picture when it is not the transparent
// colour and is dark (R + G + B < 384) or touches the transparent colour
// on one of its four sides (the borders count as the pixel itself).
QImage DisabledImage(const QImage& glyph, QRgb transparent, QRgb face, QRgb highlight, QRgb shadow);

// Makes the glyph twice as wide, the picture on the left and its disabled
// look on the right, on the transparent colour. The caller sets the
// glyph count to 2.
void AddDisabledGlyph(TBitmap& glyph);

} // namespace qv
