#pragma once
// Windows and OS/2 bitmaps: a 14-byte file header ("BM", the file's size,
// two reserved words, where the pixels start), then a DIB header that
// opens with its own size: 12 for OS/2's core header (16-bit width and
// height), 40 to 124 for Windows' info header and its later versions;
// then the colour table (3-byte entries after a core header, 4-byte ones
// after an info header, blue first); then the pixels.  Numbers are
// little-endian.  The detection, the palette reader, the picture reader and
// the writer all read the layout from here.  Offsets count from the file's
// start.
#include <cstddef>
#include <cstdint>

constexpr size_t BMP_FILE_HEADER_SIZE = 14;
constexpr size_t BMP_PIXELS_AT = 10;  // where the pixels start, 32 bits
constexpr size_t BMP_HEADER_SIZE_AT = BMP_FILE_HEADER_SIZE;
constexpr uint32_t BMP_CORE_HEADER_SIZE = 12;
constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;
constexpr uint32_t BMP_OS2_V2_HEADER_SIZE = 64;  // where compression 3 is Huffman, not bit fields
constexpr uint32_t BMP_LARGEST_HEADER_SIZE = 124;
constexpr size_t BMP_WIDTH_AT = 18;
// The core header's height and bits; the info header's.
constexpr size_t BMP_CORE_HEIGHT_AT = 20, BMP_CORE_BITS_AT = 24;
constexpr size_t BMP_INFO_HEIGHT_AT = 22, BMP_INFO_BITS_AT = 28;
constexpr size_t BMP_COMPRESSION_AT = 30;    // info header
constexpr size_t BMP_COLOURS_USED_AT = 46;   // info header; 0 for all that the bits give
constexpr size_t BMP_CORE_ENTRY_SIZE = 3;
constexpr size_t BMP_INFO_ENTRY_SIZE = 4;
