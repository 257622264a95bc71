// Indexed PNG pictures.  Reading takes the PLTE chunk through the PNG
// reader the picture decoders share (png/png_reader.h), so a PNG is refused
// or read alike as a palette and as a picture; writing draws the palette as
// a 16 x 16 grid of 16-pixel swatches, with an sBIT chunk telling viewers
// the colours have 6 significant bits.
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <utility>

#include "formats/format_readers.h"
#include "png/png_reader.h"
#include "png/png_writer.h"

namespace {

constexpr int SWATCH = 16;
constexpr int PICTURE_SIDE = SWATCH * 16;
constexpr size_t CHUNK_HEADER_SIZE = 8;  // length, type
constexpr size_t CHUNK_CRC_SIZE = 4;
// No rows are decoded for a palette, so the sides only have to be ones
// libpng can describe.
constexpr png_uint_32 LARGEST_SIDE = 1u << 16;

// What outlives libpng's longjmp is behind this pointer.
struct PaletteChunkReading {
    PngSource source;
    PngPalette palette;
    int colourType;
};

// The setjmp frame keeps no objects of its own that change after setjmp.
bool readPaletteChunk(PaletteChunkReading* reading) {
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (!startPngReading(reading->source, LARGEST_SIDE, false, png, info)) return false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_read_info(png, info);
    reading->colourType = png_get_color_type(png, info);
    if (reading->colourType == PNG_COLOR_TYPE_PALETTE) takePngPalette(png, info, reading->palette);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// RGB and RGBA have colours but no palette: --remap makes one of them.
std::string trueColourAdvice(int colourType) {
    if (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA) return {};
    return ": a true-colour PNG, without a palette; dacpal-convert --remap PALETTE PICTURE OUTPUT fits it to one";
}

// The swatch picture is the same for every palette but for its PLTE chunk,
// so it is encoded once and each palette is written into a copy.
struct SwatchPicture {
    std::vector<uint8_t> file;
    size_t paletteAt = 0;  // where the PLTE chunk's 768 bytes start; 0 until encoded
};

bool encodeSwatches(SwatchPicture& made, std::string& error) {
    std::vector<uint8_t> pixels(PICTURE_SIDE * PICTURE_SIDE);
    for (int y = 0; y < PICTURE_SIDE; ++y)
        for (int x = 0; x < PICTURE_SIDE; ++x)
            pixels[static_cast<size_t>(y) * PICTURE_SIDE + x] = static_cast<uint8_t>(y / SWATCH * 16 + x / SWATCH);
    const EightBitPalette black{};
    PngPicture picture;
    picture.width = picture.height = PICTURE_SIDE;
    picture.colour = PngColour::PALETTE;
    picture.pixels = pixels.data();
    picture.palette = black;
    picture.paletteEntries = PALETTE_ENTRIES;
    picture.significantBits = 6;
    std::vector<uint8_t> file;
    if (!encodePng(picture, file, error)) return false;
    for (size_t pos = PNG_SIGNATURE_SIZE; file.size() - pos >= CHUNK_HEADER_SIZE;) {
        const uint32_t length = bigEndian32(file.data() + pos);
        if (std::memcmp(file.data() + pos + 4, "PLTE", 4) == 0 && length == PALETTE_COMPONENTS) {
            made.file = std::move(file);
            made.paletteAt = pos + CHUNK_HEADER_SIZE;
            return true;
        }
        if (length > file.size() - pos - CHUNK_HEADER_SIZE) break;
        pos += CHUNK_HEADER_SIZE + length + CHUNK_CRC_SIZE;
    }
    error = "libpng wrote no 256-colour PLTE chunk";
    return false;
}

// Encoded on the first write that succeeds (the program writes from one
// thread), so a failure, say for want of memory, is not kept.
const SwatchPicture* swatchPicture(std::string& error) {
    static SwatchPicture made;
    if (made.paletteAt == 0 && !encodeSwatches(made, error)) return nullptr;
    return &made;
}

}  // namespace

FormatResult readPng(const uint8_t* data, size_t size, PaletteData& out) {
    PngHeader header;
    const PngCheck check = scanPngChunks(data, size, header);
    if (!check.ok) return failAtByte(check.at, check.message);
    PaletteChunkReading reading{{data, size, 0, {}}, {}, 0};
    if (!readPaletteChunk(&reading)) return failAtByte(reading.source.position, reading.source.message);
    if (reading.colourType != PNG_COLOR_TYPE_PALETTE)
        return failAtByte(PNG_COLOUR_TYPE_AT, "colour type " + std::to_string(reading.colourType) +
                                                  ", expected 3 (indexed colour)" + trueColourAdvice(reading.colourType));
    takeEightBit(reading.palette.rgb, reading.palette.entries, reading.palette.sixBitsSignificant, out);
    return formatOk();
}

bool writePng(const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error) {
    std::string reason;
    const SwatchPicture* swatches = swatchPicture(reason);
    if (swatches == nullptr) {
        error = "PNG: " + reason;
        return false;
    }
    const size_t start = out.size();
    out.insert(out.end(), swatches->file.begin(), swatches->file.end());
    uint8_t* palette = out.data() + start + swatches->paletteAt;
    std::memcpy(palette, &rgb[0][0], PALETTE_COMPONENTS);
    // The chunk's CRC covers its type and data.
    const uLong crc = crc32(crc32(0, nullptr, 0), palette - 4, 4 + PALETTE_COMPONENTS);
    uint8_t* crcAt = palette + PALETTE_COMPONENTS;
    for (int i = 0; i < 4; ++i) crcAt[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return true;
}
