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

// Today's perceptual rule, kept as a choice: linear light, OKLab.
const TableRule PERCEPTUAL = {TableLight::LINEAR, TableMatch::OKLAB, {}};
// Each of the rule's choices alone, and both.
const TableRule RULES[] = {{}, {TableLight::LINEAR, TableMatch::RGB, {}}, {TableLight::STORED, TableMatch::OKLAB, {}},
                           PERCEPTUAL};

std::string ruleName(const TableRule& rule) {
    return std::string(rule.light == TableLight::STORED ? "stored" : "linear") + "/" +
           (rule.match == TableMatch::RGB ? "rgb" : "oklab");
}

// A palette of 8-bit colours as an ACT file holds them: the 6-bit values
// rounded, the file's own bytes kept.
PaletteData eightBitPalette(const std::vector<Rgb8>& colours) {
    PaletteData palette;
    palette.format = PaletteFormat::ACT;
    palette.entries = static_cast<int>(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint8_t rgb[3] = {colours[i].r, colours[i].g, colours[i].b};
        for (int k = 0; k < 3; ++k) {
            palette.eightBit[i][k] = rgb[k];
            palette.rgb[i][k] = nearestSixBit(rgb[k]);
        }
    }
    return palette;
}

Rgb8 grey8(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)}; }

// Whether two entries show the same colour in the table's source values.
bool sameColour(const PaletteData& palette, int x, int y) {
    return std::memcmp(palette.rgb[x], palette.rgb[y], 3) == 0 &&
           std::memcmp(palette.eightBit[x], palette.eightBit[y], 3) == 0;
}

// The OKLab search's two methods; the stored-value rule has one search.
TEST(NearestEntry, EveryTableMadeFastEqualsTheOneMadeByThePlainSearch) {
    std::mt19937 rng(77);
    for (Kind kind : {Kind::ANY, Kind::FEW_COLOURS, Kind::GREYS})
        for (const TableRule& rule : {TableRule{TableLight::STORED, TableMatch::OKLAB, {}}, PERCEPTUAL}) {
            SCOPED_TRACE(static_cast<int>(kind));
            SCOPED_TRACE(ruleName(rule));
            const PaletteData palette = randomPalette(rng, kind);
            EntrySet excluded = ~randomCandidates(rng);
            excluded.reset(17);  // something left to search
            const int percent = std::uniform_int_distribution<int>(0, 100)(rng);
            const auto plain = SearchMethod::PLAIN;
            EXPECT_EQ(makeColormap(palette, excluded, rule), makeColormap(palette, excluded, rule, plain));
            EXPECT_EQ(makeTranmap(palette, 50, excluded, rule), makeTranmap(palette, 50, excluded, rule, plain));
            EXPECT_EQ(makeTranmap(palette, percent, excluded, rule), makeTranmap(palette, percent, excluded, rule, plain));
            EXPECT_EQ(makeQuakeColormap(palette, 24, excluded, rule),
                      makeQuakeColormap(palette, 24, excluded, rule, plain));
            EXPECT_EQ(makeBuildPaletteDat(palette, 5, excluded, rule),
                      makeBuildPaletteDat(palette, 5, excluded, rule, plain));
        }
}

// ---- the tables --------------------------------------------------------------------------------

TEST(Tables, ColormapRows) {
    std::mt19937 rng(1);
    const PaletteData palette = distinctPalette(rng);
    for (const TableRule& rule : RULES) {
        SCOPED_TRACE(ruleName(rule));
        const Bytes colormap = makeColormap(palette, EntrySet(), rule);
        ASSERT_EQ(colormap.size(), 34u * 256);
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
            EXPECT_EQ(at(colormap, 0, entry), entry);  // full light is the palette itself
            EXPECT_EQ(at(colormap, 33, entry), 0);
        }
        // Invulnerability: black becomes white, white black (both are entries).
        EXPECT_EQ(at(colormap, 32, 0), 255);
        EXPECT_EQ(at(colormap, 32, 255), 0);
        EXPECT_EQ(at(colormap, 31, 0), 0);
    }
    // The darkest light level, 1/32 of the light.  On the stored values
    // white is 255 / 32 = 7.97; in linear light it is 1.055 * (1/32)^(1/2.4)
    // - 0.055 = 0.1939 in sRGB, level 49.
    ColourSearch search;
    prepareSearch(search, palette, EntrySet().set(), SearchMethod::PLAIN);
    const int dimmest = at(makeColormap(palette, EntrySet(), PERCEPTUAL), 31, 255);
    EXPECT_EQ(dimmest, nearestEntry(search, Rgb8{49, 49, 49}));
    EXPECT_NE(dimmest, nearestEntry(search, Rgb8{8, 8, 8}));
    int best = -1;
    int64_t bestDistance = INT64_MAX;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {  // the stored rule, by hand: in 32nds
        const Rgb8 c = displayColour(palette, entry);
        int64_t d = 0;
        for (int v : {c.r, c.g, c.b}) d += (32LL * v - 255) * (32LL * v - 255);
        if (d < bestDistance) bestDistance = d, best = entry;
    }
    EXPECT_EQ(at(makeColormap(palette, EntrySet()), 31, 255), best);
    EXPECT_NE(best, dimmest);
}

