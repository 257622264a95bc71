#pragma once
// dacpal-convert --make-palette: a palette fitted to pictures
// (quantize/palette_fitting.h), written in OUTPUT's format, and with
// --remap DIR each picture remapped to it in the same run.  Messages go to
// standard error, named as the converter names them.
#include <functional>
#include <string>
#include <vector>

#include "convert/distinct_files.h"
#include "formats/palette_formats.h"
#include "tables/colour_search.h"
#include "tables/remap.h"

// --keep PALETTE:LOW-HIGH: entries copied from PALETTE as they are.
struct KeptRange {
    std::string palette;
    int low = 0, high = 0;
};

struct MakePaletteRequest {
    int entries = PALETTE_ENTRIES;  // N
    std::vector<KeptRange> kept;
    EntrySet excluded;
    bool remap = false;
    std::string remapDirectory;
    Dither dither = Dither::NONE;
    bool info = false;  // each picture's distances to standard output
};

// The N of --make-palette [N]: a whole number 2..256; false with the reason.
bool parsePaletteSize(const std::string& text, int& entries, std::string& error);
// --keep's PALETTE:LOW-HIGH (or PALETTE:N); false with the reason.
bool parseKeptRange(const std::string& text, KeptRange& range, std::string& error);

// Reads a palette file as the converter reads its input and tells which
// file it opened; 0, or the exit status after saying why on standard error
// (1, or 2 for an --index the file lacks).
using KeptPaletteReader = std::function<int(CommandInput& input, PaletteData& palette)>;

// --make-palette: files holds the pictures and then OUTPUT, whose format
// the caller has chosen (writable, a single palette).  Returns the exit
// status (0; 1 a file that could not be read or written, or an output that
// is one of the inputs; 2 bad usage), having said why on standard error.
// OUTPUT is replaced whole or left alone, and so is each remapped picture.
int makePaletteFiles(const std::vector<std::string>& files, PaletteFormat outputFormat,
                     const MakePaletteRequest& request, const KeptPaletteReader& readKeptPalette);
