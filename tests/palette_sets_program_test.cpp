// Palettes inside game data through the whole program: `dacpal --index N
// FILE` opens palette N, F5 writes back only its bytes, and a file whose
// layout does not check, or that changed since it was opened, is never
// written into.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "errors/fatal_error.h"
#include "errors/runtime_errors.h"
#include "files/palette_file.h"
#include "platform/host_files.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "palette_set_samples.h"
#include "test_support.h"
#include "textfiles/text_file.h"

namespace {

using namespace setsamples;

const std::vector<BiosKey> EDIT_ENTRY_0 = {K_ENTER, K_RIGHT, K_ENTER};  // red + 1 in the colour editor
const std::vector<BiosKey> SAVE = {K_F5, biosKey(' ')};

std::vector<BiosKey> operator+(std::vector<BiosKey> a, const std::vector<BiosKey>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class SetsProgramTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::copy_file(std::string(DACPAL_SOURCE_DIR) + "/data/title.lcd", dir + "/title.lcd");
    }
    void TearDown() override {
        setFileFault({});
        setFatalErrorLine(false);
        TempDirTest::TearDown();
    }

    struct Run {
        RunResult result;
        std::string err;  // the program's lines on standard error
    };

    // `dacpal WORDS...` as the command line gives them to the program, with
    // the keys; beforeKey(i) runs when the program asks for key i.
    Run runCommandLine(std::vector<std::string> words, const std::vector<BiosKey>& keys,
                       const std::function<void(size_t)>& beforeKey = {}) {
        resetProgramState();
        setFatalErrorLine(true);
        size_t next = 0;
        headlessSetKeySource([&](BiosKey& key) {
            if (next >= keys.size()) return false;
            if (beforeKey) beforeKey(next);
            key = keys[next++];
            return true;
        });
        testing::internal::CaptureStderr();
        Run run;
        run.result = runWithKeys(Keys{}, [&] {
            ProgramOptions options;
            if (readArguments(words, options) != -1) return;
            runProgram(options);
        });
        run.err = testing::internal::GetCapturedStderr();
        headlessSetKeySource({});
        setFatalErrorLine(false);
        return run;
    }

    void put(const std::string& name, const Bytes& bytes) const { writeFile(name, asText(bytes)); }
    Bytes bytesOf(const std::string& name) const {
        const std::string text = readFile(name);
        return Bytes(text.begin(), text.end());
    }
};

// The sample's file after entry 0's red of palette `index` went up by one.
Bytes edited(const SetSample& sample, int index, int steps = 1) {
    Bytes bytes = sample.bytes;
    const size_t at = sample.palettes[static_cast<size_t>(index)];
    bytes[at] = byteOf(sample, sixBitOf(sample, bytes[at]) + steps);
    return bytes;
}

// The classic text of the sample's palette `index`, as the DAC holds it after the edit.
std::string classicTextOf(const SetSample& sample, int index) {
    const Bytes bytes = edited(sample, index);
    const uint8_t* palette = bytes.data() + sample.palettes[static_cast<size_t>(index)];
    std::string text;
    for (int entry = 0; entry < 256; ++entry)
        text += std::to_string(sixBitOf(sample, palette[3 * entry])) + "," +
                std::to_string(sixBitOf(sample, palette[3 * entry + 1])) + "," +
                std::to_string(sixBitOf(sample, palette[3 * entry + 2])) + "\r\n";
    return text;
}

