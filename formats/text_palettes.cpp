// The text formats: the classic dacpal file, JASC-PAL, GIMP .gpl, hex lists,
// Paint.NET's and Pillow's.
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

// Whether the file, read to its end at position in the block, ends its
// lines in LF alone and numbers have joined across them, as the classic
// reader joins them.
bool lineFeedsAlone(const ClassicReading& r, size_t position) {
    const uint8_t* data = r.items.data;
    return r.joined && !r.crBefore && !(position && std::memchr(data, '\r', position) != nullptr);
}

FormatResult classicFailure(RuntimeErrorCode code, size_t line, int itemsRead, bool lfAlone) {
    FormatResult result = failAtLine(line, errorMessage(code));
    const bool pastEnd = code == ERR_INPUT_PAST_END;
    result.error += pastEnd ? " (after " : " (number ";
    appendDecimal(result.error, static_cast<size_t>(pastEnd ? itemsRead : itemsRead + 1));
    result.error += pastEnd ? " of 768 numbers)" : " of 768)";
    if (lfAlone)
        result.error += "; the lines end in LF alone, which joins the last number of each line to the first of the "
                        "next: a dacpal palette's lines end in CR LF";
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
const char* const UNTITLED = "Untitled";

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

// The lines of a file in turn, counted from 1, with the file's own line
// ends (LF, CR LF, or CR alone).
struct Lines {
    Lines(const uint8_t* fileData, size_t fileSize)
        : data(fileData), size(fileSize), crOnly(lineEndsAreCr(fileData, fileSize)) {}
    const uint8_t* data;
    size_t size;
    bool crOnly;
    size_t position = 0;
    size_t number = 0;  // of the line last taken
    std::string_view line;
    bool next() {
        if (!nextLine(data, size, position, line, crOnly)) return false;
        ++number;
        return true;
    }
    size_t start() const { return static_cast<size_t>(reinterpret_cast<const uint8_t*>(line.data()) - data); }
    TextSpan span() const { return {start(), line.size()}; }
    // Lines for entries past the file's count go after this one.
    void markAppendPoint(OriginalLayout& layout) const {
        const size_t end = start() + line.size();
        if (position <= size) {
            layout.appendAt = position;
            layout.appendAfterLineEnd = true;
            layout.lineEnd.assign(reinterpret_cast<const char*>(data) + end, position - end);
        } else {
            layout.appendAt = size;
            layout.appendAfterLineEnd = false;
            layout.lineEnd = firstLineEnd(data, size);
        }
    }
};

// Where the last line of the file is, for a file of no colours.
void markEndOfFile(const uint8_t* data, size_t size, OriginalLayout& layout) {
    Lines lines(data, size);
    bool any = false;
    while (lines.next()) any = true;
    if (any) {
        lines.markAppendPoint(layout);
    } else {
        layout.appendAt = size;
        layout.appendAfterLineEnd = true;
    }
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
            if (r.items.size > 0) {
                r.crBefore = r.crBefore || std::memchr(r.items.data, '\r', r.items.size) != nullptr;
                r.endsInLf = r.items.data[r.items.size - 1] == '\n';
            }
            return ReadingStep::MORE;
        case ItemTake::END: {
            const size_t end = r.items.position;
            const bool lfAlone = lineFeedsAlone(r, end);
            size_t line = lineAt(r, end);
            // A file whose lines end in LF alone has no line after its last LF.
            if (lfAlone && (end ? r.items.data[end - 1] == '\n' : r.endsInLf)) --line;
            result = classicFailure(ERR_INPUT_PAST_END, line, r.components, lfAlone);
            return ReadingStep::DONE;
        }
        case ItemTake::ITEM: break;
        }
        r.inItem = false;
        // The common item has no LF (takePlainItem ends at one), so this
        // looks only at the few that do.
        if (!r.joined && r.item.size() > 2) {
            const std::string& item = r.item;
            size_t first = 0;  // past the LFs that lead it, which join nothing
            while (first < item.size() && item[first] == '\n') ++first;
            r.joined = first + 1 < item.size() && std::memchr(item.data() + first, '\n', item.size() - 1 - first);
        }
        int16_t value = 0;
        if (RuntimeErrorCode code = parseIntegerItem(r.item, value)) {
            // Report the line the item's text starts on (a LF can lead it).
            size_t line = itemLine(r);
            for (size_t k = 0; k < r.item.size() && r.item[k] == '\n'; ++k) ++line;
            // No word on the line ends here: the rest of the file, unread, may end its lines otherwise.
            result = classicFailure(code, line, r.components, false);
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

bool writeClassic(const PaletteData& palette, const EightBitPalette&, std::vector<uint8_t>& out, std::string&) {
    TextOut text(out);
    char* at = text.room(PALETTE_ENTRIES * LONGEST_COLOUR_LINE);  // every line at once
    for (const auto& entry : palette.rgb) {
        at = putColour(at, entry, ',');
        *at++ = '\r';
        *at++ = '\n';
    }
    text.wrote(at);
    text.finish();
    return true;
}

FormatResult readJasc(const uint8_t* data, size_t size, PaletteData& out) {
    Lines lines(data, size);
    if (!lines.next() || !equalsIgnoringCase(trimmed(lines.line), "jasc-pal"))
        return failAtLine(1, "expected \"JASC-PAL\", found " + quoted(lines.number < 1 ? "" : lines.line));
    if (!lines.next() || trimmed(lines.line) != "0100")
        return failAtLine(2, "expected version \"0100\", found " + quoted(lines.number < 2 ? "" : lines.line));
    size_t count = 0;
    if (!lines.next() || !takeCount(lines.line, count))
        return failAtLine(3, "expected the number of colours, found " + quoted(lines.number < 3 ? "" : lines.line));
    if (count > PALETTE_ENTRIES) return failAtLine(3, tooManyColours(count));
    OriginalLayout& layout = out.layout;
    const std::string_view digits = trimmed(lines.line);
    layout.count = {static_cast<size_t>(reinterpret_cast<const uint8_t*>(digits.data()) - data), digits.size()};
    lines.markAppendPoint(layout);
    layout.entryLines.reserve(count);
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
        layout.columns = 3;
        if (!restIsBlank(line, pos)) {
            if (!takeComponent(line, pos, component[3]) || !restIsBlank(line, pos))
                return failAtLine(lines.number, EXPECTED_COLOUR);
            layout.columns = 4;
        }
        for (int c = 0; c < 3; ++c) rgb8[taken][c] = static_cast<uint8_t>(component[c]);
        layout.entryLines.push_back(lines.span());
        lines.markAppendPoint(layout);
        ++taken;
    }
    if (taken < count)
        return failAtLine(lines.number + 1, "the file ends after " + std::to_string(taken) + " of the " +
                                                std::to_string(count) + " colours on line 3");
    takeEightBit(rgb8, static_cast<int>(count), false, out);
    return formatOk();
}

bool writeJasc(const PaletteData&, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string&) {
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
    return true;
}

FormatResult readGpl(const uint8_t* data, size_t size, PaletteData& out) {
    Lines lines(data, size);
    if (!lines.next() || !equalsIgnoringCase(trimmed(lines.line), "gimp palette"))
        return failAtLine(1, "expected \"GIMP Palette\", found " + quoted(lines.number < 1 ? "" : lines.line));
    OriginalLayout& layout = out.layout;
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    size_t count = 0;
    bool header = true;
    while (lines.next()) {
        const std::string_view line = trimmed(lines.line);
        if (line.empty() || line[0] == '#') continue;
        if (header && line.starts_with("Name:")) {
            out.name = oneLine(line.substr(5));
            continue;
        }
        if (header && line.starts_with("Columns:")) continue;  // a display hint, kept in the file
        header = false;
        size_t pos = 0;
        int component[3];
        for (int& c : component)
            if (!takeComponent(line, pos, c)) return failAtLine(lines.number, EXPECTED_COLOUR);
        // Past 256 the colours are only counted: a save keeps their lines.
        if (count < PALETTE_ENTRIES) {
            for (int c = 0; c < 3; ++c) rgb8[count][c] = static_cast<uint8_t>(component[c]);
            if (out.colourNames.empty()) {
                out.colourNames.reserve(PALETTE_ENTRIES);
                layout.entryLines.reserve(PALETTE_ENTRIES);
            }
            out.colourNames.push_back(oneLine(line.substr(pos)));
            layout.entryLines.push_back(lines.span());
        }
        lines.markAppendPoint(layout);
        ++count;
    }
    if (count == 0) markEndOfFile(data, size, layout);
    const int kept = count < PALETTE_ENTRIES ? static_cast<int>(count) : PALETTE_ENTRIES;
    takeEightBit(rgb8, kept, false, out);
    out.fileEntries = static_cast<int>(count);
    if (count > PALETTE_ENTRIES)
        out.warnings.push_back(std::to_string(count) +
                               " colours, more than the 256 a palette holds: the first 256 are read, and a save "
                               "keeps the rest as they are");
    return formatOk();
}

bool writeGpl(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string&) {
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
        // GIMP's own name for a colour without one: GrafX2 and others take a
        // line without a name for something else.
        const std::string_view colourName =
            entry < static_cast<int>(palette.colourNames.size()) ? oneLineEnds(palette.colourNames[entry]) : "";
        text.text("\t");
        if (colourName.empty()) text.text(UNTITLED);
        else text.oneLine(colourName);
        text.text("\n");
    }
    text.finish();
    return true;
}

