#pragma once
// Files that hold several palettes one after another, or a palette with an
// engine's tables after it, where games keep them:
//
// - Doom's PLAYPAL: 768-byte palettes of 8-bit components, 14 in Doom and
//   Heretic, 28 in Hexen;
// - a Doom WAD ("IWAD" or "PWAD", a lump count and a directory offset, then
//   16-byte directory entries: offset, size, an 8-byte name), whose last
//   lump named PLAYPAL is the one the engines use;
// - Build's PALETTE.DAT: a 6-bit palette, a shade count (int16), the shade
//   tables (256 bytes each) and a 65,536-byte translucency table, then
//   anything, which is kept;
// - Build's LOOKUP.DAT: a count byte, that many swap tables (an index byte
//   and 256 bytes each), then five alternate 6-bit palettes.
//
// One palette of such a file is read (its index counts from 0; LOOKUP.DAT's
// alternates are its palettes), and writing one back changes only its 768
// bytes.  A file is taken only when every part of its layout checks: a WAD
// directory that points outside the file, lumps whose bytes overlap, or a
// PLAYPAL that is not whole palettes is an error, so nothing is ever
// written into a file whose layout is not understood.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/format_detection.h"
#include "formats/palette_formats.h"

constexpr size_t WAD_HEADER_SIZE = 12;
constexpr size_t WAD_ENTRY_SIZE = 16;
constexpr size_t BUILD_TRANSLUCENCY_SIZE = 256 * 256;
constexpr size_t BUILD_SHADE_COUNT_OFFSET = PALETTE_COMPONENTS;
constexpr int LOOKUP_ALTERNATE_PALETTES = 5;

// Where everything of such a file is; offsets are bytes from the start.
struct PaletteSet {
    PaletteFormat format = PaletteFormat::PLAYPAL;
    std::vector<size_t> palettes;  // where each palette starts
    // A WAD
    bool iwad = false;
    size_t lumps = 0;
    size_t directory = 0;                // where the directory starts
    size_t playpal = 0, playpalSize = 0; // the lump used
    int playpalEntry = 0;                // its directory entry
    // PALETTE.DAT
    int shades = 0;
    size_t translucency = 0;  // where the translucency table starts
    size_t after = 0;         // bytes after it, kept as they are
    // LOOKUP.DAT: each swap table's index byte, in file order
    std::vector<uint8_t> swapIndices;
};


// A WAD's opening; false for anything else.
bool paletteSetBySignature(const uint8_t* head, size_t headSize, PaletteFormat& format);
// PLAYPAL, PALETTE.DAT and LOOKUP.DAT, which have no signature, told by
// their size and their first bytes (head: all of them when fileSize <=
// headSize), for a file of bytes that is no other format: a PLAYPAL is 2
// to 256 whole palettes, a LOOKUP.DAT exactly the size its count byte gives
// (with 6-bit palettes, where the head holds them), a PALETTE.DAT a 6-bit
// palette and a shade count (also one that does not fit, so that its error
// is given).  None of them opens with 768 bytes of text.
bool paletteSetByContent(const uint8_t* head, size_t headSize, uint64_t fileSize, PaletteFormat& format);

// The file's layout, every part of it checked; errors "byte N: ...".
FormatResult findPaletteSet(PaletteFormat format, const uint8_t* data, size_t size, PaletteSet& set);
// Palette `index` of the file: its layout checked, the palette read as the
// other formats read theirs (8-bit ones with their scale rule found), with
// paletteIndex and palettes set.  An index the file lacks gives an error
// that starts "palette N:", of the kind NO_SUCH_PALETTE (isIndexError).
FormatResult readPaletteSet(PaletteFormat format, const uint8_t* data, size_t size, int index, PaletteData& out);

// readPalette, readPaletteAs and readDetected for palette `index`: of a
// file that holds several, that one; any other file has only palette 0.
FormatResult readPaletteAt(const uint8_t* data, size_t size, int index, PaletteData& out);
FormatResult readPaletteAsAt(PaletteFormat format, const uint8_t* data, size_t size, int index, PaletteData& out);
FormatResult readDetectedAt(const Detection& detection, const uint8_t* data, size_t size, int index,
                            PaletteData& out);
// "palette 20: the file holds 14 palettes, 0 to 13"
FormatResult indexOutOfRange(int index, int palettes);
bool isIndexError(const FormatResult& result);

// Writes `palette` over palette `index` of the file's bytes, laid out as
// `set` says, with palette.scale for 8-bit components: a component whose
// value is the one `asRead` holds keeps the byte it has, so a palette that
// was rounded to 6 bits changes only where it was edited.  False, with the
// reason, for an index the set lacks or a component above 63.
bool writeIntoPaletteSet(std::vector<uint8_t>& file, const PaletteSet& set, int index, const PaletteData& palette,
                         const PaletteData& asRead, std::string& error);

// "Doom WAD (IWAD), PLAYPAL lump at byte 1234: 14 palettes of 768 bytes",
// then a line for each part ("palette 0: byte 1234", ...), for --info.
std::string describePaletteSet(const PaletteSet& set);
std::vector<std::string> paletteSetParts(const PaletteSet& set);