TEST(Tables, TranmapIsBackgroundThenForeground) {
    std::mt19937 rng(2);
    const PaletteData palette = distinctPalette(rng);
    for (const TableRule& rule : RULES) {
        SCOPED_TRACE(ruleName(rule));
        const Bytes opaque = makeTranmap(palette, 100, EntrySet(), rule);
        const Bytes clear = makeTranmap(palette, 0, EntrySet(), rule);
        const Bytes half = makeTranmap(palette, 50, EntrySet(), rule);
        ASSERT_EQ(opaque.size(), 65536u);
        for (int background = 0; background < PALETTE_ENTRIES; ++background)
            for (int foreground = 0; foreground < PALETTE_ENTRIES; ++foreground) {
                ASSERT_EQ(at(opaque, background, foreground), foreground) << background << "," << foreground;
                ASSERT_EQ(at(clear, background, foreground), background) << background << "," << foreground;
                ASSERT_EQ(at(half, background, foreground), at(half, foreground, background));
            }
    }
    // Boom's 66%: the foreground has two thirds.  Over black, white gives
    // 255 * 2703 / 4096 = 168.3; black over white gives 86.7.
    const PaletteData greys = eightBitPalette({grey8(0), grey8(255), grey8(87), grey8(168), grey8(128)});
    const Bytes tranmap = makeTranmap(greys, TRANMAP_DEFAULT_PERCENT, EntrySet());
    EXPECT_EQ(at(tranmap, 0, 1), 3);
    EXPECT_EQ(at(tranmap, 1, 0), 2);
    TableRequest request;
    std::string error;
    ASSERT_TRUE(parseTableKind("tranmap", request, error));
    EXPECT_EQ(makeTable(request, greys), tranmap);
}

