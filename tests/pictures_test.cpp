// Indexed pictures into their pixels: pictures written by other programs
// (tests/fixtures/pictures, made by make_pictures.sh from a picture whose
// every pixel's colour is known), pictures built here from the formats'
// published layouts, and bad pictures with the errors they give.
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "pictures/picture.h"
#include "tests/picture_samples.h"

namespace {

// The fixtures' picture, as make_pictures.sh draws it: 13 x 7, pixel (x, y)
// of colour (3x + 5y + xy) mod n, colour i a 6-bit colour (black and white
// when n is 2).
constexpr int FIXTURE_WIDTH = 13, FIXTURE_HEIGHT = 7;
int sourceIndex(int x, int y, int n) { return (3 * x + 5 * y + x * y) % n; }
std::array<uint8_t, 3> sourceColour(int i, int n) {
    if (n == 2) return i == 0 ? std::array<uint8_t, 3>{0, 0, 0} : std::array<uint8_t, 3>{63, 63, 63};
    return {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 5 + 17) % 64),
            static_cast<uint8_t>((i * 11 + 40) % 64)};
}

PictureResult read(const Bytes& bytes, IndexedPicture& picture, const PictureLimits& limits = {}) {
    return readPicture(bytes.data(), bytes.size(), picture, limits);
}

// Every pixel of the 13 x 7 picture at (left, top) shows its colour
// through the file's palette, and every index is one the palette has;
// upsideDown: row y holds the picture's row 6 - y.
void expectFixturePicture(const IndexedPicture& picture, int n, int left = 0, int top = 0, bool upsideDown = false) {
    ASSERT_TRUE(picture.hasPalette);
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(picture.width) * picture.height);
    int wrong = 0;
    for (int y = 0; y < FIXTURE_HEIGHT; ++y)
        for (int x = 0; x < FIXTURE_WIDTH; ++x) {
            const int index = picture.pixels[(top + y) * picture.width + left + x];
            const auto expected = sourceColour(sourceIndex(x, upsideDown ? FIXTURE_HEIGHT - 1 - y : y, n), n);
            const uint8_t* shown = picture.palette.rgb[index];
            if (index >= picture.palette.entries || shown[0] != expected[0] || shown[1] != expected[1] ||
                shown[2] != expected[2]) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": index " << index << " shows " << int(shown[0])
                                  << "," << int(shown[1]) << "," << int(shown[2]) << ", expected " << int(expected[0])
                                  << "," << int(expected[1]) << "," << int(expected[2]);
            }
        }
    EXPECT_EQ(wrong, 0);
}

