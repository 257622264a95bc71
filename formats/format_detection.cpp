#include "formats/format_detection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "formats/bmp_layout.h"
#include "formats/exchange_formats.h"
#include "formats/format_readers.h"
#include "formats/gif_layout.h"
#include "formats/iff_layout.h"
#include "formats/pcx_layout.h"
#include "formats/palette_reading.h"
#include "formats/palette_sets.h"
#include "formats/riff_layout.h"
#include "numbers/item_reader.h"
#include "png/png_layout.h"

namespace {

constexpr size_t RAW_PALETTE_SIZE = PALETTE_COMPONENTS;
// As much of a UTF-16 file as its first lines need.
constexpr size_t UTF16_OPENING = 512;
const char* const NO_FORMAT = "not a palette file of any known format (";

bool startsWith(const uint8_t* data, size_t size, size_t offset, const char* text) {
    const size_t length = std::strlen(text);
    return size >= offset + length && std::memcmp(data + offset, text, length) == 0;
}

// The DIB headers that were ever written: core, info, the two Adobe
// versions, OS/2's second, Windows' fourth and fifth.
bool isBmpHeaderSize(uint32_t size) {
    return size == BMP_CORE_HEADER_SIZE || size == BMP_INFO_HEADER_SIZE || size == 52 || size == 56 ||
           size == BMP_OS2_V2_HEADER_SIZE || size == 108 || size == BMP_LARGEST_HEADER_SIZE;
}

// Openings no text has.
bool binarySignature(const uint8_t* data, size_t size, PaletteFormat& format) {
    if (size >= PNG_SIGNATURE_SIZE && std::memcmp(data, PNG_SIGNATURE, PNG_SIGNATURE_SIZE) == 0) format = PaletteFormat::PNG;
    else if (startsWith(data, size, 0, RIFF_ID) && startsWith(data, size, RIFF_FORM_TYPE_AT, RIFF_PALETTE_TYPE))
        format = PaletteFormat::RIFF;
    else if (startsWith(data, size, 0, IFF_FORM) &&
             (startsWith(data, size, IFF_FORM_TYPE_AT, IFF_ILBM) || startsWith(data, size, IFF_FORM_TYPE_AT, IFF_PBM)))
        format = PaletteFormat::ILBM;
    else if (startsWith(data, size, 0, GIF87A) || startsWith(data, size, 0, GIF89A)) format = PaletteFormat::GIF;
    else if (looksLikeAse(data, size)) format = PaletteFormat::ASE;
    else if (startsWith(data, size, 0, "BM") && size >= BMP_HEADER_SIZE_AT + 4 &&
             isBmpHeaderSize(littleEndian32(data + BMP_HEADER_SIZE_AT)))
        format = PaletteFormat::BMP;
    else if (size >= PCX_HEADER_SIZE && data[0] == PCX_MARK && data[PCX_VERSION_AT] <= PCX_LAST_VERSION &&
             data[PCX_VERSION_AT] != 1 && data[PCX_ENCODING_AT] <= PCX_RUN_LENGTH &&
             (data[PCX_BITS_AT] == 1 || data[PCX_BITS_AT] == 2 || data[PCX_BITS_AT] == 4 || data[PCX_BITS_AT] == 8))
        format = PaletteFormat::PCX;
    else return false;
    return true;
}

// A BSAVE of the mode-13h screen, by its mark and length (a raw screen of
// 64,000 bytes may begin with the same bytes).
bool isBsave(const uint8_t* data, size_t size, uint64_t fileSize) {
    if (size < BSAVE_HEADER_SIZE || data[0] != BSAVE_MARK || fileSize == SCREEN_BYTES_13H) return false;
    const size_t length = littleEndian16(data + BSAVE_LENGTH_OFFSET);
    return length == SCREEN_BYTES_13H || length == SCREEN_BYTES_13H + PALETTE_COMPONENTS;
}

// The first two lines of a text, however its lines end.
void openingLines(const uint8_t* text, size_t size, std::string_view& first, std::string_view& second) {
    size_t position = 0;
    const bool crOnly = lineEndsAreCr(text, size);
    first = second = {};
    if (nextLine(text, size, position, first, crOnly)) nextLine(text, size, position, second, crOnly);
}

// The first lines that name a text format (none of them can open a classic
// file: the classic writer writes only digits, commas and line ends).
bool textSignature(const uint8_t* text, size_t size, PaletteFormat& format) {
    std::string_view first, second;
    openingLines(text, size, first, second);
    first = trimmed(first);
    if (equalsIgnoringCase(first, "jasc-pal")) format = PaletteFormat::JASC;
    else if (equalsIgnoringCase(first, "gimp palette")) format = PaletteFormat::GPL;
    else if (first.starts_with(';') && equalsIgnoringCase(trimmed(first.substr(1)), "paint.net palette file"))
        format = PaletteFormat::PAINTNET;
    else if (equalsIgnoringCase(first, "# palette") && trimmed(second).size() >= 7 &&
             equalsIgnoringCase(trimmed(second).substr(0, 7), "# mode:"))
        format = PaletteFormat::PILLOW;
    else return false;
    return true;
}

// Whether bytes are text: no control characters but tab, line ends, form
// feed and DOS's end-of-file mark, and UTF-8 where they are above 0x7F (a
// sequence cut by the end of the head is let be).
bool isText(const uint8_t* data, size_t size, bool cut) {
    for (size_t i = 0; i < size;) {
        const uint8_t c = data[i];
        if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A) return false;
            ++i;
            continue;
        }
        if (c < 0x7F) {
            ++i;
            continue;
        }
        const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length == 0) return false;
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= size) return cut;
            if ((data[i + k] & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// A piece of an item between LFs and tabs (where the classic reader joins
// digits): empty, an &H or &O form, or a decimal number with at least one
// digit, then perhaps a type mark.  cut: the piece may go on past its end,
// so the start of a number is one.
bool isNumberPiece(std::string_view p, bool cut = false) {
    const size_t n = p.size();
    if (n == 0) return true;
    size_t i = 0;
    auto isTypeMark = [](char c) { return c == '%' || c == '&' || c == '!' || c == '#'; };
    if (p[0] == '&') {
        i = 1;
        bool hex = false;
        if (i < n && (p[i] == 'H' || p[i] == 'h')) {
            hex = true;
            ++i;
        } else if (i < n && (p[i] == 'O' || p[i] == 'o')) {
            ++i;
        }
        while (i < n && ((p[i] >= '0' && p[i] <= '7') ||
                         (hex && ((p[i] >= '8' && p[i] <= '9') || (p[i] >= 'a' && p[i] <= 'f') || (p[i] >= 'A' && p[i] <= 'F')))))
            ++i;
    } else {
        if (p[i] == '+' || p[i] == '-') ++i;
        size_t digits = 0;
        for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) ++digits;
        if (i < n && p[i] == '.')
            for (++i; i < n && p[i] >= '0' && p[i] <= '9'; ++i) ++digits;
        if (digits == 0) return cut && i == n;
        if (i < n && (p[i] == 'E' || p[i] == 'e' || p[i] == 'D' || p[i] == 'd')) {
            ++i;
            if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
            while (i < n && p[i] >= '0' && p[i] <= '9') ++i;
        }
    }
    if (i < n && isTypeMark(p[i])) ++i;
    return i == n;
}

bool isNumberForm(std::string_view item) {
    size_t start = 0;
    for (size_t i = 0; i <= item.size(); ++i) {
        if (i < item.size() && item[i] != '\n' && item[i] != '\t' && item[i] != '\r') continue;
        if (!isNumberPiece(item.substr(start, i - start))) return false;
        start = i + 1;
    }
    return true;
}

// The bytes of an item the end of the head cuts: its pieces so far.
bool isNumberFormSoFar(const uint8_t* data, size_t size) {
    std::string piece;
    for (size_t i = 0; i <= size; ++i) {
        const char c = i < size ? static_cast<char>(data[i]) : ' ';
        if (c == '\0') continue;  // dropped, as the reader drops it
        if (c != ' ' && c != ',' && c != '\r' && c != '\n' && c != '\t') {
            piece += c;
            continue;
        }
        if (!isNumberPiece(piece, true)) return false;
        piece.clear();
    }
    return true;
}

// Digits, commas, blanks and line ends alone: what the classic writer
// writes, which no other format is and which holds no item but numbers, so
// the common classic file needs no reading of its items here.
bool onlyDigitsAndSeparators(const uint8_t* data, size_t size) {
    static const auto PLAIN = [] {
        std::array<bool, 256> plain{};
        for (int c = '0'; c <= '9'; ++c) plain[static_cast<size_t>(c)] = true;
        for (char c : {',', ' ', '\r', '\n'}) plain[static_cast<uint8_t>(c)] = true;
        return plain;
    }();
    for (size_t i = 0; i < size; ++i)
        if (!PLAIN[data[i]]) return false;
    return true;
}

struct ClassicScan {
    int items = 0;     // items taken, up to the 768th number or the first error
    int oddItems = 0;  // of them, those that are no number form
    bool read = false; // the classic reading took 768 numbers
};

// A word or two among the numbers: the classic reader reads "12abc" as 12
// and "abc" as 0, and files written by hand or by old tools have loaded so
// since the classic program, so they stay classic files.  Text that is
// mostly words (prose, a shopping list, a tool's header lines) is not.
constexpr int ODD_ITEMS_SHARE = 16;  // at most one odd item in this many
bool fewOddItems(const ClassicScan& scan) {
    return scan.oddItems * ODD_ITEMS_SHARE <= scan.items;
}

// The classic reading of the head, as far as it goes: its items in turn,
// until the 768th number, an error, the end of the file, or the end of the
// head (where an item it cuts is odd unless it begins as a number).  It
// stops sooner where the rest cannot change the verdict: at the first odd
// item where any is too many (binary data), or once the odd items are more
// than 768 numbers could ever leave few.
ClassicScan scanClassic(const uint8_t* data, size_t size, bool wholeFile, bool anyOddIsTooMany) {
    constexpr int MOST_ODD_ITEMS = (PALETTE_COMPONENTS + 1) / ODD_ITEMS_SHARE;
    ItemReader items;
    feedItems(items, data, size, wholeFile);
    std::string item;
    ClassicScan scan;
    for (int numbers = 0; numbers < PALETTE_COMPONENTS; ++numbers) {
        const size_t start = items.position;
        const ItemTake take = takeItem(items, item);
        if (take == ItemTake::MORE && !isNumberFormSoFar(data + start, size - start)) {
            ++scan.items;
            ++scan.oddItems;
        }
        if (take != ItemTake::ITEM) return scan;
        ++scan.items;
        if (!isNumberForm(item)) ++scan.oddItems;
        if (scan.oddItems > (anyOddIsTooMany ? 0 : MOST_ODD_ITEMS)) return scan;
        int16_t value;
        if (parseIntegerItem(item, value) != ERR_NONE) return scan;
    }
    scan.read = true;
    return scan;
}

// Every line six hex digits or blank (paintNet: eight, or a ';' comment),
// and at least one colour; a line the end of the head cuts is not looked at.
bool isColourList(const uint8_t* data, size_t size, bool wholeFile, bool paintNet) {
    const bool crOnly = lineEndsAreCr(data, size);
    if (!wholeFile) {
        const uint8_t end = crOnly ? '\r' : '\n';
        while (size > 0 && data[size - 1] != end) --size;
    }
    bool any = false;
    size_t position = 0;
    for (std::string_view line; nextLine(data, size, position, line, crOnly);) {
        const std::string_view t = trimmed(line);
        if (t.empty() || (paintNet && t[0] == ';')) continue;
        uint8_t rgb[3];
        if (!(paintNet ? parsePaintNetLine : parseHexLine)(line, rgb)) return false;
        any = true;
    }
    return any;
}

// A hex list or a Paint.NET palette without its opening comment.
bool colourList(const uint8_t* data, size_t size, bool wholeFile, PaletteFormat& format) {
    if (isColourList(data, size, wholeFile, false)) format = PaletteFormat::HEX;
    else if (isColourList(data, size, wholeFile, true)) format = PaletteFormat::PAINTNET;
    else return false;
    return true;
}

// An XML declaration, a comment or a tag at the start, whatever follows.
bool opensWithMarkup(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string_view::npos || text[first] != '<' || first + 1 >= size) return false;
    const char next = text[first + 1];
    return next == '?' || next == '!' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
}

