// Palettes stored as bare bytes: raw VGA dumps, the DAC's after a BSAVE of
// the screen, Adobe colour tables and Microsoft RIFF palettes.
#include <cstring>

#include "formats/format_readers.h"
#include "formats/riff_layout.h"

namespace {

// Reads and writes palettes that are little more than a table of colour bytes. The readers check
// sizes and header fields before they touch the table, and a failure names the file offset where
// the trouble starts. Six-bit data passes through takeDac, which both the raw reader and the BSAVE
// reader end in; eight-bit data goes to takeEightBit. The writers append to the caller's buffer
// and return true in every case; each uses just one of the two palettes it is handed, six-bit for
// VGA and eight-bit for ACT and RIFF.
constexpr size_t RAW_SIZE = PALETTE_COMPONENTS;
constexpr size_t ACT_COUNT_OFFSET = RAW_SIZE;

// Emits the low byte first, so 0x0300 in two bytes becomes 00 03. bytes may be at most 4: a larger
// count would shift a 32-bit value by its full width, which is undefined.
void appendLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The terminating NUL is not copied, so a four-letter chunk id takes exactly four bytes.
void appendText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

// The DAC's 768 6-bit values at data + at.
FormatResult takeDac(const uint8_t* data, size_t at, PaletteData& out) {
    // firstAbove63 counts from the table's start and gives RAW_SIZE when every value fits; adding
    // at turns its answer into a file offset for the message.
    const size_t above = at + firstAbove63(data + at, RAW_SIZE);
    if (above < at + RAW_SIZE)
        return failAtByte(above, hexByte(data[above]) + " is more than 63, the largest 6-bit value");
    // Reached only once all 768 values are known to fit in 6 bits, so a refused table leaves out
    // as it was.
    std::memcpy(out.rgb, data + at, RAW_SIZE);
    out.entries = PALETTE_ENTRIES;
    return formatOk();
}

constexpr uint8_t DOS_END_OF_FILE = 0x1A;  // some writers close the file with it

}  // namespace

FormatResult readVga(const uint8_t* data, size_t size, PaletteData& out) {
    if (size < RAW_SIZE) return failAtByte(size, "the file ends before the 768 bytes of a raw VGA palette");
    // The size must match exactly: even a single end-of-file byte after the table is refused here,
    // unlike after a BSAVE.
    if (size > RAW_SIZE)
        return failAtByte(RAW_SIZE, std::to_string(size) + " bytes; a raw VGA palette is 768 bytes");
    return takeDac(data, 0, out);
}

// On success the header and all 64,000 pixels are present, and withPalette tells whether 768 more
// bytes follow them. On failure withPalette is not set, so callers test the result first.
FormatResult checkBsave(const uint8_t* data, size_t size, bool& withPalette) {
    if (size < BSAVE_HEADER_SIZE) return failAtByte(size, "the file ends inside the 7-byte BSAVE header");
    if (data[0] != BSAVE_MARK) return failAtByte(0, hexByte(data[0]) + ", expected 0xFD, the BSAVE mark");
    const size_t length = littleEndian16(data + BSAVE_LENGTH_OFFSET);
    // The length counts the pixels, or the pixels and the palette after them.
    if (length != SCREEN_BYTES_13H && length != SCREEN_BYTES_13H + RAW_SIZE)
        return failAtByte(BSAVE_LENGTH_OFFSET, "a BSAVE of " + std::to_string(length) +
                                                   " bytes; a 320 x 200 screen is 64,000, or 64,768 with its palette");
    const size_t pixelsEnd = BSAVE_HEADER_SIZE + SCREEN_BYTES_13H;
    if (size < pixelsEnd)
        return failAtByte(size, "the file ends at pixel " + std::to_string(size - BSAVE_HEADER_SIZE) + " of 64,000");
    // Cannot wrap below zero, since the check above has made sure the pixels are complete.
    size_t after = size - pixelsEnd;
    // Only 1 or 769 surplus bytes can include the end mark. With exactly 768, a last byte of 0x1A
    // is the palette's final blue value (26) and has to stay.
    if ((after == 1 || after == RAW_SIZE + 1) && data[size - 1] == DOS_END_OF_FILE) --after;
    // A header that promises a palette is held to it; without this check, a file of 64,007 bytes
    // with length 64,768 would pass as pixels alone.
    if (length > SCREEN_BYTES_13H && after < RAW_SIZE)
        return failAtByte(size, "the file ends at palette byte " + std::to_string(after) + " of 768");
    if (after != 0 && after != RAW_SIZE)
        return failAtByte(pixelsEnd, std::to_string(after) +
                                         " bytes after the pixels; a BSAVE screen has none or a 768-byte palette");
    // Decided by the bytes present, not by the header: a length of 64,000 with 768 bytes after the
    // pixels still yields a palette.
    withPalette = after == RAW_SIZE;
    return formatOk();
}

