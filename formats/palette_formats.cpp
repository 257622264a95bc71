/*
 * Reads and writes palettes through the rows of the format table, and tells what a write would
 * lose. A read clears the PaletteData, runs the row's reader over the bytes (decoded first for a
 * text format), then keeps what a later save into the same file needs. A write refuses formats
 * that cannot be written, scales the colours to 8 bits and hands both forms to the row's writer;
 * where source and target are both 8-bit, the components as read replace the scaled ones. The
 * remaining functions only inspect a palette or a warning and change neither.
 */
#include "formats/palette_formats.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/format_detection.h"
#include "formats/format_readers.h"
#include "formats/format_table.h"
#include "formats/palette_reading.h"
#include "formats/palette_sets.h"

namespace {

// A text format's text: after any byte order mark, and in UTF-8.
FormatResult takeText(const uint8_t* data, size_t size, std::vector<uint8_t>& text, TextEncoding& encoding) {
    encoding = encodingOf(data, size);
    const size_t mark = byteOrderMarkSize(encoding);
    if (encoding != TextEncoding::UTF16LE && encoding != TextEncoding::UTF16BE) {
        text.assign(data + mark, data + size);
        return formatOk();
    }
    size_t faultAt = 0;
    if (decodeUtf16(data + mark, size - mark, encoding == TextEncoding::UTF16BE, text, faultAt)) return formatOk();
    // faultAt counts from after the mark, so the mark is added back to give a file offset. An odd
    // byte count with under 4 bytes left means a cut character: with 5 bytes and the fault at 4,
    // one byte remains. Other faults are reported as unpaired surrogates.
    return failAtByte(mark + faultAt, size - mark - faultAt < 4 && (size - mark) % 2 != 0
                                          ? "the file ends inside a UTF-16 character"
                                          : "not UTF-16 text: a surrogate without its pair");
}

}  // namespace

// On failure out is an empty palette that still carries the format asked for; nothing of a
// half-finished read is left in it.
FormatResult readPaletteAs(PaletteFormat format, const uint8_t* data, size_t size, PaletteData& out) {
    static const uint8_t NOTHING = 0;
    if (data == nullptr) data = &NOTHING;  // an empty file may come as a null pointer
    out = PaletteData{};
    const FormatInfo& row = formatInfo(format);
    // What a save writes back into: a text format's text, an ACT or RIFF
    // palette's bytes.
    std::vector<uint8_t> original;
    TextEncoding encoding = TextEncoding::PLAIN;
    FormatResult result;
    const bool kept = row.text || row.writeBack != nullptr;
    if (row.text) result = takeText(data, size, original, encoding);
    else if (kept) original.assign(data, data + size);
    if (kept) {
        // The reader gets the same bytes that are kept for saving. An empty vector may have a null
        // data(), so NOTHING stands in for it.
        data = original.empty() ? &NOTHING : original.data();
        size = original.size();
    }
    // A text that could not be decoded has set an error, which is returned in place of a reader's.
    // For the other kept formats result is still untouched here.
    if (!kept || result.error.empty()) result = row.read(data, size, out);
    if (!result.ok) {
        out = PaletteData{};
    } else {
        // Zero means the reader gave no separate count for the file, so the palette's own is
        // taken.
        if (out.fileEntries == 0) out.fileEntries = out.entries;
        std::memcpy(out.readRgb, out.rgb, sizeof out.rgb);
        // Moved only after the read, because data points into this vector while the reader runs.
        out.original = std::move(original);
        out.encoding = encoding;
    }
    // Set after the clearing above, which would wipe it.
    out.format = format;
    return result;
}

