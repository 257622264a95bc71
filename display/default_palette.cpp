// Mode 13h's power-on palette: the 16 text colours, 16 greys, nine blocks of
// 24 hues running round the colour wheel, and eight blacks.
#include "display/default_palette.h"

namespace {

struct Palette {
    uint8_t rgb[256][3];
};

constexpr Palette buildDefaultPalette() {
    Palette p{};
    constexpr uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    constexpr uint8_t levels[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Level numbers 0..4 = lo, a, b, c, hi for each of a block's 24 entries.
    constexpr uint8_t wheel[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                      {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                      {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                      {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) {
            p.rgb[i][c] = ega[i][c];
            p.rgb[16 + i][c] = greys[i];
        }
    for (int block = 0; block < 9; ++block)
        for (int k = 0; k < 24; ++k)
            for (int c = 0; c < 3; ++c) p.rgb[32 + 24 * block + k][c] = levels[block][wheel[k][c]];
    return p;  // entries 248..255 stay black
}

constexpr Palette DEFAULT = buildDefaultPalette();

}  // namespace


const uint8_t (&DEFAULT_VGA_PALETTE)[256][3] = DEFAULT.rgb;