TEST(PictureFixtures, OtherProgramsPicturesDecodeToTheColoursTheyWereMadeFrom) {
    struct Case {
        const char* file;
        PictureKind kind;
        int colours;
        bool upsideDown = false;
    };
    const Case CASES[] = {
        {"ppmtopcx-8bit.pcx", PictureKind::PCX, 40},
        {"imagemagick-8bit.pcx", PictureKind::PCX, 40},
        {"ppmtopcx-4planes.pcx", PictureKind::PCX, 16},
        {"ppmtopcx-3planes.pcx", PictureKind::PCX, 8},
        {"ppmtopcx-2planes.pcx", PictureKind::PCX, 4},
        {"ppmtopcx-4bit.pcx", PictureKind::PCX, 16},
        {"ppmtopcx-2bit.pcx", PictureKind::PCX, 4},
        {"ppmtopcx-1bit.pcx", PictureKind::PCX, 2},
        {"ppmtobmp-8bit.bmp", PictureKind::BMP, 40},
        {"ppmtobmp-4bit.bmp", PictureKind::BMP, 16},
        {"ppmtobmp-1bit.bmp", PictureKind::BMP, 2},
        {"ppmtobmp-os2.bmp", PictureKind::BMP, 16},
        {"imagemagick-rle8.bmp", PictureKind::BMP, 40},
        {"ppmtoilbm-byterun1.ilbm", PictureKind::ILBM, 16},
        {"ppmtoilbm-8planes.ilbm", PictureKind::ILBM, 40},
        {"ppmtoilbm-mask.ilbm", PictureKind::ILBM, 8},
        {"pnmtopng-1bit.png", PictureKind::PNG, 2},
        {"pnmtopng-2bit.png", PictureKind::PNG, 4},
        {"pillow-2bit.png", PictureKind::PNG, 4},
        {"pnmtopng-4bit-interlaced.png", PictureKind::PNG, 16},
        {"pnmtopng-8bit.png", PictureKind::PNG, 40},
        {"imagemagick-8bit-interlaced.png", PictureKind::PNG, 40},
        {"pamtogif-16.gif", PictureKind::GIF, 16},
        {"pamtogif-interlaced.gif", PictureKind::GIF, 40},
        {"pillow-8bit.gif", PictureKind::GIF, 40},
        {"grafx2-8bit.pcx", PictureKind::PCX, 40},
        {"grafx2-8bit.bmp", PictureKind::BMP, 40},
        // ImageMagick 6.9.11 stores the top row first where its header says
        // the bottom comes first; read as the header says, as GIMP 2.10 and
        // Pillow read it too, the picture is upside down (README says more).
        {"imagemagick-8bit.tga", PictureKind::TGA, 40, true},
        {"imagemagick-rle.tga", PictureKind::TGA, 40, true},
        {"imagemagick-topdown.tga", PictureKind::TGA, 40},
        {"pillow-8bit.tga", PictureKind::TGA, 40},
        {"pillow-rle-topdown.tga", PictureKind::TGA, 40},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = fixture(c.file);
        ASSERT_FALSE(bytes.empty());
        IndexedPicture picture;
        const PictureResult result = read(bytes, picture);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(picture.kind, c.kind);
        EXPECT_EQ(picture.width, FIXTURE_WIDTH);
        EXPECT_EQ(picture.height, FIXTURE_HEIGHT);
        EXPECT_TRUE(picture.cycles.empty());
        expectFixturePicture(picture, c.colours, 0, 0, c.upsideDown);
    }
}

TEST(PictureFixtures, AGifImageSitsInItsLogicalScreenOnTheBackground) {
    // ImageMagick's -page 20x12+3+2: the image at 3,2 of a 20 x 12 screen.
    IndexedPicture picture;
    const PictureResult result = read(fixture("imagemagick-screen.gif"), picture);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(picture.width, 20);
    ASSERT_EQ(picture.height, 12);
    expectFixturePicture(picture, 16, 3, 2);
    const Bytes gif = fixture("imagemagick-screen.gif");
    const uint8_t background = gif[11];
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            if (x < 3 || x >= 16 || y < 2 || y >= 9) {
                ASSERT_EQ(picture.pixels[y * 20 + x], background) << x << "," << y;
            }
}

TEST(PictureFixtures, GreyPngSamplesAreIndicesIntoAGreyRamp) {
    IndexedPicture picture;
    const PictureResult result = read(fixture("pnmtopng-grey4.png"), picture);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(picture.width, FIXTURE_WIDTH);
    for (int y = 0; y < FIXTURE_HEIGHT; ++y)
        for (int x = 0; x < FIXTURE_WIDTH; ++x) EXPECT_EQ(picture.pixels[y * FIXTURE_WIDTH + x], sourceIndex(x, y, 16));
    ASSERT_EQ(picture.palette.entries, 16);
    for (int level = 0; level < 16; ++level) {
        EXPECT_EQ(picture.palette.rgb[level][0], nearestSixBit(static_cast<uint8_t>(level * 17))) << level;
        EXPECT_EQ(picture.palette.rgb[level][0], picture.palette.rgb[level][2]);
    }
}

