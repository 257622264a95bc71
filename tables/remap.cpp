#include "tables/remap.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "tables/cell_search.h"

namespace {

constexpr int BAYER_SIDE = 8;
constexpr int BAYER[BAYER_SIDE][BAYER_SIDE] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};
constexpr float BAYER_LEVELS = BAYER_SIDE * BAYER_SIDE;
constexpr uint8_t OPAQUE = 0xFF;
// A picture is cut into bands of rows searched side by side, each with its
// own search and cache, when it has this many pixels a band; the answers
// do not depend on the cut.
constexpr size_t BAND_PIXELS = 1 << 17;
constexpr unsigned MOST_BANDS = 8;
// How far ahead a pixel's answer is fetched from memory.
constexpr size_t PREFETCH_AHEAD = 16;

struct LinearColour {
    float c[3];
};

LinearColour linearOf(Rgb8 colour) {
    return {{linearFromSrgb8(colour.r), linearFromSrgb8(colour.g), linearFromSrgb8(colour.b)}};
}

bool sameColour(Rgb8 x, Rgb8 y) { return x.r == y.r && x.g == y.g && x.b == y.b; }

// The pixel's colour, composited on black in linear light when not opaque.
Rgb8 pixelColour(const uint8_t* pixel) {
    if (pixel[3] == OPAQUE) return {pixel[0], pixel[1], pixel[2]};
    const float alpha = static_cast<float>(pixel[3]) / 255.0f;
    return {srgb8FromLinear(linearFromSrgb8(pixel[0]) * alpha), srgb8FromLinear(linearFromSrgb8(pixel[1]) * alpha),
            srgb8FromLinear(linearFromSrgb8(pixel[2]) * alpha)};
}

float clamped(float value) { return std::min(1.0f, std::max(0.0f, value)); }

// Every entry's display colour, 8-bit and in linear light.
struct EntryColours {
    Rgb8 rgb[PALETTE_ENTRIES];
    LinearColour linear[PALETTE_ENTRIES];
    explicit EntryColours(const Palette& palette) {
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
            rgb[entry] = displayColour(palette, entry);
            linear[entry] = linearOf(rgb[entry]);
        }
    }
};

// Equal neighbours share their answer: a flat area costs one lookup.
void remapNearest(const uint8_t* rgba, size_t pixels, ColourSearch& search, uint8_t* indices) {
    uint32_t previous = 0;
    for (size_t i = 0; i < pixels; ++i) {
        if (i + PREFETCH_AHEAD < pixels) prefetchAnswer(search, pixelColour(rgba + 4 * (i + PREFETCH_AHEAD)));
        uint32_t word;
        std::memcpy(&word, rgba + 4 * i, 4);
        if (i > 0 && word == previous) {
            indices[i] = indices[i - 1];
            continue;
        }
        previous = word;
        indices[i] = static_cast<uint8_t>(nearestEntry(search, pixelColour(rgba + 4 * i)));
    }
}

// The threshold moves every component alike, so where neighbouring entries
// are about the palette's typical spacing apart, a colour between two goes
// to each in proportion to how near it is, and an area keeps roughly its
// mean in linear light; the span is that spacing, as a wider one would
// reach past the neighbours and a narrower one leave bands.  A pixel
// already of an entry's colour stays.
void remapOrdered(const uint8_t* rgba, int width, int top, int bottom, float amplitude, ColourSearch& search,
                  const EntryColours& entries, uint8_t* indices) {
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const Rgb8 colour = pixelColour(rgba + 4 * i);
            const int nearest = nearestEntry(search, colour);
            if (sameColour(entries.rgb[nearest], colour)) {
                indices[i] = static_cast<uint8_t>(nearest);
                continue;
            }
            const float offset =
                ((static_cast<float>(BAYER[y % BAYER_SIDE][x % BAYER_SIDE]) + 0.5f) / BAYER_LEVELS - 0.5f) * amplitude;
            const LinearColour linear = linearOf(colour);
            indices[i] = static_cast<uint8_t>(nearestEntryOfLinear(
                search, clamped(linear.c[0] + offset), clamped(linear.c[1] + offset), clamped(linear.c[2] + offset)));
        }
}

