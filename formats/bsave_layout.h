#pragma once
// BASIC's BSAVE of the mode-13h video segment: a 7-byte header (0xFD, the
// segment, the offset and the length, 16 bits each, little-endian), the
// screen's 64,000 bytes, and sometimes the DAC's 768 6-bit values after
// them.  The detection, the palette reader and the picture reader read the
// layout from here, and the raw screen dump its size.
#include <cstddef>
#include <cstdint>

constexpr int SCREEN_WIDTH_13H = 320;
constexpr int SCREEN_HEIGHT_13H = 200;
constexpr size_t SCREEN_BYTES_13H = SCREEN_WIDTH_13H * SCREEN_HEIGHT_13H;

constexpr size_t BSAVE_HEADER_SIZE = 7;
constexpr uint8_t BSAVE_MARK = 0xFD;
constexpr size_t BSAVE_LENGTH_OFFSET = 5;
