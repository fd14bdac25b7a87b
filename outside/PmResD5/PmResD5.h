#pragma once

// The glyph library: numbered button glyphs, 16 x 16 pixels on a magenta
// background that the buttons treat as transparent (the colour of the
// bottom-left pixel).
//
//   4  clear the list            39 choose users
//   8  look up (the F2 button)   47 delete a row
//   9  pick a date               68, 81 look up in a table, in a tree
//
// Glyph 4 holds two images side by side (normal and disabled), 32 x 16.
// Numbers between 1 and GetMaxBmpID() without a glyph of their own give a
// plain document glyph.

class QImage;

extern "C" {
// The highest glyph number the library holds.
int GetMaxBmpID();
// Fills the image with glyph number; false for a number it does not hold.
bool LoadBmp(QImage* image, int number);
}
