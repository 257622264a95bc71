// The table of formats held to what its readers and writers do: each row
// walked with a sample file of its format, so a wrong column (a format
// marked 6-bit that stores 8 bits, an extension in two rows, a set that is
// no set) fails here, whatever the rest of the tests happen to cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "formats/format_detection.h"
#include "formats/format_table.h"
#include "formats/palette_sets.h"
#include "palette_set_samples.h"
#include "picture_samples.h"
#include "pictures/picture.h"
#include "pictures/picture_writers.h"

namespace {

// A BSAVE of the screen with the DAC's 6-bit values after it.
Bytes bsaveWithPalette() {
    Bytes file = bsave(screenPixels(), static_cast<unsigned>(SCREEN_BYTES_13H));
    for (int i = 0; i < PALETTE_COMPONENTS; ++i) file.push_back(static_cast<uint8_t>(i * 5 % 64));
    return file;
}

Bytes firstSetSample(PaletteFormat format) {
    for (const setsamples::SetSample& sample : setsamples::setSamples())
        if (sample.format == format) return sample.bytes;
    return {};
}

// A file of each format, as another program or a game wrote it.
Bytes sampleOf(PaletteFormat format) {
    switch (format) {
    case PaletteFormat::DACPAL: return fixture("../formats/classic.pal");
    case PaletteFormat::JASC: return fixture("../formats/psp.pal");
    case PaletteFormat::GPL: return fixture("../formats/gimp.gpl");
    case PaletteFormat::RIFF: return fixture("../formats/windows.pal");
    case PaletteFormat::ACT: return fixture("../formats/photoshop.act");
    case PaletteFormat::VGA: return fixture("../formats/dos.vga");
    case PaletteFormat::HEX: return fixture("../formats/pico8.hex");
    case PaletteFormat::PNG: return fixture("../formats/six.png");
    case PaletteFormat::PCX: return fixture("../formats/six.pcx");
    case PaletteFormat::BMP: return fixture("../formats/six.bmp");
    case PaletteFormat::ILBM: return fixture("../formats/six.ilbm");
    case PaletteFormat::GIF: return fixture("imagemagick.gif");
    case PaletteFormat::PILLOW: return fixture("../programs/pillow.txt");
    case PaletteFormat::PAINTNET: return fixture("../formats/paintnet.txt");
    case PaletteFormat::BSAVE: return bsaveWithPalette();
    case PaletteFormat::ACO: return fixture("../formats/photoshop.aco");
    case PaletteFormat::ASE: return fixture("../formats/illustrator.ase");
    case PaletteFormat::SOC: return fixture("../programs/libreoffice-html.soc");
    case PaletteFormat::TGA: return fixture("pillow-8bit.tga");
    case PaletteFormat::WAD:
    case PaletteFormat::PLAYPAL:
    case PaletteFormat::PALETTE_DAT:
    case PaletteFormat::LOOKUP_DAT: return firstSetSample(format);
    }
    return {};
}

// 256 entries, none black, with 63s that the scale rules write apart.
PaletteData fullPalette() {
    PaletteData palette;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        palette.rgb[entry][0] = static_cast<uint8_t>(entry % 64);
        palette.rgb[entry][1] = 63;
        palette.rgb[entry][2] = static_cast<uint8_t>(63 - entry % 64);
    }
    palette.entries = PALETTE_ENTRIES;
    return palette;
}

bool allZero(const uint8_t (&rgb)[PALETTE_ENTRIES][3]) {
    static const uint8_t ZERO[PALETTE_ENTRIES][3] = {};
    return std::memcmp(rgb, ZERO, sizeof ZERO) == 0;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TEST(FormatTable, NamesAndExtensionsLeadBackToTheirOwnRow) {
    std::map<std::string, PaletteFormat> names, labels, extensions;
    for (const FormatInfo& row : formatTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.emplace(row.name, row.format).second) << "a name in two rows";
        EXPECT_TRUE(labels.emplace(row.label, row.format).second) << "a label in two rows";
        EXPECT_NE(std::string(row.description), "");
        PaletteFormat parsed = PaletteFormat::DACPAL;
        EXPECT_TRUE(parseFormatName(row.name, parsed));
        EXPECT_EQ(parsed, row.format);
        EXPECT_EQ(&formatInfo(row.format), &row);
        for (const char* extension : row.extensions) {
            if (extension == nullptr) continue;
            SCOPED_TRACE(extension);
            const std::string ending(extension);
            ASSERT_GE(ending.size(), 2u);
            EXPECT_EQ(ending[0], '.');
            EXPECT_TRUE(std::none_of(ending.begin(), ending.end(), [](char c) { return std::isupper(c); }));
            EXPECT_TRUE(extensions.emplace(ending, row.format).second) << "an extension in two rows";
            for (const std::string& path : {"out" + ending, "dir.d/Some.Name" + upper(ending)}) {
                PaletteFormat chosen = PaletteFormat::DACPAL;
                EXPECT_TRUE(formatForExtension(path, chosen)) << path;
                EXPECT_EQ(chosen, row.format) << path;
            }
            // An ending that chooses the format chooses something to write:
            // the palette, or a picture with it.
            PictureOutput kind = PictureOutput::PNG;
            EXPECT_TRUE(row.writable || pictureOutputFor("out" + ending, kind));
        }
    }
}

