// The lookup tables of dacpal-convert --make: the colour space, the nearest
// colour search (fast against plain), each table's rows, a hand-checked
// palette, and the command line with its saves.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/convert_runs.h"

#include "convert/dacpal_convert.h"
#include "formats/palette_formats.h"
#include "platform/host_files.h"
#include "tables/colour_search.h"
#include "tables/lookup_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Colour6 = std::array<uint8_t, 3>;

// The colours in entry order; the rest of the 256 entries black.
PaletteData paletteOf(const std::vector<Colour6>& colours) {
    PaletteData palette;
    palette.entries = static_cast<int>(colours.size());
    for (size_t i = 0; i < colours.size(); ++i)
        for (int k = 0; k < 3; ++k) palette.rgb[i][k] = colours[i][k];
    return palette;
}

// 256 different colours, black at 0 and white at 255.
PaletteData distinctPalette(std::mt19937& rng) {
    std::uniform_int_distribution<int> level(0, 63);
    std::set<Colour6> seen = {{0, 0, 0}, {63, 63, 63}};
    std::vector<Colour6> colours = {{0, 0, 0}};
    while (colours.size() < 255) {
        const Colour6 c = {static_cast<uint8_t>(level(rng)), static_cast<uint8_t>(level(rng)),
                           static_cast<uint8_t>(level(rng))};
        if (seen.insert(c).second) colours.push_back(c);
    }
    colours.push_back({63, 63, 63});
    return paletteOf(colours);
}

enum class Kind { ANY, FEW_COLOURS, GREYS };

// Random palettes; FEW_COLOURS repeats a handful of colours over all 256
// entries, GREYS has only 64 possible colours, all on one axis: both make
// many exact ties.
PaletteData randomPalette(std::mt19937& rng, Kind kind) {
    std::uniform_int_distribution<int> level(0, 63);
    std::vector<Colour6> pool;
    for (int i = 0; i < 6; ++i)
        pool.push_back({static_cast<uint8_t>(level(rng)), static_cast<uint8_t>(level(rng)),
                        static_cast<uint8_t>(level(rng))});
    std::vector<Colour6> colours;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        if (kind == Kind::FEW_COLOURS) {
            colours.push_back(pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)]);
        } else if (kind == Kind::GREYS) {
            const uint8_t v = static_cast<uint8_t>(level(rng));
            colours.push_back({v, v, v});
        } else {
            colours.push_back({static_cast<uint8_t>(level(rng)), static_cast<uint8_t>(level(rng)),
                               static_cast<uint8_t>(level(rng))});
        }
    }
    return paletteOf(colours);
}

EntrySet randomCandidates(std::mt19937& rng) {
    EntrySet set;
    const int mode = std::uniform_int_distribution<int>(0, 3)(rng);
    if (mode == 0) return set.set();
    if (mode == 1) {  // one entry alone
        set.set(std::uniform_int_distribution<int>(0, 255)(rng));
        return set;
    }
    const double share = mode == 2 ? 0.1 : 0.7;
    std::bernoulli_distribution keep(share);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) set[entry] = keep(rng);
    if (set.none()) set.set(0);
    return set;
}

Rgb8 randomColour(std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    return {static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng))};
}

uint8_t at(const Bytes& table, int row, int column) { return table[row * PALETTE_ENTRIES + column]; }

// ---- the colour space --------------------------------------------------------------------------

TEST(ColourSpace, TheTransferFunctionGivesBackEveryLevelAndKnownValues) {
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(srgb8FromLinear(linearFromSrgb8(static_cast<uint8_t>(v))), v) << v;
        if (v > 0) {
            EXPECT_LT(linearFromSrgb8(static_cast<uint8_t>(v - 1)), linearFromSrgb8(static_cast<uint8_t>(v)));
        }
    }
    EXPECT_EQ(linearFromSrgb8(0), 0.0f);
    EXPECT_EQ(linearFromSrgb8(255), 1.0f);
    EXPECT_NEAR(linearFromSrgb8(10), 10.0 / 255 / 12.92, 1e-7);  // the straight segment
    EXPECT_NEAR(linearFromSrgb8(128), 0.2158605, 1e-6);
    EXPECT_EQ(srgb8FromLinear(0.5f), 188);  // half the light is sRGB 0.7354, not 128
    EXPECT_EQ(srgb8FromLinear(0.18f), 118);
    EXPECT_EQ(srgb8FromLinear(-0.25f), 0);
    EXPECT_EQ(srgb8FromLinear(2.0f), 255);
}

