#pragma once
// dacpal-convert --remap: a picture of any colours (true colour or indexed)
// written as an indexed picture of a palette, each pixel the nearest of the
// palette's candidate entries.  Messages go to standard error, named as the
// converter names them.
#include <string>

#include "convert/distinct_files.h"
#include "formats/palette_formats.h"
#include "tables/colour_search.h"
#include "tables/remap.h"

struct RemapRequest {
    EntrySet candidates;  // all but --exclude's entries
    Dither dither = Dither::NONE;
    bool info = false;  // print what changed to standard output
};

// Remaps PICTURE to the palette and writes it, 8-bit by `rule`, to OUTPUT
// (whose extension refuseApply has checked), whole or not at all, never
// over the palette file or (without inPlace) PICTURE.  The exit status: 0,
// or 1 (a file could not be read or written, or OUTPUT turned out to be
// one of the inputs).
int remapPicture(const std::string& picture, const std::string& output, const PaletteData& palette, ScaleRule rule,
                 const CommandInput& paletteInput, bool inPlace, const RemapRequest& request);