// Floyd and Steinberg's weights, 7/16 ahead, 3/16, 5/16 and 1/16 on the row
// below, the rows taken alternately left to right and right to left.  The
// colour with its error is held to 0..1, so the error cannot grow without
// bound where the palette has no colour to give it back.
void remapDiffused(const uint8_t* rgba, int width, int height, ColourSearch& search,
                   const EntryColours& entries, uint8_t* indices) {
    // Red, green, blue and a spare lane, so each step is one operation on
    // all three; each lane's sums are those of a component alone.
    typedef float Rgbx __attribute__((vector_size(4 * sizeof(float))));
    Rgbx entryLinear[PALETTE_ENTRIES];
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        entryLinear[entry] = Rgbx{entries.linear[entry].c[0], entries.linear[entry].c[1], entries.linear[entry].c[2], 0};
    const Rgbx zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    const Rgbx ahead = {7.0f / 16.0f, 7.0f / 16.0f, 7.0f / 16.0f, 7.0f / 16.0f};
    const Rgbx behind = {3.0f / 16.0f, 3.0f / 16.0f, 3.0f / 16.0f, 3.0f / 16.0f};
    const Rgbx below = {5.0f / 16.0f, 5.0f / 16.0f, 5.0f / 16.0f, 5.0f / 16.0f};
    const Rgbx beyond = {1.0f / 16.0f, 1.0f / 16.0f, 1.0f / 16.0f, 1.0f / 16.0f};
    // Error a pixel, one column of padding either side.
    std::vector<Rgbx> thisRow(size_t(width) + 2, zero), nextRow(size_t(width) + 2, zero);
    for (int y = 0; y < height; ++y) {
        const int step = y % 2 == 0 ? 1 : -1;
        // The error carried ahead from the pixel before, added to what the
        // row above left as thisRow's own += would: the same sums, without
        // a trip through memory on the way from one pixel to the next.
        Rgbx carried = zero;
        for (int n = 0; n < width; ++n) {
            const int x = step > 0 ? n : width - 1 - n;
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const LinearColour source = linearOf(pixelColour(rgba + 4 * i));
            Rgbx wanted = Rgbx{source.c[0], source.c[1], source.c[2], 0} + (thisRow[size_t(x + 1)] + carried);
            wanted = wanted > zero ? wanted : zero;  // as clamped(): NaN cannot arise
            wanted = wanted < one ? wanted : one;
            const int entry = cellsearch::nearestEntryOfHeldLinear(search, wanted[0], wanted[1], wanted[2]);
            indices[i] = static_cast<uint8_t>(entry);
            const Rgbx error = wanted - entryLinear[entry];
            carried = error * ahead;
            nextRow[size_t(x + 1 - step)] += error * behind;
            nextRow[size_t(x + 1)] += error * below;
            nextRow[size_t(x + 1 + step)] += error * beyond;
        }
        std::swap(thisRow, nextRow);
        std::fill(nextRow.begin(), nextRow.end(), zero);
    }
}

// The cores this thread may run on: under taskset, or a container's
// cpuset, fewer than the machine has, and a band more than there are cores
// only waits its turn.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

void countFigures(const uint8_t* rgba, size_t pixels, const uint8_t* indices, const ColourSearch& search,
                  const EntryColours& entries, RemapFigures& figures) {
    float largest = 0;  // squared
    float below = 0;    // an approximate squared distance under this cannot be the largest
    uint32_t previous = 0;  // the pixel and entry whose distance was taken last
    int previousEntry = -1;
    for (size_t i = 0; i < pixels; ++i) {
        const Rgb8 colour = pixelColour(rgba + 4 * i);
        const int entry = indices[i];
        if (sameColour(colour, entries.rgb[entry])) continue;
        ++figures.changed;
        uint32_t word;
        std::memcpy(&word, rgba + 4 * i, 4);
        if (word == previous && entry == previousEntry) continue;  // the same distance again
        previous = word;
        previousEntry = entry;
        // The exact distance only where the approximate one may pass the
        // largest so far: it is within OKLAB_ERROR of the exact one.
        const float near = oklabDistance(approximateOklabFromSrgb8(colour), search.colour[entry]);
        if (near < below) continue;
        largest = std::max(largest, oklabDistance(oklabFromSrgb8(colour), search.colour[entry]));
        const float reach = std::sqrt(largest) - 2 * OKLAB_ERROR;  // twice, for the roots' rounding
        below = reach > 0 ? reach * reach : 0;
    }
    figures.largestDistance = std::sqrt(largest);
}

}  // namespace

