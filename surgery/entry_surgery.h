#pragma once
// Palette surgery that keeps the art: entries are swapped, moved, sorted,
// reversed or merged, and the pictures' indices follow them, so every pixel
// shows the colour it showed before.
//
// Each operation gives an EntryMap, old entry -> new entry.  The palette
// becomes permutePalette(old, map) and every pixel p becomes map[p].  All
// operations but a merge give a permutation; a merge sends duplicates to
// the first entry of their colour, and the freed entries keep their colour
// but no pixel uses them any more.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/palette_formats.h"

using EntryMap = std::array<uint8_t, PALETTE_ENTRIES>;
using EntryCounts = std::array<uint64_t, PALETTE_ENTRIES>;  // pixels an entry
using PaletteColours = uint8_t[PALETTE_ENTRIES][3];          // 6-bit values

struct EntryRange {
    int low = 0, high = PALETTE_ENTRIES - 1;  // both included, low <= high
};

enum class SortKey : uint8_t {
    LIGHTNESS,  // OKLab L, darkest first
    HUE,        // OKLab hue angle from red round; greys first, by lightness
};

EntryMap identityMap();
bool isIdentity(const EntryMap& map);
bool isPermutation(const EntryMap& map);
// The map back; only for a permutation.
EntryMap inverseMap(const EntryMap& map);
// `first` then `second`.
EntryMap composeMaps(const EntryMap& first, const EntryMap& second);

EntryMap swapEntries(int a, int b);
// Entry `from` goes to `to`'s place; the ones between shift by one toward
// `from`'s old place.
EntryMap moveEntry(int from, int to);
EntryMap reverseRange(EntryRange range);
// A stable sort: entries of equal key keep their order.
EntryMap sortRange(const PaletteColours& rgb, EntryRange range, SortKey key);
// Each colour of the range that an earlier entry of the range has too goes
// to that first entry.  The identity when there are no duplicates.
EntryMap mergeDuplicates(const PaletteColours& rgb, EntryRange range);
// The used entries of the range first, in their order, then the unused.
EntryMap unusedToEnd(const EntryCounts& used, EntryRange range);

// out[map[i]] = in[i]; an entry that nothing maps to (a merge freed it)
// keeps its own colour.  `in` and `out` may not be the same array.
void permutePalette(const PaletteColours& in, const EntryMap& map, PaletteColours& out);
void remapPixels(uint8_t* pixels, size_t count, const EntryMap& map);
void countEntries(const uint8_t* pixels, size_t count, EntryCounts& counts);

// "LOW-HIGH" or "N" (0..255), for the command line's ranges.
bool parseEntryRange(const std::string& text, EntryRange& range);
// "A:B", two entries.
bool parseEntryPair(const std::string& text, int& a, int& b);
// "lightness" or "hue", then an optional ":LOW-HIGH".
bool parseSortRequest(const std::string& text, SortKey& key, EntryRange& range);

// "0->3 3->0" for the entries that move, "none" when none does; merged
// entries as "5->2".  For --info.
std::string describeMap(const EntryMap& map);
// "used: 0-15 20 31 (18 entries); unused: 16-19 21-30 32-255" for --info.
std::string describeUse(const EntryCounts& counts);
