#pragma once
// The palette formats other programs exchange swatches in: Photoshop's
// colour swatches (.aco), Adobe Swatch Exchange (.ase), LibreOffice's colour
// tables (.soc), and the colour map of a colour-mapped Targa picture (.tga).
// Bytes in, palette out, and back; their rows in formats/format_table.cpp,
// the detection and the TGA picture reader call them.
//
// .aco and .ase hold swatches of several colour models.  RGB swatches are
// entries; HSB (.aco) and grey (both) are converted, as the formats define
// them; the rest (CMYK, Lab and the colour books), which need a colour
// profile to become RGB, are left out of the palette, and a warning counts
// them.  A write back keeps their bytes, and the entries are the swatches
// taken, in the file's order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/format_readers.h"
#include "formats/tga_layout.h"

FormatResult readAco(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readAse(const uint8_t* data, size_t size, PaletteData& out);
// A .soc's text, after any byte order mark, in UTF-8.
FormatResult readSoc(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readTga(const uint8_t* data, size_t size, PaletteData& out);

// Written afresh: all 256 entries, named by palette.colourNames ("Untitled"
// where an entry has none).  .aco: a version 1 section and then the same
// colours with their names in version 2, as Photoshop writes them.  .ase:
// RGB swatches of 32-bit floats, in no group.
// Of the table's shape (formats/format_table.h); they do not fail.
bool writeAco(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);
bool writeAse(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);
bool writeSoc(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);

// The file's bytes (a .soc's text) with the entries marked in `changed`
// written anew and entries from the file's count up to `count` added, as
// writeTextBack does for the text formats.
void writeAcoBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                  int count, std::vector<uint8_t>& out);
void writeAseBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                  int count, std::vector<uint8_t>& out);
void writeSocBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                  int count, std::vector<uint8_t>& out);

// The palette's name for an entry, "Untitled" where it has none, as valid
// UTF-8 without NULs (a GIMP name may hold any bytes), so the name a writer
// stores reads back as the same text.
std::string swatchName(const PaletteData& palette, int entry);

// A stretch of the original replaced by new bytes (length 0: inserted).
struct ByteEdit {
    size_t start = 0, length = 0;
    std::vector<uint8_t> bytes;
};
// The original with the edits made; they may not overlap.
std::vector<uint8_t> applyByteEdits(const std::vector<uint8_t>& original, std::vector<ByteEdit> edits);

// Detection by the first bytes (head) and the file's size.
bool looksLikeAco(const uint8_t* head, size_t size, uint64_t fileSize);
bool looksLikeAse(const uint8_t* head, size_t size);
// Text that opens (after its prolog: declaration, comments, processing
// instructions) with a root element whose local name is color-table.
bool looksLikeSoc(const uint8_t* text, size_t size);
bool looksLikeTga(const uint8_t* head, size_t size, uint64_t fileSize);
