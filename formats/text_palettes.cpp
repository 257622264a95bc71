// The text formats: the classic dacpal file, JASC-PAL, GIMP .gpl and hex lists.
#include <algorithm>
#include <array>
#include <cstring>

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
    const bool pastEnd = code == ERR_INPUT_PAST_END;
    result.error += pastEnd ? " (after " : " (number ";
    appendDecimal(result.error, static_cast<size_t>(pastEnd ? itemsRead : itemsRead + 1));
    result.error += pastEnd ? " of 768 numbers)" : " of 768)";
    result.classicError = code;
    return result;
}

// A writer's text goes straight into the output: each line is given room
// for the longest it can be, and the output is cut to what was written
// when the writer is done.
class TextOut {
public:
    explicit TextOut(std::vector<uint8_t>& out) : out_(out), used_(out.size()) {
        out_.resize(used_ + PALETTE_ENTRIES * 16);
    }
    char* room(size_t most) {
        if (out_.size() - used_ < most) out_.resize(used_ + most + out_.size());
        return reinterpret_cast<char*>(out_.data() + used_);
    }
    void wrote(const char* end) { used_ = static_cast<size_t>(reinterpret_cast<const uint8_t*>(end) - out_.data()); }
    void text(std::string_view text) {
        char* at = room(text.size());
        std::memcpy(at, text.data(), text.size());
        wrote(at + text.size());
    }
    // The text with each CR and LF in it written as a blank.
    void oneLine(std::string_view text) {
        char* at = room(text.size());
        for (char c : text) *at++ = c == '\n' || c == '\r' ? ' ' : c;
        wrote(at);
    }
    void finish() { out_.resize(used_); }

private:
    std::vector<uint8_t>& out_;
    size_t used_;
};

constexpr size_t LONGEST_COLOUR_LINE = 16;  // "255 255 255\r\n" and its kin

// A component in decimal, right-aligned in width columns.
char* putNumber(char* at, uint8_t value, int width = 0) {
    // Each value's digits, and how many there are, worked out once.
    struct Digits {
        char text[3];
        uint8_t count;
    };
    static const std::array<Digits, 256> DIGITS = [] {
        std::array<Digits, 256> all{};
        for (int v = 0; v < 256; ++v) {
            Digits& d = all[v];
            if (v >= 100) d.text[d.count++] = static_cast<char>('0' + v / 100);
            if (v >= 10) d.text[d.count++] = static_cast<char>('0' + v / 10 % 10);
            d.text[d.count++] = static_cast<char>('0' + v % 10);
        }
        return all;
    }();
    const Digits digits = DIGITS[value];
    for (int pad = digits.count; pad < width; ++pad) *at++ = ' ';
    std::memcpy(at, digits.text, 3);  // the room given is always enough for three
    return at + digits.count;
}

// Three components with this separator between them.
char* putColour(char* at, const uint8_t* rgb, char separator, int width = 0) {
    at = putNumber(at, rgb[0], width);
    *at++ = separator;
    at = putNumber(at, rgb[1], width);
    *at++ = separator;
    return putNumber(at, rgb[2], width);
}

char* putHex(char* at, uint8_t value) {
    static const char DIGITS[] = "0123456789abcdef";
    *at++ = DIGITS[value >> 4];
    *at++ = DIGITS[value & 0xF];
    return at;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number 0..255 at text[pos], blanks before it skipped; it must
// end at a blank or the end of the text.
bool takeComponent(std::string_view text, size_t& position, int& component) {
    // On locals: the loops would otherwise go through memory on every byte.
    size_t pos = position;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const size_t start = pos;
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = std::min(value * 10 + (text[pos] - '0'), 1000);
        ++pos;
    }
    position = pos;
    component = value;
    return pos > start && value <= 255 && (pos == text.size() || isBlank(text[pos]));
}

bool restIsBlank(std::string_view text, size_t pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    return pos == text.size();
}

