// What the format readers and writers share: results, messages, 8-bit
// components taken back to 6 bits, lines and byte order.
#include <cstdio>
#include <cstring>

#include "formats/format_readers.h"
#include "platform/dac_ports.h"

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

std::string fourCc(const uint8_t* p) { return quoted(std::string(reinterpret_cast<const char*>(p), 4)); }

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
    case ScaleRule::ROUND: return widenComponent(value);  // what the DAC shows
    case ScaleRule::REPLICATE: return static_cast<uint8_t>(value << 2 | value >> 4);
    case ScaleRule::TIMES4: return static_cast<uint8_t>(value * 4);
    }
    return 0;
}

uint8_t nearestSixBit(uint8_t value) { return static_cast<uint8_t>((value * 63 + 127) / 255); }