TEST(ColourSpace, OklabOfReferenceColours) {
    // Björn Ottosson's published values for the sRGB primaries and white.
    const struct {
        Rgb8 rgb;
        float L, a, b;
    } CASES[] = {
        {{255, 255, 255}, 1.0f, 0.0f, 0.0f},
        {{255, 0, 0}, 0.62796f, 0.22486f, 0.12585f},
        {{0, 255, 0}, 0.86644f, -0.23389f, 0.17950f},
        {{0, 0, 255}, 0.45201f, -0.03246f, -0.31153f},
        {{0, 0, 0}, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : CASES) {
        const Oklab lab = oklabFromSrgb8(c.rgb);
        EXPECT_NEAR(lab.L, c.L, 2e-4) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
        EXPECT_NEAR(lab.a, c.a, 2e-4);
        EXPECT_NEAR(lab.b, c.b, 2e-4);
    }
    // The palette's colours are the DAC's: 6 bits widened by the round rule.
    const PaletteData palette = paletteOf({{63, 32, 1}});
    const Rgb8 shown = displayColour(palette, 0);
    EXPECT_EQ(shown.r, 255);
    EXPECT_EQ(shown.g, 130);  // (32 * 255 + 31) / 63
    EXPECT_EQ(shown.b, 4);
}

// ---- the search --------------------------------------------------------------------------------

TEST(NearestEntry, TiesGoToTheLowestCandidate) {
    std::vector<Colour6> colours;
    for (int i = 0; i < PALETTE_ENTRIES; ++i) colours.push_back({static_cast<uint8_t>(i % 64), 20, static_cast<uint8_t>(i / 4)});
    for (int entry : {5, 9, 200}) colours[entry] = {40, 50, 60};
    const PaletteData palette = paletteOf(colours);
    const Rgb8 shared = displayColour(palette, 9);
    const Rgb8 near = {static_cast<uint8_t>(shared.r + 1), shared.g, shared.b};
    for (SearchMethod method : {SearchMethod::PLAIN, SearchMethod::FAST}) {
        SCOPED_TRACE(method == SearchMethod::PLAIN ? "plain" : "fast");
        EntrySet candidates;
        candidates.set();
        ColourSearch search;
        prepareSearch(search, palette, candidates, method);
        EXPECT_EQ(nearestEntry(search, shared), 5);
        EXPECT_EQ(nearestEntry(search, near), 5);
        candidates.reset(5);
        prepareSearch(search, palette, candidates, method);
        EXPECT_EQ(nearestEntry(search, shared), 9);
        candidates.reset(9);
        prepareSearch(search, palette, candidates, method);
        EXPECT_EQ(nearestEntry(search, near), 200);
    }
}

TEST(NearestEntry, TheFastSearchGivesThePlainSearchsAnswerOnRandomPalettes) {
    std::mt19937 rng(20261222);
    long queries = 0, tiedQueries = 0;
    for (int round = 0; round < 240; ++round) {
        const Kind kind = static_cast<Kind>(round % 3);
        const PaletteData palette = randomPalette(rng, kind);
        const EntrySet candidates = randomCandidates(rng);
        ColourSearch fast, plain;
        prepareSearch(fast, palette, candidates, SearchMethod::FAST);
        prepareSearch(plain, palette, candidates, SearchMethod::PLAIN);
        std::vector<Rgb8> colours;
        for (int i = 0; i < 1500; ++i) colours.push_back(randomColour(rng));
        // The entries' own colours and their neighbours: exact ties where entries repeat.
        for (int entry = 0; entry < PALETTE_ENTRIES; entry += 3) {
            Rgb8 c = displayColour(palette, entry);
            colours.push_back(c);
            c.g = static_cast<uint8_t>(c.g ^ 1);
            colours.push_back(c);
        }
        for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from the cache
            for (const Rgb8& c : colours) {
                const int expected = nearestEntry(plain, c);
                ASSERT_EQ(nearestEntry(fast, c), expected)
                    << "round " << round << " colour " << int(c.r) << "," << int(c.g) << "," << int(c.b);
                ASSERT_TRUE(candidates[expected]);
                if (pass == 1) continue;
                ++queries;
                const Oklab q = oklabFromSrgb8(c);
                const float best = oklabDistance(q, plain.colour[expected]);
                int atBest = 0;
                for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
                    if (!candidates[entry]) continue;
                    const float d = oklabDistance(q, plain.colour[entry]);
                    ASSERT_GE(d, best);
                    if (d == best) {
                        ASSERT_GE(entry, expected);
                        ++atBest;
                    }
                }
                tiedQueries += atBest > 1;
            }
        }
    }
    EXPECT_GT(queries, 400000);
    EXPECT_GT(tiedQueries, 20000);  // the ties were put to the test
}

TEST(NearestEntry, EveryTableMadeFastEqualsTheOneMadeByThePlainSearch) {
    std::mt19937 rng(77);
    for (Kind kind : {Kind::ANY, Kind::FEW_COLOURS, Kind::GREYS}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const PaletteData palette = randomPalette(rng, kind);
        EntrySet excluded = ~randomCandidates(rng);
        excluded.reset(17);  // something left to search
        const float opacity = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
        EXPECT_EQ(makeColormap(palette, excluded), makeColormap(palette, excluded, SearchMethod::PLAIN));
        EXPECT_EQ(makeTranmap(palette, 0.5f, excluded), makeTranmap(palette, 0.5f, excluded, SearchMethod::PLAIN));
        EXPECT_EQ(makeTranmap(palette, opacity, excluded), makeTranmap(palette, opacity, excluded, SearchMethod::PLAIN));
        EXPECT_EQ(makeQuakeColormap(palette, 24, excluded), makeQuakeColormap(palette, 24, excluded, SearchMethod::PLAIN));
        EXPECT_EQ(makeBuildPaletteDat(palette, 5, excluded),
                  makeBuildPaletteDat(palette, 5, excluded, SearchMethod::PLAIN));
    }
}

