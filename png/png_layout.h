#pragma once
// A PNG file's fixed layout, named once for the reader, the detection and
// the pictures' header look-ups.
#include <cstddef>
#include <cstdint>

constexpr size_t PNG_SIGNATURE_SIZE = 8;
inline constexpr uint8_t PNG_SIGNATURE[PNG_SIGNATURE_SIZE] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t PNG_IHDR_SIZE = 13;
constexpr size_t PNG_CHUNK_OVERHEAD = 12;  // length, type, CRC
// Where IHDR's fields are in the file: signature 8, length 4, type 4.
constexpr size_t PNG_WIDTH_AT = 16, PNG_DEPTH_AT = 24, PNG_COLOUR_TYPE_AT = 25, PNG_INTERLACE_AT = 28;
constexpr size_t PNG_FIRST_AFTER_IHDR = PNG_SIGNATURE_SIZE + PNG_CHUNK_OVERHEAD + PNG_IHDR_SIZE;
constexpr int PNG_PALETTE_ENTRIES = 256;
