#include "quantize/palette_fitting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "platform/dac_ports.h"
#include "quantize/wu_cuts.h"

namespace {

constexpr int LEVELS = 64;                     // a 6-bit component's values
constexpr size_t COLOURS = size_t{1} << 24;    // every 8-bit colour
constexpr int MOST_ITERATIONS = 60;            // k-means stops here if it has not settled
constexpr int MEDIAN_ITERATIONS = 12;          // then steps towards the least mean distance
constexpr uint8_t OPAQUE = 0xFF;
// Past this many distinct colours (a large noisy photo) the k-means works
// on the 6-bit cells' means instead, so its work stays bounded; every
// pixel still counts.
constexpr size_t MOST_POINTS = size_t{1} << 19;
constexpr int SNAP_REACH = 3;                  // how far the snapping looks past one step

uint32_t keyOf(Rgb8 c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }
Rgb8 colourOf(uint32_t key) { return {uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)}; }
uint32_t gridKey(const uint8_t rgb[3]) { return uint32_t{rgb[0]} << 12 | uint32_t{rgb[1]} << 6 | rgb[2]; }

Oklab gridColour(int r, int g, int b) {
    return oklabFromSrgb8({widenComponent(uint8_t(r)), widenComponent(uint8_t(g)), widenComponent(uint8_t(b))});
}

// Linear light from OKLab: Ottosson's inverse matrices.
void linearFromOklab(const Oklab& c, float linear[3]) {
    const float l = c.L + 0.3963377774f * c.a + 0.2158037573f * c.b;
    const float m = c.L - 0.1055613458f * c.a - 0.0638541728f * c.b;
    const float s = c.L - 0.0894841775f * c.a - 1.2914855480f * c.b;
    const float l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    linear[0] = 4.0767416621f * l3 - 3.3077115913f * m3 + 0.2309699292f * s3;
    linear[1] = -1.2684380046f * l3 + 2.6097574011f * m3 - 0.3413193965f * s3;
    linear[2] = -0.0041960863f * l3 - 0.7034186147f * m3 + 1.7076147010f * s3;
}

float srgbOfLinear(float c) {
    c = std::min(1.0f, std::max(0.0f, c));
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// The distinct colours counted, each with its weight and OKLab colour;
// past MOST_POINTS of them, each 6-bit cell's colours as one point at
// their weighted mean, with a colour of the cell.
struct Points {
    std::vector<uint32_t> colour;
    std::vector<double> weight;
    std::vector<Oklab> lab;
};

Points pointsOf(const ColourCounts& counts) {
    Points points;
    size_t distinct = 0;
    for (const uint32_t n : counts.count) distinct += n != 0;
    if (distinct <= MOST_POINTS) {
        points.colour.reserve(distinct);
        points.weight.reserve(distinct);
        points.lab.reserve(distinct);
        for (uint32_t key = 0; key < counts.count.size(); ++key) {
            if (counts.count[key] == 0) continue;
            points.colour.push_back(key);
            points.weight.push_back(counts.count[key]);
            points.lab.push_back(oklabFromSrgb8(colourOf(key)));
        }
        return points;
    }
    struct Cell {
        double w = 0, l = 0, a = 0, b = 0;
    };
    std::vector<Cell> cells(size_t{1} << 18);
    for (uint32_t key = 0; key < counts.count.size(); ++key) {
        if (counts.count[key] == 0) continue;
        const Rgb8 c = colourOf(key);
        const uint8_t six[3] = {nearestSixBit(c.r), nearestSixBit(c.g), nearestSixBit(c.b)};
        Cell& cell = cells[gridKey(six)];
        const Oklab p = oklabFromSrgb8(c);
        const double w = counts.count[key];
        cell.w += w;
        cell.l += w * p.L;
        cell.a += w * p.a;
        cell.b += w * p.b;
    }
    for (uint32_t key = 0; key < cells.size(); ++key) {
        const Cell& cell = cells[key];
        if (cell.w == 0) continue;
        const uint8_t r = uint8_t(key >> 12), g = uint8_t(key >> 6 & 63), b = uint8_t(key & 63);
        points.colour.push_back(keyOf({widenComponent(r), widenComponent(g), widenComponent(b)}));
        points.weight.push_back(cell.w);
        points.lab.push_back({float(cell.l / cell.w), float(cell.a / cell.w), float(cell.b / cell.w)});
    }
    return points;
}

struct Centre {
    uint8_t rgb[3] = {};
    bool fixed = false;  // a kept entry
    bool live = false;   // has a colour (a fixed centre always)
};

// Which fitted colour every grid colour is, to keep entries distinct: -1 none.
struct Occupied {
    std::vector<int> entry = std::vector<int>(size_t{1} << 18, -1);
    std::vector<uint32_t> touched;
    void clear() {
        for (const uint32_t key : touched) entry[key] = -1;
        touched.clear();
    }
    bool take(const uint8_t rgb[3], int owner) {
        const uint32_t key = gridKey(rgb);
        if (entry[key] >= 0 && entry[key] != owner) return false;
        entry[key] = owner;
        touched.push_back(key);
        return true;
    }
};

// Each point's centre, and every centre's weighted sums, from the centres
// as they stand; gives the weighted sum of the distances.
struct Assignment {
    std::vector<uint8_t> entry;
    std::vector<float> distance;  // to that centre, the square root
};

double assignPoints(const Points& points, const Centre* centres, int entries, Assignment& assigned, bool first) {
    PaletteData palette;
    EntrySet candidates;
    for (int e = 0; e < entries; ++e)
        if (centres[e].live) {
            std::memcpy(palette.rgb[e], centres[e].rgb, 3);
            candidates.set(e);
        }
    ColourSearch search;
    prepareSearch(search, palette, candidates);
    // A point nearer its last centre than half the way to that centre's
    // nearest other centre has no other centre as near: no search needed.
    float halfGap[PALETTE_ENTRIES];
    for (int e = 0; e < entries; ++e) {
        float nearest = std::numeric_limits<float>::infinity();
        if (candidates[e])
            for (int other = 0; other < entries; ++other)
                if (other != e && candidates[other])
                    nearest = std::min(nearest, oklabDistance(search.colour[e], search.colour[other]));
        halfGap[e] = std::sqrt(nearest) * 0.5f;
    }
    double total = 0;
    for (size_t i = 0; i < points.lab.size(); ++i) {
        const Oklab& p = points.lab[i];
        int entry = first ? -1 : assigned.entry[i];
        float d = 0;
        if (entry >= 0 && candidates[entry]) d = std::sqrt(oklabDistance(p, search.colour[entry]));
        if (entry < 0 || !candidates[entry] || !(d < halfGap[entry])) {
            entry = nearestEntry(search, p);
            d = std::sqrt(oklabDistance(p, search.colour[entry]));
        }
        assigned.entry[i] = uint8_t(entry);
        assigned.distance[i] = d;
        total += points.weight[i] * d;
    }
    return total;
}

}  // namespace

