// What the format readers and writers share: results, messages, 8-bit
// components taken back to 6 bits, lines and byte order.
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "formats/format_readers.h"
#include "platform/dac_ports.h"

FormatResult formatOk() {
    FormatResult result;
    result.ok = true;
    return result;
}

namespace {

// "line 7: what"
FormatResult failAt(std::string_view where, size_t number, std::string_view what) {
    FormatResult result;
    result.error.reserve(where.size() + 24 + what.size());
    result.error.append(where);
    appendDecimal(result.error, number);
    result.error.append(": ").append(what);
    return result;
}

}  // namespace

void appendDecimal(std::string& text, size_t value) {
    char digits[24];
    text.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

FormatResult failAtLine(size_t line, std::string_view what) { return failAt("line ", line, what); }

FormatResult failAtByte(size_t offset, std::string_view what) { return failAt("byte ", offset, what); }

std::string tooManyColours(size_t count) {
    return std::to_string(count) + " colours, more than the 256 a palette holds";
}

std::string quoted(std::string_view text) {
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

std::string fourCc(const uint8_t* p) { return quoted(std::string(reinterpret_cast<const char*>(p), 4)); }

void noteMissingEntries(PaletteData& out) {
    if (out.entries < PALETTE_ENTRIES)
        out.warnings.push_back("only " + std::to_string(out.entries) + (out.entries == 1 ? " entry" : " entries") +
                               "; the rest are black");
}

void takeEightBit(const uint8_t (*rgb8)[3], int entries, bool sixBitsSignificant, PaletteData& out) {
    // For each 8-bit value, the rules (a bit each, in SCALE_RULES order)
    // that give it back from its top 6 bits.
    static const std::array<uint8_t, 256> RULES_GIVING_BACK = [] {
        std::array<uint8_t, 256> rules{};
        for (int x = 0; x < 256; ++x)
            for (size_t r = 0; r < std::size(SCALE_RULES); ++r)
                if (scaleToEightBit(static_cast<uint8_t>(x >> 2), SCALE_RULES[r]) == x) rules[x] |= 1u << r;
        return rules;
    }();
    const uint8_t* components = reinterpret_cast<const uint8_t*>(rgb8);
    uint8_t* sixBit = reinterpret_cast<uint8_t*>(&out.rgb);
    const int count = entries * 3;
    // The top 6 bits first, as a matching rule or sBIT 6 has them.
    unsigned rules = (1u << std::size(SCALE_RULES)) - 1;
    for (int i = 0; i < count; ++i) {
        const uint8_t x = components[i];
        rules &= RULES_GIVING_BACK[x];
        sixBit[i] = static_cast<uint8_t>(x >> 2);
    }
    const bool matched = rules != 0;
    const ScaleRule scale = matched ? SCALE_RULES[std::countr_zero(rules)] : ScaleRule::ROUND;
    out.scale = scale;
    int rounded = 0;
    if (!matched) {
        if (!sixBitsSignificant)
            for (int i = 0; i < count; ++i) sixBit[i] = nearestSixBit(components[i]);
        for (int i = 0; i < count; ++i) rounded += scaleToEightBit(sixBit[i], scale) != components[i];
    }
    out.roundedComponents = rounded;
    out.entries = entries;
    std::memcpy(out.eightBit, rgb8, static_cast<size_t>(count));
    if (out.roundedComponents > 0)
        out.warnings.push_back(std::to_string(out.roundedComponents) + " of " + std::to_string(count) +
                               " components are not 6-bit values by any scale rule; " +
                               (sixBitsSignificant ? "their low 2 bits were dropped" : "rounded to the nearest 6-bit value"));
    noteMissingEntries(out);
}

namespace {

// The palette's components through one rule, the rule fixed so the
// compiler works it into the loop; the components' bits above the low six,
// ORed together, come back.
template <ScaleRule RULE>
unsigned scaleEvery(const uint8_t* sixBit, uint8_t* scaled) {
    unsigned highBits = 0;
    for (size_t i = 0; i < PALETTE_COMPONENTS; ++i) {
        const uint8_t value = sixBit[i];
        highBits |= value;
        scaled[i] = scaleToEightBit(static_cast<uint8_t>(value & 63), RULE);
    }
    return highBits & ~63u;
}

}  // namespace

bool scaleAll(const PaletteData& palette, ScaleRule rule, EightBitPalette& rgb8, std::string& error) {
    const uint8_t* sixBit = reinterpret_cast<const uint8_t*>(&palette.rgb);
    uint8_t* scaled = reinterpret_cast<uint8_t*>(&rgb8);
    unsigned highBits = 0;
    switch (rule) {
    case ScaleRule::ROUND: highBits = scaleEvery<ScaleRule::ROUND>(sixBit, scaled); break;
    case ScaleRule::REPLICATE: highBits = scaleEvery<ScaleRule::REPLICATE>(sixBit, scaled); break;
    case ScaleRule::TIMES4: highBits = scaleEvery<ScaleRule::TIMES4>(sixBit, scaled); break;
    default:
        error = "scale rule " + std::to_string(static_cast<int>(rule)) + " is none of round, replicate and times4";
        return false;
    }
    if (highBits == 0) return true;
    const size_t above = firstAbove63(sixBit, PALETTE_COMPONENTS);
    error = "entry " + std::to_string(above / 3) + ": component " + std::to_string(sixBit[above]) + " is more than 63";
    return false;
}

size_t firstAbove63(const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i < size && data[i] <= 63) ++i;
    return i;
}

bool nextLine(const uint8_t* data, size_t size, size_t& position, std::string_view& line, bool crOnly) {
    if (position >= size) return false;
    const char* start = reinterpret_cast<const char*>(data) + position;
    const void* end = std::memchr(start, crOnly ? '\r' : '\n', size - position);
    const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - start)
                                         : size - position;
    position += length + 1;
    line = std::string_view(start, !crOnly && length > 0 && start[length - 1] == '\r' ? length - 1 : length);
    return true;
}