// ---- the tables --------------------------------------------------------------------------------

TEST(Tables, ColormapRows) {
    std::mt19937 rng(1);
    const PaletteData palette = distinctPalette(rng);
    const Bytes colormap = makeColormap(palette, EntrySet());
    ASSERT_EQ(colormap.size(), 34u * 256);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        EXPECT_EQ(at(colormap, 0, entry), entry);  // full light is the palette itself
        EXPECT_EQ(at(colormap, 33, entry), 0);
    }
    // Invulnerability: black becomes white, white black (both are entries).
    EXPECT_EQ(at(colormap, 32, 0), 255);
    EXPECT_EQ(at(colormap, 32, 255), 0);
    // The darkest light level, 1/32 of the light: black stays black, and
    // white is 1.055 * (1/32)^(1/2.4) - 0.055 = 0.1939 in sRGB, level 49
    // (not 255/32 = 8, as darkening the sRGB values would give).
    EXPECT_EQ(at(colormap, 31, 0), 0);
    ColourSearch search;
    prepareSearch(search, palette, EntrySet().set(), SearchMethod::PLAIN);
    EXPECT_EQ(at(colormap, 31, 255), nearestEntry(search, Rgb8{49, 49, 49}));
    EXPECT_NE(at(colormap, 31, 255), nearestEntry(search, Rgb8{8, 8, 8}));
}

TEST(Tables, TranmapOpacity) {
    std::mt19937 rng(2);
    const PaletteData palette = distinctPalette(rng);
    const Bytes opaque = makeTranmap(palette, 1.0f, EntrySet());
    const Bytes clear = makeTranmap(palette, 0.0f, EntrySet());
    const Bytes half = makeTranmap(palette, 0.5f, EntrySet());
    ASSERT_EQ(opaque.size(), 65536u);
    for (int a = 0; a < PALETTE_ENTRIES; ++a)
        for (int b = 0; b < PALETTE_ENTRIES; ++b) {
            ASSERT_EQ(at(opaque, a, b), a) << a << "," << b;
            ASSERT_EQ(at(clear, a, b), b) << a << "," << b;
            ASSERT_EQ(at(half, a, b), at(half, b, a)) << a << "," << b;
        }
}

TEST(Tables, ExcludedEntriesAppearOnlyWhereARowIsThePalette) {
    std::mt19937 rng(3);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const PaletteData palette = round == 0 ? distinctPalette(rng) : randomPalette(rng, Kind::ANY);
        EntrySet excluded;
        for (int range = 0; range < 3; ++range) {
            const int low = std::uniform_int_distribution<int>(0, 250)(rng);
            for (int entry = low; entry <= low + 30 && entry < 256; ++entry) excluded.set(entry);
        }
        excluded.set(0);  // colormap row 33 stays 0 all the same
        const int fullbrights = 16 * round;
        const auto allowedOrSelf = [&](const Bytes& table, int row, int column, const EntrySet& banned) {
            const int entry = at(table, row, column);
            return !banned[entry] || entry == column;
        };

        const Bytes colormap = makeColormap(palette, excluded);
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
            EXPECT_EQ(at(colormap, 0, entry), entry);
            EXPECT_EQ(at(colormap, 33, entry), 0);
            for (int row = 1; row <= 32; ++row) EXPECT_FALSE(excluded[at(colormap, row, entry)]) << row << "," << entry;
        }
        const Bytes tranmap = makeTranmap(palette, 0.4f, excluded);
        for (int a = 0; a < PALETTE_ENTRIES; ++a)
            for (int b = 0; b < PALETTE_ENTRIES; ++b)
                if (a == b) EXPECT_EQ(at(tranmap, a, b), a);
                else EXPECT_FALSE(excluded[at(tranmap, a, b)]) << a << "," << b;

        EntrySet bannedInQuake = excluded;
        for (int entry = 256 - fullbrights; entry < 256; ++entry) bannedInQuake.set(entry);
        const Bytes quake = makeQuakeColormap(palette, fullbrights, excluded);
        EXPECT_EQ(quake.back(), fullbrights);
        for (int row = 0; row < 64; ++row)
            for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
                if (row == 32 || entry >= 256 - fullbrights) EXPECT_EQ(at(quake, row, entry), entry);
                else EXPECT_FALSE(bannedInQuake[at(quake, row, entry)]) << row << "," << entry;

        const Bytes build = makeBuildPaletteDat(palette, 8, excluded);
        const Bytes shades(build.begin() + 770, build.end() - 65536), translucency(build.end() - 65536, build.end());
        for (int shade = 0; shade < 8; ++shade)
            for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
                if (shade == 0) EXPECT_EQ(at(shades, shade, entry), entry);
                else EXPECT_FALSE(excluded[at(shades, shade, entry)]);
        for (int a = 0; a < PALETTE_ENTRIES; ++a)
            for (int b = 0; b < PALETTE_ENTRIES; ++b) EXPECT_TRUE(allowedOrSelf(translucency, a, b, excluded));

        // Without the exclusions the same tables do use those entries, so
        // the checks above had something to catch.
        const Bytes freeColormap = makeColormap(palette, EntrySet()), freeTranmap = makeTranmap(palette, 0.4f, EntrySet());
        const Bytes freeQuake = makeQuakeColormap(palette, 0, EntrySet());
        int used = 0, usedFullbrights = 0;
        for (int row = 1; row <= 32; ++row)
            for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) used += excluded[at(freeColormap, row, entry)];
        for (int a = 0; a < PALETTE_ENTRIES; ++a)
            for (int b = 0; b < PALETTE_ENTRIES; ++b) used += a != b && excluded[at(freeTranmap, a, b)];
        for (int row = 0; row < 64; ++row)
            for (int entry = 0; entry < 256 - fullbrights; ++entry)
                usedFullbrights += row != 32 && at(freeQuake, row, entry) >= 256 - fullbrights;
        EXPECT_GT(used, 100);
        if (fullbrights > 0) {
            EXPECT_GT(usedFullbrights, 10);
        }
    }
}

