#pragma once
// Palette files of other programs, read from and written to plain bytes, so
// the editor, dacpal-convert, the tests and the fuzzer share one code path
// and none of it needs a disk.
//
// A palette is always the DAC's 256 entries of 6-bit components.  Formats
// that store 8-bit components are scaled on the way out by a ScaleRule, and
// on the way in the rule that made the file is recognised, so a palette that
// came from 6-bit values goes back to exactly the same bytes.
//
// Error texts start with where the fault is, "line 7: ..." (lines count from
// 1) or "byte 22: ..." (bytes count from 0), so a caller can print
// "NAME: line 7: ...".
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "errors/runtime_errors.h"
#include "filebytes/text_lines.h"

enum class PaletteFormat {
    DACPAL, JASC, GPL, RIFF, ACT, VGA, HEX, PNG, PCX, BMP, ILBM, GIF, PILLOW, PAINTNET, BSAVE,
    WAD, PLAYPAL, PALETTE_DAT, LOOKUP_DAT,  // several palettes, or one before tables (formats/palette_sets.h)
    ACO, ASE, SOC, TGA,  // other programs' swatches and a Targa picture's colour map (formats/exchange_formats.h)
};
// Each format has its row in formats/format_table.cpp, in this order.
constexpr size_t FORMAT_COUNT = static_cast<size_t>(PaletteFormat::TGA) + 1;  // the last one
enum class ScaleRule { ROUND, REPLICATE, TIMES4 };

constexpr int PALETTE_ENTRIES = 256;
constexpr int PALETTE_COMPONENTS = PALETTE_ENTRIES * 3;
constexpr int PAINT_NET_COLOURS = 96;  // every Paint.NET palette's, however many it lists

// A stretch of PaletteData::original.
struct TextSpan {
    size_t start = 0;
    size_t length = 0;
};

// Where a save finds what it patches in the original file.  Text formats:
// each entry's line (its text without the line end; length SIZE_MAX for an
// entry a Pillow file does not list) and where lines for entries past the
// file's count go.  Binary formats: where the colour table starts.
struct OriginalLayout {
    std::vector<TextSpan> entryLines;  // the first 256 entries the file holds
    size_t appendAt = 0;               // new lines go here,
    bool appendAfterLineEnd = true;    // each followed by lineEnd; else each preceded by it
    std::string lineEnd = "\n";        // the line end of the file's last colour line (or its first)
    TextSpan count;                    // JASC: the count's digits
    bool upperCaseHex = false;         // a hex list's letters, where a line has none of its own
    bool hexHash = false;              // a hex list's last line begins with '#'
    int columns = 3;                   // JASC, Pillow: the numbers after the index on the last colour line
    size_t table = 0;                  // RIFF: the first entry's offset
};

// A palette's colours, whatever file they came from: what the DAC shows
// and what the tables, the pictures and the surgery work on.
struct Palette {
    uint8_t rgb[PALETTE_ENTRIES][3] = {};  // 6-bit values; entries the file lacks are black
    int entries = 0;                       // how many entries were read (0..256)
    // The file's own 8-bit values, entry by entry, when storesEightBits:
    // what the engines' tables start from and what another 8-bit format is
    // given exactly.
    uint8_t eightBit[PALETTE_ENTRIES][3] = {};
    bool storesEightBits = false;
    std::string name;                      // GIMP palette name
    std::vector<std::string> colourNames;  // GIMP colour names, by entry ("" for none)
};

// Where a palette came from: what a save needs to write the file back as
// it came, with only the edited entries changed, and what --info tells.
struct PaletteOrigin {
    PaletteFormat format = PaletteFormat::DACPAL;
    int fileEntries = 0;  // how many entries the file holds, past 256 too
    // 8-bit formats: the rule that gives back every component of the file
    // from its 6-bit value, or ROUND when none does.  ROUND for 6-bit formats.
    ScaleRule scale = ScaleRule::ROUND;
    // 8-bit formats: how many of the file's components (entries * 3 of them)
    // writing back with `scale` would not give back byte for byte, because
    // they had to be rounded to 6 bits.  0 when a rule matched.
    int roundedComponents = 0;
    std::vector<std::string> warnings;  // e.g. fewer than 256 entries
    // Swatches of the file no entry holds, by colour model ("1 CMYK, 2 Lab";
    // formats/exchange_formats.h); empty when it has none.
    std::string leftOut;
    // The file's bytes (a text file's text, in UTF-8 after any byte order
    // mark), each entry as read in 6 bits, and where the entries are.
    // Empty for the classic and raw VGA formats, which are written afresh,
    // and for images.
    std::vector<uint8_t> original;
    TextEncoding encoding = TextEncoding::PLAIN;
    uint8_t readRgb[PALETTE_ENTRIES][3] = {};
    OriginalLayout layout;
    // A file of several palettes (formats/palette_sets.h): which one this
    // is, counting from 0, and how many the file holds.
    int paletteIndex = 0;
    int palettes = 1;
};

// A palette as read: its colours and their origin.  What needs only the
// colours takes a Palette.
struct PaletteData : Palette, PaletteOrigin {};

