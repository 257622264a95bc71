#pragma once
// GIF: a 6-byte signature ("GIF87a" or "GIF89a"), then the logical screen
// descriptor (width, height, a byte of flags, the background, the aspect);
// its flags, and those that end each image's 9-byte descriptor, say whether
// a colour table follows and its size.  giflib decodes the rest
// (formats/gif_source.h); the detection, the palette reader's checks, the
// picture kind and the bits a pixel read the layout from here.
#include <cstddef>
#include <cstdint>

constexpr const char* GIF87A = "GIF87a";
constexpr const char* GIF89A = "GIF89a";
constexpr size_t GIF_SIGNATURE_SIZE = 6;
constexpr size_t GIF_SCREEN_FLAGS_AT = 10;
constexpr size_t GIF_IMAGE_DESCRIPTOR_SIZE = 9;  // after its 0x2C: left, top, width, height, flags
constexpr uint8_t GIF_HAS_TABLE = 0x80;          // in the flags: a colour table follows
constexpr uint8_t GIF_TABLE_SIZE_BITS = 7;       // in the flags: 2^(n + 1) entries
