#include "tables/colour_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/dac_ports.h"
#include "tables/cell_search.h"

namespace cellsearch {

CubeRootTable::CubeRootTable() {
    for (uint32_t step = 0; step < ROOT_STEPS; ++step) {
        const uint32_t first = (ROOT_LOWEST_BINADE << 23) + (step << ROOT_SHIFT);
        const double x0 = floatOfBits(first), x1 = floatOfBits(first + (1u << ROOT_SHIFT));
        const double y0 = std::cbrt(x0), y1 = std::cbrt(x1);
        const double rise = (y1 - y0) / (x1 - x0);
        const double tangentAt = std::pow(1.0 / (3.0 * rise), 1.5);  // where the root's slope is the chord's
        const double shortfall = std::cbrt(tangentAt) - (y0 + rise * (tangentAt - x0));
        base[step] = static_cast<float>(y0 + shortfall / 2);
        slope[step] = static_cast<float>(rise);
    }
}

const CubeRootTable CUBE_ROOT;

}  // namespace cellsearch

using namespace cellsearch;

namespace {

constexpr int CACHE_BITS = 18;
constexpr uint32_t CACHE_SIZE = 1u << CACHE_BITS;
constexpr int LEAF_POINTS = 6;
constexpr int ENCODE_BUCKETS = 1024;
// An entry is a candidate of a cell unless it is nearer to no point of the
// box than some other entry is to every point, by a relative SURE_MARGIN:
// far more than a float distance's rounding (under 1e-6 relative).
constexpr float SURE_MARGIN = 1e-5f;
// The same against a rival, as a difference of squared distances (at most
// about 1.3 here, so float rounding is under 1e-6).
constexpr float SURE_GAP = 1e-5f;
constexpr int RIVALS = 8;

float linearOfSrgb(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The transfer function's tables: every level's linear value, the linear
// value half-way (in sRGB) below each level, and, for a quick start, the
// level at the bottom of each of ENCODE_BUCKETS equal steps of 0..1.
struct TransferTables {
    float linear[256];
    float threshold[256];  // threshold[k]: where level k starts (k >= 1)
    uint8_t bucketLevel[ENCODE_BUCKETS];
    TransferTables() {
        for (int v = 0; v < 256; ++v) linear[v] = linearOfSrgb(static_cast<float>(v) / 255.0f);
        threshold[0] = -std::numeric_limits<float>::infinity();
        for (int k = 1; k < 256; ++k) threshold[k] = linearOfSrgb((static_cast<float>(k) - 0.5f) / 255.0f);
        int level = 0;
        for (int bucket = 0; bucket < ENCODE_BUCKETS; ++bucket) {
            const float start = static_cast<float>(bucket) / ENCODE_BUCKETS;
            while (level < 255 && start >= threshold[level + 1]) ++level;
            bucketLevel[bucket] = static_cast<uint8_t>(level);
        }
    }
};

// Made before main, so the per-colour calls need no guard.
const TransferTables TRANSFER;



uint32_t wordOf(Rgb8 colour) {
    return static_cast<uint32_t>(colour.r) << 16 | static_cast<uint32_t>(colour.g) << 8 | colour.b;
}

uint32_t cacheSlot(uint32_t colour) { return ((colour + 1) * 2654435761u) >> (32 - CACHE_BITS); }

// Keeps the nearer of two candidates, the lower entry on a tie.
inline void consider(float distance, int entry, float& best, int& bestEntry) {
    if (distance < best || (distance == best && entry < bestEntry)) {
        best = distance;
        bestEntry = entry;
    }
}

int plainSearch(const ColourSearch& search, const Oklab& q) {
    float best = std::numeric_limits<float>::infinity();
    int bestEntry = PALETTE_ENTRIES;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        if (search.candidates[entry]) consider(oklabDistance(q, search.colour[entry]), entry, best, bestEntry);
    return bestEntry;
}

float component(const Oklab& c, int axis) { return axis == 0 ? c.L : axis == 1 ? c.a : c.b; }

int buildTree(ColourSearch& search, int* order, int begin, int end) {
    const int index = search.nodes++;
    KdNode node;
    node.begin = begin;
    node.end = end;
    if (end - begin > LEAF_POINTS) {
        // Split the widest axis at the median.
        float widest = -1;
        for (int axis = 0; axis < 3; ++axis) {
            float low = std::numeric_limits<float>::infinity(), high = -low;
            for (int i = begin; i < end; ++i) {
                low = std::min(low, component(search.colour[order[i]], axis));
                high = std::max(high, component(search.colour[order[i]], axis));
            }
            if (high - low > widest) {
                widest = high - low;
                node.axis = axis;
            }
        }
        const int middle = (begin + end) / 2;
        const int axis = node.axis;
        std::nth_element(order + begin, order + middle, order + end, [&](int x, int y) {
            const float cx = component(search.colour[x], axis), cy = component(search.colour[y], axis);
            return cx < cy || (cx == cy && x < y);
        });
        node.split = component(search.colour[order[middle]], axis);
        node.low = buildTree(search, order, begin, middle);
        node.high = buildTree(search, order, middle, end);
    }
    search.node[index] = node;
    return index;
}

// Nearer side first.  The far side is skipped when the squared distance
// to the split along its axis alone exceeds the best distance so far: a
// point there is at least as far along that axis (rounding keeps order),
// and a float sum of non-negative terms is never below one of them, so it
// is farther than the best and cannot win or tie.
void searchTree(const ColourSearch& search, int index, const Oklab& q, float& best, int& bestEntry) {
    const KdNode& node = search.node[index];
    if (node.axis < 0) {
        for (int i = node.begin; i < node.end; ++i) {
            const float dl = q.L - search.pointL[i], da = q.a - search.pointA[i], db = q.b - search.pointB[i];
            consider(dl * dl + da * da + db * db, search.pointEntry[i], best, bestEntry);
        }
        return;
    }
    const float along = component(q, node.axis) - node.split;
    searchTree(search, along < 0 ? node.low : node.high, q, best, bestEntry);
    if (along * along <= best) searchTree(search, along < 0 ? node.high : node.low, q, best, bestEntry);
}

int treeSearch(const ColourSearch& search, const Oklab& q) {
    float best = std::numeric_limits<float>::infinity();
    int bestEntry = PALETTE_ENTRIES;
    if (search.count > 0) searchTree(search, 0, q, best, bestEntry);
    return bestEntry;
}

// The candidates that can be nearest to a point of the cell's widened box:
// every entry but those nearer to no point of it than the entry whose
// farthest point is nearest is to all of them.
void makeCell(ColourSearch& search, int cell) {
    CellLists& cells = search.cells;
    float low[3], high[3];
    for (int axis = 2, rest = cell; axis >= 0; --axis, rest /= GRID_SIDE) {
        const int index = rest % GRID_SIDE;
        low[axis] = GRID_LOW[axis] + GRID_CELL[axis] * static_cast<float>(index) - CELL_PADDING;
        high[axis] = GRID_LOW[axis] + GRID_CELL[axis] * static_cast<float>(index + 1) + CELL_PADDING;
    }
    // Over the candidates in the tree's order, one array a component, four
    // at a time (the arrays are padded to a whole number of lanes).
    float nearest[PALETTE_ENTRIES], farthest[PALETTE_ENTRIES];
    const float* points[3] = {search.pointL, search.pointA, search.pointB};
    const Lanes none = {0, 0, 0, 0};
    for (int i = 0; i < search.count; i += LANE_WIDTH) {
        Lanes nearSum = none, farSum = none;
        for (int axis = 0; axis < 3; ++axis) {
            const Lanes at = lanesAt(points[axis] + i);
            const Lanes below = low[axis] - at, above = at - high[axis];
            const Lanes outside = below > above ? below : above;
            const Lanes near = outside > none ? outside : none;
            const Lanes far = -below > -above ? -below : -above;
            nearSum += near * near;
            farSum += far * far;
        }
        std::memcpy(nearest + i, &nearSum, sizeof nearSum);
        std::memcpy(farthest + i, &farSum, sizeof farSum);
    }
    float bound = std::numeric_limits<float>::infinity();
    for (int i = 0; i < search.count; ++i) bound = std::min(bound, farthest[i]);
    bound *= 1 + SURE_MARGIN;
    int kept[PALETTE_ENTRIES];
    int keptCount = 0;
    for (int i = 0; i < search.count; ++i)
        if (nearest[i] <= bound) kept[keptCount++] = search.pointEntry[i];
    // Then the ones wholly on the far side of the plane half-way to one of
    // the entries nearest the box's centre: (p - e)^2 - (p - f)^2 is linear
    // in p, so its least over the box is at a corner.
    const float centre[3] = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    const auto fromCentre = [&](int entry) {
        const Oklab& c = search.colour[entry];
        const float d[3] = {c.L - centre[0], c.a - centre[1], c.b - centre[2]};
        return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    };
    int rivals[RIVALS];
    const int rivalCount = std::min(keptCount, RIVALS);
    int byCentre[PALETTE_ENTRIES];
    std::copy(kept, kept + keptCount, byCentre);
    std::partial_sort(byCentre, byCentre + rivalCount, byCentre + keptCount,
                      [&](int x, int y) { return fromCentre(x) < fromCentre(y); });
    std::copy(byCentre, byCentre + rivalCount, rivals);
    const size_t first = cells.entry.size();
    for (int k = 0; k < keptCount; ++k) {
        const int entry = kept[k];
        const Oklab& e = search.colour[entry];
        bool beaten = false;
        for (int r = 0; r < rivalCount && !beaten; ++r) {
            const Oklab& f = search.colour[rivals[r]];
            if (rivals[r] == entry) continue;
            const float slope[3] = {2 * (f.L - e.L), 2 * (f.a - e.a), 2 * (f.b - e.b)};
            float least = (e.L * e.L + e.a * e.a + e.b * e.b) - (f.L * f.L + f.a * f.a + f.b * f.b);
            for (int axis = 0; axis < 3; ++axis) least += slope[axis] * (slope[axis] > 0 ? low[axis] : high[axis]);
            beaten = least > SURE_GAP;
        }
        if (beaten) continue;
        cells.L.push_back(e.L);
        cells.a.push_back(e.a);
        cells.b.push_back(e.b);
        cells.entry.push_back(static_cast<uint8_t>(entry));
    }
    while ((cells.entry.size() - first) % LANE_WIDTH != 0) {
        cells.L.push_back(FAR_AWAY);
        cells.a.push_back(0);
        cells.b.push_back(0);
        cells.entry.push_back(0);
    }
    cells.where[size_t(cell)] = static_cast<int64_t>(first) << 16 | static_cast<int64_t>(cells.entry.size() - first);
}

// The exact choice among a cell's candidates: every distance as plainSearch
// takes it (the same expression, lane by lane), the least, and of equal
// ones the lowest entry.  The padding is farther than any candidate.
int exactChoice(const CellLists& cells, size_t first, int count, const Oklab& q) {
    float distance[PALETTE_ENTRIES + LANE_WIDTH];
    const float far = std::numeric_limits<float>::infinity();
    Lanes least = {far, far, far, far};
    for (int i = 0; i < count; i += LANE_WIDTH) {
        const Lanes dl = q.L - lanesAt(&cells.L[first + size_t(i)]);
        const Lanes da = q.a - lanesAt(&cells.a[first + size_t(i)]);
        const Lanes db = q.b - lanesAt(&cells.b[first + size_t(i)]);
        const Lanes d = dl * dl + da * da + db * db;
        std::memcpy(&distance[i], &d, sizeof d);
        least = d < least ? d : least;
    }
    const float best = std::min(std::min(least[0], least[1]), std::min(least[2], least[3]));
    int bestEntry = PALETTE_ENTRIES;
    for (int i = 0; i < count; ++i)
        if (distance[i] == best) bestEntry = std::min<int>(bestEntry, cells.entry[first + size_t(i)]);
    return bestEntry;
}

}  // namespace

// Linear light in 0..1 to its nearest candidate through the cells.
int cellsearch::cellSearch(ColourSearch& search, const Cones& cones) {
    if (search.cells.where.empty()) {
        if (search.treeSearchesLeft > 0) {
            --search.treeSearchesLeft;
            return treeSearch(search, oklabOfRoots(std::cbrt(cones.l), std::cbrt(cones.m), std::cbrt(cones.s)));
        }
        search.cells.where.assign(GRID_CELLS, -1);
    }
    const Oklab fast = oklabOfRoots(fastCubeRoot(cones.l), fastCubeRoot(cones.m), fastCubeRoot(cones.s));
    const int cell = cellOf(fast);
    if (cell < 0) return treeSearch(search, oklabOfRoots(std::cbrt(cones.l), std::cbrt(cones.m), std::cbrt(cones.s)));
    CellLists& cells = search.cells;
    if (cells.where[size_t(cell)] < 0) makeCell(search, cell);
    const size_t first = size_t(cells.where[size_t(cell)] >> 16);
    const int count = cells.where[size_t(cell)] & 0xFFFF;
    const int choice = fastChoice(cells, first, count, fast);
    if (choice >= 0) return choice;
    const Oklab exact = oklabOfRoots(std::cbrt(cones.l), std::cbrt(cones.m), std::cbrt(cones.s));
    return exactChoice(cells, first, count, exact);
}


float fastCubeRoot(float x) { return tableCubeRoot(x); }

float linearFromSrgb8(uint8_t value) { return TRANSFER.linear[value]; }

uint8_t srgb8FromLinear(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    const TransferTables& t = TRANSFER;
    // value * ENCODE_BUCKETS is exact, so the bucket's start is at or below
    // value and its level is no higher than value's.
    int level = t.bucketLevel[static_cast<int>(value * ENCODE_BUCKETS)];
    while (level < 255 && value >= t.threshold[level + 1]) ++level;
    return static_cast<uint8_t>(level);
}

Oklab oklabFromSrgb8(Rgb8 colour) {
    return oklabFromLinear(linearFromSrgb8(colour.r), linearFromSrgb8(colour.g), linearFromSrgb8(colour.b));
}

Oklab oklabFromLinear(float r, float g, float b) {
    const Cones cones = conesOfLinear(r, g, b);
    return oklabOfRoots(std::cbrt(cones.l), std::cbrt(cones.m), std::cbrt(cones.s));
}

Rgb8 displayColour(const Palette& palette, int entry) {
    const uint8_t* rgb = palette.rgb[entry];
    return {widenComponent(rgb[0] & 63), widenComponent(rgb[1] & 63), widenComponent(rgb[2] & 63)};
}

void prepareSearch(ColourSearch& search, const Palette& palette, const EntrySet& candidates, SearchMethod method) {
    search.method = method;
    search.candidates = candidates;
    search.count = static_cast<int>(candidates.count());
    search.nodes = 0;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) search.colour[entry] = oklabFromSrgb8(displayColour(palette, entry));
    if (method == SearchMethod::PLAIN) return;