namespace {

// Two hex digits for each of `count` bytes, and nothing else.
bool parseHexBytes(std::string_view text, uint8_t* bytes, size_t count) {
    if (text.size() != 2 * count) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        bytes[i / 2] = static_cast<uint8_t>((i % 2 ? bytes[i / 2] << 4 : 0) | digit);
    }
    return true;
}

// A hex list, or a Paint.NET palette: ';' comment lines and at most 96
// colours of eight digits, AARRGGBB, whose alpha the DAC has no use for.
FormatResult readColourLines(const uint8_t* data, size_t size, PaletteData& out, bool paintNet) {
    Lines lines(data, size);
    OriginalLayout& layout = out.layout;
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    const size_t most = paintNet ? PAINT_NET_COLOURS : PALETTE_ENTRIES;
    size_t count = 0, firstExtraLine = 0;
    bool caseKnown = false;
    layout.upperCaseHex = paintNet;  // as Paint.NET writes them
    while (lines.next()) {
        const std::string_view line = trimmed(lines.line);
        if (line.empty() || (paintNet && line[0] == ';')) continue;
        uint8_t rgb[3];
        if (!(paintNet ? parsePaintNetLine : parseHexLine)(lines.line, rgb))
            return failAtLine(lines.number, std::string(paintNet ? "expected eight hex digits AARRGGBB"
                                                                 : "expected six hex digits RRGGBB") +
                                                ", found " + quoted(lines.line));
        if (count < most) {
            std::copy(rgb, rgb + 3, rgb8[count]);
            layout.entryLines.push_back(lines.span());
        } else if (firstExtraLine == 0) {
            firstExtraLine = lines.number;
        }
        layout.hexHash = line[0] == '#';
        for (char c : line.substr(paintNet ? 2 : 0)) {
            if (caseKnown) break;
            if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
                layout.upperCaseHex = c <= 'F';
                caseKnown = true;
            }
        }
        lines.markAppendPoint(layout);
        ++count;
    }
    if (count > most)
        return failAtLine(firstExtraLine, paintNet ? std::to_string(count) + " colours, more than the 96 a Paint.NET "
                                                                         "palette holds"
                                                   : tooManyColours(count));
    if (count == 0) return failAtLine(lines.number + 1, "no colours in the file");
    takeEightBit(rgb8, static_cast<int>(count), false, out);
    return formatOk();
}

