#include "storage/item_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int END = -1;
constexpr uint8_t END_OF_FILE_MARK = 0x1A;

int peekByte(ItemCursor& c) {
    if (c.atEnd) return END;
    if (c.position >= c.size && !(c.source && c.source->refill(c) && c.position < c.size)) {
        c.atEnd = true;
        return END;
    }
    if (c.data[c.position] == END_OF_FILE_MARK) {
        c.atEnd = true;
        return END;
    }
    return c.data[c.position];
}

// The bytes takeItem must look at one by one: the ends of an item, the NUL
// it drops, the LF that may take a CR with it, the end-of-file mark.
struct SpecialBytes {
    bool is[256];
    constexpr SpecialBytes() : is{} {
        for (uint8_t b : {uint8_t{','}, uint8_t{' '}, uint8_t{'\r'}, uint8_t{0}, uint8_t{'\n'}, END_OF_FILE_MARK})
            is[b] = true;
    }
    constexpr bool operator[](uint8_t b) const { return is[b]; }
};
constexpr SpecialBytes SPECIAL_BYTE;

constexpr uint64_t ONES = 0x0101010101010101;
constexpr uint64_t HIGHS = 0x8080808080808080;

// The high bit of the bytes of w that are 0; exact for the lowest one (the
// bytes above it may be flagged wrongly, which no caller looks at).
constexpr uint64_t zeroBytes(uint64_t w) { return (w - ONES) & ~w & HIGHS; }

// Where the first special byte in data[from, limit) is, or limit: eight
// bytes at a time where a word's lowest byte comes first in memory.
size_t plainRunEnd(const uint8_t* data, size_t from, size_t limit) {
    size_t at = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; limit - at >= 8; at += 8) {
            uint64_t w;
            std::memcpy(&w, data + at, sizeof w);
            const uint64_t special = zeroBytes(w) | zeroBytes(w ^ (ONES * ',')) | zeroBytes(w ^ (ONES * ' ')) |
                                     zeroBytes(w ^ (ONES * '\r')) | zeroBytes(w ^ (ONES * '\n')) |
                                     zeroBytes(w ^ (ONES * END_OF_FILE_MARK));
            if (special) return at + static_cast<size_t>(std::countr_zero(special)) / 8;
        }
    }
    while (at < limit && !SPECIAL_BYTE[data[at]]) ++at;
    return at;
}

void skipBlanks(ItemCursor& c) {
    while (peekByte(c) == ' ') ++c.position;
}

void consumeLineFeed(ItemCursor& c) {
    if (peekByte(c) == '\n') ++c.position;
}

// A number as the reader sees it: its value in double precision, whether it
// was written with a dot or an exponent, and the type mark after it.
struct ScannedNumber {
    double value = 0;
    bool integerForm = true;  // no dot, no exponent, or an &H / &O form
    bool fitsInteger = true;  // &H / &O forms are checked as they are scanned
    char typeMark = 0;
    bool overflow = false;
};

bool isOctal(char c) { return c >= '0' && c <= '7'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isTypeMark(char c) { return c == '%' || c == '&' || c == '!' || c == '#'; }

// &H and &O forms: blanks are not ignored, the value is 16 bits (&HFFFF is -1).
ScannedNumber scanRadix(const std::string& text) {
    ScannedNumber n;
    size_t i = 1;
    unsigned radix = 8;
    if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
        radix = 16;
        ++i;
    } else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) {
        ++i;
    }
    unsigned long value = 0;
    for (; i < text.size(); ++i) {
        const int digit = radix == 16 ? hexValue(text[i]) : (isOctal(text[i]) ? text[i] - '0' : -1);
        if (digit < 0) break;
        value = value * radix + static_cast<unsigned>(digit);
        if (value > 0xFFFF) {
            n.overflow = true;
            return n;
        }
    }
    if (i < text.size() && isTypeMark(text[i])) n.typeMark = text[i];
    n.value = value > 0x7FFF ? static_cast<double>(value) - 65536.0 : static_cast<double>(value);
    return n;
}

