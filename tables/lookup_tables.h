#pragma once
// The lookup tables DOS-era engines derive from their palette: light
// levels and translucency.  Each maps colours to palette entries by the
// nearest colour (tables/colour_search.h).
//
// Every colour a table looks up is an 8-bit sRGB colour: a colour is
// darkened, brightened or mixed in linear light, then brought back to
// sRGB and rounded to 8 bits, as the screen would show it.
//
// Excluded entries are never the answer of a search.  The rows that are
// the palette itself (colormap row 0, quake-colormap row 32, build shade
// 0, tranmap [a][a]) map every entry to itself, excluded or not, and so
// does every row for Quake's fullbright entries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/palette_formats.h"
#include "tables/colour_search.h"

enum class TableKind { COLORMAP, TRANMAP, BUILD_SHADES, QUAKE_COLORMAP };

struct TableRequest {
    TableKind kind = TableKind::COLORMAP;
    float opacity = 0.5f;  // tranmap: how much of the row's colour
    int shades = 32;       // build-shades
    int fullbrights = 32;  // quake-colormap: the last entries, never darkened
    EntrySet excluded;
};

constexpr int COLORMAP_ROWS = 34;
constexpr int COLORMAP_LIGHT_ROWS = 32;
constexpr int QUAKE_ROWS = 64;
constexpr int MAX_BUILD_SHADES = 256;
constexpr size_t TRANMAP_SIZE = PALETTE_ENTRIES * PALETTE_ENTRIES;
constexpr size_t COLORMAP_SIZE = COLORMAP_ROWS * PALETTE_ENTRIES;
constexpr size_t QUAKE_COLORMAP_SIZE = QUAKE_ROWS * PALETTE_ENTRIES + 1;
// A Build PALETTE.DAT without its shade tables: the palette, the count, the translucency table.
constexpr size_t BUILD_FIXED_SIZE = PALETTE_COMPONENTS + 2 + TRANMAP_SIZE;

// TABLE as the command line gives it: colormap, tranmap[:OPACITY],
// build-shades[:N], quake-colormap[:FULLBRIGHTS].  Sets the kind and its
// value, nothing else; false with the reason.
bool parseTableKind(const std::string& text, TableRequest& request, std::string& error);
// LOW-HIGH or N, entries 0..255, added to request.excluded; false with the reason.
bool parseExclusion(const std::string& text, TableRequest& request, std::string& error);
// The entries the table's searches may give: all but the excluded ones
// and Quake's fullbrights.  None left is a usage error, said in error.
EntrySet searchCandidates(const TableRequest& request, std::string* error = nullptr);

std::vector<uint8_t> makeColormap(const PaletteData& palette, const EntrySet& excluded,
                                  SearchMethod method = SearchMethod::FAST);
std::vector<uint8_t> makeTranmap(const PaletteData& palette, float opacity, const EntrySet& excluded,
                                 SearchMethod method = SearchMethod::FAST);
std::vector<uint8_t> makeBuildPaletteDat(const PaletteData& palette, int shades, const EntrySet& excluded,
                                         SearchMethod method = SearchMethod::FAST);
std::vector<uint8_t> makeQuakeColormap(const PaletteData& palette, int fullbrights, const EntrySet& excluded,
                                       SearchMethod method = SearchMethod::FAST);
// The table the request names.  The request must leave a candidate.
std::vector<uint8_t> makeTable(const TableRequest& request, const PaletteData& palette,
                               SearchMethod method = SearchMethod::FAST);

// What a file of these bytes is, when its size says it is one of the
// tables ("COLORMAP: 34 rows of 256", ...); false for anything else.
bool describeTable(const uint8_t* data, size_t size, std::string& description);
