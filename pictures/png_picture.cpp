// PNG pixels through libpng, in memory: colour type 3 at 1, 2, 4 or 8 bits,
// and grey of 8 bits or fewer, whose samples are taken as indices into a
// grey ramp (what a viewer shows for them).  Interlaced pictures are
// combined pass by pass straight into the picture's rows.  GrafX2's cycle
// ranges come from its crNg chunk before the pixels.
//
// Before libpng sees the file, every chunk's length is checked against the
// bytes left, and the declared size against what the compressed data could
// hold (deflate turns a byte into at most 1,032), so libpng only ever reads
// whole chunks and nothing is allocated for a picture the file cannot fill.
// The other way round, IDAT data far larger than its rows need is refused
// unread, and libpng may read only a few rows' worth of data past the last
// row it handed over: it drains a stream to its end once the rows are in,
// and a small file can inflate to gigabytes.
#include "pictures/png_reading.h"

#include <zlib.h>

#include <cstring>

#include "pictures/cycle_fields.h"

namespace {

constexpr uint64_t DEFLATE_BEST_RATIO = 1032;
constexpr uint64_t DEFLATE_SLACK = 1 << 16;
// No encoder writes more than the rows' bytes and a little (stored blocks
// add 5 bytes in 65,535; fixed codes at worst 9 bits a byte).
constexpr uint64_t EXCESS_SLACK = 1 << 16;

// What survives libpng's longjmp lives here, behind a pointer.
struct PngReading {
    PngSource source;
    uint8_t* pixels;
    int maxSide;
    PngPalette palette;
};

PictureResult checkHeader(const PngHeader& header) {
    const unsigned depth = header.depth;
    const bool indexDepth = depth == 1 || depth == 2 || depth == 4 || depth == 8;
    switch (header.colourType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY:
        if (indexDepth) return pictureOk();
        return pictureFailAt(PNG_DEPTH_AT, std::to_string(depth) + "-bit " +
                                           (header.colourType == PNG_COLOR_TYPE_GRAY ? "grey" : "indices") +
                                           "; dacpal reads 1, 2, 4 or 8 bits a pixel");
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return pictureFailAt(PNG_COLOUR_TYPE_AT, "colour type " + std::to_string(header.colourType) +
                                                 ": a true-colour PNG, without palette indices; dacpal-convert --remap PALETTE "
                                                 "PICTURE OUTPUT fits it to a palette");
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return pictureFailAt(PNG_COLOUR_TYPE_AT, "colour type 4: grey with alpha, without palette indices");
    default:
        return pictureFailAt(PNG_COLOUR_TYPE_AT, "colour type " + std::to_string(header.colourType) +
                                                 ", which PNG does not have");
    }
}

// The setjmp frame keeps no objects of its own that change after setjmp.
bool decode(PngReading* reading) {
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (!startPngReading(reading->source, static_cast<uint32_t>(reading->maxSide), false, png, info)) return false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info), colourType = png_get_color_type(png, info);
    if (depth < 8) png_set_packing(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != width) png_error(png, "the rows do not unpack to a byte a pixel");
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        if (!takePngPalette(png, info, reading->palette)) png_error(png, "no PLTE chunk");
    } else {
        const int levels = 1 << depth;
        reading->palette.entries = levels;
        for (int level = 0; level < levels; ++level)
            for (int c = 0; c < 3; ++c) reading->palette.rgb[level][c] = static_cast<uint8_t>(level * 255 / (levels - 1));
        reading->palette.sixBitsSignificant = false;
    }
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, reading->pixels + size_t{y} * width, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

PictureResult readPngPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits) {
    PngHeader header;
    PictureResult result = scanPngPicture(data, size, header);
    if (!result.ok) return result;
    result = checkHeader(header);
    if (!result.ok) return result;
    result = checkPngSize(header, 1, limits);
    if (!result.ok) return result;
    result = allocatePixels(out, header.width, header.height, PNG_WIDTH_AT, limits);
    if (!result.ok) return result;
    PngReading reading{{data, size, 0, {}, limits.poll}, out.pixels.data(), limits.maxSide, {}};
    if (!decode(&reading)) return pictureFailAt(reading.source.position, reading.source.message);
    takeEightBit(reading.palette.rgb, reading.palette.entries, reading.palette.sixBitsSignificant, out.palette);
    out.palette.format = PaletteFormat::PNG;
    out.hasPalette = true;
    if (header.cyclesAt != 0) {
        // libpng keeps an unknown chunk whatever its CRC says: a damaged
        // one is left out here.
        const uint8_t* chunk = data + header.cyclesAt;
        const uint32_t length = bigEndian32(chunk);
        if (crc32(0, chunk + 4, 4 + length) == bigEndian32(chunk + 8 + length))
            readGrafx2Cycles(chunk + 8, length, out.cycles);
    }
    return result;
}

// ---- what the colour decoder shares --------------------------------------------------------------

PictureResult scanPngPicture(const uint8_t* data, size_t size, PngHeader& header) {
    const PngCheck check = scanPngChunks(data, size, header);
    return check.ok ? pictureOk() : pictureFailAt(check.at, check.message);
}

PictureResult checkPngSize(const PngHeader& header, unsigned channels, const PictureLimits& limits) {
    PictureResult result = checkPictureSize(header.width, header.height, PNG_WIDTH_AT, limits);
    if (!result.ok) return result;
    const uint64_t packedBytes = uint64_t{header.width} * header.height * header.depth * channels / 8;
    if (!couldHold(header.compressedBytes, DEFLATE_BEST_RATIO, DEFLATE_SLACK, packedBytes))
        return pictureFailAt(PNG_FIRST_AFTER_IHDR,
                             cannotHold(header.compressedBytes, header.width, header.height) + " (IDAT, deflated)");
    const uint64_t rows = pngInflatedRowBytes(header, channels);
    if (header.compressedBytes > rows + rows / 2 + EXCESS_SLACK)
        return pictureFailAt(PNG_FIRST_AFTER_IHDR,
                             std::to_string(header.compressedBytes) + " bytes of IDAT data, far more than the " +
                                 std::to_string(rows) + " bytes the rows of " + sizeText(header.width, header.height) +
                                 " inflate to");
    return result;
}
