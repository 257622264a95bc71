#include "formats/palette_formats.h"

#include <cstdio>
#include <cstring>

#include "formats/format_readers.h"

namespace {

constexpr ScaleRule SCALE_RULES[] = {ScaleRule::ROUND, ScaleRule::REPLICATE, ScaleRule::TIMES4};  // preference order

constexpr PaletteFormat ALL_FORMATS[] = {PaletteFormat::DACPAL, PaletteFormat::JASC, PaletteFormat::GPL,
                                         PaletteFormat::RIFF,   PaletteFormat::ACT,  PaletteFormat::VGA,
                                         PaletteFormat::HEX,    PaletteFormat::PNG,  PaletteFormat::PCX,
                                         PaletteFormat::BMP,    PaletteFormat::ILBM};

constexpr size_t RAW_PALETTE_SIZE = 768;
constexpr size_t ACT_WITH_COUNT_SIZE = 772;

bool startsWith(const uint8_t* data, size_t size, size_t offset, const char* text) {
    const size_t length = std::strlen(text);
    return size >= offset + length && std::memcmp(data + offset, text, length) == 0;
}

bool firstLineIs(const uint8_t* data, size_t size, const char* text) {
    size_t end = 0;
    while (end < size && data[end] != '\n') ++end;
    return trimmed(std::string(reinterpret_cast<const char*>(data), end)) == text;
}

bool isBmpHeaderSize(uint32_t size) {
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

// Formats that announce themselves in their first bytes.  None of these
// openings can come out of the classic writer, which writes only digits,
// commas and line ends, so they are checked before the classic reading: a
// CR LF JASC file, for one, is also 768 readable items.
bool signatureFormat(const uint8_t* data, size_t size, PaletteFormat& format) {
    static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, PNG_SIGNATURE, 8) == 0) format = PaletteFormat::PNG;
    else if (startsWith(data, size, 0, "RIFF") && startsWith(data, size, 8, "PAL ")) format = PaletteFormat::RIFF;
    else if (startsWith(data, size, 0, "FORM") && (startsWith(data, size, 8, "ILBM") || startsWith(data, size, 8, "PBM ")))
        format = PaletteFormat::ILBM;
    else if (startsWith(data, size, 0, "BM") && size >= 18 && isBmpHeaderSize(littleEndian32(data + 14)))
        format = PaletteFormat::BMP;
    else if (size >= 128 && data[0] == 0x0A && (data[1] <= 5 && data[1] != 1) && data[2] <= 1 &&
             (data[3] == 1 || data[3] == 2 || data[3] == 4 || data[3] == 8))
        format = PaletteFormat::PCX;
    else if (firstLineIs(data, size, "JASC-PAL")) format = PaletteFormat::JASC;
    else if (firstLineIs(data, size, "GIMP Palette")) format = PaletteFormat::GPL;
    else return false;
    return true;
}

// A 772-byte file is an ACT palette only when its colour count and
// transparent index make sense.
bool isActWithCount(const uint8_t* data, size_t size) {
    if (size != ACT_WITH_COUNT_SIZE) return false;
    const unsigned count = bigEndian16(data + 768), transparent = bigEndian16(data + 770);
    return count >= 1 && count <= 256 && (transparent < 256 || transparent == 0xFFFF);
}

// Line by line, so a large file of something else is given up on at once.
bool isHexList(const uint8_t* data, size_t size) {
    bool any = false;
    for (size_t start = 0; start < size;) {
        size_t end = start;
        while (end < size && data[end] != '\n') ++end;
        const std::string line(reinterpret_cast<const char*>(data) + start, end - start);
        start = end + 1;
        if (trimmed(line).empty()) continue;
        uint8_t rgb[3];
        if (!parseHexLine(line, rgb)) return false;
        any = true;
    }
    return any;
}

}  // namespace

FormatResult formatOk() {
    FormatResult result;
    result.ok = true;
    return result;
}

FormatResult failAtLine(size_t line, const std::string& what) {
    FormatResult result;
    result.error = "line " + std::to_string(line) + ": " + what;
    return result;
}

FormatResult failAtByte(size_t offset, const std::string& what) {
    FormatResult result;
    result.error = "byte " + std::to_string(offset) + ": " + what;
    return result;
}

std::string tooManyColours(size_t count) {
    return std::to_string(count) + " colours, more than the 256 a palette holds";
}

std::string quoted(const std::string& text) {
    constexpr size_t SHOWN = 24;
    std::string shown = "\"";
    for (size_t i = 0; i < text.size() && i < SHOWN; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        }
    }
    if (text.size() > SHOWN) shown += "...";
    return shown + "\"";
}

std::string hexByte(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, value > 0xFF ? "0x%04X" : "0x%02X", value);
    return text;
}