FormatResult readBsave(const uint8_t* data, size_t size, PaletteData& out) {
    bool withPalette = false;
    const FormatResult checked = checkBsave(data, size, withPalette);
    if (!checked.ok) return checked;
    if (!withPalette) return failAtByte(size, "the screen's pixels alone, with no palette after them");
    return takeDac(data, BSAVE_HEADER_SIZE + SCREEN_BYTES_13H, out);
}

// Stores the DAC's own 6-bit values, so readVga gets back the same numbers with no scaling.
bool writeVga(const PaletteData& palette, const EightBitPalette&, std::vector<uint8_t>& out, std::string&) {
    out.insert(out.end(), &palette.rgb[0][0], &palette.rgb[0][0] + RAW_SIZE);
    return true;
}

FormatResult readAct(const uint8_t* data, size_t size, PaletteData& out) {
    if (size < RAW_SIZE) return failAtByte(size, "the file ends before the 768 bytes of an ACT palette");
    if (size != RAW_SIZE && size != ACT_WITH_COUNT_SIZE)
        return failAtByte(RAW_SIZE, std::to_string(size) + " bytes; an ACT palette is 768 bytes, or 772 with a count");
    int entries = PALETTE_ENTRIES;
    // A file of 768 bytes has no count and keeps all 256 entries; in the longer one, the
    // big-endian count at byte 768 decides how many are taken.
    if (size == ACT_WITH_COUNT_SIZE) {
        // The count and transparent index follow the table; the DAC has no
        // use for transparency.
        const unsigned count = bigEndian16(data + ACT_COUNT_OFFSET);
        if (count > PALETTE_ENTRIES) return failAtByte(ACT_COUNT_OFFSET, tooManyColours(count));
        if (count == 0) return failAtByte(ACT_COUNT_OFFSET, "a colour count of 0");
        entries = static_cast<int>(count);
    }
    takeEightBit(reinterpret_cast<const uint8_t(*)[3]>(data), entries, false, out);
    return formatOk();
}

// Written without a count, which readAct takes as 256 entries.
bool writeAct(const PaletteData&, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string&) {
    out.insert(out.end(), &rgb[0][0], &rgb[0][0] + RAW_SIZE);
    return true;
}