const char* const WORDS_KIND = "text with words where numbers stand";

// What a text that is no palette looks like.
std::string textKind(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t first = text.find_first_not_of(" \t\r\n\f");
    if (first != std::string_view::npos && text[first] == '<') return "XML";
    if (first != std::string_view::npos && text[first] == '{') return "JSON";
    if (text.find('{') != std::string_view::npos && text.find('}') != std::string_view::npos) return "CSS";
    const bool crOnly = lineEndsAreCr(data, size);
    size_t position = 0;
    for (std::string_view line; nextLine(data, size, position, line, crOnly);) {
        uint8_t rgb[3];
        const std::string_view t = trimmed(line);
        if (!t.empty() && t[0] == '#' && !parseHexLine(t, rgb)) return "text with # comment lines";
    }
    return WORDS_KIND;
}

Detection found(PaletteFormat format) {
    Detection detection;
    detection.verdict = Detection::FORMAT;
    detection.format = format;
    return detection;
}

Detection refused(const std::string& what) {
    Detection detection;
    detection.verdict = Detection::REFUSED;
    detection.refusal = NO_FORMAT + what + ")";
    return detection;
}

Detection refusedAsBinary(uint64_t fileSize) { return refused(std::to_string(fileSize) + " bytes, binary"); }

Detection refusedAsPicture(const char* name) {
    return refused(std::string("a ") + name + " picture: true colour, without a palette; " + TRUE_COLOUR_ADVICE);
}

