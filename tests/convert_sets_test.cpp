// dacpal-convert on palettes inside game data: --index chooses one, --info
// says where each sits, and a file whose layout does not check is an error.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/convert_runs.h"

#include "formats/palette_formats.h"
#include "palette_set_samples.h"

namespace {

using namespace setsamples;

class ConvertSets : public ToolDirTest {
protected:
};

// dacpal's own text of the sample's palette `index`.
std::string classicText(const SetSample& sample, int index) {
    const uint8_t* palette = sample.bytes.data() + sample.palettes[static_cast<size_t>(index)];
    std::string text;
    for (int entry = 0; entry < 256; ++entry)
        text += std::to_string(sixBitOf(sample, palette[3 * entry])) + "," +
                std::to_string(sixBitOf(sample, palette[3 * entry + 1])) + "," +
                std::to_string(sixBitOf(sample, palette[3 * entry + 2])) + "\r\n";
    return text;
}

// How many of a palette's 8-bit components rounding to 6 bits changes.
int roundedIn(const SetSample& sample, int index) {
    const uint8_t* palette = sample.bytes.data() + sample.palettes[static_cast<size_t>(index)];
    int rounded = 0;
    for (int i = 0; i < 768; ++i) rounded += round8(nearest6(palette[i])) != palette[i];
    return rounded;
}

std::string roundedWarning(const std::string& file, int rounded) {
    return "dacpal-convert: " + file + ": warning: " + std::to_string(rounded) +
           " of 768 components are not 6-bit values by any scale rule; rounded to the nearest 6-bit value\n";
}

TEST_F(ConvertSets, IndexConvertsOnePaletteOfEachLayout) {
    for (const SetSample& sample : setSamples()) {
        put(sample.file, sample.bytes);
        const int count = static_cast<int>(sample.palettes.size());
        for (int index = 0; index < count; ++index) {
            SCOPED_TRACE(sample.what + ", --index " + std::to_string(index));
            const ToolRun result = run({"--index", std::to_string(index), sample.file, "out.pal"});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, sample.rounded ? roundedWarning(sample.file, roundedIn(sample, index)) : "");
            EXPECT_EQ(slurp(dir + "/out.pal"), classicText(sample, index));
        }
        const ToolRun beyond = run({"--index", std::to_string(count), sample.file, "none.pal"});
        EXPECT_EQ(beyond.status, 2);
        EXPECT_EQ(beyond.err, "dacpal-convert: " + sample.file + ": palette " + std::to_string(count) +
                                  ": the file holds " +
                                  (count == 1 ? std::string("one palette, palette 0")
                                              : std::to_string(count) + " palettes, 0 to " + std::to_string(count - 1)) +
                                  "\nTry 'dacpal-convert --help'.\n");
        EXPECT_FALSE(std::filesystem::exists(dir + "/none.pal"));
    }
}

// A Doom mod's palette 3 to GIMP, read as the same colours; the WAD unchanged.
TEST_F(ConvertSets, AWadsPaletteThreeBecomesAGimpPalette) {
    const SetSample sample = setSamples()[0];
    put("mymod.wad", sample.bytes);
    const ToolRun result = run({"--index", "3", "mymod.wad", "three.gpl"});
    EXPECT_EQ(result.status, 0);
    const std::string gpl = slurp(dir + "/three.gpl");
    PaletteData back;
    ASSERT_TRUE(readPalette(reinterpret_cast<const uint8_t*>(gpl.data()), gpl.size(), back).ok);
    EXPECT_EQ(back.format, PaletteFormat::GPL);
    EXPECT_EQ(back.name, "mymod");
    const uint8_t* three = sample.bytes.data() + sample.palettes[3];
    for (int i = 0; i < 768; ++i) ASSERT_EQ(back.rgb[i / 3][i % 3], sixBitOf(sample, three[i])) << i;
    EXPECT_EQ(slurp(dir + "/mymod.wad"), std::string(sample.bytes.begin(), sample.bytes.end()));
    EXPECT_EQ(files(), (std::vector<std::string>{"mymod.wad", "three.gpl"}));
}

