// BMP pixels of 1, 4 or 8 bits: rows padded to 4 bytes, bottom row first
// unless the height is negative; or RLE8 / RLE4, pairs of a count and a
// value, with escapes for the end of a line, the end of the picture, a
// jump (delta) and literal runs.  Pixels an RLE picture skips are index 0.
// The colour table is what the palette formats read.
#include <algorithm>
#include <cstring>

#include "formats/bmp_layout.h"
#include "pictures/picture_readers.h"

namespace {

constexpr uint32_t UNCOMPRESSED = 0, RLE8 = 1, RLE4 = 2, BIT_FIELDS = 3;

struct BmpLayout {
    int64_t width, height;
    bool topDown;
    unsigned bits;
    uint32_t compression;
    size_t pixelsAt;
};

uint8_t* rowAt(IndexedPicture& out, int64_t fileRow, bool topDown) {
    const int64_t y = topDown ? fileRow : out.height - 1 - fileRow;
    return out.pixels.data() + static_cast<size_t>(y) * out.width;
}

void unpackRow(const uint8_t* bytes, int width, unsigned bits, uint8_t* row) {
    if (bits == 8) {
        std::copy(bytes, bytes + width, row);
        return;
    }
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < width; ++x) {
        const unsigned bit = static_cast<unsigned>(x) * bits;
        row[x] = static_cast<uint8_t>((bytes[bit / 8] >> (8 - bits - bit % 8)) & mask);
    }
}

PictureResult readRows(const uint8_t* data, size_t size, const BmpLayout& bmp, IndexedPicture& out,
                       const PictureLimits& limits) {
    const uint64_t rowBytes = (static_cast<uint64_t>(bmp.width) * bmp.bits + 31) / 32 * 4;
    const uint64_t lastRowBytes = (static_cast<uint64_t>(bmp.width) * bmp.bits + 7) / 8;
    const uint64_t available = size - bmp.pixelsAt;
    // The last row may go without its padding.
    if ((static_cast<uint64_t>(bmp.height) - 1) * rowBytes + lastRowBytes > available)
        return pictureFailAt(size, "the file ends in pixel row " + std::to_string(available / rowBytes) + " of " +
                                       std::to_string(bmp.height));
    PictureResult result = allocatePixels(out, bmp.width, bmp.height, BMP_WIDTH_AT, limits);
    if (!result.ok) return result;
    for (int64_t r = 0; r < bmp.height; ++r)
        unpackRow(data + bmp.pixelsAt + r * rowBytes, out.width, bmp.bits, rowAt(out, r, bmp.topDown));
    return result;
}

PictureResult readRunLengths(const uint8_t* data, size_t size, const BmpLayout& bmp, IndexedPicture& out,
                             const PictureLimits& limits) {
    PictureResult result = allocatePixels(out, bmp.width, bmp.height, BMP_WIDTH_AT, limits);
    if (!result.ok) return result;
    const bool nibbles = bmp.compression == RLE4;
    int64_t x = 0, y = 0;  // y counts rows in the file's order
    size_t at = bmp.pixelsAt;
    while (y < out.height) {
        if (size - at < 2)
            return pictureFailAt(size, "the RLE data ends in row " + std::to_string(y) + " of " +
                                           std::to_string(out.height) + ", before its end mark");
        const unsigned count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            const int64_t n = std::min<int64_t>(count, std::max<int64_t>(0, out.width - x));
            uint8_t* row = rowAt(out, y, bmp.topDown) + std::min<int64_t>(x, out.width);
            if (!nibbles) {
                std::memset(row, static_cast<int>(value), static_cast<size_t>(n));
            } else {
                const uint8_t pair[2] = {static_cast<uint8_t>(value >> 4), static_cast<uint8_t>(value & 15)};
                for (int64_t i = 0; i < n; ++i) row[i] = pair[i & 1];
            }
            x += count;
        } else if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of the picture
            break;
        } else if (value == 2) {  // move right and up
            if (size - at < 2) return pictureFailAt(size, "the file ends inside an RLE delta");
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {  // value literal pixels, padded to a 16-bit word
            const size_t bytes = nibbles ? (value + 1) / 2 : value;
            if (size - at < bytes)
                return pictureFailAt(at, "a literal run of " + std::to_string(value) +
                                             " pixels runs past the end of the file");
            const int64_t n = std::min<int64_t>(value, std::max<int64_t>(0, out.width - x));
            uint8_t* row = rowAt(out, y, bmp.topDown) + std::min<int64_t>(x, out.width);
            const uint8_t* literal = data + at;
            if (!nibbles) {
                std::memcpy(row, literal, static_cast<size_t>(n));
            } else {
                for (int64_t i = 0; i < n; ++i)
                    row[i] = static_cast<uint8_t>(i & 1 ? literal[i / 2] & 15 : literal[i / 2] >> 4);
            }
            x += value;
            at += std::min(size - at, bytes + (bytes & 1));
        }
    }
    return result;
}

}  // namespace

