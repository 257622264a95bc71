#pragma once
// A picture's colours remapped to a palette: each pixel to the nearest
// candidate entry (tables/colour_search.h), with or without dithering.
//
// Pixels come as 8-bit sRGB with alpha.  A pixel that is not opaque is
// composited on black in linear light first (fully transparent is black):
// the indexed pictures written have no transparency, and black is what a
// game shows behind nothing.  That composited colour is the pixel's colour
// throughout, for the search and for the figures.
#include <cstdint>
#include <string>

#include "formats/palette_formats.h"
#include "tables/colour_search.h"

enum class Dither {
    NONE,             // every pixel its nearest entry: what pixel art wants
    ORDERED,          // an 8 x 8 Bayer threshold added in linear light
    FLOYD_STEINBERG,  // the error carried to the neighbours in linear light, serpentine
};

// "none", "ordered", "floyd-steinberg"; false for anything else.
bool parseDitherName(const std::string& name, Dither& dither);

struct RemapFigures {
    uint64_t changed = 0;       // pixels whose entry's display colour is not their own colour
    float largestDistance = 0;  // the largest OKLab distance (the square root) of a pixel from its entry
};

// Writes width x height indices, one a pixel of rgba (4 bytes a pixel, row
// by row), each a candidate of the palette.  The figures are counted only
// when asked for, as they cost a colour conversion a changed pixel.  Under
// every dither a picture whose colours are all the candidates' display
// colours maps to itself (to the lowest of equal entries).
void remapPixels(const uint8_t* rgba, int width, int height, const Palette& palette, const EntrySet& candidates,
                 Dither dither, uint8_t* indices, RemapFigures* figures = nullptr,
                 SearchMethod method = SearchMethod::FAST);

// How many bands of rows remapPixels cuts a picture into, to search side by
// side: one for a small picture, and never more than the cores this thread
// may run on (its affinity, as taskset sets it).
unsigned bandsFor(int width, int height);

// The ordered dither's threshold spans this much of linear light on each
// component: the typical spacing of the candidates, the median over them of
// the largest component difference to their nearest other colour.
float orderedDitherAmplitude(const Palette& palette, const EntrySet& candidates);
