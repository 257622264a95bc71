// Palettes of pictures as other programs write them: EGA-style PCX with the
// palette in its header, and GIF colour tables.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/palette_formats.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes picture(const std::string& name) {
    std::ifstream in(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/pictures/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "#0A1400 ..." as 6-bit entries, each component the nearest 6-bit value.
std::vector<std::array<uint8_t, 3>> sixBitColours(const std::string& hexList) {
    std::vector<std::array<uint8_t, 3>> colours;
    for (size_t at = hexList.find('#'); at != std::string::npos; at = hexList.find('#', at + 1)) {
        const unsigned long rgb = std::stoul(hexList.substr(at + 1, 6), nullptr, 16);
        colours.push_back({nearestSixBit(static_cast<uint8_t>(rgb >> 16)), nearestSixBit(static_cast<uint8_t>(rgb >> 8)),
                           nearestSixBit(static_cast<uint8_t>(rgb))});
    }
    return colours;
}

TEST(PicturePalettes, OtherProgramsPicturesReadAsTheirOwnDecoderListsThem) {
    struct Case {
        const char* file;
        PaletteFormat format;
        const char* colours;  // as ImageMagick's identify -verbose lists the colour map
    };
    const Case CASES[] = {
        {"ppmtopcx-planes.pcx", PaletteFormat::PCX,
         "#263E55 #263EFF #5F3E55 #5F3EFF #269355 #2693FF #5F9355 #5F93FF #0A1400 #0A14AA #421400 #4214AA #423E00 "
         "#0A6900 #0A69AA #4269AA"},
        {"ppmtopcx-packed.pcx", PaletteFormat::PCX,
         "#263E55 #263EFF #5F3E55 #5F3EFF #269355 #2693FF #5F9355 #5F93FF #0A1400 #0A14AA #421400 #4214AA #423E00 "
         "#0A6900 #0A69AA #4269AA"},
        {"ppmtopcx-mono.pcx", PaletteFormat::PCX, "#000000 #FFFFFF"},
        {"pamtogif.gif", PaletteFormat::GIF,
         "#0A1400 #421400 #423E00 #2693FF #5F93FF #0A6900 #0A14AA #4214AA #0A69AA #4269AA #263E55 #5F3E55 #269355 "
         "#5F9355 #263EFF #5F3EFF"},
        {"imagemagick.gif", PaletteFormat::GIF,
         "#0A1400 #421400 #423E00 #0A6900 #263E55 #5F3E55 #269355 #5F9355 #0A14AA #4214AA #0A69AA #4269AA #263EFF "
         "#5F3EFF #2693FF #5F93FF"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = picture(c.file);
        PaletteData palette;
        const FormatResult result = readPalette(bytes.data(), bytes.size(), palette);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(palette.format, c.format);
        const auto expected = sixBitColours(c.colours);
        ASSERT_EQ(palette.entries, static_cast<int>(expected.size()));
        for (size_t entry = 0; entry < expected.size(); ++entry) {
            SCOPED_TRACE(entry);
            EXPECT_EQ(palette.rgb[entry][0], expected[entry][0]);
            EXPECT_EQ(palette.rgb[entry][1], expected[entry][1]);
            EXPECT_EQ(palette.rgb[entry][2], expected[entry][2]);
        }
        for (int entry = static_cast<int>(expected.size()); entry < PALETTE_ENTRIES; ++entry)
            EXPECT_EQ(palette.rgb[entry][0] | palette.rgb[entry][1] | palette.rgb[entry][2], 0) << entry;
    }
}

// A version 3 PCX says its header holds no palette: it is in the EGA's colours.
TEST(PicturePalettes, APcxWithoutAHeaderPaletteIsInTheEgaColours) {
    Bytes pcx = picture("ppmtopcx-planes.pcx");
    pcx[1] = 3;
    PaletteData palette;
    ASSERT_TRUE(readPalette(pcx.data(), pcx.size(), palette).ok);
    const uint8_t EGA[16][3] = {{0, 0, 0},   {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                                {42, 21, 0}, {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    ASSERT_EQ(palette.entries, 16);
    for (int entry = 0; entry < 16; ++entry)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(palette.rgb[entry][c], EGA[entry][c]) << entry << "," << c;
    EXPECT_EQ(palette.scale, ScaleRule::ROUND);
    EXPECT_EQ(palette.roundedComponents, 0);
}

// A GIF whose only colour table is the first image's; the image before it
// has none of its own and its data is skipped.  Built from the GIF89a layout.
Bytes gifWithLocalTables(bool secondHasTable) {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x00 /* no global table */, 0, 0};
    // A graphic control extension, to be skipped.
    for (uint8_t b : {0x21, 0xF9, 4, 0, 0, 0, 0, 0}) gif.push_back(b);
    // Image 1: no local table, LZW minimum code size 2, one data block.
    for (uint8_t b : {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0x00, 2, 2, 0x44, 0x01, 0}) gif.push_back(b);
    // Image 2: a local table of 2 entries (size field 0).
    for (uint8_t b : {0x2C, 0, 0, 0, 0, 2, 0, 1, 0}) gif.push_back(b);
    gif.push_back(secondHasTable ? 0x80 : 0x00);
    if (secondHasTable)
        for (uint8_t b : {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF}) gif.push_back(b);
    for (uint8_t b : {2, 2, 0x44, 0x01, 0, 0x3B}) gif.push_back(b);
    return gif;
}

TEST(PicturePalettes, AGifWithoutAGlobalTableTakesTheFirstLocalOne) {
    const Bytes gif = gifWithLocalTables(true);
    PaletteData palette;
    const FormatResult result = readPalette(gif.data(), gif.size(), palette);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(palette.format, PaletteFormat::GIF);
    ASSERT_EQ(palette.entries, 2);
    EXPECT_EQ(palette.rgb[0][0], 63);
    EXPECT_EQ(palette.rgb[0][1], 0);
    EXPECT_EQ(palette.rgb[1][2], 63);
}

TEST(PicturePalettes, DamagedGifsAreRefusedWithWhere) {
    const Bytes good = picture("pamtogif.gif");
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    const Case CASES[] = {
        {"no colour table anywhere", gifWithLocalTables(false), "no colour table in the GIF picture"},
        {"cut in the header", Bytes(good.begin(), good.begin() + 9), "byte 9:"},
        {"cut in the global table", Bytes(good.begin(), good.begin() + 20), "byte "},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        PaletteData palette;
        const FormatResult result = readPaletteAs(PaletteFormat::GIF, c.bytes.data(), c.bytes.size(), palette);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

// A GIF that declares a picture of 65535 x 65535 pixels costs no more than
// its headers: only the colour table is wanted.
TEST(PicturePalettes, AGifDeclaringAHugePictureIsReadForItsTableOnly) {
    Bytes gif = gifWithLocalTables(true);
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;
    PaletteData palette;
    EXPECT_TRUE(readPalette(gif.data(), gif.size(), palette).ok);
    EXPECT_EQ(palette.entries, 2);
}

}  // namespace