TEST_F(SetsProgramTest, IndexOpensOnePaletteAndF5WritesBackOnlyItsBytes) {
    for (const SetSample& sample : setSamples()) {
        const int count = static_cast<int>(sample.palettes.size());
        for (const int index : {0, count - 1}) {
            SCOPED_TRACE(sample.what + ", --index " + std::to_string(index));
            put(sample.file, sample.bytes);
            const std::string path = dir + "/" + sample.file;
            const Run run = runCommandLine({"--index", std::to_string(index), path},
                                           EDIT_ENTRY_0 + SAVE + std::vector<BiosKey>{K_ESC});
            EXPECT_EQ(run.result.why, ProgramExit::ENDED);
            EXPECT_EQ(run.result.status, 0) << run.err;
            const uint8_t* palette = sample.bytes.data() + sample.palettes[static_cast<size_t>(index)];
            for (const int entry : {1, 100, 255})
                EXPECT_EQ(dacEntry(entry), (std::array<uint8_t, 3>{static_cast<uint8_t>(sixBitOf(sample, palette[3 * entry])),
                                                                   static_cast<uint8_t>(sixBitOf(sample, palette[3 * entry + 1])),
                                                                   static_cast<uint8_t>(sixBitOf(sample, palette[3 * entry + 2]))}))
                    << "entry " << entry;
            // Every byte of the file compared: only entry 0's red changed, by its rule.
            const Bytes written = bytesOf(sample.file);
            EXPECT_EQ(written.size(), sample.bytes.size());
            EXPECT_TRUE(written == edited(sample, index));
            // The save message's count of 8-bit values no rule gives: the edited one rounded, the rest kept.
            int kept = 0, rounded = 0;
            for (int i = 0; i < 768; ++i)
                if (sample.rounded && round8(nearest6(palette[i])) != palette[i]) ++(i == 0 ? rounded : kept);
            EXPECT_EQ(paletteSaveNote(), kept + rounded == 0 ? std::string()
                                                             : "8-bit values: " + std::to_string(kept) + " kept, " +
                                                                   std::to_string(rounded) + " rounded");
            const std::string suffix = count > 1 ? " #" + std::to_string(index) : "";
            EXPECT_EQ(editorState.paletteFileName, shownHostName(path, suffix));
            EXPECT_EQ(screenText(18, 4, 33), "name: " + shownHostName(path, suffix));
            EXPECT_EQ(listDir(), (std::vector<std::string>{sample.file, "title.lcd"}));
            std::filesystem::remove(path);
        }
    }
}

TEST_F(SetsProgramTest, ASecondF5WritesIntoTheFileTheFirstOneSaved) {
    const SetSample sample = setSamples()[0];
    put("mymod.wad", sample.bytes);
    const Run run = runCommandLine({"--index", "2", dir + "/mymod.wad"},
                                   EDIT_ENTRY_0 + SAVE + EDIT_ENTRY_0 + SAVE + std::vector<BiosKey>{K_ESC});
    EXPECT_EQ(run.result.status, 0) << run.err;
    EXPECT_TRUE(bytesOf("mymod.wad") == edited(sample, 2, 2));
}

