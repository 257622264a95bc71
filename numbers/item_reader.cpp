#include "numbers/item_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int END = -1;
constexpr uint8_t END_OF_FILE_MARK = 0x1A;

// What peekByte gives besides a byte: the end of the file, or the end of
// the block with more to come.
constexpr int NEED = -2;

int peekByte(ItemReader& r) {
    if (r.atEnd) return END;
    if (r.position >= r.size) {
        if (!r.lastBlock) return NEED;
        r.atEnd = true;
        return END;
    }
    if (r.data[r.position] == END_OF_FILE_MARK) {
        r.atEnd = true;
        return END;
    }
    return r.data[r.position];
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

// Where the first byte that is not NUL in data[from, limit) is, or limit.
size_t nulRunEnd(const uint8_t* data, size_t from, size_t limit) {
    size_t at = from;
    for (; limit - at >= 8; at += 8) {
        uint64_t w;
        std::memcpy(&w, data + at, sizeof w);
        if (w != 0) break;
    }
    while (at < limit && data[at] == 0) ++at;
    return at;
}

// A number as the reader sees it: its value in double precision, whether it
// was written with a dot or an exponent, and the type mark after it.
struct ScannedNumber {
    double value = 0;
    bool integerForm = true;  // no dot, no exponent, or an &H / &O form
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

}  // namespace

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

    // The same as add for each of n characters, with the runs of digits of
    // an endless item taken at once where only their count, or whether any
    // is not 0, still matters.
    void addRun(const char* p, size_t n) {
        const char* end = p + n;
        while (p < end) {
            if (phase == DONE) return;
            const char* q = p;
            if (phase == INTEGER || phase == FRACTION) {
                if (significant.size() >= KEPT_DIGITS) {
                    bool nonZero = false;
                    for (; q < end && isDigit(*q); ++q) nonZero |= *q != '0';
                    if (phase == INTEGER) integerDigits += q - p;
                    sticky |= nonZero;
                } else if (significant.empty()) {
                    while (q < end && *q == '0') ++q;
                    if (phase == FRACTION) fractionZeros += q - p;
                    anyDigit |= q > p;
                }
            } else if (phase == EXPONENT_DIGITS && exponent == EXPONENT_CAP) {
                while (q < end && isDigit(*q)) ++q;
            } else if (phase == RADIX_DIGITS && radixDigits && value == 0) {
                while (q < end && *q == '0') ++q;
            }
            if (q == p) add(*p++);
            else p = q;
        }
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

void ItemDigestDeleter::operator()(ItemDigest* digest) const { delete digest; }

std::string compactItem(const std::string& text) {
    ItemDigest digest;
    for (char c : text) digest.add(c);
    return digest.text();
}

namespace {

// Where takeItem is between its calls: the parts of an item and of the
// separator after it that a block may end in.
enum Phase : uint8_t {
    BETWEEN_ITEMS,
    LEADING_BLANKS,
    IN_ITEM,
    AFTER_LINE_FEED,     // a CR next is dropped
    TRAILING_BLANKS,     // after an item ended by a blank or the end: more blanks, then a comma or a CR
    TRAILING_LINE_FEED,  // after the CR that ended an item: its LF
};

// The common item, wholly inside the block and ended by a comma or by a CR
// and its LF: taken as the byte at a time reading in takeItem takes it.
// False, with nothing changed, for anything else.
bool takePlainItem(ItemReader& r, std::string& item) {
    if (r.atEnd) return false;
    const uint8_t* data = r.data;
    const size_t size = r.size;
    size_t start = r.position;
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
    r.position = next;
    return true;
}

// One byte of the item: kept, or, past ITEM_TEXT_LIMIT, only digested.
void addToItem(ItemReader& r, char b) {
    if (r.digest) {
        r.digest->add(b);
    } else if (r.text.size() < ITEM_TEXT_LIMIT) {
        r.text += b;
    } else {
        r.digest.reset(new ItemDigest);
        for (char k : r.text) r.digest->add(k);
        r.digest->add(b);
        r.text.clear();
    }
}

// The item's bytes up to its end (the phase after it), or NEED.
int readItemBody(ItemReader& r) {
    for (;;) {
        if (!r.atEnd && r.position < r.size) {
            // The plain bytes of the block at once: what the byte at a time
            // below would do with them.
            const char* plain = reinterpret_cast<const char*>(r.data + r.position);
            if (!r.digest) {
                const size_t room = ITEM_TEXT_LIMIT - r.text.size();
                const size_t limit = r.size - r.position < room ? r.size : r.position + room;
                const size_t run = plainRunEnd(r.data, r.position, limit);
                r.text.append(plain, run - r.position);
                r.position = run;
            } else {
                const size_t run = plainRunEnd(r.data, r.position, r.size);
                r.digest->addRun(plain, run - r.position);
                r.position = run;
            }
        }
        const int b = peekByte(r);
        if (b == NEED) return NEED;
        if (b == END) return TRAILING_BLANKS;
        ++r.position;
        if (b == ' ') return TRAILING_BLANKS;
        if (b == ',') return BETWEEN_ITEMS;
        if (b == '\r') return TRAILING_LINE_FEED;
        if (b == 0) {
            r.position = nulRunEnd(r.data, r.position, r.size);  // all dropped
            continue;
        }
        addToItem(r, static_cast<char>(b));
        if (b == '\n') return AFTER_LINE_FEED;
    }
}

// Everything but the common item, from wherever the last call left off;
// kept out of line so the common item's call stays short.
[[gnu::noinline]] ItemTake takeItemByBytes(ItemReader& r, std::string& item) {
    int b;
    for (;;) {
        switch (r.phase) {
        case BETWEEN_ITEMS:
            r.phase = LEADING_BLANKS;
            break;
        case LEADING_BLANKS:
            while ((b = peekByte(r)) == ' ') ++r.position;
            if (b == NEED) return ItemTake::MORE;
            if (b == END) {
                r.phase = BETWEEN_ITEMS;
                return ItemTake::END;
            }
            r.text.clear();
            r.phase = IN_ITEM;
            break;
        case IN_ITEM: {
            const int next = readItemBody(r);
            if (next == NEED) return ItemTake::MORE;
            if (next == AFTER_LINE_FEED) {
                r.phase = AFTER_LINE_FEED;
                break;
            }
            if (r.digest) {  // the item has ended
                r.text = r.digest->text();
                r.digest.reset();
            }
            if (next == BETWEEN_ITEMS) {
                r.phase = BETWEEN_ITEMS;
                item.swap(r.text);
                return ItemTake::ITEM;
            }
            r.phase = static_cast<Phase>(next);
            break;
        }
        case AFTER_LINE_FEED:
            b = peekByte(r);
            if (b == NEED) return ItemTake::MORE;
            if (b == '\r') ++r.position;
            r.phase = IN_ITEM;
            break;
        case TRAILING_BLANKS:
            while ((b = peekByte(r)) == ' ') ++r.position;
            if (b == NEED) return ItemTake::MORE;
            r.phase = BETWEEN_ITEMS;
            if (b == ',') {
                ++r.position;
            } else if (b == '\r') {
                ++r.position;
                r.phase = TRAILING_LINE_FEED;
                break;
            }
            item.swap(r.text);
            return ItemTake::ITEM;
        case TRAILING_LINE_FEED:
            b = peekByte(r);
            if (b == NEED) return ItemTake::MORE;
            if (b == '\n') ++r.position;
            r.phase = BETWEEN_ITEMS;
            item.swap(r.text);
            return ItemTake::ITEM;
        }
    }
}

}  // namespace

void feedItems(ItemReader& r, const uint8_t* data, size_t size, bool endOfFile) {
    r.data = data;
    r.size = size;
    r.position = 0;
    r.lastBlock = endOfFile;
}

ItemTake takeItem(ItemReader& r, std::string& item) {
    if (r.phase == BETWEEN_ITEMS && takePlainItem(r, item)) return ItemTake::ITEM;
    return takeItemByBytes(r, item);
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
