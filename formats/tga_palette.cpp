// The colour map of a colour-mapped Targa picture (image type 1, or 9 with
// RLE), as Pillow, ImageMagick and the paint programs of games write it:
// 8-bit pixels, each the number of a colour-map entry.  The map may start
// at any entry (the header's first index): its colours go to the palette
// entries the pixels name, and the entries before it are black.  Entries
// are of 15 or 16 bits (5 each of blue, green, red, low bits first, and an
// attribute bit) or 24 or 32 (blue, green, red and perhaps alpha).
#include <cstring>

#include "formats/exchange_formats.h"

namespace {

bool isEntrySize(unsigned bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

uint8_t fiveToEight(unsigned v) { return static_cast<uint8_t>(v << 3 | v >> 2); }

}  // namespace

namespace {

// The header's 18 bytes, without the colour map after them.
FormatResult readTgaFields(const uint8_t* data, size_t size, TgaHeader& header) {
    if (size < TGA_HEADER_SIZE) return failAtByte(size, "the file ends inside the 18-byte TGA header");
    if (data[TGA_MAP_TYPE_AT] != TGA_HAS_MAP)
        return failAtByte(TGA_MAP_TYPE_AT, "colour map type " + std::to_string(data[TGA_MAP_TYPE_AT]) + ": the picture has no colour map");
    header.imageType = data[TGA_IMAGE_TYPE_AT];
    if (header.imageType != TGA_COLOUR_MAPPED && header.imageType != TGA_COLOUR_MAPPED_RLE)
        return failAtByte(TGA_IMAGE_TYPE_AT, "image type " + std::to_string(header.imageType) +
                                 "; a colour-mapped TGA is of type 1, or 9 with RLE");
    header.mapFirst = littleEndian16(data + TGA_MAP_FIRST_AT);
    header.mapLength = littleEndian16(data + TGA_MAP_LENGTH_AT);
    header.entryBits = data[TGA_ENTRY_BITS_AT];
    header.width = littleEndian16(data + TGA_WIDTH_AT);
    header.height = littleEndian16(data + TGA_HEIGHT_AT);
    const unsigned depth = data[TGA_PIXEL_BITS_AT], descriptor = data[TGA_DESCRIPTOR_AT];
    if (!isEntrySize(header.entryBits))
        return failAtByte(TGA_ENTRY_BITS_AT, "colour map entries of " + std::to_string(header.entryBits) + " bits, not 15, 16, 24 or 32");
    if (depth != TGA_PIXEL_BITS)
        return failAtByte(TGA_PIXEL_BITS_AT, std::to_string(depth) + " bits a pixel; a colour-mapped TGA dacpal reads has 8");
    if (header.mapLength == 0) return failAtByte(TGA_MAP_LENGTH_AT, "an empty colour map");
    if (header.mapFirst + header.mapLength > PALETTE_ENTRIES)
        return failAtByte(TGA_MAP_FIRST_AT, "a colour map of entries " + std::to_string(header.mapFirst) + " to " +
                                 std::to_string(header.mapFirst + header.mapLength - 1) +
                                 "; 8-bit pixels reach 255");
    if (descriptor & TGA_INTERLEAVE) return failAtByte(TGA_DESCRIPTOR_AT, "interleaved rows, which no TGA writer of today makes");
    header.topDown = (descriptor & TGA_TOP_DOWN) != 0;
    header.rightToLeft = (descriptor & TGA_RIGHT_TO_LEFT) != 0;
    header.mapAt = TGA_HEADER_SIZE + data[TGA_ID_LENGTH_AT];  // after the image ID
    return formatOk();
}

}  // namespace

FormatResult readTgaHeader(const uint8_t* data, size_t size, TgaHeader& header) {
    const FormatResult fields = readTgaFields(data, size, header);
    if (!fields.ok) return fields;
    const size_t mapBytes = size_t{header.mapLength} * ((header.entryBits + 7) / 8);
    if (size < header.mapAt + mapBytes)
        return failAtByte(size, "the file ends inside the colour map of " + std::to_string(header.mapLength) + " entries");
    header.pixelsAt = header.mapAt + mapBytes;
    return formatOk();
}

FormatResult readTga(const uint8_t* data, size_t size, PaletteData& out) {
    TgaHeader header;
    const FormatResult result = readTgaHeader(data, size, header);
    if (!result.ok) return result;
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    const size_t bytes = (header.entryBits + 7) / 8;
    for (unsigned i = 0; i < header.mapLength; ++i) {
        const uint8_t* entry = data + header.mapAt + i * bytes;
        uint8_t* rgb = rgb8[header.mapFirst + i];
        if (bytes == 2) {
            const unsigned v = littleEndian16(entry);
            rgb[0] = fiveToEight(v >> 10 & 31);
            rgb[1] = fiveToEight(v >> 5 & 31);
            rgb[2] = fiveToEight(v & 31);
        } else {
            rgb[0] = entry[2];
            rgb[1] = entry[1];
            rgb[2] = entry[0];
        }
    }
    takeEightBit(rgb8, static_cast<int>(header.mapFirst + header.mapLength), false, out);
    return formatOk();
}

bool looksLikeTga(const uint8_t* head, size_t size, uint64_t fileSize) {
    // No signature: a header of colour-mapped 8-bit pixels that holds together.
    if (size < TGA_HEADER_SIZE || fileSize < size) return false;
    // A picture cut short, in its colour map too, is still one, for its
    // reader to say where.
    TgaHeader header;
    if (!readTgaFields(head, size, header).ok) return false;
    return header.width != 0 && header.height != 0;
}
