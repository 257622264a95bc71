// dacpal-convert --remap: the remapping (tables/remap.h) against the plain
// search pixel by pixel, the dithers' mixes and what they must leave alone,
// the colour decoding of pictures (pictures/colour_picture.h) against
// ImageMagick's files, and the command's output and refusals.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/palette_formats.h"
#include "pictures/colour_picture.h"
#include "pictures/picture.h"
#include "pictures/picture_writers.h"
#include "tables/remap.h"
#include "tests/convert_runs.h"
#include "tests/picture_samples.h"

namespace {

// 256 different colours: a 6 x 7 x 6 cube of 6-bit levels and a grey ramp
// (the cube's greys are repeated in the ramp only as near neighbours).
PaletteData testPalette() {
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    palette.format = PaletteFormat::DACPAL;
    int entry = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b, ++entry) {
                palette.rgb[entry][0] = static_cast<uint8_t>(r * 63 / 5);
                palette.rgb[entry][1] = static_cast<uint8_t>(g * 63 / 6);
                palette.rgb[entry][2] = static_cast<uint8_t>(b * 63 / 5);
            }
    for (int level = 1; entry < PALETTE_ENTRIES; ++entry, level += 2)
        for (int c = 0; c < 3; ++c) palette.rgb[entry][c] = static_cast<uint8_t>(level);
    return palette;
}

Bytes rgbaOf(const std::vector<Rgb8>& colours, uint8_t alpha = 255) {
    Bytes rgba;
    for (const Rgb8& c : colours) rgba.insert(rgba.end(), {c.r, c.g, c.b, alpha});
    return rgba;
}

// A smooth true-colour gradient with every component moving, large enough
// to be cut into bands.
std::vector<Rgb8> gradient(int width, int height) {
    std::vector<Rgb8> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colours.push_back({static_cast<uint8_t>(x * 255 / (width - 1)), static_cast<uint8_t>(y * 255 / (height - 1)),
                               static_cast<uint8_t>((x + y) * 255 / (width + height - 2))});
    return colours;
}

const Dither DITHERS[] = {Dither::NONE, Dither::ORDERED, Dither::FLOYD_STEINBERG};

// ---- the remapping ------------------------------------------------------------------------------

TEST(Remap, APictureInThePaletteMapsToItselfUnderEveryDither) {
    const PaletteData palette = testPalette();
    const int width = 97, height = 61;
    std::vector<uint8_t> indices;
    std::vector<Rgb8> colours;
    for (int i = 0; i < width * height; ++i) {
        indices.push_back(static_cast<uint8_t>((i * 37 + i / 13) % PALETTE_ENTRIES));
        colours.push_back(displayColour(palette, indices.back()));
    }
    const Bytes rgba = rgbaOf(colours);
    for (const Dither dither : DITHERS) {
        std::vector<uint8_t> out(indices.size(), 0);
        RemapFigures figures{99, 9};
        remapPixels(rgba.data(), width, height, palette, ~EntrySet(), dither, out.data(), &figures);
        EXPECT_EQ(out, indices) << static_cast<int>(dither);
        EXPECT_EQ(figures.changed, 0u);
        EXPECT_EQ(figures.largestDistance, 0.0f);
    }
}

