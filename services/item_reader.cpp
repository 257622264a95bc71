/*
 * Cuts a byte buffer into text items and reads an item as a 16-bit integer or a single. takeItem
 * moves the caller's cursor past one item and its separator; parseIntegerItem and parseSingleItem
 * work on the item's text alone. Both hand text that starts with & to scanRadix and other text to
 * scanDecimal, and both write value only when they return ERR_NONE.
 */
#include "services/item_reader.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int END = -1;
constexpr uint8_t END_OF_FILE_MARK = 0x1A;

// atEnd latches: once the data runs out or a 0x1A byte is met, later calls return END without
// reading again, so bytes behind the mark are not reached.
int peekByte(ItemCursor& c) {
    if (!c.atEnd && (c.position >= c.size || c.data[c.position] == END_OF_FILE_MARK)) c.atEnd = true;
    return c.atEnd ? END : c.data[c.position];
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
    // Index 0 is the & itself. With neither H nor O after it the digits are octal, so &17 is 15.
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
        // Checked after each digit, so value stays within 20 bits however long the text is, and
        // leading zeros do not count as overflow.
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
    std::string text;
    for (char c : item)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') text += c;
    std::string canonical;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) canonical += text[i++];
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        canonical += text[i++];
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        n.integerForm = false;
        canonical += text[i++];
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            canonical += text[i++];
            digits = true;
        }
    }
    // Text without digits, an empty item included, reads as zero, and a type mark in it is not
    // looked at.
    if (!digits) return "0";
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        size_t j = i + 1;
        // strtod does not take D as an exponent letter, so E and D are both written as e.
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        const size_t firstDigit = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') exponent += text[j++];
        n.integerForm = false;
        if (j > firstDigit) {
            canonical += exponent;
            i = j;
        } else {
            i = j;  // a bare E: the exponent is 0
        }
    }
    if (i < text.size() && isTypeMark(text[i])) n.typeMark = text[i];
    return canonical;
}

}  // namespace

// False only when nothing but blanks is left before the end; an empty item, such as the middle one
// of 1,,2, returns true.
bool takeItem(ItemCursor& c, std::string& item) {
    item.clear();
    skipBlanks(c);
    if (peekByte(c) == END) return false;
    int ender = END;
    for (;;) {
        const int b = peekByte(c);
        if (b == END) break;
        ++c.position;
        if (b == ',' || b == ' ' || b == '\r') {
            ender = b;
            break;
        }
        if (b == 0) continue;
        item += static_cast<char>(b);
        // A line feed stays in the item, and a carriage return right after it is swallowed so that
        // it does not end the item.
        if (b == '\n' && peekByte(c) == '\r') ++c.position;
    }
    // Blanks after an item, and one comma or line end behind them, belong to the same separator,
    // so "1 , 2" gives two items and not a third, empty one between them.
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
    ScannedNumber n;
    if (!item.empty() && item[0] == '&') {
        n = scanRadix(item);
        if (n.overflow) return ERR_OVERFLOW;
    } else {
        n.value = std::strtod(scanDecimal(item, n).c_str(), nullptr);
    }
    const double rounded = std::nearbyint(n.value);  // halves to even
    // The range is tested after rounding: 32767.4 becomes 32767 and fits, while 32767.5 goes to
    // the even 32768 and overflows.
    const bool fits = std::isfinite(rounded) && rounded >= -32768.0 && rounded <= 32767.0;
    // This comes before the overflow test, so 40000% is a type mismatch where plain 40000 is an
    // overflow. 1.0% is a mismatch too, because of its dot.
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
    // strtof returns infinity for text such as 1E39, which is reported here as overflow.
    if (!std::isfinite(result)) return ERR_OVERFLOW;
    value = result;
    return ERR_NONE;
}