TEST(Tables, BuildPaletteDatLayout) {
    std::mt19937 rng(4);
    const PaletteData palette = randomPalette(rng, Kind::ANY);
    for (int shades : {1, 32, 256}) {
        SCOPED_TRACE(shades);
        const Bytes file = makeBuildPaletteDat(palette, shades, EntrySet());
        ASSERT_EQ(file.size(), 768u + 2 + shades * 256u + 65536);
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(file[entry * 3 + k], palette.rgb[entry][k]);
        EXPECT_EQ(file[768], shades & 0xFF);  // little-endian: 256 is 00 01
        EXPECT_EQ(file[769], shades >> 8);
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) EXPECT_EQ(file[770 + entry], entry);
        EXPECT_EQ(Bytes(file.end() - 65536, file.end()), makeTranmap(palette, 0.5f, EntrySet()));
    }
    // Shade s of 2 is half the light, the same as Doom's row 16 of 32.
    const Bytes two = makeBuildPaletteDat(palette, 2, EntrySet());
    const Bytes colormap = makeColormap(palette, EntrySet());
    EXPECT_EQ(Bytes(two.begin() + 770 + 256, two.begin() + 770 + 512),
              Bytes(colormap.begin() + 16 * 256, colormap.begin() + 17 * 256));
}

// A palette of four greys, worked out by hand: the display levels are
// black 0, entry 1 white 255, entry 2 (32) 130, entry 3 (47) 190; the other
// 252 entries are black too, so black's ties go to entry 0.  In linear
// light ((v / 255 + 0.055) / 1.055) ^ 2.4 these are 0, 1, 0.2232, 0.5149,
// and for greys the OKLab distance is the distance of the cube roots of
// the linear values: 0, 1, 0.6067, 0.8015.
//   - Half the light (colormap row 16, build shade 1 of 2, quake row 48):
//     white 1 -> 0.5, sRGB 188, cube root 0.794: entry 3 (190, 0.802);
//     190 -> 0.2574, cube root 0.636: entry 2 (130, 0.607) before 3;
//     130 -> 0.1116, cube root 0.481: entry 2 before black (0).
//   - Twice the light (quake row 0): 130 -> 0.4464, cube root 0.765: entry
//     3 (0.802) before entry 2 (0.607); 190 -> 1.03, clamped: white.
//   - Invulnerability (colormap row 32): 255 - luma; white -> 0, black ->
//     255, 130 -> 125 (linear 0.2051, root 0.590): entry 2;
//     190 -> 65 (linear 0.0529, root 0.375): entry 2 (0.607) before black.
//   - Tranmap at 0.5: white over black is 0.5 linear, sRGB 188: entry 3 (a
//     mix of the sRGB values would be 128, entry 2); 130 with 190 is
//     (0.2232 + 0.5149) / 2 = 0.369, root 0.717: entry 3 (0.085 away)
//     before entry 2 (0.110).
TEST(Tables, AHandCheckedPaletteOfGreys) {
    const PaletteData palette = paletteOf({{0, 0, 0}, {63, 63, 63}, {32, 32, 32}, {47, 47, 47}});
    const Bytes colormap = makeColormap(palette, EntrySet());
    const Bytes expectHalf = {0, 3, 2, 2};
    EXPECT_EQ(Bytes(colormap.begin() + 16 * 256, colormap.begin() + 16 * 256 + 4), expectHalf);
    EXPECT_EQ(Bytes(colormap.begin() + 32 * 256, colormap.begin() + 32 * 256 + 4), (Bytes{1, 0, 2, 2}));
    EXPECT_EQ(at(colormap, 32, 100), 1);  // black beyond the file's entries

    const Bytes quake = makeQuakeColormap(palette, 32, EntrySet());
    EXPECT_EQ(Bytes(quake.begin(), quake.begin() + 4), (Bytes{0, 1, 3, 1}));
    EXPECT_EQ(Bytes(quake.begin() + 48 * 256, quake.begin() + 48 * 256 + 4), expectHalf);

    const Bytes build = makeBuildPaletteDat(palette, 2, EntrySet());
    EXPECT_EQ(Bytes(build.begin() + 770 + 256, build.begin() + 770 + 260), expectHalf);

    const Bytes tranmap = makeTranmap(palette, 0.5f, EntrySet());
    EXPECT_EQ(at(tranmap, 1, 0), 3);
    EXPECT_EQ(at(tranmap, 0, 1), 3);
    EXPECT_EQ(at(tranmap, 2, 3), 3);
    // The same with entry 3 excluded: the next nearest, by the same roots.
    EntrySet noThree;
    noThree.set(3);
    const Bytes without = makeTranmap(palette, 0.5f, noThree);
    EXPECT_EQ(at(without, 1, 0), 2);  // 0.794: 130 (0.607) before white (1)
    EXPECT_EQ(at(without, 3, 3), 3);  // the diagonal is the palette itself

    // Invulnerability weighs the components by Rec. 601: red (255, 0, 0) has
    // luma 0.299 * 255 = 76.2, inverted 178.8, so grey 179: entry 4 (44 is
    // 178) rather than entry 3 (41 is 166), where equal weights (255 - 85 =
    // 170) would go.
    const PaletteData red = paletteOf({{0, 0, 0}, {63, 63, 63}, {63, 0, 0}, {41, 41, 41}, {44, 44, 44}});
    EXPECT_EQ(at(makeColormap(red, EntrySet()), 32, 2), 4);
}

