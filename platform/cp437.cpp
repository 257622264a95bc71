// Text typed on the desktop arrives as UTF-8; the program's characters are
// code page 437.  CP437_HIGH[i] is the Unicode character of code 128 + i.
#include "platform/cp437.h"

#include <cstring>

namespace {

const uint16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0
};

// The character of the UTF-8 text at p (p < end), stepping p past it.
// False when the bytes there are not UTF-8, overlong forms and surrogates
// included; p then stands where decoding may start again.
bool nextUtf8(const unsigned char*& p, const unsigned char* end, uint32_t& codePoint) {
    uint32_t c = *p++;
    int more;
    uint32_t least;
    if (c < 0x80) more = 0, least = 0;
    else if (c >= 0xC2 && c <= 0xDF) more = 1, least = 0x80, c &= 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) more = 2, least = 0x800, c &= 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) more = 3, least = 0x10000, c &= 0x07;
    else return false;  // a stray continuation byte, or a lead byte UTF-8 never uses
    for (; more > 0; --more) {
        if (p == end || (*p & 0xC0) != 0x80) return false;  // cut short: the next byte starts afresh
        c = c << 6 | (*p++ & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not characters.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    codePoint = c;
    return true;
}

}  // namespace

int cp437FromUnicode(uint32_t codePoint) {
    if (codePoint >= 32 && codePoint < 127) return static_cast<int>(codePoint);
    for (int i = 0; i < 128; ++i)
        if (CP437_HIGH[i] == codePoint) return 128 + i;
    return -1;
}

std::vector<uint32_t> decodeUtf8(const char* text) {
    std::vector<uint32_t> codePoints;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + std::strlen(text);
    uint32_t c;
    while (p < end) codePoints.push_back(nextUtf8(p, end, c) ? c : REPLACEMENT_CHARACTER);
    return codePoints;
}

std::string utf8FromCp437(const std::string& text) {
    std::string utf8;
    for (unsigned char c : text) {
        const uint32_t u = c < 128 ? c : CP437_HIGH[c - 128];
        if (u < 0x80) {
            utf8 += static_cast<char>(u);
        } else if (u < 0x800) {
            utf8 += static_cast<char>(0xC0 | u >> 6);
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | u >> 12);
            utf8 += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return utf8;
}

bool cp437FromUtf8(const std::string& text, std::string& cp437) {
    cp437.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    uint32_t c;
    while (p < end) {
        if (!nextUtf8(p, end, c)) return false;
        // Control characters are kept here: they are names' bytes, not keys.
        const int code = c < 0x80 ? static_cast<int>(c) : cp437FromUnicode(c);
        if (code < 0) return false;
        cp437 += static_cast<char>(code);
    }
    return true;
}