TEST(Remap, ATrueColourGradientMapsAsThePlainSearchSaysPixelByPixel) {
    const PaletteData palette = testPalette();
    const int width = 640, height = 480;  // several bands
    const std::vector<Rgb8> colours = gradient(width, height);
    const Bytes rgba = rgbaOf(colours);
    EntrySet candidates = ~EntrySet();
    for (int entry = 40; entry < 90; ++entry) candidates.reset(entry);
    ColourSearch plain;
    prepareSearch(plain, palette, candidates, SearchMethod::PLAIN);
    for (const SearchMethod method : {SearchMethod::FAST, SearchMethod::PLAIN}) {
        std::vector<uint8_t> out(colours.size());
        RemapFigures figures;
        remapPixels(rgba.data(), width, height, palette, candidates, Dither::NONE, out.data(), &figures, method);
        uint64_t changed = 0;
        float largest = 0;
        size_t wrong = 0;
        for (size_t i = 0; i < colours.size(); ++i) {
            const int expected = nearestEntry(plain, colours[i]);
            wrong += out[i] != expected;
            const Rgb8 shown = displayColour(palette, expected);
            if (shown.r != colours[i].r || shown.g != colours[i].g || shown.b != colours[i].b) ++changed;
            largest = std::max(largest, oklabDistance(oklabFromSrgb8(colours[i]), plain.colour[expected]));
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(figures.changed, changed);
        EXPECT_FLOAT_EQ(figures.largestDistance, std::sqrt(largest));
        EXPECT_GT(figures.largestDistance, 0.01f);
    }
}

// Under a dither one colour goes to different entries, and pixels already
// on an entry sit between them (here the entry farthest from the colour
// that the dither uses): the figures are still every pixel's own, counted
// from what was written.
TEST(Remap, TheFiguresAreThoseOfThePixelsWrittenUnderEveryDither) {
    const PaletteData palette = testPalette();
    const int width = 64, height = 16;
    const Rgb8 between = {100, 140, 60};  // on no entry
    ColourSearch plain;
    prepareSearch(plain, palette, ~EntrySet(), SearchMethod::PLAIN);
    const auto distance = [&](Rgb8 colour, int entry) {
        return oklabDistance(oklabFromSrgb8(colour), plain.colour[entry]);
    };
    for (const Dither dither : DITHERS) {
        SCOPED_TRACE(static_cast<int>(dither));
        std::vector<uint8_t> out(size_t(width) * height);
        const Bytes flat = rgbaOf(std::vector<Rgb8>(out.size(), between));
        remapPixels(flat.data(), width, height, palette, ~EntrySet(), dither, out.data());
        const int farthest = *std::max_element(out.begin(), out.end(), [&](uint8_t a, uint8_t b) {
            return distance(between, a) < distance(between, b);
        });
        std::vector<Rgb8> colours;
        for (size_t i = 0; i < out.size(); ++i) colours.push_back(i % 2 ? displayColour(palette, farthest) : between);
        const Bytes rgba = rgbaOf(colours);
        RemapFigures figures;
        remapPixels(rgba.data(), width, height, palette, ~EntrySet(), dither, out.data(), &figures);
        uint64_t changed = 0;
        float largest = 0;
        for (size_t i = 0; i < colours.size(); ++i) {
            const Rgb8 shown = displayColour(palette, out[i]);
            if (shown.r == colours[i].r && shown.g == colours[i].g && shown.b == colours[i].b) continue;
            ++changed;
            largest = std::max(largest, distance(colours[i], out[i]));
        }
        EXPECT_EQ(figures.changed, changed);
        EXPECT_FLOAT_EQ(figures.largestDistance, std::sqrt(largest));
    }
}

TEST(Remap, ExcludedEntriesNeverAppearUnderAnyDither) {
    const PaletteData palette = testPalette();
    const int width = 300, height = 200;
    const Bytes rgba = rgbaOf(gradient(width, height));
    EntrySet candidates = ~EntrySet();
    for (int entry = 0; entry < PALETTE_ENTRIES; entry += 3) candidates.reset(entry);
    candidates.reset(255);
    for (const Dither dither : DITHERS) {
        std::vector<uint8_t> out(size_t(width) * height);
        remapPixels(rgba.data(), width, height, palette, candidates, dither, out.data());
        EntrySet used;
        for (const uint8_t index : out) used.set(index);
        EXPECT_TRUE((used & ~candidates).none()) << static_cast<int>(dither);
        EXPECT_GT(used.count(), 20u);
    }
}

// Two greys and nothing else (the rest copies of them): a flat colour
// half-way between them in linear light.
TEST(Remap, DithersMixTwoNeighboursToTheSourcesMeanInLinearLight) {
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        for (int c = 0; c < 3; ++c) palette.rgb[entry][c] = entry % 2 ? 30 : 25;
    const float low = linearFromSrgb8(displayColour(palette, 0).r), high = linearFromSrgb8(displayColour(palette, 1).r);
    const uint8_t middle = srgb8FromLinear((low + high) / 2);
    const float source = linearFromSrgb8(middle);
    const int width = 64, height = 64;
    const Bytes rgba = rgbaOf(std::vector<Rgb8>(size_t(width) * height, Rgb8{middle, middle, middle}));
    for (const Dither dither : DITHERS) {
        std::vector<uint8_t> out(size_t(width) * height);
        remapPixels(rgba.data(), width, height, palette, ~EntrySet(), dither, out.data());
        const auto highs = static_cast<size_t>(std::count(out.begin(), out.end(), 1));
        EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), 0)) + highs, out.size());
        const float mean = (low * static_cast<float>(out.size() - highs) + high * static_cast<float>(highs)) /
                           static_cast<float>(out.size());
        if (dither == Dither::NONE) {
            EXPECT_TRUE(highs == 0 || highs == out.size());  // one colour, the nearer in OKLab
        } else {
            EXPECT_GT(highs, out.size() / 4) << static_cast<int>(dither);
            EXPECT_LT(highs, out.size() * 3 / 4) << static_cast<int>(dither);
            EXPECT_NEAR(mean, source, (high - low) * 0.05f) << static_cast<int>(dither);
        }
    }
}

