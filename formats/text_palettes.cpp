// The text formats: the classic dacpal file, JASC-PAL, GIMP .gpl and hex lists.
#include <algorithm>
#include <cstdio>

#include "formats/format_readers.h"
#include "storage/item_reader.h"

namespace {

// The line of a position in the reading's block.
size_t lineAt(const ClassicReading& r, size_t position) {
    const uint8_t* data = r.items.data;
    return r.line + (position ? static_cast<size_t>(std::count(data, data + position, '\n')) : 0);
}

// The line the item being taken began on.
size_t itemLine(const ClassicReading& r) { return r.itemInBlock ? lineAt(r, r.itemStart) : r.itemLine; }

FormatResult classicFailure(RuntimeErrorCode code, size_t line, int itemsRead) {
    FormatResult result = failAtLine(line, errorMessage(code));
    result.error += code == ERR_INPUT_PAST_END
                        ? " (after " + std::to_string(itemsRead) + " of 768 numbers)"
                        : " (number " + std::to_string(itemsRead + 1) + " of 768)";
    result.classicError = code;
    return result;
}

void appendBytes(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number 0..255 at text[pos], blanks before it skipped; it must
// end at a blank or the end of the text.
bool takeComponent(const std::string& text, size_t& pos, int& value) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = std::min(value * 10 + (text[pos] - '0'), 1000);
        ++pos;
    }
    return pos > start && value <= 255 && (pos == text.size() || isBlank(text[pos]));
}

bool restIsBlank(const std::string& text, size_t pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    return pos == text.size();
}

bool takeCount(const std::string& text, size_t& count) {
    const std::string t = trimmed(text);
    if (t.empty() || t.size() > 9) return false;
    count = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + static_cast<size_t>(c - '0');
    }
    return true;
}

const char* const EXPECTED_COLOUR = "expected three numbers 0..255";

// Names go one to a line, so a line end inside one would break the file;
// a lone CR in a name reads as a blank, so it is one on the way out too.
std::string oneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return trimmed(line);
}

}  // namespace

void feedClassic(ClassicReading& r, const uint8_t* data, size_t size, bool endOfFile) {
    feedItems(r.items, data, size, endOfFile);
}

ReadingStep stepClassic(ClassicReading& r, PaletteData& out, FormatResult& result) {
    if (r.components == PALETTE_COMPONENTS) {
        out.entries = PALETTE_ENTRIES;
        result = formatOk();
        return ReadingStep::DONE;
    }
    for (;;) {
        if (!r.inItem) {
            r.itemStart = r.items.position;
            r.itemInBlock = true;
            r.inItem = true;
        }
        switch (takeItem(r.items, r.item)) {
        case ItemTake::MORE:
            // The lines of the block, and of the item begun in it, counted
            // while the block is still there.
            if (r.itemInBlock) {
                r.itemLine = lineAt(r, r.itemStart);
                r.itemInBlock = false;
            }
            r.line = lineAt(r, r.items.size);
            return ReadingStep::MORE;
        case ItemTake::END:
            result = classicFailure(ERR_INPUT_PAST_END, lineAt(r, r.items.position), r.components);
            return ReadingStep::DONE;
        case ItemTake::ITEM: break;
        }
        r.inItem = false;
        int16_t value = 0;
        if (RuntimeErrorCode code = parseIntegerItem(r.item, value)) {
            // Report the line the item's text starts on (a LF can lead it).
            size_t line = itemLine(r);
            for (size_t k = 0; k < r.item.size() && r.item[k] == '\n'; ++k) ++line;
            result = classicFailure(code, line, r.components);
            return ReadingStep::DONE;
        }
        // The DAC keeps the low 6 bits of the value's low byte.
        const unsigned n = static_cast<unsigned>(r.components++);
        out.rgb[n / 3][n % 3] = static_cast<uint8_t>(static_cast<uint16_t>(value) & 0xFF & 0x3F);
        if (n % 3 == 2) return ReadingStep::ENTRY;
    }
}

FormatResult readClassic(const uint8_t* data, size_t size, PaletteData& out) {
    ClassicReading reading;
    feedClassic(reading, data, size, true);
    FormatResult result;
    while (stepClassic(reading, out, result) == ReadingStep::ENTRY) {
    }
    return result;
}

void writeClassic(const PaletteData& palette, std::vector<uint8_t>& out) {
    for (const auto& entry : palette.rgb)
        appendBytes(out, std::to_string(entry[0]) + "," + std::to_string(entry[1]) + "," + std::to_string(entry[2]) + "\r\n");
}

