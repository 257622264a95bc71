// Colour-mapped Targa pictures built here from the published layout
// (Truevision's TGA 2.0 document): both origins, right to left, RLE packets
// that run across rows, a colour map that starts past entry 0; and what a
// damaged one says.  The fixtures from Pillow and
// ImageMagick are in pictures_test.cpp's table.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/picture.h"
#include "pictures/picture_writers.h"
#include "tests/picture_samples.h"

namespace {

constexpr int WIDTH = 5, HEIGHT = 3;

// The picture as it should read: top row first, index 10 + 7y + x.
uint8_t indexAt(int x, int y) { return static_cast<uint8_t>(10 + 7 * y + x); }

// A header and a grey colour map of entries first .. first + 39.
Bytes tgaHead(unsigned type, unsigned descriptor, unsigned first = 10, unsigned width = WIDTH, unsigned height = HEIGHT) {
    Bytes b = {3, 1, static_cast<uint8_t>(type)};
    le16(b, first);
    le16(b, 40);
    b.push_back(24);
    le16(b, 0);
    le16(b, 0);
    le16(b, width);
    le16(b, height);
    b.push_back(8);
    b.push_back(static_cast<uint8_t>(descriptor));
    b.insert(b.end(), {'i', 'd', '!'});
    for (unsigned i = 0; i < 40; ++i) b.insert(b.end(), {static_cast<uint8_t>(i * 4), static_cast<uint8_t>(i * 4), static_cast<uint8_t>(i * 4)});
    return b;
}

// The pixels in the order the descriptor says the file stores them.
Bytes filePixels(bool topDown, bool rightToLeft) {
    Bytes pixels;
    for (int row = 0; row < HEIGHT; ++row)
        for (int column = 0; column < WIDTH; ++column)
            pixels.push_back(indexAt(rightToLeft ? WIDTH - 1 - column : column, topDown ? row : HEIGHT - 1 - row));
    return pixels;
}

void expectPicture(const IndexedPicture& picture) {
    ASSERT_EQ(picture.width, WIDTH);
    ASSERT_EQ(picture.height, HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) EXPECT_EQ(picture.pixels[static_cast<size_t>(y * WIDTH + x)], indexAt(x, y)) << x << "," << y;
    ASSERT_TRUE(picture.hasPalette);
    EXPECT_EQ(picture.palette.format, PaletteFormat::TGA);
    EXPECT_EQ(picture.palette.entries, 50);
    EXPECT_EQ(picture.palette.rgb[9][0], 0);    // before the map: black
    EXPECT_EQ(picture.palette.rgb[11][0], 1);   // map entry 1: 4 of 8 bits
    EXPECT_EQ(picture.palette.rgb[49][0], 39);  // the last: 156
}

// RLE packets over the file's pixels: a run where values repeat, literals
// elsewhere, each packet as long as it can be and crossing rows.
Bytes rlePackets(const Bytes& pixels) {
    Bytes out;
    for (size_t at = 0; at < pixels.size();) {
        size_t run = 1;
        while (at + run < pixels.size() && run < 128 && pixels[at + run] == pixels[at]) ++run;
        if (run > 1) {
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.push_back(pixels[at]);
            at += run;
            continue;
        }
        size_t literal = 1;
        while (at + literal < pixels.size() && literal < 128 &&
               !(at + literal + 1 < pixels.size() && pixels[at + literal] == pixels[at + literal + 1]))
            ++literal;
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), pixels.begin() + static_cast<long>(at), pixels.begin() + static_cast<long>(at + literal));
        at += literal;
    }
    return out;
}

TEST(TgaPictures, BothOriginsBothDirectionsAndRleGiveTheSamePicture) {
    for (unsigned type : {1u, 9u})
        for (unsigned descriptor : {0x00u, 0x20u, 0x10u, 0x30u}) {
            SCOPED_TRACE("type " + std::to_string(type) + ", descriptor " + std::to_string(descriptor));
            const Bytes pixels = filePixels(descriptor & 0x20, descriptor & 0x10);
            Bytes file = tgaHead(type, descriptor);
            const Bytes data = type == 1 ? pixels : rlePackets(pixels);
            file.insert(file.end(), data.begin(), data.end());
            // A TGA 2.0 footer after the pixels is not read.
            const std::string footer("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0", 26);
            file.insert(file.end(), footer.begin(), footer.end());
            IndexedPicture picture;
            const PictureResult result = readPicture(file.data(), file.size(), picture);
            ASSERT_TRUE(result.ok) << result.error;
            EXPECT_EQ(picture.kind, PictureKind::TGA);
            expectPicture(picture);
        }
}

