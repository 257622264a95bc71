#pragma once
// A colour-mapped Targa picture's layout, as Truevision's TGA 2.0 document
// gives it, shared by its palette reader, its picture reader and its
// writer: an 18-byte header (little-endian words), an image ID of as many
// bytes as the header's first says, the colour map, then the pixels (type 1)
// or their RLE packets (type 9).
#include <cstddef>
#include <cstdint>

#include "formats/palette_formats.h"

constexpr size_t TGA_HEADER_SIZE = 18;
constexpr size_t TGA_ID_LENGTH_AT = 0, TGA_MAP_TYPE_AT = 1, TGA_IMAGE_TYPE_AT = 2, TGA_MAP_FIRST_AT = 3,
                 TGA_MAP_LENGTH_AT = 5, TGA_ENTRY_BITS_AT = 7, TGA_ORIGIN_AT = 8, TGA_WIDTH_AT = 12,
                 TGA_HEIGHT_AT = 14, TGA_PIXEL_BITS_AT = 16, TGA_DESCRIPTOR_AT = 17;
constexpr uint8_t TGA_HAS_MAP = 1;
constexpr uint8_t TGA_COLOUR_MAPPED = 1, TGA_COLOUR_MAPPED_RLE = 9;
constexpr uint8_t TGA_PIXEL_BITS = 8;
constexpr uint8_t TGA_TOP_DOWN = 0x20, TGA_RIGHT_TO_LEFT = 0x10, TGA_INTERLEAVE = 0xC0;  // the descriptor's bits
constexpr uint8_t TGA_RUN_PACKET = 0x80;  // an RLE packet's count byte: a run, else literal bytes
constexpr unsigned TGA_LONGEST_PACKET = 128;

struct TgaHeader {
    unsigned imageType = 0;
    unsigned mapFirst = 0, mapLength = 0, entryBits = 0;
    unsigned width = 0, height = 0;
    bool topDown = false;      // the first row is the top one
    bool rightToLeft = false;
    size_t mapAt = 0;          // the colour map's first byte
    size_t pixelsAt = 0;       // the pixels' first byte
};

// Checks the header and that the file holds the colour map; the pixels are
// the picture reader's to check.  Errors as the palette formats give them.
FormatResult readTgaHeader(const uint8_t* data, size_t size, TgaHeader& header);
