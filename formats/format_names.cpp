// The formats' names and kinds: how a command line names them, how a
// message describes them, and which are written or are pictures.
#include "formats/format_readers.h"
#include "formats/palette_formats.h"

namespace {

constexpr PaletteFormat ALL_FORMATS[] = {PaletteFormat::DACPAL, PaletteFormat::JASC, PaletteFormat::GPL,
                                         PaletteFormat::RIFF,   PaletteFormat::ACT,  PaletteFormat::VGA,
                                         PaletteFormat::HEX,    PaletteFormat::PNG,  PaletteFormat::PCX,
                                         PaletteFormat::BMP,    PaletteFormat::ILBM, PaletteFormat::GIF,
                                         PaletteFormat::PILLOW, PaletteFormat::PAINTNET, PaletteFormat::BSAVE, PaletteFormat::ACO, PaletteFormat::ASE, PaletteFormat::SOC, PaletteFormat::TGA, PaletteFormat::WAD, PaletteFormat::PLAYPAL,
                                         PaletteFormat::PALETTE_DAT, PaletteFormat::LOOKUP_DAT};

}  // namespace

bool isWritable(PaletteFormat format) {
    return format != PaletteFormat::PCX && format != PaletteFormat::BMP && format != PaletteFormat::ILBM &&
           format != PaletteFormat::GIF && format != PaletteFormat::BSAVE && format != PaletteFormat::TGA &&
           !isPaletteSet(format);
}

bool isImage(PaletteFormat format) {
    return format == PaletteFormat::PNG || format == PaletteFormat::PCX || format == PaletteFormat::BMP ||
           format == PaletteFormat::ILBM || format == PaletteFormat::GIF || format == PaletteFormat::BSAVE ||
           format == PaletteFormat::TGA;
}

bool isEightBit(PaletteFormat format) {
    return format != PaletteFormat::DACPAL && format != PaletteFormat::VGA && format != PaletteFormat::BSAVE &&
           format != PaletteFormat::PALETTE_DAT && format != PaletteFormat::LOOKUP_DAT;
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
    case PaletteFormat::PAINTNET: return "paintnet";
    case PaletteFormat::BSAVE: return "bsave";
    case PaletteFormat::ACO: return "aco";
    case PaletteFormat::ASE: return "ase";
    case PaletteFormat::SOC: return "soc";
    case PaletteFormat::TGA: return "tga";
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
    case PaletteFormat::PAINTNET: return "Paint.NET palette";
    case PaletteFormat::BSAVE: return "BASIC BSAVE of the mode-13h screen";
    case PaletteFormat::ACO: return "Photoshop colour swatches";
    case PaletteFormat::ASE: return "Adobe Swatch Exchange";
    case PaletteFormat::SOC: return "LibreOffice colour table";
    case PaletteFormat::TGA: return "colour-mapped TGA image";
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
    case PaletteFormat::PAINTNET: return "Paint.NET palette";
    case PaletteFormat::BSAVE: return "BSAVE";
    case PaletteFormat::ACO: return "ACO swatches";
    case PaletteFormat::ASE: return "ASE swatches";
    case PaletteFormat::SOC: return "LibreOffice colour table";
    case PaletteFormat::TGA: return "TGA";
    case PaletteFormat::WAD: return "WAD";
    case PaletteFormat::PLAYPAL: return "PLAYPAL";
    case PaletteFormat::PALETTE_DAT: return "PALETTE.DAT";
    case PaletteFormat::LOOKUP_DAT: return "LOOKUP.DAT";
    }
    return "?";
}

std::string formatNames(bool writableOnly) {
    std::string names;
    for (PaletteFormat format : ALL_FORMATS) {
        if (writableOnly && !isWritable(format)) continue;
        if (!names.empty()) names += ", ";
        names += formatName(format);
    }
    return names;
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

bool isPaletteSet(PaletteFormat format) {
    return format == PaletteFormat::WAD || format == PaletteFormat::PLAYPAL || format == PaletteFormat::PALETTE_DAT ||
           format == PaletteFormat::LOOKUP_DAT;
}
