#pragma once
// Ctrl+F5: the screen as the window shows it, to a PNG file.
#include <cstdint>
#include <string>

// The 320 x 200 screen as 0x00RRGGBB pixels, row-major.
void screenToRgb(uint32_t* out);

// Writes the screen to a PNG file; false (with errno-style reason) on failure.
bool writeScreenPng(const std::string& path, std::string& reason);

// The first of dacpal-0001.png, dacpal-0002.png, ... that does not exist in
// the current directory.
std::string nextScreenshotName();