TEST_F(SetsProgramTest, TheLoadDialogOpensPaletteZeroAndF5WritesItBack) {
    resetProgramState();
    const SetSample sample = setSamples()[4];  // LOOKUP.DAT
    put("LOOKUP.DAT", sample.bytes);
    Keys keys{K_DOWN, K_ENTER};
    keys.type("lookup.dat").press(K_ENTER).press(K_ENTER);
    keys += Keys{K_ENTER, K_RIGHT, K_ENTER, K_F5, biosKey(' '), K_ESC};
    const RunResult r = runWithKeys(keys, [] { runProgram(); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(editorState.paletteFileName, "lookup.dat #0");
    EXPECT_TRUE(bytesOf("LOOKUP.DAT") == edited(sample, 0));
    EXPECT_EQ(listDir(), (std::vector<std::string>{"LOOKUP.DAT", "title.lcd"}));
}

TEST_F(SetsProgramTest, AnIndexTheFileLacksEndsTheLoadWithItsError) {
    put("mymod.wad", setSamples()[0].bytes);
    writeFile("classic.pal", defaultPaletteFileText());
    put("PALETTE.DAT", setSamples()[3].bytes);
    const struct {
        const char* file;
        const char* index;
        const char* why;
    } cases[] = {
        {"mymod.wad", "4", "palette 4: the file holds 4 palettes, 0 to 3"},
        {"classic.pal", "1", "palette 1: the file holds one palette, palette 0"},
        {"PALETTE.DAT", "1", "palette 1: the file holds one palette, palette 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = readFile(c.file);
        const std::string path = dir + "/" + c.file;
        const Run run = runCommandLine({"--index", c.index, path}, {biosKey(' ')});
        EXPECT_EQ(run.result.why, ProgramExit::ENDED);
        EXPECT_EQ(run.result.status, ERR_ILLEGAL_FUNCTION_CALL);
        EXPECT_EQ(run.err, "dacpal: " + path + ": Illegal function call (5); " + c.why + "\n");
        EXPECT_EQ(readFile(c.file), before);
    }
    EXPECT_EQ(listDir(), (std::vector<std::string>{"PALETTE.DAT", "classic.pal", "mymod.wad", "title.lcd"}));
}

TEST_F(SetsProgramTest, AFileWhoseLayoutDoesNotCheckIsNeverWrittenInto) {
    const std::vector<SetSample> samples = setSamples();
    const Bytes& pwad = samples[0].bytes;
    const size_t dir0 = pwad.size() - 6 * 16;  // the first of its six directory entries
    const auto wadWith = [&](size_t at, uint32_t value) {
        Bytes b = pwad;
        put32(b, at, value);
        return b;
    };
    Bytes build = samples[3].bytes;
    Bytes truncated(build.begin(), build.begin() + 50000);
    build[768] = 3;  // three shade tables where two fit
    const struct {
        const char* what;
        Bytes bytes;
        std::string why;
    } cases[] = {
        {"a directory past the end", wadWith(8, static_cast<uint32_t>(pwad.size() - 8)),
         "WAD, byte 4: 6 lumps need a directory of 96 bytes at byte " + std::to_string(pwad.size() - 8) +
             ", past the end of the file (" + std::to_string(pwad.size()) + " bytes)"},
        {"a lump past the end", wadWith(dir0 + 5 * 16 + 4, 40000),
         "WAD, byte " + std::to_string(dir0 + 80) + ": lump 5 \"COLORMAP\" of 40000 bytes at byte 3104 runs past the end "
                                               "of the file (" + std::to_string(pwad.size()) + " bytes)"},
        {"overlapping lumps", wadWith(dir0 + 16, 40),
         "WAD, byte " + std::to_string(dir0 + 16) + ": lump 3 \"PLAYPAL\" (bytes 32..3103) and lump 1 \"THINGS\" (bytes "
                                               "40..59) overlap"},
        {"a PLAYPAL not whole palettes", wadWith(dir0 + 3 * 16 + 4, 3000),
         "WAD, byte " + std::to_string(dir0 + 52) + ": lump 3 \"PLAYPAL\" is 3000 bytes, not a whole number of 768-byte "
                                               "palettes"},
        {"a truncated PALETTE.DAT", truncated,
         "PALETTE.DAT, byte 768: 2 shade tables and the translucency table need 66818 bytes; the file has 50000"},
        {"a shade count that does not fit", build,
         "PALETTE.DAT, byte 768: 3 shade tables and the translucency table need 67074 bytes; the file has 66830"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("game.dat", c.bytes);
        const Run run = runCommandLine({dir + "/game.dat"}, EDIT_ENTRY_0 + SAVE);
        EXPECT_EQ(run.result.why, ProgramExit::ENDED);
        EXPECT_EQ(run.result.status, ERR_TYPE_MISMATCH);
        EXPECT_EQ(run.err, "dacpal: " + dir + "/game.dat: Type mismatch (13); " + c.why + "\n");
        EXPECT_TRUE(bytesOf("game.dat") == c.bytes);
        EXPECT_EQ(listDir(), (std::vector<std::string>{"game.dat", "title.lcd"}));
    }
    // Larger than the reader keeps: refused at once, by its signature's name.
    {
        std::ofstream(dir + "/huge.wad", std::ios::binary) << "PWAD";
    }
    ASSERT_EQ(truncate((dir + "/huge.wad").c_str(), off_t{65} << 20), 0);
    const Run run = runCommandLine({dir + "/huge.wad"}, {biosKey(' ')});
    EXPECT_EQ(run.result.status, ERR_TYPE_MISMATCH);
    EXPECT_EQ(run.err, "dacpal: " + dir + "/huge.wad: Type mismatch (13); byte 67108864: Doom WAD larger than 64 MiB: "
                       "too large to read\n");
}

// Another program (a WAD editor) changes the file while dacpal has it open:
// F5 writes nothing over it, and the palette goes to a rescue file.
TEST_F(SetsProgramTest, AFileChangedSinceItWasOpenedIsNotWrittenOver) {
    const SetSample sample = setSamples()[0];
    const std::string path = dir + "/mymod.wad";
    const auto otherLump = [&] {
        Bytes b = sample.bytes;
        b[12] ^= 0xFF;  // THINGS
        return b;
    };
    const auto samePaletteTime = [&](const Bytes& bytes) {
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        put("mymod.wad", bytes);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<Bytes()> after;
    } cases[] = {
        {"another lump changed", [&] { put("mymod.wad", otherLump()); }, otherLump},
        {"the file grew", [&] { put("mymod.wad", join({sample.bytes, Bytes(768, 0)})); },
         [&] { return join({sample.bytes, Bytes(768, 0)}); }},
        {"the palette changed, the time put back",
         [&] {
             Bytes b = sample.bytes;
             b[sample.palettes[1] + 9] ^= 0xFF;
             samePaletteTime(b);
         },
         [&] {
             Bytes b = sample.bytes;
             b[sample.palettes[1] + 9] ^= 0xFF;
             return b;
         }},
        {"the file is gone", [&] { std::filesystem::remove(path); }, [] { return Bytes(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("mymod.wad", sample.bytes);
        std::filesystem::remove(dir + "/mymod.rescue.pal");
        const std::vector<BiosKey> keys = EDIT_ENTRY_0 + SAVE;
        const Run run = runCommandLine({"--index", "1", path}, keys, [&](size_t key) {
            if (keys[key] == K_F5) c.change();
        });
        const bool gone = std::string(c.what) == "the file is gone";
        EXPECT_EQ(run.result.status, gone ? ERR_FILE_NOT_FOUND : ERR_PATH_FILE_ACCESS);
        const std::string why = gone ? "No such file or directory" : "changed since it was opened; it is not written over";
        const std::string rounded = "dacpal: " + path + ": 576 of 768 components are not 6-bit values by any scale rule; "
                                    "rounded to the nearest 6-bit value\n";  // on loading Doom's 8-bit colours
        // A changed file's line says so first; a file that is gone says
        // why on the error's own line.
        const std::string kept = "the palette is kept in " + dir + "/mymod.rescue.pal\n";
        EXPECT_EQ(run.err, rounded + "dacpal: " + path + (gone ? ": " : " changed since it was opened; ") + kept +
                               "dacpal: " + path + ": " + errorMessage(static_cast<RuntimeErrorCode>(run.result.status)) +
                               " (" + std::to_string(run.result.status) + "); " + why + "\n");
        if (!gone) {
            EXPECT_TRUE(bytesOf("mymod.wad") == c.after());
        }
        EXPECT_EQ(readFile("mymod.rescue.pal"), classicTextOf(sample, 1));
    }
}

// Each file call of F5 into a WAD fails in turn: the WAD stays byte for
// byte, nothing is left behind, and the palette is in its rescue file.  The
// WAD is larger than a megabyte with its palette past the first one, so a
// save in place (a hard-linked WAD) must put back more than the palette's
// first bytes.
TEST_F(SetsProgramTest, EveryFailingCallOfF5LeavesTheWadAsItWas) {
    std::vector<size_t> at;
    const Bytes big = wad("PWAD", {{"TEXTURE1", Bytes(1100000, 0x33)}, {"PLAYPAL", join({doomPalette(0), doomPalette(1)})}},
                          false, &at);
    SetSample sample{"big", "big.wad", PaletteFormat::WAD, big, every768(at[1], 2), ScaleRule::ROUND, true};
    const std::string path = dir + "/big.wad";
    const std::vector<BiosKey> keys = EDIT_ENTRY_0 + SAVE + std::vector<BiosKey>{K_ESC};
    const auto armAtF5 = [&](FileFault fault) {
        return [&keys, fault](size_t key) {
            if (keys[key] == K_F5) setFileFault(fault);
        };
    };
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "hard-linked, saved in place" : "replaced");
        const auto restore = [&] {
            for (const char* name : {"big.wad", "other.wad", "big.rescue.pal"}) unlink((dir + "/" + name).c_str());
            put("big.wad", big);
            if (linked) {
                ASSERT_EQ(link(path.c_str(), (dir + "/other.wad").c_str()), 0);
            }
        };
        restore();
        ASSERT_EQ(runCommandLine({"--index", "1", path}, keys, armAtF5({1000000, 0, false})).result.status, 0);
        const std::vector<FileCall> calls = fileCallsSinceFault();
        setFileFault({});
        ASSERT_TRUE(bytesOf("big.wad") == edited(sample, 1));
        ASSERT_EQ(std::count(calls.begin(), calls.end(), linked ? FileCall::ALLOCATE : FileCall::RENAME), 1);
        std::vector<std::string> names = {"big.wad", "title.lcd"};
        if (linked) names.push_back("other.wad");
        std::sort(names.begin(), names.end());
        int refusals = 0;
        for (size_t k = 1; k <= calls.size(); ++k) {
            std::vector<FileFault> faults;
            for (const int error : {ENOSPC, EIO, EACCES, ENOENT}) faults.push_back({static_cast<int>(k), error, false});
            if (calls[k - 1] == FileCall::WRITE) faults.push_back({static_cast<int>(k), 0, true});
            for (const FileFault& fault : faults) {
                SCOPED_TRACE("call " + std::to_string(k) + " kind " + std::to_string(static_cast<int>(calls[k - 1])) +
                             " errno " + std::to_string(fault.error) + (fault.shortWrite ? " short write" : ""));
                restore();
                const Run run = runCommandLine({"--index", "1", path}, keys, armAtF5(fault));
                setFileFault({});
                std::vector<std::string> expected = names;
                if (run.result.status == 0) {
                    EXPECT_TRUE(bytesOf("big.wad") == edited(sample, 1));
                } else {
                    ++refusals;
                    EXPECT_TRUE(bytesOf("big.wad") == big);
                    if (linked) {
                        EXPECT_TRUE(bytesOf("other.wad") == big);
                    }
                    EXPECT_EQ(readFile("big.rescue.pal"), classicTextOf(sample, 1)) << run.err;
                    expected.push_back("big.rescue.pal");
                    std::sort(expected.begin(), expected.end());
                }
                EXPECT_EQ(listDir(), expected);
                closeAllFiles();
            }
        }
        EXPECT_GT(refusals, 10);
    }
}

TEST(SetsCommandLine, IndexChoosesAPaletteOfTheFile) {
    const struct {
        std::vector<std::string> args;
        int status;
        int index;
        const char* err;
    } cases[] = {
        {{"--index", "3", "game.wad"}, -1, 3, ""},
        {{"--index=0", "game.wad"}, -1, 0, ""},
        {{"game.wad"}, -1, 0, ""},
        {{"--index", "27", "--", "--hexen.wad"}, -1, 27, ""},
        {{"--index", "-1", "game.wad"}, 2, 0, "dacpal: --index takes a palette number, 0 or more, not '-1'\n"},
        {{"--index", "3x", "game.wad"}, 2, 0, "dacpal: --index takes a palette number, 0 or more, not '3x'\n"},
        {{"--index", "99999999999", "game.wad"}, 2, 0,
         "dacpal: --index takes a palette number, 0 or more, not '99999999999'\n"},
        {{"--index", "3"}, 2, 0, "dacpal: --index chooses a palette of a FILE\n"},
        {{"--index"}, 2, 0, "dacpal: --index needs a value\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        ProgramOptions options;
        testing::internal::CaptureStderr();
        const int status = readArguments(c.args, options);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        if (status == -1) {
            EXPECT_EQ(options.index, c.index);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(err, std::string(c.err) + "Usage: dacpal [--index N] [FILE]\n"
                           "       dacpal --picture PICTURE [--cycle LOW-HIGH@RATE]... [--cycle-blend] [--index N] [FILE]\n"
                           "Try 'dacpal --help'.\n");
        }
    }
}

}  // namespace