TEST(FormatTable, NamesNoFormatForOtherEndings) {
    for (const char* path : {"out", "out.txt", "out.pal.bak", ".gpl", "out.", "out.gpl/", "out.gp", "out.gplx"}) {
        PaletteFormat untouched = PaletteFormat::HEX;
        EXPECT_FALSE(formatForExtension(path, untouched)) << path;
        EXPECT_EQ(untouched, PaletteFormat::HEX) << path;
    }
}

// Each row's reader reads a file of its format (through readPaletteAs,
// which takes a text file's encoding first), which the detection also
// calls that format; an image's is a picture whose palette it is.
TEST(FormatTable, EachReaderReadsItsSampleAndOnlyImagesArePictures) {
    for (const FormatInfo& row : formatTable()) {
        SCOPED_TRACE(row.name);
        const Bytes sample = sampleOf(row.format);
        ASSERT_FALSE(sample.empty());
        PaletteData read;
        const FormatResult result = readPaletteAs(row.format, sample.data(), sample.size(), read);
        ASSERT_TRUE(result.ok) << result.error;
        PaletteData detected;
        ASSERT_TRUE(readPalette(sample.data(), sample.size(), detected).ok);
        EXPECT_EQ(detected.format, row.format);
        EXPECT_EQ(std::memcmp(detected.rgb, read.rgb, sizeof read.rgb), 0);

        IndexedPicture picture;
        const PictureResult shown = readPicture(sample.data(), sample.size(), picture);
        EXPECT_EQ(shown.ok, row.kind == FormatKind::IMAGE) << shown.error;
        if (!shown.ok) continue;
        EXPECT_STREQ(pictureKindName(picture.kind), row.name);
        ASSERT_TRUE(picture.hasPalette);
        EXPECT_EQ(std::memcmp(picture.palette.rgb, read.rgb, sizeof read.rgb), 0);
    }
}

// A set is a file whose palettes are found in place; every other row
// holds one palette, and a second one is not there.
TEST(FormatTable, TheSetColumnIsWhatReadingTheSamplesFinds) {
    for (const FormatInfo& row : formatTable()) {
        SCOPED_TRACE(row.name);
        const Bytes sample = sampleOf(row.format);
        PaletteSet set;
        EXPECT_EQ(findPaletteSet(row.format, sample.data(), sample.size(), set).ok, row.kind == FormatKind::SET);
        PaletteData second;
        const FormatResult result = readPaletteAsAt(row.format, sample.data(), sample.size(), 1, second);
        const bool holdsTwo = row.kind == FormatKind::SET && set.palettes.size() > 1;
        EXPECT_EQ(result.ok, holdsTwo) << result.error;
        if (row.kind != FormatKind::SET) {
            EXPECT_TRUE(isIndexError(result));
        }
    }
}

// 8-bit formats keep the file's own components beside the 6-bit ones, as
// the scale rule gives them back; 6-bit formats have none to keep.
TEST(FormatTable, TheBitsColumnIsWhatTheFilesStore) {
    for (const FormatInfo& row : formatTable()) {
        SCOPED_TRACE(row.name);
        const Bytes sample = sampleOf(row.format);
        PaletteData read;
        ASSERT_TRUE(readPaletteAs(row.format, sample.data(), sample.size(), read).ok);
        ASSERT_FALSE(allZero(read.rgb));
        for (const auto& entry : read.rgb)
            for (uint8_t component : entry) ASSERT_LE(component, 63);
        // A set's palette is 768 bytes in the file: the colours themselves,
        // or their 8 bits.
        PaletteSet set;
        if (findPaletteSet(row.format, sample.data(), sample.size(), set).ok) {
            const uint8_t* bytes = sample.data() + set.palettes.at(0);
            EXPECT_EQ(std::memcmp(row.bits == ComponentBits::SIX ? &read.rgb[0][0] : &read.eightBit[0][0], bytes,
                                  PALETTE_COMPONENTS),
                      0);
            // and only an 8-bit one takes a byte above 63 in it.
            Bytes raised = sample;
            raised[set.palettes[0]] = 0xFF;
            PaletteData bright;
            EXPECT_EQ(readPaletteAs(row.format, raised.data(), raised.size(), bright).ok,
                      row.bits == ComponentBits::EIGHT);
        }
        if (row.bits == ComponentBits::SIX) {
            EXPECT_TRUE(allZero(read.eightBit));
            EXPECT_EQ(read.scale, ScaleRule::ROUND);
        } else {
            EXPECT_FALSE(allZero(read.eightBit));
        }
        // Where a rule explains every component, it gives back the file's.
        const bool ruled = row.bits == ComponentBits::EIGHT && read.roundedComponents == 0;
        for (int entry = 0; ruled && entry < read.entries; ++entry)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(scaleToEightBit(read.rgb[entry][c], read.scale), read.eightBit[entry][c]) << entry;
        if (!row.writable) continue;
        // Written, the rules that differ at 63 differ only in 8 bits.
        std::vector<uint8_t> replicated, timesFour;
        std::string error;
        ASSERT_TRUE(writePalette(fullPalette(), row.format, ScaleRule::REPLICATE, replicated, error)) << error;
        ASSERT_TRUE(writePalette(fullPalette(), row.format, ScaleRule::TIMES4, timesFour, error)) << error;
        EXPECT_EQ(replicated != timesFour, row.bits == ComponentBits::EIGHT);
    }
}

