#pragma once
#include <cstdint>

// 256 glyphs of the PC's 8x8 font in code page 437 order; one byte per pixel
// row from the top, bit 7 the leftmost pixel.  Code 4 is the menu's diamond.
extern const uint8_t FONT_8X8[256][8];
