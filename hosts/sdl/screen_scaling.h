#pragma once
// Where the 320 x 200 screen stands in the main window, scaled, and which
// of its pixels need sending: the window's drawing logic, free of SDL so
// that tests and benchmarks reach it.
#include <cstdint>
#include <vector>

#include "display/pixel_area.h"

// The largest 4:3 rectangle that fits a width x height window, centred.
WindowRect screenRect(int width, int height);

// The screen's place in a surface and, for each of its columns and rows,
// the VGA pixel it shows (nearest neighbour).
struct Scaling {
    int surfaceW = 0, surfaceH = 0;
    WindowRect screen;
    std::vector<uint16_t> sourceX, sourceY;
};
// Fits the scaling to a surface; false when it already fitted.
bool fitScaling(Scaling& scaling, int surfaceW, int surfaceH);

// The VGA pixels whose colour now differs from the colour shown, given the
// pixels and DAC entries now and as last shown; false when none does.
bool changedArea(const uint8_t* pixels, const uint8_t (*dac)[3], const uint8_t* shownPixels,
                 const uint8_t (*shownDac)[3], PixelArea& area);

// The changed pixels inside bounds (what changedArea found) as at most
// MAX_CHANGED_PARTS rectangles, so that changes far apart (a swatch and the
// colour editor's preview) are sent without the unchanged pixels between
// them.  The screen is looked at in tiles of CHANGE_TILE x CHANGE_TILE
// pixels; tiles with changes become rectangles, each clipped to bounds,
// disjoint, and together covering every changed pixel.  Where more would
// be needed, or bounds covers over a quarter of the screen (then most of it
// changed), the one rectangle is bounds itself.  Returns how many.
constexpr int CHANGE_TILE = 8;
constexpr int MAX_CHANGED_PARTS = 8;
int splitChangedArea(const uint8_t* pixels, const uint8_t (*dac)[3], const uint8_t* shownPixels,
                     const uint8_t (*shownDac)[3], const PixelArea& bounds, PixelArea parts[MAX_CHANGED_PARTS]);

// The marked tiles of tile x tile pixels (aligned to multiples of tile) as
// rectangles, each clipped to bounds, disjoint, together covering every
// marked tile: runs along each row of tiles, one unmarked tile between
// marked ones bridged, continued downwards while the rows below have the
// same run.  marks[0] is the tile holding bounds' top-left pixel, a row of
// marks `across` wide.  Returns how many, or -1 when more than maxParts
// would be needed.
int tileParts(const uint8_t* marks, int across, int tile, const PixelArea& bounds, PixelArea* parts, int maxParts);

// Draws the VGA pixels of area, scaled, into a 32-bit surface (pitch in
// bytes) through colors (one 32-bit value per index); returns the surface
// rectangle they cover.
WindowRect drawArea(uint32_t* surface, int pitch, const Scaling& scaling, const uint32_t colors[256],
                    const uint8_t* pixels, const PixelArea& area);