void noteMissingEntries(PaletteData& out) {
    if (out.entries < PALETTE_ENTRIES)
        out.warnings.push_back("only " + std::to_string(out.entries) + (out.entries == 1 ? " entry" : " entries") +
                               "; the rest are black");
}

void takeEightBit(const uint8_t (*rgb8)[3], int entries, bool sixBitsSignificant, PaletteData& out) {
    const int count = entries * 3;
    bool matched = false;
    for (ScaleRule rule : SCALE_RULES) {
        bool all = true;
        for (int i = 0; i < count && all; ++i) {
            const uint8_t x = rgb8[i / 3][i % 3];
            all = scaleToEightBit(x >> 2, rule) == x;
        }
        if (all) {
            out.scale = rule;
            matched = true;
            break;
        }
    }
    if (!matched) out.scale = ScaleRule::ROUND;
    out.roundedComponents = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t x = rgb8[i / 3][i % 3];
        const uint8_t value = matched || sixBitsSignificant ? static_cast<uint8_t>(x >> 2) : nearestSixBit(x);
        out.rgb[i / 3][i % 3] = value;
        if (scaleToEightBit(value, out.scale) != x) ++out.roundedComponents;
    }
    out.entries = entries;
    if (out.roundedComponents > 0)
        out.warnings.push_back(std::to_string(out.roundedComponents) + " of " + std::to_string(count) +
                               " components are not 6-bit values by any scale rule; " +
                               (sixBitsSignificant ? "their low 2 bits were dropped" : "rounded to the nearest 6-bit value"));
    noteMissingEntries(out);
}

std::vector<std::string> splitLines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n') ++end;
        size_t textEnd = end;
        if (textEnd > start && data[textEnd - 1] == '\r') --textEnd;
        lines.emplace_back(reinterpret_cast<const char*>(data) + start, textEnd - start);
        start = end + 1;
    }
    return lines;
}

std::string trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

uint16_t littleEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t littleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t bigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t bigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

uint8_t scaleToEightBit(uint8_t value, ScaleRule rule) {
    switch (rule) {
    case ScaleRule::ROUND: return static_cast<uint8_t>((value * 255 + 31) / 63);
    case ScaleRule::REPLICATE: return static_cast<uint8_t>(value << 2 | value >> 4);
    case ScaleRule::TIMES4: return static_cast<uint8_t>(value * 4);
    }
    return 0;
}

uint8_t nearestSixBit(uint8_t value) { return static_cast<uint8_t>((value * 63 + 127) / 255); }

bool isWritable(PaletteFormat format) { return format != PaletteFormat::PCX && format != PaletteFormat::BMP && format != PaletteFormat::ILBM; }

bool isImage(PaletteFormat format) {
    return format == PaletteFormat::PNG || format == PaletteFormat::PCX || format == PaletteFormat::BMP ||
           format == PaletteFormat::ILBM;
}

bool isEightBit(PaletteFormat format) { return format != PaletteFormat::DACPAL && format != PaletteFormat::VGA; }

const char* formatName(PaletteFormat format) {
    switch (format) {
    case PaletteFormat::DACPAL: return "dacpal";
    case PaletteFormat::JASC: return "jasc";
    case PaletteFormat::GPL: return "gpl";
    case PaletteFormat::RIFF: return "riff";
    case PaletteFormat::ACT: return "act";
    case PaletteFormat::VGA: return "vga";
    case PaletteFormat::HEX: return "hex";
    case PaletteFormat::PNG: return "png";
    case PaletteFormat::PCX: return "pcx";
    case PaletteFormat::BMP: return "bmp";
    case PaletteFormat::ILBM: return "ilbm";
    }
    return "?";
}

const char* formatDescription(PaletteFormat format) {
    switch (format) {
    case PaletteFormat::DACPAL: return "dacpal text palette";
    case PaletteFormat::JASC: return "JASC-PAL (Paint Shop Pro)";
    case PaletteFormat::GPL: return "GIMP palette";
    case PaletteFormat::RIFF: return "Microsoft RIFF palette";
    case PaletteFormat::ACT: return "Adobe colour table";
    case PaletteFormat::VGA: return "raw VGA palette, 6 bits";
    case PaletteFormat::HEX: return "hex colour list";
    case PaletteFormat::PNG: return "indexed PNG image";
    case PaletteFormat::PCX: return "PCX image";
    case PaletteFormat::BMP: return "BMP image";
    case PaletteFormat::ILBM: return "IFF ILBM/PBM image";
    }
    return "?";
}

bool parseFormatName(const std::string& name, PaletteFormat& format) {
    for (PaletteFormat candidate : ALL_FORMATS) {
        if (name == formatName(candidate)) {
            format = candidate;
            return true;
        }
    }
    return false;
}