TEST(Tables, QuakesDarkerHalfIsDoomsLightLevels) {
    // Quake's row r scales by (64 - r) / 32, Doom's row L by (32 - L) / 32:
    // Quake's rows 32..63 are Doom's 0..31, and Quake's row 0 doubles the
    // light, as Build's shade 1 of 2 halves it.
    std::mt19937 rng(5);
    for (Kind kind : {Kind::ANY, Kind::GREYS}) {
        const PaletteData palette = randomPalette(rng, kind);
        const Bytes quake = makeQuakeColormap(palette, 0, EntrySet());
        const Bytes colormap = makeColormap(palette, EntrySet());
        EXPECT_EQ(Bytes(quake.begin() + 32 * 256, quake.end() - 1), Bytes(colormap.begin(), colormap.begin() + 32 * 256));
        ColourSearch search;
        prepareSearch(search, palette, EntrySet().set(), SearchMethod::PLAIN);
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
            const Rgb8 c = displayColour(palette, entry);
            const auto twice = [](uint8_t v) { return srgb8FromLinear(2.0f * linearFromSrgb8(v)); };
            EXPECT_EQ(at(quake, 0, entry), nearestEntry(search, Rgb8{twice(c.r), twice(c.g), twice(c.b)})) << entry;
        }
    }
}

// ---- parsing and describing ------------------------------------------------------------------