// The same pixels in another layout of the same file.
TEST(PictureFixtures, ATopDownBmpAndAVersion3PcxGiveTheSameIndices) {
    const Bytes bottomUp = fixture("ppmtobmp-8bit.bmp");
    IndexedPicture expected;
    ASSERT_TRUE(read(bottomUp, expected).ok);
    // Negative height, rows in the other order.
    Bytes topDown = bottomUp;
    const size_t pixelsAt = bottomUp[10] | bottomUp[11] << 8, rowBytes = 16;
    put32le(topDown, 22, static_cast<uint32_t>(-FIXTURE_HEIGHT));
    for (int r = 0; r < FIXTURE_HEIGHT; ++r)
        std::copy_n(bottomUp.begin() + pixelsAt + r * rowBytes, rowBytes,
                    topDown.begin() + pixelsAt + (FIXTURE_HEIGHT - 1 - r) * rowBytes);
    IndexedPicture flipped;
    ASSERT_TRUE(read(topDown, flipped).ok);
    EXPECT_EQ(flipped.pixels, expected.pixels);
    // The last row without its padding is still whole.
    Bytes unpadded = bottomUp;
    unpadded.resize(unpadded.size() - 3);
    IndexedPicture cut;
    ASSERT_TRUE(read(unpadded, cut).ok);
    EXPECT_EQ(cut.pixels, expected.pixels);

    // A version 3 PCX has no header palette: the same indices, in the EGA's colours.
    Bytes pcx = fixture("ppmtopcx-4planes.pcx");
    IndexedPicture header;
    ASSERT_TRUE(read(pcx, header).ok);
    pcx[1] = 3;
    IndexedPicture ega;
    ASSERT_TRUE(read(pcx, ega).ok);
    EXPECT_EQ(ega.pixels, header.pixels);
    EXPECT_EQ(ega.palette.rgb[6][0], 42);  // brown, 0xAA5500
    EXPECT_EQ(ega.palette.rgb[6][1], 21);
    EXPECT_EQ(ega.palette.rgb[6][2], 0);
}

// ---- PCX from its layout ----

TEST(PcxPictures, TheWindowLinePaddingAndRunsAcrossLinesDecode) {
    // A 4 x 2 window at 2,3 with 6 bytes a line: two bytes of padding,
    // a run that carries on into the next line, literals, a run of one
    // byte above 0xBF.
    Bytes pcx = pcxHeader(8, 1, 2, 3, 5, 4, 6);
    const uint8_t data[] = {0xC3, 7, 1, 2, 0xC2, 9, 0xC4, 5, 0xC1, 0xC8, 0xC1, 0};
    pcx.insert(pcx.end(), std::begin(data), std::end(data));
    addPcxPalette(pcx);
    IndexedPicture picture;
    const PictureResult result = read(pcx, picture);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(picture.width, 4);
    ASSERT_EQ(picture.height, 2);
    // Line 0: 7 7 7 1 | 2 9; line 1: 9 5 5 5 | 5 0xC8; the last run is never reached.
    EXPECT_EQ(picture.pixels, (Bytes{7, 7, 7, 1, 9, 5, 5, 5}));
    EXPECT_EQ(picture.palette.rgb[200][0], nearestSixBit(200));
}

TEST(PcxPictures, PlanesAreBitsOfTheIndexLowestFirst) {
    // 10 pixels of 1 bit in 4 planes, 2 bytes a plane, uncompressed.
    Bytes pcx = pcxHeader(1, 4, 0, 0, 9, 0, 2);
    pcx[2] = 0;
    const uint8_t planes[4][2] = {{0xAA, 0x80}, {0xCC, 0x40}, {0xF0, 0x00}, {0xFF, 0xC0}};
    for (const auto& plane : planes) pcx.insert(pcx.end(), plane, plane + 2);
    IndexedPicture picture;
    const PictureResult result = read(pcx, picture);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(picture.pixels, (Bytes{15, 14, 13, 12, 11, 10, 9, 8, 9, 10}));
}

// ---- BMP from its layout ----

TEST(BmpPictures, Rle8RunsLiteralsDeltasAndTheEndMarks) {
    // 6 x 4, bottom row first.  Row 0: a run of 3, a literal of 3 (padded),
    // end of line.  Row 1: a delta of 2 right and 1 up, to row 2 column 2,
    // a run of 2, a run of 9 clipped at the row's end, end of line.  Row 3:
    // a literal of 4, then the end of the picture.  Skipped pixels are 0.
    const Bytes data = {3, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 8, 9, 4, 0, 0, 0, 4, 6, 7, 8, 9, 0, 1};
    IndexedPicture picture;
    const PictureResult result = read(bmpFile(6, 4, 8, 1, data), picture);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(picture.pixels, (Bytes{6, 7, 8, 9, 0, 0,  //
                                     0, 0, 8, 8, 4, 4,  //
                                     0, 0, 0, 0, 0, 0,  //
                                     5, 5, 5, 1, 2, 3}));
}