bool takeCount(std::string_view text, size_t& count) {
    const std::string_view t = trimmed(text);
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
// The text without the blanks and line ends around it; the line ends left
// inside become blanks where it is written or kept.
std::string_view oneLineEnds(std::string_view text) {
    auto end = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t first = 0, last = text.size();
    while (first < last && end(text[first])) ++first;
    while (last > first && end(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::string oneLine(std::string_view text) {
    std::string line(oneLineEnds(text));
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

// The lines of a file in turn, counted from 1.
struct Lines {
    Lines(const uint8_t* fileData, size_t fileSize) : data(fileData), size(fileSize) {}
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    size_t number = 0;  // of the line last taken
    std::string_view line;
    bool next() {
        if (!nextLine(data, size, position, line)) return false;
        ++number;
        return true;
    }
};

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
    TextOut text(out);
    char* at = text.room(PALETTE_ENTRIES * LONGEST_COLOUR_LINE);  // every line at once
    for (const auto& entry : palette.rgb) {
        at = putColour(at, entry, ',');
        *at++ = '\r';
        *at++ = '\n';
    }
    text.wrote(at);
    text.finish();
}

FormatResult readJasc(const uint8_t* data, size_t size, PaletteData& out) {
    Lines lines(data, size);
    if (!lines.next() || trimmed(lines.line) != "JASC-PAL")
        return failAtLine(1, "expected \"JASC-PAL\", found " + quoted(lines.number < 1 ? "" : lines.line));
    if (!lines.next() || trimmed(lines.line) != "0100")
        return failAtLine(2, "expected version \"0100\", found " + quoted(lines.number < 2 ? "" : lines.line));
    size_t count = 0;
    if (!lines.next() || !takeCount(lines.line, count))
        return failAtLine(3, "expected the number of colours, found " + quoted(lines.number < 3 ? "" : lines.line));
    if (count > PALETTE_ENTRIES) return failAtLine(3, tooManyColours(count));
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    size_t taken = 0;
    while (lines.next()) {
        const std::string_view line = lines.line;
        if (restIsBlank(line, 0)) continue;
        if (taken == count)
            return failAtLine(lines.number, "more colours than the " + std::to_string(count) + " on line 3");
        size_t pos = 0;
        int component[4];
        if (!takeComponent(line, pos, component[0]) || !takeComponent(line, pos, component[1]) ||
            !takeComponent(line, pos, component[2]))
            return failAtLine(lines.number, EXPECTED_COLOUR);
        // Some writers add an alpha column; it means nothing to the DAC.
        if (!restIsBlank(line, pos) && (!takeComponent(line, pos, component[3]) || !restIsBlank(line, pos)))
            return failAtLine(lines.number, EXPECTED_COLOUR);
        for (int c = 0; c < 3; ++c) rgb8[taken][c] = static_cast<uint8_t>(component[c]);
        ++taken;
    }
    if (taken < count)
        return failAtLine(lines.number + 1, "the file ends after " + std::to_string(taken) + " of the " +
                                                std::to_string(count) + " colours on line 3");
    takeEightBit(rgb8, static_cast<int>(count), false, out);
    return formatOk();
}

void writeJasc(const EightBitPalette& rgb, std::vector<uint8_t>& out) {
    TextOut text(out);
    text.text("JASC-PAL\r\n0100\r\n256\r\n");
    char* at = text.room(PALETTE_ENTRIES * LONGEST_COLOUR_LINE);
    for (const auto& entry : rgb) {
        at = putColour(at, entry, ' ');
        *at++ = '\r';
        *at++ = '\n';
    }
    text.wrote(at);
    text.finish();
}

FormatResult readGpl(const uint8_t* data, size_t size, PaletteData& out) {
    Lines lines(data, size);
    if (!lines.next() || trimmed(lines.line) != "GIMP Palette")
        return failAtLine(1, "expected \"GIMP Palette\", found " + quoted(lines.number < 1 ? "" : lines.line));
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    size_t count = 0, firstExtraLine = 0;
    bool header = true;
    while (lines.next()) {
        const std::string_view line = trimmed(lines.line);
        if (line.empty() || line[0] == '#') continue;
        if (header && line.starts_with("Name:")) {
            out.name = oneLine(line.substr(5));
            continue;
        }
        if (header && line.starts_with("Columns:")) continue;  // a display hint; written back as 16
        header = false;
        size_t pos = 0;
        int component[3];
        for (int& c : component)
            if (!takeComponent(line, pos, c)) return failAtLine(lines.number, EXPECTED_COLOUR);
        if (count == PALETTE_ENTRIES && firstExtraLine == 0) firstExtraLine = lines.number;
        if (count < PALETTE_ENTRIES) {
            for (int c = 0; c < 3; ++c) rgb8[count][c] = static_cast<uint8_t>(component[c]);
            if (out.colourNames.empty()) out.colourNames.reserve(PALETTE_ENTRIES);
            out.colourNames.push_back(oneLine(line.substr(pos)));
        }
        ++count;
    }
    if (count > PALETTE_ENTRIES) return failAtLine(firstExtraLine, tooManyColours(count));
    takeEightBit(rgb8, static_cast<int>(count), false, out);
    return formatOk();
}

void writeGpl(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out) {
    TextOut text(out);
    text.text("GIMP Palette\n");
    const std::string name = oneLine(palette.name);
    if (!name.empty()) {
        text.text("Name: ");
        text.text(name);
        text.text("\n");
    }
    text.text("Columns: 16\n#\n");
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        text.wrote(putColour(text.room(LONGEST_COLOUR_LINE), rgb[entry], ' ', 3));
        const std::string_view colourName =
            entry < static_cast<int>(palette.colourNames.size()) ? oneLineEnds(palette.colourNames[entry]) : "";
        if (!colourName.empty()) {
            text.text("\t");
            text.oneLine(colourName);
        }
        text.text("\n");
    }
    text.finish();
}

bool parseHexLine(std::string_view line, uint8_t rgb[3]) {
    std::string_view text = trimmed(line);
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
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
    Lines lines(data, size);
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    size_t count = 0, firstExtraLine = 0;
    while (lines.next()) {
        if (trimmed(lines.line).empty()) continue;
        uint8_t rgb[3];
        if (!parseHexLine(lines.line, rgb))
            return failAtLine(lines.number, "expected six hex digits RRGGBB, found " + quoted(lines.line));
        if (count < PALETTE_ENTRIES) std::copy(rgb, rgb + 3, rgb8[count]);
        else if (firstExtraLine == 0) firstExtraLine = lines.number;
        ++count;
    }
    if (count > PALETTE_ENTRIES) return failAtLine(firstExtraLine, tooManyColours(count));
    if (count == 0) return failAtLine(lines.number + 1, "no colours in the file");
    takeEightBit(rgb8, static_cast<int>(count), false, out);
    return formatOk();
}

void writeHex(const EightBitPalette& rgb, std::vector<uint8_t>& out) {
    TextOut text(out);
    char* at = text.room(PALETTE_ENTRIES * LONGEST_COLOUR_LINE);
    for (const auto& entry : rgb) {
        for (uint8_t component : entry) at = putHex(at, component);
        *at++ = '\n';
    }
    text.wrote(at);
    text.finish();
}