void putHexLines(const EightBitPalette& rgb, int entries, const char* before, const char* lineEnd, bool upper,
                 TextOut& text) {
    static const char* const DIGITS[] = {"0123456789abcdef", "0123456789ABCDEF"};
    const char* digits = DIGITS[upper];
    for (int entry = 0; entry < entries; ++entry) {
        char* at = text.room(LONGEST_COLOUR_LINE);
        for (const char* c = before; *c; ++c) *at++ = *c;
        for (uint8_t component : rgb[entry]) {
            *at++ = digits[component >> 4];
            *at++ = digits[component & 0xF];
        }
        for (const char* c = lineEnd; *c; ++c) *at++ = *c;
        text.wrote(at);
    }
}

}  // namespace

bool parseHexLine(std::string_view line, uint8_t rgb[3]) {
    std::string_view text = trimmed(line);
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    return parseHexBytes(text, rgb, 3);
}

bool parsePaintNetLine(std::string_view line, uint8_t rgb[3]) {
    uint8_t argb[4];
    if (!parseHexBytes(trimmed(line), argb, 4)) return false;
    std::copy(argb + 1, argb + 4, rgb);
    return true;
}

FormatResult readHex(const uint8_t* data, size_t size, PaletteData& out) {
    return readColourLines(data, size, out, false);
}