// Why a reading failed, where callers answer the kinds differently: a
// palette number the file does not have is the user's asking, not the file.
enum class FormatFailure : uint8_t { CONTENT, NO_SUCH_PALETTE };

struct FormatResult {
    bool ok = false;
    std::string error;     // "line N: ..." or "byte N: ..." when !ok
    RuntimeErrorCode classicError = ERR_NONE;  // the classic reading's error, when that reading failed
    FormatFailure failure = FormatFailure::CONTENT;  // when !ok
};

// Recognises the format by the file's first bytes (formats/format_detection.h)
// and reads it.  A recognised format's error names it ("JASC-PAL, line 4:
// ..."); a file of no format is refused ("not a palette file of any known
// format (XML)"); a classic file's error is the classic reader's, with its
// code in classicError.
FormatResult readPalette(const uint8_t* data, size_t size, PaletteData& out);

// Reads the bytes as this format, whatever they look like.
FormatResult readPaletteAs(PaletteFormat format, const uint8_t* data, size_t size, PaletteData& out);

// Encodes the palette afresh: all 256 entries.  `rule` scales the 6-bit
// components of 8-bit formats (the classic and VGA formats ignore it).
// False, with the reason in `error`, for a format that cannot be written or
// a component above 63.
bool writePalette(const PaletteData& palette, PaletteFormat format, ScaleRule rule, std::vector<uint8_t>& out,
                  std::string& error);

// Encodes the palette afresh as writePalette does with the rule it was read
// with, but where both the file it came from and `format` hold 8-bit
// components, with the file's own 8-bit values: nothing between two 8-bit
// formats goes through the DAC's 6 bits.  A 6-bit end scales or rounds as
// writePalette does.
bool writePaletteEightBit(const PaletteData& palette, PaletteFormat format, std::vector<uint8_t>& out,
                          std::string& error);
// Whether writePaletteEightBit carries the file's 8-bit values into format.
bool carriesEightBit(const PaletteData& palette, PaletteFormat format);
// The warning of a read that rounded 8-bit components to 6 bits, which
// means nothing where the 8-bit values are carried.
bool isRoundingWarning(const std::string& warning);

// Writes a palette read from a file back in its format: the original with
// the entries whose colour differs from the one read written anew (with
// palette.scale), the rest byte for byte, and entries past the file's count
// added only up to the last one that is not black.  A palette with no
// original (the classic and VGA formats, PNG) is written afresh.
bool writePaletteBack(const PaletteData& palette, std::vector<uint8_t>& out, std::string& error);
// How many of the file's components that no scale rule explains a write
// back keeps (their entry unedited) and how many it rounds (edited).
void countFinerComponents(const PaletteData& palette, int& kept, int& rounded);

// What each format is, as its row in formats/format_table.cpp says.
// The entries a format holds: 96 for a Paint.NET palette, 256 for the others.
int formatCapacity(PaletteFormat format);
// How many entries, not black, a write of the palette in the format leaves
// out, and `which` they are ("entries 96-255 are left out: a Paint.NET
// palette holds 96 colours"); 0 and "" when it holds every one.
int entriesLeftOut(const PaletteData& palette, PaletteFormat format, std::string& which);

bool isWritable(PaletteFormat format);    // written afresh: not the images but PNG, nor the palette sets
bool isImage(PaletteFormat format);       // a picture with its palette: PNG, PCX, BMP, ILBM, GIF, BSAVE, TGA
bool isPaletteSet(PaletteFormat format);  // WAD, PLAYPAL, PALETTE_DAT, LOOKUP_DAT
bool isEightBit(PaletteFormat format);    // its file stores 8-bit components
bool isTextFormat(PaletteFormat format);  // its file is text: JASC, GPL, hex lists, Pillow, Paint.NET, .soc

const char* formatName(PaletteFormat format);         // "dacpal", "jasc", ... as typed on a command line
const char* formatDescription(PaletteFormat format);  // "JASC-PAL (Paint Shop Pro)", ...
const char* formatLabel(PaletteFormat format);        // "JASC-PAL", as an error names the format
bool parseFormatName(const std::string& name, PaletteFormat& format);
// Every format's name, or only those written, as a list: "dacpal, jasc, gpl, ...".
std::string formatNames(bool writableOnly);
// The format a file name's extension (any case) chooses for an output:
// .pal dacpal, .gpl, .act, .hex, .vga, .png, .aco, .ase, .soc, .pcx, .bmp,
// .lbm .ilbm .iff, .tga;
// false for any other.  Whether the format is written is the caller's
// question (--apply writes a .pcx picture; a palette is not written as one).
bool formatForExtension(const std::string& path, PaletteFormat& format);
const char* scaleRuleName(ScaleRule rule);  // "round", "replicate", "times4"
bool parseScaleRuleName(const std::string& name, ScaleRule& rule);

// One 6-bit component (0..63) as the rule writes it in 8 bits.
uint8_t scaleToEightBit(uint8_t value, ScaleRule rule);
// The 6-bit value nearest to an 8-bit component.
uint8_t nearestSixBit(uint8_t value);

// Entries (of the first palette.entries) equal to an earlier one: pairs of
// (entry, the first earlier entry with the same colour), in entry order.
std::vector<std::pair<int, int>> duplicateEntries(const PaletteData& palette);
