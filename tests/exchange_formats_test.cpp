// The swatch formats other programs exchange (Photoshop's .aco, Adobe's
// .ase, LibreOffice's .soc) and a Targa picture's colour map: the
// fixtures read as their layouts say, every write read back, a write back
// that changes only what was edited, and a table of bad files with the
// error each gives.
#include <algorithm>
#include <array>
#include <tuple>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/palette_formats.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes fixtureIn(const std::string& folder, const std::string& name) {
    std::ifstream in(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/" + folder + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void be16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void be32(Bytes& b, uint32_t v) {
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}
void le16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

PaletteData readOk(const Bytes& bytes, PaletteFormat expected) {
    PaletteData palette;
    const FormatResult result = readPalette(bytes.data(), bytes.size(), palette);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(palette.format, expected) << formatName(palette.format);
    return palette;
}

std::array<uint8_t, 3> eightBitOf(const PaletteData& palette, int entry) {
    return {palette.eightBit[entry][0], palette.eightBit[entry][1], palette.eightBit[entry][2]};
}

bool hasWarning(const PaletteData& palette, const std::string& text) {
    return std::any_of(palette.warnings.begin(), palette.warnings.end(),
                       [&](const std::string& w) { return w == text; });
}

Bytes writtenBack(const PaletteData& palette) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(writePaletteBack(palette, out, error)) << error;
    return out;
}

// Where two files of the same length differ, as [first, last] byte offsets.
std::vector<size_t> differences(const Bytes& a, const Bytes& b) {
    std::vector<size_t> at;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) at.push_back(i);
    return at;
}

// ---- the fixtures ----------------------------------------------------------

struct FixtureEntry {
    std::array<uint8_t, 3> rgb8;
    const char* name;
};

TEST(ExchangeFixtures, PhotoshopSwatchesGiveTheirRgbHsbAndGreyAndNameWhatIsLeftOut) {
    const PaletteData palette = readOk(fixtureIn("formats", "photoshop.aco"), PaletteFormat::ACO);
    // The CMYK and the Lab swatch are not entries; the others in file order.
    const FixtureEntry expected[] = {{{0, 0, 0}, "Black"},          {{255, 255, 255}, "White"},
                                     {{85, 170, 44}, "Leaf green"}, {{195, 44, 255}, "Violet"},
                                     {{255, 0, 0}, "Red (HSB)"},    {{128, 128, 128}, "Half grey"},
                                     {{130, 65, 4}, "Brown"},       {{251, 125, 211}, "Ros\xC3\xA9"}};
    ASSERT_EQ(palette.entries, 8);
    ASSERT_EQ(palette.colourNames.size(), 8u);
    for (int entry = 0; entry < 8; ++entry) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(eightBitOf(palette, entry), expected[entry].rgb8);
        EXPECT_EQ(palette.colourNames[entry], expected[entry].name);
    }
    EXPECT_TRUE(hasWarning(palette, "2 swatches left out (1 CMYK, 1 Lab): no RGB without a colour profile; a save "
                                    "keeps them as they are"));
}

TEST(ExchangeFixtures, SwatchExchangeGivesRgbAndGreyFromItsGroupsAndNamesWhatIsLeftOut) {
    const PaletteData palette = readOk(fixtureIn("formats", "illustrator.ase"), PaletteFormat::ASE);
    const FixtureEntry expected[] = {{{0, 0, 0}, "Black"},         {{255, 255, 255}, "White"},
                                     {{85, 170, 44}, "Leaf green"}, {{195, 44, 255}, "Violet"},
                                     {{130, 65, 4}, "Brown"},       {{251, 125, 211}, "Pink"},
                                     {{128, 128, 128}, "Half grey"}};
    ASSERT_EQ(palette.entries, 7);
    for (int entry = 0; entry < 7; ++entry) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(eightBitOf(palette, entry), expected[entry].rgb8);
        EXPECT_EQ(palette.colourNames[entry], expected[entry].name);
    }
    // The six are 6-bit colours by replication: taken back exactly.
    EXPECT_EQ(palette.scale, ScaleRule::ROUND);
    EXPECT_TRUE(hasWarning(palette, "2 swatches left out (1 CMYK, 1 Lab): no RGB without a colour profile; a save "
                                    "keeps them as they are"));
}