const char* scaleRuleName(ScaleRule rule) {
    switch (rule) {
    case ScaleRule::ROUND: return "round";
    case ScaleRule::REPLICATE: return "replicate";
    case ScaleRule::TIMES4: return "times4";
    }
    return "?";
}

bool parseScaleRuleName(const std::string& name, ScaleRule& rule) {
    for (ScaleRule candidate : SCALE_RULES) {
        if (name == scaleRuleName(candidate)) {
            rule = candidate;
            return true;
        }
    }
    return false;
}

FormatResult readPaletteAs(PaletteFormat format, const uint8_t* data, size_t size, PaletteData& out) {
    static const uint8_t NOTHING = 0;
    if (data == nullptr) data = &NOTHING;  // an empty file may come as a null pointer
    out = PaletteData{};
    FormatResult result;
    switch (format) {
    case PaletteFormat::DACPAL: result = readClassic(data, size, out); break;
    case PaletteFormat::JASC: result = readJasc(data, size, out); break;
    case PaletteFormat::GPL: result = readGpl(data, size, out); break;
    case PaletteFormat::RIFF: result = readRiff(data, size, out); break;
    case PaletteFormat::ACT: result = readAct(data, size, out); break;
    case PaletteFormat::VGA: result = readVga(data, size, out); break;
    case PaletteFormat::HEX: result = readHex(data, size, out); break;
    case PaletteFormat::PNG: result = readPng(data, size, out); break;
    case PaletteFormat::PCX: result = readPcx(data, size, out); break;
    case PaletteFormat::BMP: result = readBmp(data, size, out); break;
    case PaletteFormat::ILBM: result = readIlbm(data, size, out); break;
    }
    if (!result.ok) out = PaletteData{};
    out.format = format;
    return result;
}

bool mayBeOtherFormat(const uint8_t* head, size_t headSize, uint64_t fileSize) {
    PaletteFormat format;
    if (signatureFormat(head, headSize, format)) return true;
    if (fileSize == RAW_PALETTE_SIZE || fileSize == ACT_WITH_COUNT_SIZE) return true;
    return fileSize <= headSize && isHexList(head, headSize);
}

FormatResult readPalette(const uint8_t* data, size_t size, PaletteData& out) {
    static const uint8_t NOTHING = 0;
    if (data == nullptr) data = &NOTHING;
    PaletteFormat format;
    if (signatureFormat(data, size, format)) return readPaletteAs(format, data, size, out);
    // The classic program's own files load as they always did, even when
    // they also look like a raw palette or a hex list.
    const FormatResult classic = readPaletteAs(PaletteFormat::DACPAL, data, size, out);
    if (classic.ok) return classic;
    if (size == RAW_PALETTE_SIZE) {
        bool sixBit = true;
        for (size_t i = 0; i < size && sixBit; ++i) sixBit = data[i] <= 63;
        return readPaletteAs(sixBit ? PaletteFormat::VGA : PaletteFormat::ACT, data, size, out);
    }
    if (isActWithCount(data, size)) return readPaletteAs(PaletteFormat::ACT, data, size, out);
    if (isHexList(data, size)) return readPaletteAs(PaletteFormat::HEX, data, size, out);
    out = PaletteData{};
    return classic;
}

bool writePalette(const PaletteData& palette, PaletteFormat format, ScaleRule rule, std::vector<uint8_t>& out,
                  std::string& error) {
    out.clear();
    if (!isWritable(format)) {
        error = std::string(formatDescription(format)) + ": images are read for their palette, not written";
        return false;
    }
    EightBitPalette rgb8;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        for (int c = 0; c < 3; ++c) {
            if (palette.rgb[entry][c] > 63) {
                error = "entry " + std::to_string(entry) + ": component " + std::to_string(palette.rgb[entry][c]) +
                        " is more than 63";
                return false;
            }
            rgb8[entry][c] = scaleToEightBit(palette.rgb[entry][c], rule);
        }
    }
    switch (format) {
    case PaletteFormat::DACPAL: writeClassic(palette, out); break;
    case PaletteFormat::VGA: writeVga(palette, out); break;
    case PaletteFormat::JASC: writeJasc(rgb8, out); break;
    case PaletteFormat::GPL: writeGpl(palette, rgb8, out); break;
    case PaletteFormat::RIFF: writeRiff(rgb8, out); break;
    case PaletteFormat::ACT: writeAct(rgb8, out); break;
    case PaletteFormat::HEX: writeHex(rgb8, out); break;
    case PaletteFormat::PNG:
        if (!writePng(rgb8, out, error)) {
            out.clear();
            return false;
        }
        break;
    case PaletteFormat::PCX:
    case PaletteFormat::BMP:
    case PaletteFormat::ILBM: return false;  // not writable, refused above
    }
    return true;
}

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
