// libpng's writer, to memory, with libpng's own choice of filters, and its
// own compression but for indexed pictures.
#include "png/png_writer.h"

#include <png.h>

namespace {

// An indexed picture (a --remap or --apply of a photo) at zlib's default
// level 6 took longer to compress than to remap; level INDEXED_LEVEL takes
// under 40% of the time for a file a few per cent larger (the README's
// "A picture remapped to a palette" gives the figures).
constexpr int INDEXED_LEVEL = 2;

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

// The setjmp frame keeps nothing of its own that changes after setjmp.
bool encode(const PngPicture* picture, PngSink* sink) {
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
    if (encode(&picture, &sink)) return true;
    out.resize(start);
    error = sink.message;
    return false;
}
