#include "pictures/tga_writer.h"

#include "formats/exchange_formats.h"

void writeTga(const IndexedPicture& picture, const EightBitPalette& rgb, std::vector<uint8_t>& out) {
    const auto le16 = [&out](unsigned value) {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    };
    out.push_back(0);                   // no image ID
    out.push_back(1);                   // a colour map
    out.push_back(TGA_COLOUR_MAPPED);
    le16(0);                            // its first entry
    le16(PALETTE_ENTRIES);
    out.push_back(24);
    le16(0);                            // the origin
    le16(0);
    le16(static_cast<unsigned>(picture.width));
    le16(static_cast<unsigned>(picture.height));
    out.push_back(8);
    out.push_back(0x20);                // top-down
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        out.push_back(rgb[entry][2]);
        out.push_back(rgb[entry][1]);
        out.push_back(rgb[entry][0]);
    }
    out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
}
