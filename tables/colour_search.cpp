#include "tables/colour_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/dac_ports.h"

namespace {

constexpr int CACHE_BITS = 16;
constexpr uint32_t CACHE_SIZE = 1u << CACHE_BITS;
constexpr int LEAF_POINTS = 6;
constexpr int ENCODE_BUCKETS = 1024;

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

uint32_t keyOf(Rgb8 colour) {
    return (static_cast<uint32_t>(colour.r) << 16 | static_cast<uint32_t>(colour.g) << 8 | colour.b) + 1;
}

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

}  // namespace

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
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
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
    for (int i = 0; i < n; ++i) {
        const Oklab& c = search.colour[order[i]];
        search.pointL[i] = c.L;
        search.pointA[i] = c.a;
        search.pointB[i] = c.b;
        search.pointEntry[i] = static_cast<uint8_t>(order[i]);
    }
    search.cacheKey.assign(CACHE_SIZE, 0);
    search.cacheEntry.assign(CACHE_SIZE, 0);
}

int nearestEntry(const ColourSearch& search, const Oklab& colour) {
    return search.method == SearchMethod::PLAIN ? plainSearch(search, colour) : treeSearch(search, colour);
}

int nearestEntry(ColourSearch& search, Rgb8 colour) {
    if (search.method == SearchMethod::PLAIN) return plainSearch(search, oklabFromSrgb8(colour));
    const uint32_t key = keyOf(colour);
    const uint32_t slot = (key * 2654435761u) >> (32 - CACHE_BITS);
    if (search.cacheKey[slot] == key) return search.cacheEntry[slot];
    const int entry = treeSearch(search, oklabFromSrgb8(colour));
    search.cacheKey[slot] = key;
    search.cacheEntry[slot] = static_cast<uint8_t>(entry);
    return entry;
}
