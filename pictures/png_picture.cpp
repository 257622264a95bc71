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

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t SIGNATURE_SIZE = 8;
constexpr size_t CHUNK_OVERHEAD = 12;  // length, type, CRC
constexpr uint32_t LARGEST_CHUNK = 0x7FFFFFFF;
constexpr size_t IHDR_SIZE = 13;
constexpr size_t WIDTH_AT = 16, DEPTH_AT = 24, COLOUR_TYPE_AT = 25, INTERLACE_AT = 28;
constexpr uint64_t DEFLATE_BEST_RATIO = 1032;
constexpr uint64_t DEFLATE_SLACK = 1 << 16;
// No encoder writes more than the rows' bytes and a little (stored blocks
// add 5 bytes in 65,535; fixed codes at worst 9 bits a byte).
constexpr uint64_t EXCESS_SLACK = 1 << 16;
// What libpng may read for one row, past where the last one left it: the
// row compressed at worst, in IDAT chunks of a few bytes, and libpng's own
// reads of up to 8 KiB at a time.
constexpr size_t ROW_BUDGET_FACTOR = 4;
constexpr size_t ROW_BUDGET_SLACK = 32 * 1024;
constexpr png_alloc_size_t ANCILLARY_CHUNK_MAX = 1 << 20;
constexpr png_uint_32 ANCILLARY_CHUNKS_KEPT = 64;
// Known chunks the pixels do not need, skipped unread, so no text or
// profile is ever inflated or kept; sBIT stays for the palette's scale.
constexpr png_byte IGNORED_CHUNKS[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sCAL\0sPLT\0"
                                      "sRGB\0sTER\0tEXt\0tIME\0tRNS\0zTXt";
constexpr int IGNORED_CHUNK_COUNT = 18;
constexpr png_byte TRANSPARENCY_CHUNK[] = "tRNS";

// What survives libpng's longjmp lives here, behind a pointer.
struct PngReading {
    PngSource source;
    uint8_t* pixels;
    int maxSide;
    uint8_t rgb[PALETTE_ENTRIES][3];
    int entries;
    bool sixBitsSignificant;
};

void onError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}  // damaged ancillary chunks do not touch the pixels

void readFromMemory(png_structp png, png_bytep into, size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->position) {
        source->position = source->size;
        png_error(png, "the file ends inside a chunk");
    }
    if (length > source->limit - source->position) png_error(png, "the IDAT data goes on far past the picture's rows");
    std::memcpy(into, source->data + source->position, length);
    source->position += length;
}

std::string chunkName(const uint8_t* type) { return fourCc(type); }

unsigned samplesOf(unsigned colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

uint64_t rowBytes(uint64_t width, uint64_t bitsPerPixel) { return 1 + (width * bitsPerPixel + 7) / 8; }  // filter byte first

// What the rows inflate to: each row of each pass with its filter byte.
uint64_t inflatedRowBytes(const PngHeader& header, unsigned channels) {
    const uint64_t bits = uint64_t{header.depth} * channels;
    if (header.interlace == 0) return uint64_t{header.height} * rowBytes(header.width, bits);
    static const unsigned X0[] = {0, 4, 0, 2, 0, 1, 0}, DX[] = {8, 8, 4, 4, 2, 2, 1};
    static const unsigned Y0[] = {0, 0, 4, 0, 2, 0, 1}, DY[] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        if (header.width <= X0[pass] || header.height <= Y0[pass]) continue;
        const uint64_t width = (header.width - X0[pass] + DX[pass] - 1) / DX[pass];
        const uint64_t height = (header.height - Y0[pass] + DY[pass] - 1) / DY[pass];
        total += height * rowBytes(width, bits);
    }
    return total;
}

// Where the first IDAT chunk starts in a file scanPngChunks has walked; 0 for none.
size_t firstIdat(const uint8_t* data, size_t size) {
    for (size_t at = SIGNATURE_SIZE; size - at >= CHUNK_OVERHEAD;) {
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) return at;
        const uint32_t length = bigEndian32(data + at);
        if (length > size - at - CHUNK_OVERHEAD) break;
        at += CHUNK_OVERHEAD + length;
    }
    return 0;
}

// After each row: the next may read a row's budget more, and the host
// gets its turn.
void onRowRead(png_structp png, png_uint_32, int) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    source->limit = source->position + source->rowBudget;
    if (source->poll != nullptr) source->poll();
}

PictureResult checkHeader(const PngHeader& header) {
    const unsigned depth = header.depth;
    const bool indexDepth = depth == 1 || depth == 2 || depth == 4 || depth == 8;
    switch (header.colourType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY:
        if (indexDepth) return pictureOk();
        return pictureFailAt(DEPTH_AT, std::to_string(depth) + "-bit " +
                                           (header.colourType == PNG_COLOR_TYPE_GRAY ? "grey" : "indices") +
                                           "; dacpal reads 1, 2, 4 or 8 bits a pixel");
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return pictureFailAt(COLOUR_TYPE_AT, "colour type " + std::to_string(header.colourType) +
                                                 ": a true-colour PNG, without palette indices; dacpal-convert --remap PALETTE "
                                                 "PICTURE OUTPUT fits it to a palette");
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return pictureFailAt(COLOUR_TYPE_AT, "colour type 4: grey with alpha, without palette indices");
    default:
        return pictureFailAt(COLOUR_TYPE_AT, "colour type " + std::to_string(header.colourType) +
                                                 ", which PNG does not have");
    }
}

