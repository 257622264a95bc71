// The table of formats: a row each, in the order of PaletteFormat.
#include "formats/format_table.h"

#include <filesystem>
#include <iterator>

#include "formats/exchange_formats.h"
#include "formats/palette_sets.h"

namespace {

// A file of palettes read as one palette: its first (index 0).
template <PaletteFormat SET>
FormatResult readFirstPalette(const uint8_t* data, size_t size, PaletteData& out) {
    // The set's format is a template argument because a table row holds a plain reader function
    // with no room for one; each set format thus gets its own function of the common shape. A
    // caller wanting a palette other than the first has to go to readPaletteSet itself.
    return readPaletteSet(SET, data, size, 0, out);
}

// A PNG of swatches needs only the scaled colours.
bool writeSwatchPng(const PaletteData&, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error) {
    // Drops the palette argument so that writePng, which has no use for it, fits the shape of the
    // write column.
    return writePng(rgb, out, error);
}

using enum ComponentBits;
using enum FormatKind;

// A row's position is its key, since formatInfo indexes with the enum's value: a new format needs
// its row at the same place as its enumerator. Rows marked writable have a write function and the
// others have null, so check isWritable before calling it. A writeBack is given just to the 8-bit
// rows of kind PALETTE; elsewhere it is null. The text column is false for dacpal although its
// files are text, so isTextFormat answers no for it. Extensions are spelt in lower case with their
// dot, as formatForExtension compares them.
constexpr FormatInfo FORMAT_TABLE[] = {
    {.format = PaletteFormat::DACPAL, .name = "dacpal", .label = "dacpal text palette",
     .description = "dacpal text palette", .extensions = {".pal"}, .bits = SIX, .kind = PALETTE, .writable = true,
     .capacity = PALETTE_ENTRIES, .text = false, .read = readClassic, .write = writeClassic, .writeBack = nullptr},
    {.format = PaletteFormat::JASC, .name = "jasc", .label = "JASC-PAL", .description = "JASC-PAL (Paint Shop Pro)",
     .extensions = {}, .bits = EIGHT, .kind = PALETTE, .writable = true, .capacity = PALETTE_ENTRIES, .text = true,
     .read = readJasc, .write = writeJasc, .writeBack = writeTextBack},
    {.format = PaletteFormat::GPL, .name = "gpl", .label = "GIMP palette", .description = "GIMP palette",
     .extensions = {".gpl"}, .bits = EIGHT, .kind = PALETTE, .writable = true, .capacity = PALETTE_ENTRIES,
     .text = true, .read = readGpl, .write = writeGpl, .writeBack = writeTextBack},
    {.format = PaletteFormat::RIFF, .name = "riff", .label = "RIFF palette", .description = "Microsoft RIFF palette",
     .extensions = {}, .bits = EIGHT, .kind = PALETTE, .writable = true, .capacity = PALETTE_ENTRIES, .text = false,
     .read = readRiff, .write = writeRiff, .writeBack = writeRiffBack},
    {.format = PaletteFormat::ACT, .name = "act", .label = "ACT palette", .description = "Adobe colour table",
     .extensions = {".act"}, .bits = EIGHT, .kind = PALETTE, .writable = true, .capacity = PALETTE_ENTRIES,
     .text = false, .read = readAct, .write = writeAct, .writeBack = writeActBack},
    // .vga as the MIME package names raw VGA
    {.format = PaletteFormat::VGA, .name = "vga", .label = "raw VGA palette", .description = "raw VGA palette, 6 bits",
     .extensions = {".vga"}, .bits = SIX, .kind = PALETTE, .writable = true, .capacity = PALETTE_ENTRIES,
     .text = false, .read = readVga, .write = writeVga, .writeBack = nullptr},
    {.format = PaletteFormat::HEX, .name = "hex", .label = "hex list", .description = "hex colour list",
     .extensions = {".hex"}, .bits = EIGHT, .kind = PALETTE, .writable = true, .capacity = PALETTE_ENTRIES,
     .text = true, .read = readHex, .write = writeHex, .writeBack = writeTextBack},
    {.format = PaletteFormat::PNG, .name = "png", .label = "PNG", .description = "indexed PNG image",
     .extensions = {".png"}, .bits = EIGHT, .kind = IMAGE, .writable = true, .capacity = PALETTE_ENTRIES,
     .text = false, .read = readPng, .write = writeSwatchPng, .writeBack = nullptr},
    {.format = PaletteFormat::PCX, .name = "pcx", .label = "PCX", .description = "PCX image",
     .extensions = {".pcx"}, .bits = EIGHT, .kind = IMAGE, .writable = false, .capacity = PALETTE_ENTRIES,
     .text = false, .read = readPcx, .write = nullptr, .writeBack = nullptr},
    {.format = PaletteFormat::BMP, .name = "bmp", .label = "BMP", .description = "BMP image",
     .extensions = {".bmp"}, .bits = EIGHT, .kind = IMAGE, .writable = false, .capacity = PALETTE_ENTRIES,
     .text = false, .read = readBmp, .write = nullptr, .writeBack = nullptr},
    {.format = PaletteFormat::ILBM, .name = "ilbm", .label = "IFF", .description = "IFF ILBM/PBM image",
     .extensions = {".lbm", ".ilbm", ".iff"}, .bits = EIGHT, .kind = IMAGE, .writable = false,
     .capacity = PALETTE_ENTRIES, .text = false, .read = readIlbm, .write = nullptr, .writeBack = nullptr},
    {.format = PaletteFormat::GIF, .name = "gif", .label = "GIF", .description = "GIF image", .extensions = {},
     .bits = EIGHT, .kind = IMAGE, .writable = false, .capacity = PALETTE_ENTRIES, .text = false, .read = readGif,
     .write = nullptr, .writeBack = nullptr},
    {.format = PaletteFormat::PILLOW, .name = "pillow", .label = "Pillow palette",
     .description = "Pillow text palette", .extensions = {}, .bits = EIGHT, .kind = PALETTE, .writable = true,
     .capacity = PALETTE_ENTRIES, .text = true, .read = readPillow, .write = writePillow,
     .writeBack = writeTextBack},
    {.format = PaletteFormat::PAINTNET, .name = "paintnet", .label = "Paint.NET palette",
     .description = "Paint.NET palette", .extensions = {}, .bits = EIGHT, .kind = PALETTE, .writable = true,
     .capacity = PAINT_NET_COLOURS, .text = true, .read = readPaintNet, .write = writePaintNet,
     .writeBack = writeTextBack},
    {.format = PaletteFormat::BSAVE, .name = "bsave", .label = "BSAVE",
     .description = "BASIC BSAVE of the mode-13h screen", .extensions = {}, .bits = SIX, .kind = IMAGE,
     .writable = false, .capacity = PALETTE_ENTRIES, .text = false, .read = readBsave, .write = nullptr,
     .writeBack = nullptr},
    {.format = PaletteFormat::WAD, .name = "wad", .label = "WAD", .description = "Doom WAD", .extensions = {},
     .bits = EIGHT, .kind = SET, .writable = false, .capacity = PALETTE_ENTRIES, .text = false,
     .read = readFirstPalette<PaletteFormat::WAD>, .write = nullptr, .writeBack = nullptr},
    {.format = PaletteFormat::PLAYPAL, .name = "playpal", .label = "PLAYPAL", .description = "Doom PLAYPAL",
     .extensions = {}, .bits = EIGHT, .kind = SET, .writable = false, .capacity = PALETTE_ENTRIES, .text = false,
     .read = readFirstPalette<PaletteFormat::PLAYPAL>, .write = nullptr, .writeBack = nullptr},
    {.format = PaletteFormat::PALETTE_DAT, .name = "palette-dat", .label = "PALETTE.DAT",
     .description = "Build PALETTE.DAT", .extensions = {}, .bits = SIX, .kind = SET, .writable = false,
     .capacity = PALETTE_ENTRIES, .text = false, .read = readFirstPalette<PaletteFormat::PALETTE_DAT>,
     .write = nullptr, .writeBack = nullptr},
    {.format = PaletteFormat::LOOKUP_DAT, .name = "lookup-dat", .label = "LOOKUP.DAT",
     .description = "Build LOOKUP.DAT", .extensions = {}, .bits = SIX, .kind = SET, .writable = false,
     .capacity = PALETTE_ENTRIES, .text = false, .read = readFirstPalette<PaletteFormat::LOOKUP_DAT>,
     .write = nullptr, .writeBack = nullptr},
    {.format = PaletteFormat::ACO, .name = "aco", .label = "ACO swatches", .description = "Photoshop colour swatches",
     .extensions = {".aco"}, .bits = EIGHT, .kind = PALETTE, .writable = true, .capacity = PALETTE_ENTRIES,
     .text = false, .read = readAco, .write = writeAco, .writeBack = writeAcoBack},
    {.format = PaletteFormat::ASE, .name = "ase", .label = "ASE swatches", .description = "Adobe Swatch Exchange",
     .extensions = {".ase"}, .bits = EIGHT, .kind = PALETTE, .writable = true, .capacity = PALETTE_ENTRIES,
     .text = false, .read = readAse, .write = writeAse, .writeBack = writeAseBack},
    {.format = PaletteFormat::SOC, .name = "soc", .label = "LibreOffice colour table",
     .description = "LibreOffice colour table", .extensions = {".soc"}, .bits = EIGHT, .kind = PALETTE,
     .writable = true, .capacity = PALETTE_ENTRIES, .text = true, .read = readSoc, .write = writeSoc,
     .writeBack = writeSocBack},
    {.format = PaletteFormat::TGA, .name = "tga", .label = "TGA", .description = "colour-mapped TGA image",
     .extensions = {".tga"}, .bits = EIGHT, .kind = IMAGE, .writable = false, .capacity = PALETTE_ENTRIES,
     .text = false, .read = readTga, .write = nullptr, .writeBack = nullptr},
};

// What the compiler can hold the rows to: one a format, in the enum's
// order, every column given.  (Whether a function is there it cannot tell
// in every build; tests/format_table_test.cpp checks those columns.)
constexpr bool rowsAreWhole() {
    // Runs at compile time through the static_assert below, so a bad row stops the build instead
    // of giving a wrong answer at run time. It visits only the rows that exist and can't notice
    // one missing from the end.
    for (size_t at = 0; at < std::size(FORMAT_TABLE); ++at) {
        const FormatInfo& row = FORMAT_TABLE[at];
        // Two swapped rows would otherwise compile, and formatInfo would hand out the name, reader
        // and writer of the wrong format.
        if (row.format != static_cast<PaletteFormat>(at)) return false;
        // The name functions return these pointers as they are, and formatNames and
        // parseFormatName use name as a string, where null is not allowed.
        if (row.name == nullptr || row.label == nullptr || row.description == nullptr) return false;
        if (row.bits != SIX && row.bits != EIGHT) return false;
        if (row.kind != PALETTE && row.kind != IMAGE && row.kind != SET) return false;
        // A palette never holds more than PALETTE_ENTRIES colours, so a format may take fewer but
        // not more; this also holds PAINT_NET_COLOURS to that limit.
        if (row.capacity < 1 || row.capacity > PALETTE_ENTRIES) return false;
    }
    return true;
}
// Catches what rowsAreWhole can't: with the last row, TGA, left out, all the others would still be
// in their places and pass.
static_assert(std::size(FORMAT_TABLE) == FORMAT_COUNT, "a row for every PaletteFormat");
// Together with the row count this makes the index in formatInfo valid for every enumerator.
static_assert(rowsAreWhole(), "each row in its format's place, with every column");

}  // namespace

