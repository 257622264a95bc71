#pragma once
#include <cstdint>
#include <string>

// The screen as the display shows it: every pixel in the colour its index
// has in the DAC, 6-bit components widened to 8 bits as (v * 255 + 31) / 63.
constexpr uint8_t widenComponent(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

// 0x00RRGGBB of every DAC entry.
void dacColors(uint32_t colors[256]);

// The 320 x 200 screen as 0x00RRGGBB pixels, row-major.
void screenToRgb(uint32_t* out);

// Writes the screen to a PNG file; false (with errno-style reason) on failure.
bool writeScreenPng(const std::string& path, std::string& reason);

// The first of dacpal-0001.png, dacpal-0002.png, ... that does not exist in
// the current directory.
std::string nextScreenshotName();