unsigned bandsFor(int width, int height) {
    const size_t pixels = size_t(width) * size_t(height);
    return static_cast<unsigned>(std::min<size_t>({std::min(usableCores(), MOST_BANDS), pixels / BAND_PIXELS + 1,
                                                   size_t(std::max(height, 1))}));
}

namespace {

// work(band, top, bottom) for each band of rows, the first here and the
// others on threads of their own.
template <typename Work>
void inBands(unsigned bands, int height, const Work& work) {
    const auto bandTop = [&](unsigned band) { return int(int64_t(height) * band / bands); };
    std::vector<std::thread> threads;
    threads.reserve(bands - 1);  // so no thread is left joinable by a vector that cannot grow
    for (unsigned band = 1; band < bands; ++band) {
        try {
            threads.emplace_back(work, band, bandTop(band), bandTop(band + 1));
        } catch (const std::system_error&) {  // no thread to be had: the band here, in turn
            work(band, bandTop(band), bandTop(band + 1));
        }
    }
    work(0, 0, bandTop(1));
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

bool parseDitherName(const std::string& name, Dither& dither) {
    if (name == "none") dither = Dither::NONE;
    else if (name == "ordered") dither = Dither::ORDERED;
    else if (name == "floyd-steinberg") dither = Dither::FLOYD_STEINBERG;
    else return false;
    return true;
}

float orderedDitherAmplitude(const Palette& palette, const EntrySet& candidates) {
    const EntryColours entries(palette);
    std::vector<float> spacing;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        if (!candidates[entry]) continue;
        float nearest = 2;  // beyond any difference in 0..1
        for (int other = 0; other < PALETTE_ENTRIES; ++other) {
            if (!candidates[other]) continue;
            float difference = 0;
            for (int c = 0; c < 3; ++c)
                difference = std::max(difference, std::fabs(entries.linear[entry].c[c] - entries.linear[other].c[c]));
            if (difference > 0) nearest = std::min(nearest, difference);  // equal colours are one colour
        }
        if (nearest <= 1) spacing.push_back(nearest);
    }
    if (spacing.empty()) return 0;  // one colour: nothing to dither between
    std::nth_element(spacing.begin(), spacing.begin() + static_cast<long>(spacing.size() / 2), spacing.end());
    return spacing[spacing.size() / 2];
}

void remapPixels(const uint8_t* rgba, int width, int height, const Palette& palette, const EntrySet& candidates,
                 Dither dither, uint8_t* indices, RemapFigures* figures, SearchMethod method) {
    ColourSearch search;
    prepareSearch(search, palette, candidates, method);
    if (size_t(width) * size_t(height) >= TREE_SEARCHES) search.treeSearchesLeft = 0;  // a picture's worth
    const EntryColours entries(palette);
    const unsigned bands = bandsFor(width, height);
    if (dither == Dither::FLOYD_STEINBERG) {
        remapDiffused(rgba, width, height, search, entries, indices);  // each pixel waits for the one before
    } else {
        const float amplitude = dither == Dither::ORDERED ? orderedDitherAmplitude(palette, candidates) : 0;
        std::vector<ColourSearch> bandSearches(bands - 1, search);
        inBands(bands, height, [&](unsigned band, int top, int bottom) {
            ColourSearch& own = band == 0 ? search : bandSearches[band - 1];
            const size_t first = size_t(top) * size_t(width);
            if (dither == Dither::NONE)
                remapNearest(rgba + 4 * first, size_t(bottom - top) * size_t(width), own, indices + first);
            else
                remapOrdered(rgba, width, top, bottom, amplitude, own, entries, indices);
        });
    }
    if (!figures) return;
    std::vector<RemapFigures> bandFigures(bands);
    inBands(bands, height, [&](unsigned band, int top, int bottom) {
        const size_t first = size_t(top) * size_t(width);
        countFigures(rgba + 4 * first, size_t(bottom - top) * size_t(width), indices + first, search, entries,
                     bandFigures[band]);
    });
    *figures = RemapFigures{};
    for (const RemapFigures& band : bandFigures) {
        figures->changed += band.changed;
        figures->largestDistance = std::max(figures->largestDistance, band.largestDistance);
    }
}