// A writable row's writer writes what its reader reads back, as many
// entries as the capacity says; a row not written is refused.
TEST(FormatTable, WritersWriteWhatTheReadersReadUpToTheCapacity) {
    const PaletteData palette = fullPalette();
    for (const FormatInfo& row : formatTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.read, nullptr);
        EXPECT_EQ(row.write != nullptr, row.writable);
        std::vector<uint8_t> bytes;
        std::string error;
        const bool written = writePalette(palette, row.format, ScaleRule::ROUND, bytes, error);
        EXPECT_EQ(written, row.writable) << error;
        std::string which;
        EXPECT_EQ(entriesLeftOut(palette, row.format, which), PALETTE_ENTRIES - row.capacity);
        if (!written) {
            EXPECT_TRUE(bytes.empty());
            const Bytes sample = sampleOf(row.format);
            PaletteData read;
            ASSERT_TRUE(readPaletteAs(row.format, sample.data(), sample.size(), read).ok);
            EXPECT_LE(read.entries, row.capacity);
            continue;
        }
        PaletteData back;
        ASSERT_TRUE(readPalette(bytes.data(), bytes.size(), back).ok);
        EXPECT_EQ(back.format, row.format);
        EXPECT_EQ(back.entries, row.capacity);
        EXPECT_EQ(std::memcmp(back.rgb, palette.rgb, static_cast<size_t>(row.capacity) * 3), 0);
    }
}

// A text format's file is text, which it also reads in UTF-16, and a save
// gives the UTF-16 back.  The classic format is text too, but its bytes go
// to the classic reader as they come, whatever they are.
TEST(FormatTable, TheTextColumnIsWhatReadsUtf16) {
    for (const FormatInfo& row : formatTable()) {
        SCOPED_TRACE(row.name);
        const Bytes sample = sampleOf(row.format);
        const bool bom = sample.size() >= 3 && std::memcmp(sample.data(), "\xEF\xBB\xBF", 3) == 0;
        const bool ascii = std::all_of(sample.begin() + (bom ? 3 : 0), sample.end(), [](uint8_t c) {
            return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n';
        });
        EXPECT_EQ(row.text, ascii && row.format != PaletteFormat::DACPAL);
        EXPECT_EQ(isTextFormat(row.format), row.text);
        PaletteData plain;
        ASSERT_TRUE(readPaletteAs(row.format, sample.data(), sample.size(), plain).ok);
        EXPECT_EQ(plain.encoding, bom ? TextEncoding::UTF8_BOM : TextEncoding::PLAIN);
        if (!row.text) continue;
        Bytes wide = {0xFF, 0xFE};  // UTF-16LE of the sample's text
        for (size_t at = bom ? 3 : 0; at < sample.size(); ++at) wide.insert(wide.end(), {sample[at], 0});
        PaletteData read;
        const FormatResult result = readPaletteAs(row.format, wide.data(), wide.size(), read);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(std::memcmp(read.rgb, plain.rgb, sizeof read.rgb), 0);
        EXPECT_EQ(read.encoding, TextEncoding::UTF16LE);
        std::vector<uint8_t> back;
        std::string error;
        ASSERT_TRUE(writePaletteBack(read, back, error)) << error;
        EXPECT_EQ(back, wide);
    }
}

// A save with no edit loses nothing: a row whose fresh write does not give
// its file back has a write-back, which does.  (An image's save is a
// palette file beside it, never over the picture.)
TEST(FormatTable, TheWriteBackColumnIsWhereAFreshWriteWouldLoseTheFile) {
    for (const FormatInfo& row : formatTable()) {
        SCOPED_TRACE(row.name);
        if (!row.writable || row.kind == FormatKind::IMAGE) continue;
        const Bytes sample = sampleOf(row.format);
        PaletteData read;
        ASSERT_TRUE(readPaletteAs(row.format, sample.data(), sample.size(), read).ok);
        std::vector<uint8_t> afresh, back;
        std::string error;
        ASSERT_TRUE(writePaletteEightBit(read, row.format, afresh, error)) << error;
        ASSERT_TRUE(writePaletteBack(read, back, error)) << error;
        EXPECT_EQ(read.original.empty(), row.writeBack == nullptr);
        if (row.writeBack != nullptr) {
            EXPECT_EQ(back, sample);
        } else {
            EXPECT_EQ(afresh, sample) << "a fresh write loses what the file holds, and the row has no write-back";
        }
    }
}
