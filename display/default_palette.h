#pragma once
#include <cstdint>

// Mode 13h's power-on palette, entry by entry (red, green, blue, 0..63).
extern const uint8_t (&DEFAULT_VGA_PALETTE)[256][3];