namespace {

// True means refused, with error filled in; false lets the write go on.
bool refuseUnwritable(PaletteFormat format, std::string& error) {
    if (isWritable(format)) return false;
    error = std::string(formatDescription(format)) +
            (isPaletteSet(format) ? ": a palette inside it is written back in place, over the file it came from"
                                  : ": images are read for their palette, not written");
    return true;
}

// The format's encoder, the 8-bit formats given their components in rgb8.
bool encodePalette(const PaletteData& palette, PaletteFormat format, const EightBitPalette& rgb8,
                   std::vector<uint8_t>& out, std::string& error) {
    const PaletteWriter write = formatInfo(format).write;
    if (write == nullptr) return false;  // not writable, refused before
    if (write(palette, rgb8, out, error)) return true;
    // A writer appends as it goes, so a failed one may leave part of a file behind.
    out.clear();
    return false;
}

// A PNG's sBIT chunk set to 8 significant bits, its CRC made again.
void markEightSignificantBits(std::vector<uint8_t>& png) {
    static const uint8_t TYPE[] = {'s', 'B', 'I', 'T'};
    // The 12 bytes are a chunk's length, type and CRC, the least a chunk can take. The condition
    // also keeps the subtraction below from wrapping.
    for (size_t at = 8; at + 12 <= png.size();) {  // after the signature, chunk by chunk
        const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 |
                                png[at + 3];
        if (length > png.size() - at - 12) return;
        uint8_t* type = png.data() + at + 4;
        if (std::memcmp(type, TYPE, 4) == 0) {
            // sBIT holds one byte for each channel, so filling its whole length covers whatever
            // colour type the picture has.
            std::memset(type + 4, 8, length);
            // A PNG chunk's CRC covers the type and the data but not the length, and is stored
            // high byte first.
            const uLong crc = crc32(crc32(0, nullptr, 0), type, 4 + length);
            for (int i = 0; i < 4; ++i) type[4 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
            return;
        }
        at += 12 + length;
    }
}

}  // namespace

bool writePalette(const PaletteData& palette, PaletteFormat format, ScaleRule rule, std::vector<uint8_t>& out,
                  std::string& error) {
    out.clear();
    if (refuseUnwritable(format, error)) return false;
    EightBitPalette rgb8;
    if (!scaleAll(palette, rule, rgb8, error)) return false;
    return encodePalette(palette, format, rgb8, out, error);
}

bool writePaletteEightBit(const PaletteData& palette, PaletteFormat format, std::vector<uint8_t>& out,
                          std::string& error) {
    // Without 8-bit components at both ends there is nothing finer to carry, so the palette's own
    // scale rule is used.
    if (!carriesEightBit(palette, format)) return writePalette(palette, format, palette.scale, out, error);
    out.clear();
    if (refuseUnwritable(format, error)) return false;
    EightBitPalette rgb8;
    // Entries past those read are black, as their 6-bit values are.
    if (!scaleAll(palette, palette.scale, rgb8, error)) return false;
    const int entries = std::min(palette.entries, PALETTE_ENTRIES);
    // Goes over the scaled colours, so it must follow scaleAll: with 16 entries the first 48 bytes
    // are replaced and the rest stay scaled.
    std::memcpy(rgb8, palette.eightBit, static_cast<size_t>(entries) * 3);
    if (!encodePalette(palette, format, rgb8, out, error)) return false;
    // Values no rule explains have all 8 bits; the swatches say 6 otherwise.
    if (format == PaletteFormat::PNG && palette.roundedComponents > 0) markEightSignificantBits(out);
    return true;
}

bool carriesEightBit(const PaletteData& palette, PaletteFormat format) {
    return isEightBit(palette.format) && isEightBit(format) && isWritable(format);
}

// Recognises the warning by its wording, so code that issues it has to include NOT_SIX_BIT_VALUES
// unchanged.
bool isRoundingWarning(const std::string& warning) {
    return warning.find(NOT_SIX_BIT_VALUES) != std::string::npos;
}

// Counts the entries past the format's capacity that are not black, since a black one loses no
// colour. For a capacity of 16 with colours at 16 to 18 and at 20, it returns 4 and `which` lists
// "16-18, 20". With nothing lost, `which` is empty.
int entriesLeftOut(const PaletteData& palette, PaletteFormat format, std::string& which) {
    static const uint8_t BLACK[3] = {};
    const int capacity = formatCapacity(format);
    std::string ranges;
    int count = 0;
    for (int entry = capacity; entry < PALETTE_ENTRIES; ++entry) {
        if (std::memcmp(palette.rgb[entry], BLACK, 3) == 0) continue;
        int last = entry;
        while (last + 1 < PALETTE_ENTRIES && std::memcmp(palette.rgb[last + 1], BLACK, 3) != 0) ++last;
        if (count) ranges += ", ";
        ranges += std::to_string(entry);
        if (last > entry) ranges.append("-").append(std::to_string(last));
        count += last - entry + 1;
        // Skips the run just listed; the loop's own step then passes the black entry, or the end,
        // that stopped it.
        entry = last;
    }
    which.clear();
    if (count > 0)
        which.append(count == 1 ? "entry " : "entries ").append(ranges).append(count == 1 ? " is" : " are")
            .append(" left out: a ").append(formatLabel(format)).append(" holds ").append(std::to_string(capacity))
            .append(" colours");
    return count;
}

// Pairs each repeated entry with the first one of its colour, not the nearest: if 2, 5 and 7
// match, the result is (5, 2) and (7, 2). The comparison is on rgb, not on the 8-bit components.
std::vector<std::pair<int, int>> duplicateEntries(const PaletteData& palette) {
    std::vector<std::pair<int, int>> duplicates;
    const int entries = palette.entries < PALETTE_ENTRIES ? palette.entries : PALETTE_ENTRIES;
    for (int entry = 1; entry < entries; ++entry) {
        for (int earlier = 0; earlier < entry; ++earlier) {
            if (std::memcmp(palette.rgb[entry], palette.rgb[earlier], 3) == 0) {
                duplicates.emplace_back(entry, earlier);
                break;
            }
        }
    }
    return duplicates;
}
