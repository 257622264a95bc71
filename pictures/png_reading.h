#pragma once
// What the two PNG decoders share, the indexed one (png_picture.cpp) and
// the colour one (colour_picture.cpp): the walk over the chunks before
// libpng sees the file, so libpng only ever reads whole chunks, the size
// checks made before anything is allocated, and libpng started on bytes
// in memory with the same limits.
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pictures/picture_readers.h"

struct PngHeader {
    uint32_t width = 0, height = 0;
    unsigned depth = 0, colourType = 0, interlace = 0;
    uint64_t compressedBytes = 0;  // IDAT bytes in all
    size_t cyclesAt = 0;           // where GrafX2's crNg chunk starts, before the pixels; 0 for none
};

// The bytes libpng reads and why it stopped; lives behind a pointer, so it
// survives libpng's longjmp.  startPngReading sets the rest: libpng may read
// up to `limit`, which each row read moves on by `rowBudget`, so a deflate
// stream that goes on past the rows is cut off after a few rows' worth
// instead of inflated to its end (libpng drains it once the last row is in).
struct PngSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    std::string message;
    void (*poll)() = nullptr;  // PictureLimits::poll, after each row
    size_t limit = SIZE_MAX;
    size_t rowBudget = 0;
};

// Every chunk's length within the file, IHDR first, up to IEND.
PictureResult scanPngChunks(const uint8_t* data, size_t size, PngHeader& header);

// The declared size against the limits and against what the deflated
// IDAT data could hold at `channels` samples a pixel; and the IDAT data
// against what the rows need: far more than any encoder writes for them is
// refused before a byte is inflated.
PictureResult checkPngSize(const PngHeader& header, unsigned channels, const PictureLimits& limits);

// libpng reading the source's bytes, its errors into source.message, its
// sides held to maxSide, its ancillary chunks to a size and a count, and
// every chunk the pixels do not need skipped unread (tRNS too, unless
// keepTransparency).  Each row read polls the host (source.poll) and lets
// libpng read only a bounded amount more (source.limit).  False, with the
// message, when libpng cannot start.
// The caller sets the setjmp frame and destroys the structs.
bool startPngReading(PngSource& source, int maxSide, bool keepTransparency, png_structp& png, png_infop& info);
