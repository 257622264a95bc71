// Indexed PNG pictures through libpng, in memory.  Reading takes the PLTE
// chunk; writing draws the palette as a 16 x 16 grid of 16-pixel swatches,
// with an sBIT chunk telling viewers the colours have 6 significant bits.
#include <png.h>

#include <cstring>

#include "formats/format_readers.h"

namespace {

constexpr int SWATCH = 16;
constexpr int PICTURE_SIDE = SWATCH * 16;
constexpr size_t COLOUR_TYPE_OFFSET = 25;  // signature 8, IHDR length 4, type 4, width 4, height 4, depth 1

// libpng reports its errors through longjmp; what it said and how far into
// the file it had come are kept here.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
    std::string message;
};

struct PngSink {
    std::vector<uint8_t>* out;
    std::string message;
};

struct PngPalette {
    uint8_t rgb[PALETTE_ENTRIES][3];
    int entries;
    int colourType;
    bool sixBitsSignificant;
};

void onError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}  // damaged ancillary chunks do not matter to a palette

void readFromMemory(png_structp png, png_bytep into, size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->position) {
        source->position = source->size;  // the error names where the file ended
        png_error(png, "the file ends inside a chunk");
    }
    std::memcpy(into, source->data + source->position, length);
    source->position += length;
}

void writeToMemory(png_structp png, png_bytep from, size_t length) {
    PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), from, from + length);
}

void flushNothing(png_structp) {}

// The setjmp frames keep no objects of their own that change after setjmp;
// everything that outlives a longjmp is behind a pointer.
bool readPaletteChunk(PngSource* source, PngPalette* palette) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source->message, onError, onWarning);
    if (png == nullptr) {
        source->message = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        source->message = "libpng could not start";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, source, readFromMemory);
    png_read_info(png, info);
    palette->colourType = png_get_color_type(png, info);
    palette->entries = 0;
    png_colorp colours = nullptr;
    int count = 0;
    if (palette->colourType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &colours, &count) != 0) {
        palette->entries = count < PALETTE_ENTRIES ? count : PALETTE_ENTRIES;
        for (int entry = 0; entry < palette->entries; ++entry) {
            palette->rgb[entry][0] = colours[entry].red;
            palette->rgb[entry][1] = colours[entry].green;
            palette->rgb[entry][2] = colours[entry].blue;
        }
    }
    png_color_8p significant = nullptr;
    palette->sixBitsSignificant = png_get_sBIT(png, info, &significant) != 0 && significant->red == 6 &&
                                  significant->green == 6 && significant->blue == 6;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool writeSwatches(const EightBitPalette* rgb, PngSink* sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink->message, onError, onWarning);
    if (png == nullptr) {
        sink->message = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        sink->message = "libpng could not start";
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, writeToMemory, flushNothing);
    png_set_IHDR(png, info, PICTURE_SIDE, PICTURE_SIDE, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[PALETTE_ENTRIES];
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        colours[entry] = png_color{(*rgb)[entry][0], (*rgb)[entry][1], (*rgb)[entry][2]};
    png_set_PLTE(png, info, colours, PALETTE_ENTRIES);
    png_color_8 significant{};
    significant.red = significant.green = significant.blue = 6;
    png_set_sBIT(png, info, &significant);
    png_write_info(png, info);
    png_byte row[PICTURE_SIDE];
    for (int y = 0; y < PICTURE_SIDE; ++y) {
        for (int x = 0; x < PICTURE_SIDE; ++x) row[x] = static_cast<png_byte>(y / SWATCH * 16 + x / SWATCH);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

FormatResult readPng(const uint8_t* data, size_t size, PaletteData& out) {
    PngSource source{data, size, 0, {}};
    PngPalette palette{};
    if (!readPaletteChunk(&source, &palette)) return failAtByte(source.position, source.message);
    if (palette.colourType != PNG_COLOR_TYPE_PALETTE)
        return failAtByte(COLOUR_TYPE_OFFSET, "colour type " + std::to_string(palette.colourType) +
                                                  ", expected 3 (indexed colour)");
    takeEightBit(palette.rgb, palette.entries, palette.sixBitsSignificant, out);
    return formatOk();
}

bool writePng(const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error) {
    PngSink sink{&out, {}};
    if (writeSwatches(&rgb, &sink)) return true;
    error = "PNG: " + sink.message;
    return false;
}
