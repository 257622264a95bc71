#pragma once
// The strip of the 256 entries beside the picture, 16 x 16 cells as in the
// editor's grid: where it stands in the picture window, which entry a
// window pixel is on, and its drawing into 32-bit pixels.  Arithmetic and
// drawing alone, so tests reach it without a display.
#include <cstdint>
#include <optional>

#include "surgery/entry_surgery.h"

// Cells of at least 8 window pixels, at most 16, as the window's height
// allows; a gap of STRIP_GAP black pixels on each side of them.
constexpr int STRIP_MIN_CELL = 8;
constexpr int STRIP_MAX_CELL = 16;
constexpr int STRIP_GAP = 4;
constexpr int STRIP_CELLS = 16;

// The strip at the right of a window: its left edge (the picture shows
// left of it) and its cells' size.
struct StripLayout {
    int left = 0;  // the window pixel column where the strip begins
    int cell = STRIP_MIN_CELL;
    int width() const { return STRIP_CELLS * cell + 2 * STRIP_GAP; }
};
// The strip's width in a window windowH pixels high.
int stripWidthFor(int windowH);
// The strip of a windowW x windowH window; the picture has the columns
// left of layout.left (none where the window is narrower than the strip).
StripLayout stripLayout(int windowW, int windowH);
// The entry of the cell under window pixel x,y; none off the cells.
std::optional<int> stripEntryAt(const StripLayout& layout, int x, int y);

// Draws window pixels x0..x1, y0..y1 (half-open) of the strip into a 32-bit
// surface (pitch in bytes) whose first pixel is window pixel originX,
// originY: each cell in its colour (colors, 0x00RRGGBB), a cross on the
// entries no pixel uses, a white frame round the selected range's cells,
// black between them.
void drawStrip(uint32_t* surface, int pitch, int originX, int originY, const StripLayout& layout,
               const uint32_t colors[256], const EntryCounts& counts, std::optional<EntryRange> selection, int x0,
               int y0, int x1, int y1);