FormatResult readJasc(const uint8_t* data, size_t size, PaletteData& out) {
    const std::vector<std::string> lines = splitLines(data, size);
    if (lines.empty() || trimmed(lines[0]) != "JASC-PAL")
        return failAtLine(1, "expected \"JASC-PAL\", found " + quoted(lines.empty() ? "" : lines[0]));
    if (lines.size() < 2 || trimmed(lines[1]) != "0100")
        return failAtLine(2, "expected version \"0100\", found " + quoted(lines.size() < 2 ? "" : lines[1]));
    size_t count = 0;
    if (lines.size() < 3 || !takeCount(lines[2], count))
        return failAtLine(3, "expected the number of colours, found " + quoted(lines.size() < 3 ? "" : lines[2]));
    if (count > PALETTE_ENTRIES) return failAtLine(3, tooManyColours(count));
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    size_t taken = 0, index = 3;
    for (; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        if (restIsBlank(line, 0)) continue;
        if (taken == count)
            return failAtLine(index + 1, "more colours than the " + std::to_string(count) + " on line 3");
        size_t pos = 0;
        int component[4];
        if (!takeComponent(line, pos, component[0]) || !takeComponent(line, pos, component[1]) ||
            !takeComponent(line, pos, component[2]))
            return failAtLine(index + 1, EXPECTED_COLOUR);
        // Some writers add an alpha column; it means nothing to the DAC.
        if (!restIsBlank(line, pos) && (!takeComponent(line, pos, component[3]) || !restIsBlank(line, pos)))
            return failAtLine(index + 1, EXPECTED_COLOUR);
        for (int c = 0; c < 3; ++c) rgb8[taken][c] = static_cast<uint8_t>(component[c]);
        ++taken;
    }
    if (taken < count)
        return failAtLine(index + 1, "the file ends after " + std::to_string(taken) + " of the " +
                                         std::to_string(count) + " colours on line 3");
    takeEightBit(rgb8, static_cast<int>(count), false, out);
    return formatOk();
}

void writeJasc(const EightBitPalette& rgb, std::vector<uint8_t>& out) {
    appendBytes(out, "JASC-PAL\r\n0100\r\n256\r\n");
    for (const auto& entry : rgb)
        appendBytes(out, std::to_string(entry[0]) + " " + std::to_string(entry[1]) + " " + std::to_string(entry[2]) + "\r\n");
}

FormatResult readGpl(const uint8_t* data, size_t size, PaletteData& out) {
    const std::vector<std::string> lines = splitLines(data, size);
    if (lines.empty() || trimmed(lines[0]) != "GIMP Palette")
        return failAtLine(1, "expected \"GIMP Palette\", found " + quoted(lines.empty() ? "" : lines[0]));
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    size_t count = 0, firstExtraLine = 0;
    bool header = true;
    for (size_t index = 1; index < lines.size(); ++index) {
        const std::string line = trimmed(lines[index]);
        if (line.empty() || line[0] == '#') continue;
        if (header && line.compare(0, 5, "Name:") == 0) {
            out.name = oneLine(line.substr(5));
            continue;
        }
        if (header && line.compare(0, 8, "Columns:") == 0) continue;  // a display hint; written back as 16
        header = false;
        size_t pos = 0;
        int component[3];
        for (int& c : component)
            if (!takeComponent(line, pos, c)) return failAtLine(index + 1, EXPECTED_COLOUR);
        if (count == PALETTE_ENTRIES && firstExtraLine == 0) firstExtraLine = index + 1;
        if (count < PALETTE_ENTRIES) {
            for (int c = 0; c < 3; ++c) rgb8[count][c] = static_cast<uint8_t>(component[c]);
            out.colourNames.push_back(oneLine(line.substr(pos)));
        }
        ++count;
    }
    if (count > PALETTE_ENTRIES) return failAtLine(firstExtraLine, tooManyColours(count));
    takeEightBit(rgb8, static_cast<int>(count), false, out);
    return formatOk();
}

void writeGpl(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out) {
    appendBytes(out, "GIMP Palette\n");
    const std::string name = oneLine(palette.name);
    if (!name.empty()) appendBytes(out, "Name: " + name + "\n");
    appendBytes(out, "Columns: 16\n#\n");
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        char numbers[16];
        std::snprintf(numbers, sizeof numbers, "%3d %3d %3d", rgb[entry][0], rgb[entry][1], rgb[entry][2]);
        appendBytes(out, numbers);
        const std::string colourName =
            entry < static_cast<int>(palette.colourNames.size()) ? oneLine(palette.colourNames[entry]) : "";
        if (!colourName.empty()) appendBytes(out, "\t" + colourName);
        appendBytes(out, "\n");
    }
}

bool parseHexLine(const std::string& line, uint8_t rgb[3]) {
    std::string text = trimmed(line);
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (text.size() != 6) return false;
    unsigned value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        value = value << 4 | static_cast<unsigned>(digit);
    }
    rgb[0] = static_cast<uint8_t>(value >> 16);
    rgb[1] = static_cast<uint8_t>(value >> 8);
    rgb[2] = static_cast<uint8_t>(value);
    return true;
}

FormatResult readHex(const uint8_t* data, size_t size, PaletteData& out) {
    const std::vector<std::string> lines = splitLines(data, size);
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    size_t count = 0, firstExtraLine = 0;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (trimmed(lines[index]).empty()) continue;
        uint8_t rgb[3];
        if (!parseHexLine(lines[index], rgb))
            return failAtLine(index + 1, "expected six hex digits RRGGBB, found " + quoted(lines[index]));
        if (count < PALETTE_ENTRIES) std::copy(rgb, rgb + 3, rgb8[count]);
        else if (firstExtraLine == 0) firstExtraLine = index + 1;
        ++count;
    }
    if (count > PALETTE_ENTRIES) return failAtLine(firstExtraLine, tooManyColours(count));
    if (count == 0) return failAtLine(lines.size() + 1, "no colours in the file");
    takeEightBit(rgb8, static_cast<int>(count), false, out);
    return formatOk();
}

void writeHex(const EightBitPalette& rgb, std::vector<uint8_t>& out) {
    for (const auto& entry : rgb) {
        char line[16];
        std::snprintf(line, sizeof line, "%02x%02x%02x\n", entry[0], entry[1], entry[2]);
        appendBytes(out, line);
    }
}