    int order[PALETTE_ENTRIES];
    int n = 0;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        if (candidates[entry]) order[n++] = entry;
    if (n > 0) buildTree(search, order, 0, n);
    std::fill(search.pointL + n, search.pointL + PALETTE_ENTRIES, 0.0f);  // whole lanes for makeCell
    std::fill(search.pointA + n, search.pointA + PALETTE_ENTRIES, 0.0f);
    std::fill(search.pointB + n, search.pointB + PALETTE_ENTRIES, 0.0f);
    for (int i = 0; i < n; ++i) {
        const Oklab& c = search.colour[order[i]];
        search.pointL[i] = c.L;
        search.pointA[i] = c.a;
        search.pointB[i] = c.b;
        search.pointEntry[i] = static_cast<uint8_t>(order[i]);
    }
    // White marks every slot empty but its own, which the first colour
    // that belongs elsewhere marks.
    const uint32_t white = 0xFFFFFF;
    uint32_t elsewhere = 0;
    while (cacheSlot(elsewhere) == cacheSlot(white)) ++elsewhere;
    search.cache.assign(CACHE_SIZE, white << 8);
    search.cache[cacheSlot(white)] = elsewhere << 8;
    search.cells = CellLists{};
    search.treeSearchesLeft = TREE_SEARCHES;
}

