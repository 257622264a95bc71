#pragma once
// Microsoft's RIFF palette: "RIFF", the length of all that follows (32
// bits), the form type "PAL ", then chunks, each an id, a 32-bit length and
// its data padded to an even length.  The "data" chunk holds a LOGPALETTE:
// a version word (0x0300), a count word, and that many entries of red,
// green, blue and a flags byte.  Numbers are little-endian.  The detection,
// the reader, the writer and the write-back read the layout from here.
#include <cstddef>
#include <cstdint>

constexpr const char* RIFF_ID = "RIFF";
constexpr const char* RIFF_PALETTE_TYPE = "PAL ";
constexpr const char* RIFF_DATA = "data";
constexpr size_t RIFF_ID_SIZE = 4;
constexpr size_t RIFF_LENGTH_AT = 4;     // of the form, and in a chunk's header
constexpr size_t RIFF_FORM_TYPE_AT = 8;
constexpr size_t RIFF_HEADER_SIZE = 12;  // where the first chunk starts
constexpr size_t RIFF_CHUNK_HEADER_SIZE = 8;
constexpr uint16_t RIFF_PALETTE_VERSION = 0x0300;
constexpr size_t RIFF_COUNT_AT = 2;       // in the data chunk's data, after the version
constexpr size_t RIFF_TABLE_AT = 4;       // the first entry, in the data chunk's data
constexpr size_t RIFF_ENTRY_SIZE = 4;
