// What the format readers and writers share: results, messages, and 8-bit
// components taken back to 6 bits.
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "formats/format_readers.h"
#include "platform/dac_ports.h"

// Builds the results and message fragments that readers return, and converts components between 8
// and 6 bits. A reader hands its 8-bit colours to takeEightBit, which looks for one scale rule
// that explains them all and otherwise rounds; scaleAll goes the other way for writing. Both rest
// on scaleToEightBit, so a rule changed there changes what is recognised as well as what is
// written.
FormatResult formatOk() {
    FormatResult result;
    result.ok = true;
    return result;
}

namespace {

// "line 7: what"
FormatResult failAt(std::string_view where, size_t number, std::string_view what) {
    FormatResult result;
    // The 24 spare characters hold the longest 64-bit number, 20 digits, and the ": " after it, so
    // the appends need no second allocation.
    result.error.reserve(where.size() + 24 + what.size());
    result.error.append(where);
    appendDecimal(result.error, number);
    result.error.append(": ").append(what);
    return result;
}

}  // namespace

void appendDecimal(std::string& text, size_t value) {
    char digits[24];
    // to_chars writes no terminating zero, so the length comes from the end pointer it returns.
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
        // Without the unsigned type a byte such as 0xE9 could be negative, fail to print as two
        // hex digits and overrun the escape's four characters.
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

// The length is given because the four bytes have no terminator; p must have four readable bytes.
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
        // A value has a rule's bit when dropping its low 2 bits and scaling up again returns it:
        // 130 gives 32, which REPLICATE turns back into 130 but TIMES4 into 128.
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
        // One component that a rule can't give back strikes that rule out for the whole palette:
        // 255 removes TIMES4, 252 removes REPLICATE.
        rules &= RULES_GIVING_BACK[x];
        sixBit[i] = static_cast<uint8_t>(x >> 2);
    }
    const bool matched = rules != 0;
    // The lowest set bit is the preferred rule: 0b110 has one trailing zero and picks REPLICATE.
    // With no entries all bits survive and ROUND is chosen.
    const ScaleRule scale = matched ? SCALE_RULES[std::countr_zero(rules)] : ScaleRule::ROUND;
    out.scale = scale;
    int rounded = 0;
    if (!matched) {
        // With sixBitsSignificant the shifted values from the first loop stay; otherwise each is
        // replaced by its nearest.
        if (!sixBitsSignificant)
            for (int i = 0; i < count; ++i) sixBit[i] = nearestSixBit(components[i]);
        for (int i = 0; i < count; ++i) rounded += scaleToEightBit(sixBit[i], scale) != components[i];
    }
    out.roundedComponents = rounded;
    out.entries = entries;
    // The file's own components are kept beside the 6-bit ones, unrounded.
    std::memcpy(out.eightBit, rgb8, static_cast<size_t>(count));
    if (out.roundedComponents > 0)
        out.warnings.push_back(std::to_string(out.roundedComponents) + " of " + std::to_string(count) +
                               NOT_SIX_BIT_VALUES +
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
        // The mask keeps the rule's input within 0..63, while highBits remembers any larger value,
        // so the loop needs no branch.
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
    // The slower search runs only on failure and is sure to find a byte; index 7, say, is reported
    // as entry 2. By then rgb8 has already been filled.
    const size_t above = firstAbove63(sixBit, PALETTE_COMPONENTS);
    error = "entry " + std::to_string(above / 3) + ": component " + std::to_string(sixBit[above]) + " is more than 63";
    return false;
}

size_t firstAbove63(const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i < size && data[i] <= 63) ++i;
    return i;
}

uint8_t scaleToEightBit(uint8_t value, ScaleRule rule) {
    switch (rule) {
    case ScaleRule::ROUND: return widenComponent(value);  // what the DAC shows
    // Copies the top 2 of the 6 bits into the low end, so 63 becomes 255 and 32 becomes 130;
    // TIMES4 stops at 252.
    case ScaleRule::REPLICATE: return static_cast<uint8_t>(value << 2 | value >> 4);
    case ScaleRule::TIMES4: return static_cast<uint8_t>(value * 4);
    }
    return 0;
}

// Adding 127 before dividing rounds to nearest: 2 gives 253 / 255 = 0, 3 gives 316 / 255 = 1, and
// 255 gives 63.
uint8_t nearestSixBit(uint8_t value) { return static_cast<uint8_t>((value * 63 + 127) / 255); }
