#include "pictureview/palette_strip.h"

#include <algorithm>

namespace {

constexpr uint32_t FRAME_COLOUR = 0xFFFFFF;

// A cross that shows on any colour: black on a light cell, white on a dark.
uint32_t crossColour(uint32_t c) {
    const int r = static_cast<int>(c >> 16 & 0xFF), g = static_cast<int>(c >> 8 & 0xFF), b = static_cast<int>(c & 0xFF);
    return r * 299 + g * 587 + b * 114 > 128 * 1000 ? 0x000000 : 0xFFFFFF;
}

// The colour of window pixel x,y of the strip.
uint32_t stripPixel(const StripLayout& layout, const uint32_t colors[256], const EntryCounts& counts,
                    std::optional<EntryRange> selection, int x, int y) {
    const int cx = x - layout.left - STRIP_GAP, cy = y - STRIP_GAP;
    const int span = STRIP_CELLS * layout.cell;
    if (cx < 0 || cy < 0 || cx >= span || cy >= span) return 0;
    const int entry = cy / layout.cell * STRIP_CELLS + cx / layout.cell;
    const int u = cx % layout.cell, v = cy % layout.cell;
    const int last = layout.cell - 1;
    const bool selected = selection && entry >= selection->low && entry <= selection->high;
    const bool edge = u == 0 || v == 0 || u == last || v == last;
    if (edge) return selected ? FRAME_COLOUR : 0;
    const uint32_t colour = colors[entry];
    // The cross runs corner to corner inside the cell's edge.
    if (counts[static_cast<size_t>(entry)] == 0 && (u == v || u == last - v)) return crossColour(colour);
    return colour;
}

}  // namespace

int stripWidthFor(int windowH) {
    return StripLayout{0, std::clamp((windowH - 2 * STRIP_GAP) / STRIP_CELLS, STRIP_MIN_CELL, STRIP_MAX_CELL)}.width();
}

StripLayout stripLayout(int windowW, int windowH) {
    StripLayout layout;
    layout.cell = std::clamp((windowH - 2 * STRIP_GAP) / STRIP_CELLS, STRIP_MIN_CELL, STRIP_MAX_CELL);
    layout.left = std::max(0, windowW - layout.width());
    return layout;
}

std::optional<int> stripEntryAt(const StripLayout& layout, int x, int y) {
    const int cx = x - layout.left - STRIP_GAP, cy = y - STRIP_GAP;
    const int span = STRIP_CELLS * layout.cell;
    if (cx < 0 || cy < 0 || cx >= span || cy >= span) return std::nullopt;
    return cy / layout.cell * STRIP_CELLS + cx / layout.cell;
}

void drawStrip(uint32_t* surface, int pitch, int originX, int originY, const StripLayout& layout,
               const uint32_t colors[256], const EntryCounts& counts, std::optional<EntryRange> selection, int x0,
               int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(surface) +
                                                    static_cast<size_t>(y - originY) * static_cast<size_t>(pitch));
        for (int x = x0; x < x1; ++x) row[x - originX] = stripPixel(layout, colors, counts, selection, x, y);
    }
}
