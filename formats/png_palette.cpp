// Indexed PNG pictures.  Reading takes the PLTE chunk through libpng, in
// memory; writing draws the palette as a 16 x 16 grid of 16-pixel swatches,
// with an sBIT chunk telling viewers the colours have 6 significant bits.
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <utility>

#include "formats/format_readers.h"
#include "png/png_writer.h"

namespace {

constexpr int SWATCH = 16;
constexpr int PICTURE_SIDE = SWATCH * 16;
constexpr size_t SIGNATURE_SIZE = 8;
constexpr size_t CHUNK_HEADER_SIZE = 8;                    // length, type
constexpr size_t CHUNK_CRC_SIZE = 4;
constexpr size_t COLOUR_TYPE_OFFSET = 25;                  // signature 8, IHDR length 4, type 4, width 4, height 4, depth 1
constexpr uint32_t LARGEST_CHUNK_LENGTH = 0x7FFFFFFF;      // 2^31 - 1, as PNG allows
// What libpng may hold for a palette: the chunks kept (PLTE, tRNS, sBIT)
// are at most 768 bytes, and the rows are never decoded.
constexpr png_alloc_size_t CHUNK_MEMORY = 64 * 1024;
constexpr png_uint_32 LARGEST_SIDE = 1u << 16;

const uint8_t PNG_SIGNATURE[SIGNATURE_SIZE] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// libpng reports its errors through longjmp; what it said and how far into
// the file it had come are kept here.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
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

// libpng takes a chunk's length at its word and may allocate that much
// before it finds the file shorter, so every chunk up to IEND is held to
// the bytes left first.  Empty when they all fit.
FormatResult chunkFault(const uint8_t* data, size_t size) {
    size_t pos = SIGNATURE_SIZE;
    while (pos < size) {
        if (size - pos < CHUNK_HEADER_SIZE) return failAtByte(size, "the file ends inside a chunk");
        const uint32_t length = bigEndian32(data + pos);
        if (length > LARGEST_CHUNK_LENGTH)
            return failAtByte(pos, "a chunk length of " + std::to_string(length) + ", more than the " +
                                       std::to_string(LARGEST_CHUNK_LENGTH) + " PNG allows");
        if (length + CHUNK_CRC_SIZE > size - pos - CHUNK_HEADER_SIZE)
            return failAtByte(size, "the file ends inside a chunk");
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0) break;
        pos += CHUNK_HEADER_SIZE + length + CHUNK_CRC_SIZE;
    }
    return formatOk();
}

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
    png_set_user_limits(png, LARGEST_SIDE, LARGEST_SIDE);
    png_set_chunk_malloc_max(png, CHUNK_MEMORY);
    // Every ancillary chunk but sBIT and tRNS is skipped unread: text,
    // profiles and the like are nothing to a palette.
    static const png_byte SKIPPED[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);  // chunks libpng does not know
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, SKIPPED, static_cast<int>(sizeof SKIPPED / 5));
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
    for (size_t pos = SIGNATURE_SIZE; file.size() - pos >= CHUNK_HEADER_SIZE;) {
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
    if (size >= SIGNATURE_SIZE && std::memcmp(data, PNG_SIGNATURE, SIGNATURE_SIZE) == 0) {
        const FormatResult fault = chunkFault(data, size);
        if (!fault.ok) return fault;
    }
    PngSource source{data, size, 0, {}};
    PngPalette palette{};
    if (!readPaletteChunk(&source, &palette)) return failAtByte(source.position, source.message);
    if (palette.colourType != PNG_COLOR_TYPE_PALETTE)
        return failAtByte(COLOUR_TYPE_OFFSET, "colour type " + std::to_string(palette.colourType) +
                                                  ", expected 3 (indexed colour)" + trueColourAdvice(palette.colourType));
    takeEightBit(palette.rgb, palette.entries, palette.sixBitsSignificant, out);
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
