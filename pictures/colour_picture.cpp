// Pictures into their pixels' colours.  A PNG goes through libpng's own
// transformations to 8-bit RGBA (palette and grey expanded, tRNS made alpha,
// 16 bits scaled with rounding), after the same chunk and size checks as the
// indexed reader, so nothing is allocated for a picture the file cannot
// hold.  The other kinds are read as indexed pictures and expanded.
#include "pictures/colour_picture.h"

#include <cstring>
#include <new>
#include <string>

#include "pictures/png_reading.h"
#include "platform/dac_ports.h"

namespace {

constexpr int RGBA = 4;

unsigned channelsOf(unsigned colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // grey, palette
    }
}

struct ColourReading {
    PngSource source;
    uint8_t* rgba;
    int maxSide;
};

// The setjmp frame keeps no objects of its own that change after setjmp.
bool decodeColours(ColourReading* reading) {
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (!startPngReading(reading->source, static_cast<uint32_t>(reading->maxSide), true, png, info)) return false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // only where there is none
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * RGBA) png_error(png, "the rows do not become RGBA");
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, reading->rgba + size_t{y} * width * RGBA, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// `at`: the byte the size was read from.
PictureResult allocateColours(ColourPicture& out, int64_t width, int64_t height, size_t at) {
    try {
        out.rgba.assign(static_cast<size_t>(width * height) * RGBA, 0);
    } catch (const std::bad_alloc&) {
        return pictureFailAt(at, "not enough memory for a picture of " + sizeText(width, height));
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    return pictureOk();
}

PictureResult readColourPng(const uint8_t* data, size_t size, ColourPicture& out, const PictureLimits& limits) {
    PngHeader header;
    PictureResult result = scanPngPicture(data, size, header);
    if (!result.ok) return result;
    result = checkPngSize(header, channelsOf(header.colourType), limits);
    if (!result.ok) return result;
    result = allocateColours(out, header.width, header.height, PNG_WIDTH_AT);
    if (!result.ok) return result;
    ColourReading reading{{data, size, 0, {}, limits.poll}, out.rgba.data(), limits.maxSide};
    if (!decodeColours(&reading)) return pictureFailAt(reading.source.position, reading.source.message);
    return result;
}

// The colour of each entry of an indexed picture's palette as the file
// stores it: the 8-bit values of an 8-bit palette exactly (not rounded to
// the 6 bits of PaletteData::rgb), a 6-bit palette widened by the round
// rule.  Entries the file lacks are black.
void pictureColours(const PaletteData& palette, uint8_t (*rgb)[3]) {
    const bool exact = isEightBit(palette.format);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        for (int c = 0; c < 3; ++c)
            rgb[entry][c] = exact ? palette.eightBit[entry][c] : widenComponent(palette.rgb[entry][c] & 63);
}

}  // namespace

PictureResult readColourPicture(const uint8_t* data, size_t size, ColourPicture& out, const PictureLimits& limits) {
    out = ColourPicture{};
    PictureKind kind;
    PictureResult result;
    if (data != nullptr && detectPictureKind(data, size, kind) && kind == PictureKind::PNG) {
        result = readColourPng(data, size, out, limits);
        if (!result.ok) out = ColourPicture{};
        return result;
    }
    IndexedPicture picture;
    result = readPicture(data, size, picture, limits);
    if (!result.ok) return result;
    if (!picture.hasPalette) {
        const std::string what = picture.kind == PictureKind::SCREEN  ? "a raw 320 x 200 screen"
                                 : picture.kind == PictureKind::BSAVE ? "a BSAVE screen"
                                                                      : std::string("a picture");
        return pictureFailAt(0, what + " without a palette: its pixels have no colours to remap");
    }
    uint8_t colours[PALETTE_ENTRIES][3];
    pictureColours(picture.palette, colours);
    result = allocateColours(out, picture.width, picture.height, 0);  // the indexed picture's size was taken
    if (!result.ok) return result;
    uint8_t* to = out.rgba.data();
    for (const uint8_t index : picture.pixels) {
        std::memcpy(to, colours[index], 3);
        to[3] = 0xFF;
        to += RGBA;
    }
    return result;
}
