#pragma once
// A palette made from pictures: the entries of 6-bit colours that best
// serve every pixel of them together, by the nearest colour in OKLab as
// the remap finds it (tables/colour_search.h).
//
// The colours are counted exactly, every pixel of every picture, in a
// histogram of 8-bit colours.  The fitting then works on the VGA's 6-bit
// grid throughout, never rounding at the end: Wu's variance-minimising cuts
// of the 6-bit cube (variance taken in OKLab) give the starting colours,
// and k-means in OKLab over the distinct colours, weighted by their count
// (past 524,288 of them, over each 6-bit cell's colours as one, at their
// weighted mean), refines them, each centre snapped at every step to the 6-bit colour that
// serves its pixels best.  Kept entries are centres that never move, so a
// colour one of them covers takes no second entry.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/palette_formats.h"
#include "tables/colour_search.h"

// How many of each 8-bit colour the pictures hold: one count a colour
// 0xRRGGBB.  Pixels that are fully transparent are no part of the art and
// are not counted; others are composited on black in linear light first,
// as the remap composites them.
struct ColourCounts {
    std::vector<uint32_t> count;  // 1 << 24 of them once the first picture is added
    uint64_t pixels = 0;          // counted so far, over every picture
};

// The most pixels the counts hold in all, so no count can overflow.
constexpr uint64_t MOST_COUNTED_PIXELS = UINT32_MAX;

// The colour a pixel (R, G, B, A) counts as, the remap's composite on black.
Rgb8 compositedColour(const uint8_t* rgba);

// Adds a picture's pixels (4 bytes each).  False, adding nothing, with the
// reason in `error`, when the picture has no pixel that is not fully
// transparent, or when the total would pass MOST_COUNTED_PIXELS.
bool addPictureColours(ColourCounts& counts, const uint8_t* rgba, size_t pixels, std::string& error);

struct FitRequest {
    int entries = PALETTE_ENTRIES;  // the palette's size N, 2..256; entries from N on are black
    EntrySet kept;                  // entries whose colour is given (below N), never changed
    EntrySet excluded;              // entries left black and never used (below N, none kept)
    uint8_t keptRgb[PALETTE_ENTRIES][3] = {};  // the kept entries' 6-bit colours
};

struct FittedPalette {
    uint8_t rgb[PALETTE_ENTRIES][3] = {};  // 6-bit values
    EntrySet used;       // the entries a remap to it may give: the kept ones and those fitted
    int iterations = 0;  // k-means steps taken
};

// Fits the entries neither kept nor excluded to the counted colours (at
// least one).  Fitted entries are distinct from each other and from every
// kept entry, ordered dark to light in the slots they fill; where there are
// more free entries than colours to give them, the rest stay black and
// unused.
FittedPalette fitPalette(const ColourCounts& counts, const FitRequest& request);

// Every 6-bit colour's display colour in OKLab, by (r << 12 | g << 6 | b).
struct SixBitGrid {
    std::vector<Oklab> lab;
};
SixBitGrid sixBitGrid();

// The 6-bit colour whose display colour is nearest to `colour` in OKLab, as
// a descent from the colour's rounding finds it: none within three steps on
// every axis is nearer (and none of the whole grid, for every colour the
// tests try); on equal distances the lowest (red, then green, then blue).
void nearestSixBitColour(const SixBitGrid& grid, const Oklab& colour, uint8_t rgb[3]);

struct FitFigures {
    double meanDistance = 0;    // the mean OKLab distance of a pixel's entry from its colour
    float largestDistance = 0;  // the largest such distance
    uint64_t pixels = 0;        // the pixels measured: those counted (not fully transparent)
};

// How far the remapped picture's pixels are from their own colours, in
// OKLab (the square root of the squared distance the search compares),
// over the pixels the counts take.
FitFigures fitFigures(const uint8_t* rgba, size_t pixels, const uint8_t* indices, const Palette& palette);
