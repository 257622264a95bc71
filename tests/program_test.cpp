#include <filesystem>

#include "palette/palette.h"
#include "shell/main_loop.h"
#include "errors/runtime_errors.h"
#include "test_support.h"

class ProgramTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::copy_file(std::string(DACPAL_SOURCE_DIR) + "/data/title.lcd", dir + "/title.lcd");
    }
    RunResult run(const Keys& keys) { return runWithKeys(keys, [] { runProgram(); }); }
    static Keys newPalette(const std::string& name) {
        Keys keys{K_ENTER};
        keys.type(name).press(K_ENTER).press(biosKey(' '));
        return keys;
    }
    static Keys loadPalette(const std::string& name) {
        Keys keys{K_DOWN, K_ENTER};
        keys.type(name).press(K_ENTER).press(K_ENTER);
        return keys;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const std::string& n : listDir())
            if (n != "title.lcd") names.push_back(n);
        return names;
    }
};

TEST_F(ProgramTest, StartScreenAndMenuKeys) {
    RunResult r = run(Keys{});
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
    EXPECT_EQ(pixel(0, 0), 54);
    EXPECT_EQ(pixel(319, 199), 54);
    EXPECT_EQ(pixel(70, 45), 14);
    EXPECT_EQ(pixel(100, 60), 0);
    EXPECT_EQ(pixel(108, 5), 54);  // the title picture's own background
    EXPECT_EQ(screenText(12, 12, 14), std::string("\x04  New palette"));
    EXPECT_EQ(screenText(14, 15, 12), "Load Palette");
    EXPECT_EQ(screenText(16, 15, 4), "Exit");

    r = run(Keys{K_UP});
    EXPECT_EQ(screenText(12, 12, 1), " ");
    EXPECT_EQ(screenText(16, 12, 1), "\x04");
    r = run(Keys{K_UP, K_DOWN, K_LEFT, K_RIGHT, K_ESC, K_F5, K_F9, biosKey('g'), biosKey('x')});
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
    EXPECT_EQ(screenText(12, 12, 1), "\x04");
}

TEST_F(ProgramTest, ExitEndsAtOnceWithStatusZeroAndWritesNothing) {
    const RunResult r = run(Keys{K_UP, K_ENTER, biosKey('x')});
    EXPECT_EQ(r.why, ProgramExit::ENDED);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(files().empty());
}

TEST_F(ProgramTest, NewPaletteThenF5SavesTheDefaultPalette) {
    Keys keys = newPalette("abc");
    RunResult r = run(keys);
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
    EXPECT_EQ(editorState.paletteFileName, "abc.pal");
    EXPECT_EQ(screenText(18, 4, 13), "name: abc.pal");
    EXPECT_EQ(pixel(3, 3), 0);   // inside swatch 0, the cursor frame around it
    EXPECT_EQ(pixel(1, 1), 15);
    EXPECT_EQ(pixel(20, 20), 34);

    keys += Keys{K_F5, biosKey(' '), K_ESC};
    r = run(keys);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile("abc.pal"), defaultPaletteFileText());
}

TEST_F(ProgramTest, NewNameDialogShowsTheShortenedName) {
    Keys keys{K_ENTER};
    keys.type("abcdefghij").press(K_ENTER);
    run(keys);
    EXPECT_EQ(screenText(10, 11, 16), "Filename with no");
    EXPECT_EQ(screenText(12, 11, 11), "8 letters):");
    EXPECT_EQ(screenText(14, 11, 21), "File will be saved as");
    EXPECT_EQ(screenText(15, 11, 12), "abcdefgh.pal");

    keys = newPalette("abcdefghij");
    keys += Keys{K_F5, biosKey(' '), K_ESC};
    run(keys);
    EXPECT_EQ(files(), (std::vector<std::string>{"abcdefgh.pal"}));
}

namespace {

// A case named for the test list: the name it types or loads, and the status it ends with.
struct NamedCase {
    const char* label;
    const char* name;
    int status = 0;
};

void PrintTo(const NamedCase& c, std::ostream* os) { *os << c.label << " (\"" << c.name << "\")"; }

std::string caseLabel(const ::testing::TestParamInfo<NamedCase>& info) { return info.param.label; }

}  // namespace