Rgb8 compositedColour(const uint8_t* pixel) {
    if (pixel[3] == OPAQUE) return {pixel[0], pixel[1], pixel[2]};
    const float alpha = static_cast<float>(pixel[3]) / 255.0f;
    return {srgb8FromLinear(linearFromSrgb8(pixel[0]) * alpha), srgb8FromLinear(linearFromSrgb8(pixel[1]) * alpha),
            srgb8FromLinear(linearFromSrgb8(pixel[2]) * alpha)};
}

bool addPictureColours(ColourCounts& counts, const uint8_t* rgba, size_t pixels, std::string& error) {
    size_t seen = 0;
    for (size_t i = 0; i < pixels; ++i) seen += rgba[4 * i + 3] != 0;
    if (seen == 0) {
        error = pixels == 0 ? "the picture has no pixels: no colours to fit a palette to"
                            : "every pixel is fully transparent: no colours to fit a palette to";
        return false;
    }
    if (counts.pixels + seen > MOST_COUNTED_PIXELS) {
        error = "more than " + std::to_string(MOST_COUNTED_PIXELS) + " pixels in all: too many to count";
        return false;
    }
    if (counts.count.empty()) counts.count.assign(COLOURS, 0);
    uint32_t previous = 0;
    uint32_t previousKey = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* pixel = rgba + 4 * i;
        if (pixel[3] == 0) continue;
        uint32_t word;
        std::memcpy(&word, pixel, 4);
        // A run of one colour is composited once; word 0 is transparent, so never a run.
        if (word != previous) {
            previous = word;
            previousKey = keyOf(compositedColour(pixel));
        }
        ++counts.count[previousKey];
    }
    counts.pixels += seen;
    return true;
}

SixBitGrid sixBitGrid() {
    SixBitGrid grid;
    grid.lab.resize(size_t{1} << 18);
    for (int r = 0; r < LEVELS; ++r)
        for (int g = 0; g < LEVELS; ++g)
            for (int b = 0; b < LEVELS; ++b) grid.lab[size_t(r) << 12 | size_t(g) << 6 | size_t(b)] = gridColour(r, g, b);
    return grid;
}

