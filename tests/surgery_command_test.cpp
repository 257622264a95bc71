// dacpal-convert's palette surgery as a user runs it: the palette's entries
// reordered and every picture given remapped, so each pixel shows what it
// showed; usage errors; and a failing call at any point leaving every
// output as it was, or all of them written.
#include <cerrno>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "formats/palette_formats.h"
#include "pictures/picture.h"
#include "pictures/picture_writers.h"
#include "platform/host_files.h"
#include "tests/convert_runs.h"
#include "tests/picture_samples.h"

namespace {

class SurgeryTool : public ToolDirTest {
protected:
    PaletteData palette;
    IndexedPicture art;

    // A GIMP palette of 8-bit colours with repeats, and a PCX and a PNG
    // that use entries 0..199 of it.
    void makeArt() {
        std::mt19937 random(21);
        palette.entries = PALETTE_ENTRIES;
        for (int i = 0; i < PALETTE_ENTRIES; ++i)
            for (int c = 0; c < 3; ++c) palette.rgb[i][c] = static_cast<uint8_t>(random() % 64);
        for (int i = 0; i < 10; ++i) std::memcpy(palette.rgb[150 + i], palette.rgb[i], 3);
        Bytes gpl;
        std::string error;
        ASSERT_TRUE(writePalette(palette, PaletteFormat::GPL, ScaleRule::REPLICATE, gpl, error)) << error;
        put("art.gpl", gpl);
        art.width = 40;
        art.height = 30;
        art.pixels.resize(40 * 30);
        for (uint8_t& p : art.pixels) p = static_cast<uint8_t>(random() % 200);
        for (const auto& [name, kind] : {std::pair{"art.pcx", PictureOutput::PCX}, {"art.png", PictureOutput::PNG}}) {
            Bytes bytes;
            ASSERT_TRUE(writePicture(art, palette, ScaleRule::REPLICATE, kind, bytes, error)) << error;
            put(name, bytes);
        }
    }

    // What each pixel of a written picture shows, in 8 bits as the file has them.
    std::vector<std::array<uint8_t, 3>> shown(const std::string& name) {
        const IndexedPicture picture = decoded(name);
        std::vector<std::array<uint8_t, 3>> colours;
        for (const uint8_t p : picture.pixels)
            colours.push_back({picture.palette.eightBit[p][0], picture.palette.eightBit[p][1], picture.palette.eightBit[p][2]});
        return colours;
    }

