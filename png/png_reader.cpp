// libpng's reader on bytes in memory, set up once for every reader of the
// program.  The chunk walk comes first, so libpng only ever reads whole
// chunks; then libpng reads with the same limits and the same skipped
// chunks whether a palette or a picture is wanted, so a file one reader
// takes the other does not refuse for a reason outside the pixels.
#include "png/png_reader.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t LARGEST_CHUNK = 0x7FFFFFFF;  // 2^31 - 1, as PNG allows
// What libpng may read for one row, past where the last one left it: the
// row compressed at worst, in IDAT chunks of a few bytes, and libpng's own
// reads of up to 8 KiB at a time.
constexpr size_t ROW_BUDGET_FACTOR = 4;
constexpr size_t ROW_BUDGET_SLACK = 32 * 1024;
// libpng refuses any chunk longer than this, skipped or not (IDAT has its
// own bound), and keeps at most this many ancillary chunks: enough for a
// large ICC profile or EXIF block, small beside any picture.
constexpr png_alloc_size_t ANCILLARY_CHUNK_MAX = 1 << 20;
constexpr png_uint_32 ANCILLARY_CHUNKS_KEPT = 64;
// Known chunks neither the palette nor the pixels need, skipped unread, so
// no text or profile is ever inflated or kept; sBIT stays for the
// palette's scale.  Chunks libpng does not know are skipped as well.
constexpr png_byte IGNORED_CHUNKS[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sCAL\0sPLT\0"
                                      "sRGB\0sTER\0tEXt\0tIME\0tRNS\0zTXt";
constexpr int IGNORED_CHUNK_COUNT = sizeof IGNORED_CHUNKS / 5;
constexpr png_byte TRANSPARENCY_CHUNK[] = "tRNS";

uint32_t bigEndian(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A chunk type as the messages show it: letters as they are, anything
// else as \xNN.
std::string chunkName(const uint8_t* type) {
    std::string shown = "\"";
    for (int i = 0; i < 4; ++i) {
        if (type[i] >= 0x20 && type[i] < 0x7F && type[i] != '"' && type[i] != '\\') {
            shown += static_cast<char>(type[i]);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", type[i]);
            shown += escape;
        }
    }
    return shown + "\"";
}

PngCheck refuse(size_t at, std::string message) { return {false, at, std::move(message)}; }

void onError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}  // damaged ancillary chunks touch neither palette nor pixels

void readFromMemory(png_structp png, png_bytep into, size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->position) {
        source->position = source->size;  // the error names where the file ended
        png_error(png, "the file ends inside a chunk");
    }
    if (length > source->limit - source->position)
        png_error(png, "the IDAT data goes on far past the picture's rows");
    std::memcpy(into, source->data + source->position, length);
    source->position += length;
}

unsigned samplesOf(unsigned colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

uint64_t rowBytes(uint64_t width, uint64_t bitsPerPixel) { return 1 + (width * bitsPerPixel + 7) / 8; }  // filter byte first

// Where the first IDAT chunk starts in a file scanPngChunks has passed; 0 for none.
size_t firstIdat(const uint8_t* data, size_t size) {
    for (size_t at = PNG_SIGNATURE_SIZE; size - at >= PNG_CHUNK_OVERHEAD;) {
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) return at;
        const uint32_t length = bigEndian(data + at);
        if (length > size - at - PNG_CHUNK_OVERHEAD) break;
        at += PNG_CHUNK_OVERHEAD + length;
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

}  // namespace

PngCheck scanPngChunks(const uint8_t* data, size_t size, PngHeader& header) {
    if (size < PNG_SIGNATURE_SIZE || std::memcmp(data, PNG_SIGNATURE, PNG_SIGNATURE_SIZE) != 0)
        return refuse(0, "expected the PNG signature");
    size_t at = PNG_SIGNATURE_SIZE;
    for (bool first = true;; first = false) {
        if (size - at < 8) return refuse(size, "the file ends before the IEND chunk");
        const uint32_t length = bigEndian(data + at);
        const uint8_t* type = data + at + 4;
        if (length > LARGEST_CHUNK)
            return refuse(at, "a chunk length of " + std::to_string(length) + ", more than the " +
                                  std::to_string(LARGEST_CHUNK) + " PNG allows");
        if (length > size - at - 8 || size - at - 8 - length < 4)
            return refuse(at, "the " + chunkName(type) + " chunk of " + std::to_string(length) +
                                  " bytes runs past the end of the file");
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != PNG_IHDR_SIZE)
                return refuse(at, "the first chunk is " + chunkName(type) + ", expected a 13-byte IHDR");
            header.width = bigEndian(data + at + 8);
            header.height = bigEndian(data + at + 12);
            header.depth = data[at + 16];
            header.colourType = data[at + 17];
            header.interlace = data[at + 8 + PNG_INTERLACE_AT - PNG_WIDTH_AT];
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            header.compressedBytes += length;
        } else if (std::memcmp(type, "crNg", 4) == 0 && header.compressedBytes == 0 && header.cyclesAt == 0) {
            header.cyclesAt = at;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return {};
        }
        at += PNG_CHUNK_OVERHEAD + length;
    }
}

uint64_t pngInflatedRowBytes(const PngHeader& header, unsigned channels) {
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

bool startPngReading(PngSource& source, uint32_t maxSide, bool keepTransparency, png_structp& png, png_infop& info) {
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
    const uint32_t width = bigEndian(source.data + PNG_WIDTH_AT);
    const uint64_t bits = uint64_t{source.data[PNG_DEPTH_AT]} * samplesOf(source.data[PNG_COLOUR_TYPE_AT]);
    source.rowBudget = static_cast<size_t>(ROW_BUDGET_FACTOR * rowBytes(width, bits) + ROW_BUDGET_SLACK);
    const size_t idat = firstIdat(source.data, source.size);
    source.limit = idat == 0 ? source.size : idat + 8 + source.rowBudget;
    png_set_user_limits(png, maxSide, maxSide);
    png_set_chunk_malloc_max(png, ANCILLARY_CHUNK_MAX);
    png_set_chunk_cache_max(png, ANCILLARY_CHUNKS_KEPT);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IGNORED_CHUNKS, IGNORED_CHUNK_COUNT);
    if (keepTransparency) png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, TRANSPARENCY_CHUNK, 1);
    return true;
}

bool takePngPalette(png_structp png, png_infop info, PngPalette& palette) {
    palette.entries = 0;
    palette.sixBitsSignificant = false;
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) == 0) return false;
    palette.entries = count < PNG_PALETTE_ENTRIES ? count : PNG_PALETTE_ENTRIES;
    for (int entry = 0; entry < palette.entries; ++entry) {
        palette.rgb[entry][0] = colours[entry].red;
        palette.rgb[entry][1] = colours[entry].green;
        palette.rgb[entry][2] = colours[entry].blue;
    }
    png_color_8p significant = nullptr;
    palette.sixBitsSignificant = png_get_sBIT(png, info, &significant) != 0 && significant->red == 6 &&
                                 significant->green == 6 && significant->blue == 6;
    return true;
}