void nearestSixBitColour(const SixBitGrid& grid, const Oklab& colour, uint8_t rgb[3]) {
    float linear[3];
    linearFromOklab(colour, linear);
    int at[3];
    for (int c = 0; c < 3; ++c)
        at[c] = std::clamp(int(std::lround(srgbOfLinear(linear[c]) * float(LEVELS - 1))), 0, LEVELS - 1);
    const auto distanceAt = [&](int r, int g, int b) {
        return oklabDistance(grid.lab[size_t(r) << 12 | size_t(g) << 6 | size_t(b)], colour);
    };
    float best = distanceAt(at[0], at[1], at[2]);
    // Down from the rounding to where no colour within `reach` steps on
    // every axis is nearer: one step at a time, then a wider look, as near
    // the edges of the gamut the distance over the grid has shallow side
    // valleys that one step does not leave.
    for (const int reach : {1, SNAP_REACH, 1}) {
        for (bool moved = true; moved;) {
            moved = false;
            int bestAt[3] = {at[0], at[1], at[2]};
            for (int r = std::max(0, at[0] - reach); r <= std::min(LEVELS - 1, at[0] + reach); ++r)
                for (int g = std::max(0, at[1] - reach); g <= std::min(LEVELS - 1, at[1] + reach); ++g)
                    for (int b = std::max(0, at[2] - reach); b <= std::min(LEVELS - 1, at[2] + reach); ++b) {
                        const float d = distanceAt(r, g, b);
                        if (d < best || (d == best && std::tie(r, g, b) < std::tie(bestAt[0], bestAt[1], bestAt[2]))) {
                            best = d;
                            bestAt[0] = r;
                            bestAt[1] = g;
                            bestAt[2] = b;
                        }
                    }
            moved = !std::equal(at, at + 3, bestAt);
            std::memcpy(at, bestAt, sizeof at);
        }
    }
    for (int c = 0; c < 3; ++c) rgb[c] = uint8_t(at[c]);
}