TEST(Remap, PixelsNotOpaqueAreCompositedOnBlackInLinearLight) {
    const PaletteData palette = testPalette();
    ColourSearch plain;
    prepareSearch(plain, palette, ~EntrySet(), SearchMethod::PLAIN);
    const Bytes rgba = {255, 255, 255, 0, 200, 120, 40, 128, 10, 250, 90, 255, 0, 0, 255, 1};
    std::vector<uint8_t> out(4);
    RemapFigures figures;
    remapPixels(rgba.data(), 4, 1, palette, ~EntrySet(), Dither::NONE, out.data(), &figures);
    uint64_t changed = 0;
    for (int i = 0; i < 4; ++i) {
        const float alpha = rgba[4 * i + 3] / 255.0f;
        const Rgb8 composited = {srgb8FromLinear(linearFromSrgb8(rgba[4 * i]) * alpha),
                                 srgb8FromLinear(linearFromSrgb8(rgba[4 * i + 1]) * alpha),
                                 srgb8FromLinear(linearFromSrgb8(rgba[4 * i + 2]) * alpha)};
        EXPECT_EQ(out[i], nearestEntry(plain, composited)) << i;
        const Rgb8 shown = displayColour(palette, out[i]);
        changed += shown.r != composited.r || shown.g != composited.g || shown.b != composited.b;
    }
    EXPECT_EQ(out[0], 0);  // fully transparent white is black, entry 0
    EXPECT_EQ(figures.changed, changed);  // the composited colours are the pixels' own
    EXPECT_EQ(changed, 3u);               // all but the black one
}

TEST(Remap, DitherNamesAndTheOrderedAmplitude) {
    Dither dither = Dither::NONE;
    EXPECT_TRUE(parseDitherName("floyd-steinberg", dither));
    EXPECT_EQ(dither, Dither::FLOYD_STEINBERG);
    EXPECT_TRUE(parseDitherName("ordered", dither));
    EXPECT_EQ(dither, Dither::ORDERED);
    EXPECT_TRUE(parseDitherName("none", dither));
    EXPECT_EQ(dither, Dither::NONE);
    for (const char* bad : {"", "fs", "Ordered", "floyd"}) EXPECT_FALSE(parseDitherName(bad, dither)) << bad;
    PaletteData black;  // one colour: nothing to dither between
    EXPECT_EQ(orderedDitherAmplitude(black, ~EntrySet()), 0.0f);
}

// ---- pictures into colours -----------------------------------------------------------------------

Rgb8 fixtureColour(int x, int y) {
    return {static_cast<uint8_t>((x * 37 + y * 11) % 256), static_cast<uint8_t>((x * 5 + y * 53) % 256),
            static_cast<uint8_t>((x * y * 7 + 29) % 256)};
}

TEST(ColourPicture, ImageMagicksTrueColourPngsDecodeToTheirColoursAndAlpha) {
    for (const bool withAlpha : {false, true}) {
        const Bytes file = fixture(withAlpha ? "imagemagick-rgba16.png" : "imagemagick-rgb.png");
        ASSERT_FALSE(file.empty());
        ColourPicture picture;
        const PictureResult result = readColourPicture(file.data(), file.size(), picture);
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(picture.width, 13);
        ASSERT_EQ(picture.height, 7);
        size_t wrong = 0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                const uint8_t* p = &picture.rgba[(size_t(y) * 13 + size_t(x)) * 4];
                const Rgb8 c = fixtureColour(x, y);
                const uint8_t alpha = withAlpha ? static_cast<uint8_t>((x * 19 + y * 41) % 256) : 255;
                wrong += p[0] != c.r || p[1] != c.g || p[2] != c.b || p[3] != alpha;
            }
        EXPECT_EQ(wrong, 0u) << withAlpha;
    }
}