TEST(Tables, ExcludedEntriesAppearOnlyWhereARowIsThePalette) {
    std::mt19937 rng(3);
    for (int round = 0; round < 8; ++round) {
        const TableRule& rule = RULES[round % 4];
        SCOPED_TRACE(round);
        SCOPED_TRACE(ruleName(rule));
        // Duplicated colours too: the engines' rule sends such an entry to
        // the first (Boom: the last) of its colour where a row is the palette.
        PaletteData palette = round < 4 ? distinctPalette(rng) : randomPalette(rng, Kind::ANY);
        for (int entry = 1; entry < 40; entry += 3) std::memcpy(palette.rgb[entry + 100], palette.rgb[entry], 3);
        EntrySet excluded;
        for (int range = 0; range < 3; ++range) {
            const int low = std::uniform_int_distribution<int>(0, 250)(rng);
            for (int entry = low; entry <= low + 30 && entry < 256; ++entry) excluded.set(entry);
        }
        excluded.set(0);  // colormap row 33 stays 0 all the same
        const int fullbrights = 16 * (round % 4);
        // A row that is the palette: an excluded entry stays, another goes
        // to an allowed entry of its own colour (itself, by the perceptual rule).
        const auto paletteRow = [&](int entry, int got, const EntrySet& banned) {
            if (banned[entry] || rule.light != TableLight::STORED || rule.match != TableMatch::RGB) return got == entry;
            return !banned[got] && sameColour(palette, got, entry);
        };

        const Bytes colormap = makeColormap(palette, excluded, rule);
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
            EXPECT_TRUE(paletteRow(entry, at(colormap, 0, entry), excluded)) << entry;
            EXPECT_EQ(at(colormap, 33, entry), 0);
            for (int row = 1; row <= 32; ++row) EXPECT_FALSE(excluded[at(colormap, row, entry)]) << row << "," << entry;
        }
        const Bytes tranmap = makeTranmap(palette, 40, excluded, rule);
        for (int a = 0; a < PALETTE_ENTRIES; ++a)
            for (int b = 0; b < PALETTE_ENTRIES; ++b)
                if (a == b) EXPECT_TRUE(paletteRow(a, at(tranmap, a, b), excluded)) << a;
                else EXPECT_FALSE(excluded[at(tranmap, a, b)]) << a << "," << b;

        EntrySet bannedInQuake = excluded;
        for (int entry = 256 - fullbrights; entry < 256; ++entry) bannedInQuake.set(entry);
        const Bytes quake = makeQuakeColormap(palette, fullbrights, excluded, rule);
        EXPECT_EQ(quake.back(), fullbrights);
        for (int row = 0; row < 64; ++row)
            for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
                if (entry >= 256 - fullbrights) EXPECT_EQ(at(quake, row, entry), entry);
                else if (row == 32) EXPECT_TRUE(paletteRow(entry, at(quake, row, entry), bannedInQuake)) << entry;
                else EXPECT_FALSE(bannedInQuake[at(quake, row, entry)]) << row << "," << entry;

        const Bytes build = makeBuildPaletteDat(palette, 8, excluded, rule);
        const Bytes shades(build.begin() + 770, build.end() - 65536), translucency(build.end() - 65536, build.end());
        for (int shade = 0; shade < 8; ++shade)
            for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
                if (shade == 0) EXPECT_TRUE(paletteRow(entry, at(shades, shade, entry), excluded)) << entry;
                else EXPECT_FALSE(excluded[at(shades, shade, entry)]);
        for (int a = 0; a < PALETTE_ENTRIES; ++a)
            for (int b = 0; b < PALETTE_ENTRIES; ++b)
                if (a == b) EXPECT_TRUE(paletteRow(a, at(translucency, a, b), excluded)) << a;
                else EXPECT_FALSE(excluded[at(translucency, a, b)]) << a << "," << b;

        // Without the exclusions the same tables do use those entries, so
        // the checks above had something to catch.
        const Bytes freeColormap = makeColormap(palette, EntrySet(), rule);
        const Bytes freeTranmap = makeTranmap(palette, 40, EntrySet(), rule);
        const Bytes freeQuake = makeQuakeColormap(palette, 0, EntrySet(), rule);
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
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            EXPECT_TRUE(sameColour(palette, file[770 + entry], entry)) << entry;
        const Bytes translucency(file.end() - 65536, file.end());
        for (int a = 0; a < PALETTE_ENTRIES; ++a)
            for (int b = 0; b < a; ++b) ASSERT_EQ(at(translucency, a, b), at(translucency, b, a));
        // The perceptual choice's half and half is its tranmap at 50%.
        const Bytes perceptual = makeBuildPaletteDat(palette, shades, EntrySet(), PERCEPTUAL);
        EXPECT_EQ(Bytes(perceptual.end() - 65536, perceptual.end()), makeTranmap(palette, 50, EntrySet(), PERCEPTUAL));
    }
    // Shade s of 2 is half the light, the same as Doom's row 16 of 32 where
    // both work in the same colours (the perceptual choice's).
    const Bytes two = makeBuildPaletteDat(palette, 2, EntrySet(), PERCEPTUAL);
    const Bytes colormap = makeColormap(palette, EntrySet(), PERCEPTUAL);
    EXPECT_EQ(Bytes(two.begin() + 770 + 256, two.begin() + 770 + 512),
              Bytes(colormap.begin() + 16 * 256, colormap.begin() + 17 * 256));
}

