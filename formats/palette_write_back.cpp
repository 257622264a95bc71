// A palette written back into the file it came from: the file's own bytes,
// with only the lines or bytes of the edited entries changed, and entries
// past the file's count added only where they are needed.  So a save with
// no edit gives the same bytes, and whatever the file held that the DAC
// has no place for (comments, names, columns, alpha, a count and a
// transparent index, colours past 256, 8-bit values no rule gives) stays.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/format_readers.h"
#include "formats/format_table.h"
#include "formats/riff_layout.h"

namespace {

// What the readers trim or skip around numbers.
bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

// The number fields of a line: where each one's blanks and digits are.
struct NumberField {
    size_t blanks, digits, end;
};

std::vector<NumberField> numberFields(std::string_view line, size_t most) {
    std::vector<NumberField> fields;
    size_t pos = 0;
    while (fields.size() < most) {
        NumberField field{pos, pos, pos};
        while (pos < line.size() && isBlankChar(line[pos])) ++pos;
        field.digits = pos;
        while (pos < line.size() && isDigitChar(line[pos])) ++pos;
        field.end = pos;
        if (field.end == field.digits) break;
        fields.push_back(field);
    }
    return fields;
}

// The line with its number fields first .. first + values.size() - 1
// replaced.  aligned: the file right-aligns its numbers in columns of three
// (GIMP's "%3d %3d %3d"), and the new ones keep to the columns.
std::string patchNumbers(std::string_view line, size_t first, const std::vector<uint8_t>& values, bool aligned) {
    const std::vector<NumberField> fields = numberFields(line, first + values.size());
    std::string patched;
    size_t copied = 0;
    for (size_t k = first; k < fields.size(); ++k) {
        const NumberField& field = fields[k];
        std::string blanks(line.substr(field.blanks, field.digits - field.blanks));
        const std::string number = std::to_string(values[k - first]);
        const size_t least = k == 0 ? 0 : 1;
        const size_t width = field.end - field.blanks;
        if (aligned && (blanks.size() > least || width == least + 3)) {
            const size_t wanted = std::max(least, width > number.size() ? width - number.size() : least);
            if (wanted < blanks.size()) blanks.erase(0, blanks.size() - wanted);  // keep the last, a tab perhaps
            else blanks.insert(0, wanted - blanks.size(), ' ');
        }
        patched.append(line.substr(copied, field.blanks - copied)).append(blanks).append(number);
        copied = field.end;
    }
    patched.append(line.substr(copied));
    return patched;
}

std::vector<uint8_t> colourOf(const uint8_t* rgb) { return {rgb[0], rgb[1], rgb[2]}; }

void appendHex(std::string& text, const uint8_t* rgb, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int c = 0; c < 3; ++c) {
        text += digits[rgb[c] >> 4];
        text += digits[rgb[c] & 0xF];
    }
}

// A hex line's six digits replaced in place, in the letter case they had;
// a Paint.NET line keeps its alpha digits before them.
std::string patchHex(std::string_view line, const uint8_t* rgb, bool fileUpper, size_t alphaDigits = 0) {
    size_t at = 0;
    while (at < line.size() && isBlankChar(line[at])) ++at;
    if (at < line.size() && line[at] == '#') ++at;
    const size_t digits = at;  // the alpha's letters say the line's case too
    at += alphaDigits;
    bool upper = fileUpper;
    for (size_t i = digits; i < at + 6 && i < line.size(); ++i) {
        if (line[i] >= 'a' && line[i] <= 'f') upper = false;
        if (line[i] >= 'A' && line[i] <= 'F') upper = true;
    }
    std::string patched(line.substr(0, at));
    appendHex(patched, rgb, upper);
    if (at + 6 < line.size()) patched.append(line.substr(at + 6));
    return patched;
}

const char* const UNTITLED = "\tUntitled";