TEST_F(ConvertSets, InfoSaysWhatEachFileHoldsAndWhere) {
    const std::vector<SetSample> samples = setSamples();
    std::vector<std::string> args = {"--info"};
    for (const SetSample& sample : samples) {
        put(sample.file, sample.bytes);
        args.push_back(sample.file);
    }
    const auto at = [](size_t offset) { return "byte " + std::to_string(offset); };
    const std::string pwad = at(samples[0].palettes[0]), iwad = at(samples[1].palettes[0]);
    const std::string heads[] = {
        "mymod.wad: wad, Doom WAD (PWAD), PLAYPAL lump at " + pwad + ": 4 palettes of 768 bytes\n"
        "  palette 0: " + pwad + ", described below\n  palette 1: " + at(samples[0].palettes[1]) + "\n"
        "  palette 2: " + at(samples[0].palettes[2]) + "\n  palette 3: " + at(samples[0].palettes[3]) + "\n"
        "  entries: 256\n  scale: rounded " + std::to_string(roundedIn(samples[0], 0)) + " of 768 components to 6 bits\n",
        "DOOM2.WAD: wad, Doom WAD (IWAD), PLAYPAL lump at " + iwad + ": 3 palettes of 768 bytes\n"
        "  palette 0: " + iwad + ", described below\n  palette 1: " + at(samples[1].palettes[1]) + "\n"
        "  palette 2: " + at(samples[1].palettes[2]) + "\n  entries: 256\n  scale: replicate, exact\n",
        "PLAYPAL.lmp: playpal, Doom PLAYPAL: 2 palettes of 768 bytes\n"
        "  palette 0: byte 0, described below\n  palette 1: byte 768\n  entries: 256\n  scale: times4, exact\n",
        "PALETTE.DAT: palette-dat, Build PALETTE.DAT: a 6-bit palette, 2 shade tables and a translucency table\n"
        "  palette: byte 0\n  shade tables: 2 of 256 bytes at byte 770\n  translucency table: 65536 bytes at byte 1282\n"
        "  after it: 12 bytes, kept as they are\n  entries: 256\n  scale: none, 6-bit values\n",
        "LOOKUP.DAT: lookup-dat, Build LOOKUP.DAT: 2 swap tables and 5 alternate palettes of 768 bytes\n"
        "  swap tables: 2 at byte 1, indices 1, 6\n  palette 0: byte 515, described below\n  palette 1: byte 1283\n"
        "  palette 2: byte 2051\n  palette 3: byte 2819\n  palette 4: byte 3587\n  entries: 256\n"
        "  scale: none, 6-bit values\n",
    };
    const ToolRun result = run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    // Each file's lines, then its duplicates.
    size_t from = 0;
    for (const std::string& head : heads) {
        ASSERT_EQ(result.out.compare(from, head.size(), head), 0) << result.out.substr(from, head.size());
        from += head.size();
        ASSERT_EQ(result.out.compare(from, 14, "  duplicates: "), 0);
        from = result.out.find('\n', from) + 1;
    }
    EXPECT_EQ(from, result.out.size());

    // --index chooses the palette the lines below describe.
    const ToolRun two = run({"--index", "2", "--info", "DOOM2.WAD"});
    EXPECT_EQ(two.status, 0);
    EXPECT_NE(two.out.find("  palette 0: " + iwad + "\n"), std::string::npos) << two.out;
    EXPECT_NE(two.out.find("  palette 2: " + at(samples[1].palettes[2]) + ", described below\n"), std::string::npos);
}