// The engines' rule by hand, one table each.  The entries past those given
// are black (the 6-bit ones' too), so a tie with black goes to entry 0.
TEST(Tables, HandCheckedRowsOfTheStoredValueRule) {
    // Doom on 8-bit greys 0, 210, 100, 110, 255.  Row 16, half the light:
    // 210 -> 105, as near 100 as 110: the lower, entry 2; 100 -> 50, as near
    // 0 as 100: entry 0; 110 -> 55: 100; 255 -> 127.5: 110 (17.5 away).
    const PaletteData doom = eightBitPalette({grey8(0), grey8(210), grey8(100), grey8(110), grey8(255)});
    const Bytes colormap = makeColormap(doom, EntrySet());
    EXPECT_EQ(Bytes(colormap.begin() + 16 * 256, colormap.begin() + 16 * 256 + 5), (Bytes{0, 2, 0, 2, 3}));
    // Row 32, 255 - luma: 210 -> 45: 0 (45 away) before 100 (55); 100 ->
    // 155 and 110 -> 145: 110.
    EXPECT_EQ(Bytes(colormap.begin() + 32 * 256, colormap.begin() + 32 * 256 + 5), (Bytes{4, 0, 3, 3, 0}));

    // Boom at 66% on greys 0, 255, 87, 167, 87: black over white is 255 *
    // 1393 / 4096 = 86.7, entries 2 and 4 alike: the higher, 4; white over
    // black is 168.3: entry 3.  The diagonal of 2 is 87 too: 4.
    const PaletteData boom = eightBitPalette({grey8(0), grey8(255), grey8(87), grey8(167), grey8(87)});
    const Bytes tranmap = makeTranmap(boom, 66, EntrySet());
    EXPECT_EQ(at(tranmap, 1, 0), 4);
    EXPECT_EQ(at(tranmap, 0, 1), 3);
    EXPECT_EQ(at(tranmap, 2, 2), 4);
    EXPECT_EQ(at(tranmap, 4, 4), 4);
    EXPECT_EQ(at(tranmap, 3, 0), 4);  // 167 * 1393 / 4096 = 56.8: 87 (30.2 away), the higher of two
    // Quake on 8-bit greys 0, 255, 100, 200, 150.  Row 0, twice the light:
    // 100 -> 200: entry 3; 150 and 200 clamped to 255: entry 1.  Row 48,
    // half: 200 -> 100: entry 2; 150 -> 75: 100; 255 -> 127.5: 150 (22.5
    // away) before 100 (27.5); 100 -> 50, as near 0 as 100: entry 0.
    const PaletteData quake = eightBitPalette({grey8(0), grey8(255), grey8(100), grey8(200), grey8(150)});
    const Bytes colormap64 = makeQuakeColormap(quake, 0, EntrySet());
    EXPECT_EQ(Bytes(colormap64.begin(), colormap64.begin() + 5), (Bytes{0, 1, 3, 1, 1}));
    EXPECT_EQ(Bytes(colormap64.begin() + 48 * 256, colormap64.begin() + 48 * 256 + 5), (Bytes{0, 4, 0, 2, 2}));
    // Build on 6-bit greys 0, 63, 20, 40, 30, two shades.  Shade 1: 63 ->
    // 31.5: 30; 40 -> 20: entry 2; 20 -> 10, as near 0 as 20: entry 0;
    // 30 -> 15: 20.  Half and half: 63 with 0 is 31.5: 30; 20 with 40 is 30.
    const PaletteData build = paletteOf({{0, 0, 0}, {63, 63, 63}, {20, 20, 20}, {40, 40, 40}, {30, 30, 30}});
    const Bytes dat = makeBuildPaletteDat(build, 2, EntrySet());
    EXPECT_EQ(Bytes(dat.begin() + 770 + 256, dat.begin() + 770 + 261), (Bytes{0, 4, 0, 2, 2}));
    const Bytes translucency(dat.end() - 65536, dat.end());
    EXPECT_EQ(at(translucency, 1, 0), 4);
    EXPECT_EQ(at(translucency, 2, 3), 4);
    EXPECT_EQ(at(translucency, 0, 3), 2);
}

TEST(Tables, FogFadesTheLightLevelsTowardItsColour) {
    // Doom toward red: row 16 of black is (127.5, 0, 0), nearest the dark
    // red; row 31 of white is (255, 8, 8): red; row 0 is the palette and
    // rows 32 and 33 are as without fog.
    const PaletteData palette =
        eightBitPalette({{0, 0, 0}, {255, 255, 255}, {100, 0, 0}, {255, 0, 0}, {0, 0, 255}, {120, 120, 120}});
    TableRule red;
    red.toward = {255, 0, 0};
    const Bytes fog = makeColormap(palette, EntrySet(), red);
    const Bytes plain = makeColormap(palette, EntrySet());
    EXPECT_EQ(at(fog, 16, 0), 2);
    EXPECT_EQ(at(fog, 31, 1), 3);
    EXPECT_EQ(at(fog, 31, 4), 3);
    EXPECT_EQ(at(plain, 16, 1), 5);  // without fog, white at half is grey 127.5: 120
    EXPECT_EQ(Bytes(fog.begin(), fog.begin() + 256), Bytes(plain.begin(), plain.begin() + 256));
    EXPECT_EQ(Bytes(fog.begin() + 32 * 256, fog.end()), Bytes(plain.begin() + 32 * 256, plain.end()));
    // In linear light too: black toward red at half is (188, 0, 0) in sRGB,
    // nearer red (67 away) than the dark red (88).
    TableRule linearRed = red;
    linearRed.light = TableLight::LINEAR;
    EXPECT_EQ(at(makeColormap(palette, EntrySet(), linearRed), 16, 0), 3);
    // Build toward red, in 6-bit values: red is 63 exactly, so shade 3 of 4
    // of black is (47.25, 0, 0): red (63, 0, 0) is 15.75 away, the dark
    // red (32, 0, 0) 15.25.
    const PaletteData six = paletteOf({{0, 0, 0}, {63, 63, 63}, {32, 0, 0}, {63, 0, 0}});
    const Bytes dat = makeBuildPaletteDat(six, 4, EntrySet(), red);
    const Bytes darkDat = makeBuildPaletteDat(six, 4, EntrySet());
    EXPECT_EQ(dat[770 + 3 * 256 + 0], 2);
    EXPECT_EQ(dat[770 + 3 * 256 + 1], 3);  // white: (63, 15.75, 15.75)
    EXPECT_EQ(darkDat[770 + 3 * 256 + 1], 0);
    EXPECT_EQ(Bytes(dat.end() - 65536, dat.end()), Bytes(darkDat.end() - 65536, darkDat.end()));
}