class RefusedNewNameTest : public ProgramTest, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(RefusedNewNameTest, FailsAtTheFirstF5AndWritesNothing) {
    const char* typed = GetParam().name;
    Keys keys = newPalette(typed);
    keys += Keys{K_F5, biosKey(' ')};
    const RunResult r = run(keys);
    EXPECT_EQ(r.status, ERR_BAD_FILE_NAME) << typed;
    EXPECT_TRUE(files().empty());
}

// Names the file services refuse.
INSTANTIATE_TEST_SUITE_P(NamesTheFileServicesRefuse, RefusedNewNameTest,
                         ::testing::Values(NamedCase{"Empty", ""}, NamedCase{"WithTheExtensionTyped", "abc.pal"}),
                         caseLabel);

TEST_F(ProgramTest, LoadYesLoadsAndF5WritesBackToTheSameFile) {
    std::string text;
    for (int i = 0; i < 256; ++i) text += "1,2," + std::to_string(i % 64) + "\r\n";
    writeFile("Mine.Pal", text);
    Keys keys = loadPalette("mine.pal");
    RunResult r = run(keys);
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
    EXPECT_EQ(dacEntry(70), (std::array<uint8_t, 3>{1, 2, 6}));
    EXPECT_EQ(editorState.paletteFileName, "mine.pal");

    keys += Keys{K_RIGHT, K_ENTER, K_RIGHT, K_RIGHT, K_ENTER, K_F5, biosKey(' '), K_ESC};
    r = run(keys);
    EXPECT_EQ(r.status, 0);
    std::string edited = text;
    edited.replace(7, 7, "3,2,1\r\n");
    EXPECT_EQ(readFile("Mine.Pal"), edited);
    EXPECT_EQ(files(), (std::vector<std::string>{"Mine.Pal"}));
}

TEST_F(ProgramTest, LoadConfirmationNoAsksAgainAndCancelGoesBackToTheMenu) {
    Keys keys{K_DOWN, K_ENTER};
    keys.type("first.pal").press(K_ENTER);
    RunResult r = run(keys);
    EXPECT_EQ(screenText(8, 11, 9), "first.pal");
    EXPECT_EQ(screenText(10, 11, 16), "Is this correct?");
    EXPECT_EQ(screenText(12, 12, 6), std::string("\x04  Yes"));
    EXPECT_EQ(screenText(16, 15, 6), "Cancel");

    keys += Keys{K_DOWN, K_ENTER};  // No
    r = run(keys);
    EXPECT_EQ(screenText(10, 11, 21), "What is the filename?");

    keys.type("second.pal").press(K_ENTER).press(K_UP).press(K_ENTER);  // Cancel
    r = run(keys);
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
    EXPECT_EQ(screenText(12, 12, 14), std::string("\x04  New palette"));
    EXPECT_EQ(editorState.paletteFileName, "second.pal");

    keys += newPalette("third");
    keys += Keys{K_F5, biosKey(' '), K_ESC};
    r = run(keys);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"third.pal"}));
}

class LoadFailureTest : public ProgramTest, public ::testing::WithParamInterface<NamedCase> {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::string hundred;
        for (int i = 0; i < 100; ++i) hundred += "1,2,3\r\n";
        writeFile("short.pal", hundred);
        std::string lf;
        for (int i = 0; i < 256; ++i) lf += "1,2,3\n";
        writeFile("lf.pal", lf);
    }
};

TEST_P(LoadFailureTest, EndsTheProgramWithItsStatus) {
    const NamedCase& c = GetParam();
    Keys keys = loadPalette(c.name);
    keys.press(biosKey(' '));
    const RunResult r = run(keys);
    EXPECT_EQ(r.why, ProgramExit::ENDED) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
}

INSTANTIATE_TEST_SUITE_P(LoadFailures, LoadFailureTest,
                         ::testing::Values(NamedCase{"MissingFile", "missing.pal", ERR_FILE_NOT_FOUND},
                                           NamedCase{"HundredLines", "short.pal", ERR_INPUT_PAST_END},
                                           NamedCase{"LineFeedsOnly", "lf.pal", ERR_INPUT_PAST_END},
                                           NamedCase{"NameTooLong", "mypalette1.pal", ERR_BAD_FILE_NAME}),
                         caseLabel);

