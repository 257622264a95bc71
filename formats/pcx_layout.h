#pragma once
// ZSoft PCX: a 128-byte header, the scan lines (each plane's line in turn,
// run-length coded or not), and after the pixels of an 8-bit picture in one
// plane a 0x0C mark and 768 bytes of colours.  Pictures of 16 colours or
// fewer keep theirs in the header.  Numbers are little-endian.  The
// detection, the palette reader, the picture reader and the writer all
// read the layout from here.
#include <cstddef>
#include <cstdint>

#include "formats/palette_formats.h"

constexpr size_t PCX_HEADER_SIZE = 128;
constexpr uint8_t PCX_MARK = 0x0A;     // byte 0: ZSoft
constexpr size_t PCX_VERSION_AT = 1;   // 0, 2, 3, 4 or 5
constexpr uint8_t PCX_LAST_VERSION = 5;  // 256 colours at the end
constexpr uint8_t PCX_VERSION_WITHOUT_PALETTE = 3;  // 16 colours or fewer in the EGA's own colours
constexpr size_t PCX_ENCODING_AT = 2;  // 1 run-length coded, 0 not
constexpr uint8_t PCX_RUN_LENGTH = 1;
constexpr size_t PCX_BITS_AT = 3;      // bits a pixel in a plane
constexpr size_t PCX_WINDOW_AT = 4;    // Xmin, Ymin, Xmax, Ymax, 16 bits each
constexpr size_t PCX_HEADER_PALETTE_AT = 16;  // 16 colours of 3 bytes
constexpr int PCX_HEADER_COLOURS = 16;
constexpr size_t PCX_PLANES_AT = 65;
constexpr size_t PCX_BYTES_PER_LINE_AT = 66;  // of one plane, even
// The 256 colours after the pixels.
constexpr uint8_t PCX_PALETTE_MARK = 0x0C;
constexpr size_t PCX_END_PALETTE_SIZE = 1 + PALETTE_COMPONENTS;
// A byte of 0xC0 | n in coded data repeats the next one n times (n <= 63).
constexpr uint8_t PCX_RUN = 0xC0;
constexpr int PCX_LONGEST_RUN = 63;