// The engines' rule as a plain scan of every candidate, written out again:
// Boom's TRANMAP from entry 255 down, Doom's light levels from entry 0 up,
// the first of equal distances kept.
TEST(Tables, TheStoredValueSearchIsAPlainScanOfEveryCandidate) {
    std::mt19937 rng(6);
    long ties = 0;
    for (int round = 0; round < 9; ++round) {
        SCOPED_TRACE(round);
        const PaletteData palette = randomPalette(rng, static_cast<Kind>(round % 3));
        const EntrySet excluded = round < 3 ? EntrySet() : ~randomCandidates(rng);
        const int percent = std::uniform_int_distribution<int>(0, 100)(rng);
        const auto scan = [&](const int64_t target[3], int64_t scale, bool highest) {
            int64_t best = INT64_MAX;
            int answer = -1, atBest = 0;
            for (int i = 0; i < PALETTE_ENTRIES; ++i) {
                const int entry = highest ? 255 - i : i;
                if (excluded[entry]) continue;
                const Rgb8 c = displayColour(palette, entry);
                const int64_t d[3] = {c.r * scale - target[0], c.g * scale - target[1], c.b * scale - target[2]};
                const int64_t distance = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                if (distance < best) best = distance, answer = entry, atBest = 1;
                else if (distance == best) ++atBest;
            }
            ties += atBest > 1;
            return answer;
        };
        const Bytes tranmap = makeTranmap(palette, percent, excluded);
        const int64_t w = percent * 4096 / 100;
        for (int background = 0; background < PALETTE_ENTRIES; ++background)
            for (int foreground = 0; foreground < PALETTE_ENTRIES; ++foreground) {
                if (background == foreground && excluded[background]) continue;
                const Rgb8 f = displayColour(palette, foreground), b = displayColour(palette, background);
                const int64_t mix[3] = {f.r * w + b.r * (4096 - w), f.g * w + b.g * (4096 - w),
                                        f.b * w + b.b * (4096 - w)};
                ASSERT_EQ(at(tranmap, background, foreground), scan(mix, 4096, true)) << background << "," << foreground;
            }
        const Bytes colormap = makeColormap(palette, excluded);
        for (int row = 1; row < 32; ++row)
            for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
                const Rgb8 c = displayColour(palette, entry);
                const int64_t dim[3] = {c.r * (32LL - row), c.g * (32LL - row), c.b * (32LL - row)};
                ASSERT_EQ(at(colormap, row, entry), scan(dim, 32, false)) << row << "," << entry;
            }
    }
    EXPECT_GT(ties, 10000);  // equal distances were put to the test
}

