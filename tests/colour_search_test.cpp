// The cells' search (tables/colour_search.h) against the plain search: the
// fast cube root's bound over its whole range, every answer on random
// palettes with repeated entries, colours half-way between entries where
// the fast choice must give way to the exact one, neighbouring entries with
// colours a hair from half-way between them, a real palette over the
// 8-bit colours, the dithers pixel by pixel, and the bands under a
// one-core affinity.
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "formats/palette_formats.h"
#include "tables/colour_search.h"
#include "tables/remap.h"

namespace {

PaletteData randomPalette(std::mt19937& rng, bool repeats) {
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    palette.format = PaletteFormat::DACPAL;
    std::uniform_int_distribution<int> level(0, 63);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        for (int c = 0; c < 3; ++c) palette.rgb[entry][c] = static_cast<uint8_t>(level(rng));
    if (repeats)  // exact ties: every fourth entry repeats one before it
        for (int entry = 4; entry < PALETTE_ENTRIES; entry += 4)
            std::memcpy(palette.rgb[entry], palette.rgb[entry / 3], 3);
    return palette;
}

// A palette like a game's: 16 ramps of 16 shades from black to a colour.
PaletteData rampPalette() {
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    palette.format = PaletteFormat::DACPAL;
    const int hues[16][3] = {{63, 63, 63}, {63, 0, 0},  {0, 63, 0},  {0, 0, 63},  {63, 63, 0},  {63, 0, 63},
                             {0, 63, 63}, {63, 32, 0}, {32, 63, 0}, {0, 32, 63}, {63, 0, 32}, {32, 0, 63},
                             {40, 30, 20}, {20, 40, 30}, {30, 20, 40}, {63, 48, 40}};
    for (int ramp = 0; ramp < 16; ++ramp)
        for (int shade = 0; shade < 16; ++shade)
            for (int c = 0; c < 3; ++c)
                palette.rgb[ramp * 16 + shade][c] = static_cast<uint8_t>(hues[ramp][c] * (shade + 1) / 16);
    return palette;
}

float linearOfEntry(const PaletteData& palette, int entry, int component) {
    const Rgb8 c = displayColour(palette, entry);
    return linearFromSrgb8(component == 0 ? c.r : component == 1 ? c.g : c.b);
}

}  // namespace

TEST(FastCubeRoot, WithinItsBoundOfTheExactRootOverItsWholeRange) {
    float worst = 0;
    // Every binade from 2^-64 up to 2, 2^17 points each: 1,024 over each of
    // the table's pieces, its first point among them.
    for (uint32_t bits = 63u << 23; bits < 128u << 23; bits += 1u << 6) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        const float error = std::fabs(fastCubeRoot(x) - std::cbrt(x));
        worst = std::max(worst, error);
        ASSERT_LE(error, CUBE_ROOT_ERROR) << x;
    }
    EXPECT_EQ(fastCubeRoot(0.0f), 0.0f);
    EXPECT_NEAR(fastCubeRoot(1.0f), 1.0f, 2e-6f);
    EXPECT_NEAR(fastCubeRoot(0.125f), 0.5f, 2e-6f);
    EXPECT_GT(worst, 1e-7f);  // the table is an approximation: the exact path is what keeps answers exact
}

TEST(FastCubeRoot, TheApproximateOklabOfEveryColourOfAGridIsWithinItsBound) {
    float worst = 0;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; ++b) {
                const Rgb8 c{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
                const float apart = std::sqrt(oklabDistance(approximateOklabFromSrgb8(c), oklabFromSrgb8(c)));
                worst = std::max(worst, apart);
                ASSERT_LE(apart, OKLAB_ERROR) << r << "," << g << "," << b;
            }
    EXPECT_GT(worst, 0.0f);
}