// An edited entry's line, in the shape its line had.
std::string changedLine(const PaletteData& palette, std::string_view line, const uint8_t* rgb) {
    switch (palette.format) {
    case PaletteFormat::GPL: {
        std::string patched = patchNumbers(line, 0, colourOf(rgb), true);
        // A line without a name gets GIMP's own, as a line dacpal writes.
        const std::vector<NumberField> fields = numberFields(patched, 3);
        const size_t end = fields.size() == 3 ? fields[2].end : patched.size();
        if (std::all_of(patched.begin() + static_cast<long>(end), patched.end(), isBlankChar)) {
            patched.resize(end);
            patched += UNTITLED;
        }
        return patched;
    }
    case PaletteFormat::HEX: return patchHex(line, rgb, palette.layout.upperCaseHex);
    case PaletteFormat::PAINTNET: return patchHex(line, rgb, palette.layout.upperCaseHex, 2);
    case PaletteFormat::PILLOW: {
        // "index grey" stays so for a grey; a colour needs three numbers.
        const std::vector<NumberField> fields = numberFields(line, 4);
        if (fields.size() == 2 && !(rgb[0] == rgb[1] && rgb[1] == rgb[2])) {
            std::string patched(line.substr(0, fields[1].blanks));
            patched += ' ' + std::to_string(rgb[0]) + ' ' + std::to_string(rgb[1]) + ' ' + std::to_string(rgb[2]);
            return patched.append(line.substr(fields[1].end));
        }
        return patchNumbers(line, 1, fields.size() == 2 ? std::vector<uint8_t>{rgb[0]} : colourOf(rgb), false);
    }
    default: return patchNumbers(line, 0, colourOf(rgb), false);
    }
}

// The line of an entry the file did not hold, as the format's writer puts it.
std::string addedLine(const PaletteData& palette, int entry, const uint8_t* rgb) {
    const std::string colour =
        std::to_string(rgb[0]) + ' ' + std::to_string(rgb[1]) + ' ' + std::to_string(rgb[2]);
    const std::string alpha = palette.layout.columns == 4 ? " 255" : "";
    switch (palette.format) {
    case PaletteFormat::GPL: {
        char text[16];
        std::snprintf(text, sizeof text, "%3u %3u %3u", unsigned{rgb[0]}, unsigned{rgb[1]}, unsigned{rgb[2]});
        return text + std::string(UNTITLED);
    }
    case PaletteFormat::HEX:
    case PaletteFormat::PAINTNET: {
        const char* opaque = palette.layout.upperCaseHex ? "FF" : "ff";  // in the file's letters, as the colour
        std::string text = palette.format == PaletteFormat::PAINTNET ? opaque : palette.layout.hexHash ? "#" : "";
        appendHex(text, rgb, palette.layout.upperCaseHex);
        return text;
    }
    case PaletteFormat::PILLOW: return std::to_string(entry) + ' ' + colour + alpha;
    default: return colour + alpha;
    }
}

struct Edit {
    size_t start, length;
    std::string text;
};

void putBigEndian16(uint8_t* p, unsigned value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

void putLittleEndian(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

int heldEntries(const PaletteData& palette) { return std::min(palette.fileEntries, PALETTE_ENTRIES); }

}  // namespace

void writeTextBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                   int count, std::vector<uint8_t>& out) {
    const std::string_view original(reinterpret_cast<const char*>(palette.original.data()), palette.original.size());
    const OriginalLayout& layout = palette.layout;
    const std::vector<TextSpan>& lines = layout.entryLines;
    std::vector<Edit> edits;
    std::string added;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        const bool listed = static_cast<size_t>(entry) < lines.size() && lines[entry].length != SIZE_MAX;
        if (listed && changed[entry]) {
            const TextSpan span = lines[entry];
            edits.push_back({span.start, span.length, changedLine(palette, original.substr(span.start, span.length), rgb[entry])});
        }
        // Pillow lists its entries by number: a changed entry it does not
        // list is added; the others add what the count now covers.
        const bool add = palette.format == PaletteFormat::PILLOW ? !listed && changed[entry]
                                                                 : entry >= heldEntries(palette) && entry < count;
        if (!add) continue;
        if (!layout.appendAfterLineEnd) added += layout.lineEnd;
        added += addedLine(palette, entry, rgb[entry]);
        if (layout.appendAfterLineEnd) added += layout.lineEnd;
    }
    if (!added.empty()) edits.push_back({layout.appendAt, 0, added});
    if (palette.format == PaletteFormat::JASC && count > heldEntries(palette))
        edits.push_back({layout.count.start, layout.count.length, std::to_string(count)});
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.start != b.start ? a.start < b.start : a.length < b.length; });
    out.clear();
    out.reserve(original.size() + added.size() + 64);
    size_t copied = 0;
    for (const Edit& edit : edits) {
        out.insert(out.end(), original.begin() + static_cast<long>(copied), original.begin() + static_cast<long>(edit.start));
        out.insert(out.end(), edit.text.begin(), edit.text.end());
        copied = edit.start + edit.length;
    }
    out.insert(out.end(), original.begin() + static_cast<long>(copied), original.end());
}

void writeActBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                  int count, std::vector<uint8_t>& out) {
    out = palette.original;
    const int held = heldEntries(palette);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        if (changed[entry] || (entry >= held && entry < count)) std::memcpy(&out[3 * entry], rgb[entry], 3);
    // The count grows to cover what was added; the transparent index stays.
    if (out.size() == ACT_WITH_COUNT_SIZE && count > held) putBigEndian16(&out[PALETTE_COMPONENTS], static_cast<unsigned>(count));
}

void writeRiffBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                   int count, std::vector<uint8_t>& out) {
    out = palette.original;
    const size_t table = palette.layout.table;
    const int held = heldEntries(palette);
    for (int entry = 0; entry < held; ++entry)
        if (changed[entry]) std::memcpy(&out[table + RIFF_ENTRY_SIZE * static_cast<size_t>(entry)], rgb[entry], 3);
    if (count <= held) return;
    // New entries go after the last one, flags 0, and every length that
    // holds them grows.
    const uint32_t grown = RIFF_ENTRY_SIZE * static_cast<uint32_t>(count - held);
    std::vector<uint8_t> entries(grown, 0);
    for (int entry = held; entry < count; ++entry)
        std::memcpy(&entries[RIFF_ENTRY_SIZE * static_cast<size_t>(entry - held)], rgb[entry], 3);
    out.insert(out.begin() + static_cast<long>(table + RIFF_ENTRY_SIZE * static_cast<size_t>(held)), entries.begin(),
               entries.end());
    const size_t data = table - RIFF_TABLE_AT;  // the data chunk's data
    const size_t dataLength = data - RIFF_CHUNK_HEADER_SIZE + RIFF_LENGTH_AT;
    putLittleEndian(&out[data + RIFF_COUNT_AT], static_cast<uint32_t>(count), 2);
    putLittleEndian(&out[dataLength], littleEndian32(&out[dataLength]) + grown, 4);
    putLittleEndian(&out[RIFF_LENGTH_AT], littleEndian32(&out[RIFF_LENGTH_AT]) + grown, 4);
}

bool writePaletteBack(const PaletteData& palette, std::vector<uint8_t>& out, std::string& error) {
    const PaletteFormat format = palette.format;
    const FormatInfo& row = formatInfo(format);
    if (palette.original.empty() || row.writeBack == nullptr)
        return writePalette(palette, format, palette.scale, out, error);
    out.clear();
    EightBitPalette rgb8;
    if (!scaleAll(palette, palette.scale, rgb8, error)) return false;
    // An entry the file holds is changed when its colour is not the one
    // read; past the count, when it is not black, and then the file holds
    // as many entries as reach the last such one.
    const int held = heldEntries(palette);
    bool changed[PALETTE_ENTRIES];
    int count = held;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        changed[entry] = std::memcmp(palette.rgb[entry], palette.readRgb[entry], 3) != 0;
        if (entry >= held && changed[entry]) count = entry + 1;
    }
    count = std::min(count, formatCapacity(format));  // the rest is what entriesLeftOut names
    // What was not edited keeps the file's own 8 bits.
    for (int entry = 0; entry < held; ++entry)
        if (!changed[entry]) std::memcpy(rgb8[entry], palette.eightBit[entry], 3);
    if (!row.text) {
        row.writeBack(palette, rgb8, changed, count, out);
        return true;
    }
    std::vector<uint8_t> text;
    row.writeBack(palette, rgb8, changed, count, text);
    switch (palette.encoding) {
    case TextEncoding::PLAIN: out = std::move(text); break;
    case TextEncoding::UTF8_BOM:
        out = {0xEF, 0xBB, 0xBF};
        out.insert(out.end(), text.begin(), text.end());
        break;
    case TextEncoding::UTF16LE:
    case TextEncoding::UTF16BE: {
        const bool bigEndian = palette.encoding == TextEncoding::UTF16BE;
        out = bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
        encodeUtf16(text.data(), text.size(), bigEndian, out);
        break;
    }
    }
    return true;
}

void countFinerComponents(const PaletteData& palette, int& kept, int& rounded) {
    kept = rounded = 0;
    if (palette.original.empty() || !isEightBit(palette.format)) return;
    const int entries = std::min(palette.entries, PALETTE_ENTRIES);
    for (int entry = 0; entry < entries; ++entry) {
        const bool edited = std::memcmp(palette.rgb[entry], palette.readRgb[entry], 3) != 0;
        for (int c = 0; c < 3; ++c) {
            if (scaleToEightBit(palette.readRgb[entry][c], palette.scale) == palette.eightBit[entry][c]) continue;
            ++(edited ? rounded : kept);
        }
    }
}