// A palette of four greys, worked out by hand for the perceptual choice:
// the display levels are black 0, entry 1 white 255, entry 2 (32) 130,
// entry 3 (47) 190; the other 252 entries are black too, so black's ties
// go to entry 0.  In linear light ((v / 255 + 0.055) / 1.055) ^ 2.4 these
// are 0, 1, 0.2232, 0.5149, and for greys the OKLab distance is the
// distance of the cube roots of the linear values: 0, 1, 0.6067, 0.8015.
//   - Half the light (colormap row 16, build shade 1 of 2, quake row 48):
//     white 1 -> 0.5, sRGB 188, cube root 0.794: entry 3 (190, 0.802);
//     190 -> 0.2574, cube root 0.636: entry 2 (130, 0.607) before 3;
//     130 -> 0.1116, cube root 0.481: entry 2 before black (0).
//   - Twice the light (quake row 0): 130 -> 0.4464, cube root 0.765: entry
//     3 (0.802) before entry 2 (0.607); 190 -> 1.03, clamped: white.
//   - Invulnerability (colormap row 32): 255 - luma; white -> 0, black ->
//     255, 130 -> 125 (linear 0.2051, root 0.590): entry 2;
//     190 -> 65 (linear 0.0529, root 0.375): entry 2 (0.607) before black.
//   - Tranmap at 50%: white over black is 0.5 linear, sRGB 188: entry 3 (a
//     mix of the sRGB values would be 128, entry 2); 130 with 190 is
//     (0.2232 + 0.5149) / 2 = 0.369, root 0.717: entry 3 (0.085 away)
//     before entry 2 (0.110).
TEST(Tables, AHandCheckedPaletteOfGreys) {
    const PaletteData palette = paletteOf({{0, 0, 0}, {63, 63, 63}, {32, 32, 32}, {47, 47, 47}});
    const Bytes colormap = makeColormap(palette, EntrySet(), PERCEPTUAL);
    const Bytes expectHalf = {0, 3, 2, 2};
    EXPECT_EQ(Bytes(colormap.begin() + 16 * 256, colormap.begin() + 16 * 256 + 4), expectHalf);
    EXPECT_EQ(Bytes(colormap.begin() + 32 * 256, colormap.begin() + 32 * 256 + 4), (Bytes{1, 0, 2, 2}));
    EXPECT_EQ(at(colormap, 32, 100), 1);  // black beyond the file's entries

    const Bytes quake = makeQuakeColormap(palette, 32, EntrySet(), PERCEPTUAL);
    EXPECT_EQ(Bytes(quake.begin(), quake.begin() + 4), (Bytes{0, 1, 3, 1}));
    EXPECT_EQ(Bytes(quake.begin() + 48 * 256, quake.begin() + 48 * 256 + 4), expectHalf);

    const Bytes build = makeBuildPaletteDat(palette, 2, EntrySet(), PERCEPTUAL);
    EXPECT_EQ(Bytes(build.begin() + 770 + 256, build.begin() + 770 + 260), expectHalf);

    const Bytes tranmap = makeTranmap(palette, 50, EntrySet(), PERCEPTUAL);
    EXPECT_EQ(at(tranmap, 1, 0), 3);
    EXPECT_EQ(at(tranmap, 0, 1), 3);
    EXPECT_EQ(at(tranmap, 2, 3), 3);
    // The same with entry 3 excluded: the next nearest, by the same roots.
    EntrySet noThree;
    noThree.set(3);
    const Bytes without = makeTranmap(palette, 50, noThree, PERCEPTUAL);
    EXPECT_EQ(at(without, 1, 0), 2);  // 0.794: 130 (0.607) before white (1)
    EXPECT_EQ(at(without, 3, 3), 3);  // the diagonal is the palette itself

    // Invulnerability weighs the components by Rec. 709, by either rule:
    // red (255, 0, 0) has luma 0.2126 * 255 = 54.2, inverted 200.8, so grey
    // 201: entry 4 (6-bit 50, shown as 202), where Rec. 601 (255 - 76.2 =
    // 178.8) would go to entry 3 (44, shown as 178) and equal weights (170)
    // to entry 5 (42, shown as 170).
    const PaletteData red = paletteOf({{0, 0, 0}, {63, 63, 63}, {63, 0, 0}, {44, 44, 44}, {50, 50, 50}, {42, 42, 42}});
    EXPECT_EQ(at(makeColormap(red, EntrySet()), 32, 2), 4);
    EXPECT_EQ(at(makeColormap(red, EntrySet(), PERCEPTUAL), 32, 2), 4);
}

TEST(Tables, QuakesDarkerHalfIsDoomsLightLevels) {
    // Quake's row r scales by (64 - r) / 32, Doom's row L by (32 - L) / 32:
    // Quake's rows 32..63 are Doom's 0..31, and Quake's row 0 doubles the
    // light, as Build's shade 1 of 2 halves it.
    std::mt19937 rng(5);
    for (Kind kind : {Kind::ANY, Kind::GREYS})
        for (const TableRule& rule : RULES) {
            SCOPED_TRACE(ruleName(rule));
            const PaletteData palette = randomPalette(rng, kind);
            const Bytes quake = makeQuakeColormap(palette, 0, EntrySet(), rule);
            const Bytes colormap = makeColormap(palette, EntrySet(), rule);
            EXPECT_EQ(Bytes(quake.begin() + 32 * 256, quake.end() - 1),
                      Bytes(colormap.begin(), colormap.begin() + 32 * 256));
        }
    const PaletteData palette = randomPalette(rng, Kind::ANY);
    const Bytes quake = makeQuakeColormap(palette, 0, EntrySet(), PERCEPTUAL);
    ColourSearch search;
    prepareSearch(search, palette, EntrySet().set(), SearchMethod::PLAIN);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        const Rgb8 c = displayColour(palette, entry);
        const auto twice = [](uint8_t v) { return srgb8FromLinear(2.0f * linearFromSrgb8(v)); };
        EXPECT_EQ(at(quake, 0, entry), nearestEntry(search, Rgb8{twice(c.r), twice(c.g), twice(c.b)})) << entry;
    }
}

