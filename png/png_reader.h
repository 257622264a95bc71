#pragma once
// The one libpng reading set-up of the program, on bytes in memory, for the
// palette reader (formats/png_palette.cpp) and the picture decoders
// (pictures/png_picture.cpp, pictures/colour_picture.cpp): the walk over the
// chunks before libpng sees the file, libpng started with one error handler,
// one set of limits and one list of skipped chunks, and the PLTE and sBIT
// chunks taken out.  So a PNG is refused or read the same way whichever
// reader opens it.
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "png/png_layout.h"


// Why a PNG was refused and at which byte; ok when it was not.
struct PngCheck {
    bool ok = true;
    size_t at = 0;
    std::string message;
};

struct PngHeader {
    uint32_t width = 0, height = 0;
    unsigned depth = 0, colourType = 0, interlace = 0;
    uint64_t compressedBytes = 0;  // IDAT bytes in all
    size_t cyclesAt = 0;           // where GrafX2's crNg chunk starts, before the pixels; 0 for none
};

// The signature, IHDR first, and every chunk's length within the file, up to
// IEND; header gets IHDR's fields and what the walk found.  libpng takes a
// chunk's length at its word and may allocate that much before it finds the
// file shorter, so this runs before libpng sees the bytes.
PngCheck scanPngChunks(const uint8_t* data, size_t size, PngHeader& header);

// What the rows inflate to at `channels` samples a pixel: each row of each
// pass with its filter byte.
uint64_t pngInflatedRowBytes(const PngHeader& header, unsigned channels);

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
    void (*poll)() = nullptr;  // after each row, so a window stays closable
    size_t limit = SIZE_MAX;
    size_t rowBudget = 0;
};

// libpng reading the source's bytes (which scanPngChunks has passed), its
// errors into source.message, its sides held to maxSide, each ancillary
// chunk to 1 MiB and 64 kept, and every chunk no reader needs skipped
// unread, tRNS too unless keepTransparency.  Each row read polls the host
// (source.poll) and lets libpng read only a bounded amount more
// (source.limit).  False, with the message, when libpng cannot start.
// The caller sets the setjmp frame and destroys the structs.
bool startPngReading(PngSource& source, uint32_t maxSide, bool keepTransparency, png_structp& png, png_infop& info);

// A picture's own colours: PLTE's first 256 entries at most, and whether
// sBIT says 6 significant bits in each of red, green and blue.
struct PngPalette {
    uint8_t rgb[PNG_PALETTE_ENTRIES][3];
    int entries;
    bool sixBitsSignificant;
};

// After png_read_info.  False, with entries 0, when there is no PLTE chunk.
bool takePngPalette(png_structp png, png_infop info, PngPalette& palette);
