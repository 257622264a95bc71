#pragma once
// A GIF in memory as giflib reads it: DGifOpen(&source, readGifSource, ...).
// Shared by the palette reader and the picture decoder.
#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t position = 0;  // how far giflib has read: where an error is
};

// giflib's input function: at most length bytes from the source, fewer at its end.
int readGifSource(GifFileType* gif, GifByteType* into, int length);
// giflib's message for an error code.
std::string gifError(int code);
