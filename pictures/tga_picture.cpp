// Colour-mapped Targa pixels: one byte each, rows bottom-up unless the
// descriptor says top-down (and right to left when it says so); type 9
// packs them in RLE packets, a count byte (its top bit set for a run of
// one value, clear for that many literal bytes; the low 7 bits one less
// than the count) and the bytes.  Packets may run on across rows, as many
// writers let them.  Whatever follows the pixels (the TGA 2.0 extension
// area and footer) is not read.
#include <algorithm>
#include <cstring>

#include "formats/exchange_formats.h"
#include "pictures/picture_readers.h"

namespace {

// The pixels, decoded in file order, turned into rows top row first, each
// left to right: in place, so a large picture needs no second copy.
void orderRows(const TgaHeader& header, IndexedPicture& out) {
    const size_t width = header.width;
    uint8_t* pixels = out.pixels.data();
    if (!header.topDown)
        for (size_t top = 0, bottom = header.height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(pixels + top * width, pixels + (top + 1) * width, pixels + bottom * width);
    if (header.rightToLeft)
        for (size_t y = 0; y < header.height; ++y) std::reverse(pixels + y * width, pixels + (y + 1) * width);
}

}  // namespace

PictureResult readTgaPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits) {
    TgaHeader header;
    const FormatResult headerRead = readTgaHeader(data, size, header);
    if (!headerRead.ok) return fromPaletteResult(headerRead);
    PictureResult result = checkPictureSize(header.width, header.height, TGA_WIDTH_AT, limits);
    if (!result.ok) return result;
    const uint64_t pixels = uint64_t{header.width} * header.height;
    const size_t available = size - header.pixelsAt;
    if (header.imageType == TGA_COLOUR_MAPPED && available < pixels)
        return pictureFailAt(size, "the file ends in pixel row " + std::to_string(available / header.width) + " of " +
                                       std::to_string(header.height));
    // Two bytes of a run packet give at most 128 pixels.
    if (header.imageType == TGA_COLOUR_MAPPED_RLE && !couldHold(available, TGA_LONGEST_PACKET / 2, 0, pixels))
        return pictureFailAt(header.pixelsAt, cannotHold(available, header.width, header.height));
    const FormatResult palette = readTga(data, size, out.palette);
    if (!palette.ok) return fromPaletteResult(palette);
    out.palette.format = PaletteFormat::TGA;
    out.hasPalette = true;
    result = allocatePixels(out, header.width, header.height, TGA_WIDTH_AT, limits);
    if (!result.ok) return result;
    uint8_t* filePixels = out.pixels.data();
    if (header.imageType == TGA_COLOUR_MAPPED) {
        std::memcpy(filePixels, data + header.pixelsAt, static_cast<size_t>(pixels));
    } else {
        size_t at = header.pixelsAt, filled = 0;
        size_t nextPoll = header.width;
        while (filled < pixels) {
            if (at >= size)
                return pictureFailAt(size, "the file ends in pixel row " + std::to_string(filled / header.width) +
                                               " of " + std::to_string(header.height));
            const uint8_t packet = data[at++];
            // A packet that runs past the last pixel gives only what fits.
            const size_t count = std::min<size_t>((packet & ~TGA_RUN_PACKET) + 1u, static_cast<size_t>(pixels - filled));
            if (packet & TGA_RUN_PACKET) {
                if (at >= size) return pictureFailAt(size, "the file ends inside a run packet");
                std::memset(filePixels + filled, data[at++], count);
            } else {
                if (size - at < count) return pictureFailAt(size, "the file ends inside a packet of literal pixels");
                std::memcpy(filePixels + filled, data + at, count);
                at += count;
            }
            filled += count;
            if (limits.poll != nullptr && filled >= nextPoll) {
                limits.poll();
                nextPoll = filled + header.width;
            }
        }
    }
    orderRows(header, out);
    return result;
}
