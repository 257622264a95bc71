#pragma once
// The lookup tables DOS-era engines derive from their palette: light
// levels, fog and translucency.
//
// By default each table follows its engine's own rule, on the values the
// source file stores, so a table made from a game's palette is the one the
// game ships or makes at start-up:
//   - Doom, Boom and Quake work on the palette's 8-bit values (a PLAYPAL's
//     or palette.lmp's own bytes; a 6-bit file's values widened by the
//     DAC's round rule); Build works on its 6-bit values.
//   - A colour is darkened, brightened, fogged or mixed on those values,
//     unrounded, and goes to the entry nearest by the squared RGB distance.
//     The arithmetic is exact (integers), so no rounding can move a tie.
//   - Ties go to the lowest entry, as in Freedoom's COLORMAP and Quake's
//     and Build's tools; Boom's TRANMAP, searched from entry 255 down,
//     gives the highest.
// The choices of TableRule instead darken and mix in linear light
// (TableLight::LINEAR) and look colours up in OKLab
// (TableMatch::OKLAB, tables/colour_search.h), which suits art that is
// not an engine's.
//
// Excluded entries are never the answer of a search.  The rows that are
// the palette itself (colormap row 0, quake-colormap row 32, build shade
// 0, tranmap [a][a]) map an excluded entry to itself; by the engine's rule
// any other entry goes to itself or to an entry of the same colour, as the
// engine's own search finds it, and by the perceptual choices to itself.
// Quake's fullbright entries keep their colour on every row.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/palette_formats.h"
#include "tables/colour_search.h"

enum class TableKind { COLORMAP, TRANMAP, BUILD_SHADES, QUAKE_COLORMAP };

// How colours are darkened and mixed: on the stored values, as the
// engines do, or in linear light (the DAC's colours, back to 8-bit sRGB).
enum class TableLight { STORED, LINEAR };
// How a colour finds its entry: squared RGB on the stored values, or the
// OKLab search of the colours the DAC shows.
enum class TableMatch { RGB, OKLAB };

struct TableRule {
    TableLight light = TableLight::STORED;
    TableMatch match = TableMatch::RGB;
    // colormap and build-shades: the colour the light levels fade to, in
    // 8-bit values (Build takes it as 6-bit values times 63 / 255, unrounded).
    Rgb8 toward;
};

constexpr int TRANMAP_DEFAULT_PERCENT = 66;  // Boom's tran_filter_pct

struct TableRequest {
    TableKind kind = TableKind::COLORMAP;
    int percent = TRANMAP_DEFAULT_PERCENT;  // tranmap: the foreground's share
    int shades = 32;                        // build-shades
    int fullbrights = 32;                   // quake-colormap: the last entries, never darkened
    TableRule rule;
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

// TABLE as the command line gives it: colormap[:toward=RRGGBB],
// tranmap[:PERCENT], build-shades[:N][:toward=RRGGBB],
// quake-colormap[:FULLBRIGHTS].  Sets the kind, its value and the fog
// colour (black when none is given), nothing else; false with the reason.
bool parseTableKind(const std::string& text, TableRequest& request, std::string& error);
// --light stored|linear and --match rgb|oklab; false for any other name.
bool parseTableLight(const std::string& text, TableLight& light);
bool parseTableMatch(const std::string& text, TableMatch& match);
// LOW-HIGH or N, entries 0..255, added to request.excluded; false with the reason.
bool parseExclusion(const std::string& text, TableRequest& request, std::string& error);
// The entries the table's searches may give: all but the excluded ones
// and Quake's fullbrights.  None left is a usage error, said in error.
EntrySet searchCandidates(const TableRequest& request, std::string* error = nullptr);

// The values a table's rule starts from: entry's 8-bit values as the file
// stores them (a 6-bit file's widened by the round rule).
Rgb8 storedEightBit(const Palette& palette, int entry);

// Doom: rows 0..31 at (32 - row) / 32 of the light, toward rule.toward;
// row 32 the invulnerability grey, round(255 - luma), Rec. 709 weights on
// the stored 8-bit values; row 33 all 0.
std::vector<uint8_t> makeColormap(const Palette& palette, const EntrySet& excluded, const TableRule& rule = {},
                                  SearchMethod method = SearchMethod::FAST);
// Boom: [background][foreground], the foreground at `percent` (0..100):
// weights of floor(percent * 4096 / 100) / 4096 and the rest.
std::vector<uint8_t> makeTranmap(const Palette& palette, int percent, const EntrySet& excluded,
                                 const TableRule& rule = {}, SearchMethod method = SearchMethod::FAST);
// Build: the 6-bit palette, the shade count (int16 LE), shades fading by
// shade / shades toward rule.toward, a half-and-half translucency table.
std::vector<uint8_t> makeBuildPaletteDat(const Palette& palette, int shades, const EntrySet& excluded,
                                         const TableRule& rule = {}, SearchMethod method = SearchMethod::FAST);
// Quake: row r at (64 - r) / 32 of the light, clamped at 255; the last
// `fullbrights` entries unchanged on every row; then one byte, their count.
std::vector<uint8_t> makeQuakeColormap(const Palette& palette, int fullbrights, const EntrySet& excluded,
                                       const TableRule& rule = {}, SearchMethod method = SearchMethod::FAST);
// The table the request names.  The request must leave a candidate.
std::vector<uint8_t> makeTable(const TableRequest& request, const Palette& palette,
                               SearchMethod method = SearchMethod::FAST);

// What a file of these bytes is, when its size says it is one of the
// tables ("COLORMAP: 34 rows of 256", ...); false for anything else.
bool describeTable(const uint8_t* data, size_t size, std::string& description);
