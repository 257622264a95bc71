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

#include "pictures/picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/pictures/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void le16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void le32(Bytes& b, uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
void be16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void be32(Bytes& b, uint32_t v) {
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}
void put16le(Bytes& b, size_t at, unsigned v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32le(Bytes& b, size_t at, uint32_t v) {
    put16le(b, at, v & 0xFFFF);
    put16le(b, at + 2, v >> 16);
}
void put32be(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}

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
// through the file's palette, and every index is one the palette has.
void expectFixturePicture(const IndexedPicture& picture, int n, int left = 0, int top = 0) {
    ASSERT_TRUE(picture.hasPalette);
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(picture.width) * picture.height);
    int wrong = 0;
    for (int y = 0; y < FIXTURE_HEIGHT; ++y)
        for (int x = 0; x < FIXTURE_WIDTH; ++x) {
            const int index = picture.pixels[(top + y) * picture.width + left + x];
            const auto expected = sourceColour(sourceIndex(x, y, n), n);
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
    };
    const Case CASES[] = {
        {"ppmtopcx-8bit.pcx", PictureKind::PCX, 40},
        {"imagemagick-8bit.pcx", PictureKind::PCX, 40},
        {"ppmtopcx-4planes.pcx", PictureKind::PCX, 16},
        {"ppmtopcx-3planes.pcx", PictureKind::PCX, 8},
        {"ppmtopcx-2planes.pcx", PictureKind::PCX, 4},
        {"ppmtopcx-4bit.pcx", PictureKind::PCX, 16},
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
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.file);
        IndexedPicture picture;
        const PictureResult result = read(fixture(c.file), picture);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(picture.kind, c.kind);
        EXPECT_EQ(picture.width, FIXTURE_WIDTH);
        EXPECT_EQ(picture.height, FIXTURE_HEIGHT);
        EXPECT_TRUE(picture.cycles.empty());
        expectFixturePicture(picture, c.colours);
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

Bytes pcxHeader(unsigned bits, unsigned planes, int xMin, int yMin, int xMax, int yMax, unsigned bytesPerLine) {
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = static_cast<uint8_t>(bits);
    put16le(b, 4, xMin);
    put16le(b, 6, yMin);
    put16le(b, 8, xMax);
    put16le(b, 10, yMax);
    b[65] = static_cast<uint8_t>(planes);
    put16le(b, 66, bytesPerLine);
    return b;
}

void addPcxPalette(Bytes& b) {
    b.push_back(0x0C);
    for (int i = 0; i < 768; ++i) b.push_back(static_cast<uint8_t>(i / 3));
}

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

// An info-header BMP of the given pixel bytes and a 16- or 256-entry grey table.
Bytes bmpFile(int width, int height, unsigned bits, uint32_t compression, const Bytes& pixelBytes) {
    const uint32_t colours = 1u << bits;
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    le32(b, 0);
    le32(b, 0);
    le32(b, 14 + 40 + colours * 4);
    le32(b, 40);
    le32(b, static_cast<uint32_t>(width));
    le32(b, static_cast<uint32_t>(height));
    le16(b, 1);
    le16(b, bits);
    le32(b, compression);
    for (int i = 0; i < 5; ++i) le32(b, 0);
    for (uint32_t i = 0; i < colours; ++i) le32(b, (i * 0x010101u) & 0xFFFFFF);
    b.insert(b.end(), pixelBytes.begin(), pixelBytes.end());
    put32le(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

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

void chunk(Bytes& form, const char* id, const Bytes& body) {
    form.insert(form.end(), id, id + 4);
    be32(form, static_cast<uint32_t>(body.size()));
    form.insert(form.end(), body.begin(), body.end());
    if (body.size() & 1) form.push_back(0);
}

// ByteRun1 as the layout describes it: runs of 3 or more repeat, the rest literal.
Bytes byteRun1(const Bytes& raw) {
    Bytes out;
    size_t i = 0;
    while (i < raw.size()) {
        size_t run = 1;
        while (i + run < raw.size() && run < 128 && raw[i + run] == raw[i]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
            out.push_back(raw[i]);
            i += run;
            continue;
        }
        size_t literal = 0;
        while (i + literal < raw.size() && literal < 128 &&
               !(i + literal + 2 < raw.size() && raw[i + literal] == raw[i + literal + 1] &&
                 raw[i + literal] == raw[i + literal + 2]))
            ++literal;
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), raw.begin() + i, raw.begin() + i + literal);
        i += literal;
    }
    return out;
}

struct IffPicture {
    int width, height, planes;
    bool chunky = false, compress = false, mask = false;
    std::vector<std::pair<const char*, Bytes>> extra = {};  // chunks before the BODY
};

// The pixels are index (x * 7 + y * 3) mod 2^planes.
int iffIndex(int x, int y, int planes) { return (x * 7 + y * 3) % (1 << planes); }

Bytes iffFile(const IffPicture& p) {
    Bytes form = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    const char* type = p.chunky ? "PBM " : "ILBM";
    form.insert(form.end(), type, type + 4);
    Bytes bmhd;
    be16(bmhd, p.width);
    be16(bmhd, p.height);
    be32(bmhd, 0);
    bmhd.push_back(static_cast<uint8_t>(p.planes));
    bmhd.push_back(p.mask ? 1 : 0);
    bmhd.push_back(p.compress ? 1 : 0);
    bmhd.push_back(0);
    be16(bmhd, 0);
    bmhd.push_back(10);
    bmhd.push_back(11);
    be16(bmhd, p.width);
    be16(bmhd, p.height);
    chunk(form, "BMHD", bmhd);
    Bytes cmap;
    for (int i = 0; i < (1 << p.planes); ++i)
        for (int c = 0; c < 3; ++c) cmap.push_back(static_cast<uint8_t>((i * (c + 1) * 4) & 0xFC));
    chunk(form, "CMAP", cmap);
    for (const auto& [id, body] : p.extra) chunk(form, id, body);
    Bytes raw;
    const int rowBytes = p.chunky ? p.width + (p.width & 1) : (p.width + 15) / 16 * 2;
    for (int y = 0; y < p.height; ++y) {
        if (p.chunky) {
            for (int x = 0; x < rowBytes; ++x) raw.push_back(x < p.width ? static_cast<uint8_t>(iffIndex(x, y, p.planes)) : 0);
            continue;
        }
        for (int plane = 0; plane < p.planes + (p.mask ? 1 : 0); ++plane)
            for (int byte = 0; byte < rowBytes; ++byte) {
                uint8_t bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    const bool set = plane == p.planes ? x < p.width : x < p.width && (iffIndex(x, y, p.planes) >> plane & 1);
                    if (set) bits |= static_cast<uint8_t>(0x80 >> bit);
                }
                raw.push_back(bits);
            }
    }
    chunk(form, "BODY", p.compress ? byteRun1(raw) : raw);
    put32be(form, 4, static_cast<uint32_t>(form.size() - 8));
    return form;
}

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