TEST(TableRequest, TablesAndTheirValues) {
    const struct {
        const char* text;
        TableKind kind;
        float opacity;
        int shades, fullbrights;
    } GOOD[] = {
        {"colormap", TableKind::COLORMAP, 0.5f, 32, 32},
        {"tranmap", TableKind::TRANMAP, 0.5f, 32, 32},
        {"tranmap:0.25", TableKind::TRANMAP, 0.25f, 32, 32},
        {"tranmap:.75", TableKind::TRANMAP, 0.75f, 32, 32},
        {"tranmap:1", TableKind::TRANMAP, 1.0f, 32, 32},
        {"tranmap:0.0", TableKind::TRANMAP, 0.0f, 32, 32},
        {"build-shades", TableKind::BUILD_SHADES, 0.5f, 32, 32},
        {"build-shades:64", TableKind::BUILD_SHADES, 0.5f, 64, 32},
        {"build-shades:256", TableKind::BUILD_SHADES, 0.5f, 256, 32},
        {"quake-colormap", TableKind::QUAKE_COLORMAP, 0.5f, 32, 32},
        {"quake-colormap:0", TableKind::QUAKE_COLORMAP, 0.5f, 32, 0},
        {"quake-colormap:224", TableKind::QUAKE_COLORMAP, 0.5f, 32, 224},
    };
    for (const auto& c : GOOD) {
        SCOPED_TRACE(c.text);
        TableRequest request;
        std::string error;
        ASSERT_TRUE(parseTableKind(c.text, request, error)) << error;
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.opacity, c.opacity);
        EXPECT_EQ(request.shades, c.shades);
        EXPECT_EQ(request.fullbrights, c.fullbrights);
    }
    for (const char* text : {"", "COLORMAP", "colormap:1", "tranmap:", "tranmap:1.5", "tranmap:-0.5", "tranmap:0.5.5",
                             "tranmap:nan", "tranmap:1e-1", "tranmap:0,5", "build-shades:0", "build-shades:257",
                             "build-shades:x", "quake-colormap:257", "quake-colormap:-1", "fog"}) {
        SCOPED_TRACE(text);
        TableRequest request;
        std::string error;
        EXPECT_FALSE(parseTableKind(text, request, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(TableRequest, ExclusionsAndWhatTheyLeave) {
    TableRequest request;
    std::string error;
    for (const char* text : {"3-7", "200", "5-10", "255", "0-0"}) ASSERT_TRUE(parseExclusion(text, request, error)) << text;
    EntrySet expected;
    for (int entry : {0, 3, 4, 5, 6, 7, 8, 9, 10, 200, 255}) expected.set(entry);
    EXPECT_EQ(request.excluded, expected);
    for (const char* text : {"256", "0-256", "300-400", "7-3", "", "-", "3-", "-3", "a", "3-x", "1--2", " 3", "+3",
                             "3,4", "0x10", "12345"}) {
        SCOPED_TRACE(text);
        TableRequest other;
        EXPECT_FALSE(parseExclusion(text, other, error));
        EXPECT_TRUE(other.excluded.none());
    }
    // What is left to search: all but the excluded, and Quake's fullbrights.
    EXPECT_EQ(searchCandidates(request), ~expected);
    request.kind = TableKind::QUAKE_COLORMAP;
    request.fullbrights = 32;
    EntrySet quake = ~expected;
    for (int entry = 224; entry < 256; ++entry) quake.reset(entry);
    EXPECT_EQ(searchCandidates(request), quake);
    const struct {
        TableKind kind;
        int fullbrights;
        const char* excluded;
        bool anyLeft;
    } LEFT[] = {
        {TableKind::COLORMAP, 32, "0-254", true},     {TableKind::COLORMAP, 32, "0-255", false},
        {TableKind::TRANMAP, 32, "0-255", false},      {TableKind::QUAKE_COLORMAP, 32, "0-223", false},
        {TableKind::QUAKE_COLORMAP, 32, "0-222", true}, {TableKind::QUAKE_COLORMAP, 256, "", false},
        {TableKind::QUAKE_COLORMAP, 255, "", true},
    };
    for (const auto& c : LEFT) {
        SCOPED_TRACE(c.excluded);
        TableRequest r;
        r.kind = c.kind;
        r.fullbrights = c.fullbrights;
        if (*c.excluded) {
            ASSERT_TRUE(parseExclusion(c.excluded, r, error));
        }
        std::string why;
        EXPECT_EQ(searchCandidates(r, &why).any(), c.anyLeft);
        EXPECT_EQ(why.empty(), c.anyLeft);
    }
}

TEST(TableInfo, TablesAreKnownByTheirSize) {
    const PaletteData palette = paletteOf({{0, 0, 0}, {63, 0, 0}, {0, 63, 0}});
    const struct {
        Bytes bytes;
        const char* description;
    } CASES[] = {
        {makeColormap(palette, EntrySet()), "colormap, Doom COLORMAP: 34 rows of 256"},
        {makeTranmap(palette, 0.3f, EntrySet()), "tranmap, Boom TRANMAP: 256 x 256"},
        {makeQuakeColormap(palette, 32, EntrySet()), "quake-colormap, Quake colormap.lmp: 64 rows of 256, 32 fullbrights"},
        {makeQuakeColormap(palette, 1, EntrySet()), "quake-colormap, Quake colormap.lmp: 64 rows of 256, 1 fullbright"},
        {makeBuildPaletteDat(palette, 32, EntrySet()), "build-shades, Build PALETTE.DAT: 32 shade tables and a translucency table"},
        {makeBuildPaletteDat(palette, 1, EntrySet()), "build-shades, Build PALETTE.DAT: 1 shade table and a translucency table"},
    };
    for (const auto& c : CASES) {
        std::string description;
        EXPECT_TRUE(describeTable(c.bytes.data(), c.bytes.size(), description)) << c.description;
        EXPECT_EQ(description, c.description);
    }
    Bytes build = makeBuildPaletteDat(palette, 4, EntrySet());
    std::string description;
    build[768] = 5;  // a count the size does not match
    EXPECT_FALSE(describeTable(build.data(), build.size(), description));
    build[768] = 4;
    build[10] = 64;  // not a 6-bit palette
    EXPECT_FALSE(describeTable(build.data(), build.size(), description));
    const Bytes odd(8703, 0), palettes(768, 0);
    EXPECT_FALSE(describeTable(odd.data(), odd.size(), description));
    EXPECT_FALSE(describeTable(palettes.data(), palettes.size(), description));
}

// ---- the command line ------------------------------------------------------------------------

Bytes fixture(const std::string& name) {
    const std::string text = slurp(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/formats/" + name);
    EXPECT_FALSE(text.empty()) << name;
    return Bytes(text.begin(), text.end());
}

class MakeCommand : public ToolDirTest {
protected:
    void SetUp() override {
        ToolDirTest::SetUp();
        put("classic.pal", fixture("classic.pal"));
    }


};

TEST_F(MakeCommand, EachTableIsWrittenAtItsSizeFromThePaletteAsTheConverterReadsIt) {
    PaletteData palette;
    const Bytes classic = fixture("classic.pal");
    ASSERT_TRUE(readPalette(classic.data(), classic.size(), palette).ok);
    const auto request = [](TableKind kind, float opacity = 0.5f, int shades = 32, int fullbrights = 32) {
        TableRequest r;
        r.kind = kind;
        r.opacity = opacity;
        r.shades = shades;
        r.fullbrights = fullbrights;
        return r;
    };
    // A PALETTE.DAT is a palette as well: --info gives its tables and the palette's lines.
    const std::string classicLines =
        "  entries: 256\n  scale: none, 6-bit values\n"
        "  duplicates: 132 (16 = 0, 37 = 8, 58 = 7, 79 = 15, 80 = 0, 81 = 17, 82 = 18, 83 = 19, 84 = 20, "
        "85 = 21, 86 = 22, 87 = 23, 88 = 24, 89 = 25, 90 = 26, 91 = 27, ...)";
    const std::string shades32 =
        "palette-dat, Build PALETTE.DAT: a 6-bit palette, 32 shade tables and a translucency table\n"
        "  palette: byte 0\n  shade tables: 32 of 256 bytes at byte 770\n"
        "  translucency table: 65536 bytes at byte 8962\n" + classicLines;
    const std::string shades64 =
        "palette-dat, Build PALETTE.DAT: a 6-bit palette, 64 shade tables and a translucency table\n"
        "  palette: byte 0\n  shade tables: 64 of 256 bytes at byte 770\n"
        "  translucency table: 65536 bytes at byte 17154\n" + classicLines;
    const struct {
        std::vector<std::string> args;
        size_t size;
        TableRequest request;
        std::string info;
    } CASES[] = {
        {{"--make", "colormap"}, 8704, request(TableKind::COLORMAP), "colormap, Doom COLORMAP: 34 rows of 256"},
        {{"--make", "tranmap"}, 65536, request(TableKind::TRANMAP), "tranmap, Boom TRANMAP: 256 x 256"},
        {{"--make", "tranmap:0.75", "--exclude", "250-255"}, 65536, request(TableKind::TRANMAP, 0.75f),
         "tranmap, Boom TRANMAP: 256 x 256"},
        {{"--make", "build-shades"}, 768 + 2 + 32 * 256 + 65536, request(TableKind::BUILD_SHADES), shades32},
        {{"--make", "build-shades:64"}, 768 + 2 + 64 * 256 + 65536, request(TableKind::BUILD_SHADES, 0.5f, 64),
         shades64},
        {{"--make", "quake-colormap"}, 16385, request(TableKind::QUAKE_COLORMAP),
         "quake-colormap, Quake colormap.lmp: 64 rows of 256, 32 fullbrights"},
        {{"--exclude", "0", "--make", "quake-colormap:16", "--exclude", "7-9"}, 16385,
         request(TableKind::QUAKE_COLORMAP, 0.5f, 32, 16), "quake-colormap, Quake colormap.lmp: 64 rows of 256, 16 fullbrights"},
    };
    std::vector<std::string> infoArgs = {"--info"};
    std::string expectedInfo;
    int n = 0;
    for (auto c : CASES) {
        const std::string output = "table" + std::to_string(n++);
        SCOPED_TRACE(output);
        std::vector<std::string> args = c.args;
        args.push_back("classic.pal");
        args.push_back(output);
        const ToolRun result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        std::string error;
        for (size_t i = 0; i + 1 < c.args.size(); ++i)
            if (c.args[i] == "--exclude") {
                ASSERT_TRUE(parseExclusion(c.args[i + 1], c.request, error));
            }
        const std::string written = slurp(path(output));
        EXPECT_EQ(written.size(), c.size);
        const Bytes expected = makeTable(c.request, palette);
        EXPECT_TRUE(written == std::string(expected.begin(), expected.end()));
        infoArgs.push_back(output);
        expectedInfo += output + ": " + c.info + "\n";
    }
    const ToolRun info = run(infoArgs);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, expectedInfo);

    // A 768-byte file is read as the converter reads it, notes and --from included.
    put("dos.vga", fixture("dos.vga"));
    ToolRun result = run({"--make", "colormap", "dos.vga", "vga.cmap"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "dacpal-convert: dos.vga: 768 bytes, all 0..63: read as a raw VGA palette (--from act reads it as an "
              "ACT palette)\n");
    EXPECT_EQ(slurp(path("vga.cmap")), slurp(path("table0")));  // dos.vga holds classic.pal's colours
    result = run({"--from", "act", "--make", "colormap", "dos.vga", "act.cmap"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "dacpal-convert: dos.vga: warning: 576 of 768 components are not 6-bit values by any scale rule; "
              "rounded to the nearest 6-bit value\n");
    EXPECT_NE(slurp(path("act.cmap")), slurp(path("vga.cmap")));  // dark 8-bit colours make another table
}

TEST_F(MakeCommand, UsageErrorsWriteNothing) {
    const std::pair<std::vector<std::string>, const char*> CASES[] = {
        {{"--make", "colormap", "--exclude", "256", "classic.pal", "out"}, "--exclude '256': the entries are 0..255"},
        {{"--make", "colormap", "--exclude", "10-300", "classic.pal", "out"}, "--exclude '10-300': the entries are 0..255"},
        {{"--make", "colormap", "--exclude", "9-3", "classic.pal", "out"}, "--exclude '9-3': LOW is above HIGH"},
        {{"--make", "colormap", "--exclude", "x", "classic.pal", "out"},
         "--exclude 'x': expected LOW-HIGH or N, entries 0..255"},
        {{"--make", "colormap", "--exclude", "0-127", "--exclude", "128-255", "classic.pal", "out"},
         "--exclude leaves no entry to search"},
        {{"--make", "quake-colormap", "--exclude", "0-223", "classic.pal", "out"},
         "the fullbrights and --exclude leave no entry to search"},
        {{"--make", "quake-colormap:256", "classic.pal", "out"}, "quake-colormap: 256 fullbrights leave no entry to search"},
        {{"--make", "tranmap:1.01", "classic.pal", "out"}, "tranmap: the opacity '1.01' is not a number from 0.0 to 1.0"},
        {{"--make", "shademap", "classic.pal", "out"},
         "unknown table 'shademap' (colormap, tranmap[:OPACITY], build-shades[:N], quake-colormap[:FULLBRIGHTS])"},
        {{"--make", "colormap", "classic.pal"}, "--make expects PALETTE and OUTPUT"},
        {{"--make", "colormap", "--to", "vga", "classic.pal", "out"}, "--make takes no --info, --to or --scale"},
        {{"--exclude", "3", "classic.pal", "out.pal"}, "--exclude goes with --make, --remap or --make-palette"},
        {{"classic.pal", "out", "--make"}, "option '--make' needs a value"},
    };
    for (const auto& [args, error] : CASES) {
        SCOPED_TRACE(error);
        const ToolRun result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, std::string("dacpal-convert: ") + error + "\nTry 'dacpal-convert --help'.\n");
        EXPECT_EQ(files(), (std::vector<std::string>{"classic.pal"}));
    }
}

TEST_F(MakeCommand, ABadPaletteFileWritesNothing) {
    put("bad.pal", Bytes{'J', 'A', 'S', 'C', '-', 'P', 'A', 'L', '\r', '\n', '0', '1', '0', '0', '\r', '\n', '2', '\r',
                         '\n', '1', ' ', '2', '\r', '\n'});
    put("COLORMAP", Bytes{'o', 'l', 'd'});
    ToolRun result = run({"--make", "colormap", "bad.pal", "COLORMAP"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("dacpal-convert: bad.pal: JASC-PAL, line 4: ", 0), 0u) << result.err;
    EXPECT_EQ(slurp(path("COLORMAP")), "old");
    result = run({"--make", "tranmap", "missing.pal", "TRANMAP"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "dacpal-convert: missing.pal: No such file or directory\n");
    // A table is not a palette to make tables from.
    ASSERT_EQ(run({"--make", "tranmap", "classic.pal", "TRANMAP"}).status, 0);
    result = run({"--make", "colormap", "TRANMAP", "out"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("dacpal-convert: TRANMAP: ", 0), 0u) << result.err;
    EXPECT_EQ(files(), (std::vector<std::string>{"COLORMAP", "TRANMAP", "bad.pal", "classic.pal"}));
    result = run({"--make", "colormap", "classic.pal", "no/such/dir/COLORMAP"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "dacpal-convert: no/such/dir/COLORMAP: cannot write: No such file or directory\n");
}

TEST_F(MakeCommand, EveryFailingFileCallLeavesTheOldTableAndNoTemporary) {
    const std::string old = "the old table";
    put("TRANMAP", Bytes(old.begin(), old.end()));
    const std::vector<std::string> args = {"--make", "tranmap", "--exclude", "0", "classic.pal", "TRANMAP"};
    setFileFault({1000000, 0, false});
    ASSERT_EQ(run(args, true).status, 0);
    const std::vector<FileCall> calls = fileCallsSinceFault();
    setFileFault({});
    const std::string made = slurp(path("TRANMAP"));
    ASSERT_EQ(made.size(), 65536u);
    // Through the saver: a new file renamed over the old one.
    EXPECT_NE(std::find(calls.begin(), calls.end(), FileCall::RENAME), calls.end());
    int refusals = 0;
    for (size_t k = 1; k <= calls.size(); ++k) {
        for (int error : {ENOSPC, EIO}) {
            SCOPED_TRACE("call " + std::to_string(k) + " errno " + std::to_string(error));
            put("TRANMAP", Bytes(old.begin(), old.end()));
            setFileFault({static_cast<int>(k), error, false});
            const ToolRun result = run(args, true);
            setFileFault({});
            const std::string now = slurp(path("TRANMAP"));
            if (result.status == 0) {
                EXPECT_EQ(now, made);  // a failure that did not matter (a directory sync)
            } else {
                ++refusals;
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(now, old);
                EXPECT_NE(result.err.find(std::strerror(error)), std::string::npos) << result.err;
            }
            EXPECT_EQ(files(), (std::vector<std::string>{"TRANMAP", "classic.pal"}));
        }
    }
    EXPECT_GT(refusals, 5);
}

}  // namespace
