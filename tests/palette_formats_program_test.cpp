// Other programs' palettes through the whole program: the Load dialog and
// the command line open them, F5 writes them back the way they came.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/palette_file.h"
#include "formats/palette_formats.h"
#include "errors/runtime_errors.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "test_support.h"

namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/formats/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

PaletteData readBack(const std::string& bytes) {
    PaletteData data;
    const FormatResult r = readPalette(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), data);
    EXPECT_TRUE(r.ok) << r.error;
    return data;
}

class FormatsProgramTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::copy_file(std::string(DACPAL_SOURCE_DIR) + "/data/title.lcd", dir + "/title.lcd");
    }
    static Keys loadDialog(const std::string& name) {
        Keys keys{K_DOWN, K_ENTER};
        keys.type(name).press(K_ENTER).press(K_ENTER);
        return keys;
    }
    static Keys saveAndQuit() { return Keys{K_F5, biosKey(' '), K_ESC}; }
    RunResult runDialog(const Keys& keys) { return runWithKeys(keys, [] { runProgram(); }); }
    RunResult runFile(const std::string& path, const Keys& keys) {
        return runWithKeys(keys, [&] { runProgram(path); });
    }
};

TEST_F(FormatsProgramTest, JascFileLoadsThroughTheDialogAndF5WritesTheSameBytes) {
    const std::string psp = fixture("psp.pal");
    writeFile("psp.pal", psp);
    Keys keys = loadDialog("psp.pal");
    keys += saveAndQuit();
    const RunResult r = runDialog(keys);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dacEntry(1), (std::array<uint8_t, 3>{0, 0, 42}));  // 168 is 42 times 4
    EXPECT_EQ(dacEntry(255), (std::array<uint8_t, 3>{16, 23, 47}));
    EXPECT_EQ(readFile("psp.pal"), psp);
}

TEST_F(FormatsProgramTest, GimpPaletteKeepsItsNamesAndTakesTheEdit) {
    writeFile("gimp.gpl", fixture("gimp.gpl"));
    Keys keys = loadDialog("gimp.gpl");
    keys += Keys{K_ENTER, K_RIGHT, K_ENTER};  // entry 0: red 0 -> 1
    keys += saveAndQuit();
    EXPECT_EQ(runDialog(keys).status, 0);
    const std::string written = readFile("gimp.gpl");
    EXPECT_EQ(written.rfind("GIMP Palette\nName: Six Colours\nColumns: 16\n", 0), 0u) << written;
    const PaletteData back = readBack(written);
    EXPECT_EQ(back.format, PaletteFormat::GPL);
    EXPECT_EQ(back.rgb[0][0], 1);
    EXPECT_EQ(back.rgb[1][0], 63);
    ASSERT_GE(back.colourNames.size(), 6u);
    EXPECT_EQ(back.colourNames[0], "Black");
    EXPECT_EQ(back.colourNames[2], "Leaf green");
}

TEST_F(FormatsProgramTest, RawVgaPaletteComesBackByteForByte) {
    const std::string vga = fixture("dos.vga");
    writeFile("dos.vga", vga);
    Keys keys = loadDialog("dos.vga");
    keys += saveAndQuit();
    EXPECT_EQ(runDialog(keys).status, 0);
    EXPECT_EQ(readFile("dos.vga"), vga);
}

TEST_F(FormatsProgramTest, PaletteOfAPictureIsSavedBesideItInTheClassicFormat) {
    const std::string pcx = fixture("six.pcx");
    writeFile("six.pcx", pcx);
    Keys keys = loadDialog("six.pcx");
    keys += Keys{K_F5};
    runDialog(keys);
    EXPECT_EQ(screenText(20, 4, 18), "Saved as: six.pal ");
    EXPECT_EQ(readFile("six.pcx"), pcx);
    const std::string pal = readFile("six.pal");
    const PaletteData back = readBack(pal);
    EXPECT_EQ(back.format, PaletteFormat::DACPAL);
    EXPECT_EQ(std::count(pal.begin(), pal.end(), '\n'), 256);

    // From then on F5 goes on saving the .pal, never the picture.
    resetKeyQueue();
    runWithKeys(Keys{biosKey(' '), K_F5, biosKey(' '), K_ESC}, [] {
        for (;;) mainCommandStep();
    });
    EXPECT_EQ(readFile("six.pcx"), pcx);
    EXPECT_EQ(readFile("six.pal"), pal);
}