int nearestEntry(const ColourSearch& search, const Oklab& colour) {
    return search.method == SearchMethod::PLAIN ? plainSearch(search, colour) : treeSearch(search, colour);
}

Oklab approximateOklabFromSrgb8(Rgb8 colour) {
    const Cones cones = conesOfLinear(linearFromSrgb8(colour.r), linearFromSrgb8(colour.g), linearFromSrgb8(colour.b));
    return oklabOfRoots(fastCubeRoot(cones.l), fastCubeRoot(cones.m), fastCubeRoot(cones.s));
}

int nearestEntryOfLinear(ColourSearch& search, float r, float g, float b) {
    const bool inRange = r >= 0.0f && r <= 1.0f && g >= 0.0f && g <= 1.0f && b >= 0.0f && b <= 1.0f;
    if (search.method == SearchMethod::PLAIN || search.count == 0 || !inRange)
        return nearestEntry(static_cast<const ColourSearch&>(search), oklabFromLinear(r, g, b));
    return cellSearch(search, conesOfLinear(r, g, b));
}

void prefetchAnswer(const ColourSearch& search, Rgb8 colour) {
    if (search.method == SearchMethod::FAST) __builtin_prefetch(&search.cache[cacheSlot(wordOf(colour))]);
}

int nearestEntry(ColourSearch& search, Rgb8 colour) {
    if (search.method == SearchMethod::PLAIN) return plainSearch(search, oklabFromSrgb8(colour));
    const uint32_t word = wordOf(colour);
    const uint32_t slot = cacheSlot(word);
    if (search.cache[slot] >> 8 == word) return static_cast<int>(search.cache[slot] & 0xFF);
    const int entry = search.count > 0 ? cellSearch(search, conesOfLinear(linearFromSrgb8(colour.r), linearFromSrgb8(colour.g),
                                                                           linearFromSrgb8(colour.b)))
                                       : PALETTE_ENTRIES;
    search.cache[slot] = word << 8 | static_cast<uint8_t>(entry);
    return entry;
}
