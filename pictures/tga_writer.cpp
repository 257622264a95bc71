#include "pictures/tga_writer.h"

#include "formats/tga_layout.h"

void writeTga(const IndexedPicture& picture, const EightBitPalette& rgb, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    out.resize(start + TGA_HEADER_SIZE, 0);  // no image ID; the origin 0, 0; the map from entry 0
    uint8_t* header = out.data() + start;
    const auto le16 = [header](size_t at, unsigned value) {
        header[at] = static_cast<uint8_t>(value);
        header[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    header[TGA_MAP_TYPE_AT] = TGA_HAS_MAP;
    header[TGA_IMAGE_TYPE_AT] = TGA_COLOUR_MAPPED;
    le16(TGA_MAP_LENGTH_AT, PALETTE_ENTRIES);
    header[TGA_ENTRY_BITS_AT] = 24;
    le16(TGA_WIDTH_AT, static_cast<unsigned>(picture.width));
    le16(TGA_HEIGHT_AT, static_cast<unsigned>(picture.height));
    header[TGA_PIXEL_BITS_AT] = TGA_PIXEL_BITS;
    header[TGA_DESCRIPTOR_AT] = TGA_TOP_DOWN;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {  // blue, green, red
        out.push_back(rgb[entry][2]);
        out.push_back(rgb[entry][1]);
        out.push_back(rgb[entry][0]);
    }
    out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
}