TEST(ExchangeFixtures, LibreOfficesOwnColourTableGivesItsColoursAndNames) {
    const PaletteData palette = readOk(fixtureIn("programs", "libreoffice-html.soc"), PaletteFormat::SOC);
    EXPECT_EQ(palette.entries, 139);
    EXPECT_EQ(palette.colourNames[0], "White");
    EXPECT_EQ(eightBitOf(palette, 0), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(palette.colourNames[1], "Snow");
    EXPECT_EQ(eightBitOf(palette, 1), (std::array<uint8_t, 3>{0xff, 0xfa, 0xfa}));
    EXPECT_EQ(palette.colourNames[138], "RebeccaPurple");
    EXPECT_EQ(eightBitOf(palette, 138), (std::array<uint8_t, 3>{0x66, 0x33, 0x99}));
    EXPECT_EQ(palette.encoding, TextEncoding::PLAIN);
    // The newer form, of the 2004 namespace, with comments among the colours.
    const PaletteData newer = readOk(fixtureIn("programs", "libreoffice-libreoffice.soc"), PaletteFormat::SOC);
    EXPECT_EQ(newer.entries, 32);
    EXPECT_EQ(newer.colourNames[1], "Green 1 (LibreOffice Main Color)");
    EXPECT_EQ(eightBitOf(newer, 1), (std::array<uint8_t, 3>{0x18, 0xa3, 0x03}));
    EXPECT_EQ(newer.colourNames[31], "White");
}

// ---- TGA colour maps --------------------------------------------------------

// A colour-mapped TGA of 2 x 1 pixels: the map from entry `first`, entries of `bits`.
Bytes tgaFile(unsigned first, const std::vector<std::array<uint8_t, 3>>& colours, unsigned bits, unsigned idLength = 0) {
    Bytes b = {static_cast<uint8_t>(idLength), 1, 1};
    le16(b, first);
    le16(b, static_cast<unsigned>(colours.size()));
    b.push_back(static_cast<uint8_t>(bits));
    le16(b, 0);
    le16(b, 0);
    le16(b, 2);
    le16(b, 1);
    b.push_back(8);
    b.push_back(0);
    b.insert(b.end(), idLength, 'i');
    for (const auto& c : colours) {
        if (bits <= 16) {
            le16(b, static_cast<unsigned>((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3) | (bits == 16 ? 0x8000u : 0u));
        } else {
            b.insert(b.end(), {c[2], c[1], c[0]});
            if (bits == 32) b.push_back(0x40);  // an alpha, of no use to the DAC
        }
    }
    b.push_back(static_cast<uint8_t>(first));
    b.push_back(static_cast<uint8_t>(first + colours.size() - 1));
    return b;
}

TEST(TgaColourMaps, EveryEntrySizeAndFirstIndexPutsTheColoursWhereThePixelsNameThem) {
    // 5-bit values widened by replication, as TGA readers do.
    const std::vector<std::array<uint8_t, 3>> colours = {{0xF8, 0x00, 0x00}, {0x08, 0x80, 0xF8}, {0x40, 0x40, 0x40}};
    const std::array<uint8_t, 3> widened[] = {{0xFF, 0x00, 0x00}, {0x08, 0x84, 0xFF}, {0x42, 0x42, 0x42}};
    for (unsigned bits : {15u, 16u, 24u, 32u}) {
        for (unsigned first : {0u, 7u, 253u}) {
            SCOPED_TRACE(std::to_string(bits) + " bits from entry " + std::to_string(first));
            const PaletteData palette = readOk(tgaFile(first, colours, bits, first == 7 ? 5 : 0), PaletteFormat::TGA);
            ASSERT_EQ(palette.entries, static_cast<int>(first + 3));
            for (unsigned entry = 0; entry < first; ++entry)
                EXPECT_EQ(eightBitOf(palette, static_cast<int>(entry)), (std::array<uint8_t, 3>{0, 0, 0}));
            for (unsigned i = 0; i < 3; ++i)
                EXPECT_EQ(eightBitOf(palette, static_cast<int>(first + i)), bits <= 16 ? widened[i] : colours[i]) << i;
        }
    }
}

TEST(TgaColourMaps, PillowsAndImageMagicksPicturesAreTgaPalettes) {
    for (const char* name : {"pillow-8bit.tga", "pillow-rle-topdown.tga", "imagemagick-8bit.tga", "imagemagick-rle.tga"}) {
        SCOPED_TRACE(name);
        const PaletteData palette = readOk(fixtureIn("pictures", name), PaletteFormat::TGA);
        EXPECT_EQ(palette.entries, std::string(name).starts_with("pillow") ? 256 : 33);
        EXPECT_TRUE(isImage(palette.format));
        Bytes out;
        std::string error;
        EXPECT_FALSE(writePalette(palette, PaletteFormat::TGA, ScaleRule::ROUND, out, error));
        EXPECT_EQ(error, "colour-mapped TGA image: images are read for their palette, not written");
    }
}

// ---- writing, and reading back ---------------------------------------------

// 256 entries of distinct colours, named as a GIMP palette might name them:
// XML's own characters, a name no UTF-16 can hold, a blank name.
PaletteData namedPalette() {
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        palette.rgb[entry][0] = static_cast<uint8_t>(entry % 64);
        palette.rgb[entry][1] = static_cast<uint8_t>(entry / 4);
        palette.rgb[entry][2] = static_cast<uint8_t>(63 - entry % 64);
        palette.colourNames.push_back("Entry " + std::to_string(entry));
    }
    palette.colourNames[1] = "Fish & <Chips> \"quoted\" 'too'";
    palette.colourNames[2] = "Gr\xC3\xBCn \xF0\x9F\x8C\xB3";  // two bytes and four
    palette.colourNames[3] = "bad \xED\xA0\x80 surrogate and \xFF";
    palette.colourNames[4] = "";
    palette.colourNames[5] = "tab\there";
    return palette;
}

TEST(ExchangeWriters, EveryWriteIsReadBackWithItsColoursAndNames) {
    const PaletteData palette = namedPalette();
    for (PaletteFormat format : {PaletteFormat::ACO, PaletteFormat::ASE, PaletteFormat::SOC}) {
        for (ScaleRule rule : {ScaleRule::ROUND, ScaleRule::REPLICATE, ScaleRule::TIMES4}) {
            SCOPED_TRACE(std::string(formatName(format)) + " " + scaleRuleName(rule));
            Bytes bytes;
            std::string error;
            ASSERT_TRUE(writePalette(palette, format, rule, bytes, error)) << error;
            const PaletteData back = readOk(bytes, format);
            ASSERT_EQ(back.entries, PALETTE_ENTRIES);
            EXPECT_EQ(std::memcmp(back.rgb, palette.rgb, sizeof palette.rgb), 0);
            EXPECT_EQ(back.scale, rule);
            EXPECT_EQ(back.roundedComponents, 0);
            EXPECT_TRUE(back.warnings.empty()) << back.warnings.front();
            EXPECT_EQ(back.colourNames[0], "Entry 0");
            EXPECT_EQ(back.colourNames[1], palette.colourNames[1]);
            EXPECT_EQ(back.colourNames[2], palette.colourNames[2]);
            EXPECT_EQ(back.colourNames[3], "bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate and \xEF\xBF\xBD");
            EXPECT_EQ(back.colourNames[4], "Untitled");
            EXPECT_EQ(back.colourNames[255], "Entry 255");
            // Written again from what was read, the same bytes; and a save
            // with no edit gives the file back.
            Bytes again;
            ASSERT_TRUE(writePalette(back, format, back.scale, again, error)) << error;
            EXPECT_EQ(again, bytes);
            EXPECT_EQ(writtenBack(back), bytes);
        }
    }
}

TEST(ExchangeWriters, LayoutsAsThePublishedFormatsHaveThem) {
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    palette.rgb[1][0] = 63;  // entry 1 red, white by round: 255
    std::string error;
    Bytes aco, ase, soc;
    ASSERT_TRUE(writePalette(palette, PaletteFormat::ACO, ScaleRule::ROUND, aco, error));
    ASSERT_TRUE(writePalette(palette, PaletteFormat::ASE, ScaleRule::ROUND, ase, error));
    ASSERT_TRUE(writePalette(palette, PaletteFormat::SOC, ScaleRule::ROUND, soc, error));
    // .aco: version 1 of 256 swatches, then version 2 with names.
    EXPECT_EQ(Bytes(aco.begin(), aco.begin() + 4), (Bytes{0, 1, 1, 0}));
    EXPECT_EQ(Bytes(aco.begin() + 14, aco.begin() + 24), (Bytes{0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
    const size_t v2 = 4 + 256 * 10;
    EXPECT_EQ(Bytes(aco.begin() + v2, aco.begin() + v2 + 4), (Bytes{0, 2, 1, 0}));
    // Its first swatch: RGB black, then "Untitled" and a NUL as 9 UTF-16 units.
    EXPECT_EQ(Bytes(aco.begin() + v2 + 4 + 10, aco.begin() + v2 + 4 + 18), (Bytes{0, 0, 0, 9, 0, 'U', 0, 'n'}));
    // .ase: the header, 256 blocks, the first an RGB colour of floats.
    EXPECT_EQ(Bytes(ase.begin(), ase.begin() + 12), (Bytes{'A', 'S', 'E', 'F', 0, 1, 0, 0, 0, 0, 1, 0}));
    const size_t second = 12 + 6 + 2 + 18 + 4 + 12 + 2;
    EXPECT_EQ(Bytes(ase.begin() + second, ase.begin() + second + 2), (Bytes{0, 1}));
    const size_t red = second + 6 + 2 + 18 + 4;
    EXPECT_EQ(Bytes(ase.begin() + red - 4, ase.begin() + red), (Bytes{'R', 'G', 'B', ' '}));
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | ase[red + static_cast<size_t>(i)];
    EXPECT_EQ(std::bit_cast<float>(bits), 1.0f);
    // .soc: LibreOffice's own root and elements.
    const std::string text(soc.begin(), soc.end());
    // The root as LibreOffice's libreoffice.soc has it.
    const Bytes newer = fixtureIn("programs", "libreoffice-libreoffice.soc");
    const std::string root(newer.begin(), newer.begin() + static_cast<long>(std::string(newer.begin(), newer.end()).find('\n', 40) + 1));
    EXPECT_TRUE(text.starts_with(root)) << text.substr(0, 300);
    EXPECT_NE(text.find("\n <draw:color draw:name=\"Untitled\" draw:color=\"#ff0000\"/>\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("</ooo:color-table>\n"));
}

TEST(ExchangeWriters, EightBitValuesNoRuleGivesGoBetweenTheFormatsAsTheyAre) {
    // LibreOffice's web colours are 8-bit: 270 of 417 components fit no rule.
    const PaletteData html = readOk(fixtureIn("programs", "libreoffice-html.soc"), PaletteFormat::SOC);
    ASSERT_GT(html.roundedComponents, 0);
    for (PaletteFormat to : {PaletteFormat::ACO, PaletteFormat::ASE, PaletteFormat::SOC, PaletteFormat::GPL}) {
        SCOPED_TRACE(formatName(to));
        ASSERT_TRUE(carriesEightBit(html, to));
        Bytes bytes;
        std::string error;
        ASSERT_TRUE(writePaletteEightBit(html, to, bytes, error)) << error;
        const PaletteData back = readOk(bytes, to);
        EXPECT_EQ(std::memcmp(back.eightBit, html.eightBit, 139 * 3), 0);
        EXPECT_EQ(back.colourNames[1], "Snow");
    }
    // And from the swatch files into the others.
    const PaletteData aco = readOk(fixtureIn("formats", "photoshop.aco"), PaletteFormat::ACO);
    Bytes soc;
    std::string error;
    ASSERT_TRUE(writePaletteEightBit(aco, PaletteFormat::SOC, soc, error));
    EXPECT_EQ(std::memcmp(readOk(soc, PaletteFormat::SOC).eightBit, aco.eightBit, 8 * 3), 0);
}

// ---- writing back ----------------------------------------------------------

TEST(ExchangeWriteBack, AnUneditedFileComesBackByteForByte) {
    const std::pair<const char*, const char*> FILES[] = {{"formats", "photoshop.aco"},
                                                         {"formats", "illustrator.ase"},
                                                         {"programs", "libreoffice-html.soc"},
                                                         {"programs", "libreoffice-libreoffice.soc"}};
    for (const auto& [folder, name] : FILES) {
        SCOPED_TRACE(name);
        const Bytes original = fixtureIn(folder, name);
        PaletteData palette;
        ASSERT_TRUE(readPalette(original.data(), original.size(), palette).ok);
        EXPECT_EQ(writtenBack(palette), original);
        // With a byte order mark, or in UTF-16, a .soc keeps it.
        if (palette.format != PaletteFormat::SOC) continue;
        Bytes marked = {0xEF, 0xBB, 0xBF};
        marked.insert(marked.end(), original.begin(), original.end());
        const PaletteData withMark = readOk(marked, PaletteFormat::SOC);
        EXPECT_EQ(withMark.encoding, TextEncoding::UTF8_BOM);
        EXPECT_EQ(writtenBack(withMark), marked);
    }
}

TEST(ExchangeWriteBack, AnEditedEntryChangesOnlyItsOwnBytesAndTheSwatchesLeftOutStay) {
    // .aco: entry 2 (leaf green) in both sections, 10 bytes each.
    {
        const Bytes original = fixtureIn("formats", "photoshop.aco");
        PaletteData palette = readOk(original, PaletteFormat::ACO);
        palette.rgb[2][0] = 63;
        const Bytes saved = writtenBack(palette);
        ASSERT_EQ(saved.size(), original.size());
        const std::vector<size_t> changed = differences(original, saved);
        ASSERT_FALSE(changed.empty());
        EXPECT_GE(changed.front(), 4u + 2 * 10);
        EXPECT_LT(changed.front(), 4u + 3 * 10);  // in version 1's third swatch
        EXPECT_GT(changed.back(), 4u + 10 * 10);  // and version 2's
        const PaletteData back = readOk(saved, PaletteFormat::ACO);
        // An edited entry is written whole by the file's rule (21,42,11 was 85,170,44).
        EXPECT_EQ(eightBitOf(back, 2), (std::array<uint8_t, 3>{255, 170, 45}));
        EXPECT_EQ(back.colourNames[2], "Leaf green");
        EXPECT_EQ(std::memcmp(back.eightBit + 3, palette.eightBit + 3, 5 * 3), 0);
        EXPECT_EQ(back.warnings.back(), palette.warnings.back());  // the CMYK and Lab swatches are still there
    }
    // .ase: the grey becomes an RGB swatch, its block 8 bytes longer.
    {
        const Bytes original = fixtureIn("formats", "illustrator.ase");
        PaletteData palette = readOk(original, PaletteFormat::ASE);
        palette.rgb[6][2] = 63;
        const Bytes saved = writtenBack(palette);
        EXPECT_EQ(saved.size(), original.size() + 8);
        const PaletteData back = readOk(saved, PaletteFormat::ASE);
        EXPECT_EQ(back.entries, 7);
        EXPECT_EQ(eightBitOf(back, 6), (std::array<uint8_t, 3>{130, 130, 255}));  // 128 was 32 of 6 bits
        EXPECT_EQ(back.colourNames[6], "Half grey");
        EXPECT_EQ(std::memcmp(back.eightBit, palette.eightBit, 6 * 3), 0);
        EXPECT_EQ(back.warnings.back(), palette.warnings.back());
        // Edited back to its grey, an RGB swatch of that grey.
        PaletteData again = back;
        std::memcpy(again.rgb[6], palette.readRgb[6], 3);
        EXPECT_EQ(eightBitOf(readOk(writtenBack(again), PaletteFormat::ASE), 6), (std::array<uint8_t, 3>{130, 130, 130}));
    }
    // .soc: seven characters of one attribute.
    {
        const Bytes original = fixtureIn("programs", "libreoffice-html.soc");
        PaletteData palette = readOk(original, PaletteFormat::SOC);
        palette.rgb[1][1] = 0;
        const Bytes saved = writtenBack(palette);
        ASSERT_EQ(saved.size(), original.size());
        const std::vector<size_t> changed = differences(original, saved);
        // #fffafa, 63,62,62 in 6 bits, to 63,0,62: #ff00fb.
        ASSERT_EQ(changed.size(), 3u);
        const std::string text(saved.begin(), saved.end());
        EXPECT_NE(text.find("<draw:color draw:name=\"Snow\" draw:color=\"#ff00fb\"/>"), std::string::npos);
    }
}

TEST(ExchangeWriteBack, EntriesPastTheFileAreAddedWhereTheFormatKeepsThem) {
    const std::tuple<const char*, const char*, PaletteFormat> FILES[] = {
        {"formats", "photoshop.aco", PaletteFormat::ACO},
        {"formats", "illustrator.ase", PaletteFormat::ASE},
        {"programs", "libreoffice-html.soc", PaletteFormat::SOC}};
    for (const auto& [folder, name, format] : FILES) {
        SCOPED_TRACE(name);
        PaletteData palette = readOk(fixtureIn(folder, name), format);
        const int held = palette.entries;
        // Two entries past the file's last, one black between them.
        palette.rgb[held + 2][0] = 40;
        palette.rgb[held][2] = 20;
        const PaletteData back = readOk(writtenBack(palette), palette.format);
        ASSERT_EQ(back.entries, held + 3);
        EXPECT_EQ(back.eightBit[held][2], scaleToEightBit(20, palette.scale));
        EXPECT_EQ(back.eightBit[held + 1][0], 0);
        EXPECT_EQ(back.eightBit[held + 2][0], scaleToEightBit(40, palette.scale));
        EXPECT_EQ(back.colourNames[held], "Untitled");
        EXPECT_EQ(std::memcmp(back.eightBit, palette.eightBit, static_cast<size_t>(held) * 3), 0);
        EXPECT_EQ(back.warnings.size(), palette.warnings.size());
    }
    // A .soc's new colours on lines of their own, indented as the others.
    PaletteData soc = readOk(fixtureIn("programs", "libreoffice-html.soc"), PaletteFormat::SOC);
    soc.rgb[139][0] = 63;
    const Bytes saved = writtenBack(soc);
    const std::string text(saved.begin(), saved.end());
    EXPECT_NE(text.find("draw:color=\"#663399\"/>\n <draw:color draw:name=\"Untitled\" draw:color=\"#ff0000\"/>\n"),
              std::string::npos);
    // An empty table gets its colours inside, the root opened up.
    PaletteData empty = readOk(bytesOf("<office:color-table xmlns:office=\"o\"/>"), PaletteFormat::SOC);
    EXPECT_EQ(empty.entries, 0);
    empty.rgb[0][1] = 63;
    const Bytes filled = writtenBack(empty);
    EXPECT_EQ(std::string(filled.begin(), filled.end()),
              "<office:color-table xmlns:office=\"o\">\n <draw:color draw:name=\"Untitled\" draw:color=\"#00ff00\"/>\n"
              "</office:color-table>");
}

TEST(ExchangeWriteBack, MoreThan256ColoursOpenWithTheFirstAndASaveKeepsTheRest) {
    std::string soc = "<?xml version=\"1.0\"?>\r\n<ooo:color-table>\r\n";
    for (int i = 0; i < 300; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "  <draw:color draw:name=\"c%d\" draw:color=\"#%02X%02X%02X\"/>\r\n", i, i % 256,
                      i / 4, 255 - i % 256);
        soc += line;
    }
    soc += "</ooo:color-table>\r\n";
    PaletteData palette = readOk(bytesOf(soc), PaletteFormat::SOC);
    EXPECT_EQ(palette.entries, 256);
    EXPECT_EQ(palette.fileEntries, 300);
    EXPECT_TRUE(hasWarning(palette, "300 colours, more than the 256 a palette holds: the first 256 are read, and a "
                                    "save keeps the rest as they are"));
    palette.rgb[255][0] = 0;
    const Bytes saved = writtenBack(palette);
    const std::string text(saved.begin(), saved.end());
    // #FF3F00 edited to 0,16,0: upper case kept.
    EXPECT_NE(text.find("draw:name=\"c255\" draw:color=\"#004100\""), std::string::npos);
    EXPECT_NE(text.find("draw:name=\"c299\" draw:color=\"#2B4AD4\""), std::string::npos);
    EXPECT_EQ(text.size(), soc.size());
}

// ---- what is refused ---------------------------------------------------------

Bytes acoV1(unsigned count, const std::vector<std::array<unsigned, 5>>& swatches) {
    Bytes b;
    be16(b, 1);
    be16(b, count);
    for (const auto& s : swatches)
        for (unsigned v : s) be16(b, v);
    return b;
}

Bytes aseHeader(uint32_t blocks) {
    Bytes b = {'A', 'S', 'E', 'F', 0, 1, 0, 0};
    be32(b, blocks);
    return b;
}

Bytes aseColour(const char* model, const std::vector<float>& values, unsigned nameUnits = 2) {
    Bytes body;
    be16(body, nameUnits);
    be16(body, 'A');
    be16(body, 0);
    body.insert(body.end(), model, model + 4);
    for (float v : values) be32(body, std::bit_cast<uint32_t>(v));
    be16(body, 2);
    Bytes block;
    be16(block, 1);
    be32(block, static_cast<uint32_t>(body.size()));
    block.insert(block.end(), body.begin(), body.end());
    return block;
}

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string socWith(const std::string& inside) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:color-table>\n" + inside + "\n</office:color-table>\n";
}

struct BadFile {
    const char* what;
    PaletteFormat format;
    Bytes bytes;
    const char* error;
};

TEST(ExchangeErrors, EachFaultSaysWhereAndWhat) {
    const Bytes aco = fixtureIn("formats", "photoshop.aco");
    const Bytes tga = fixtureIn("pictures", "pillow-8bit.tga");
    const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
    const std::string colour = "<draw:color draw:name=\"a\" draw:color=\"#102030\"/>";
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<x>";
    const BadFile CASES[] = {
        {"an .aco cut inside its header", PaletteFormat::ACO, Bytes{0, 1, 0}, "byte 3: the file ends inside the 4-byte swatches header"},
        {"an .aco of version 3", PaletteFormat::ACO, Bytes{0, 3, 0, 0}, "byte 0: version 3; colour swatches are of version 1 or 2"},
        {"an .aco that lies about its count", PaletteFormat::ACO, acoV1(60000, {{0, 1, 2, 3, 0}}),
         "byte 2: 60000 swatches of version 1 need at least 600000 bytes; 10 follow"},
        {"an .aco cut in version 2", PaletteFormat::ACO, Bytes(aco.begin(), aco.end() - 3),
         "byte 400: a name of 5 UTF-16 units; 7 bytes follow"},
        {"an .aco whose name runs past the end", PaletteFormat::ACO,
         joined(acoV1(0, {}), Bytes{0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 'a'}),
         "byte 18: a name of 2147483647 UTF-16 units; 2 bytes follow"},
        {"an .aco with a lone surrogate in a name", PaletteFormat::ACO,
         joined(acoV1(0, {}), Bytes{0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xD8, 0x00}),
         "byte 22: a swatch name that is not UTF-16: a surrogate without its pair"},
        {"an .aco grey past 10000", PaletteFormat::ACO, acoV1(1, {{8, 10001, 0, 0, 0}}),
         "byte 6: a grey of 10001, more than 10000"},
        {"an .aco with bytes after it", PaletteFormat::ACO, joined(aco, Bytes{0}), "byte 414: 1 bytes after the last swatch"},
        {"an .aco of version 1 followed by something else", PaletteFormat::ACO, joined(acoV1(1, {{0, 0, 0, 0, 0}}), Bytes{0, 9, 0, 0}),
         "byte 14: version 9, expected 2"},
        {"an .ase cut in its header", PaletteFormat::ASE, Bytes{'A', 'S', 'E', 'F', 0, 1},
         "byte 6: the file ends inside the 12-byte ASEF header"},
        {"an .ase of version 2", PaletteFormat::ASE, Bytes{'A', 'S', 'E', 'F', 0, 2, 0, 0, 0, 0, 0, 0},
         "byte 4: version 2; a swatch exchange file is of version 1"},
        {"an .ase that lies about its blocks", PaletteFormat::ASE, joined(aseHeader(0xFFFFFFFF), aseColour("RGB ", {0, 0, 0})),
         "byte 8: 4294967295 blocks need at least 25769803770 bytes; 30 follow"},
        {"an .ase block longer than the file", PaletteFormat::ASE, joined(aseHeader(1), Bytes{0, 1, 0, 0, 1, 0, 0, 0}),
         "byte 14: a block of 256 bytes; 2 follow"},
        {"an .ase name longer than its block", PaletteFormat::ASE, joined(aseHeader(1), aseColour("RGB ", {0, 0, 0}, 40)),
         "byte 18: a name of 40 UTF-16 units and a model do not fit in a block of 24 bytes"},
        {"an .ase RGB of two floats", PaletteFormat::ASE,
         joined(aseHeader(1), Bytes{0, 1, 0, 0, 0, 14, 0, 1, 0, 0, 'R', 'G', 'B', ' ', 0, 0, 0, 0, 0, 0, 0, 0}),
         "byte 22: a colour of model \"RGB \" does not fit in its block of 14 bytes"},
        {"an .ase value that is not a number", PaletteFormat::ASE, joined(aseHeader(1), aseColour("RGB ", {0, NOT_A_NUMBER, 0})),
         "byte 32: a colour value that is not a finite number"},
        {"an .ase group ended twice", PaletteFormat::ASE, joined(aseHeader(1), Bytes{0xC0, 0x02, 0, 0, 0, 0}),
         "byte 12: a group ends that was not begun"},
        {"an .ase with bytes after its blocks", PaletteFormat::ASE, joined(joined(aseHeader(1), aseColour("Gray", {0.5f})), Bytes{0, 0}),
         "byte 34: 2 bytes after the last of 1 blocks"},
        {"a DOCTYPE", PaletteFormat::SOC,
         bytesOf("<?xml version=\"1.0\"?>\n<!DOCTYPE t [<!ENTITY a \"aaaa\">]>\n<office:color-table/>"),
         "line 2: a DOCTYPE: a colour table has none, and its entities are not read"},
        {"an entity no one declared", PaletteFormat::SOC, bytesOf(socWith("<draw:color draw:name=\"&lol;\" draw:color=\"#000000\"/>")),
         "line 3: the entity &lol; is not one XML defines, and a colour table declares none"},
        {"a reference to NUL", PaletteFormat::SOC, bytesOf(socWith("<draw:color draw:name=\"&#0;\" draw:color=\"#000000\"/>")),
         "line 3: a character reference to a character XML does not allow"},
        {"a colour of three digits", PaletteFormat::SOC, bytesOf(socWith("<draw:color draw:name=\"a\" draw:color=\"#fff\"/>")),
         "line 3: the colour \"#fff\" is not #rrggbb"},
        {"a colour without its colour", PaletteFormat::SOC, bytesOf(socWith("<draw:color draw:name=\"a\"/>")),
         "line 3: a colour without its draw:color attribute"},
        {"an end tag that ends another", PaletteFormat::SOC, bytesOf(socWith("<draw:color draw:color=\"#000000\"></draw:colour>")),
         "line 3: </draw:colour> ends <draw:color>"},
        {"a file cut inside a tag", PaletteFormat::SOC, bytesOf("<office:color-table>\n" + colour.substr(0, 30)),
         "line 2: the file ends inside the tag <draw:color>"},
        {"a file cut inside a value", PaletteFormat::SOC, bytesOf("<office:color-table>\n" + colour.substr(0, 42)),
         "line 2: the file ends inside the value of draw:color"},
        {"a file cut inside a comment", PaletteFormat::SOC, bytesOf("<office:color-table>\n<!-- a"),
         "line 2: the file ends inside a comment"},
        {"no end of the root", PaletteFormat::SOC, bytesOf("<office:color-table>\n" + colour + "\n"),
         "line 3: the file ends inside <office:color-table>"},
        {"an attribute without quotes", PaletteFormat::SOC, bytesOf(socWith("<draw:color draw:color=#000000/>")),
         "line 3: the value of draw:color is not in quotes"},
        {"another root", PaletteFormat::SOC, bytesOf("<office:document/>"), "line 1: the root element is <office:document>, not a color-table"},
        {"a second root", PaletteFormat::SOC, bytesOf("<office:color-table/>\n<office:color-table/>"),
         "line 2: more after the end of the colour table"},
        {"elements nested past reason", PaletteFormat::SOC, bytesOf(socWith(deep)), "line 3: elements nested more than 256 deep"},
        {"a TGA cut in its header", PaletteFormat::TGA, Bytes(tga.begin(), tga.begin() + 10),
         "byte 10: the file ends inside the 18-byte TGA header"},
        {"a TGA without a colour map", PaletteFormat::TGA, Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0},
         "byte 1: colour map type 0: the picture has no colour map"},
        {"a true-colour TGA", PaletteFormat::TGA, Bytes{0, 1, 2, 0, 0, 0, 1, 24, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0},
         "byte 2: image type 2; a colour-mapped TGA is of type 1, or 9 with RLE"},
        {"a TGA of 8-bit map entries", PaletteFormat::TGA, Bytes{0, 1, 1, 0, 0, 1, 0, 8, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0},
         "byte 7: colour map entries of 8 bits, not 15, 16, 24 or 32"},
        {"a TGA of 16-bit pixels", PaletteFormat::TGA, Bytes{0, 1, 1, 0, 0, 1, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 16, 0},
         "byte 16: 16 bits a pixel; a colour-mapped TGA dacpal reads has 8"},
        {"a TGA map past entry 255", PaletteFormat::TGA, Bytes{0, 1, 1, 200, 0, 100, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0},
         "byte 3: a colour map of entries 200 to 299; 8-bit pixels reach 255"},
        {"a TGA cut in its map", PaletteFormat::TGA, Bytes(tga.begin(), tga.begin() + 400),
         "byte 400: the file ends inside the colour map of 256 entries"},
    };
    for (const BadFile& c : CASES) {
        SCOPED_TRACE(c.what);
        PaletteData palette;
        palette.entries = 7;
        const FormatResult result = readPaletteAs(c.format, c.bytes.data(), c.bytes.size(), palette);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(palette.entries, 0);
    }
}

TEST(ExchangeErrors, WhatXmlAllowsAroundTheColoursIsTakenAndSkipped) {
    const std::string soc =
        "\xEF\xBB\xBF<?xml version='1.0'?>\r\n<!-- a <comment> -->\r\n<?app instruction?>\r\n"
        "<ooo:color-table xmlns:ooo='x' a='&lt;&amp;&#x41;'>\r\n"
        "  <![CDATA[ <draw:color draw:color=\"#ffffff\"/> ]]>\r\n"
        "  <unknown><draw:color draw:name=\"inside\" draw:color=\"#ffffff\"/></unknown>\r\n"
        "  <draw:color\tdraw:color = '#0A0B0C' draw:name='Fish &amp; &#233;t&#x00E9;'></draw:color>\r\n"
        "  text &amp; more <!-- -->\r\n"
        "  <color name=\"no prefix\" color=\"#010203\"/>\r\n"
        "</ooo:color-table>\r\n<!-- after -->\r\n";
    PaletteData palette = readOk(bytesOf(soc), PaletteFormat::SOC);
    ASSERT_EQ(palette.entries, 2);
    EXPECT_EQ(eightBitOf(palette, 0), (std::array<uint8_t, 3>{10, 11, 12}));
    EXPECT_EQ(palette.colourNames[0], "Fish & \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(eightBitOf(palette, 1), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(palette.colourNames[1], "no prefix");
    EXPECT_EQ(writtenBack(palette), bytesOf(soc));
    // An edit keeps the case of the digits it replaces.
    palette.rgb[0][0] = 63;
    const Bytes saved = writtenBack(palette);
    char value[8];
    std::snprintf(value, sizeof value, "#FF%02X%02X", scaleToEightBit(palette.rgb[0][1], palette.scale),
                  scaleToEightBit(palette.rgb[0][2], palette.scale));
    EXPECT_NE(std::string(saved.begin(), saved.end()).find(std::string("draw:color = '") + value + "'"), std::string::npos)
        << value;
}

TEST(ExchangeDetection, TheFormatsAreToldByTheirBytesAndOthersAreNot) {
    // Not taken for swatches or a TGA: a raw VGA palette that opens like
    // each, and a dump of bytes that opens with a TGA header's.
    Bytes vga(768, 0);
    const Bytes acoLike = {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(acoLike.begin(), acoLike.end(), vga.begin());
    PaletteData palette;
    ASSERT_TRUE(readPalette(vga.data(), vga.size(), palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::VGA);
    const Bytes tgaLike = tgaFile(0, {{1, 2, 3}}, 24);
    std::copy(tgaLike.begin(), tgaLike.end(), vga.begin());
    ASSERT_TRUE(readPalette(vga.data(), vga.size(), palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::VGA);
    // An .aco whose sections disagree, or with a space no Photoshop has, is
    // bytes of no format; read as an .aco it is one.
    const Bytes odd = acoV1(1, {{9, 0, 0, 0, 0}});
    EXPECT_FALSE(readPalette(odd.data(), odd.size(), palette).ok);
    EXPECT_TRUE(readPaletteAs(PaletteFormat::ACO, odd.data(), odd.size(), palette).ok);
    EXPECT_EQ(palette.entries, 0);
    // A version 1 .aco alone, and a version 2 alone.
    const Bytes v1 = acoV1(2, {{0, 65535, 0, 0, 0}, {8, 10000, 0, 0, 0}});
    const PaletteData one = readOk(v1, PaletteFormat::ACO);
    EXPECT_EQ(eightBitOf(one, 0), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(eightBitOf(one, 1), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(one.colourNames, (std::vector<std::string>{"", ""}));
    Bytes v2 = {0, 2, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 2, 0, 'Z', 0, 0};
    const PaletteData two = readOk(v2, PaletteFormat::ACO);
    EXPECT_EQ(eightBitOf(two, 0), (std::array<uint8_t, 3>{0, 255, 0}));
    EXPECT_EQ(two.colourNames, (std::vector<std::string>{"Z"}));
    // A .soc after a byte order mark and a long comment.
    const std::string soc = "\xEF\xBB\xBF<!--" + std::string(5000, 'x') + "-->\n<ooo:color-table/>";
    EXPECT_EQ(readOk(bytesOf(soc), PaletteFormat::SOC).entries, 0);
}

}  // namespace