// DOS games ship TITLE.PCX beside TITLE.PAL: the palette of a picture never
// goes over a file this run did not make, in any case of its letters.
TEST_F(FormatsProgramTest, APicturesPaletteNeverReplacesAFileAlreadyBesideIt) {
    const std::string pcx = fixture("six.pcx");
    const std::string shipped(768, '\x07');
    struct Case {
        const char* what;
        const char* picture;
        std::vector<const char*> there;  // files already beside the picture
        bool typed;                      // through the Load dialog, else on the command line
        const char* saved;
    };
    const Case CASES[] = {
        {"nothing there", "title.pcx", {}, false, "title.pal"},
        {"the name in capitals", "title.pcx", {"TITLE.PAL"}, false, "title-1.pal"},
        {"the same name", "title.pcx", {"title.pal"}, false, "title-1.pal"},
        {"two taken", "title.pcx", {"title.pal", "Title-1.Pal"}, false, "title-2.pal"},
        {"a picture in capitals", "TITLE.PCX", {}, false, "TITLE.PAL"},
        {"in capitals, taken", "TITLE.PCX", {"title.pal"}, false, "TITLE-1.PAL"},
        {"typed, taken in another case", "title.pcx", {"TITLE.PAL"}, true, "title-1.pal"},
        {"typed, the name kept to 8 letters", "gameover.pcx", {"gameover.pal"}, true, "gameov-1.pal"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename() != "title.lcd") std::filesystem::remove_all(entry.path());
        writeFile(c.picture, pcx);
        for (const char* name : c.there) writeFile(name, shipped);
        // F5 twice: the second save goes to the file the first one made.
        Keys keys = c.typed ? loadDialog(c.picture) : Keys{};
        keys += Keys{K_F5, biosKey(' '), K_F5, biosKey(' '), K_ESC};
        const RunResult r = c.typed ? runDialog(keys) : runFile(dir + "/" + c.picture, keys);
        EXPECT_EQ(r.status, 0);
        for (const char* name : c.there) EXPECT_EQ(readFile(name), shipped) << name;
        EXPECT_EQ(readFile(c.picture), pcx);
        EXPECT_EQ(readBack(readFile(c.saved)).format, PaletteFormat::DACPAL);
        EXPECT_EQ(listDir().size(), c.there.size() + 3) << "only " << c.saved << " is new";
        if (c.typed) EXPECT_EQ(editorState.paletteFileName, c.saved);
        else EXPECT_EQ(editorState.paletteFileName, shownHostName(dir + "/" + c.saved));
    }
}

// A name that is a dangling link is taken too: the save makes no file
// where the link points.
TEST_F(FormatsProgramTest, APicturesPaletteLeavesADanglingLinkAlone) {
    writeFile("title.pcx", fixture("six.pcx"));
    std::filesystem::create_symlink(dir + "/nowhere.pal", dir + "/title.pal");
    runFile(dir + "/title.pcx", Keys{K_F5, biosKey(' '), K_ESC});
    EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere.pal"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/title.pal"));
    EXPECT_EQ(readBack(readFile("title-1.pal")).format, PaletteFormat::DACPAL);
}

TEST_F(FormatsProgramTest, CommandLineFileOpensTheEditorAtOnceAndF5SavesToIt) {
    std::filesystem::create_directory(dir + "/my palettes.v2");
    const std::string path = dir + "/my palettes.v2/ocean.night.gpl";
    std::ofstream(path, std::ios::binary) << fixture("gimp.gpl");
    const RunResult r = runFile(path, saveAndQuit());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(pixel(0, 0), 15);  // the editor's frame, no start screen
    EXPECT_EQ(editorState.paletteFileName, shownHostName(path));
    EXPECT_EQ(editorState.paletteFileName, "...ettes.v2/ocean.night.gpl");
    EXPECT_EQ(screenText(18, 4, 33), "name: ...ettes.v2/ocean.night.gpl");
    std::ifstream in(path, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(readBack(written.str()).format, PaletteFormat::GPL);
    EXPECT_TRUE(std::filesystem::exists(dir + "/my palettes.v2/ocean.night.gpl"));
    EXPECT_EQ(listDir(), (std::vector<std::string>{"my palettes.v2", "title.lcd"}));
}

TEST_F(FormatsProgramTest, ClassicFileOnTheCommandLineLoadsAndSavesAsBefore) {
    const std::string classic = fixture("classic.pal");
    writeFile("Mixed.Case.Name.pal", classic);
    EXPECT_EQ(runFile(dir + "/Mixed.Case.Name.pal", saveAndQuit()).status, 0);
    EXPECT_EQ(readFile("Mixed.Case.Name.pal"), classic);
}

TEST_F(FormatsProgramTest, CommandLineFileThatCannotBeLoadedEndsWithItsError) {
    writeFile("truncated.pal", fixture("truncated.pal"));
    writeFile("bad.pal", "JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n4 5\r\n");
    struct Case {
        const char* name;
        int status;
    } cases[] = {{"missing.gpl", ERR_FILE_NOT_FOUND}, {"truncated.pal", ERR_INPUT_PAST_END}, {"bad.pal", ERR_TYPE_MISMATCH}};
    for (const Case& c : cases) {
        resetProgramState();
        const RunResult r = runFile(dir + "/" + c.name, Keys{biosKey(' ')});
        EXPECT_EQ(r.why, ProgramExit::ENDED) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

TEST_F(FormatsProgramTest, MalformedFileOfAnotherFormatEndsTheDialogsLoadToo) {
    writeFile("bad.gpl", "GIMP Palette\n1 2\n");
    Keys keys = loadDialog("bad.gpl");
    keys.press(biosKey(' '));
    EXPECT_EQ(runDialog(keys).status, ERR_TYPE_MISMATCH);
}

TEST(CommandLine, OptionsAndFile) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* file;
    } cases[] = {
        {{}, -1, ""},
        {{"x.pal"}, -1, "x.pal"},
        {{"--", "--odd name.gpl"}, -1, "--odd name.gpl"},
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"--version"}, 0, ""},
        {{"--frobnicate"}, 2, ""},
        {{"-x"}, 2, ""},
        {{"a.pal", "b.pal"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"dacpal"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        ProgramOptions options;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = readCommandLine(static_cast<int>(words.size()), argv.data(), options);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(status, c.status) << shown;
        if (status == -1) {
            EXPECT_EQ(options.file, c.file) << shown;
        } else if (status == 0) {
            EXPECT_FALSE(out.empty()) << shown;
        } else {
            EXPECT_NE(err.find("usage: dacpal [--index N] [FILE]"), std::string::npos) << shown;
        }
    }
}

}  // namespace