// Decimal forms: blanks, tabs, LF and CR anywhere are ignored; E or D starts
// the exponent.  Returns the canonical text for strtod / strtof.
std::string scanDecimal(const std::string& item, ScannedNumber& n) {
    // Written into strings sized once: the canonical text is never longer
    // than the item without its blanks (E or D becomes e).
    std::string text(item.size(), '\0');
    size_t length = 0;
    for (char c : item)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') text[length++] = c;
    text.resize(length);
    std::string canonical(length, '\0');
    size_t out = 0;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) canonical[out++] = text[i++];
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        canonical[out++] = text[i++];
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        n.integerForm = false;
        canonical[out++] = text[i++];
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            canonical[out++] = text[i++];
            digits = true;
        }
    }
    if (!digits) return "0";
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const size_t firstDigit = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        n.integerForm = false;
        if (j > firstDigit) {
            // "e", the sign if any, the digits: as long as the text they replace.
            canonical[out++] = 'e';
            for (size_t k = i + 1; k < j; ++k) canonical[out++] = text[k];
        }
        i = j;  // a bare E: the exponent is 0
    }
    if (i < text.size() && isTypeMark(text[i])) n.typeMark = text[i];
    canonical.resize(out);
    return canonical;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An item read as the parsers below read it, a character at a time, keeping
// only what decides its number: the first 800 significant digits (a double
// needs at most 768 to round right) and whether any digit dropped after them
// is not zero, the decimal exponent as a count, and the character that ends
// the number.  text() writes an item the parsers read the same way.
class ItemDigest {
public:
    void add(char c) {
        switch (phase) {
        case FIRST:
            if (c == '&') {
                prefix.assign(1, '&');
                phase = RADIX_BASE;
                return;
            }
            phase = START;
            break;
        case RADIX_BASE:
            if (c == 'H' || c == 'h' || c == 'O' || c == 'o') {
                prefix += c;
                if (c == 'H' || c == 'h') radix = 16;
                phase = RADIX_DIGITS;
                return;
            }
            phase = RADIX_DIGITS;
            break;
        default: break;
        }
        if (phase == RADIX_DIGITS) {
            addRadix(c);
            return;
        }
        if (phase == DONE) return;
        if (c == '\n' && leading) {
            ++leadingLineFeeds;
            return;
        }
        leading = false;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return;
        addDecimal(c);
    }

    std::string text() const {
        if (!prefix.empty()) {
            std::string t = prefix;
            if (overflow) return t + (radix == 16 ? "10000" : "200000");
            if (radixDigits) t += digitsOf(value);
            if (ender) t += ender;
            return t;
        }
        std::string t(std::min(leadingLineFeeds, ITEM_TEXT_LIMIT), '\n');
        if (!anyDigit) return t + "0";
        if (sign) t += sign;
        if (!dot && !exponentMark) {
            // The integer form: exact while it is short; a longer one is far
            // beyond any float, which an exponent says as well.
            if (integerDigits <= 40) t += significant.empty() ? "0" : significant;
            else t += "1e999";
        } else if (significant.empty()) {
            t += "0.0";
        } else {
            constexpr int64_t FAR = 10000000;
            int64_t power = (integerDigits > 0 ? integerDigits : -fractionZeros) +
                            (exponentSign == '-' ? -exponent : exponent);
            power = std::clamp(power, -FAR, FAR);
            t += "0." + significant + (sticky ? "1" : "") + "e" + std::to_string(power);
        }
        if (mark) t += mark;
        return t;
    }

private:
    enum Phase { FIRST, RADIX_BASE, RADIX_DIGITS, START, SIGNED, INTEGER, FRACTION, EXPONENT, EXPONENT_SIGNED,
                 EXPONENT_DIGITS, DONE };
    static constexpr size_t KEPT_DIGITS = 800;
    static constexpr int64_t EXPONENT_CAP = 1000000000000;

    Phase phase = FIRST;
    // &H / &O forms
    std::string prefix;
    unsigned radix = 8;
    unsigned long value = 0;
    bool radixDigits = false;
    bool overflow = false;
    char ender = 0;
    // decimal forms
    bool leading = true;
    size_t leadingLineFeeds = 0;  // kept: callers count them to tell the item's line
    char sign = 0;
    std::string significant;
    bool sticky = false;
    int64_t integerDigits = 0;  // from the first significant one
    int64_t fractionZeros = 0;  // before the first significant digit, when it is in the fraction
    bool anyDigit = false;
    bool dot = false;
    bool exponentMark = false;
    char exponentSign = 0;
    int64_t exponent = 0;
    char mark = 0;

