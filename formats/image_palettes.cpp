// The palettes of PCX, BMP and IFF ILBM/PBM pictures.  Only the colour
// tables are read; the pixels are of no use to a palette.
#include <cstring>

#include "formats/format_detection.h"
#include "formats/bmp_layout.h"
#include "formats/format_readers.h"
#include "formats/iff_layout.h"
#include "formats/pcx_layout.h"

namespace {

// Indexed by pixel value: bit 0 adds 0xAA of blue, bit 1 of green, bit 2 of red, and bit 3 adds
// 0x55 to all three, so entry 9 is 55 55 FF. Entry 6 is the exception, with its green halved to
// make brown.
constexpr uint8_t EGA_COLOURS[PCX_HEADER_COLOURS][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// A PCX of 16 colours or fewer (EGA planes, packed nibbles, monochrome)
// keeps its palette in the header; version 3 says the header has none, and
// the picture is then in the EGA's own 16 colours.
FormatResult readHeaderPalette(const uint8_t* data, unsigned colours, PaletteData& out) {
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    if (data[PCX_VERSION_AT] == PCX_VERSION_WITHOUT_PALETTE) {
        for (unsigned entry = 0; entry < colours; ++entry)
            for (int c = 0; c < 3; ++c) rgb8[entry][c] = EGA_COLOURS[entry][c];
    } else {
        // readPcx has already checked that the whole header is there and passes 16 colours at
        // most, so this copies no more than 48 bytes.
        std::memcpy(rgb8, data + PCX_HEADER_PALETTE_AT, colours * 3);
    }
    takeEightBit(rgb8, static_cast<int>(colours), false, out);
    return formatOk();
}

}  // namespace

// The bits per pixel and the planes together choose where the palette is: 8 bits in one plane has
// it at the end of the file, the shallow layouts in the header. Whatever is left is refused, with
// the offset of the header byte that rules it out.
FormatResult readPcx(const uint8_t* data, size_t size, PaletteData& out) {
    if (size < PCX_HEADER_SIZE) return failAtByte(size, "the file ends inside the 128-byte PCX header");
    if (data[0] != PCX_MARK) return failAtByte(0, hexByte(data[0]) + ", expected 0x0A, the PCX mark");
    const unsigned bits = data[PCX_BITS_AT], planes = data[PCX_PLANES_AT];
    if (bits == 8 && planes == 1) {
        // Keeps the subtraction below from wrapping, and the end palette from overlapping the
        // header.
        if (size < PCX_HEADER_SIZE + PCX_END_PALETTE_SIZE)
            return failAtByte(size, "the file is too short to end in a 256-colour palette");
        const size_t mark = size - PCX_END_PALETTE_SIZE;
        if (data[mark] != PCX_PALETTE_MARK)
            return failAtByte(mark, hexByte(data[mark]) + ", expected 0x0C before the 256-colour palette at the end");
        // The 256 triples follow the mark directly and are read in place, without a copy.
        takeEightBit(reinterpret_cast<const uint8_t(*)[3]>(data + mark + 1), PALETTE_ENTRIES, false, out);
        return formatOk();
    }
    const unsigned depth = bits * planes;
    // These layouts hold the depth to between 1 and 4, so the shift gives 2 to 16 colours: 1 bit
    // in 4 planes gives 16, and 2 bits packed give 4.
    if ((bits == 1 && planes >= 1 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1))
        return readHeaderPalette(data, 1u << depth, out);
    if (bits == 8 && (planes == 3 || planes == 4))
        return failAtByte(PCX_PLANES_AT, std::to_string(planes) + " planes of 8 bits: a true-colour PCX has no palette");
    return failAtByte(PCX_BITS_AT, std::to_string(bits) + " bits per pixel in " + std::to_string(planes) +
                             " planes; a PCX palette is of 1 bit in 1 to 4 planes, 2 or 4 bits packed, or 8 bits");
}

FormatResult readBmp(const uint8_t* data, size_t size, PaletteData& out) {
    // The four extra bytes are the DIB header's own size field, which has to be read before the
    // rest of the header can be measured.
    if (size < BMP_FILE_HEADER_SIZE + 4) return failAtByte(size, "the file ends inside the BMP header");
    if (data[0] != 'B' || data[1] != 'M') return failAtByte(0, "expected \"BM\", found " + quoted(std::string(reinterpret_cast<const char*>(data), 2)));
    const uint32_t headerSize = littleEndian32(data + BMP_HEADER_SIZE_AT);
    size_t bitsOffset, entrySize;
    uint32_t used = 0;
    if (headerSize == BMP_CORE_HEADER_SIZE) {  // OS/2: 16-bit sizes, 3-byte entries
        bitsOffset = BMP_CORE_BITS_AT;
        entrySize = BMP_CORE_ENTRY_SIZE;
    } else if (headerSize >= BMP_INFO_HEADER_SIZE && headerSize <= BMP_LARGEST_HEADER_SIZE) {
        bitsOffset = BMP_INFO_BITS_AT;
        entrySize = BMP_INFO_ENTRY_SIZE;
    } else {
        return failAtByte(BMP_HEADER_SIZE_AT, "a DIB header of " + std::to_string(headerSize) + " bytes, expected 12 or 40..124");
    }
    const size_t tableStart = BMP_FILE_HEADER_SIZE + headerSize;
    // Must precede the reads of the bits and the colours used, which lie inside the DIB header. It
    // also keeps size - tableStart below from wrapping.
    if (size < tableStart) return failAtByte(size, "the file ends inside the DIB header");
    const unsigned bits = littleEndian16(data + bitsOffset);
    if (bits != 1 && bits != 4 && bits != 8)
        return failAtByte(bitsOffset, std::to_string(bits) + " bits per pixel; only BMPs of 8 bits or fewer have a colour table");
    // The OS/2 header has no such field, so used stays 0 there and the depth alone gives the
    // count.
    if (entrySize == BMP_INFO_ENTRY_SIZE) used = littleEndian32(data + BMP_COLOURS_USED_AT);
    // A zero field means a full table for the depth: 4 bits give 16 entries.
    const size_t count = used != 0 ? used : size_t{1} << bits;
    // Bounds the count before it is multiplied and before it indexes rgb8.
    if (count > PALETTE_ENTRIES) return failAtByte(BMP_COLOURS_USED_AT, tooManyColours(count));
    if (count * entrySize > size - tableStart)
        return failAtByte(tableStart, "the colour table of " + std::to_string(count) +
                                          " entries runs past the end of the file");
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    for (size_t entry = 0; entry < count; ++entry) {
        // Entries are stored blue, green, red; the fourth byte of the longer entry is skipped by
        // the stride.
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
    // readIlbm asks this only after finding no CMAP, to give a more exact reason. Zero can stand
    // for "none" because the first chunk starts at 12, so a planes byte is at 28 or later.
    for (size_t pos = IFF_FORM_HEADER_SIZE; end >= pos + IFF_CHUNK_HEADER_SIZE;) {
        const uint32_t length = bigEndian32(data + pos + IFF_LENGTH_AT);
        if (std::memcmp(data + pos, IFF_BMHD, IFF_ID_SIZE) == 0) {
            // The chunk must reach past the planes byte and lie wholly inside the form before that
            // byte is read.
            if (length <= IFF_BMHD_PLANES_AT || length > end - pos - IFF_CHUNK_HEADER_SIZE) return 0;
            const size_t at = pos + IFF_CHUNK_HEADER_SIZE + IFF_BMHD_PLANES_AT;
            return data[at] == 24 || data[at] == 32 ? at : 0;
        }
        // Summed in 64 bits, so a length near 0xFFFFFFFF cannot wrap and send the walk backwards.
        // An odd length takes a pad byte: 5 bytes of data move pos on by 14.
        const uint64_t next = uint64_t{pos} + IFF_CHUNK_HEADER_SIZE + length + (length & 1);
        if (next > end) return 0;
        pos = static_cast<size_t>(next);
    }
    return 0;
}

}  // namespace

// An IFF FORM of chunks (id, big-endian length, data padded to even); the
// palette is the CMAP chunk, three bytes a colour.
FormatResult readIlbm(const uint8_t* data, size_t size, PaletteData& out) {
    if (size < IFF_FORM_HEADER_SIZE) return failAtByte(size, "the file ends inside the IFF header");
    if (std::memcmp(data, IFF_FORM, IFF_ID_SIZE) != 0) return failAtByte(0, "expected \"FORM\", found " + fourCc(data));
    const uint8_t* type = data + IFF_FORM_TYPE_AT;
    if (std::memcmp(type, IFF_ILBM, IFF_ID_SIZE) != 0 && std::memcmp(type, IFF_PBM, IFF_ID_SIZE) != 0)
        return failAtByte(IFF_FORM_TYPE_AT, "form type " + fourCc(type) + ", expected \"ILBM\" or \"PBM \"");
    // The FORM's length leaves out the id and the length field themselves, hence the 8 added, in
    // 64 bits so that it cannot wrap.
    const uint64_t formEnd = IFF_CHUNK_HEADER_SIZE + static_cast<uint64_t>(bigEndian32(data + IFF_LENGTH_AT));
    // The nearer end wins: bytes after the FORM are not searched, and a FORM that claims more than
    // the file holds is searched as far as the file goes.
    const size_t end = formEnd < size ? static_cast<size_t>(formEnd) : size;
    size_t pos = IFF_FORM_HEADER_SIZE;
    while (end >= pos + IFF_CHUNK_HEADER_SIZE) {
        const uint32_t length = bigEndian32(data + pos + IFF_LENGTH_AT);
        const size_t body = pos + IFF_CHUNK_HEADER_SIZE;
        if (std::memcmp(data + pos, IFF_CMAP, IFF_ID_SIZE) == 0) {
            if (length > end - body)
                return failAtByte(pos + IFF_LENGTH_AT, "the CMAP chunk of " + std::to_string(length) +
                                                           " bytes runs past the end of the file");
            // One or two bytes beyond the last whole triple are dropped: a CMAP of 50 bytes gives
            // 16 colours.
            const size_t count = length / 3;
            if (count > PALETTE_ENTRIES) return failAtByte(pos + IFF_LENGTH_AT, tooManyColours(count));
            takeEightBit(reinterpret_cast<const uint8_t(*)[3]>(data + body), static_cast<int>(count), false, out);
            return formatOk();
        }
        const uint64_t next = static_cast<uint64_t>(body) + length + (length & 1);
        // A chunk that overruns the form ends the search, and pos stays on its header, which is
        // the offset the error below reports.
        if (next > end) break;
        pos = static_cast<size_t>(next);
    }
    // Tried only once the search has failed, so a 24-plane picture that does carry a CMAP still
    // gives its palette.
    if (const size_t planesAt = trueColourPlanesAt(data, end))
        return failAtByte(planesAt, std::to_string(data[planesAt]) + " planes: a true-colour ILBM, without a palette; " +
                                        TRUE_COLOUR_ADVICE);
    return failAtByte(pos, "no CMAP chunk in the IFF picture");
}
