#pragma once
// A GIF in memory as giflib reads it: DGifOpen(&source, readGifSource, ...).
// Shared by the palette reader and the picture decoder.
#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t position = 0;  // how far giflib has read: where an error is
};

// giflib's input function: at most length bytes from the source, fewer at its end.
int readGifSource(GifFileType* gif, GifByteType* into, int length);
// An image's LZW code size that no GIF decoder can start from (12 bits or
// more, where codes grow to 12 at most), which giflib refuses without a
// reason of its own: the image's descriptor is next in the source (its
// 0x2C mark read).  Empty when the size is one giflib reads, or the
// descriptor is cut short (giflib says so); else the error, with where.
std::string gifCodeSizeFault(const GifSource& source, size_t& at);
// giflib's message for an error code.
std::string gifError(int code);
// Reads one extension record through to its end (an empty one has no
// sub-block at all): its code, its first sub-block, and the bytes of the
// sub-blocks after it, up to about `keep` of them.  False on a giflib error,
// which gif->Error names.
bool readGifExtension(GifFileType* gif, int& code, std::vector<uint8_t>& first, std::vector<uint8_t>& rest,
                      size_t keep);