    std::string digitsOf(unsigned long v) const {
        static const char HEX[] = "0123456789ABCDEF";
        std::string d;
        do {
            d.insert(d.begin(), HEX[v % radix]);
            v /= radix;
        } while (v > 0);
        return d;
    }

    void addRadix(char c) {
        const int digit = radix == 16 ? hexValue(c) : (isOctal(c) ? c - '0' : -1);
        if (digit < 0) {
            ender = c;
            phase = DONE;
            return;
        }
        radixDigits = true;
        value = value * radix + static_cast<unsigned>(digit);
        if (value > 0xFFFF) {
            overflow = true;
            phase = DONE;
        }
    }

    void addDigit(char c, bool integerPart) {
        anyDigit = true;
        if (significant.empty() && c == '0') {
            if (!integerPart) ++fractionZeros;
            return;
        }
        if (integerPart) ++integerDigits;
        if (significant.size() < KEPT_DIGITS) significant += c;
        else if (c != '0') sticky = true;
    }

    void end(char c) {
        if (isTypeMark(c)) mark = c;
        phase = DONE;
    }

    void addDecimal(char c) {
        const bool exponentLetter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
        switch (phase) {
        case START:
            if (c == '+' || c == '-') {
                sign = c;
                phase = SIGNED;
                return;
            }
            [[fallthrough]];
        case SIGNED:
            if (isDigit(c)) {
                phase = INTEGER;
                addDigit(c, true);
            } else if (c == '.') {
                dot = true;
                phase = FRACTION;
            } else {
                phase = DONE;  // no digits: no mark either
            }
            return;
        case INTEGER:
            if (isDigit(c)) addDigit(c, true);
            else if (c == '.') dot = true, phase = FRACTION;
            else if (exponentLetter) exponentMark = true, phase = EXPONENT;
            else end(c);
            return;
        case FRACTION:
            if (isDigit(c)) addDigit(c, false);
            else if (!anyDigit) phase = DONE;
            else if (exponentLetter) exponentMark = true, phase = EXPONENT;
            else end(c);
            return;
        case EXPONENT:
            if (c == '+' || c == '-') {
                exponentSign = c;
                phase = EXPONENT_SIGNED;
                return;
            }
            [[fallthrough]];
        case EXPONENT_SIGNED:
        case EXPONENT_DIGITS:
            if (isDigit(c)) {
                exponent = std::min(exponent * 10 + (c - '0'), EXPONENT_CAP);
                phase = EXPONENT_DIGITS;
            } else {
                end(c);
            }
            return;
        default: return;
        }
    }
};

}  // namespace

std::string compactItem(const std::string& text) {
    ItemDigest digest;
    for (char c : text) digest.add(c);
    return digest.text();
}

namespace {

// The common item, wholly inside the block and ended by a comma or by a CR
// and its LF: taken as the byte at a time reading in takeItem takes it.
// False, with nothing changed, for anything else.
bool takePlainItem(ItemCursor& c, std::string& item) {
    if (c.atEnd) return false;
    const uint8_t* data = c.data;
    const size_t size = c.size;
    size_t start = c.position;
    while (start < size && data[start] == ' ') ++start;
    const size_t end = plainRunEnd(data, start, size);
    if (end == size || end - start > ITEM_TEXT_LIMIT) return false;
    size_t next = end + 1;
    if (data[end] == '\r') {
        // The byte after the CR must be in the block, and not the end mark.
        if (next == size || data[next] == END_OF_FILE_MARK) return false;
        if (data[next] == '\n') ++next;
    } else if (data[end] != ',') {
        return false;
    }
    item.assign(reinterpret_cast<const char*>(data + start), end - start);
    c.position = next;
    return true;
}

}  // namespace