TEST(BmpPictures, Rle4RunsAlternateNibblesAndLiteralsArePaddedToWords) {
    // 7 x 3, top-down.  Row 0: a run of 5 of 0x12 (1 2 1 2 1), a literal
    // of 3 nibbles (3 4 5) in two bytes, clipped at the row's end, end of
    // line.  Row 1: a delta of 3 right, a run of 4 of 0xAB.  Row 2 left by
    // the end mark.
    const Bytes data = {5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 3, 0, 4, 0xAB, 0, 0, 0, 1};
    IndexedPicture picture;
    const PictureResult result = read(bmpFile(7, -3, 4, 2, data), picture);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(picture.pixels, (Bytes{1, 2, 1, 2, 1, 3, 4,  //
                                     0, 0, 0, 10, 11, 10, 11,  //
                                     0, 0, 0, 0, 0, 0, 0}));
    // A literal of 5 nibbles takes 3 bytes and a pad byte.
    const Bytes odd = {0, 5, 0x56, 0x78, 0x90, 0, 2, 0xCD, 0, 1};
    ASSERT_TRUE(read(bmpFile(7, 1, 4, 2, odd), picture).ok);
    EXPECT_EQ(picture.pixels, (Bytes{5, 6, 7, 8, 9, 12, 13}));
}

// ---- IFF from its layout ----

TEST(IffPictures, EveryPlaneCountBothCompressionsTheMaskAndChunkyPixels) {
    for (int planes = 1; planes <= 8; ++planes)
        for (bool compress : {false, true})
            for (bool mask : {false, true})
                for (bool chunky : {false, true}) {
                    if (chunky && mask) continue;
                    IffPicture p{37, 5, planes};
                    p.compress = compress;
                    p.mask = mask;
                    p.chunky = chunky;
                    SCOPED_TRACE(std::to_string(planes) + " planes" + (compress ? ", ByteRun1" : "") +
                                 (mask ? ", mask" : "") + (chunky ? ", PBM" : ""));
                    IndexedPicture picture;
                    const PictureResult result = read(iffFile(p), picture);
                    ASSERT_TRUE(result.ok) << result.error;
                    ASSERT_EQ(picture.kind, PictureKind::ILBM);
                    ASSERT_EQ(picture.width, 37);
                    ASSERT_EQ(picture.height, 5);
                    Bytes expected;
                    for (int y = 0; y < 5; ++y)
                        for (int x = 0; x < 37; ++x) expected.push_back(static_cast<uint8_t>(iffIndex(x, y, planes)));
                    EXPECT_EQ(picture.pixels, expected);
                    EXPECT_TRUE(picture.hasPalette);
                    EXPECT_EQ(picture.palette.entries, 1 << planes);
                    EXPECT_EQ(picture.palette.rgb[1][2], 3);  // 12 of 8 bits
                }
}

// An ILBM may come without colours (the viewer's own): the pixels, no palette.
TEST(IffPictures, APictureWithoutACmapHasNoPalette) {
    Bytes ilbm = iffFile(IffPicture{21, 3, 3});
    IndexedPicture expected;
    ASSERT_TRUE(read(ilbm, expected).ok);
    ASSERT_EQ(std::memcmp(ilbm.data() + 40, "CMAP", 4), 0);
    ilbm[40] = 'X';  // an unknown chunk now
    IndexedPicture picture;
    const PictureResult result = read(ilbm, picture);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(picture.hasPalette);
    EXPECT_EQ(picture.palette.entries, 0);
    EXPECT_EQ(picture.pixels, expected.pixels);
}

