/*
 * Exposes the glyph library through two C entry points: the highest glyph number, and a numbered
 * glyph drawn into the caller's image.
 */
#include "outside/PmResD5/PmResD5.h"

#include <QImage>

QImage DrawGlyph(int number);

namespace {
constexpr int kMaxGlyph = 90;
}

extern "C" __attribute__((visibility("default"))) int GetMaxBmpID()
{
    return kMaxGlyph;
}

extern "C" __attribute__((visibility("default"))) bool LoadBmp(QImage* image, int number)
{
    if (!image || number < 1 || number > kMaxGlyph)
        return false;
    *image = DrawGlyph(number);
    return !image->isNull();
}
