#pragma once
#include <cstdint>

// The VGA DAC as the program sees it through three I/O ports.
//
//   0x3C7 DAC_READ_INDEX   write: the entry the next data reads come from
//   0x3C8 DAC_WRITE_INDEX  write: the entry the next data writes go to
//   0x3C9 DAC_DATA         read/write: one component per access, in the
//                          order red, green, blue; after blue the index
//                          steps to the next entry (255 wraps to 0)
//
// Each component keeps 6 bits: a written byte keeps its low 6 bits, so 64
// reads back as 0 and 100 as 36.  A write lands in the entry only when its
// blue component is written, so the screen never shows half an entry.

constexpr uint16_t DAC_READ_INDEX = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;

struct VgaDac {
    uint8_t rgb[256][3];    // the 256 entries, 0..63 each
    uint8_t readIndex;
    uint8_t readComponent;  // 0 red, 1 green, 2 blue
    uint8_t writeIndex;
    uint8_t writeComponent;
    uint8_t pending[3];     // components written so far for writeIndex
};

extern VgaDac vgaDac;

void portOut(uint16_t port, uint8_t value);
uint8_t portIn(uint16_t port);

// The colour the DAC puts out for a 6-bit component, as 8 bits: round to
// nearest, (v * 255 + 31) / 63, so 0 is 0 and 63 is 255.  The window shows
// colours by it, and the palette writers' "round" rule is this one.
constexpr uint8_t widenComponent(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

// 0x00RRGGBB of every entry: what a display shows for each pixel index.
void dacColors(uint32_t colors[256]);

// Powers the DAC up again: all entries and indices 0 (test set-up).
void resetDac();
