// Recognising a picture by its content, and reading it by its kind.
#include <cstring>

#include "formats/exchange_formats.h"
#include "formats/format_detection.h"
#include "formats/gif_layout.h"
#include "formats/iff_layout.h"
#include "formats/pcx_layout.h"
#include "pictures/picture_readers.h"
#include "png/png_layout.h"

namespace {


}  // namespace

bool detectPictureKind(const uint8_t* data, size_t size, PictureKind& kind) {
    if (size >= PNG_SIGNATURE_SIZE && std::memcmp(data, PNG_SIGNATURE, PNG_SIGNATURE_SIZE) == 0) {
        kind = PictureKind::PNG;
    } else if (size >= GIF_SIGNATURE_SIZE && (std::memcmp(data, GIF87A, GIF_SIGNATURE_SIZE) == 0 ||
                                              std::memcmp(data, GIF89A, GIF_SIGNATURE_SIZE) == 0)) {
        kind = PictureKind::GIF;
    } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        kind = PictureKind::BMP;
    } else if (size >= IFF_FORM_HEADER_SIZE && std::memcmp(data, IFF_FORM, IFF_ID_SIZE) == 0 &&
               (std::memcmp(data + IFF_FORM_TYPE_AT, IFF_ILBM, IFF_ID_SIZE) == 0 ||
                std::memcmp(data + IFF_FORM_TYPE_AT, IFF_PBM, IFF_ID_SIZE) == 0)) {
        kind = PictureKind::ILBM;
    } else if (looksLikeTga(data, size, size)) {
        // No signature, but a colour map type of 1, which no PCX version is:
        // a TGA with a 10-byte image ID opens with the PCX mark.
        kind = PictureKind::TGA;
    } else if (size > PCX_ENCODING_AT && data[0] == PCX_MARK && data[PCX_VERSION_AT] <= PCX_LAST_VERSION &&
               data[PCX_ENCODING_AT] <= PCX_RUN_LENGTH) {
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
    case PictureKind::TGA: return "tga";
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
    case PictureKind::TGA: result = readTgaPicture(data, size, out, limits); break;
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
        if (const char* format = data == nullptr ? nullptr : trueColourPictureFormat(data, size))
            return pictureFailAt(0, std::string("a ") + format + " picture: true colour, which dacpal does not read; " +
                                        TRUE_COLOUR_ADVICE);
        return pictureFailAt(0, "not a picture dacpal reads (PCX, BMP, PNG, IFF ILBM or PBM, GIF, colour-mapped TGA, a raw 320 x 200 "
                                "screen of 64,000 bytes or a BSAVE of one)");
    }
    const PictureResult result = readPictureAs(kind, data, size, out, limits);
    // A raw screen's first pixels may look like a signature.
    if (!result.ok && size == SCREEN_BYTES_13H && kind != PictureKind::SCREEN)
        return readPictureAs(PictureKind::SCREEN, data, size, out, limits);
    return result;
}