TEST(IffPictures, DeluxePaintAndGraphicraftCyclesAreRead) {
    IffPicture p{16, 2, 5};
    // CRNG: pad, rate (16384 = 60 steps a second), flags (1 active, 2 reverse), low, high.
    p.extra.push_back({"CRNG", {0, 0, 0x40, 0x00, 0, 1, 4, 11}});
    p.extra.push_back({"CRNG", {0, 0, 0x0A, 0xAA, 0, 3, 16, 31}});
    p.extra.push_back({"CRNG", {0, 0, 0x10, 0x00, 0, 0, 0, 0}});
    // CCRT: direction (-1 backward), start, end, seconds, microseconds, pad.
    p.extra.push_back({"CCRT", {0xFF, 0xFF, 2, 9, 0, 0, 0, 0, 0, 0x03, 0xD0, 0x90, 0, 0}});
    p.extra.push_back({"CCRT", {0, 1, 20, 25, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}});
    p.extra.push_back({"CCRT", {0, 0, 1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}});
    IndexedPicture picture;
    const PictureResult result = read(iffFile(p), picture);
    ASSERT_TRUE(result.ok) << result.error;
    struct Expected {
        int low, high;
        float steps;
        bool active, reverse;
    };
    const Expected EXPECTED[] = {
        {4, 11, 60.0f, true, false},    {16, 31, 10.0f, true, true},  {0, 0, 15.0f, false, false},
        {2, 9, 4.0f, true, true},       {20, 25, 0.5f, true, false},  {1, 2, 1.0f, false, false},
    };
    ASSERT_EQ(picture.cycles.size(), std::size(EXPECTED));
    for (size_t i = 0; i < picture.cycles.size(); ++i) {
        SCOPED_TRACE(i);
        const CycleRange& cycle = picture.cycles[i];
        EXPECT_EQ(cycle.low, EXPECTED[i].low);
        EXPECT_EQ(cycle.high, EXPECTED[i].high);
        EXPECT_NEAR(cycle.stepsPerSecond, EXPECTED[i].steps, 0.01f);
        EXPECT_EQ(cycle.active, EXPECTED[i].active);
        EXPECT_EQ(cycle.reverse, EXPECTED[i].reverse);
    }
}

// GrafX2 2.8 saved one picture with three ranges in each kind it keeps
// them in: 0-15 forward at a CRNG rate of 8190, 16-31 reverse at 16380,
// 32-39 off at 0 (tests/fixtures/pictures/README says how).
void expectGrafx2Cycles(const std::vector<CycleRange>& cycles) {
    ASSERT_EQ(cycles.size(), 3u);
    const CycleRange& forward = cycles[0];
    const CycleRange& reverse = cycles[1];
    const CycleRange& off = cycles[2];
    EXPECT_EQ(forward.low, 0);
    EXPECT_EQ(forward.high, 15);
    EXPECT_FLOAT_EQ(forward.stepsPerSecond, 8190 * 60.0f / 16384);
    EXPECT_TRUE(forward.active);
    EXPECT_FALSE(forward.reverse);
    EXPECT_EQ(reverse.low, 16);
    EXPECT_EQ(reverse.high, 31);
    EXPECT_FLOAT_EQ(reverse.stepsPerSecond, 16380 * 60.0f / 16384);
    EXPECT_TRUE(reverse.active);
    EXPECT_TRUE(reverse.reverse);
    EXPECT_EQ(off.low, 32);
    EXPECT_EQ(off.high, 39);
    EXPECT_FALSE(off.active);
}

TEST(PictureFixtures, GrafX2sCyclesComeWithItsIlbmPbmPngAndGif) {
    const std::pair<const char*, PictureKind> FILES[] = {{"grafx2-cycles.lbm", PictureKind::ILBM},
                                                         {"grafx2-cycles.pbm", PictureKind::ILBM},
                                                         {"grafx2-cycles.png", PictureKind::PNG},
                                                         {"grafx2-cycles.gif", PictureKind::GIF}};
    for (const auto& [file, kind] : FILES) {
        SCOPED_TRACE(file);
        IndexedPicture picture;
        const PictureResult result = read(fixture(file), picture);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(picture.kind, kind);
        expectFixturePicture(picture, 40);
        expectGrafx2Cycles(picture.cycles);
    }
}

// A PNG chunk's CRC, over its type and data, set again after a change.
void setPngCrc(Bytes& png, size_t at) {
    const uint32_t length = uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    put32be(png, at + 8 + length, static_cast<uint32_t>(crc32(0, png.data() + at + 4, 4 + length)));
}

