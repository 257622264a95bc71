#pragma once
// The cells' search (tables/colour_search.h) on its way through, inline, for
// a loop that asks one colour a pixel and waits for each answer before the
// next (the Floyd-Steinberg diffusion): the table cube root, the cell of the
// fast query and the fast choice with its margin.  Anything else, the cells
// not yet made, a colour outside the grid and a choice too close to call,
// goes to colour_search.cpp's own search.
#include <cmath>
#include <cstring>
#include <limits>

#include "tables/colour_search.h"

namespace cellsearch {

// The cube root's table: 2^ROOT_STEP_BITS straight pieces a binade, from
// 2^-60 up to 2, each the chord of the root over its piece raised by half
// the chord's largest shortfall, so the error is about 1e-6 at most.
constexpr int ROOT_STEP_BITS = 7;
constexpr uint32_t ROOT_LOWEST_BINADE = 127 - 60;  // the biased exponent of 2^-60
constexpr uint32_t ROOT_STEPS = (128 - ROOT_LOWEST_BINADE) << ROOT_STEP_BITS;
constexpr int ROOT_SHIFT = 23 - ROOT_STEP_BITS;

struct CubeRootTable {
    float base[ROOT_STEPS];
    float slope[ROOT_STEPS];
    CubeRootTable();
};
extern const CubeRootTable CUBE_ROOT;  // made before main

inline float floatOfBits(uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// fastCubeRoot of colour_search.h.
inline float tableCubeRoot(float x) {
    if (!(x >= 0x1p-60f)) return 0;  // below 1e-6 of the root; negatives and NaN too
    if (!(x < 2.0f)) return std::cbrt(x);
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint32_t step = (bits >> ROOT_SHIFT) - (ROOT_LOWEST_BINADE << ROOT_STEP_BITS);
    const float start = floatOfBits(bits & ~((1u << ROOT_SHIFT) - 1));
    return CUBE_ROOT.base[step] + CUBE_ROOT.slope[step] * (x - start);  // x - start is exact
}

// The fast choice is kept when the runner-up is farther by more than
// CHOICE_MARGIN in distance.  The fast query lies within QUERY_ERROR of the
// exact one (OKLAB_ERROR, as from linear light the cones are the same
// sums), so each distance moves by at most that, and a choice ahead by
// twice as much is the exact one's too.
constexpr float QUERY_ERROR = OKLAB_ERROR;
constexpr float CHOICE_MARGIN = 2 * QUERY_ERROR + 4e-6f;
// A cell's box is widened by CELL_PADDING, so both queries, and a colour
// that rounding put in the cell from just outside it, lie inside.
constexpr float CELL_PADDING = 1e-4f;
static_assert(CELL_PADDING > 2 * QUERY_ERROR);
// The grid covers OKLab's sRGB gamut (L 0..1, a -0.234..0.277, b -0.312..0.199) with room.
constexpr float GRID_LOW[3] = {-0.02f, -0.25f, -0.33f};
constexpr float GRID_CELL[3] = {1.04f / GRID_SIDE, 0.54f / GRID_SIDE, 0.54f / GRID_SIDE};
// Cells per unit along each axis; the product's rounding moves a colour
// to a neighbouring cell only within far less than CELL_PADDING of it.
constexpr float GRID_SCALE[3] = {GRID_SIDE / 1.04f, GRID_SIDE / 0.54f, GRID_SIDE / 0.54f};
// The padding's colour: farther than any colour from everything.
constexpr float FAR_AWAY = 1e8f;

// The cone responses of linear light, and OKLab from their cube roots: the
// halves of oklabFromLinear, shared so the fast and the exact query are
// the same expressions.
struct Cones {
    float l, m, s;
};

inline Cones conesOfLinear(float r, float g, float b) {
    return {0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b,
            0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b,
            0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b};
}

inline Oklab oklabOfRoots(float l, float m, float s) {
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// The cell of a colour, or -1 outside the grid (NaN too).
inline int cellOf(const Oklab& q) {
    const float at[3] = {(q.L - GRID_LOW[0]) * GRID_SCALE[0], (q.a - GRID_LOW[1]) * GRID_SCALE[1],
                         (q.b - GRID_LOW[2]) * GRID_SCALE[2]};
    int cell = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(at[axis] >= 0.0f && at[axis] < static_cast<float>(GRID_SIDE))) return -1;
        cell = cell * GRID_SIDE + static_cast<int>(at[axis]);
    }
    return cell;
}

typedef float Lanes __attribute__((vector_size(LANE_WIDTH * sizeof(float))));
typedef uint32_t LaneBits __attribute__((vector_size(LANE_WIDTH * sizeof(uint32_t))));

inline Lanes lanesAt(const float* from) {
    Lanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

// A list's slots are fewer than 2^SLOT_BITS (256 candidates and padding).
constexpr int SLOT_BITS = 9;
constexpr uint32_t SLOT_MASK = (1u << SLOT_BITS) - 1;
// A tag moves a normal number by less than 2^(SLOT_BITS - 23) of itself;
// the margin's test allows twice that.
constexpr float SLOT_SHIFT = 1.0f / (1 << (22 - SLOT_BITS));
constexpr float SMALLEST_DISTANCE = 0x1p-100f;  // far below the margin

// The nearest of a cell's candidates to the fast query, or -1 when another
// is within CHOICE_MARGIN of it (a tie included).  Each distance carries
// its slot in its lowest SLOT_BITS bits, so one minimum gives both the
// nearest and where it is; that moves a distance by less than SLOT_SHIFT of
// itself, which the test of the margin allows for.  Each lane also keeps
// its runner-up, so no second pass is needed.
inline int fastChoice(const CellLists& cells, size_t first, int count, const Oklab& q) {
    const float far = std::numeric_limits<float>::infinity();
    Lanes best = {far, far, far, far}, second = best;
    const LaneBits step = {LANE_WIDTH, LANE_WIDTH, LANE_WIDTH, LANE_WIDTH};
    const LaneBits keep = ~LaneBits{SLOT_MASK, SLOT_MASK, SLOT_MASK, SLOT_MASK};
    const Lanes smallest = {SMALLEST_DISTANCE, SMALLEST_DISTANCE, SMALLEST_DISTANCE, SMALLEST_DISTANCE};
    LaneBits slot = {0, 1, 2, 3};
    for (int i = 0; i < count; i += LANE_WIDTH, slot += step) {
        const Lanes dl = q.L - lanesAt(&cells.L[first + size_t(i)]);
        const Lanes da = q.a - lanesAt(&cells.a[first + size_t(i)]);
        const Lanes db = q.b - lanesAt(&cells.b[first + size_t(i)]);
        Lanes d = dl * dl + da * da + db * db;
        d = d < smallest ? smallest : d;  // a normal number, whatever bits it is given
        const Lanes tagged = reinterpret_cast<Lanes>((reinterpret_cast<LaneBits>(d) & keep) | slot);
        const Lanes beaten = best < tagged ? tagged : best;  // its own compare, so a maximum instruction
        second = beaten < second ? beaten : second;
        best = tagged < best ? tagged : best;
    }
    // Across the lanes: the least (in every lane), and the runner-up, the
    // least of the other lanes' bests and its own lane's second; every
    // tagged distance differs, so one lane holds the least.
    Lanes least = best, other;
    Lanes turned = __builtin_shufflevector(least, least, 1, 0, 3, 2);
    least = turned < least ? turned : least;
    turned = __builtin_shufflevector(least, least, 2, 3, 0, 1);
    least = turned < least ? turned : least;
    other = best == least ? second : best;
    turned = __builtin_shufflevector(other, other, 1, 0, 3, 2);
    other = turned < other ? turned : other;
    turned = __builtin_shufflevector(other, other, 2, 3, 0, 1);
    other = turned < other ? turned : other;
    const uint32_t nearestSlot = reinterpret_cast<LaneBits>(least)[0] & SLOT_MASK;
    // The untagged distances lie within SLOT_SHIFT of the tagged ones:
    // the nearest at most its upper bound, the runner-up at least its lower.
    const float nearest = least[0] * (1 + SLOT_SHIFT), runnerUp = other[0] * (1 - SLOT_SHIFT);
    // sqrt(runnerUp) - sqrt(nearest) > margin, without the roots: the gap is
    // more than the margin times the sum of the roots, which is at most
    // twice the larger root.
    const float gap = runnerUp - nearest;
    if (!(gap > 0 && gap * gap > 4 * CHOICE_MARGIN * CHOICE_MARGIN * runnerUp)) return -1;
    return cells.entry[first + nearestSlot];
}

// The cells' search of linear light in 0..1 as colour_search.cpp's own
// (tree searches first, then the cells, made as colours fall in them).
int cellSearch(ColourSearch& search, const Cones& cones);

// nearestEntryOfLinear for a colour already held to 0..1 a component: the
// fast choice here when its cell is made and the choice is clear, and
// otherwise cellSearch's answer.
inline int nearestEntryOfHeldLinear(ColourSearch& search, float r, float g, float b) {
    const Cones cones = conesOfLinear(r, g, b);
    if (search.method == SearchMethod::PLAIN || search.count == 0)
        return nearestEntry(static_cast<const ColourSearch&>(search), oklabFromLinear(r, g, b));
    const CellLists& cells = search.cells;
    if (__builtin_expect(cells.where.empty(), 0)) return cellSearch(search, cones);
    const Oklab fast = oklabOfRoots(tableCubeRoot(cones.l), tableCubeRoot(cones.m), tableCubeRoot(cones.s));
    const int cell = cellOf(fast);
    if (__builtin_expect(cell < 0 || cells.where[size_t(cell)] < 0, 0)) return cellSearch(search, cones);
    const int64_t where = cells.where[size_t(cell)];
    const int choice = fastChoice(cells, size_t(where >> 16), where & 0xFFFF, fast);
    return __builtin_expect(choice >= 0, 1) ? choice : cellSearch(search, cones);
}

}  // namespace cellsearch