// Indexed pictures (through libpng for PNG, through readPicture for the
// rest) give each pixel its entry's 8-bit colour exactly as the file has it.
TEST(ColourPicture, IndexedPicturesGiveTheirEntriesExactEightBitColours) {
    for (const char* name : {"pnmtopng-8bit.png", "pnmtopng-grey4.png", "pnmtopng-4bit-interlaced.png",
                             "ppmtopcx-8bit.pcx", "ppmtobmp-8bit.bmp", "ppmtoilbm-8planes.ilbm", "pamtogif.gif"}) {
        const Bytes file = fixture(name);
        ASSERT_FALSE(file.empty()) << name;
        IndexedPicture indexed;
        ASSERT_TRUE(readPicture(file.data(), file.size(), indexed).ok) << name;
        ColourPicture colours;
        const PictureResult result = readColourPicture(file.data(), file.size(), colours);
        ASSERT_TRUE(result.ok) << name << ": " << result.error;
        ASSERT_EQ(colours.rgba.size(), indexed.pixels.size() * 4) << name;
        size_t wrong = 0;
        for (size_t i = 0; i < indexed.pixels.size(); ++i)
            for (int c = 0; c < 3; ++c) wrong += colours.rgba[4 * i + c] != indexed.palette.eightBit[indexed.pixels[i]][c];
        EXPECT_EQ(wrong, 0u) << name;
    }
}

TEST(ColourPicture, AScreenWithoutAPaletteHasNoColours) {
    ColourPicture colours;
    const Bytes screen = screenPixels();
    PictureResult result = readColourPicture(screen.data(), screen.size(), colours);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("raw 320 x 200 screen without a palette"), std::string::npos) << result.error;
    const Bytes saved = bsave(screenPixels(), 64000);
    result = readColourPicture(saved.data(), saved.size(), colours);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("BSAVE screen without a palette"), std::string::npos) << result.error;
    EXPECT_TRUE(colours.rgba.empty());
}

// ---- the command ---------------------------------------------------------------------------------

class RemapTool : public ToolDirTest {
protected:
    void SetUp() override {
        ToolDirTest::SetUp();
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(writePalette(testPalette(), PaletteFormat::DACPAL, ScaleRule::ROUND, bytes, error)) << error;
        put("game.pal", bytes);
    }
};

TEST_F(RemapTool, AnIndexedPictureInThePaletteComesBackIdenticalInEveryKind) {
    const PaletteData palette = testPalette();
    IndexedPicture picture;
    picture.width = 137;  // 1,507 pixels: the count in thousands
    picture.height = 11;
    for (int i = 0; i < 137 * 11; ++i) picture.pixels.push_back(static_cast<uint8_t>((i * 101) % 256));
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(writePicture(picture, palette, ScaleRule::ROUND, PictureOutput::BMP, bytes, error)) << error;
    put("art.bmp", bytes);
    for (const char* output : {"out.png", "out.pcx", "out.bmp", "out.lbm"}) {
        const ToolRun result = run({"--remap", "--info", "game.pal", "art.bmp", output});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, std::string(output) + ": 0 of 1,507 pixels changed colour; largest distance 0.0000\n");
        const IndexedPicture back = decoded(output);
        EXPECT_EQ(back.pixels, picture.pixels) << output;
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            ASSERT_EQ(std::vector<uint8_t>(back.palette.rgb[entry], back.palette.rgb[entry] + 3),
                      std::vector<uint8_t>(palette.rgb[entry], palette.rgb[entry] + 3)) << output << " " << entry;
    }
}