TEST(CellSearch, EveryLinearColourGetsThePlainSearchsAnswer) {
    std::mt19937 rng(20270104);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    long queries = 0, halfway = 0;
    for (int round = 0; round < 24; ++round) {
        const PaletteData palette = randomPalette(rng, round % 2 == 1);
        EntrySet candidates = ~EntrySet();
        if (round % 3 == 2)
            for (int entry = 0; entry < PALETTE_ENTRIES; entry += 2) candidates.reset(entry);
        ColourSearch fast, plain;
        prepareSearch(fast, palette, candidates, SearchMethod::FAST);
        fast.treeSearchesLeft = 0;  // the cells from the first search
        prepareSearch(plain, palette, candidates, SearchMethod::PLAIN);
        const auto check = [&](float r, float g, float b) {
            const int expected = nearestEntry(plain, oklabFromLinear(r, g, b));
            ASSERT_EQ(nearestEntryOfLinear(fast, r, g, b), expected) << "round " << round << " " << r << "," << g << "," << b;
            ++queries;
        };
        for (int i = 0; i < 20000; ++i) check(unit(rng), unit(rng), unit(rng));
        // Half-way between two entries in linear light, and a hair to
        // either side: where the fast choice is too close to call.
        std::uniform_int_distribution<int> anyEntry(0, PALETTE_ENTRIES - 1);
        for (int i = 0; i < 4000; ++i) {
            const int x = anyEntry(rng), y = anyEntry(rng);
            for (const float t : {0.5f, 0.49999f, 0.50001f}) {
                float c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = std::clamp(linearOfEntry(palette, x, k) * t + linearOfEntry(palette, y, k) * (1 - t), 0.0f, 1.0f);
                check(c[0], c[1], c[2]);
                ++halfway;
            }
        }
        // The entries' own colours (ties where they repeat), black, white, and
        // colours outside 0..1, which the cells do not cover.
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            check(linearOfEntry(palette, entry, 0), linearOfEntry(palette, entry, 1), linearOfEntry(palette, entry, 2));
        check(0, 0, 0);
        check(1, 1, 1);
        check(1.5f, -0.25f, 0.5f);
    }
    EXPECT_GT(queries, 500000);
    EXPECT_GT(halfway, 250000);
}

// Two neighbouring 6-bit colours as the only candidates, and every 8-bit
// colour of the box between them: some lie so near the plane half-way
// between the two that the table root puts them on its other side, and only
// the margin sends those to the exact root.
TEST(CellSearch, ColoursAHairFromHalfWayGoToTheExactRootsChoice) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> level(0, 63), nudge(-1, 1);
    long colours = 0, flipped = 0;
    for (int pair = 0; pair < 3000; ++pair) {
        PaletteData palette;
        palette.entries = PALETTE_ENTRIES;
        palette.format = PaletteFormat::DACPAL;
        for (int c = 0; c < 3; ++c) {
            palette.rgb[40][c] = static_cast<uint8_t>(level(rng));
            palette.rgb[9][c] = static_cast<uint8_t>(std::clamp(palette.rgb[40][c] + nudge(rng), 0, 63));
        }
        EntrySet candidates;
        candidates.set(9);
        candidates.set(40);
        ColourSearch fast, plain;
        prepareSearch(fast, palette, candidates, SearchMethod::FAST);
        fast.treeSearchesLeft = 0;
        prepareSearch(plain, palette, candidates, SearchMethod::PLAIN);
        const Rgb8 x = displayColour(palette, 9), y = displayColour(palette, 40);
        for (int r = std::min(x.r, y.r); r <= std::max(x.r, y.r); ++r)
            for (int g = std::min(x.g, y.g); g <= std::max(x.g, y.g); ++g)
                for (int b = std::min(x.b, y.b); b <= std::max(x.b, y.b); ++b) {
                    const Rgb8 c{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
                    const int expected = nearestEntry(plain, c);
                    ASSERT_EQ(nearestEntry(fast, c), expected) << "pair " << pair << " " << r << "," << g << "," << b;
                    ASSERT_EQ(nearestEntryOfLinear(fast, linearFromSrgb8(c.r), linearFromSrgb8(c.g), linearFromSrgb8(c.b)),
                              expected);
                    const Oklab exact = oklabFromSrgb8(c), table = approximateOklabFromSrgb8(c);
                    const bool exactSide = oklabDistance(exact, fast.colour[9]) < oklabDistance(exact, fast.colour[40]);
                    const bool tableSide = oklabDistance(table, fast.colour[9]) < oklabDistance(table, fast.colour[40]);
                    flipped += exactSide != tableSide;
                    ++colours;
                }
    }
    EXPECT_GT(colours, 100000);
    EXPECT_GT(flipped, 0);  // the case the margin is there for was reached
}