FittedPalette fitPalette(const ColourCounts& counts, const FitRequest& request) {
    const Points points = pointsOf(counts);
    const SixBitGrid grid = sixBitGrid();
    const int entries = request.entries;
    Centre centres[PALETTE_ENTRIES];
    std::vector<int> freeEntries;
    for (int e = 0; e < entries; ++e) {
        if (request.kept[e]) {
            std::memcpy(centres[e].rgb, request.keptRgb[e], 3);
            centres[e].fixed = centres[e].live = true;
        } else if (!request.excluded[e]) {
            freeEntries.push_back(e);
        }
    }
    // The starting colours, each in the next free entry.
    const std::vector<Oklab> start = wuColours(points.colour, points.weight, points.lab, int(freeEntries.size()));
    for (size_t i = 0; i < start.size(); ++i) {
        Centre& centre = centres[freeEntries[i]];
        nearestSixBitColour(grid, start[i], centre.rgb);
        centre.live = true;
    }

    Assignment assigned{std::vector<uint8_t>(points.lab.size()), std::vector<float>(points.lab.size())};
    Occupied occupied;
    Centre best[PALETTE_ENTRIES];
    double bestTotal = std::numeric_limits<double>::infinity();
    FittedPalette fitted;
    // First the squared distances' centroids until nothing moves, then the
    // distances' own (Weiszfeld's step, each point weighted by the inverse
    // of its distance), since the mean distance is what the user sees;
    // the centres that gave the least mean distance are kept.
    bool median = false;
    int medianSteps = 0;
    for (int iteration = 0; iteration < MOST_ITERATIONS + MEDIAN_ITERATIONS; ++iteration) {
        // Kept entries first, so a fitted colour equal to one is given up.
        occupied.clear();
        for (int e = 0; e < entries; ++e)
            if (centres[e].fixed) occupied.take(centres[e].rgb, e);
        for (const int e : freeEntries)
            if (centres[e].live && !occupied.take(centres[e].rgb, e)) centres[e].live = false;

        const double total = assignPoints(points, centres, entries, assigned, iteration == 0);
        fitted.iterations = iteration + 1;
        if (total < bestTotal) {
            bestTotal = total;
            std::copy(centres, centres + PALETTE_ENTRIES, best);
        }
        if (median && ++medianSteps >= MEDIAN_ITERATIONS) break;

        double sumW[PALETTE_ENTRIES] = {}, sumL[PALETTE_ENTRIES] = {}, sumA[PALETTE_ENTRIES] = {},
               sumB[PALETTE_ENTRIES] = {};
        for (size_t i = 0; i < points.lab.size(); ++i) {
            const int e = assigned.entry[i];
            double w = points.weight[i];
            if (median) w /= std::max(assigned.distance[i], 1e-4f);
            sumW[e] += w;
            sumL[e] += w * points.lab[i].L;
            sumA[e] += w * points.lab[i].a;
            sumB[e] += w * points.lab[i].b;
        }
        bool changed = false;
        std::vector<int> empty;
        for (const int e : freeEntries) {
            Centre& centre = centres[e];
            if (!centre.live || sumW[e] <= 0) {
                empty.push_back(e);
                continue;
            }
            uint8_t rgb[3];
            nearestSixBitColour(grid, {float(sumL[e] / sumW[e]), float(sumA[e] / sumW[e]), float(sumB[e] / sumW[e])}, rgb);
            if (std::memcmp(rgb, centre.rgb, 3) != 0) {
                std::memcpy(centre.rgb, rgb, 3);
                changed = true;
            }
        }
        // An entry without pixels goes where the error is largest: to the
        // points farthest from their centres, by weight, whose own 6-bit
        // colour no entry has yet.
        if (!empty.empty()) {
            occupied.clear();
            for (int e = 0; e < entries; ++e)
                if (centres[e].live && sumW[e] > 0) occupied.take(centres[e].rgb, e);
            std::vector<size_t> order;
            for (size_t i = 0; i < points.lab.size(); ++i)
                if (assigned.distance[i] > 0) order.push_back(i);
            const auto error = [&](size_t i) {
                return points.weight[i] * double(assigned.distance[i]) * assigned.distance[i];
            };
            const auto larger = [&](size_t x, size_t y) { return error(x) > error(y) || (error(x) == error(y) && x < y); };
            const size_t look = std::min(order.size(), empty.size() * 8);
            std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(look), order.end(), larger);
            size_t next = 0;
            for (const int e : empty) {
                Centre& centre = centres[e];
                bool placed = false;
                for (; next < order.size() && !placed; ++next) {
                    if (next == look) {  // rarely: most candidates were taken colours
                        std::sort(order.begin() + std::ptrdiff_t(look), order.end(), larger);
                    }
                    uint8_t rgb[3];
                    nearestSixBitColour(grid, points.lab[order[next]], rgb);
                    if (!occupied.take(rgb, e)) continue;
                    std::memcpy(centre.rgb, rgb, 3);
                    centre.live = placed = true;
                    changed = true;
                }
                if (!placed) centre.live = false;
            }
        }
        if (!changed) {
            if (median) break;
            median = true;
        }
    }

    // Dark to light in the free entries, the rest black and unused.
    std::vector<std::pair<float, uint32_t>> colours;
    for (const int e : freeEntries)
        if (best[e].live)
            colours.push_back({grid.lab[gridKey(best[e].rgb)].L, gridKey(best[e].rgb)});
    std::sort(colours.begin(), colours.end());
    for (int e = 0; e < entries; ++e)
        if (best[e].fixed) {
            std::memcpy(fitted.rgb[e], best[e].rgb, 3);
            fitted.used.set(e);
        }
    for (size_t i = 0; i < colours.size(); ++i) {
        const int e = freeEntries[i];
        const uint32_t key = colours[i].second;
        fitted.rgb[e][0] = uint8_t(key >> 12);
        fitted.rgb[e][1] = uint8_t(key >> 6 & 63);
        fitted.rgb[e][2] = uint8_t(key & 63);
        fitted.used.set(e);
    }
    return fitted;
}

FitFigures fitFigures(const uint8_t* rgba, size_t pixels, const uint8_t* indices, const Palette& palette) {
    Oklab entry[PALETTE_ENTRIES];
    for (int e = 0; e < PALETTE_ENTRIES; ++e) entry[e] = oklabFromSrgb8(displayColour(palette, e));
    // Distances by colour and entry, direct-mapped: one conversion a colour, nearly.
    constexpr int CACHE_BITS = 16;
    std::vector<uint64_t> cacheKey(size_t{1} << CACHE_BITS, UINT64_MAX);
    std::vector<float> cacheDistance(cacheKey.size());
    FitFigures figures;
    double sum = 0;
    float largest = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* pixel = rgba + 4 * i;
        if (pixel[3] == 0) continue;
        uint32_t word;
        std::memcpy(&word, pixel, 4);
        const uint64_t key = uint64_t{word} << 8 | indices[i];
        const size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - CACHE_BITS));
        if (cacheKey[slot] != key) {
            cacheKey[slot] = key;
            cacheDistance[slot] = std::sqrt(oklabDistance(oklabFromSrgb8(compositedColour(pixel)), entry[indices[i]]));
        }
        const float d = cacheDistance[slot];
        sum += d;
        largest = std::max(largest, d);
        ++figures.pixels;
    }
    figures.meanDistance = figures.pixels ? sum / double(figures.pixels) : 0;
    figures.largestDistance = largest;
    return figures;
}