// ---- parsing and describing ------------------------------------------------------------------

TEST(TableRequest, TablesAndTheirValues) {
    const struct {
        const char* text;
        TableKind kind;
        int percent, shades, fullbrights;
        Rgb8 toward;
    } GOOD[] = {
        {"colormap", TableKind::COLORMAP, 66, 32, 32, {}},
        {"colormap:toward=406080", TableKind::COLORMAP, 66, 32, 32, {0x40, 0x60, 0x80}},
        {"colormap:toward=aBcDeF", TableKind::COLORMAP, 66, 32, 32, {0xAB, 0xCD, 0xEF}},
        {"tranmap", TableKind::TRANMAP, 66, 32, 32, {}},
        {"tranmap:25", TableKind::TRANMAP, 25, 32, 32, {}},
        {"tranmap:100", TableKind::TRANMAP, 100, 32, 32, {}},
        {"tranmap:0", TableKind::TRANMAP, 0, 32, 32, {}},
        {"build-shades", TableKind::BUILD_SHADES, 66, 32, 32, {}},
        {"build-shades:64", TableKind::BUILD_SHADES, 66, 64, 32, {}},
        {"build-shades:256", TableKind::BUILD_SHADES, 66, 256, 32, {}},
        {"build-shades:16:toward=FF0000", TableKind::BUILD_SHADES, 66, 16, 32, {255, 0, 0}},
        {"build-shades:toward=00ff00:8", TableKind::BUILD_SHADES, 66, 8, 32, {0, 255, 0}},
        {"build-shades:toward=000010", TableKind::BUILD_SHADES, 66, 32, 32, {0, 0, 16}},
        {"quake-colormap", TableKind::QUAKE_COLORMAP, 66, 32, 32, {}},
        {"quake-colormap:0", TableKind::QUAKE_COLORMAP, 66, 32, 0, {}},
        {"quake-colormap:224", TableKind::QUAKE_COLORMAP, 66, 32, 224, {}},
    };
    for (const auto& c : GOOD) {
        SCOPED_TRACE(c.text);
        TableRequest request;
        request.rule.toward = {1, 2, 3};  // a fog of an earlier --make goes
        request.rule.light = TableLight::LINEAR;  // --light stays
        std::string error;
        ASSERT_TRUE(parseTableKind(c.text, request, error)) << error;
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.percent, c.percent);
        EXPECT_EQ(request.shades, c.shades);
        EXPECT_EQ(request.fullbrights, c.fullbrights);
        EXPECT_EQ(request.rule.toward.r, c.toward.r);
        EXPECT_EQ(request.rule.toward.g, c.toward.g);
        EXPECT_EQ(request.rule.toward.b, c.toward.b);
        EXPECT_EQ(request.rule.light, TableLight::LINEAR);
    }
    for (const char* text : {"", "COLORMAP", "colormap:1", "colormap:", "colormap:toward=", "colormap:toward=12345",
                             "colormap:toward=1234567", "colormap:toward=12345g", "colormap:toward=#123456",
                             "colormap:toward=112233:toward=112233", "colormap:toward 112233", "tranmap:",
                             "tranmap:101", "tranmap:-5", "tranmap:0.5", "tranmap:66:1", "tranmap:toward=112233",
                             "tranmap:1e1", "build-shades:0", "build-shades:257", "build-shades:x",
                             "build-shades:8:9", "build-shades:8:", "quake-colormap:257", "quake-colormap:-1",
                             "quake-colormap:toward=000000", "fog"}) {
        SCOPED_TRACE(text);
        TableRequest request;
        std::string error;
        EXPECT_FALSE(parseTableKind(text, request, error));
        EXPECT_FALSE(error.empty());
    }
    TableLight light = TableLight::STORED;
    TableMatch match = TableMatch::RGB;
    EXPECT_TRUE(parseTableLight("linear", light));
    EXPECT_EQ(light, TableLight::LINEAR);
    EXPECT_TRUE(parseTableLight("stored", light));
    EXPECT_EQ(light, TableLight::STORED);
    EXPECT_TRUE(parseTableMatch("oklab", match));
    EXPECT_EQ(match, TableMatch::OKLAB);
    EXPECT_TRUE(parseTableMatch("rgb", match));
    EXPECT_EQ(match, TableMatch::RGB);
    for (const char* text : {"", "Linear", "srgb", "oklab"}) EXPECT_FALSE(parseTableLight(text, light)) << text;
    for (const char* text : {"", "RGB", "lab", "linear"}) EXPECT_FALSE(parseTableMatch(text, match)) << text;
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
        {makeTranmap(palette, 30, EntrySet()), "tranmap, Boom TRANMAP: 256 x 256"},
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
    const auto request = [](TableKind kind, int percent = 66, int shades = 32, int fullbrights = 32) {
        TableRequest r;
        r.kind = kind;
        r.percent = percent;
        r.shades = shades;
        r.fullbrights = fullbrights;
        return r;
    };
    const auto withRule = [](TableRequest r, const TableRule& rule) {
        r.rule = rule;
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
        {{"--make", "tranmap:75", "--exclude", "250-255"}, 65536, request(TableKind::TRANMAP, 75),
         "tranmap, Boom TRANMAP: 256 x 256"},
        {{"--make", "build-shades"}, 768 + 2 + 32 * 256 + 65536, request(TableKind::BUILD_SHADES), shades32},
        {{"--make", "build-shades:64"}, 768 + 2 + 64 * 256 + 65536, request(TableKind::BUILD_SHADES, 66, 64),
         shades64},
        {{"--make", "quake-colormap"}, 16385, request(TableKind::QUAKE_COLORMAP),
         "quake-colormap, Quake colormap.lmp: 64 rows of 256, 32 fullbrights"},
        {{"--exclude", "0", "--make", "quake-colormap:16", "--exclude", "7-9"}, 16385,
         request(TableKind::QUAKE_COLORMAP, 66, 32, 16), "quake-colormap, Quake colormap.lmp: 64 rows of 256, 16 fullbrights"},
        {{"--light", "linear", "--make", "colormap:toward=204060", "--match", "oklab"}, 8704,
         withRule(request(TableKind::COLORMAP), {TableLight::LINEAR, TableMatch::OKLAB, {0x20, 0x40, 0x60}}),
         "colormap, Doom COLORMAP: 34 rows of 256"},
        {{"--make", "build-shades:8:toward=FF8000", "--match", "oklab"}, 768 + 2 + 8 * 256 + 65536,
         withRule(request(TableKind::BUILD_SHADES, 66, 8), {TableLight::STORED, TableMatch::OKLAB, {255, 128, 0}}),
         "palette-dat, Build PALETTE.DAT: a 6-bit palette, 8 shade tables and a translucency table\n"
         "  palette: byte 0\n  shade tables: 8 of 256 bytes at byte 770\n"
         "  translucency table: 65536 bytes at byte 2818\n" + classicLines},
        {{"--make", "tranmap:30", "--light", "linear"}, 65536,
         withRule(request(TableKind::TRANMAP, 30), {TableLight::LINEAR, TableMatch::RGB, {}}),
         "tranmap, Boom TRANMAP: 256 x 256"},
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
    // Doom's rule reads the 8-bit values themselves, so their rounding to
    // 6 bits is no matter; the 6-bit rules and Build's say it.
    result = run({"--from", "act", "--make", "colormap", "dos.vga", "act.cmap"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(slurp(path("act.cmap")), slurp(path("vga.cmap")));  // dark 8-bit colours make another table
    const std::string rounded =
        "dacpal-convert: dos.vga: warning: 576 of 768 components are not 6-bit values by any scale rule; "
        "rounded to the nearest 6-bit value\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--match", "oklab", "--make", "colormap"}, {"--light", "linear", "--make", "tranmap"},
          {"--make", "build-shades"}}) {
        std::vector<std::string> all = {"--from", "act"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back("dos.vga");
        all.push_back("act.table");
        result = run(all);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, rounded) << args[1];
    }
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
        {{"--make", "tranmap:0.5", "classic.pal", "out"},
         "tranmap: the foreground's percentage '0.5' is not a whole number 0..100"},
        {{"--make", "colormap:toward=red", "classic.pal", "out"},
         "colormap: 'toward=red' is not one toward=RRGGBB, six hex digits"},
        {{"--make", "tranmap", "--light", "log", "classic.pal", "out"}, "unknown light rule 'log' (stored, linear)"},
        {{"--make", "tranmap", "--match", "lab", "classic.pal", "out"}, "unknown match rule 'lab' (rgb, oklab)"},
        {{"--match", "oklab", "classic.pal", "out.pal"}, "--match goes with --make"},
        {{"--make", "shademap", "classic.pal", "out"},
         "unknown table 'shademap' (colormap[:toward=RRGGBB], tranmap[:PERCENT], build-shades[:N][:toward=RRGGBB], "
         "quake-colormap[:FULLBRIGHTS])"},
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
