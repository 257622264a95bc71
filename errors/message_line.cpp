#include "errors/message_line.h"

#include <cstdint>

namespace {

void putHex(std::string& out, uint8_t byte) {
    static const char DIGITS[] = "0123456789ABCDEF";
    out += "\\x";
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0xF];
}

bool isContinuation(std::string_view text, size_t at) {
    return at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at text[at] (its first byte
// above 0x7F), or 0: no overlong forms, no surrogates, nothing past U+10FFFF.
size_t sequenceLength(std::string_view text, size_t at) {
    const uint8_t first = static_cast<uint8_t>(text[at]);
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (first >= 0xC2 && first <= 0xDF) length = 2;
    else if (first >= 0xE0 && first <= 0xEF) length = 3;
    else if (first >= 0xF0 && first <= 0xF4) length = 4;
    else return 0;
    if (first == 0xE0) low = 0xA0;
    else if (first == 0xED) high = 0x9F;
    else if (first == 0xF0) low = 0x90;
    else if (first == 0xF4) high = 0x8F;
    if (at + 1 >= text.size()) return 0;
    const uint8_t second = static_cast<uint8_t>(text[at + 1]);
    if (second < low || second > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (!isContinuation(text, at + k)) return 0;
    return length;
}

}  // namespace

std::string escapedMessageLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else putHex(out, c);
            ++i;
            continue;
        }
        const size_t length = sequenceLength(text, i);
        const bool c1Control = length == 2 && c == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0;
        if (length == 0) {
            putHex(out, c);
            ++i;
        } else if (c1Control) {
            putHex(out, c);
            putHex(out, static_cast<uint8_t>(text[i + 1]));
            i += 2;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::string groupedDigits(uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}
