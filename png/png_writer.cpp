// libpng's writer, to memory, with libpng's own choice of filters, and its
// own compression but for indexed pictures: their rows libdeflate
// compresses in one call, and libpng writes the chunks around them.
#include "png/png_writer.h"

#include <png.h>

#include <algorithm>
#include <new>
#ifdef DACPAL_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

// An indexed picture (a --remap or --apply of a photo) at zlib's default
// level 6 took longer to compress than to remap.  Where libdeflate is built
// in, its level INDEXED_DEFLATE_LEVEL compresses the rows in one call, in
// half the time zlib's level 2 takes, for a file a few per cent larger;
// elsewhere (the web page) libpng compresses them at zlib's level
// INDEXED_LEVEL.  The README's "A picture remapped to a palette" gives the
// figures.
constexpr int INDEXED_LEVEL = 2;
#ifdef DACPAL_LIBDEFLATE
constexpr int INDEXED_DEFLATE_LEVEL = 1;
#endif
// A stream compressed here is cut into IDAT chunks of this size (libpng
// cuts its own at 8 KiB).
constexpr size_t IDAT_BYTES = size_t{1} << 16;

struct PngSink {
    std::vector<uint8_t>* out;
    std::string message;
};

void onError(png_structp png, png_const_charp message) {
    static_cast<PngSink*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void writeToMemory(png_structp png, png_bytep from, size_t length) {
    std::vector<uint8_t>* out = static_cast<PngSink*>(png_get_io_ptr(png))->out;
    out->insert(out->end(), from, from + length);
}

void flushNothing(png_structp) {}

#ifdef DACPAL_LIBDEFLATE
// An indexed picture's rows, each after its filter byte 0 (none, which is
// libpng's own choice for palette pictures), as one zlib stream; false when
// there is no memory for it.
bool compressIndexedRows(const PngPicture& picture, std::vector<uint8_t>& stream) {
    const size_t width = static_cast<size_t>(picture.width), height = static_cast<size_t>(picture.height);
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(INDEXED_DEFLATE_LEVEL);
    if (compressor == nullptr) return false;
    bool done = false;
    try {
        std::vector<uint8_t> rows(height * (width + 1));
        for (size_t y = 0; y < height; ++y) {
            rows[y * (width + 1)] = PNG_FILTER_VALUE_NONE;
            std::copy(picture.pixels + y * width, picture.pixels + (y + 1) * width, rows.begin() + long(y * (width + 1) + 1));
        }
        stream.resize(libdeflate_zlib_compress_bound(compressor, rows.size()));
        stream.resize(libdeflate_zlib_compress(compressor, rows.data(), rows.size(), stream.data(), stream.size()));
        done = !stream.empty();  // the bound always suffices
    } catch (const std::bad_alloc&) {
    }
    libdeflate_free_compressor(compressor);
    return done;
}
#endif

// The setjmp frame keeps nothing of its own that changes after setjmp.
// `stream`, when not null, is the indexed rows already compressed.
bool encode(const PngPicture* picture, const std::vector<uint8_t>* stream, PngSink* sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        sink->message = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, writeToMemory, flushNothing);
    const bool indexed = picture->colour == PngColour::PALETTE;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture->width), static_cast<png_uint_32>(picture->height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_set_compression_level(png, INDEXED_LEVEL);
        png_color colours[PNG_MAX_PALETTE_LENGTH];
        const int entries = picture->paletteEntries;
        for (int entry = 0; entry < entries && entry < PNG_MAX_PALETTE_LENGTH; ++entry)
            colours[entry] = png_color{picture->palette[entry][0], picture->palette[entry][1], picture->palette[entry][2]};
        png_set_PLTE(png, info, colours, entries);  // refuses a count out of 1..256
    }
    if (picture->significantBits > 0) {
        png_color_8 significant{};
        significant.red = significant.green = significant.blue = static_cast<png_byte>(picture->significantBits);
        png_set_sBIT(png, info, &significant);
    }
    if (picture->privateChunkName != nullptr && picture->privateChunk != nullptr) {
        png_unknown_chunk chunk{};  // libpng keeps a copy
        for (int i = 0; i < 4; ++i) chunk.name[i] = static_cast<png_byte>(picture->privateChunkName[i]);
        chunk.data = const_cast<png_byte*>(picture->privateChunk->data());
        chunk.size = picture->privateChunk->size();
        chunk.location = PNG_HAVE_PLTE;
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, chunk.name, 1);
        png_set_unknown_chunks(png, info, &chunk, 1);
    }
    png_write_info(png, info);
    if (stream != nullptr) {
        static const png_byte IDAT[5] = {'I', 'D', 'A', 'T', '\0'}, IEND[5] = {'I', 'E', 'N', 'D', '\0'};
        for (size_t at = 0; at < stream->size(); at += IDAT_BYTES)
            png_write_chunk(png, IDAT, stream->data() + at, std::min(IDAT_BYTES, stream->size() - at));
        png_write_chunk(png, IEND, nullptr, 0);  // png_write_end wants IDATs of libpng's own
        png_destroy_write_struct(&png, &info);
        return true;
    }
    const size_t rowBytes = static_cast<size_t>(picture->width) * (indexed ? 1 : 3);
    for (int y = 0; y < picture->height; ++y)
        png_write_row(png, picture->pixels + static_cast<size_t>(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encodePng(const PngPicture& picture, std::vector<uint8_t>& out, std::string& error) {
    const size_t start = out.size();
    PngSink sink{&out, {}};
    const std::vector<uint8_t>* compressed = nullptr;
#ifdef DACPAL_LIBDEFLATE
    std::vector<uint8_t> stream;
    if (picture.colour == PngColour::PALETTE && picture.width > 0 && picture.height > 0 && picture.pixels != nullptr) {
        if (!compressIndexedRows(picture, stream)) {
            error = "out of memory";
            return false;
        }
        compressed = &stream;
    }
#endif
    if (encode(&picture, compressed, &sink)) return true;
    out.resize(start);
    error = sink.message;
    return false;
}
