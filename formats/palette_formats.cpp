#include "formats/palette_formats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/format_detection.h"
#include "formats/format_readers.h"
#include "formats/palette_reading.h"
#include "formats/palette_sets.h"

namespace {

constexpr PaletteFormat ALL_FORMATS[] = {PaletteFormat::DACPAL, PaletteFormat::JASC, PaletteFormat::GPL,
                                         PaletteFormat::RIFF,   PaletteFormat::ACT,  PaletteFormat::VGA,
                                         PaletteFormat::HEX,    PaletteFormat::PNG,  PaletteFormat::PCX,
                                         PaletteFormat::BMP,    PaletteFormat::ILBM, PaletteFormat::GIF,
                                         PaletteFormat::PILLOW, PaletteFormat::WAD, PaletteFormat::PLAYPAL,
                                         PaletteFormat::PALETTE_DAT, PaletteFormat::LOOKUP_DAT};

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
    case PaletteFormat::PILLOW: return "pillow";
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
    case PaletteFormat::PILLOW: return "Pillow text palette";
    case PaletteFormat::WAD: return "Doom WAD";
    case PaletteFormat::PLAYPAL: return "Doom PLAYPAL";
    case PaletteFormat::PALETTE_DAT: return "Build PALETTE.DAT";
    case PaletteFormat::LOOKUP_DAT: return "Build LOOKUP.DAT";
    }
    return "?";
}

const char* formatLabel(PaletteFormat format) {
    switch (format) {
    case PaletteFormat::DACPAL: return "dacpal text palette";
    case PaletteFormat::JASC: return "JASC-PAL";
    case PaletteFormat::GPL: return "GIMP palette";
    case PaletteFormat::RIFF: return "RIFF palette";
    case PaletteFormat::ACT: return "ACT palette";
    case PaletteFormat::VGA: return "raw VGA palette";
    case PaletteFormat::HEX: return "hex list";
    case PaletteFormat::PNG: return "PNG";
    case PaletteFormat::PCX: return "PCX";
    case PaletteFormat::BMP: return "BMP";
    case PaletteFormat::ILBM: return "IFF";
    case PaletteFormat::GIF: return "GIF";
    case PaletteFormat::PILLOW: return "Pillow palette";
    case PaletteFormat::WAD: return "WAD";
    case PaletteFormat::PLAYPAL: return "PLAYPAL";
    case PaletteFormat::PALETTE_DAT: return "PALETTE.DAT";
    case PaletteFormat::LOOKUP_DAT: return "LOOKUP.DAT";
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

namespace {

// A text format's text: after any byte order mark, and in UTF-8.
FormatResult takeText(const uint8_t* data, size_t size, std::vector<uint8_t>& text, TextEncoding& encoding) {
    encoding = encodingOf(data, size);
    const size_t mark = byteOrderMarkSize(encoding);
    if (encoding != TextEncoding::UTF16LE && encoding != TextEncoding::UTF16BE) {
        text.assign(data + mark, data + size);
        return formatOk();
    }
    size_t faultAt = 0;
    if (decodeUtf16(data + mark, size - mark, encoding == TextEncoding::UTF16BE, text, faultAt)) return formatOk();
    return failAtByte(mark + faultAt, size - mark - faultAt < 4 && (size - mark) % 2 != 0
                                          ? "the file ends inside a UTF-16 character"
                                          : "not UTF-16 text: a surrogate without its pair");
}

}  // namespace

FormatResult readPaletteAs(PaletteFormat format, const uint8_t* data, size_t size, PaletteData& out) {
    static const uint8_t NOTHING = 0;
    if (data == nullptr) data = &NOTHING;  // an empty file may come as a null pointer
    out = PaletteData{};
    // What a save writes back into: a text format's text, an ACT or RIFF
    // palette's bytes.
    std::vector<uint8_t> original;
    TextEncoding encoding = TextEncoding::PLAIN;
    FormatResult result;
    const bool kept = isTextFormat(format) || format == PaletteFormat::ACT || format == PaletteFormat::RIFF;
    if (isTextFormat(format)) result = takeText(data, size, original, encoding);
    else if (kept) original.assign(data, data + size);
    if (kept) {
        data = original.empty() ? &NOTHING : original.data();
        size = original.size();
    }
    if (!kept || result.error.empty()) {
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
        case PaletteFormat::PILLOW: result = readPillow(data, size, out); break;
        case PaletteFormat::WAD:
        case PaletteFormat::PLAYPAL:
        case PaletteFormat::PALETTE_DAT:
        case PaletteFormat::LOOKUP_DAT: result = readPaletteSet(format, data, size, 0, out); break;
        }
    }
    if (!result.ok) {
        out = PaletteData{};
    } else {
        if (out.fileEntries == 0) out.fileEntries = out.entries;
        std::memcpy(out.readRgb, out.rgb, sizeof out.rgb);
        out.original = std::move(original);
        out.encoding = encoding;
    }
    out.format = format;
    return result;
}

FormatResult readPalette(const uint8_t* data, size_t size, PaletteData& out) {
    const Detection detection = detectFormat(data, std::min<size_t>(size, PALETTE_HEAD_SIZE), size);
    return readDetected(detection, data, size, out);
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
    case PaletteFormat::PILLOW: writePillow(rgb8, out); break;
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
