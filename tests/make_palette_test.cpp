// dacpal-convert --make-palette: the fitting (quantize/palette_fitting.h) on
// generated pictures, its 6-bit snapping against a search of the whole
// grid, and the command with its kept, excluded and remapped entries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "formats/palette_formats.h"
#include "pictures/colour_picture.h"
#include "pictures/picture.h"
#include "platform/dac_ports.h"
#include "png/png_writer.h"
#include "quantize/palette_fitting.h"
#include "tables/remap.h"
#include "tests/convert_runs.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Six {
    uint8_t r, g, b;
    bool operator<(const Six& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
    bool operator==(const Six& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb8 shown(Six c) { return {widenComponent(c.r), widenComponent(c.g), widenComponent(c.b)}; }

// `count` different 6-bit colours, spread at random over the cube.
std::vector<Six> distinctColours(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::set<Six> chosen;
    while (int(chosen.size()) < count)
        chosen.insert({uint8_t(random() % 64), uint8_t(random() % 64), uint8_t(random() % 64)});
    std::vector<Six> colours(chosen.begin(), chosen.end());
    std::shuffle(colours.begin(), colours.end(), random);
    return colours;
}

// Opaque pixels of these colours, colour i repeated i % 7 + 1 times.
Bytes rgbaOf(const std::vector<Rgb8>& colours, bool repeat = true) {
    Bytes rgba;
    for (size_t i = 0; i < colours.size(); ++i)
        for (size_t n = 0; n < (repeat ? i % 7 + 1 : 1); ++n)
            rgba.insert(rgba.end(), {colours[i].r, colours[i].g, colours[i].b, 255});
    return rgba;
}

std::vector<Rgb8> shownAll(const std::vector<Six>& colours) {
    std::vector<Rgb8> shownColours;
    for (const Six& c : colours) shownColours.push_back(shown(c));
    return shownColours;
}

// A smooth picture of many colours: every component moving.
std::vector<Rgb8> gradient(int width, int height) {
    std::vector<Rgb8> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colours.push_back({uint8_t(x * 255 / (width - 1)), uint8_t(y * 255 / (height - 1)),
                               uint8_t(255 - (x + y) * 255 / (width + height - 2))});
    return colours;
}

FittedPalette fit(const std::vector<Bytes>& pictures, const FitRequest& request) {
    ColourCounts counts;
    for (const Bytes& rgba : pictures) {
        std::string error;
        EXPECT_TRUE(addPictureColours(counts, rgba.data(), rgba.size() / 4, error)) << error;
    }
    return fitPalette(counts, request);
}

std::set<Six> usedColours(const FittedPalette& fitted) {
    std::set<Six> colours;
    for (int e = 0; e < PALETTE_ENTRIES; ++e)
        if (fitted.used[e]) colours.insert({fitted.rgb[e][0], fitted.rgb[e][1], fitted.rgb[e][2]});
    return colours;
}

PaletteData asPalette(const FittedPalette& fitted) {
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    std::memcpy(palette.rgb, fitted.rgb, sizeof palette.rgb);
    return palette;
}

double meanDistance(const Bytes& rgba, const FittedPalette& fitted) {
    const PaletteData palette = asPalette(fitted);
    std::vector<uint8_t> indices(rgba.size() / 4);
    remapPixels(rgba.data(), int(indices.size()), 1, palette, fitted.used, Dither::NONE, indices.data());
    return fitFigures(rgba.data(), indices.size(), indices.data(), palette).meanDistance;
}

// ---- the fitting ----------------------------------------------------------------------------

TEST(FitPalette, NDistinctSixBitColoursComeBackExactlyForEveryN) {
    for (const int n : {2, 3, 7, 16, 100, 255, 256}) {
        const std::vector<Six> colours = distinctColours(n, unsigned(n));
        FitRequest request;
        request.entries = n;
        const FittedPalette fitted = fit({rgbaOf(shownAll(colours))}, request);
        EXPECT_EQ(usedColours(fitted), std::set<Six>(colours.begin(), colours.end())) << n;
        EXPECT_EQ(int(fitted.used.count()), n) << n;
    }
}

TEST(FitPalette, FewerColoursThanEntriesLeaveTheRestBlackAndUnused) {
    const std::vector<Six> colours = distinctColours(10, 5);
    const FittedPalette fitted = fit({rgbaOf(shownAll(colours))}, FitRequest{});
    EXPECT_EQ(usedColours(fitted), std::set<Six>(colours.begin(), colours.end()));
    for (int e = 0; e < PALETTE_ENTRIES; ++e) {
        EXPECT_EQ(fitted.used[e], e < 10) << e;
        if (e >= 10) {
            EXPECT_EQ(fitted.rgb[e][0] | fitted.rgb[e][1] | fitted.rgb[e][2], 0) << e;
        }
    }
}

TEST(FitPalette, EverySizeFrom2To256GivesThatManyDistinctEntriesAndLessErrorAsItGrows) {
    const Bytes picture = rgbaOf(gradient(96, 64), false);
    double previous = 1e9;
    for (const int n : {2, 3, 8, 17, 64, 128, 200, 256}) {
        FitRequest request;
        request.entries = n;
        const FittedPalette fitted = fit({picture}, request);
        EXPECT_EQ(int(fitted.used.count()), n) << n;
        EXPECT_EQ(int(usedColours(fitted).size()), n) << n;  // no two entries alike
        for (int e = n; e < PALETTE_ENTRIES; ++e) EXPECT_FALSE(fitted.used[e]) << n << " " << e;
        for (int e = 0; e < PALETTE_ENTRIES; ++e)
            for (int c = 0; c < 3; ++c) ASSERT_LT(fitted.rgb[e][c], 64) << n;
        const double mean = meanDistance(picture, fitted);
        EXPECT_LT(mean, previous) << n;
        previous = mean;
    }
}

TEST(FitPalette, KeptEntriesStayAndAColourTheyCoverGetsNoSecondEntry) {
    const std::vector<Six> colours = distinctColours(40, 11);
    // Entries 250..255 kept: five of the picture's colours and one it lacks.
    FitRequest request;
    for (int e = 250; e < 256; ++e) {
        const Six c = e < 255 ? colours[size_t(e - 250)] : Six{63, 0, 63};
        request.kept.set(e);
        request.keptRgb[e][0] = c.r;
        request.keptRgb[e][1] = c.g;
        request.keptRgb[e][2] = c.b;
    }
    const FittedPalette fitted = fit({rgbaOf(shownAll(colours))}, request);
    for (int e = 250; e < 256; ++e) {
        EXPECT_TRUE(fitted.used[e]);
        EXPECT_TRUE(std::equal(fitted.rgb[e], fitted.rgb[e] + 3, request.keptRgb[e])) << e;
    }
    // The other 35 colours each once in the free entries, the kept five not again.
    std::multiset<Six> free;
    for (int e = 0; e < 250; ++e)
        if (fitted.used[e]) free.insert({fitted.rgb[e][0], fitted.rgb[e][1], fitted.rgb[e][2]});
    EXPECT_EQ(free, std::multiset<Six>(colours.begin() + 5, colours.end()));
}

TEST(FitPalette, ExcludedEntriesAreBlackAndNeverUsed) {
    const Bytes picture = rgbaOf(gradient(64, 64), false);
    FitRequest request;
    request.entries = 64;
    for (int e = 0; e < 64; e += 3) request.excluded.set(e);
    const FittedPalette fitted = fit({picture}, request);
    EXPECT_EQ(fitted.used.count(), 64 - request.excluded.count());
    for (int e = 0; e < 64; ++e)
        if (request.excluded[e]) {
            EXPECT_FALSE(fitted.used[e]) << e;
            EXPECT_EQ(fitted.rgb[e][0] | fitted.rgb[e][1] | fitted.rgb[e][2], 0) << e;
        }
}

TEST(FitPalette, ManyPicturesGiveOnePaletteAColourOfTheSecondAloneGetsItsEntry) {
    const Bytes first = rgbaOf(gradient(64, 48), false);
    const Six magenta{63, 0, 63};  // far from every colour of the gradient
    const Bytes second = rgbaOf(std::vector<Rgb8>(40, shown(magenta)), false);
    FitRequest request;
    request.entries = 16;
    EXPECT_EQ(usedColours(fit({first}, request)).count(magenta), 0u);
    const FittedPalette both = fit({first, second}, request);
    EXPECT_EQ(usedColours(both).count(magenta), 1u);
    // And the palette still serves the first picture nearly as well as its own.
    EXPECT_LT(meanDistance(first, both), 1.25 * meanDistance(first, fit({first}, request)));
}

TEST(FitPalette, TheFittingBeatsItsOwnStartAndAnEvenCube) {
    // A cube of 6 x 7 x 6 even levels is what a palette without the art gives.
    FittedPalette cube;
    int entry = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b, ++entry) {
                cube.rgb[entry][0] = uint8_t(r * 63 / 5);
                cube.rgb[entry][1] = uint8_t(g * 63 / 6);
                cube.rgb[entry][2] = uint8_t(b * 63 / 5);
                cube.used.set(entry);
            }
    const Bytes picture = rgbaOf(gradient(160, 120), false);
    const FittedPalette fitted = fit({picture}, FitRequest{});
    EXPECT_GT(fitted.iterations, 1);
    EXPECT_LT(meanDistance(picture, fitted), 0.5 * meanDistance(picture, cube));
}

TEST(FitPalette, PicturesWithoutColoursAreRefusedAndCountNothing) {
    ColourCounts counts;
    std::string error;
    EXPECT_FALSE(addPictureColours(counts, nullptr, 0, error));
    EXPECT_EQ(error, "the picture has no pixels: no colours to fit a palette to");
    const Bytes clear(4 * 20, 0);
    Bytes faint = clear;
    faint[3] = 0;
    EXPECT_FALSE(addPictureColours(counts, clear.data(), 20, error));
    EXPECT_EQ(error, "every pixel is fully transparent: no colours to fit a palette to");
    EXPECT_EQ(counts.pixels, 0u);
    // One pixel barely there counts, composited on black as the remap does.
    Bytes one = clear;
    one[0] = 255;
    one[3] = 128;
    ASSERT_TRUE(addPictureColours(counts, one.data(), 20, error)) << error;
    EXPECT_EQ(counts.pixels, 1u);
    const Rgb8 c = compositedColour(one.data());
    EXPECT_EQ(counts.count[uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b], 1u);
    EXPECT_EQ(c.r, srgb8FromLinear(linearFromSrgb8(255) * (128.0f / 255.0f)));
}

TEST(FitPalette, TheRemapToAFittedPaletteIsThePlainSearchsPixelByPixel) {
    // A fitted palette's entries lie close together where the picture's
    // colours do, which is where a fast search can go wrong.
    const std::vector<Rgb8> art = gradient(120, 80);
    const FittedPalette fitted = fit({rgbaOf(art, false)}, FitRequest{});
    std::mt19937 random(3);
    std::vector<Rgb8> colours = art;
    for (int i = 0; i < 20000; ++i) colours.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
    const Bytes rgba = rgbaOf(colours, false);
    const PaletteData palette = asPalette(fitted);
    const int width = 200, height = int(colours.size()) / width;
    for (const Dither dither : {Dither::NONE, Dither::ORDERED, Dither::FLOYD_STEINBERG}) {
        std::vector<uint8_t> fast(size_t(width) * size_t(height)), plain(fast.size());
        remapPixels(rgba.data(), width, height, palette, fitted.used, dither, fast.data(), nullptr, SearchMethod::FAST);
        remapPixels(rgba.data(), width, height, palette, fitted.used, dither, plain.data(), nullptr,
                    SearchMethod::PLAIN);
        EXPECT_EQ(fast, plain) << int(dither);
    }
}

TEST(NearestSixBitColour, IsTheNearestOfTheWholeGrid) {
    const SixBitGrid sixBits = sixBitGrid();
    const std::vector<Oklab>& grid = sixBits.lab;
    EXPECT_EQ(grid[size_t(10) << 12 | size_t(20) << 6 | 30].L, oklabFromSrgb8(shown({10, 20, 30})).L);
    std::mt19937 random(7);
    std::vector<Oklab> targets;
    // 8-bit colours, mixes of two (as centroids are), and the cube's corners.
    for (int i = 0; i < 60; ++i)
        targets.push_back(oklabFromSrgb8({uint8_t(random()), uint8_t(random()), uint8_t(random())}));
    for (int i = 0; i < 400; ++i) {
        const Oklab x = oklabFromSrgb8({uint8_t(random()), uint8_t(random()), uint8_t(random())});
        const Oklab y = oklabFromSrgb8({uint8_t(random()), uint8_t(random()), uint8_t(random())});
        const float t = float(random() % 1000) / 1000.0f;
        targets.push_back({x.L + t * (y.L - x.L), x.a + t * (y.a - x.a), x.b + t * (y.b - x.b)});
    }
    targets.push_back(oklabFromSrgb8({0, 0, 0}));
    targets.push_back(oklabFromSrgb8({255, 255, 255}));
    for (const Oklab& target : targets) {
        size_t best = 0;
        for (size_t i = 1; i < grid.size(); ++i)
            if (oklabDistance(grid[i], target) < oklabDistance(grid[best], target)) best = i;
        uint8_t rgb[3];
        nearestSixBitColour(sixBits, target, rgb);
        EXPECT_EQ(size_t(rgb[0]) << 12 | size_t(rgb[1]) << 6 | rgb[2], best)
            << target.L << " " << target.a << " " << target.b;
    }
}

// ---- the command ----------------------------------------------------------------------------

class MakePaletteTool : public ToolDirTest {
protected:
    void putPng(const std::string& name, const std::vector<Rgb8>& colours, int width) {
        Bytes rgb;
        for (const Rgb8& c : colours) rgb.insert(rgb.end(), {c.r, c.g, c.b});
        PngPicture png;
        png.width = width;
        png.height = int(colours.size()) / width;
        png.pixels = rgb.data();
        Bytes bytes;
        std::string error;
        ASSERT_TRUE(encodePng(png, bytes, error)) << error;
        put(name, bytes);
    }
    PaletteData readBack(const std::string& name) const {
        const std::string text = slurp(path(name));
        PaletteData palette;
        const FormatResult result = readPalette(reinterpret_cast<const uint8_t*>(text.data()), text.size(), palette);
        EXPECT_TRUE(result.ok) << name << ": " << result.error;
        return palette;
    }
};

// Doom's first 16 colours as its PLAYPAL has them: 8-bit values, most not
// on the 6-bit grid, which an 8-bit output keeps byte for byte.
const uint8_t DOOM_LOW[16][3] = {{0, 0, 0},       {31, 23, 11},    {23, 15, 7},     {75, 75, 75},
                                 {255, 255, 255}, {27, 27, 27},    {19, 19, 19},    {11, 11, 11},
                                 {7, 7, 7},       {47, 55, 31},    {35, 43, 15},    {23, 31, 7},
                                 {15, 23, 0},     {79, 59, 43},    {71, 51, 35},    {63, 43, 27}};

TEST_F(MakePaletteTool, SpritesWithDoomsLowEntriesKeptAndRemappedInOneRun) {
    std::string gpl = "GIMP Palette\nName: doom\n#\n";
    for (int e = 0; e < 256; ++e) {
        const uint8_t* c = DOOM_LOW[e % 16];
        gpl += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\tentry\n";
    }
    put("doom.gpl", Bytes(gpl.begin(), gpl.end()));
    std::filesystem::create_directory(path("sprites"));
    putPng("sprites/a.png", gradient(40, 30), 40);
    std::vector<Rgb8> second = gradient(20, 10);
    for (Rgb8& c : second) c = {c.b, c.r, uint8_t(255 - c.g)};
    putPng("sprites/b.png", second, 20);
    const ToolRun result = run({"--make-palette", "256", "--keep", "doom.gpl:0-15", "--info", "sprites/a.png",
                                "sprites/b.png", "game.gpl", "--remap", "out"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Kept entries byte for byte in the file written.
    const PaletteData palette = readBack("game.gpl");
    for (int e = 0; e < 16; ++e) EXPECT_TRUE(std::equal(DOOM_LOW[e], DOOM_LOW[e] + 3, palette.eightBit[e])) << e;
    std::set<Six> fitted;
    for (int e = 16; e < 256; ++e) fitted.insert({palette.rgb[e][0], palette.rgb[e][1], palette.rgb[e][2]});
    EXPECT_EQ(fitted.size(), 240u);  // all distinct
    // Each sprite remapped into out/ under its own name, to the new palette's entries.
    for (const char* name : {"a.png", "b.png"}) {
        const IndexedPicture back = decoded(std::string("out/") + name);
        for (int e = 0; e < 256; ++e)
            ASSERT_TRUE(std::equal(back.palette.rgb[e], back.palette.rgb[e] + 3, palette.rgb[e])) << name << e;
    }
    EXPECT_EQ(decoded("out/a.png").width, 40);
    EXPECT_EQ(decoded("out/b.png").height, 10);
    // --info: the palette, then each picture's distances.
    EXPECT_EQ(result.out.find("game.gpl: 256 entries, 240 fitted, 16 kept\nsprites/a.png: mean distance 0."), 0u)
        << result.out;
    EXPECT_NE(result.out.find("\nsprites/b.png: mean distance 0."), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("over 200 pixels\n"), std::string::npos) << result.out;
}

TEST_F(MakePaletteTool, KeptSixBitEntriesAreByteIdenticalInTheDacpalFormat) {
    PaletteData keep;
    keep.entries = 256;
    for (int e = 0; e < 256; ++e)
        for (int c = 0; c < 3; ++c) keep.rgb[e][c] = uint8_t((e * 7 + c * 13) % 64);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(writePalette(keep, PaletteFormat::DACPAL, ScaleRule::ROUND, bytes, error)) << error;
    put("ui.pal", bytes);
    putPng("art.png", gradient(30, 20), 30);
    const ToolRun result =
        run({"--make-palette", "--keep", "ui.pal:240-255", "--keep", "ui.pal:7", "art.png", "game.pal"});
    ASSERT_EQ(result.status, 0) << result.err;
    const PaletteData made = readBack("game.pal");
    for (const int e : {7, 240, 241, 250, 255})
        EXPECT_TRUE(std::equal(made.rgb[e], made.rgb[e] + 3, keep.rgb[e])) << e;
    // And the fitted entries around them came from the picture, not from ui.pal.
    int fromPicture = 0;
    for (int e = 0; e < 240; ++e) fromPicture += e != 7 && !std::equal(made.rgb[e], made.rgb[e] + 3, keep.rgb[e]);
    EXPECT_GT(fromPicture, 200);
}

TEST_F(MakePaletteTool, ExcludedEntriesAreNeverUsedByTheRemappedPicturesUnderEveryDither) {
    putPng("art.png", gradient(48, 32), 48);
    for (const char* dither : {"none", "ordered", "floyd-steinberg"}) {
        const ToolRun result = run({"--make-palette", "32", "--exclude", "0-3", "--exclude", "20", "--remap", "out",
                                    "--dither", dither, "art.png", "small.pal"});
        ASSERT_EQ(result.status, 0) << result.err;
        const PaletteData made = readBack("small.pal");
        const IndexedPicture back = decoded("out/art.png");
        std::set<int> used(back.pixels.begin(), back.pixels.end());
        for (const int e : {0, 1, 2, 3, 20}) {
            EXPECT_EQ(used.count(e), 0u) << dither << " " << e;
            EXPECT_EQ(made.rgb[e][0] | made.rgb[e][1] | made.rgb[e][2], 0) << e;
        }
        EXPECT_LT(*used.rbegin(), 32) << dither;
        EXPECT_GT(used.size(), 20u) << dither;
    }
}

TEST_F(MakePaletteTool, ARemappedPictureIsTheRemapOfThePaletteMade) {
    putPng("art.png", gradient(50, 40), 50);
    ASSERT_EQ(run({"--make-palette", "--remap", "out", "art.png", "made.pal"}).status, 0);
    ASSERT_EQ(run({"--remap", "made.pal", "art.png", "again.png"}).status, 0);
    EXPECT_EQ(decoded("out/art.png").pixels, decoded("again.png").pixels);
}

TEST_F(MakePaletteTool, TheSizeIsTheOperandAfterTheOptionOnlyWhenItIsANumber) {
    putPng("2x.png", gradient(40, 30), 40);
    putPng("64", gradient(30, 40), 30);  // a picture with a number for a name, given after the size
    const ToolRun named = run({"--make-palette", "2x.png", "--info", "a.pal"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out.substr(0, named.out.find('\n')), "a.pal: 256 entries, 256 fitted, 0 kept");
    const ToolRun sized = run({"--make-palette", "8", "--info", "64", "b.pal"});
    ASSERT_EQ(sized.status, 0) << sized.err;
    EXPECT_EQ(sized.out.substr(0, sized.out.find('\n')), "b.pal: 8 entries, 8 fitted, 0 kept");
    const ToolRun joined = run({"--make-palette=12", "--info", "2x.png", "c.pal"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.out.substr(0, joined.out.find('\n')), "c.pal: 12 entries, 12 fitted, 0 kept");
}

TEST_F(MakePaletteTool, AFormatOfFewerEntriesSaysWhichAreLeftOut) {
    putPng("art.png", gradient(40, 30), 40);
    const ToolRun full = run({"--make-palette", "--to", "paintnet", "art.png", "full.txt"});
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_NE(full.err.find("full.txt: warning: "), std::string::npos) << full.err;
    // 96 entries fit it whole.
    const ToolRun fits = run({"--make-palette", "96", "--to", "paintnet", "art.png", "fits.txt"});
    ASSERT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(fits.err, "");
}

TEST_F(MakePaletteTool, BadUsageIsRefusedAndWritesNothing) {
    putPng("art.png", gradient(8, 8), 8);
    put("pic.gif", Bytes{'G', 'I', 'F'});
    std::filesystem::create_directory(path("sub"));
    putPng("sub/art.png", gradient(8, 8), 8);
    PaletteData keep;
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(writePalette(keep, PaletteFormat::DACPAL, ScaleRule::ROUND, bytes, error)) << error;
    put("ui.pal", bytes);
    const std::string shortGpl = "GIMP Palette\nName: s\n#\n1 2 3\ta\n4 5 6\tb\n7 8 9\tc\n";
    put("short.gpl", Bytes(shortGpl.begin(), shortGpl.end()));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {{"--make-palette", "1", "art.png", "out.pal"}, 2, "--make-palette '1': the palette's size is a whole number from 2 to 256"},
        {{"--make-palette=257", "art.png", "out.pal"}, 2, "--make-palette '257'"},
        {{"--make-palette", "out.pal"}, 2, "--make-palette needs at least one PICTURE and OUTPUT"},
        {{"--make-palette", "16", "--keep", "ui.pal:0-16", "art.png", "out.pal"}, 2,
         "--keep 'ui.pal:0-16': the palette has entries 0..15"},
        {{"--make-palette", "--keep", "ui.pal", "art.png", "out.pal"}, 2, "expected PALETTE:LOW-HIGH"},
        {{"--make-palette", "--keep", "ui.pal:9-3", "art.png", "out.pal"}, 2, "LOW is above HIGH"},
        {{"--make-palette", "--keep", "ui.pal:0-9", "--keep", "ui.pal:9", "art.png", "out.pal"}, 2,
         "entry 9 is kept twice"},
        {{"--make-palette", "--keep", "ui.pal:0-9", "--exclude", "5", "art.png", "out.pal"}, 2,
         "entry 5 is both kept and excluded"},
        {{"--make-palette", "--exclude", "0-255", "art.png", "out.pal"}, 2, "--exclude leaves no entry of the 256"},
        {{"--keep", "ui.pal:0", "ui.pal", "out.pal"}, 2, "--keep goes with --make-palette"},
        {{"--make-palette", "art.png", "out.pal", "--remap"}, 2, "--make-palette's --remap needs DIR"},
        {{"--make-palette", "--dither", "ordered", "art.png", "out.pal"}, 2, "--dither goes with --remap"},
        {{"--make-palette", "--remap", "dir", "art.png", "sub/art.png", "out.pal"}, 2,
         "--remap would write two pictures named 'art.png' into one directory"},
        {{"--make-palette", "--remap", "dir", "pic.gif", "out.pal"}, 2, "--remap cannot write 'pic.gif'"},
        {{"--make-palette", "art.png", "out.txt"}, 2, "cannot tell the output format from the name 'out.txt'"},
        {{"--make-palette", "--scale", "times4", "art.png", "out.pal"}, 2, "--make-palette takes no"},
        {{"--make-palette", "art.png", "art.png"}, 1, "art.png: the output is the picture 'art.png' itself"},
        {{"--make-palette", "--keep", "ui.pal:0", "art.png", "ui.pal"}, 1, "the output is the palette 'ui.pal' itself"},
        {{"--make-palette", "--remap", ".", "art.png", "out.pal"}, 1, "the output is the picture 'art.png' itself"},
        {{"--make-palette", "pic.gif", "out.pal"}, 1, "pic.gif: "},
        {{"--make-palette", "--keep", "missing.pal:0", "art.png", "out.pal"}, 1, "missing.pal: "},
        {{"--make-palette", "--keep", "short.gpl:0-3", "art.png", "out.pal"}, 1,
         "short.gpl: has 3 entries, so entry 3 cannot be kept from it"},
    };
    const std::vector<std::string> before = files();
    for (const Case& c : cases) {
        const ToolRun result = run(c.args);
        EXPECT_EQ(result.status, c.status) << c.error;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(files(), before) << c.error;
        EXPECT_TRUE(result.out.empty()) << c.error;
    }
}

}  // namespace
