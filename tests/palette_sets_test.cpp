// Palettes inside game data, on bytes: each layout is found and checked,
// each palette read with its rule, and writing one changes its bytes alone.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/format_detection.h"
#include "formats/palette_formats.h"
#include "formats/palette_reading.h"
#include "formats/palette_sets.h"
#include "palette_set_samples.h"

namespace {

using namespace setsamples;

FormatResult readAt(const Bytes& bytes, int index, PaletteData& palette) {
    return readPaletteAt(bytes.data(), bytes.size(), index, palette);
}

// The file read as the editor reads it, a block of `block` bytes at a time.
FormatResult readInBlocks(const Bytes& bytes, int index, size_t block, PaletteData& palette) {
    PaletteReading reading;
    startPaletteReading(reading, bytes.size());
    reading.index = index;
    size_t at = 0;
    for (ReadingStep step; (step = stepPaletteReading(reading)) != ReadingStep::DONE;) {
        if (step != ReadingStep::MORE) continue;
        const size_t n = std::min(block, bytes.size() - at);
        feedPaletteReading(reading, bytes.data() + at, n, n == 0);
        at += n;
    }
    palette = reading.palette;
    return reading.result;
}

TEST(PaletteSets, EachLayoutIsFoundAndEachPaletteReadWithItsRule) {
    for (const SetSample& sample : setSamples()) {
        SCOPED_TRACE(sample.what);
        PaletteSet set;
        ASSERT_TRUE(findPaletteSet(sample.format, sample.bytes.data(), sample.bytes.size(), set).ok);
        EXPECT_EQ(set.palettes, sample.palettes);
        const int count = static_cast<int>(sample.palettes.size());
        for (int index = 0; index < count; ++index) {
            SCOPED_TRACE("palette " + std::to_string(index));
            for (const size_t block : {size_t{65536}, size_t{700}}) {
                PaletteData palette;
                const FormatResult result = index == 0 && block == 65536 ? readAt(sample.bytes, 0, palette)
                                                                         : readInBlocks(sample.bytes, index, block, palette);
                ASSERT_TRUE(result.ok) << result.error;
                EXPECT_EQ(palette.format, sample.format);
                EXPECT_EQ(palette.paletteIndex, index);
                EXPECT_EQ(palette.palettes, count);
                EXPECT_EQ(palette.entries, 256);
                EXPECT_EQ(palette.scale, sample.scale);
                EXPECT_EQ(palette.roundedComponents > 0, sample.rounded);
                const uint8_t* file = sample.bytes.data() + sample.palettes[index];
                for (int i = 0; i < 768; ++i)
                    ASSERT_EQ(palette.rgb[i / 3][i % 3], sixBitOf(sample, file[i])) << "component " << i;
            }
        }
        PaletteData none;
        const FormatResult beyond = readAt(sample.bytes, count, none);
        EXPECT_FALSE(beyond.ok);
        EXPECT_TRUE(isIndexError(beyond));
        EXPECT_EQ(beyond.error, count == 1 ? "palette 1: the file holds one palette, palette 0"
                                           : "palette " + std::to_string(count) + ": the file holds " +
                                                 std::to_string(count) + " palettes, 0 to " + std::to_string(count - 1));
    }
}

TEST(PaletteSets, WritingAPaletteChangesOnlyTheComponentsThatChanged) {
    for (const SetSample& sample : setSamples()) {
        const int last = static_cast<int>(sample.palettes.size()) - 1;
        for (const int index : {0, last}) {
            SCOPED_TRACE(sample.what + ", palette " + std::to_string(index));
            PaletteData read;
            ASSERT_TRUE(readAt(sample.bytes, index, read).ok);
            PaletteData edited = read;
            edited.rgb[0][0] = static_cast<uint8_t>(edited.rgb[0][0] + 1);
            edited.rgb[255][2] = edited.rgb[255][2] == 0 ? 63 : 0;
            PaletteSet set;
            ASSERT_TRUE(findPaletteSet(sample.format, sample.bytes.data(), sample.bytes.size(), set).ok);
            Bytes file = sample.bytes;
            std::string error;
            ASSERT_TRUE(writeIntoPaletteSet(file, set, index, edited, read, error)) << error;
            Bytes expected = sample.bytes;
            const size_t at = sample.palettes[index];
            expected[at] = byteOf(sample, edited.rgb[0][0]);
            expected[at + 767] = byteOf(sample, edited.rgb[255][2]);
            EXPECT_TRUE(file == expected);
            // And it reads back as the palette written.
            PaletteData back;
            ASSERT_TRUE(readAt(file, index, back).ok);
            EXPECT_EQ(std::memcmp(back.rgb, edited.rgb, sizeof back.rgb), 0);
        }
    }
}

TEST(PaletteSets, AreToldFromOtherFilesByTheirContent) {
    const std::vector<SetSample> samples = setSamples();
    for (const SetSample& sample : samples) {
        PaletteData palette;
        ASSERT_TRUE(readPalette(sample.bytes.data(), sample.bytes.size(), palette).ok) << sample.what;
        EXPECT_EQ(palette.format, sample.format) << sample.what;
        // Told from the first bytes, as the one-pass reading tells it.
        const Detection detection = detectFormat(
            sample.bytes.data(), std::min<size_t>(sample.bytes.size(), PALETTE_HEAD_SIZE), sample.bytes.size());
        EXPECT_EQ(detection.verdict, Detection::FORMAT) << sample.what;
        EXPECT_EQ(detection.format, sample.format) << sample.what;
    }
    // Neither a 768-byte palette, nor a PLAYPAL of one palette, nor text of
    // PLAYPAL's size (a hex list of 256 "#RRGGBB" CR LF lines is 2304 bytes).
    std::string hex;
    for (int i = 0; i < 256; ++i) hex += "#0A0B0C\r\n";
    const std::string classicText(2304, '7');
    struct Case {
        const char* what;
        Bytes bytes;
        PaletteFormat format;  // or DACPAL for none
    } cases[] = {
        {"a raw VGA palette", sixBitPalette(0), PaletteFormat::VGA},
        {"an ACT palette", doomPalette(0), PaletteFormat::ACT},
        {"a hex list of 2304 bytes", Bytes(hex.begin(), hex.end()), PaletteFormat::HEX},
        {"text of 2304 bytes", Bytes(classicText.begin(), classicText.end()), PaletteFormat::DACPAL},
        {"a 769-byte raw file", join({sixBitPalette(0), {1}}), PaletteFormat::DACPAL},
        {"a 6-bit palette and NULs", join({sixBitPalette(0), Bytes(70000, 0)}), PaletteFormat::DACPAL},
        {"three palettes, 2304 bytes", join({doomPalette(0), doomPalette(1), doomPalette(2)}), PaletteFormat::PLAYPAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaletteData palette;
        const FormatResult result = readPalette(c.bytes.data(), c.bytes.size(), palette);
        EXPECT_EQ(result.ok, c.format != PaletteFormat::DACPAL) << result.error;
        if (result.ok) {
            EXPECT_EQ(palette.format, c.format);
        }
        EXPECT_EQ(palette.palettes, c.format == PaletteFormat::PLAYPAL ? 3 : 1);
    }
    // Any other file has palette 0 only, read as it always was.
    PaletteData vga;
    EXPECT_TRUE(readAt(sixBitPalette(0), 0, vga).ok);
    const FormatResult one = readAt(sixBitPalette(0), 1, vga);
    EXPECT_EQ(one.error, "palette 1: the file holds one palette, palette 0");
    EXPECT_EQ(vga.entries, 0);
    std::string classic;
    for (int i = 0; i < 256; ++i) classic += "1,2,3\r\n";
    const Bytes classicBytes(classic.begin(), classic.end());
    EXPECT_EQ(readInBlocks(classicBytes, 2, 65536, vga).error, "palette 2: the file holds one palette, palette 0");
}

// A WAD packed by a tool that points equal lumps at one copy is read; the
// palette itself must be nobody else's bytes, since writing it must change
// only it.
TEST(PaletteSets, LumpsThatAreTheSameBytesAreShared) {
    std::vector<size_t> at;
    Bytes packed = wad("PWAD", {{"PLAYPAL", doomPalette(0)}, {"SKY1", Bytes(64, 1)}, {"SKY2", {}}}, false, &at);
    const size_t sky2 = packed.size() - 16;
    put32(packed, sky2, static_cast<uint32_t>(at[1]));
    put32(packed, sky2 + 4, 64);
    PaletteData palette;
    EXPECT_TRUE(readAt(packed, 0, palette).ok);
    EXPECT_EQ(palette.palettes, 1);

    Bytes shared = wad("PWAD", {{"PLAYPAL", doomPalette(0)}, {"COPY", {}}}, false, &at);
    put32(shared, shared.size() - 16, 12);
    put32(shared, shared.size() - 12, 768);
    const FormatResult result = readAt(shared, 0, palette);
    EXPECT_EQ(result.error, "WAD, byte " + std::to_string(shared.size() - 16) +
                                ": lump 0 \"PLAYPAL\" (bytes 12..779) and lump 1 \"COPY\" (bytes 12..779) are the "
                                "same bytes: the palette cannot change alone");
}

// What a game's file that is not whole gives: an error that says where and
// what, and no palette.
TEST(PaletteSets, ABrokenLayoutIsAnError) {
    std::vector<size_t> at;
    const Bytes good = wad("PWAD", {{"F_START", {}}, {"PLAYPAL", join({doomPalette(0), doomPalette(1)})}, {"F_END", {}},
                                    {"THINGS", Bytes(30, 9)}},
                           false, &at);
    const size_t dir = good.size() - 64;  // four entries
    const auto with = [&](std::initializer_list<std::pair<size_t, uint32_t>> words, size_t size = 0) {
        Bytes b = good;
        for (const auto& [where, value] : words) put32(b, where, value);
        if (size) b.resize(size);
        return b;
    };
    const std::string d = std::to_string(dir);
    const std::string e1 = std::to_string(dir + 16), e3 = std::to_string(dir + 48);
    Bytes noPlaypal = good;
    noPlaypal[dir + 16 + 8] = 'X';
    const std::vector<SetSample> samples = setSamples();
    const Bytes& build = samples[3].bytes;
    const Bytes& lookup = samples[4].bytes;
    Bytes sixBitTooHigh = lookup;
    sixBitTooHigh[sixBitTooHigh.size() - 1] = 64;
    Bytes fitsNot = build;
    fitsNot[768] = 40;  // forty shade tables in a file with room for two
    struct Case {
        const char* what;
        PaletteFormat format;
        Bytes bytes;
        std::string error;
        bool byContent = true;  // the same error when the format is told by the content
    } cases[] = {
        {"a header cut short", PaletteFormat::WAD, Bytes(good.begin(), good.begin() + 10),
         "byte 10: the file ends inside the 12-byte WAD header"},
        {"a lump count below 0", PaletteFormat::WAD, with({{4, 0xFFFFFFFF}}), "byte 4: a lump count of -1"},
        {"a directory offset below 0", PaletteFormat::WAD, with({{8, 0x80000000}}),
         "byte 8: a directory at byte -2147483648"},
        {"a lump count that cannot fit", PaletteFormat::WAD, with({{4, 5}}),
         "byte 4: 5 lumps need a directory of 80 bytes at byte " + d + ", past the end of the file (" +
             std::to_string(good.size()) + " bytes)"},
        {"a directory past the end", PaletteFormat::WAD, with({{8, static_cast<uint32_t>(good.size())}}),
         "byte 4: 4 lumps need a directory of 64 bytes at byte " + std::to_string(good.size()) +
             ", past the end of the file (" + std::to_string(good.size()) + " bytes)"},
        {"a lump past the end", PaletteFormat::WAD, with({{dir + 48, static_cast<uint32_t>(good.size() - 10)}}),
         "byte " + e3 + ": lump 3 \"THINGS\" of 30 bytes at byte " + std::to_string(good.size() - 10) +
             " runs past the end of the file (" + std::to_string(good.size()) + " bytes)"},
        {"a marker past the end", PaletteFormat::WAD, with({{dir, static_cast<uint32_t>(good.size() + 1)}}),
         "byte " + d + ": lump 0 \"F_START\" of 0 bytes at byte " + std::to_string(good.size() + 1) +
             " runs past the end of the file (" + std::to_string(good.size()) + " bytes)"},
        {"a lump size below 0", PaletteFormat::WAD, with({{dir + 52, 0xFFFFFFF0}}),
         "byte " + std::to_string(dir + 52) + ": lump 3 \"THINGS\" of -16 bytes"},
        {"overlapping lumps", PaletteFormat::WAD, with({{dir + 48, 1000}}),
         "byte " + e3 + ": lump 1 \"PLAYPAL\" (bytes 12..1547) and lump 3 \"THINGS\" (bytes 1000..1029) overlap"},
        {"a lump over the header", PaletteFormat::WAD, with({{dir + 48, 4}}),
         "byte " + e3 + ": the header (bytes 0..11) and lump 3 \"THINGS\" (bytes 4..33) overlap"},
        {"a lump over the directory", PaletteFormat::WAD, with({{dir + 48, static_cast<uint32_t>(dir)}, {dir + 52, 10}}),
         "byte " + e3 + ": lump 3 \"THINGS\" (bytes " + d + ".." + std::to_string(dir + 9) + ") and the directory (bytes " +
             d + ".." + std::to_string(dir + 63) + ") overlap"},
        {"no PLAYPAL", PaletteFormat::WAD, noPlaypal,
         "byte 8: no lump named PLAYPAL among the 4 lumps of the directory: this WAD holds no palette"},
        {"a PLAYPAL of 1000 bytes", PaletteFormat::WAD, with({{dir + 20, 1000}}),
         "byte " + std::to_string(dir + 20) + ": lump 1 \"PLAYPAL\" is 1000 bytes, not a whole number of 768-byte palettes"},
        {"an empty PLAYPAL", PaletteFormat::WAD, with({{dir + 20, 0}}),
         "byte " + std::to_string(dir + 20) + ": lump 1 \"PLAYPAL\" is empty"},
        {"a PLAYPAL file of 1000 bytes", PaletteFormat::PLAYPAL, Bytes(1000, 0x80),
         "byte 768: 1000 bytes; a PLAYPAL is a whole number of 768-byte palettes", false},
        {"a truncated PALETTE.DAT", PaletteFormat::PALETTE_DAT,
         Bytes(build.begin(), build.begin() + 40000),
         "byte 768: 2 shade tables and the translucency table need 66818 bytes; the file has 40000"},
        {"a shade count that does not fit", PaletteFormat::PALETTE_DAT, fitsNot,
         "byte 768: 40 shade tables and the translucency table need 76546 bytes; the file has 66830"},
        {"a shade count of 0", PaletteFormat::PALETTE_DAT, join({sixBitPalette(0), Bytes(70000, 0)}),
         "byte 768: a shade count of 0", false},  // a file of NULs is none
        {"a PALETTE.DAT cut inside its palette", PaletteFormat::PALETTE_DAT, sixBitPalette(0),
         "byte 768: the file ends before the palette and the shade count of a Build PALETTE.DAT", false},
        {"a LOOKUP.DAT one byte short", PaletteFormat::LOOKUP_DAT,
         Bytes(lookup.begin(), lookup.end() - 1),
         "byte 0: a LOOKUP.DAT of 2 swap tables is 4355 bytes; the file has 4354", false},
        {"a LOOKUP.DAT palette above 63", PaletteFormat::LOOKUP_DAT, sixBitTooHigh,
         "byte 4354: 0x40 is more than 63, the largest 6-bit value", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaletteData palette;
        const FormatResult result = readPaletteAsAt(c.format, c.bytes.data(), c.bytes.size(), 0, palette);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(palette.entries, 0);
        EXPECT_FALSE(isIndexError(result));
        FormatResult worded = result;  // the kind, not the words, makes an index error
        worded.error = "palette 3: " + worded.error;
        EXPECT_FALSE(isIndexError(worded));
        const FormatResult found = readPalette(c.bytes.data(), c.bytes.size(), palette);
        if (c.byContent) {
            EXPECT_FALSE(found.ok);
            EXPECT_EQ(found.error, std::string(formatLabel(c.format)) + ", " + c.error);  // "WAD, byte 4: ..."
        }
    }
}

TEST(PaletteSets, TheLastPlaypalIsTheOneUsedAndIsDescribed) {
    const SetSample iwad = setSamples()[1];
    PaletteSet set;
    ASSERT_TRUE(findPaletteSet(PaletteFormat::WAD, iwad.bytes.data(), iwad.bytes.size(), set).ok);
    EXPECT_TRUE(set.iwad);
    EXPECT_EQ(set.lumps, 5u);
    EXPECT_EQ(set.playpalEntry, 2);
    EXPECT_EQ(describePaletteSet(set), "Doom WAD (IWAD), PLAYPAL lump at byte " + std::to_string(iwad.palettes[0]) +
                                           ": 3 palettes of 768 bytes");
    const std::vector<std::string> parts = paletteSetParts(set);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[2], "palette 2: byte " + std::to_string(iwad.palettes[2]));
    const SetSample lookup = setSamples()[4];
    ASSERT_TRUE(findPaletteSet(PaletteFormat::LOOKUP_DAT, lookup.bytes.data(), lookup.bytes.size(), set).ok);
    EXPECT_EQ(describePaletteSet(set), "Build LOOKUP.DAT: 2 swap tables and 5 alternate palettes of 768 bytes");
    EXPECT_EQ(paletteSetParts(set)[0], "swap tables: 2 at byte 1, indices 1, 6");
    const SetSample build = setSamples()[3];
    ASSERT_TRUE(findPaletteSet(PaletteFormat::PALETTE_DAT, build.bytes.data(), build.bytes.size(), set).ok);
    EXPECT_EQ(set.shades, 2);
    EXPECT_EQ(set.translucency, 768u + 2 + 512);
    EXPECT_EQ(set.after, 12u);
    EXPECT_EQ(paletteSetParts(set).back(), "after it: 12 bytes, kept as they are");
}

}  // namespace