// RIFF "PAL " form: a "data" chunk holding a LOGPALETTE, a version word,
// a count word and count entries of red, green, blue, flags.
FormatResult readRiff(const uint8_t* data, size_t size, PaletteData& out) {
    if (size < RIFF_HEADER_SIZE) return failAtByte(size, "the file ends inside the RIFF header");
    if (std::memcmp(data, RIFF_ID, RIFF_ID_SIZE) != 0) return failAtByte(0, "expected \"RIFF\", found " + fourCc(data));
    if (std::memcmp(data + RIFF_FORM_TYPE_AT, RIFF_PALETTE_TYPE, RIFF_ID_SIZE) != 0)
        return failAtByte(RIFF_FORM_TYPE_AT, "form type " + fourCc(data + RIFF_FORM_TYPE_AT) + ", expected \"PAL \"");
    size_t pos = RIFF_HEADER_SIZE;
    // pos never passes size, because a chunk that would carry it further ends the loop; the
    // unsigned subtraction therefore cannot wrap.
    while (size - pos >= RIFF_CHUNK_HEADER_SIZE) {
        const uint32_t length = littleEndian32(data + pos + RIFF_LENGTH_AT);
        const size_t body = pos + RIFF_CHUNK_HEADER_SIZE;
        if (std::memcmp(data + pos, RIFF_DATA, RIFF_ID_SIZE) == 0) {
            if (length < RIFF_TABLE_AT) return failAtByte(pos + RIFF_LENGTH_AT, "a data chunk of " + std::to_string(length) + " bytes has no room for the version and count");
            // Compared by subtraction, as body + length could overflow for a huge length where
            // size_t has 32 bits.
            if (length > size - body)
                return failAtByte(pos + RIFF_LENGTH_AT, "the data chunk of " + std::to_string(length) +
                                                            " bytes runs past the end of the file");
            const uint16_t version = littleEndian16(data + body);
            if (version != RIFF_PALETTE_VERSION)
                return failAtByte(body, "version " + hexByte(version) + ", expected 0x0300");
            const size_t countAt = body + RIFF_COUNT_AT, table = body + RIFF_TABLE_AT;
            const unsigned count = littleEndian16(data + countAt);
            if (count > PALETTE_ENTRIES) return failAtByte(countAt, tooManyColours(count));
            // For 256 colours this is 4 + 4 * 256 = 1028 bytes. A data chunk longer than its count
            // needs is accepted and the rest ignored.
            const size_t needed = RIFF_TABLE_AT + RIFF_ENTRY_SIZE * static_cast<size_t>(count);
            if (needed > length)
                return failAtByte(countAt, std::to_string(count) + " colours need " + std::to_string(needed) +
                                               " bytes, the data chunk holds " + std::to_string(length));
            uint8_t rgb8[PALETTE_ENTRIES][3] = {};
            for (unsigned entry = 0; entry < count; ++entry)
                std::memcpy(rgb8[entry], data + table + RIFF_ENTRY_SIZE * entry, 3);  // the flags byte is for Windows
            out.layout.table = table;
            takeEightBit(rgb8, static_cast<int>(count), false, out);
            return formatOk();
        }
        // Other chunks are skipped, padded to an even length as RIFF does.
        const uint64_t next = static_cast<uint64_t>(body) + length + (length & 1);
        // pos stays on the chunk that overruns the file, and the error below points there.
        if (next > size) break;
        pos = static_cast<size_t>(next);
    }
    return failAtByte(pos, "no data chunk in the RIFF palette");
}

bool writeRiff(const PaletteData&, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string&) {
    const uint32_t dataLength = RIFF_TABLE_AT + RIFF_ENTRY_SIZE * PALETTE_ENTRIES;
    appendText(out, RIFF_ID);
    // The RIFF length leaves out its own eight bytes of id and length: 4 + 8 + 1028 = 1040, for a
    // file of 1048 bytes. The data chunk's length is even, so no padding byte follows.
    appendLittleEndian(out, RIFF_ID_SIZE + RIFF_CHUNK_HEADER_SIZE + dataLength, 4);  // the form type, the data chunk
    appendText(out, RIFF_PALETTE_TYPE);
    appendText(out, RIFF_DATA);
    appendLittleEndian(out, dataLength, 4);
    appendLittleEndian(out, RIFF_PALETTE_VERSION, 2);
    appendLittleEndian(out, PALETTE_ENTRIES, 2);
    const size_t table = out.size();
    out.resize(table + RIFF_ENTRY_SIZE * PALETTE_ENTRIES);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        std::memcpy(&out[table + RIFF_ENTRY_SIZE * entry], rgb[entry], 3);
        out[table + RIFF_ENTRY_SIZE * entry + 3] = 0;  // the flags
    }
    return true;
}