bool takeItem(ItemCursor& c, std::string& item) {
    if (takePlainItem(c, item)) return true;
    item.clear();
    skipBlanks(c);
    if (peekByte(c) == END) return false;
    int ender = END;
    ItemDigest digest;
    bool digesting = false;  // the item outgrew ITEM_TEXT_LIMIT: only its digest is kept
    for (;;) {
        if (!digesting && !c.atEnd && c.position < c.size) {
            // The plain bytes of the block in one append: what the byte at a
            // time below would do with them.
            const size_t room = ITEM_TEXT_LIMIT - item.size();
            const size_t limit = c.size - c.position < room ? c.size : c.position + room;
            const size_t run = plainRunEnd(c.data, c.position, limit);
            item.append(reinterpret_cast<const char*>(c.data + c.position), run - c.position);
            c.position = run;
        }
        const int b = peekByte(c);
        if (b == END) break;
        ++c.position;
        if (b == ',' || b == ' ' || b == '\r') {
            ender = b;
            break;
        }
        if (b == 0) continue;
        if (digesting) {
            digest.add(static_cast<char>(b));
        } else if (item.size() < ITEM_TEXT_LIMIT) {
            item += static_cast<char>(b);
        } else {
            for (char k : item) digest.add(k);
            digest.add(static_cast<char>(b));
            digesting = true;
        }
        if (b == '\n' && peekByte(c) == '\r') ++c.position;
    }
    if (digesting) item = digest.text();
    if (ender == ' ' || ender == END) {
        skipBlanks(c);
        const int next = peekByte(c);
        if (next == ',') {
            ++c.position;
        } else if (next == '\r') {
            ++c.position;
            consumeLineFeed(c);
        }
    } else if (ender == '\r') {
        consumeLineFeed(c);
    }
    return true;
}

RuntimeErrorCode parseIntegerItem(const std::string& item, int16_t& value) {
    // The common item needs no scanning: a sign and up to five digits, with
    // the blanks, tabs, LFs and CRs a decimal form ignores; or no digit at
    // all, which reads as 0.
    int v = 0;
    int digits = 0;
    char sign = 0;
    bool plain = true;
    for (char c : item) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
        if (digit <= 9 && digits < 5) {
            v = v * 10 + static_cast<int>(digit);
            ++digits;
        } else if ((c == '-' || c == '+') && digits == 0 && sign == 0) {
            sign = c;
        } else {
            plain = false;
            break;
        }
    }
    if (plain) {
        if (sign == '-') v = -v;
        if (v < -32768 || v > 32767) return ERR_OVERFLOW;
        value = static_cast<int16_t>(v);
        return ERR_NONE;
    }
    ScannedNumber n;
    if (!item.empty() && item[0] == '&') {
        n = scanRadix(item);
        if (n.overflow) return ERR_OVERFLOW;
    } else {
        n.value = std::strtod(scanDecimal(item, n).c_str(), nullptr);
    }
    const double rounded = std::nearbyint(n.value);  // halves to even
    const bool fits = std::isfinite(rounded) && rounded >= -32768.0 && rounded <= 32767.0;
    if (n.typeMark == '%' && (!n.integerForm || !(n.value >= -32768.0 && n.value <= 32767.0)))
        return ERR_TYPE_MISMATCH;
    if (!fits) return ERR_OVERFLOW;
    value = static_cast<int16_t>(rounded);
    return ERR_NONE;
}

RuntimeErrorCode parseSingleItem(const std::string& item, float& value) {
    ScannedNumber n;
    float result;
    if (!item.empty() && item[0] == '&') {
        n = scanRadix(item);
        if (n.overflow) return ERR_OVERFLOW;
        result = static_cast<float>(n.value);
    } else {
        const std::string canonical = scanDecimal(item, n);
        n.value = std::strtod(canonical.c_str(), nullptr);
        result = std::strtof(canonical.c_str(), nullptr);  // one rounding, straight to single
    }
    if (n.typeMark == '%' && (!n.integerForm || !(n.value >= -32768.0 && n.value <= 32767.0)))
        return ERR_TYPE_MISMATCH;
    if (!std::isfinite(result)) return ERR_OVERFLOW;
    value = result;
    return ERR_NONE;
}