bool writeHex(const PaletteData&, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string&) {
    TextOut text(out);
    putHexLines(rgb, PALETTE_ENTRIES, "", "\n", false, text);
    text.finish();
    return true;
}

FormatResult readPaintNet(const uint8_t* data, size_t size, PaletteData& out) {
    return readColourLines(data, size, out, true);
}

// As Paint.NET writes its own: UTF-8 with a byte order mark, CR LF, comment
// lines, then exactly 96 colours, opaque.
bool writePaintNet(const PaletteData&, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string&) {
    TextOut text(out);
    text.text("\xEF\xBB\xBF; paint.net Palette File\r\n"
              "; 96 colours of a VGA palette, written by dacpal as AARRGGBB (the DAC has no alpha)\r\n");
    putHexLines(rgb, PAINT_NET_COLOURS, "FF", "\r\n", true, text);
    text.finish();
    return true;
}

// Pillow's ImagePalette.save: "# Palette", "# Mode: RGB", then "index red
// green blue" lines.  Pillow's own reader also takes "index grey", and an
// RGBA palette has an alpha column, which means nothing to the DAC.
FormatResult readPillow(const uint8_t* data, size_t size, PaletteData& out) {
    Lines lines(data, size);
    if (!lines.next() || !equalsIgnoringCase(trimmed(lines.line), "# palette"))
        return failAtLine(1, "expected \"# Palette\", found " + quoted(lines.number < 1 ? "" : lines.line));
    OriginalLayout& layout = out.layout;
    layout.entryLines.assign(PALETTE_ENTRIES, TextSpan{0, SIZE_MAX});
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    int entries = 0;
    lines.markAppendPoint(layout);
    while (lines.next()) {
        const std::string_view line = trimmed(lines.line);
        if (line.empty() || line[0] == '#') continue;
        size_t pos = 0;
        int index = 0, value[5];
        if (!takeComponent(line, pos, index))
            return failAtLine(lines.number, "expected an entry 0..255 and its colour");
        int values = 0;
        while (values < 5 && !restIsBlank(line, pos)) {
            if (!takeComponent(line, pos, value[values])) return failAtLine(lines.number, EXPECTED_COLOUR);
            ++values;
        }
        if (values != 1 && values != 3 && values != 4) return failAtLine(lines.number, EXPECTED_COLOUR);
        for (int c = 0; c < 3; ++c) rgb8[index][c] = static_cast<uint8_t>(value[values == 1 ? 0 : c]);
        layout.entryLines[static_cast<size_t>(index)] = lines.span();
        layout.columns = values;
        lines.markAppendPoint(layout);
        entries = std::max(entries, index + 1);
    }
    if (entries == 0) return failAtLine(lines.number + 1, "no colours in the file");
    takeEightBit(rgb8, entries, false, out);
    return formatOk();
}

bool writePillow(const PaletteData&, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string&) {
    TextOut text(out);
    text.text("# Palette\n# Mode: RGB\n");
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        char* at = putNumber(text.room(LONGEST_COLOUR_LINE + 4), static_cast<uint8_t>(entry));
        *at++ = ' ';
        at = putColour(at, rgb[entry], ' ');
        *at++ = '\n';
        text.wrote(at);
    }
    text.finish();
    return true;
}