// The setjmp frame keeps no objects of its own that change after setjmp.
bool decode(PngReading* reading) {
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (!startPngReading(reading->source, reading->maxSide, false, png, info)) return false;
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
    reading->entries = 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) == 0) png_error(png, "no PLTE chunk");
        reading->entries = count < PALETTE_ENTRIES ? count : PALETTE_ENTRIES;
        for (int entry = 0; entry < reading->entries; ++entry) {
            reading->rgb[entry][0] = colours[entry].red;
            reading->rgb[entry][1] = colours[entry].green;
            reading->rgb[entry][2] = colours[entry].blue;
        }
        png_color_8p significant = nullptr;
        reading->sixBitsSignificant = png_get_sBIT(png, info, &significant) != 0 && significant->red == 6 &&
                                      significant->green == 6 && significant->blue == 6;
    } else {
        const int levels = 1 << depth;
        reading->entries = levels;
        for (int level = 0; level < levels; ++level)
            for (int c = 0; c < 3; ++c) reading->rgb[level][c] = static_cast<uint8_t>(level * 255 / (levels - 1));
        reading->sixBitsSignificant = false;
    }
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, reading->pixels + size_t{y} * width, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

PictureResult readPngPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits) {
    PngHeader header;
    PictureResult result = scanPngChunks(data, size, header);
    if (!result.ok) return result;
    result = checkHeader(header);
    if (!result.ok) return result;
    result = checkPngSize(header, 1, limits);
    if (!result.ok) return result;
    result = allocatePixels(out, header.width, header.height, WIDTH_AT, limits);
    if (!result.ok) return result;
    PngReading reading{{data, size, 0, {}, limits.poll}, out.pixels.data(), limits.maxSide, {}, 0, false};
    if (!decode(&reading)) return pictureFailAt(reading.source.position, reading.source.message);
    takeEightBit(reading.rgb, reading.entries, reading.sixBitsSignificant, out.palette);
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

PictureResult scanPngChunks(const uint8_t* data, size_t size, PngHeader& header) {
    if (size < SIGNATURE_SIZE || std::memcmp(data, SIGNATURE, SIGNATURE_SIZE) != 0)
        return pictureFailAt(0, "expected the PNG signature");
    size_t at = SIGNATURE_SIZE;
    for (bool first = true;; first = false) {
        if (size - at < 8) return pictureFailAt(size, "the file ends before the IEND chunk");
        const uint32_t length = bigEndian32(data + at);
        const uint8_t* type = data + at + 4;
        if (length > LARGEST_CHUNK)
            return pictureFailAt(at, "a chunk length of " + std::to_string(length) + ", more than PNG allows");
        if (length > size - at - 8 || size - at - 8 - length < 4)
            return pictureFailAt(at, "the " + chunkName(type) + " chunk of " + std::to_string(length) +
                                         " bytes runs past the end of the file");
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != IHDR_SIZE)
                return pictureFailAt(at, "the first chunk is " + chunkName(type) + ", expected a 13-byte IHDR");
            header.width = bigEndian32(data + at + 8);
            header.height = bigEndian32(data + at + 12);
            header.depth = data[at + 16];
            header.colourType = data[at + 17];
            header.interlace = data[at + 8 + INTERLACE_AT - WIDTH_AT];
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            header.compressedBytes += length;
        } else if (std::memcmp(type, "crNg", 4) == 0 && header.compressedBytes == 0 && header.cyclesAt == 0) {
            header.cyclesAt = at;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return pictureOk();
        }
        at += CHUNK_OVERHEAD + length;
    }
}

PictureResult checkPngSize(const PngHeader& header, unsigned channels, const PictureLimits& limits) {
    PictureResult result = checkPictureSize(header.width, header.height, WIDTH_AT, limits);
    if (!result.ok) return result;
    const uint64_t packedBytes = uint64_t{header.width} * header.height * header.depth * channels / 8;
    if (!couldHold(header.compressedBytes, DEFLATE_BEST_RATIO, DEFLATE_SLACK, packedBytes))
        return pictureFailAt(SIGNATURE_SIZE + IHDR_SIZE + CHUNK_OVERHEAD,
                             cannotHold(header.compressedBytes, header.width, header.height) + " (IDAT, deflated)");
    const uint64_t rows = inflatedRowBytes(header, channels);
    if (header.compressedBytes > rows + rows / 2 + EXCESS_SLACK)
        return pictureFailAt(SIGNATURE_SIZE + IHDR_SIZE + CHUNK_OVERHEAD,
                             std::to_string(header.compressedBytes) + " bytes of IDAT data, far more than the " +
                                 std::to_string(rows) + " bytes the rows of " + sizeText(header.width, header.height) +
                                 " inflate to");
    return result;
}

bool startPngReading(PngSource& source, int maxSide, bool keepTransparency, png_structp& png, png_infop& info) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source.message, onError, onWarning);
    info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        source.message = "libpng could not start";
        if (png != nullptr) png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, readFromMemory);
    png_set_read_status_fn(png, onRowRead);
    // The first row's budget counts from the first IDAT data.
    const uint32_t width = bigEndian32(source.data + WIDTH_AT);
    const uint64_t bits = uint64_t{source.data[DEPTH_AT]} * samplesOf(source.data[COLOUR_TYPE_AT]);
    source.rowBudget = static_cast<size_t>(ROW_BUDGET_FACTOR * rowBytes(width, bits) + ROW_BUDGET_SLACK);
    const size_t idat = firstIdat(source.data, source.size);
    source.limit = idat == 0 ? source.size : idat + 8 + source.rowBudget;
    png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    png_set_chunk_malloc_max(png, ANCILLARY_CHUNK_MAX);
    png_set_chunk_cache_max(png, ANCILLARY_CHUNKS_KEPT);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IGNORED_CHUNKS, IGNORED_CHUNK_COUNT);
    if (keepTransparency) png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, TRANSPARENCY_CHUNK, 1);
    return true;
}