TEST_F(ProgramTest, ClosingTheWindowEndsWithTheErrorThatWaitsForItsKey) {
    headlessCloseWindowAfterKeys();
    const RunResult r = run(loadPalette("missing.pal"));
    EXPECT_EQ(r.why, ProgramExit::ENDED);
    EXPECT_EQ(r.status, ERR_FILE_NOT_FOUND);
}

TEST_F(ProgramTest, ClosingTheWindowInTheEditorEndsWithStatusZero) {
    headlessCloseWindowAfterKeys();
    const RunResult r = run(newPalette("abc"));
    EXPECT_EQ(r.why, ProgramExit::ENDED);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(files().empty());
}

TEST_F(ProgramTest, MissingTitleEndsWithFileNotFoundOnABlackScreen) {
    std::filesystem::remove(dir + "/title.lcd");
    const RunResult r = run(Keys{biosKey(' ')});
    EXPECT_EQ(r.status, ERR_FILE_NOT_FOUND);
    EXPECT_EQ(screenText(2, 1, 14), "File not found");
    EXPECT_EQ(pixel(319, 199), 0);
}

TEST_F(ProgramTest, F9RightAfterStartBringsBackTheStartingPalette) {
    Keys keys = newPalette("abc");
    keys += Keys{K_F9};
    run(keys);
    EXPECT_EQ(dacEntry(15), (std::array<uint8_t, 3>{63, 63, 63}));
    EXPECT_EQ(dacEntry(54), (std::array<uint8_t, 3>{0, 31, 63}));
}

TEST_F(ProgramTest, F9AfterTwoEditsUndoesOnlyTheLatest) {
    Keys keys = newPalette("abc");
    keys += Keys{K_ENTER, K_RIGHT, K_ENTER, K_RIGHT, K_ENTER, K_LEFT, K_ENTER, K_F9};
    run(keys);
    EXPECT_EQ(dacEntry(0), (std::array<uint8_t, 3>{1, 0, 0}));  // the first edit stays
    EXPECT_EQ(dacEntry(1), (std::array<uint8_t, 3>{0, 0, 42}));  // the latest one is undone
}

TEST_F(ProgramTest, CommaPeriodAndCapitalsDoNothingInTheMainLoop) {
    Keys keys = newPalette("abc");
    keys += Keys{biosKey(','), biosKey('.'), biosKey('W'), biosKey('G'), K_LEFT, K_UP};
    run(keys);
    EXPECT_EQ(editorState.currentColor, 0);  // no wrap: the edge moves do nothing
    EXPECT_EQ(editorState.gradientActive, 0);
}

TEST_F(ProgramTest, WTogglesWrapSoLeftThenUpFromEntry0ReachesTheLastEntry) {
    Keys keys = newPalette("abc");
    keys += Keys{biosKey('w'), K_LEFT, biosKey('w'), biosKey('w'), K_UP};
    run(keys);
    EXPECT_EQ(editorState.currentColor, 255);
}

TEST_F(ProgramTest, GStartsTheGradientTool) {
    Keys keys = newPalette("abc");
    keys += Keys{biosKey('g')};
    run(keys);
    EXPECT_EQ(editorState.gradientActive, 1);
    EXPECT_EQ(screenText(7, 37, 3), "On ");
    EXPECT_EQ(screenText(10, 18, 22), "Select starting color.");
}

TEST_F(ProgramTest, GradientThroughTheWholeProgramAndSave) {
    Keys keys = newPalette("grad");
    keys += Keys{biosKey('g'), K_ENTER, K_LEFT, K_LEFT, K_ENTER};  // start 0, black stays black
    keys.press(K_RIGHT, 4).press(K_ENTER);  // end 4, (42, 0, 0) to start with
    keys += Keys{biosKey('.'), biosKey('.'), biosKey('.'), biosKey('.'), K_DOWN, biosKey('.'), biosKey('.'),
                 biosKey('.'), biosKey('.'), K_DOWN, biosKey('.'), biosKey('.'), biosKey('.'), biosKey('.'), K_ENTER};
    keys += Keys{K_F5, biosKey(' '), K_ESC};
    const RunResult r = run(keys);
    EXPECT_EQ(r.status, 0);
    const std::string saved = readFile("grad.pal");
    // (0, 0, 0) to (62, 20, 20) over 4 steps: red steps 15.5 and takes the floor.
    EXPECT_EQ(saved.substr(0, 45), "0,0,0\r\n15,5,5\r\n31,10,10\r\n46,15,15\r\n62,20,20\r\n");
}
