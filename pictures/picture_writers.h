#pragma once
// An indexed picture written back out with a palette: its pixels as they
// are, each index coloured by the palette's entry, so the art can go on to
// a game or another program in new colours.  Bytes in memory, no disk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/palette_formats.h"
#include "pictures/picture.h"

enum class PictureOutput {
    PNG,   // colour type 3, 8 bits, a 256-colour PLTE and sBIT of 6
    PCX,   // version 5, 8 bits in one plane, RLE, 0x0C and 768 palette bytes at the end
    BMP,   // an info-header bitmap of 8 bits, uncompressed, bottom-up, 256-entry table
    ILBM,  // IFF ILBM of 8 planes, ByteRun1, BMHD, CMAP, the picture's CRNG and CCRT
    TGA,   // colour-mapped Targa, type 1 (uncompressed), top-down, 24-bit colour map (pictures/tga_writer.h)
};

// The output kind for a file name's extension (.png .pcx .bmp .lbm .ilbm
// .iff .tga, any case); false for any other.
bool pictureOutputFor(const std::string& path, PictureOutput& kind);

// Appends the file to out.  The palette's 6-bit colours become 8-bit ones by
// `rule`; all 256 entries are written.  False, with the reason in error,
// when the picture cannot be written in that kind.
bool writePicture(const IndexedPicture& picture, const PaletteData& palette, ScaleRule rule, PictureOutput kind,
                  std::vector<uint8_t>& out, std::string& error);

// The same with the 8-bit colours given: sixBit when they came from 6-bit
// ones (a PNG then says so in its sBIT), false for a file's own 8 bits.
bool writePictureColours(const IndexedPicture& picture, const uint8_t (&rgb)[PALETTE_ENTRIES][3], bool sixBit, PictureOutput kind,
                         std::vector<uint8_t>& out, std::string& error);

// How many bits a pixel the picture file stores (1 to 8), from the header
// of a file readPicture has read as this kind.
int pictureFileBits(const uint8_t* data, size_t size, PictureKind kind);
