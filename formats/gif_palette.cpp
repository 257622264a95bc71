// The palette of a GIF picture, through giflib: the global colour table,
// or, where the file has none, the first image's local one.  Only the
// headers are read: image data is skipped as giflib hands it over, so no
// raster is ever allocated, whatever size the file declares.
#include <gif_lib.h>

#include <cstring>

#include "formats/format_readers.h"
#include "formats/gif_layout.h"
#include "formats/gif_source.h"

namespace {

// Copies giflib's colour structs into byte triples for takeEightBit. The map is dereferenced
// unchecked, so a caller has to test it for null first, as both calls in findColourMap do.
FormatResult takeColourMap(const ColorMapObject* map, PaletteData& out) {
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    // The clamp keeps the loop inside rgb8, whatever count the map carries.
    const int count = map->ColorCount < PALETTE_ENTRIES ? map->ColorCount : PALETTE_ENTRIES;
    for (int entry = 0; entry < count; ++entry) {
        rgb8[entry][0] = map->Colors[entry].Red;
        rgb8[entry][1] = map->Colors[entry].Green;
        rgb8[entry][2] = map->Colors[entry].Blue;
    }
    takeEightBit(rgb8, count, false, out);
    return formatOk();
}

// Reads records up to the first colour table; the result says where it
// failed, as a byte offset into the file.
FormatResult findColourMap(GifFileType* gif, const GifSource& source, PaletteData& out) {
    if (gif->SColorMap) return takeColourMap(gif->SColorMap, out);
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return failAtByte(source.position, gifError(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            std::vector<uint8_t> first, rest;
            // With keep at 0 no sub-block after the first is stored; the call only moves giflib on
            // to the next record.
            if (!readGifExtension(gif, code, first, rest, 0)) return failAtByte(source.position, gifError(gif->Error));
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            size_t codeSizeAt = 0;
            // This has to run before DGifGetImageDesc: the source now stands just after the 0x2C
            // mark, and that call would move it past the descriptor the check looks at.
            const std::string fault = gifCodeSizeFault(source, codeSizeAt);
            if (!fault.empty()) return failAtByte(codeSizeAt, fault);
            if (DGifGetImageDesc(gif) == GIF_ERROR) return failAtByte(source.position, gifError(gif->Error));
            if (gif->Image.ColorMap) return takeColourMap(gif->Image.ColorMap, out);
            // An image without a table of its own: its data is skipped unread.
            int codeSize;
            GifByteType* block = nullptr;
            if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
                return failAtByte(source.position, gifError(gif->Error));
            // giflib sets block to null at the terminating empty sub-block, which leaves the
            // source at the start of the next record.
            while (block != nullptr)
                if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
                    return failAtByte(source.position, gifError(gif->Error));
        } else {
            return failAtByte(source.position, "an unknown GIF record");
        }
    }
    return failAtByte(source.position, "no colour table in the GIF picture");
}

}  // namespace

FormatResult readGif(const uint8_t* data, size_t size, PaletteData& out) {
    GifSource source{data, size};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, readGifSource, &error);
    if (!gif) return failAtByte(source.position, gifError(error));
    // The search finishes before the close because its messages read gif->Error, and DGifCloseFile
    // frees gif.
    const FormatResult result = findColourMap(gif, source, out);
    DGifCloseFile(gif, &error);
    return result;
}

int readGifSource(GifFileType* gif, GifByteType* into, int length) {
    GifSource* source = static_cast<GifSource*>(gif->UserData);
    const size_t left = source->size - source->position;
    // A negative length counts as 0, and a request past the end gets what is left: 256 asked with
    // 10 left returns 10. So position never passes size, and the subtraction above cannot wrap.
    const size_t count = length < 0 ? 0 : (static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left);
    std::memcpy(into, source->data + source->position, count);
    source->position += count;
    return static_cast<int>(count);
}

// Looks ahead without moving position, so giflib still reads the same bytes afterwards. `at` is
// set only once the code size byte is known to be in the source.
std::string gifCodeSizeFault(const GifSource& source, size_t& at) {
    constexpr unsigned LARGEST_CODE_BITS = 12;
    if (source.size - source.position < GIF_IMAGE_DESCRIPTOR_SIZE) return {};
    const unsigned flags = source.data[source.position + GIF_IMAGE_DESCRIPTOR_SIZE - 1];
    // Three bytes for each of 2^(n + 1) entries: size bits of 7 give 3 << 8, or 768 bytes for 256
    // colours.
    const size_t table = (flags & GIF_HAS_TABLE) ? size_t{3} << ((flags & GIF_TABLE_SIZE_BITS) + 1) : 0;
    // Equality returns too, since the code size byte itself must lie beyond the table.
    if (source.size - source.position - GIF_IMAGE_DESCRIPTOR_SIZE <= table) return {};
    at = source.position + GIF_IMAGE_DESCRIPTOR_SIZE + table;
    const unsigned codeSize = source.data[at];
    // Codes start one bit wider than the code size, so 11 still fits in 12 bits and 12 does not.
    if (codeSize < LARGEST_CODE_BITS) return {};
    return "an LZW code size of " + std::to_string(codeSize) + " bits, where GIF's codes grow to " +
           std::to_string(LARGEST_CODE_BITS) + " bits at most";
}

std::string gifError(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "damaged GIF data";
}

bool readGifExtension(GifFileType* gif, int& code, std::vector<uint8_t>& first, std::vector<uint8_t>& rest,
                      size_t keep) {
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // block[0] is the sub-block's length, and its data starts at block + 1.
    if (block != nullptr) first.assign(block + 1, block + 1 + block[0]);
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        // The limit is tested before a whole sub-block is added, so rest can exceed it: with keep
        // at 300 and sub-blocks of 255 bytes, two are stored, 510 bytes. Later ones are still
        // read, to reach the record's end.
        if (block != nullptr && rest.size() < keep) rest.insert(rest.end(), block + 1, block + 1 + block[0]);
    }
    return true;
}
