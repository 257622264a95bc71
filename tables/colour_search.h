#pragma once
// The nearest palette entry to a colour, for --remap and the lookup
// tables' --match oklab: colours are the 8-bit sRGB ones the screen shows, and
// "nearest" is the Euclidean distance in OKLab (Björn Ottosson's
// perceptual space), ties going to the lowest entry.
//
// Distances are compared as the float sum of the squared differences in
// L, a and b, in that order; the square root would change no order but
// could merge two different sums into one tie.  Every search, fast or
// plain, computes each candidate's distance by that same expression, so
// the fast search gives exactly the plain one's answer.
#include <bitset>
#include <cstdint>
#include <vector>

#include "formats/palette_formats.h"

using EntrySet = std::bitset<PALETTE_ENTRIES>;

struct Oklab {
    float L = 0, a = 0, b = 0;
};

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
};

// sRGB's transfer function both ways, on 8-bit components: to linear light
// 0..1, and back to the level whose half-way points to its neighbours, in
// sRGB, hold the value (rounding to nearest, with anything below 0 black
// and above 1 white).
float linearFromSrgb8(uint8_t value);
uint8_t srgb8FromLinear(float value);

Oklab oklabFromSrgb8(Rgb8 colour);
// The same from linear light (0..1 a component), for a colour that is not
// an 8-bit one: oklabFromSrgb8(c) is oklabFromLinear of c's linear values.
Oklab oklabFromLinear(float r, float g, float b);

// The colour entry `entry` of the palette shows: each 6-bit component
// widened by the DAC's round rule.
Rgb8 displayColour(const Palette& palette, int entry);

// The float squared distance every search compares.
inline float oklabDistance(const Oklab& x, const Oklab& y) {
    const float dl = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

enum class SearchMethod {
    PLAIN,  // every candidate in entry order, for each colour: the reference
    FAST,   // a k-d tree, or for a picture's many colours cells of candidates; answers cached by colour
};

// A node of the k-d tree: a leaf holds points [begin, end); an inner node
// splits them on one axis at `split`, every point of `low` at or below it
// and every point of `high` at or above it.
struct KdNode {
    int axis = -1;  // 0 L, 1 a, 2 b; -1 a leaf
    float split = 0;
    int low = 0, high = 0;
    int begin = 0, end = 0;
};

// FAST, for the searches that may keep what they learn: OKLab cut into
// GRID_CELLS boxes, each with the list of candidates that can be nearest to
// any colour in or just around it, made the first time a colour falls
// there.  A list holds its colours in lanes of LANE_WIDTH, padded with a
// colour far from everything.
constexpr int GRID_SIDE = 32;
constexpr int GRID_CELLS = GRID_SIDE * GRID_SIDE * GRID_SIDE;
constexpr int LANE_WIDTH = 4;
constexpr uint32_t TREE_SEARCHES = 1 << 17;  // prepareSearch's treeSearchesLeft
struct CellLists {
    // A cell's first slot in the pool << 16 | its slots (padding
    // included), -1 while unmade; empty until the cells are first used.
    std::vector<int64_t> where;
    std::vector<float> L, a, b;   // the pool, slot by slot
    std::vector<uint8_t> entry;
};

// The entries one table may map to, prepared once for many searches.
struct ColourSearch {
    SearchMethod method = SearchMethod::FAST;
    Oklab colour[PALETTE_ENTRIES];  // every entry's colour, in entry order
    EntrySet candidates;            // the entries a search may give
    int count = 0;                  // how many those are
    // FAST: the candidates in the tree's order, one array a component.
    float pointL[PALETTE_ENTRIES], pointA[PALETTE_ENTRIES], pointB[PALETTE_ENTRIES];
    uint8_t pointEntry[PALETTE_ENTRIES];
    KdNode node[2 * PALETTE_ENTRIES];
    int nodes = 0;
    // FAST: answers by colour, direct-mapped, one word a slot: the colour
    // (0xRRGGBB) << 8 | its entry.  An empty slot holds a colour that does
    // not belong there, so no look-up matches it.
    std::vector<uint32_t> cache;
    CellLists cells;
    // FAST: the searches the tree still answers before the cells are made.
    // Making cells pays only over many searches: a lookup table's tens of
    // thousands are faster by the tree, as exactly.  A caller with a
    // picture's worth to make sets it to 0.
    uint32_t treeSearchesLeft = 0;
};

// Prepares a search over the candidates among the palette's 256 entries
// (at least one).
void prepareSearch(ColourSearch& search, const Palette& palette, const EntrySet& candidates,
                   SearchMethod method = SearchMethod::FAST);

// The nearest candidate to the colour; on equal distances, the lowest entry.
int nearestEntry(ColourSearch& search, Rgb8 colour);
// Starts fetching where nearestEntry(search, colour) looks first, for a
// colour that will be asked for soon.
void prefetchAnswer(const ColourSearch& search, Rgb8 colour);
// The same for a colour already in OKLab (no cache).
int nearestEntry(const ColourSearch& search, const Oklab& colour);
// The same for a colour in linear light, 0..1 a component:
// nearestEntry(search, oklabFromLinear(r, g, b)), found through the cells
// once treeSearchesLeft is spent (through the tree until then).
int nearestEntryOfLinear(ColourSearch& search, float r, float g, float b);

// The cube root the cells' search starts from: within CUBE_ROOT_ERROR of
// std::cbrt for every x in 0..2 (and 0 below 2^-60).  A choice it makes is
// kept only where no other candidate is near enough for that error to
// change it; anywhere else the exact root decides.  The table's worst is
// about 9.3e-7 (near 1); the bound leaves room for std::cbrt's own half
// unit in the last place and more, and the test checks it at 2^17 points a
// binade.  The tighter it is, the fewer choices go to the exact root.
float fastCubeRoot(float x);
constexpr float CUBE_ROOT_ERROR = 1.5e-6f;

// OKLab of an 8-bit colour through fastCubeRoot: within OKLAB_ERROR (as a
// distance) of oklabFromSrgb8's, so a distance from it is within OKLAB_ERROR
// of the exact one.  The error is the roots' through the second matrix (its
// rows' absolute sums are 1.01, 4.86 and 1.62, 5.21 in all as a length), and
// both computations' rounding.
Oklab approximateOklabFromSrgb8(Rgb8 colour);
constexpr float OKLAB_ERROR = 5.25f * CUBE_ROOT_ERROR + 4e-6f;