// A 772-byte file is an ACT palette only when its colour count and
// transparent index make sense.
bool isActWithCount(const uint8_t* data, size_t size) {
    if (size != ACT_WITH_COUNT_SIZE) return false;
    const unsigned count = bigEndian16(data + 768), transparent = bigEndian16(data + 770);
    return count >= 1 && count <= 256 && (transparent < 256 || transparent == 0xFFFF);
}

}  // namespace

const char* const TRUE_COLOUR_ADVICE =
    "convert it to PNG, and dacpal-convert --remap PALETTE PICTURE OUTPUT fits it to a palette";

const char* trueColourPictureFormat(const uint8_t* data, size_t size) {
    static const uint8_t JPEG[] = {0xFF, 0xD8, 0xFF};
    static const uint8_t TIFF_INTEL[] = {'I', 'I', 42, 0}, TIFF_MOTOROLA[] = {'M', 'M', 0, 42};
    if (size >= sizeof JPEG && std::memcmp(data, JPEG, sizeof JPEG) == 0) return "JPEG";
    if (size >= 4 && (std::memcmp(data, TIFF_INTEL, 4) == 0 || std::memcmp(data, TIFF_MOTOROLA, 4) == 0)) return "TIFF";
    if (startsWith(data, size, 0, RIFF_ID) && startsWith(data, size, RIFF_FORM_TYPE_AT, "WEBP")) return "WebP";
    return nullptr;
}

