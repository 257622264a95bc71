#include "formats/palette_formats.h"

#include <cstdio>
#include <cstring>

#include "formats/format_readers.h"
#include "formats/palette_sets.h"

namespace {

constexpr PaletteFormat ALL_FORMATS[] = {PaletteFormat::DACPAL, PaletteFormat::JASC, PaletteFormat::GPL,
                                         PaletteFormat::RIFF,   PaletteFormat::ACT,  PaletteFormat::VGA,
                                         PaletteFormat::HEX,    PaletteFormat::PNG,  PaletteFormat::PCX,
                                         PaletteFormat::BMP,    PaletteFormat::ILBM, PaletteFormat::GIF,
                                         PaletteFormat::WAD,    PaletteFormat::PLAYPAL,
                                         PaletteFormat::PALETTE_DAT, PaletteFormat::LOOKUP_DAT};

constexpr size_t RAW_PALETTE_SIZE = 768;

bool startsWith(const uint8_t* data, size_t size, size_t offset, const char* text) {
    const size_t length = std::strlen(text);
    return size >= offset + length && std::memcmp(data + offset, text, length) == 0;
}

bool firstLineIs(const uint8_t* data, size_t size, const char* text) {
    size_t position = 0;
    std::string_view line;
    return nextLine(data, size, position, line) && trimmed(line) == text;
}

bool isBmpHeaderSize(uint32_t size) {
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

}  // namespace

// None of these openings can come out of the classic writer, which writes
// only digits, commas and line ends, so they are checked before the classic
// reading: a CR LF JASC file, for one, is also 768 readable items.
bool formatBySignature(const uint8_t* data, size_t size, PaletteFormat& format) {
    static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, PNG_SIGNATURE, 8) == 0) format = PaletteFormat::PNG;
    else if (startsWith(data, size, 0, "RIFF") && startsWith(data, size, 8, "PAL ")) format = PaletteFormat::RIFF;
    else if (startsWith(data, size, 0, "FORM") && (startsWith(data, size, 8, "ILBM") || startsWith(data, size, 8, "PBM ")))
        format = PaletteFormat::ILBM;
    else if (startsWith(data, size, 0, "GIF87a") || startsWith(data, size, 0, "GIF89a")) format = PaletteFormat::GIF;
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

namespace {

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
    size_t position = 0;
    for (std::string_view line; nextLine(data, size, position, line);) {
        if (trimmed(line).empty()) continue;
        uint8_t rgb[3];
        if (!parseHexLine(line, rgb)) return false;
        any = true;
    }
    return any;
}

}  // namespace

bool isWritable(PaletteFormat format) {
    return format != PaletteFormat::PCX && format != PaletteFormat::BMP && format != PaletteFormat::ILBM &&
           format != PaletteFormat::GIF && !isPaletteSet(format);
}

bool isImage(PaletteFormat format) {
    return format == PaletteFormat::PNG || format == PaletteFormat::PCX || format == PaletteFormat::BMP ||
           format == PaletteFormat::ILBM || format == PaletteFormat::GIF;
}

bool isEightBit(PaletteFormat format) {
    return format != PaletteFormat::DACPAL && format != PaletteFormat::VGA && format != PaletteFormat::PALETTE_DAT &&
           format != PaletteFormat::LOOKUP_DAT;
}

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
    case PaletteFormat::GIF: return "gif";
    case PaletteFormat::WAD: return "wad";
    case PaletteFormat::PLAYPAL: return "playpal";
    case PaletteFormat::PALETTE_DAT: return "palette-dat";
    case PaletteFormat::LOOKUP_DAT: return "lookup-dat";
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
    case PaletteFormat::GIF: return "GIF image";
    case PaletteFormat::WAD: return "Doom WAD";
    case PaletteFormat::PLAYPAL: return "Doom PLAYPAL";
    case PaletteFormat::PALETTE_DAT: return "Build PALETTE.DAT";
    case PaletteFormat::LOOKUP_DAT: return "Build LOOKUP.DAT";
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
    case PaletteFormat::GIF: result = readGif(data, size, out); break;
    case PaletteFormat::WAD:
    case PaletteFormat::PLAYPAL:
    case PaletteFormat::PALETTE_DAT:
    case PaletteFormat::LOOKUP_DAT: result = readPaletteSet(format, data, size, 0, out); break;
    }
    if (!result.ok) out = PaletteData{};
    out.format = format;
    return result;
}

bool mayBeOtherFormat(const uint8_t* head, size_t headSize, uint64_t fileSize) {
    PaletteFormat format;
    if (formatBySignature(head, headSize, format)) return true;
    if (fileSize == RAW_PALETTE_SIZE || fileSize == ACT_WITH_COUNT_SIZE) return true;
    if (mayBePaletteSet(head, headSize, fileSize)) return true;
    return fileSize <= headSize && isHexList(head, headSize);
}

FormatResult readPalette(const uint8_t* data, size_t size, PaletteData& out) {
    static const uint8_t NOTHING = 0;
    if (data == nullptr) data = &NOTHING;
    PaletteFormat format;
    if (formatBySignature(data, size, format)) return readPaletteAs(format, data, size, out);
    if (paletteSetBySignature(data, size, format)) return readPaletteAs(format, data, size, out);
    // The classic program's own files load as they always did, even when
    // they also look like a raw palette or a hex list.
    const FormatResult classic = readPaletteAs(PaletteFormat::DACPAL, data, size, out);
    if (classic.ok) return classic;
    if (size == RAW_PALETTE_SIZE) {
        const bool sixBit = firstAbove63(data, size) == size;
        return readPaletteAs(sixBit ? PaletteFormat::VGA : PaletteFormat::ACT, data, size, out);
    }
    if (isActWithCount(data, size)) return readPaletteAs(PaletteFormat::ACT, data, size, out);
    if (isHexList(data, size)) return readPaletteAs(PaletteFormat::HEX, data, size, out);
    // Palettes of bytes with no signature, taken only when nothing else fits.
    if (paletteSetByContent(data, size, format)) return readPaletteAs(format, data, size, out);
    out = PaletteData{};
    return classic;
}

bool writePalette(const PaletteData& palette, PaletteFormat format, ScaleRule rule, std::vector<uint8_t>& out,
                  std::string& error) {
    out.clear();
    if (!isWritable(format)) {
        error = std::string(formatDescription(format)) +
                (isPaletteSet(format) ? ": a palette inside it is written back in place, over the file it came from"
                                      : ": images are read for their palette, not written");
        return false;
    }
    EightBitPalette rgb8;
    if (!scaleAll(palette, rule, rgb8, error)) return false;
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
    case PaletteFormat::ILBM:
    case PaletteFormat::GIF:
    case PaletteFormat::WAD:
    case PaletteFormat::PLAYPAL:
    case PaletteFormat::PALETTE_DAT:
    case PaletteFormat::LOOKUP_DAT: return false;  // not writable, refused above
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