TEST(TgaPictures, AnImageIdOfTenBytesIsNoPcxMark) {
    // Its first byte is 0x0A, as a PCX's; the colour map type after it is 1.
    Bytes file = tgaHead(1, 0x20);
    file[0] = 10;
    file.insert(file.begin() + 18, 7, 'x');  // 3 bytes of ID in tgaHead, 10 now
    const Bytes pixels = filePixels(true, false);
    file.insert(file.end(), pixels.begin(), pixels.end());
    ASSERT_EQ(file[0], 0x0A);
    IndexedPicture picture;
    const PictureResult result = readPicture(file.data(), file.size(), picture);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(picture.kind, PictureKind::TGA);
    expectPicture(picture);
    PaletteData palette;
    ASSERT_TRUE(readPalette(file.data(), file.size(), palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::TGA);
}

TEST(TgaPictures, ARunAcrossRowsAndPastTheLastPixel) {
    // One run of 20 for 15 pixels of index 12: the rows take what they hold.
    Bytes file = tgaHead(9, 0x20);
    file.insert(file.end(), {0x80 | 19, 12});
    IndexedPicture picture;
    ASSERT_TRUE(readPicture(file.data(), file.size(), picture).ok);
    EXPECT_EQ(picture.pixels, Bytes(WIDTH * HEIGHT, 12));
}

TEST(TgaPictures, WhatApplyWritesIsAnUncompressedTopDownTgaThatReadsBack) {
    // dacpal's own TGA: type 1, top-down, 256 entries of 24 bits.
    IndexedPicture picture;
    picture.width = WIDTH;
    picture.height = HEIGHT;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) picture.pixels.push_back(indexAt(x, y));
    PaletteData palette;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) palette.rgb[entry][1] = static_cast<uint8_t>(entry % 64);
    Bytes out;
    std::string error;
    ASSERT_TRUE(writePicture(picture, palette, ScaleRule::TIMES4, PictureOutput::TGA, out, error)) << error;
    ASSERT_EQ(out.size(), 18u + 768u + WIDTH * HEIGHT);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 18),
              (Bytes{0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, WIDTH, 0, HEIGHT, 0, 8, 0x20}));
    EXPECT_EQ(Bytes(out.begin() + 18 + 3 * 63, out.begin() + 18 + 3 * 64), (Bytes{0, 252, 0}));  // blue, green, red
    IndexedPicture back;
    ASSERT_TRUE(readPicture(out.data(), out.size(), back).ok);
    EXPECT_EQ(back.pixels, picture.pixels);
    EXPECT_EQ(std::memcmp(back.palette.rgb, palette.rgb, sizeof palette.rgb), 0);
    EXPECT_EQ(back.palette.scale, ScaleRule::TIMES4);
    PictureOutput kind = PictureOutput::PNG;
    EXPECT_TRUE(pictureOutputFor("dir/ART.TGA", kind));
    EXPECT_EQ(kind, PictureOutput::TGA);
}

TEST(TgaPictures, EachDamageGivesItsError) {
    const Bytes head = tgaHead(1, 0);
    const Bytes rle = tgaHead(9, 0);
    const Bytes pixels = filePixels(false, false);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    const Case CASES[] = {
        {"pixels cut short", [&] { Bytes b = head; b.insert(b.end(), pixels.begin(), pixels.begin() + 12); return b; }(),
         "byte 153: the file ends in pixel row 2 of 3"},
        {"a run packet without its value", [&] { Bytes b = rle; b.push_back(0x84); return b; }(),
         "byte 142: the file ends inside a run packet"},
        {"a literal packet cut short", [&] { Bytes b = rle; b.insert(b.end(), {0x04, 1, 2}); return b; }(),
         "byte 144: the file ends inside a packet of literal pixels"},
        {"packets that end before the pixels", [&] { Bytes b = rle; b.insert(b.end(), {0x84, 1}); return b; }(),
         "byte 143: the file ends in pixel row 1 of 3"},
        {"RLE that could not hold its pixels", tgaHead(9, 0, 10, 16384, 16384),
         "byte 141: 0 bytes of picture data cannot hold 16384 x 16384 pixels"},
        {"a picture of no pixels", tgaHead(1, 0, 10, 0, 3), "byte 0: not a picture dacpal reads (PCX, BMP, PNG, IFF ILBM "
                                                             "or PBM, GIF, colour-mapped TGA, a raw 320 x 200 screen of "
                                                             "64,000 bytes or a BSAVE of one)"},
        {"wider than dacpal shows", tgaHead(1, 0, 10, 20000, 1),
         "byte 12: a picture of 20000 x 1 pixels, more than the 16384 a side dacpal reads"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        IndexedPicture picture;
        const PictureResult result = readPicture(c.bytes.data(), c.bytes.size(), picture);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(picture.pixels.empty());
    }
    // Read as a TGA, the header's faults are named.
    IndexedPicture picture;
    const Bytes empty = tgaHead(1, 0, 10, 0, 3);
    EXPECT_EQ(readPictureAs(PictureKind::TGA, empty.data(), empty.size(), picture).error,
              "byte 12: a picture of 0 x 3 pixels is empty");
    const Bytes interleaved = tgaHead(1, 0x40);
    EXPECT_EQ(readPictureAs(PictureKind::TGA, interleaved.data(), interleaved.size(), picture).error,
              "byte 17: interleaved rows, which no TGA writer of today makes");
}

}  // namespace
