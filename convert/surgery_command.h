#pragma once
// dacpal-convert's palette surgery: --swap, --move, --sort, --reverse,
// --merge-duplicates and --drop-unused reorder a palette's entries, and
// every picture given with --picture (an indexed picture, or a whole Doom
// WAD) is remapped by the same map, so it looks as it did.  Messages go to
// standard error, named as the converter names them.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "convert/distinct_files.h"
#include "formats/palette_formats.h"
#include "surgery/entry_surgery.h"

enum class SurgeryKind : uint8_t { SWAP, MOVE, SORT, REVERSE, MERGE, DROP_UNUSED };

struct SurgeryRequest {
    SurgeryKind kind = SurgeryKind::SWAP;
    int a = 0, b = 0;    // --swap A:B, --move A:B
    EntryRange range;    // --sort's, --reverse's; all entries for the others
    SortKey key = SortKey::LIGHTNESS;
    std::vector<std::pair<std::string, std::string>> pictures;  // PICTURE, OUT
    bool info = false;   // print the map and each picture's entries
};

// "--swap" and the rest, from an option's text and value; false with the
// reason for a usage error.
bool parseSurgery(const std::string& option, const char* value, SurgeryRequest& request, std::string& error);

// Reads every picture (all before anything is written), works out the map
// from the palette (and, for --drop-unused, the pictures' pixels), writes
// each picture's OUT, then hands the palette, its entries moved, to
// `writePalette`.  No OUT is an input or another OUT.  The exit status: 0,
// 1 (a file could not be read or written), 2 (bad usage).
// eightBit: the palette's own 8-bit values colour the pictures, rather
// than its 6-bit ones by `rule`.
int runSurgery(const SurgeryRequest& request, PaletteData& palette, ScaleRule rule, bool eightBit,
               const std::vector<CommandInput>& paletteFiles,
               const std::function<int(const PaletteData&, const std::vector<CommandInput>&)>& writePalette);

// The entries a picture's pixels use and those it leaves unused, for --info.
std::string pictureEntryUse(const uint8_t* pixels, size_t count);

// Moves a palette's entries by the map: colours, the 8-bit values read and
// the colour names go with their entries.
void permutePaletteData(PaletteData& palette, const EntryMap& map);
