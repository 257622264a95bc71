// What DOS programs wrote of the mode-13h screen: its 64,000 bytes as they
// were (no palette), or BASIC's BSAVE of the video segment, a 7-byte header
// and the bytes, sometimes followed by the DAC's 768 6-bit values.
#include <algorithm>

#include "pictures/picture_readers.h"

namespace {

constexpr size_t BSAVE_HEADER_SIZE = 7;
constexpr size_t BSAVE_LENGTH_OFFSET = 5;
constexpr size_t DAC_BYTES = PALETTE_COMPONENTS;
constexpr uint8_t DOS_END_OF_FILE = 0x1A;  // some writers close the file with it

PictureResult takeScreen(const uint8_t* pixels, IndexedPicture& out, const PictureLimits& limits) {
    PictureResult result = allocatePixels(out, SCREEN_WIDTH_13H, SCREEN_HEIGHT_13H, 0, limits);
    if (result.ok) std::copy(pixels, pixels + SCREEN_BYTES_13H, out.pixels.begin());
    return result;
}

}  // namespace

PictureResult readScreenPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits) {
    if (size != SCREEN_BYTES_13H)
        return pictureFailAt(size < SCREEN_BYTES_13H ? size : SCREEN_BYTES_13H,
                             std::to_string(size) + " bytes; a raw 320 x 200 screen is 64,000");
    return takeScreen(data, out, limits);
}

PictureResult readBsavePicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits) {
    if (size < BSAVE_HEADER_SIZE) return pictureFailAt(size, "the file ends inside the 7-byte BSAVE header");
    if (data[0] != 0xFD) return pictureFailAt(0, hexByte(data[0]) + ", expected 0xFD, the BSAVE mark");
    const size_t length = littleEndian16(data + BSAVE_LENGTH_OFFSET);
    // The length counts the pixels, or the pixels and the palette after them.
    if (length != SCREEN_BYTES_13H && length != SCREEN_BYTES_13H + DAC_BYTES)
        return pictureFailAt(BSAVE_LENGTH_OFFSET, "a BSAVE of " + std::to_string(length) +
                                                      " bytes; a 320 x 200 screen is 64,000, or 64,768 with its palette");
    const size_t pixelsEnd = BSAVE_HEADER_SIZE + SCREEN_BYTES_13H;
    if (size < pixelsEnd)
        return pictureFailAt(size, "the file ends at pixel " + std::to_string(size - BSAVE_HEADER_SIZE) + " of 64,000");
    size_t after = size - pixelsEnd;
    if ((after == 1 || after == DAC_BYTES + 1) && data[size - 1] == DOS_END_OF_FILE) --after;
    if (length > SCREEN_BYTES_13H && after < DAC_BYTES)
        return pictureFailAt(size, "the file ends at palette byte " + std::to_string(after) + " of 768");
    if (after != 0 && after != DAC_BYTES)
        return pictureFailAt(pixelsEnd, std::to_string(after) +
                                            " bytes after the pixels; a BSAVE screen has none or a 768-byte palette");
    PictureResult result = takeScreen(data + BSAVE_HEADER_SIZE, out, limits);
    if (!result.ok || after == 0) return result;
    result = fromPaletteResult(readPaletteAs(PaletteFormat::VGA, data + pixelsEnd, DAC_BYTES, out.palette), pixelsEnd);
    out.hasPalette = result.ok;
    return result;
}