PictureResult readBmpPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits) {
    if (size < BMP_FILE_HEADER_SIZE + 4) return pictureFailAt(size, "the file ends inside the BMP header");
    if (data[0] != 'B' || data[1] != 'M')
        return pictureFailAt(0, "expected \"BM\", found " + quoted(std::string(reinterpret_cast<const char*>(data), 2)));
    const uint32_t headerSize = littleEndian32(data + BMP_HEADER_SIZE_AT);
    if (headerSize != BMP_CORE_HEADER_SIZE && (headerSize < BMP_INFO_HEADER_SIZE || headerSize > BMP_LARGEST_HEADER_SIZE))
        return pictureFailAt(BMP_HEADER_SIZE_AT, "a DIB header of " + std::to_string(headerSize) +
                                                   " bytes, expected 12 or 40..124");
    const size_t headerEnd = BMP_FILE_HEADER_SIZE + (headerSize == BMP_CORE_HEADER_SIZE ? BMP_CORE_HEADER_SIZE : BMP_INFO_HEADER_SIZE);
    if (size < headerEnd) return pictureFailAt(size, "the file ends inside the DIB header");
    BmpLayout bmp{};
    size_t bitsAt;
    if (headerSize == BMP_CORE_HEADER_SIZE) {  // OS/2: 16-bit sizes, bottom-up, no compression
        bmp.width = littleEndian16(data + BMP_WIDTH_AT);
        bmp.height = littleEndian16(data + BMP_CORE_HEIGHT_AT);
        bitsAt = BMP_CORE_BITS_AT;
        bmp.compression = UNCOMPRESSED;
    } else {
        bmp.width = static_cast<int32_t>(littleEndian32(data + BMP_WIDTH_AT));
        bmp.height = static_cast<int32_t>(littleEndian32(data + BMP_INFO_HEIGHT_AT));
        bitsAt = BMP_INFO_BITS_AT;
        bmp.compression = littleEndian32(data + BMP_COMPRESSION_AT);
        if (bmp.height < 0) {
            bmp.topDown = true;
            bmp.height = -bmp.height;
        }
    }
    bmp.bits = littleEndian16(data + bitsAt);
    if (bmp.bits > 8)
        return pictureFailAt(bitsAt, std::to_string(bmp.bits) + " bits a pixel: a true-colour BMP, without palette indices");
    if (bmp.bits != 1 && bmp.bits != 4 && bmp.bits != 8)
        return pictureFailAt(bitsAt, std::to_string(bmp.bits) + " bits a pixel; an indexed BMP has 1, 4 or 8");
    if (bmp.compression == BIT_FIELDS && headerSize != BMP_OS2_V2_HEADER_SIZE)
        return pictureFailAt(BMP_COMPRESSION_AT, "bit-field compression: a true-colour BMP, without palette indices");
    if (bmp.compression != UNCOMPRESSED && bmp.compression != RLE8 && bmp.compression != RLE4)
        return pictureFailAt(BMP_COMPRESSION_AT, "compression " + std::to_string(bmp.compression) +
                                     "; dacpal reads uncompressed, RLE8 and RLE4 BMPs");
    if ((bmp.compression == RLE8 && bmp.bits != 8) || (bmp.compression == RLE4 && bmp.bits != 4))
        return pictureFailAt(BMP_COMPRESSION_AT, std::string(bmp.compression == RLE8 ? "RLE8" : "RLE4") + " compression of " +
                                     std::to_string(bmp.bits) + "-bit pixels");
    PictureResult result = checkPictureSize(bmp.width, bmp.height, BMP_WIDTH_AT, limits);
    if (!result.ok) return result;
    result = fromPaletteResult(readPaletteAs(PaletteFormat::BMP, data, size, out.palette));
    if (!result.ok) return result;
    out.hasPalette = true;
    bmp.pixelsAt = littleEndian32(data + BMP_PIXELS_AT);
    if (bmp.pixelsAt >= size)
        return pictureFailAt(BMP_PIXELS_AT, "the pixels start at byte " + std::to_string(bmp.pixelsAt) +
                                                 ", past the end of the file");
    if (bmp.compression == UNCOMPRESSED) return readRows(data, size, bmp, out, limits);
    return readRunLengths(data, size, bmp, out, limits);
}
