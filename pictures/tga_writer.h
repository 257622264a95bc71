#pragma once
// A colour-mapped Targa picture: image type 1 (uncompressed), a 256-entry
// colour map of 24-bit entries from entry 0, 8-bit pixels, top row first
// (descriptor bit 5), no image ID and no TGA 2.0 footer, which Pillow,
// ImageMagick and GIMP all read.
#include <cstdint>
#include <vector>

#include "formats/format_readers.h"
#include "pictures/picture.h"

void writeTga(const IndexedPicture& picture, const EightBitPalette& rgb, std::vector<uint8_t>& out);
