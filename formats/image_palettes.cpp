// The palettes of PCX, BMP and IFF ILBM/PBM pictures.  Only the colour
// tables are read; the pixels are of no use to a palette.
#include <cstring>

#include "formats/format_detection.h"
#include "formats/format_readers.h"

namespace {

constexpr size_t PCX_HEADER_SIZE = 128;
constexpr size_t PCX_PALETTE_SIZE = 1 + PALETTE_COMPONENTS;  // 0x0C, then the colours
constexpr uint8_t PCX_PALETTE_MARK = 0x0C;
constexpr size_t PCX_HEADER_PALETTE = 16;  // 16 colours of 3 bytes
constexpr uint8_t PCX_VERSION_WITHOUT_PALETTE = 3;

constexpr uint8_t EGA_COLOURS[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

constexpr size_t BMP_FILE_HEADER_SIZE = 14;
constexpr uint32_t BMP_CORE_HEADER_SIZE = 12;
constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;

// A PCX of 16 colours or fewer (EGA planes, packed nibbles, monochrome)
// keeps its palette in the header; version 3 says the header has none, and
// the picture is then in the EGA's own 16 colours.
FormatResult readHeaderPalette(const uint8_t* data, unsigned colours, PaletteData& out) {
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    if (data[1] == PCX_VERSION_WITHOUT_PALETTE) {
        for (unsigned entry = 0; entry < colours; ++entry)
            for (int c = 0; c < 3; ++c) rgb8[entry][c] = EGA_COLOURS[entry][c];
    } else {
        std::memcpy(rgb8, data + PCX_HEADER_PALETTE, colours * 3);
    }
    takeEightBit(rgb8, static_cast<int>(colours), false, out);
    return formatOk();
}

}  // namespace

FormatResult readPcx(const uint8_t* data, size_t size, PaletteData& out) {
    if (size < PCX_HEADER_SIZE) return failAtByte(size, "the file ends inside the 128-byte PCX header");
    if (data[0] != 0x0A) return failAtByte(0, hexByte(data[0]) + ", expected 0x0A, the PCX mark");
    const unsigned bits = data[3], planes = data[65];
    if (bits == 8 && planes == 1) {
        if (size < PCX_HEADER_SIZE + PCX_PALETTE_SIZE)
            return failAtByte(size, "the file is too short to end in a 256-colour palette");
        const size_t mark = size - PCX_PALETTE_SIZE;
        if (data[mark] != PCX_PALETTE_MARK)
            return failAtByte(mark, hexByte(data[mark]) + ", expected 0x0C before the 256-colour palette at the end");
        takeEightBit(reinterpret_cast<const uint8_t(*)[3]>(data + mark + 1), PALETTE_ENTRIES, false, out);
        return formatOk();
    }
    const unsigned depth = bits * planes;
    if ((bits == 1 && planes >= 1 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1))
        return readHeaderPalette(data, 1u << depth, out);
    if (bits == 8 && (planes == 3 || planes == 4))
        return failAtByte(65, std::to_string(planes) + " planes of 8 bits: a true-colour PCX has no palette");
    return failAtByte(3, std::to_string(bits) + " bits per pixel in " + std::to_string(planes) +
                             " planes; a PCX palette is of 1 bit in 1 to 4 planes, 2 or 4 bits packed, or 8 bits");
}

FormatResult readBmp(const uint8_t* data, size_t size, PaletteData& out) {
    if (size < BMP_FILE_HEADER_SIZE + 4) return failAtByte(size, "the file ends inside the BMP header");
    if (data[0] != 'B' || data[1] != 'M') return failAtByte(0, "expected \"BM\", found " + quoted(std::string(reinterpret_cast<const char*>(data), 2)));
    const uint32_t headerSize = littleEndian32(data + BMP_FILE_HEADER_SIZE);
    size_t bitsOffset, entrySize;
    uint32_t used = 0;
    if (headerSize == BMP_CORE_HEADER_SIZE) {  // OS/2: 16-bit sizes, 3-byte entries
        bitsOffset = BMP_FILE_HEADER_SIZE + 10;
        entrySize = 3;
    } else if (headerSize >= BMP_INFO_HEADER_SIZE && headerSize <= 124) {
        bitsOffset = BMP_FILE_HEADER_SIZE + 14;
        entrySize = 4;
    } else {
        return failAtByte(BMP_FILE_HEADER_SIZE, "a DIB header of " + std::to_string(headerSize) + " bytes, expected 12 or 40..124");
    }
    const size_t tableStart = BMP_FILE_HEADER_SIZE + headerSize;
    if (size < tableStart) return failAtByte(size, "the file ends inside the DIB header");
    const unsigned bits = littleEndian16(data + bitsOffset);
    if (bits != 1 && bits != 4 && bits != 8)
        return failAtByte(bitsOffset, std::to_string(bits) + " bits per pixel; only BMPs of 8 bits or fewer have a colour table");
    if (entrySize == 4) used = littleEndian32(data + BMP_FILE_HEADER_SIZE + 32);
    const size_t count = used != 0 ? used : size_t{1} << bits;
    if (count > PALETTE_ENTRIES) return failAtByte(BMP_FILE_HEADER_SIZE + 32, tooManyColours(count));
    if (count * entrySize > size - tableStart)
        return failAtByte(tableStart, "the colour table of " + std::to_string(count) +
                                          " entries runs past the end of the file");
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    for (size_t entry = 0; entry < count; ++entry) {
        const uint8_t* bgr = data + tableStart + entry * entrySize;
        rgb8[entry][0] = bgr[2];
        rgb8[entry][1] = bgr[1];
        rgb8[entry][2] = bgr[0];
    }
    takeEightBit(rgb8, static_cast<int>(count), false, out);
    return formatOk();
}

namespace {

// Where the BMHD chunk's count of planes is, when it says 24 or 32 (a
// true-colour ILBM, whose colours are in its planes); 0 otherwise.
size_t trueColourPlanesAt(const uint8_t* data, size_t end) {
    constexpr size_t PLANES_AT = 8;  // in the BMHD: width, height, x, y, then the planes
    for (size_t pos = 12; end >= pos + 8;) {
        const uint32_t length = bigEndian32(data + pos + 4);
        if (std::memcmp(data + pos, "BMHD", 4) == 0) {
            if (length <= PLANES_AT || length > end - pos - 8) return 0;
            const size_t at = pos + 8 + PLANES_AT;
            return data[at] == 24 || data[at] == 32 ? at : 0;
        }
        const uint64_t next = uint64_t{pos} + 8 + length + (length & 1);
        if (next > end) return 0;
        pos = static_cast<size_t>(next);
    }
    return 0;
}

}  // namespace

// An IFF FORM of chunks (id, big-endian length, data padded to even); the
// palette is the CMAP chunk, three bytes a colour.
FormatResult readIlbm(const uint8_t* data, size_t size, PaletteData& out) {
    if (size < 12) return failAtByte(size, "the file ends inside the IFF header");
    if (std::memcmp(data, "FORM", 4) != 0) return failAtByte(0, "expected \"FORM\", found " + fourCc(data));
    if (std::memcmp(data + 8, "ILBM", 4) != 0 && std::memcmp(data + 8, "PBM ", 4) != 0)
        return failAtByte(8, "form type " + fourCc(data + 8) + ", expected \"ILBM\" or \"PBM \"");
    const uint64_t formEnd = 8 + static_cast<uint64_t>(bigEndian32(data + 4));
    const size_t end = formEnd < size ? static_cast<size_t>(formEnd) : size;
    size_t pos = 12;
    while (end >= pos + 8) {
        const uint32_t length = bigEndian32(data + pos + 4);
        const size_t body = pos + 8;
        if (std::memcmp(data + pos, "CMAP", 4) == 0) {
            if (length > end - body)
                return failAtByte(pos + 4, "the CMAP chunk of " + std::to_string(length) +
                                               " bytes runs past the end of the file");
            const size_t count = length / 3;
            if (count > PALETTE_ENTRIES) return failAtByte(pos + 4, tooManyColours(count));
            takeEightBit(reinterpret_cast<const uint8_t(*)[3]>(data + body), static_cast<int>(count), false, out);
            return formatOk();
        }
        const uint64_t next = static_cast<uint64_t>(body) + length + (length & 1);
        if (next > end) break;
        pos = static_cast<size_t>(next);
    }
    if (const size_t planesAt = trueColourPlanesAt(data, end))
        return failAtByte(planesAt, std::to_string(data[planesAt]) + " planes: a true-colour ILBM, without a palette; " +
                                        TRUE_COLOUR_ADVICE);
    return failAtByte(pos, "no CMAP chunk in the IFF picture");
}
