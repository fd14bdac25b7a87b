#pragma once

#include "platform/vcl/Graphics.h"

namespace qv {

// The glyph library PmResD5.so, loaded on first use and kept loaded.
// Raises std::runtime_error when the library or its entry points are missing.
namespace GlyphLibrary {
int GetMaxBmpID();
bool LoadBmp(TBitmap& bitmap, int number);
} // namespace GlyphLibrary

// The check box pictures "CHECKED", "UNCHECKED" and "GRAYED" (19 x 14).
QImage CheckBoxImage(const QString& name);

} // namespace qv