    PaletteData readBack(const std::string& name) {
        const std::string text = slurp(path(name));
        PaletteData read;
        const FormatResult result = readPalette(reinterpret_cast<const uint8_t*>(text.data()), text.size(), read);
        EXPECT_TRUE(result.ok) << name << ": " << result.error;
        return read;
    }
};

TEST_F(SurgeryTool, EveryOperationKeepsWhatThePicturesShowAndTheirPaletteIsTheOneWritten) {
    makeArt();
    const auto before = shown("art.pcx");
    const std::vector<std::vector<std::string>> OPERATIONS = {
        {"--swap", "0:255"}, {"--move", "3:250"}, {"--move", "199:0"}, {"--sort", "hue"},
        {"--sort", "lightness:10-20"}, {"--reverse", "0-255"}, {"--reverse", "5"}, {"--merge-duplicates"},
        {"--drop-unused"},
    };
    for (const auto& operation : OPERATIONS) {
        SCOPED_TRACE(operation[0] + (operation.size() > 1 ? " " + operation[1] : ""));
        std::vector<std::string> args = operation;
        for (const char* a : {"art.gpl", "new.gpl", "--picture", "art.pcx", "new.pcx", "--picture", "art.png", "new.png"})
            args.push_back(a);
        const ToolRun result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(shown("new.pcx"), before);
        EXPECT_EQ(shown("new.png"), before);
        // The palette written is the one the pictures now carry.
        const PaletteData written = readBack("new.gpl");
        const IndexedPicture pcx = decoded("new.pcx");
        EXPECT_EQ(std::memcmp(written.eightBit, pcx.palette.eightBit, sizeof written.eightBit), 0);
    }
    // A merge leaves the repeats (150..159) unused; --drop-unused then moves them to the end.
    ASSERT_EQ(run({"--merge-duplicates", "art.gpl", "merged.gpl", "--picture", "art.pcx", "merged.pcx"}).status, 0);
    ToolRun info = run({"--info", "merged.pcx"});
    EXPECT_NE(info.out.find("entries used: 0-149 160-199 (190 entries); unused: 150-159 200-255\n"), std::string::npos)
        << info.out;
    ASSERT_EQ(run({"--drop-unused", "merged.gpl", "tidy.gpl", "--picture", "merged.pcx", "tidy.pcx"}).status, 0);
    info = run({"--info", "tidy.pcx"});
    EXPECT_NE(info.out.find("entries used: 0-189 (190 entries); unused: 190-255\n"), std::string::npos) << info.out;
}

TEST_F(SurgeryTool, InfoPrintsTheMapAndWhatEachPictureUses) {
    makeArt();
    const ToolRun result = run({"--info", "--swap", "1:250", "art.gpl", "new.gpl", "--picture", "art.pcx", "new.pcx"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("map: 1->250 250->1\nart.pcx: used: 0 2-199 250 (200 entries); unused: 1 200-249 "
                                       "251-255\n"))
        << result.out;
}

TEST_F(SurgeryTool, BadUsageNamesTheFaultAndWritesNothing) {
    makeArt();
    const std::vector<std::string> before = files();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    const Case CASES[] = {
        {{"--picture", "art.pcx", "new.pcx", "art.gpl", "new.gpl"}, 2, "--picture goes with a surgery"},
        {{"--swap", "1:2", "--reverse", "0-3", "art.gpl", "new.gpl"}, 2, "one surgery at a time"},
        {{"--swap", "1-2", "art.gpl", "new.gpl"}, 2, "--swap takes two entries, A:B (0 to 255), not '1-2'"},
        {{"--move", "1:256", "art.gpl", "new.gpl"}, 2, "--move takes two entries"},
        {{"--sort", "chroma", "art.gpl", "new.gpl"}, 2, "--sort takes lightness or hue"},
        {{"--reverse", "9-3", "art.gpl", "new.gpl"}, 2, "--reverse takes entries LOW-HIGH"},
        {{"--swap", "1:2", "art.gpl", "new.gpl", "--picture", "art.pcx"}, 2, "then an OUT after each --picture"},
        {{"--drop-unused", "art.gpl", "new.gpl"}, 2, "--drop-unused needs the pictures"},
        {{"--swap", "1:2", "--remap", "art.gpl", "new.gpl"}, 2, "a surgery takes no --apply"},
        {{"--swap", "1:2", "art.gpl", "new.gpl", "--picture", "art.pcx", "new.txt"}, 2,
         "cannot tell the picture format from the name 'new.txt'"},
        {{"--swap", "1:2", "art.gpl", "new.gpl", "--picture", "art.pcx", "a.pcx", "--picture", "art.png", "a.pcx"}, 2,
         "'a.pcx' is the output of two pictures"},
        {{"--swap", "1:2", "art.gpl", "new.gpl", "--picture", "art.pcx", "new.gpl"}, 2,
         "is both the palette's OUTPUT and a picture's"},
        {{"--swap", "1:2", "art.gpl", "new.gpl", "--picture", "art.pcx", "art.pcx"}, 1, "nothing is written over an input"},
        {{"--swap", "1:2", "art.gpl", "art.pcx", "--picture", "art.png", "new.png"}, 2, "cannot tell the output format"},
        {{"--swap", "1:2", "art.gpl", "new.gpl", "--picture", "nosuch.pcx", "new.pcx"}, 1, "nosuch.pcx: "},
        {{"--swap", "1:2", "art.gpl", "new.gpl", "--picture", "art.gpl", "new.pcx"}, 1, "art.gpl: "},
    };
    for (const Case& c : CASES) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const ToolRun result = run(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_EQ(files(), before);
    }
}

TEST_F(SurgeryTool, AWadIsRemappedWholeAndNeedsAWadName) {
    // A PWAD of one flat, its PLAYPAL and a lump that is no graphic.
    Bytes wad = {'P', 'W', 'A', 'D'};
    le32(wad, 4);
    le32(wad, 0);  // the directory's place, set below
    Bytes playpal(768), flat(4096), notes = {'k', 'e', 'e', 'p'};
    for (size_t i = 0; i < playpal.size(); ++i) playpal[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < flat.size(); ++i) flat[i] = static_cast<uint8_t>(i);
    const size_t playpalAt = wad.size();
    wad.insert(wad.end(), playpal.begin(), playpal.end());
    const size_t flatAt = wad.size();
    wad.insert(wad.end(), flat.begin(), flat.end());
    const size_t notesAt = wad.size();
    wad.insert(wad.end(), notes.begin(), notes.end());
    put32le(wad, 8, static_cast<uint32_t>(wad.size()));
    const auto entry = [&](size_t at, size_t size, const char* name) {
        le32(wad, static_cast<uint32_t>(at));
        le32(wad, static_cast<uint32_t>(size));
        char padded[8] = {};
        std::memcpy(padded, name, std::strlen(name));
        wad.insert(wad.end(), padded, padded + 8);
    };
    entry(playpalAt, 768, "PLAYPAL");
    entry(0, 0, "F_START");
    entry(flatAt, 4096, "FLOOR");
    entry(0, 0, "F_END");
    entry(notesAt, notes.size(), "NOTES");
    put32le(wad, 4, 5);
    put("mod.wad", wad);
    ToolRun result = run({"--swap", "0:255", "mod.wad", "new.pal", "--picture", "mod.wad", "new.png"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("a WAD is written as a WAD; name its output .wad"), std::string::npos) << result.err;
    result = run({"--info", "--swap", "0:255", "mod.wad", "new.pal", "--picture", "mod.wad", "new.wad"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("mod.wad: 0 patches, 1 flat; PLAYPAL\n"), std::string::npos) << result.out;
    const std::string after = slurp(path("new.wad"));
    ASSERT_EQ(after.size(), wad.size());
    for (size_t i = 0; i < 4096; ++i) {
        const uint8_t was = wad[flatAt + i], now = static_cast<uint8_t>(after[flatAt + i]);
        ASSERT_EQ(now, was == 0 ? 255 : was == 255 ? 0 : was);
        // The colour each pixel shows, through the WAD's own PLAYPAL, is the same.
        ASSERT_EQ(std::memcmp(after.data() + playpalAt + 3 * now, wad.data() + playpalAt + 3 * was, 3), 0);
    }
    EXPECT_EQ(after.substr(notesAt, 4), "keep");
    EXPECT_EQ(after.substr(after.size() - 80), std::string(wad.end() - 80, wad.end()));  // the directory
}

TEST_F(SurgeryTool, AFailingCallLeavesEveryOutputAsItWasOrAllWritten) {
    makeArt();
    const std::string oldPicture = "the old picture", oldPalette = "the old palette";
    const std::vector<std::string> args = {"--sort", "hue", "art.gpl", "new.gpl", "--picture", "art.pcx", "new.pcx",
                                           "--picture", "art.png", "new.png"};
    const auto putOld = [&] {
        put("new.pcx", Bytes(oldPicture.begin(), oldPicture.end()));
        put("new.png", Bytes(oldPicture.begin(), oldPicture.end()));
        put("new.gpl", Bytes(oldPalette.begin(), oldPalette.end()));
    };
    putOld();
    setFileFault({1000000, 0, false});
    ASSERT_EQ(runHere(args).status, 0);
    const std::vector<FileCall> calls = fileCallsSinceFault();
    setFileFault({});
    const std::string pcx = slurp(path("new.pcx")), png = slurp(path("new.png")), gpl = slurp(path("new.gpl"));
    const std::vector<std::string> names = files();
    int refusals = 0;
    for (size_t k = 1; k <= calls.size(); ++k) {
        SCOPED_TRACE("call " + std::to_string(k));
        putOld();
        setFileFault({static_cast<int>(k), ENOSPC, false});
        const ToolRun result = runHere(args);
        setFileFault({});
        const std::string nowPcx = slurp(path("new.pcx")), nowPng = slurp(path("new.png")), nowGpl = slurp(path("new.gpl"));
        if (result.status == 0) {
            EXPECT_EQ(nowPcx + nowPng + nowGpl, pcx + png + gpl);
        } else {
            ++refusals;
            EXPECT_EQ(nowPcx, oldPicture) << result.err;
            EXPECT_EQ(nowPng, oldPicture) << result.err;
            EXPECT_EQ(nowGpl, oldPalette) << result.err;
        }
        EXPECT_EQ(files(), names);
    }
    EXPECT_GT(refusals, 5);
}

}  // namespace