// ---- The mode-13h screen dumps ----

Bytes screenPixels() {
    Bytes pixels(SCREEN_BYTES_13H);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 320 + i / 320 * 7);
    return pixels;
}

Bytes bsave(const Bytes& pixels, unsigned length) {
    Bytes b = {0xFD};
    le16(b, 0xA000);
    le16(b, 0);
    le16(b, length);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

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

Bytes cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes patched(Bytes bytes, const std::function<void(Bytes&)>& change) {
    change(bytes);
    return bytes;
}

// Where the first chunk of this type starts in a PNG.
size_t pngChunk(const Bytes& png, const char* type) {
    for (size_t at = 8; at + 8 <= png.size();) {
        if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
        at += 12 + (uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    }
    return 0;
}

TEST(BadPictures, EachFaultGivesItsError) {
    const Bytes pcx8 = fixture("ppmtopcx-8bit.pcx"), pcx4 = fixture("ppmtopcx-4planes.pcx");
    const Bytes bmp8 = fixture("ppmtobmp-8bit.bmp"), rle8 = fixture("imagemagick-rle8.bmp");
    const Bytes png = fixture("pnmtopng-8bit.png"), gif = fixture("pamtogif-16.gif");
    const Bytes ilbm = fixture("ppmtoilbm-byterun1.ilbm");
    const size_t idat = pngChunk(png, "IDAT");
    IffPicture ham{16, 2, 6};
    ham.extra.push_back({"CAMG", {0, 0, 0x08, 0x00}});
    IffPicture halfBrite{16, 2, 6};
    halfBrite.extra.push_back({"CAMG", {0, 0, 0x00, 0x80}});
    IffPicture shortCycle{16, 2, 4};
    shortCycle.extra.push_back({"CRNG", {0, 0, 0x40, 0}});
    Bytes noBody = iffFile(IffPicture{16, 2, 4});
    noBody.resize(noBody.size() - 8 - 16);  // the BODY: 2 rows of 4 planes of 2 bytes
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
    };
    const Case CASES[] = {
        {"empty", {}, "byte 0: not a picture dacpal reads (PCX, BMP, PNG, IFF ILBM or PBM, GIF, a raw 320 x 200 "
                      "screen of 64,000 bytes or a BSAVE of one)"},
        {"PCX header cut", cut(pcx4, 100), "byte 100: the file ends inside the 128-byte PCX header"},
        {"PCX data cut", cut(pcx4, 150), "byte 150: the picture data ends in scan line 2 of 7"},
        {"PCX true colour", patched(pcx8, [](Bytes& b) { b[65] = 3; }),
         "byte 65: 3 planes of 8 bits: a true-colour PCX, without palette indices"},
        {"PCX 2 bits in 2 planes", patched(pcx4, [](Bytes& b) { b[3] = 2, b[65] = 2; }),
         "byte 3: 2 bits a pixel in 2 planes; an indexed PCX is of 8 bits, 1 bit in 1 to 4 planes, or 2 or 4 bits"},
        {"PCX too wide", patched(pcx8, [](Bytes& b) { put16le(b, 8, 20000); }),
         "byte 4: a picture of 20001 x 7 pixels, more than the 16384 a side dacpal reads"},
        {"PCX larger than its data", patched(pcx8, [](Bytes& b) { put16le(b, 8, 9999), put16le(b, 10, 9999), put16le(b, 66, 10000); }),
         "byte 128: 91 bytes of picture data cannot hold 10000 x 10000 pixels"},
        {"PCX short lines", patched(pcx8, [](Bytes& b) { put16le(b, 66, 12); }),
         "byte 66: 12 bytes a plane's line cannot hold 13 pixels of 8 bits"},
        {"PCX empty window", patched(pcx8, [](Bytes& b) { put16le(b, 4, 13); }),
         "byte 4: the picture window 13..12 x 0..6 is empty"},
        {"PCX without its palette", cut(pcx8, pcx8.size() - 1),
         "byte 218: 0x0B, expected 0x0C before the 256-colour palette at the end"},
        {"BMP true colour", patched(bmp8, [](Bytes& b) { b[28] = 24; }),
         "byte 28: 24 bits a pixel: a true-colour BMP, without palette indices"},
        {"BMP bit fields", patched(bmp8, [](Bytes& b) { b[30] = 3; }),
         "byte 30: bit-field compression: a true-colour BMP, without palette indices"},
        {"BMP RLE4 of 8 bits", patched(bmp8, [](Bytes& b) { b[30] = 2; }), "byte 30: RLE4 compression of 8-bit pixels"},
        {"BMP rows cut", cut(bmp8, bmp8.size() - 20), "byte 1170: the file ends in pixel row 5 of 7"},
        {"BMP too high", patched(bmp8, [](Bytes& b) { put32le(b, 22, 16385); }),
         "byte 18: a picture of 13 x 16385 pixels, more than the 16384 a side dacpal reads"},
        {"BMP of no width", patched(bmp8, [](Bytes& b) { put32le(b, 18, 0); }), "byte 18: a picture of 0 x 7 pixels is empty"},
        {"BMP pixels past the end", patched(bmp8, [](Bytes& b) { put32le(b, 10, 5000); }),
         "byte 10: the pixels start at byte 5000, past the end of the file"},
        {"BMP header", patched(bmp8, [](Bytes& b) { b[14] = 20; }), "byte 14: a DIB header of 20 bytes, expected 12 or 40..124"},
        {"BMP RLE cut", cut(rle8, rle8.size() - 10), "byte 1280: the RLE data ends in row 6 of 7, before its end mark"},
        {"BMP RLE literal past the end", bmpFile(8, 1, 8, 1, {0, 6, 1, 2}),
         "byte 1080: a literal run of 6 pixels runs past the end of the file"},
        {"BMP RLE delta cut", bmpFile(8, 2, 8, 1, {0, 2, 1}), "byte 1081: the file ends inside an RLE delta"},
        {"PNG true colour", patched(png, [](Bytes& b) { b[25] = 2; }),
         "byte 25: colour type 2: a true-colour PNG, without palette indices"},
        {"PNG grey and alpha", patched(png, [](Bytes& b) { b[25] = 4; }),
         "byte 25: colour type 4: grey with alpha, without palette indices"},
        {"PNG 16-bit grey", patched(png, [](Bytes& b) { b[24] = 16, b[25] = 0; }),
         "byte 24: 16-bit grey; dacpal reads 1, 2, 4 or 8 bits a pixel"},
        {"PNG chunk past the end", patched(png, [idat](Bytes& b) { put32be(b, idat, 100000); }),
         ("byte " + std::to_string(idat) + ": the \"IDAT\" chunk of 100000 bytes runs past the end of the file")},
        {"PNG cut", cut(png, idat + 20),
         ("byte " + std::to_string(idat) + ": the \"IDAT\" chunk of " + std::to_string(png[idat + 3]) +
          " bytes runs past the end of the file")},
        {"PNG without IEND", cut(png, png.size() - 12), ("byte " + std::to_string(png.size() - 12) +
                                                          ": the file ends before the IEND chunk")},
        {"PNG too wide", patched(png, [](Bytes& b) { put32be(b, 16, 16385); }),
         "byte 16: a picture of 16385 x 7 pixels, more than the 16384 a side dacpal reads"},
        {"PNG larger than its data", patched(png, [](Bytes& b) { put32be(b, 16, 16000), put32be(b, 20, 16000); }),
         ("byte 33: " + std::to_string(png[idat + 3]) +
          " bytes of picture data cannot hold 16000 x 16000 pixels (IDAT, deflated)")},
        {"PNG damaged IDAT", patched(png, [idat](Bytes& b) { b[idat + 12] ^= 0xFF; }),
         "byte " + std::to_string(idat + 8 + png[idat + 3]) + ": IDAT: invalid code lengths set"},
        {"PNG IHDR not first", patched(png, [](Bytes& b) { b[12] = 'X'; }),
         "byte 8: the first chunk is \"XHDR\", expected a 13-byte IHDR"},
        {"IFF 24 planes", fixture("ppmtoilbm-24bit.ilbm"), "byte 28: 24 planes: a true-colour ILBM, without palette indices"},
        {"IFF HAM", iffFile(ham), "byte 248: a HAM picture: its pixels change the colour before them, not indices"},
        {"IFF Extra Half-Brite", iffFile(halfBrite),
         "byte 248: an Extra Half-Brite picture: its sixth plane halves colours, not indices"},
        {"IFF short CRNG", iffFile(shortCycle), "byte 100: a CRNG chunk of 4 bytes, expected 8"},
        {"IFF no BODY", noBody, ("byte " + std::to_string(noBody.size()) + ": no BODY chunk in the IFF picture")},
        {"IFF BODY cut", cut(ilbm, ilbm.size() - 30), "byte 100: the \"BODY\" chunk of 83 bytes runs past the end of the file"},
        {"IFF BODY short", patched(ilbm, [](Bytes& b) { put32be(b, 100, 40), put32be(b, 4, 144 - 8); }),
         "byte 144: the BODY ends in row 3 of 7"},
        {"IFF compression 2", patched(ilbm, [](Bytes& b) { b[30] = 2; }),
         "byte 30: compression 2; dacpal reads uncompressed and ByteRun1 IFF pictures"},
        {"IFF too wide", patched(ilbm, [](Bytes& b) { b[20] = 0x50; }),
         "byte 20: a picture of 20493 x 7 pixels, more than the 16384 a side dacpal reads"},
        {"IFF larger than its data", patched(ilbm, [](Bytes& b) { b[20] = 0x30, b[22] = 0x30; }),
         "byte 100: 83 bytes of picture data cannot hold 12301 x 12295 pixels"},
        {"IFF no BMHD", patched(ilbm, [](Bytes& b) { b[12] = 'X'; }), "byte 12: no BMHD chunk in the IFF picture"},
        {"IFF FORM shorter than its header", patched(ilbm, [](Bytes& b) { put32be(b, 4, 0); }),
         "byte 12: no BMHD chunk in the IFF picture"},
        {"GIF cut", cut(gif, 100), "byte 100: Failed to read from given file (row 0 of 7)"},
        {"GIF screen too wide", patched(gif, [](Bytes& b) { put16le(b, 6, 30000); }),
         "byte 6: a picture of 30000 x 7 pixels, more than the 16384 a side dacpal reads"},
        {"GIF no image", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, "byte 14: no image in the GIF file"},
        {"BSAVE header cut", Bytes{0xFD, 0, 0xA0}, "byte 3: the file ends inside the 7-byte BSAVE header"},
        {"BSAVE of 16,000", bsave(Bytes(16000), 16000),
         "byte 5: a BSAVE of 16000 bytes; a 320 x 200 screen is 64,000, or 64,768 with its palette"},
        {"BSAVE cut", cut(bsave(screenPixels(), 64000), 30007), "byte 30007: the file ends at pixel 30000 of 64,000"},
        {"BSAVE palette cut", cut(bsave(Bytes(64768), 64768), 64007 + 700),
         "byte 64707: the file ends at palette byte 700 of 768"},
        {"BSAVE with more after it", bsave(Bytes(64100), 64000),
         "byte 64007: 100 bytes after the pixels; a BSAVE screen has none or a 768-byte palette"},
        {"BSAVE palette above 63", patched(bsave(Bytes(64768), 64768), [](Bytes& b) { b[64007 + 10] = 64; }),
         "byte 64017: 0x40 is more than 63, the largest 6-bit value"},
    };
    for (const Case& c : CASES) {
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