bool lineEndsAreCr(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') return false;
        if (data[i] == '\r') return i + 1 < size && data[i + 1] != '\n';
    }
    return false;
}

std::string firstLineEnd(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') return "\n";
        if (data[i] == '\r') return i + 1 < size && data[i + 1] == '\n' ? "\r\n" : "\r";
    }
    return "\n";
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerCase[i]) return false;
    }
    return true;
}

TextEncoding encodingOf(const uint8_t* data, size_t size) {
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return TextEncoding::UTF8_BOM;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return TextEncoding::UTF16LE;
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return TextEncoding::UTF16BE;
    return TextEncoding::PLAIN;
}

size_t byteOrderMarkSize(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::PLAIN: return 0;
    case TextEncoding::UTF8_BOM: return 3;
    case TextEncoding::UTF16LE:
    case TextEncoding::UTF16BE: return 2;
    }
    return 0;
}

namespace {

void appendUtf8(std::vector<uint8_t>& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<uint8_t>(0xC0 | c >> 6));
        out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<uint8_t>(0xE0 | c >> 12));
        out.push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<uint8_t>(0xF0 | c >> 18));
        out.push_back(static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
}

void appendUnit(std::vector<uint8_t>& out, uint32_t unit, bool bigEndian) {
    out.push_back(static_cast<uint8_t>(bigEndian ? unit >> 8 : unit));
    out.push_back(static_cast<uint8_t>(bigEndian ? unit : unit >> 8));
}

}  // namespace

bool decodeUtf16(const uint8_t* data, size_t size, bool bigEndian, std::vector<uint8_t>& text, size_t& faultAt,
                 bool lenient) {
    text.clear();
    text.reserve(size / 2);
    auto unitAt = [&](size_t i) -> uint32_t {
        return bigEndian ? static_cast<uint32_t>(data[i] << 8 | data[i + 1]) : static_cast<uint32_t>(data[i] | data[i + 1] << 8);
    };
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        const uint32_t unit = unitAt(i);
        if (unit >= 0xDC00 && unit <= 0xDFFF) break;  // a low surrogate with no high one
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= size) break;
            const uint32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) break;
            appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
            continue;
        }
        appendUtf8(text, unit);
    }
    faultAt = i;
    return i == size || (lenient && size - i < 4);
}

void encodeUtf16(const uint8_t* text, size_t size, bool bigEndian, std::vector<uint8_t>& out) {
    // The text is what decodeUtf16 made, or ASCII put into it: valid UTF-8.
    for (size_t i = 0; i < size;) {
        const uint8_t lead = text[i];
        uint32_t c = lead;
        size_t length = 1;
        if (lead >= 0xF0) {
            c = lead & 0x07;
            length = 4;
        } else if (lead >= 0xE0) {
            c = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xC0) {
            c = lead & 0x1F;
            length = 2;
        }
        for (size_t k = 1; k < length && i + k < size; ++k) c = c << 6 | (text[i + k] & 0x3F);
        i += length;
        if (c >= 0x10000) {
            appendUnit(out, 0xD800 + ((c - 0x10000) >> 10), bigEndian);
            appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), bigEndian);
        } else {
            appendUnit(out, c, bigEndian);
        }
    }
}

std::string_view trimmed(std::string_view text) {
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
    case ScaleRule::ROUND: return widenComponent(value);  // what the DAC shows
    case ScaleRule::REPLICATE: return static_cast<uint8_t>(value << 2 | value >> 4);
    case ScaleRule::TIMES4: return static_cast<uint8_t>(value * 4);
    }
    return 0;
}

uint8_t nearestSixBit(uint8_t value) { return static_cast<uint8_t>((value * 63 + 127) / 255); }