TEST_F(RemapTool, ATrueColourPngIsWrittenAsRemapPixelsMapsItWithTheFigures) {
    const Bytes file = fixture("imagemagick-rgba16.png");
    put("art.png", file);
    ColourPicture colours;
    ASSERT_TRUE(readColourPicture(file.data(), file.size(), colours).ok);
    for (const Dither dither : DITHERS) {
        const char* name = dither == Dither::NONE ? "none" : dither == Dither::ORDERED ? "ordered" : "floyd-steinberg";
        const ToolRun result = run({"--remap", "--dither", name, "--exclude", "0-9", "--exclude", "200",
                                    "--info", "game.pal", "art.png", "out.pcx"});
        ASSERT_EQ(result.status, 0) << result.err;
        EntrySet candidates = ~EntrySet();
        for (int entry = 0; entry <= 9; ++entry) candidates.reset(entry);
        candidates.reset(200);
        std::vector<uint8_t> expected(colours.rgba.size() / 4);
        RemapFigures figures;
        remapPixels(colours.rgba.data(), 13, 7, testPalette(), candidates, dither, expected.data(), &figures);
        EXPECT_EQ(decoded("out.pcx").pixels, expected) << name;
        char line[128];
        std::snprintf(line, sizeof line, "out.pcx: %llu of 91 pixels changed colour; largest distance %.4f\n",
                      static_cast<unsigned long long>(figures.changed), static_cast<double>(figures.largestDistance));
        EXPECT_EQ(result.out, line) << name;
        EXPECT_GT(figures.changed, 80u);
    }
}

TEST_F(RemapTool, BadInputIsRefusedNamingTheFileAndLeavesNoOutput) {
    put("art.png", fixture("imagemagick-rgb.png"));
    put("huge.png", patched(fixture("imagemagick-rgb.png"), [](Bytes& b) {
            put32be(b, 16, 16384);
            put32be(b, 20, 16384);
        }));
    put("cut.png", cut(fixture("imagemagick-rgb.png"), 200));
    put("screen.raw", screenPixels());
    put("empty.png", {});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {{"--remap", "game.pal", "huge.png", "out.png"}, 1,
         "huge.png: byte 16: a picture of 16384 x 16384 pixels, more than the 33554432 pixels allowed"},
        {{"--remap", "game.pal", "cut.png", "out.png"}, 1, "cut.png: byte "},
        {{"--remap", "game.pal", "screen.raw", "out.png"}, 1,
         "screen.raw: byte 0: a raw 320 x 200 screen without a palette: its pixels have no colours to remap"},
        {{"--remap", "game.pal", "empty.png", "out.png"}, 1, "empty.png: byte 0: not a picture dacpal reads"},
        {{"--remap", "game.pal", "missing.png", "out.png"}, 1, "missing.png: "},
        {{"--remap", "--exclude", "300", "game.pal", "art.png", "out.png"}, 2, "--exclude '300': the entries are 0..255"},
        {{"--remap", "--exclude", "0-255", "game.pal", "art.png", "out.png"}, 2, "--exclude leaves no entry to search"},
        {{"--remap", "--dither", "random", "game.pal", "art.png", "out.png"}, 2, "unknown dither 'random'"},
        {{"--dither", "ordered", "game.pal", "out.pal"}, 2, "--dither goes with --remap"},
        {{"--remap", "game.pal", "art.png", "out.gif"}, 2, "cannot tell the picture format from the name 'out.gif'"},
        {{"--remap", "game.pal", "art.png"}, 2, "--remap needs PALETTE, PICTURE and OUTPUT"},
        {{"--remap", "--to", "png", "game.pal", "art.png", "out.png"}, 2, "--remap takes no --apply, --to or --make"},
        {{"--remap", "game.pal", "art.png", "art.png"}, 1,
         "art.png: the output is the picture 'art.png' itself; give --in-place to replace it"},
    };
    for (const Case& c : cases) {
        const ToolRun result = run(c.args);
        EXPECT_EQ(result.status, c.status) << c.error;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(path("out.png"))) << c.error;
        EXPECT_FALSE(std::filesystem::exists(path("out.gif"))) << c.error;
        EXPECT_TRUE(result.out.empty()) << c.error;
    }
    EXPECT_EQ(slurp(path("art.png")).size(), fixture("imagemagick-rgb.png").size());  // the refused in-place left it
}

TEST_F(RemapTool, InPlaceReplacesThePicture) {
    put("art.png", fixture("imagemagick-rgb.png"));
    const ToolRun result = run({"--remap", "--in-place", "game.pal", "art.png", "art.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const IndexedPicture back = decoded("art.png");
    EXPECT_EQ(back.width, 13);
    EXPECT_EQ(back.kind, PictureKind::PNG);
}

}  // namespace
