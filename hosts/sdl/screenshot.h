#pragma once
// Ctrl+F5: the screen as the window shows it, to a PNG file.
#include <cstdint>
#include <string>

// The 320 x 200 screen as 0x00RRGGBB pixels, row-major.
void screenToRgb(uint32_t* out);

// Writes the screen as PNG to the file open as fd, and closes it; false
// (with errno-style reason) on failure.
bool writeScreenPng(int fd, std::string& reason);

// The same for any 0x00RRGGBB pixels, row by row (the picture window's).
bool writeRgbPng(int fd, const uint32_t* rgb, int width, int height, std::string& reason);