TEST(PngPictures, ACrngChunkGivesItsWholeRangesAndADamagedOneNone) {
    const Bytes png = fixture("grafx2-cycles.png");
    const size_t at = pngChunk(png, "crNg");
    ASSERT_NE(at, 0u);
    ASSERT_EQ(png[at + 3], 18);  // three ranges of 6 bytes
    struct Case {
        const char* what;
        Bytes bytes;
        size_t ranges;
    };
    const Case CASES[] = {
        {"a range and a part of one", patched(png, [&](Bytes& b) {
             b[at + 3] = 8;
             b.erase(b.begin() + static_cast<long>(at + 8 + 8), b.begin() + static_cast<long>(at + 8 + 18));
             setPngCrc(b, at);
         }), 1},
        {"no range", patched(png, [&](Bytes& b) {
             b[at + 3] = 0;
             b.erase(b.begin() + static_cast<long>(at + 8), b.begin() + static_cast<long>(at + 8 + 18));
             setPngCrc(b, at);
         }), 0},
        {"a wrong CRC", patched(png, [&](Bytes& b) { b[at + 8 + 18] ^= 1; }), 0},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        IndexedPicture picture;
        const PictureResult result = read(c.bytes, picture);
        ASSERT_TRUE(result.ok) << result.error;
        expectFixturePicture(picture, 40);
        ASSERT_EQ(picture.cycles.size(), c.ranges);
        if (c.ranges == 1) {
            EXPECT_EQ(picture.cycles[0].high, 15);
        }
    }
}

TEST(GifPictures, ExtensionsBeforeTheImageAreReadThrough) {
    const Bytes gif = fixture("pamtogif-16.gif");
    ASSERT_GE(gif.size(), 13u);
    const size_t image = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0);  // after the global table
    ASSERT_EQ(gif[image], 0x2C);
    struct Case {
        const char* what;
        Bytes extension;
    };
    const Case CASES[] = {
        {"an empty comment", {0x21, 0xFE, 0x00}},
        {"a comment of two sub-blocks", {0x21, 0xFE, 2, 'h', 'i', 1, '!', 0x00}},
        {"an application's without data", {0x21, 0xFF, 11, 'C', 'R', 'N', 'G', 0, 0, 0, 0, '1', '.', '0', 0x00}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        Bytes bytes = gif;
        bytes.insert(bytes.begin() + static_cast<long>(image), c.extension.begin(), c.extension.end());
        IndexedPicture picture;
        const PictureResult result = read(bytes, picture);
        ASSERT_TRUE(result.ok) << result.error;
        expectFixturePicture(picture, 16);
        EXPECT_TRUE(picture.cycles.empty());
    }
}

TEST(GifPictures, OnlyGrafX2sOwnApplicationExtensionGivesCycles) {
    const Bytes gif = fixture("grafx2-cycles.gif");
    const std::string name("CRNG\0\0\0\0" "1.0", 11);
    const auto found = std::search(gif.begin(), gif.end(), name.begin(), name.end());
    ASSERT_NE(found, gif.end());
    const size_t at = static_cast<size_t>(found - gif.begin());
    for (const auto& [what, bytes] : {std::pair<const char*, Bytes>{"another version", patched(gif, [&](Bytes& b) {
                                          b[at + 8] = '2';
                                      })},
                                      {"another name", patched(gif, [&](Bytes& b) { b[at] = 'X'; })}}) {
        SCOPED_TRACE(what);
        IndexedPicture picture;
        const PictureResult result = read(bytes, picture);
        ASSERT_TRUE(result.ok) << result.error;
        expectFixturePicture(picture, 40);
        EXPECT_TRUE(picture.cycles.empty());
    }
}

// ---- The mode-13h screen dumps ----

