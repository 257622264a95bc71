// Recognising a picture, and what the readers share: results, the one
// allocation of the pixels, bit planes into pixels, byte order.
#include <bit>
#include <cstring>
#include <new>

#include "pictures/picture_readers.h"

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t BSAVE_MARK = 0xFD;
constexpr uint8_t PCX_MARK = 0x0A;

constexpr uint64_t spreadBits(unsigned byte) {
    uint64_t word = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (0x80u >> bit)) word |= uint64_t{1} << (8 * bit);
    return word;
}

std::string sizeText(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Eight bits spread into the eight bytes of a word, the most significant
// bit into the lowest address: one planar byte into eight pixels' bits.
constexpr uint64_t SPREAD_BITS[256] = {
#define ROW(b) spreadBits(b), spreadBits(b + 1), spreadBits(b + 2), spreadBits(b + 3)
#define ROW16(b) ROW(b), ROW(b + 4), ROW(b + 8), ROW(b + 12)
    ROW16(0),   ROW16(16),  ROW16(32),  ROW16(48),  ROW16(64),  ROW16(80),  ROW16(96),  ROW16(112),
    ROW16(128), ROW16(144), ROW16(160), ROW16(176), ROW16(192), ROW16(208), ROW16(224), ROW16(240),
#undef ROW16
#undef ROW
};

}  // namespace

// The spread words are stored into memory as they are.
static_assert(std::endian::native == std::endian::little);

void addPlane(const uint8_t* plane, int width, int planeNumber, uint8_t* pixels) {
    const int whole = width / 8;
    for (int group = 0; group < whole; ++group) {
        uint64_t eight;
        std::memcpy(&eight, pixels + group * 8, 8);
        eight |= SPREAD_BITS[plane[group]] << planeNumber;
        std::memcpy(pixels + group * 8, &eight, 8);
    }
    for (int x = whole * 8; x < width; ++x) pixels[x] |= ((plane[x / 8] >> (7 - x % 8)) & 1) << planeNumber;
}

PictureResult pictureOk() {
    PictureResult result;
    result.ok = true;
    return result;
}

PictureResult pictureFailAt(size_t offset, const std::string& what) {
    PictureResult result;
    result.error = "byte " + std::to_string(offset) + ": " + what;
    return result;
}

PictureResult fromPaletteResult(const FormatResult& palette, size_t offset) {
    PictureResult result;
    result.ok = palette.ok;
    result.error = palette.error;
    if (!palette.ok && offset != 0 && palette.error.rfind("byte ", 0) == 0) {
        size_t digits = 0;
        const size_t at = std::stoul(palette.error.substr(5), &digits);
        result.error = "byte " + std::to_string(at + offset) + palette.error.substr(5 + digits);
    }
    return result;
}

PictureResult checkPictureSize(int64_t width, int64_t height, size_t at, const PictureLimits& limits) {
    if (width < 1 || height < 1) return pictureFailAt(at, "a picture of " + sizeText(width, height) + " is empty");
    if (width > limits.maxSide || height > limits.maxSide)
        return pictureFailAt(at, "a picture of " + sizeText(width, height) + ", more than the " +
                                     std::to_string(limits.maxSide) + " a side dacpal reads");
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > limits.maxPixels)
        return pictureFailAt(at, "a picture of " + sizeText(width, height) + ", more than the " +
                                     std::to_string(limits.maxPixels) + " pixels allowed");
    return pictureOk();
}

PictureResult allocatePixels(IndexedPicture& out, int64_t width, int64_t height, size_t at,
                             const PictureLimits& limits, uint8_t fill) {
    PictureResult result = checkPictureSize(width, height, at, limits);
    if (!result.ok) return result;
    try {
        out.pixels.assign(static_cast<size_t>(width * height), fill);
    } catch (const std::bad_alloc&) {
        return pictureFailAt(at, "not enough memory for a picture of " + sizeText(width, height));
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    return result;
}

bool couldHold(uint64_t bytes, uint64_t ratio, uint64_t slack, uint64_t needed) {
    // bytes and ratio are both far below 2^32 here, so the product fits.
    return needed <= bytes * ratio + slack;
}

std::string cannotHold(uint64_t bytes, int64_t width, int64_t height) {
    return std::to_string(bytes) + " bytes of picture data cannot hold " + sizeText(width, height);
}

bool detectPictureKind(const uint8_t* data, size_t size, PictureKind& kind) {
    if (size >= 8 && std::memcmp(data, PNG_SIGNATURE, 8) == 0) {
        kind = PictureKind::PNG;
    } else if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
        kind = PictureKind::GIF;
    } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        kind = PictureKind::BMP;
    } else if (size >= 12 && std::memcmp(data, "FORM", 4) == 0 &&
               (std::memcmp(data + 8, "ILBM", 4) == 0 || std::memcmp(data + 8, "PBM ", 4) == 0)) {
        kind = PictureKind::ILBM;
    } else if (size >= 3 && data[0] == PCX_MARK && data[1] <= 5 && data[2] <= 1) {
        kind = PictureKind::PCX;
    } else if (size >= 1 && data[0] == BSAVE_MARK && size != SCREEN_BYTES_13H) {
        kind = PictureKind::BSAVE;
    } else if (size == SCREEN_BYTES_13H) {
        kind = PictureKind::SCREEN;
    } else {
        return false;
    }
    return true;
}

const char* pictureKindName(PictureKind kind) {
    switch (kind) {
    case PictureKind::PCX: return "pcx";
    case PictureKind::BMP: return "bmp";
    case PictureKind::PNG: return "png";
    case PictureKind::ILBM: return "ilbm";
    case PictureKind::GIF: return "gif";
    case PictureKind::SCREEN: return "screen";
    case PictureKind::BSAVE: return "bsave";
    }
    return "?";
}

PictureResult readPictureAs(PictureKind kind, const uint8_t* data, size_t size, IndexedPicture& out,
                            const PictureLimits& limits) {
    static const uint8_t NOTHING = 0;
    if (data == nullptr) data = &NOTHING;  // an empty file may come as a null pointer
    out = IndexedPicture{};
    out.kind = kind;
    PictureResult result;
    switch (kind) {
    case PictureKind::PCX: result = readPcxPicture(data, size, out, limits); break;
    case PictureKind::BMP: result = readBmpPicture(data, size, out, limits); break;
    case PictureKind::PNG: result = readPngPicture(data, size, out, limits); break;
    case PictureKind::ILBM: result = readIffPicture(data, size, out, limits); break;
    case PictureKind::GIF: result = readGifPicture(data, size, out, limits); break;
    case PictureKind::SCREEN: result = readScreenPicture(data, size, out, limits); break;
    case PictureKind::BSAVE: result = readBsavePicture(data, size, out, limits); break;
    }
    if (!result.ok) {
        out = IndexedPicture{};
        out.kind = kind;
    }
    return result;
}

PictureResult readPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits) {
    PictureKind kind;
    if (!detectPictureKind(data, size, kind)) {
        out = IndexedPicture{};
        return pictureFailAt(0, "not a picture dacpal reads (PCX, BMP, PNG, IFF ILBM or PBM, GIF, a raw 320 x 200 "
                                "screen of 64,000 bytes or a BSAVE of one)");
    }
    const PictureResult result = readPictureAs(kind, data, size, out, limits);
    // A raw screen's first pixels may look like a signature.
    if (!result.ok && size == SCREEN_BYTES_13H && kind != PictureKind::SCREEN)
        return readPictureAs(PictureKind::SCREEN, data, size, out, limits);
    return result;
}