Detection detectFormat(const uint8_t* head, size_t size, uint64_t fileSize) {
    static const uint8_t NOTHING = 0;
    if (head == nullptr) head = &NOTHING;
    const bool wholeFile = fileSize <= size;
    PaletteFormat format;
    if (binarySignature(head, size, format)) return found(format);
    // An ACT palette may open with the same bytes (its first colour).
    const bool paletteSized = fileSize == RAW_PALETTE_SIZE || fileSize == ACT_WITH_COUNT_SIZE;
    if (const char* picture = paletteSized ? nullptr : trueColourPictureFormat(head, size))
        return refusedAsPicture(picture);
    if (isBsave(head, size, fileSize)) return found(PaletteFormat::BSAVE);
    // Without signatures, told by headers that hold together; never at the
    // sizes of raw palettes, whose bytes could be anything.
    if (!paletteSized && looksLikeAco(head, size, fileSize)) return found(PaletteFormat::ACO);
    if (!paletteSized && fileSize != SCREEN_BYTES_13H && looksLikeTga(head, size, fileSize)) return found(PaletteFormat::TGA);
    if (paletteSetBySignature(head, size, format)) return found(format);

    const TextEncoding encoding = encodingOf(head, size);
    const size_t mark = byteOrderMarkSize(encoding);
    if (encoding == TextEncoding::UTF16LE || encoding == TextEncoding::UTF16BE) {
        std::vector<uint8_t> text;
        size_t faultAt = 0;
        const size_t opening = wholeFile ? size : std::min(size, UTF16_OPENING);
        decodeUtf16(head + mark, opening - mark, encoding == TextEncoding::UTF16BE, text, faultAt, true);
        if (textSignature(text.data(), text.size(), format)) return found(format);
        if (wholeFile && colourList(text.data(), text.size(), true, format)) return found(format);
        return refused("UTF-16 text");
    }
    const uint8_t* text = head + mark;
    const size_t textSize = size - mark;
    if (textSignature(text, textSize, format)) return found(format);
    // A root element no classic file opens with (any markup first was
    // refused as XML, or failed the classic reading on a long first item).
    if (looksLikeSoc(text, textSize)) return found(PaletteFormat::SOC);

    Detection classic;
    classic.skip = mark;
    if (onlyDigitsAndSeparators(text, textSize)) {
        // A hex list of digits alone is also a run of numbers: it is one
        // when the classic reading fails.  Never a Paint.NET palette: lines
        // of eight decimal digits are the classic format's numbers.
        if (!wholeFile || !isColourList(text, textSize, true, false)) return classic;
        PaletteData read;
        return readPaletteAs(PaletteFormat::DACPAL, text, textSize, read).ok ? classic : found(PaletteFormat::HEX);
    }
    const bool plainText = isText(text, textSize, !wholeFile);
    if (!plainText && wholeFile && (fileSize == RAW_PALETTE_SIZE || fileSize == ACT_WITH_COUNT_SIZE)) {
        // A classic file that holds NULs or the like is still read as one.
        PaletteData read;
        if (readPaletteAs(PaletteFormat::DACPAL, head, size, read).ok) return Detection{};
        if (fileSize == RAW_PALETTE_SIZE)
            return found(firstAbove63(head, size) == size ? PaletteFormat::VGA : PaletteFormat::ACT);
        if (isActWithCount(head, size)) return found(PaletteFormat::ACT);
        return refusedAsBinary(fileSize);
    }
    const ClassicScan scan = scanClassic(text, textSize, wholeFile, !plainText);
    if (scan.oddItems == 0) {
        if (wholeFile && !scan.read && isColourList(text, textSize, true, false)) return found(PaletteFormat::HEX);
        return classic;
    }
    if (opensWithMarkup(text, textSize)) return refused("XML");  // however it goes on
    // Game data of bytes with no signature, taken only when nothing else fits.
    if (!plainText && paletteSetByContent(head, size, fileSize, format)) return found(format);
    if (!plainText) return refusedAsBinary(fileSize);
    if (colourList(text, textSize, wholeFile, format)) return found(format);
    // Tags, braces and # comment lines are another program's, however few.
    const std::string kind = textKind(text, textSize);
    if (kind == WORDS_KIND && fewOddItems(scan)) return classic;
    return refused(kind);
}

FormatResult readDetected(const Detection& detection, const uint8_t* data, size_t size, PaletteData& out) {
    FormatResult result;
    switch (detection.verdict) {
    case Detection::REFUSED:
        out = PaletteData{};
        result.error = detection.refusal;
        return result;
    case Detection::CLASSIC:
        return readPaletteAs(PaletteFormat::DACPAL, data + detection.skip, size - detection.skip, out);
    case Detection::FORMAT: break;
    }
    result = readPaletteAs(detection.format, data, size, out);
    if (!result.ok) result.error = std::string(formatLabel(detection.format)) + ", " + result.error;
    return result;
}