// The span points at the table itself, not at a copy. The table is a constant with static
// lifetime, so the span and the references from formatInfo stay valid for the whole run.
std::span<const FormatInfo> formatTable() { return FORMAT_TABLE; }

// There is no range check: the value must be an enumerator, not a number cast from file data or
// user input.
const FormatInfo& formatInfo(PaletteFormat format) { return FORMAT_TABLE[static_cast<size_t>(format)]; }

bool formatForExtension(const std::string& path, PaletteFormat& format) {
    // Only the part from the last dot of the file name counts, so "sky.old.ACT" gives ".ACT". A
    // name that is nothing but a leading dot and letters, such as ".pal", has no extension at all.
    // The file is not opened, so the answer tells nothing about its contents.
    std::string extension = std::filesystem::path(path).extension().string();
    // Lowers the ASCII letters alone, whatever the locale, so "SKY.PAL" matches ".pal" and other
    // characters are compared as they are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Leaves before the search, with format untouched, as it also is when no row matches.
    if (extension.empty()) return false;
    // Rows are tried in table order and the first match wins. No extension is listed twice at
    // present; if one were, the earlier row would take it. Rows with an empty list, such as JASC
    // and RIFF, can't be reached here, so ".pal" gives DACPAL. The null test has to come first,
    // because unused places in a row's list are null and a string must not be compared with a null
    // pointer.
    for (const FormatInfo& row : FORMAT_TABLE)
        for (const char* candidate : row.extensions)
            if (candidate != nullptr && extension == candidate) {
                format = row.format;
                return true;
            }
    // An unlisted extension ends here: "PALETTE.DAT" becomes ".dat", which no row has, even though
    // a format carries that file's name as its label.
    return false;
}