TEST_F(ConvertSets, AFileWhoseLayoutDoesNotCheckIsAnErrorAndNothingIsWritten) {
    const std::vector<SetSample> samples = setSamples();
    const Bytes& pwad = samples[0].bytes;
    const size_t dir0 = pwad.size() - 6 * 16;
    const auto wadWith = [&](size_t at, uint32_t value) {
        Bytes b = pwad;
        put32(b, at, value);
        return b;
    };
    Bytes build = samples[3].bytes;
    const Bytes truncated(build.begin(), build.begin() + 50000);
    build[768] = 3;
    const struct {
        const char* what;
        Bytes bytes;
        std::vector<std::string> flags;
        std::string error;
    } cases[] = {
        {"a directory out of range", wadWith(8, 0x7FFFFFF0), {},
         "WAD, byte 4: 6 lumps need a directory of 96 bytes at byte 2147483632, past the end of the file (" +
             std::to_string(pwad.size()) + " bytes)"},
        {"a lump out of range", wadWith(dir0 + 16, static_cast<uint32_t>(pwad.size())), {},
         "WAD, byte " + std::to_string(dir0 + 16) + ": lump 1 \"THINGS\" of 20 bytes at byte " + std::to_string(pwad.size()) +
             " runs past the end of the file (" + std::to_string(pwad.size()) + " bytes)"},
        {"overlapping lumps", wadWith(dir0 + 5 * 16, 3000), {},
         "WAD, byte " + std::to_string(dir0 + 80) + ": lump 3 \"PLAYPAL\" (bytes 32..3103) and lump 5 \"COLORMAP\" (bytes "
                                               "3000..11703) overlap"},
        {"a PLAYPAL not whole palettes", wadWith(dir0 + 3 * 16 + 4, 800), {},
         "WAD, byte " + std::to_string(dir0 + 52) + ": lump 3 \"PLAYPAL\" is 800 bytes, not a whole number of 768-byte "
                                               "palettes"},
        {"a truncated PALETTE.DAT", truncated, {},
         "PALETTE.DAT, byte 768: 2 shade tables and the translucency table need 66818 bytes; the file has 50000"},
        {"a shade count that does not fit", build, {},
         "PALETTE.DAT, byte 768: 3 shade tables and the translucency table need 67074 bytes; the file has 66830"},
        {"a GIMP palette read as a WAD", Bytes{'G', 'I', 'M', 'P', ' ', 'P', 'a', 'l', 'e', 't', 't', 'e', '\n'},
         {"--from", "wad"}, "byte 0: expected \"IWAD\" or \"PWAD\", found \"GIMP\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("game.dat", c.bytes);
        for (const char* output : {"out.gpl", "--info"}) {
            std::vector<std::string> args = c.flags;
            if (std::string(output) == "--info") {
                args.insert(args.begin(), "--info");
                args.push_back("game.dat");
            } else {
                args.push_back("game.dat");
                args.push_back(output);
            }
            const ToolRun result = run(args);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "dacpal-convert: game.dat: " + c.error + "\n");
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(files(), (std::vector<std::string>{"game.dat"}));
        }
    }
}

TEST_F(ConvertSets, TablesAreMadeFromTheChosenPaletteAndSetsAreNotWrittenWhole) {
    put("mymod.wad", setSamples()[0].bytes);
    // A GIMP palette carries the PLAYPAL's 8-bit values, which Doom's rule reads.
    ASSERT_EQ(run({"--index", "1", "mymod.wad", "one.pal"}).status, 0);
    ASSERT_EQ(run({"--index", "1", "mymod.wad", "one.gpl"}).status, 0);
    ASSERT_EQ(run({"--make", "colormap", "one.gpl", "from-pal.lmp"}).status, 0);
    const ToolRun made = run({"--index", "1", "--make", "colormap", "mymod.wad", "from-wad.lmp"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(slurp(dir + "/from-wad.lmp"), slurp(dir + "/from-pal.lmp"));
    EXPECT_EQ(slurp(dir + "/from-wad.lmp").size(), 34u * 256);
    const ToolRun beyond = run({"--index", "4", "--make", "colormap", "mymod.wad", "none.lmp"});
    EXPECT_EQ(beyond.status, 2);
    EXPECT_EQ(beyond.err, "dacpal-convert: mymod.wad: palette 4: the file holds 4 palettes, 0 to 3\n"
                          "Try 'dacpal-convert --help'.\n");
    const ToolRun whole = run({"--to", "wad", "one.pal", "new.wad"});
    EXPECT_EQ(whole.status, 2);
    EXPECT_EQ(whole.err, "dacpal-convert: cannot write wad: a palette inside game data is edited in place, with "
                         "dacpal --index N FILE\nTry 'dacpal-convert --help'.\n");
    const ToolRun badIndex = run({"--index", "one", "one.pal", "x.gpl"});
    EXPECT_EQ(badIndex.status, 2);
    EXPECT_EQ(badIndex.err, "dacpal-convert: --index takes a palette number, 0 or more, not 'one'\n"
                            "Try 'dacpal-convert --help'.\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"from-pal.lmp", "from-wad.lmp", "mymod.wad", "one.gpl", "one.pal"}));
}

}  // namespace