TEST(ScreenDumps, ARawScreenAndBsavesWithAndWithoutTheirPalette) {
    const Bytes pixels = screenPixels();
    Bytes palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 5) % 64);
    Bytes withPalette = bsave(pixels, 64000);
    withPalette.insert(withPalette.end(), palette.begin(), palette.end());
    Bytes paletteInLength = withPalette;
    put16le(paletteInLength, 5, 64768);
    Bytes closedWithEof = bsave(pixels, 64000);
    closedWithEof.push_back(0x1A);
    Bytes paletteAndEof = withPalette;
    paletteAndEof.push_back(0x1A);
    // A raw screen whose first pixels look like a PCX header.
    Bytes pcxLike = pixels;
    pcxLike[0] = 0x0A;
    pcxLike[1] = 5;
    pcxLike[2] = 1;
    struct Case {
        const char* name;
        Bytes bytes;
        PictureKind kind;
        bool hasPalette;
    };
    const Case CASES[] = {
        {"raw", pixels, PictureKind::SCREEN, false},
        {"raw, PCX-like", pcxLike, PictureKind::SCREEN, false},
        {"BSAVE", bsave(pixels, 64000), PictureKind::BSAVE, false},
        {"BSAVE, 0x1A", closedWithEof, PictureKind::BSAVE, false},
        {"BSAVE and palette", withPalette, PictureKind::BSAVE, true},
        {"BSAVE of 64,768", paletteInLength, PictureKind::BSAVE, true},
        {"BSAVE, palette, 0x1A", paletteAndEof, PictureKind::BSAVE, true},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        IndexedPicture picture;
        const PictureResult result = read(c.bytes, picture);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(picture.kind, c.kind);
        EXPECT_EQ(picture.width, 320);
        EXPECT_EQ(picture.height, 200);
        EXPECT_EQ(picture.pixels, c.kind == PictureKind::SCREEN && c.bytes[0] == 0x0A ? pcxLike : pixels);
        EXPECT_EQ(picture.hasPalette, c.hasPalette);
        if (c.hasPalette) {
            EXPECT_EQ(picture.palette.format, PaletteFormat::VGA);
            EXPECT_EQ(std::memcmp(picture.palette.rgb, palette.data(), 768), 0);
        }
    }
}

// ---- Bad pictures ----

TEST(BadPictures, EachFaultGivesItsError) {
    const std::vector<BadPicture> cases = badPictures();
    ASSERT_GT(cases.size(), 50u);
    for (const BadPicture& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedPicture picture;
        picture.width = 99;
        const PictureResult result = read(c.bytes, picture);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        // Nothing of a failed picture is left.
        EXPECT_EQ(picture.width, 0);
        EXPECT_TRUE(picture.pixels.empty());
        EXPECT_FALSE(picture.hasPalette);
    }
}

TEST(BadPictures, ACallerMayAllowLessThanTheLargestPicture) {
    PictureLimits limits;
    limits.maxPixels = 90;
    IndexedPicture picture;
    PictureResult result = read(fixture("pnmtopng-8bit.png"), picture, limits);
    EXPECT_EQ(result.error, "byte 16: a picture of 13 x 7 pixels, more than the 90 pixels allowed");
    limits.maxPixels = 91;
    limits.maxSide = 12;
    result = read(fixture("pamtogif-16.gif"), picture, limits);
    EXPECT_EQ(result.error, "byte 66: a picture of 13 x 7 pixels, more than the 12 a side dacpal reads");
    limits.maxSide = 13;
    EXPECT_TRUE(read(fixture("ppmtoilbm-byterun1.ilbm"), picture, limits).ok);
}

TEST(BadPictures, ReadingAsAKindNamesWhatTheBytesLack) {
    const Bytes png = fixture("pnmtopng-8bit.png");
    IndexedPicture picture;
    struct Case {
        PictureKind kind;
        const char* error;
    };
    const Case CASES[] = {
        {PictureKind::PCX, "byte 0: 0x89, expected 0x0A, the PCX mark"},
        {PictureKind::BMP, "byte 0: expected \"BM\", found \"\\x89P\""},
        {PictureKind::ILBM, "byte 0: expected \"FORM\", found \"\\x89PNG\""},
        {PictureKind::GIF, "byte 6: Data is not in GIF format"},
        {PictureKind::SCREEN, "byte 254: 254 bytes; a raw 320 x 200 screen is 64,000"},
        {PictureKind::BSAVE, "byte 0: 0x89, expected 0xFD, the BSAVE mark"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(pictureKindName(c.kind));
        const PictureResult result = readPictureAs(c.kind, png.data(), png.size(), picture);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(picture.kind, c.kind);
    }
    EXPECT_TRUE(readPictureAs(PictureKind::PNG, png.data(), png.size(), picture).ok);
}

}  // namespace
