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

enum class PaletteFormat {
    DACPAL, JASC, GPL, RIFF, ACT, VGA, HEX, PNG, PCX, BMP, ILBM, GIF,
    WAD, PLAYPAL, PALETTE_DAT, LOOKUP_DAT,  // several palettes, or one before tables (formats/palette_sets.h)
};
enum class ScaleRule { ROUND, REPLICATE, TIMES4 };

constexpr int PALETTE_ENTRIES = 256;
constexpr int PALETTE_COMPONENTS = PALETTE_ENTRIES * 3;

struct PaletteData {
    uint8_t rgb[PALETTE_ENTRIES][3] = {};  // 6-bit values; entries the file lacks are black
    int entries = 0;                       // how many entries the file held (0..256)
    PaletteFormat format = PaletteFormat::DACPAL;
    // 8-bit formats: the rule that gives back every component of the file
    // from its 6-bit value, or ROUND when none does.  ROUND for 6-bit formats.
    ScaleRule scale = ScaleRule::ROUND;
    // 8-bit formats: how many of the file's components (entries * 3 of them)
    // writing back with `scale` would not give back byte for byte, because
    // they had to be rounded to 6 bits.  0 when a rule matched.
    int roundedComponents = 0;
    std::string name;                      // GIMP palette name
    std::vector<std::string> colourNames;  // GIMP colour names, by entry ("" for none)
    std::vector<std::string> warnings;     // e.g. fewer than 256 entries
    // A file of several palettes (formats/palette_sets.h): which one this
    // is, counting from 0, and how many the file holds.
    int paletteIndex = 0;
    int palettes = 1;
};

struct FormatResult {
    bool ok = false;
    std::string error;     // "line N: ..." or "byte N: ..." when !ok
    int classicError = 0;  // the RuntimeErrorCode when the classic reading failed, else 0
};

// Recognises the format by the file's content and reads it.  A file the
// classic reader reads without error is the classic format unless it opens
// with another format's signature; when nothing matches, the result is the
// classic reader's error, with its code in classicError.
FormatResult readPalette(const uint8_t* data, size_t size, PaletteData& out);

// Whether a file of fileSize bytes that starts with head may be in another
// format than the classic one: a signature, the size of a raw or ACT
// palette, or a file small enough to lie wholly in head that is a hex list.
// False means the classic reading alone decides, so a caller can stream a
// classic file instead of holding it whole.
bool mayBeOtherFormat(const uint8_t* head, size_t headSize, uint64_t fileSize);

// The format a file's opening announces (PNG, RIFF, IFF, BMP, PCX, JASC-PAL,
// GIMP); false for none.
bool formatBySignature(const uint8_t* head, size_t headSize, PaletteFormat& format);

// Reads the bytes as this format, whatever they look like.
FormatResult readPaletteAs(PaletteFormat format, const uint8_t* data, size_t size, PaletteData& out);

// Encodes the palette.  `rule` scales the 6-bit components of 8-bit formats
// (the classic and VGA formats ignore it).  False, with the reason in
// `error`, for a format that cannot be written or a component above 63.
bool writePalette(const PaletteData& palette, PaletteFormat format, ScaleRule rule, std::vector<uint8_t>& out,
                  std::string& error);

bool isWritable(PaletteFormat format);   // everything but the images and the palette sets
bool isImage(PaletteFormat format);      // PNG, PCX, BMP, ILBM, GIF
bool isEightBit(PaletteFormat format);   // everything but DACPAL, VGA, PALETTE_DAT and LOOKUP_DAT

const char* formatName(PaletteFormat format);         // "dacpal", "jasc", ... as typed on a command line
const char* formatDescription(PaletteFormat format);  // "JASC-PAL (Paint Shop Pro)", ...
bool parseFormatName(const std::string& name, PaletteFormat& format);
const char* scaleRuleName(ScaleRule rule);  // "round", "replicate", "times4"
bool parseScaleRuleName(const std::string& name, ScaleRule& rule);

// One 6-bit component (0..63) as the rule writes it in 8 bits.
uint8_t scaleToEightBit(uint8_t value, ScaleRule rule);
// The 6-bit value nearest to an 8-bit component.
uint8_t nearestSixBit(uint8_t value);

// Entries (of the first palette.entries) equal to an earlier one: pairs of
// (entry, the first earlier entry with the same colour), in entry order.
std::vector<std::pair<int, int>> duplicateEntries(const PaletteData& palette);