TEST(CellSearch, EveryEightBitColourOfAGridGetsThePlainAnswerOnARealPalette) {
    for (const bool ramps : {true, false}) {
        std::mt19937 rng(7);
        const PaletteData palette = ramps ? rampPalette() : randomPalette(rng, true);
        ColourSearch fast, plain;
        prepareSearch(fast, palette, ~EntrySet(), SearchMethod::FAST);
        fast.treeSearchesLeft = 0;
        prepareSearch(plain, palette, ~EntrySet(), SearchMethod::PLAIN);
        long wrong = 0;
        for (int r = 0; r < 256; r += 3)
            for (int g = 1; g < 256; g += 3)
                for (int b = 2; b < 256; b += 3) {
                    const Rgb8 c{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
                    wrong += nearestEntry(fast, c) != nearestEntry(plain, c);
                }
        // The entries' own colours: the ramps' blacks are one colour 16 times.
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            wrong += nearestEntry(fast, displayColour(palette, entry)) != nearestEntry(plain, displayColour(palette, entry));
        EXPECT_EQ(wrong, 0) << (ramps ? "ramps" : "random");
    }
}

// A noisy picture (every pixel its own colour, as in a photo) remapped under
// each dither by the cells and by the plain search: the same indices, so the
// diffused error, which depends on every earlier choice, is the same too.
// The picture is large enough for remapPixels to use the cells at once.
TEST(CellSearch, EveryDitherWritesThePlainSearchsIndices) {
    const PaletteData palette = rampPalette();
    const int width = 400, height = 330;
    ASSERT_GE(uint32_t(width * height), TREE_SEARCHES);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> noise(-24, 24);
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int base[3] = {x * 255 / width, y * 255 / height, (x + y) * 255 / (width + height)};
            for (int c = 0; c < 3; ++c) rgba.push_back(static_cast<uint8_t>(std::clamp(base[c] + noise(rng), 0, 255)));
            rgba.push_back(x % 37 == 0 ? 128 : 255);  // some pixels composited on black
        }
    EntrySet candidates = ~EntrySet();
    for (int entry = 200; entry < 216; ++entry) candidates.reset(entry);
    for (const Dither dither : {Dither::NONE, Dither::ORDERED, Dither::FLOYD_STEINBERG}) {
        std::vector<uint8_t> fast(size_t(width) * height), plain(fast.size());
        remapPixels(rgba.data(), width, height, palette, candidates, dither, fast.data(), nullptr, SearchMethod::FAST);
        remapPixels(rgba.data(), width, height, palette, candidates, dither, plain.data(), nullptr, SearchMethod::PLAIN);
        EXPECT_EQ(fast, plain) << static_cast<int>(dither);
    }
}

TEST(Bands, NoMoreBandsThanTheCoresThisThreadMayUse) {
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    const unsigned cores = static_cast<unsigned>(CPU_COUNT(&own));
    EXPECT_GE(bandsFor(1920, 1080), 1u);
    EXPECT_LE(bandsFor(1920, 1080), cores);
    EXPECT_EQ(bandsFor(64, 64), 1u);  // a small picture is one band
    int first = 0;
    while (!CPU_ISSET(first, &own)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // this thread only
    const unsigned onOneCore = bandsFor(1920, 1080);
    ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);
    EXPECT_EQ(onOneCore, 1u);
    if (cores >= 2) {
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, set = 0; set < 2; ++cpu)
            if (CPU_ISSET(cpu, &own)) CPU_SET(cpu, &two), ++set;
        ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
        const unsigned onTwo = bandsFor(1920, 1080);
        ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);
        EXPECT_EQ(onTwo, 2u);
    }
}

// The answers' cache starts empty: the colours its empty slots are marked
// with get their own answers the first time too.
TEST(CellSearch, AFreshSearchAnswersWhiteBlackAndTheirNeighboursByTheSearch) {
    std::mt19937 rng(3);
    PaletteData palette = randomPalette(rng, false);
    for (int c = 0; c < 3; ++c) {
        palette.rgb[0][c] = 32;  // entry 0 is no answer to any of them
        palette.rgb[77][c] = 0;
        palette.rgb[199][c] = 63;
    }
    ColourSearch plain;
    prepareSearch(plain, palette, ~EntrySet(), SearchMethod::PLAIN);
    const Rgb8 colours[] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {255, 255, 254}, {1, 0, 0}};
    for (const Rgb8& first : colours) {
        ColourSearch fast;
        prepareSearch(fast, palette, ~EntrySet(), SearchMethod::FAST);
        fast.treeSearchesLeft = first.g == 0 ? 0 : 2;  // the cells, or the tree for the first two
        EXPECT_EQ(nearestEntry(fast, first), nearestEntry(plain, first)) << int(first.r) << "," << int(first.g) << "," << int(first.b);
        for (const Rgb8& then : colours) EXPECT_EQ(nearestEntry(fast, then), nearestEntry(plain, then));
    }
    EXPECT_EQ(nearestEntry(plain, Rgb8{0, 0, 0}), 77);
    EXPECT_EQ(nearestEntry(plain, Rgb8{255, 255, 255}), 199);
}
