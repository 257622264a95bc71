// The picture under the palette through the whole program on the headless
// host: its pixels recoloured by the DAC, entries picked from it, its
// colour cycles on the host's clock; and the picture window's arithmetic.
#include <cstring>

#include <gtest/gtest.h>

#include <optional>

#include "editor/editor_state.h"
#include "errors/fatal_error.h"
#include "hosts/headless/headless_host.h"
#include "pictureview/colour_cycling.h"
#include "pictureview/picture_drawing.h"
#include "pictureview/picture_viewport.h"
#include "pictureview/shown_picture.h"
#include "pictureview/window_placement.h"
#include "display/screen.h"
#include "platform/dac_ports.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "picture_samples.h"
#include "test_support.h"

namespace {

constexpr int W = 21, H = 9;

// Pixel x,y of the test picture: every entry from 0 to 40 appears, in no
// order a row or column would give.
int indexAt(int x, int y) { return (x * 5 + y * 11) % 41; }

// Entry i of the test palette: neighbours differ in every component.
std::array<int, 3> paletteEntry(int i) { return {i % 64, (i * 3 + 1) % 64, (i * 7 + 2) % 64}; }

// An 8-bit PCX of the test picture (indices below 0xC0 are their own runs),
// with the grey palette after it.
Bytes testPcx() {
    Bytes b = pcxHeader(8, 1, 0, 0, W - 1, H - 1, W + 1);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) b.push_back(static_cast<uint8_t>(indexAt(x, y)));
        b.push_back(0);  // the line's even padding
    }
    addPcxPalette(b);
    return b;
}

std::string paletteText() {
    std::string text;
    for (int i = 0; i < 256; ++i) {
        const auto e = paletteEntry(i);
        text += std::to_string(e[0]) + "," + std::to_string(e[1]) + "," + std::to_string(e[2]) + "\r\n";
    }
    return text;
}

std::vector<uint8_t> pixelsOfScreen() {
    return std::vector<uint8_t>(screenState.pixels, screenState.pixels + SCREEN_WIDTH * SCREEN_HEIGHT);
}

HeadlessEvent key(BiosKey k) { return HeadlessEvent{HeadlessEvent::KEY, k}; }
HeadlessEvent click(int x, int y) { return HeadlessEvent{HeadlessEvent::CLICK, 0, x, y}; }
HeadlessEvent wait(uint64_t ms) { return HeadlessEvent{HeadlessEvent::WAIT, 0, 0, 0, ms}; }
HeadlessEvent middle() { return HeadlessEvent{HeadlessEvent::MIDDLE_CLICK}; }

uint32_t shown(int r, int g, int b) {
    return uint32_t{widenComponent(static_cast<uint8_t>(r))} << 16 | uint32_t{widenComponent(static_cast<uint8_t>(g))} << 8 |
           widenComponent(static_cast<uint8_t>(b));
}
uint32_t shownEntry(int i) {
    const auto e = paletteEntry(i);
    return shown(e[0], e[1], e[2]);
}

class PictureViewTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const Bytes pcx = testPcx();
        writeFile("art.pcx", std::string(pcx.begin(), pcx.end()));
        writeFile("pal.pal", paletteText());
    }
    RunResult run(const std::vector<HeadlessEvent>& events, ProgramOptions options) {
        return runWithEvents(events, [&] { runProgram(options); });
    }
    // The same with standard error kept, as the program writes it.
    RunResult runCapturingErrors(const std::vector<HeadlessEvent>& events, ProgramOptions options, std::string& err) {
        RunResult result;
        err = stderrOf(dir, [&] { result = run(events, options); });
        return result;
    }
    static ProgramOptions withPicture(std::vector<CycleRange> cycles = {}) {
        ProgramOptions options;
        options.picture = "art.pcx";
        options.file = "pal.pal";
        options.cycles = std::move(cycles);
        return options;
    }
    // Every pixel as the DAC colours its index, given the entries' colours.
    static void expectPicture(const std::function<uint32_t(int)>& colourOf, const std::string& what) {
        ASSERT_TRUE(pictureShown()) << what;
        ASSERT_EQ(pictureWidth(), W);
        ASSERT_EQ(pictureHeight(), H);
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (headlessPictureColors()[y * W + x] != colourOf(indexAt(x, y)) && wrong++ < 3)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " of entry " << indexAt(x, y);
    }
};

TEST_F(PictureViewTest, EveryDacChangeRecoloursExactlyThePixelsOfItsEntries) {
    const auto plus = [](int entry, int red) {
        return [=](int i) {
            const auto e = paletteEntry(i);
            return i == entry ? shown(e[0] + red, e[1], e[2]) : shownEntry(i);
        };
    };
    struct Case {
        const char* what;
        std::vector<HeadlessEvent> events;
        std::function<uint32_t(int)> colourOf;
    };
    const Case cases[] = {
        {"as loaded", {}, shownEntry},
        {"a colour-editor step on entry 0", {key(K_ENTER), key(K_RIGHT)}, plus(0, 1)},
        {"two steps on entry 17", {key(K_DOWN), key(K_RIGHT), key(K_ENTER), key(K_RIGHT), key(K_RIGHT)}, plus(17, 2)},
        {"Esc puts the colour back", {key(K_ENTER), key(K_RIGHT), key(K_RIGHT), key(K_ESC)}, shownEntry},
        {"F9 undoes the edit", {key(K_ENTER), key(K_RIGHT), key(K_ENTER), key(K_F9)}, shownEntry},
    };
    for (const Case& c : cases) {
        resetProgramState();
        const RunResult r = run(c.events, withPicture());
        EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED) << c.what;
        expectPicture(c.colourOf, c.what);
    }
    // A gradient recolours every entry between its ends: 1 to 40 become a
    // ramp, whatever they were.
    resetProgramState();
    run({key(biosKey('g')), key(K_RIGHT), key(K_ENTER), key(K_ENTER), key(K_DOWN), key(K_DOWN), key(K_RIGHT),
         key(K_RIGHT), key(K_RIGHT), key(K_RIGHT), key(K_RIGHT), key(K_RIGHT), key(K_RIGHT), key(K_RIGHT),
         key(K_ENTER), key(K_ENTER)},
        withPicture());
    uint32_t dac[256];
    dacColors(dac);
    EXPECT_NE(dac[20], shownEntry(20));  // the gradient ran
    expectPicture([&](int i) { return dac[i]; }, "after a gradient");
}

TEST_F(PictureViewTest, AClickPutsTheCursorOnItsEntryOnlyWhereCursorKeysMoveIt) {
    ASSERT_EQ(indexAt(7, 3), 27);
    struct Case {
        const char* what;
        std::vector<HeadlessEvent> events;
        int entry;
    };
    const Case cases[] = {
        {"in the editor", {click(7, 3)}, 27},
        {"then an arrow key moves on from it", {click(7, 3), key(K_RIGHT)}, 28},
        {"outside the picture", {click(W, 3)}, 0},
        {"in the colour editor it does nothing", {key(K_ENTER), click(7, 3), key(K_ENTER)}, 0},
        {"in the gradient tool", {key(biosKey('g')), click(7, 3)}, 27},
    };
    for (const Case& c : cases) {
        resetProgramState();
        run(c.events, withPicture());
        const EditorState& s = editorState;
        EXPECT_EQ(s.currentColor, c.entry) << c.what;
        EXPECT_EQ(s.cursorX, 1 + 8 * (c.entry % 16)) << c.what;
        EXPECT_EQ(s.cursorY, 1 + 8 * (c.entry / 16)) << c.what;
    }
    // The cursor frame is drawn where the arrow keys would leave it, and
    // the old swatch is clean: the same screen as 11 arrow presses.
    resetProgramState();
    run({click(7, 3)}, withPicture());
    std::vector<uint8_t> clicked(pixelsOfScreen());
    resetProgramState();
    run({key(K_DOWN), key(K_RIGHT), key(K_RIGHT), key(K_RIGHT), key(K_RIGHT), key(K_RIGHT), key(K_RIGHT),
         key(K_RIGHT), key(K_RIGHT), key(K_RIGHT), key(K_RIGHT), key(K_RIGHT)},
        withPicture());
    EXPECT_EQ(editorState.currentColor, 27);
    EXPECT_TRUE(clicked == pixelsOfScreen());
}

// Entries 1 to 4 cycle at 10 steps a second, forward: after k steps entry
// 1 + j shows the colour entry 1 + (j - k) mod 4 had.
TEST_F(PictureViewTest, CyclesStepOnTheClockAndPause) {
    CycleRange forward{1, 4, 10.0f, true, false};
    const auto rotated = [](int steps, bool reverse) {
        return [=](int i) {
            if (i < 1 || i > 4) return shownEntry(i);
            const int k = reverse ? -steps : steps;
            return shownEntry(1 + (((i - 1 - k) % 4) + 4) % 4);
        };
    };
    struct Case {
        const char* what;
        std::vector<HeadlessEvent> events;
        bool reverse;
        int steps;
    };
    const Case cases[] = {
        {"before the first step", {wait(99)}, false, 0},
        {"one step", {wait(100)}, false, 1},
        {"three steps", {wait(150), wait(200)}, false, 3},
        {"five steps: round and one more", {wait(500)}, false, 5},
        {"reversed", {wait(100)}, true, 1},
        {"paused after one", {wait(120), middle(), wait(1000)}, false, 1},
        {"resumed: the pause does not count", {wait(120), middle(), wait(1000), middle(), wait(90)}, false, 2},
    };
    for (const Case& c : cases) {
        resetProgramState();
        CycleRange range = forward;
        range.reverse = c.reverse;
        run(c.events, withPicture({range}));
        expectPicture(rotated(c.steps, c.reverse), c.what);
        // The palette itself never turns.
        for (int i = 0; i < 256; ++i) {
            const auto e = paletteEntry(i);
            ASSERT_EQ(dacEntry(i), (std::array<uint8_t, 3>{uint8_t(e[0]), uint8_t(e[1]), uint8_t(e[2])})) << c.what;
        }
    }
}

// An ILBM's own CRNG ranges play when the command line gives none: entries
// 2 to 5 at 16384 (60 steps a second), and 8 to 11 switched off.
TEST_F(PictureViewTest, APicturesOwnCyclesPlayAndTheCommandLineReplacesThem) {
    IffPicture iff{12, 3, 4};
    iff.extra.push_back({"CRNG", {0, 0, 0x40, 0x00, 0, 1, 2, 5}});
    iff.extra.push_back({"CRNG", {0, 0, 0x40, 0x00, 0, 0, 8, 11}});
    const Bytes bytes = iffFile(iff);
    writeFile("art.iff", std::string(bytes.begin(), bytes.end()));
    const auto expectEntries = [&](int steps, int low, int high, const std::string& what) {
        ASSERT_TRUE(pictureShown()) << what;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 12; ++x) {
                const int i = iffIndex(x, y, 4);
                const int n = high - low + 1;
                const int from = i < low || i > high ? i : low + ((i - low - steps) % n + n) % n;
                EXPECT_EQ(headlessPictureColors()[y * 12 + x], shownEntry(from)) << what << ": pixel " << x << "," << y;
            }
    };
    ProgramOptions own;
    own.picture = "art.iff";
    own.file = "pal.pal";
    run({wait(50)}, own);  // 3 steps at 60 a second
    expectEntries(3, 2, 5, "its own");
    resetProgramState();
    CycleRange given{8, 11, 10.0f, true, false};
    own.cycles = {given};
    run({wait(250)}, own);
    expectEntries(2, 8, 11, "the command line's");
}

TEST_F(PictureViewTest, F5SavesThePaletteUnrotatedWhileItCycles) {
    run({wait(1234), key(K_F5), key(K_ENTER), wait(333), key(K_F5), key(K_ENTER)},
        withPicture({CycleRange{0, 40, 7.0f, true, false}, CycleRange{100, 200, 60.0f, true, true}}));
    EXPECT_EQ(readFile("pal.pal"), paletteText());
    EXPECT_NE(headlessPictureColors()[0], shownEntry(indexAt(0, 0)));  // it did cycle
}

TEST_F(PictureViewTest, WaitsOnlyUntilTheNextStepAndNotAtAllWhenPaused) {
    IndexedPicture picture;
    picture.width = 1;
    picture.height = 1;
    picture.pixels = {0};
    showPicture(std::move(picture), "p", {CycleRange{0, 3, 4.0f, true, false}, CycleRange{8, 9, 0.1f, true, false}},
                false, 1000);
    EXPECT_EQ(msUntilNextCycleStep(1000), 250);
    EXPECT_EQ(msUntilNextCycleStep(1100), 150);
    EXPECT_EQ(msUntilNextCycleStep(1250), 250);
    toggleCyclePause(1300);
    EXPECT_FALSE(cyclingRuns());
    EXPECT_EQ(msUntilNextCycleStep(5000), -1);
    toggleCyclePause(6000);
    EXPECT_EQ(msUntilNextCycleStep(6000), 200);  // 300 ms had run, as before the pause
    // Ranges that cannot turn keep the picture still.
    IndexedPicture still;
    still.width = still.height = 1;
    still.pixels = {0};
    showPicture(std::move(still), "p", {CycleRange{5, 5, 10.0f, true, false}, CycleRange{0, 9, 10.0f, false, false}},
                false, 0);
    EXPECT_FALSE(cyclingRuns());
    EXPECT_EQ(msUntilNextCycleStep(0), -1);
}

TEST_F(PictureViewTest, BlendingMixesNeighbouringStepsInDisplayValues) {
    setDacEntry(0, 0, 0, 0);
    setDacEntry(1, 63, 63, 63);
    IndexedPicture picture;
    picture.width = 2;
    picture.height = 1;
    picture.pixels = {0, 1};
    showPicture(std::move(picture), "p", {CycleRange{0, 1, 10.0f, true, false}}, true, 0);
    uint32_t table[256];
    pictureColorTable(0, table);
    EXPECT_EQ(table[0], 0x000000u);
    EXPECT_EQ(table[1], 0xFFFFFFu);
    pictureColorTable(25, table);  // a quarter of the way to the next step
    EXPECT_EQ(table[0], 0x404040u);
    EXPECT_EQ(table[1], 0xBFBFBFu);
    pictureColorTable(100, table);  // one whole step: swapped
    EXPECT_EQ(table[0], 0xFFFFFFu);
    EXPECT_EQ(table[1], 0x000000u);
    EXPECT_EQ(msUntilNextCycleStep(100), 16);  // a frame while blending
    EXPECT_EQ(dacEntry(0), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(PictureViewTest, TheTitleNamesTheEntryUnderThePointer) {
    run({key(K_ENTER), key(K_RIGHT), key(K_ENTER)}, withPicture());
    EXPECT_EQ(pictureTitle(), "dacpal: art.pcx (21 x 9)");
    const auto e = paletteEntry(27);
    EXPECT_EQ(pictureTitleAt(7, 3), "dacpal: art.pcx (21 x 9): entry 27 (" + std::to_string(e[0]) + "," +
                                        std::to_string(e[1]) + "," + std::to_string(e[2]) + ") at 7,3");
    EXPECT_EQ(pictureTitleAt(0, 0), "dacpal: art.pcx (21 x 9): entry 0 (1,1,2) at 0,0");  // after the step
    EXPECT_EQ(pictureTitleAt(21, 0), "dacpal: art.pcx (21 x 9)");
}

// The pick gives the entry and nothing more; moving the cursor is the
// shell's (AClickPutsTheCursorOnItsEntry... above).
TEST_F(PictureViewTest, ThePickGivesThePixelsEntryAndNoneOutsideThePicture) {
    run({}, withPicture());
    struct Case {
        int x, y;
        std::optional<int> entry;
    };
    const Case cases[] = {
        {0, 0, indexAt(0, 0)},          {W - 1, 0, indexAt(W - 1, 0)}, {0, H - 1, indexAt(0, H - 1)},
        {W - 1, H - 1, indexAt(W - 1, H - 1)}, {7, 3, 27},
        {-1, 0, std::nullopt},          {0, -1, std::nullopt},         {W, 0, std::nullopt},
        {0, H, std::nullopt},           {W, H, std::nullopt},          {-1, -1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pictureEntryAt(c.x, c.y), c.entry) << c.x << "," << c.y;
    // Nothing to pick with no picture shown, and its cycles gone with it.
    closePicture();
    EXPECT_EQ(pictureEntryAt(0, 0), std::nullopt);
    resetProgramState();
    run({}, withPicture({CycleRange{1, 4, 10.0f, true, false}}));
    ASSERT_TRUE(cyclingRuns());
    closePicture();
    EXPECT_FALSE(cyclingRuns());
    EXPECT_EQ(msUntilNextCycleStep(0), -1);
    EXPECT_TRUE(pictureCycles().empty());
}

TEST_F(PictureViewTest, APictureWithoutFileOpensOnItsOwnPaletteAndSavesBesideIt) {
    ProgramOptions options;
    options.picture = "art.pcx";
    run({key(K_F5), key(K_ENTER)}, options);
    ASSERT_TRUE(exists("art.pal"));
    const std::string saved = readFile("art.pal");  // entry i is grey i of 8 bits, in 6
    EXPECT_EQ(saved.substr(0, 7), "0,0,0\r\n");
    EXPECT_NE(saved.find("\r\n1,1,1\r\n"), std::string::npos);
    EXPECT_EQ(saved.substr(saved.size() - 10), "63,63,63\r\n");
    const Bytes pcx = testPcx();
    EXPECT_EQ(readFile("art.pcx"), std::string(pcx.begin(), pcx.end()));
    // A picture given as FILE shows as well.
    resetProgramState();
    ProgramOptions asFile;
    asFile.file = "art.pcx";
    run({}, asFile);
    EXPECT_TRUE(pictureShown());
    // A palette file is no picture.
    resetProgramState();
    ProgramOptions palette;
    palette.file = "pal.pal";
    run({}, palette);
    EXPECT_FALSE(pictureShown());
}

TEST_F(PictureViewTest, AColourMappedTgaShowsThroughItsOwnPaletteAndF5SavesItBeside) {
    // Pillow's, RLE and top-down: every pixel shown in its entry's DAC colour.
    const Bytes tga = fixture("pillow-rle-topdown.tga");
    ASSERT_FALSE(tga.empty());
    writeFile("sprite.tga", std::string(tga.begin(), tga.end()));
    IndexedPicture decoded;
    ASSERT_TRUE(readPicture(tga.data(), tga.size(), decoded).ok);
    ProgramOptions options;
    options.picture = "sprite.tga";
    run({key(K_F5), key(K_ENTER)}, options);
    ASSERT_TRUE(pictureShown());
    ASSERT_EQ(pictureWidth(), 13);
    ASSERT_EQ(pictureHeight(), 7);
    int wrong = 0;
    for (int i = 0; i < 13 * 7; ++i) {
        const uint8_t* rgb = decoded.palette.rgb[decoded.pixels[static_cast<size_t>(i)]];
        if (headlessPictureColors()[i] != shown(rgb[0], rgb[1], rgb[2]) && wrong++ < 3) ADD_FAILURE() << "pixel " << i;
    }
    ASSERT_TRUE(exists("sprite.pal"));
    const std::string saved = readFile("sprite.pal");
    PaletteData back;
    ASSERT_TRUE(readPalette(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), back).ok);
    EXPECT_EQ(back.format, PaletteFormat::DACPAL);
    EXPECT_EQ(std::memcmp(back.rgb, decoded.palette.rgb, sizeof back.rgb), 0);
    EXPECT_EQ(readFile("sprite.tga"), std::string(tga.begin(), tga.end()));
}

TEST_F(PictureViewTest, ARawScreenKeepsTheEditorsPaletteAndF5SavesBesideIt) {
    const Bytes screen = screenPixels();
    writeFile("SCREEN.BIN", std::string(screen.begin(), screen.end()));
    ProgramOptions options;
    options.picture = "SCREEN.BIN";
    const RunResult r = run({key(K_F5), key(K_ENTER)}, options);
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
    EXPECT_TRUE(pictureShown());
    EXPECT_EQ(pictureWidth(), 320);
    EXPECT_TRUE(exists("SCREEN.PAL"));
    EXPECT_EQ(readFile("SCREEN.BIN"), std::string(screen.begin(), screen.end()));
}

TEST_F(PictureViewTest, ABadPictureEndsTheRunNamingTheFileAndTheFault) {
    int tried = 0;
    for (const BadPicture& bad : badPictures()) {
        resetProgramState();
        writeFile("bad.pic", std::string(bad.bytes.begin(), bad.bytes.end()));
        ProgramOptions options;
        options.picture = "bad.pic";
        std::string err;
        const RunResult r = runCapturingErrors({key(K_ENTER)}, options, err);
        EXPECT_EQ(r.why, ProgramExit::ENDED) << bad.name;
        EXPECT_NE(r.status, 0) << bad.name;
        EXPECT_FALSE(pictureShown()) << bad.name;
        EXPECT_EQ(err.find("dacpal: bad.pic: "), 0u) << bad.name << ": " << err;
        EXPECT_NE(err.find(bad.error + "\n"), std::string::npos) << bad.name << ": " << err;
        ++tried;
    }
    EXPECT_GT(tried, 10);
    // Nothing there, and a directory.
    for (const char* name : {"missing.pcx", "."}) {
        resetProgramState();
        ProgramOptions options;
        options.picture = name;
        const RunResult r = run({key(K_ENTER)}, options);
        EXPECT_EQ(r.why, ProgramExit::ENDED) << name;
        EXPECT_NE(r.status, 0) << name;
        EXPECT_FALSE(pictureShown()) << name;
    }
}

TEST(PictureCommandLine, CycleRanges) {
    struct Case {
        const char* text;
        bool ok;
        int low = 0, high = 0;
        bool reverse = false;
        float rate = 0;
    };
    const Case cases[] = {
        {"1-4@10", true, 1, 4, false, 10},      {"4-1@10", true, 1, 4, true, 10},
        {"0-255@60", true, 0, 255, false, 60},  {"16-31@0.1", true, 16, 31, false, 0.1f},
        {"200-100@2.5", true, 100, 200, true, 2.5f},
        {"1-4@0.05", false}, {"1-4@61", false}, {"1-256@5", false}, {"-1-4@5", false}, {"1-4", false},
        {"1-4@", false},     {"1-4@5x", false}, {"a-4@5", false},   {"1 -4@5", false}, {"1-+4@5", false},
        {"1-4@nan", false},  {"", false},       {"1-4@-5", false},
    };
    for (const Case& c : cases) {
        CycleRange range;
        ASSERT_EQ(readCycleRange(c.text, range), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(range.low, c.low) << c.text;
        EXPECT_EQ(range.high, c.high) << c.text;
        EXPECT_EQ(range.reverse, c.reverse) << c.text;
        EXPECT_FLOAT_EQ(range.stepsPerSecond, c.rate) << c.text;
        EXPECT_TRUE(range.active);
    }
    const auto status = [](std::vector<std::string> words) {
        ProgramOptions options;
        return std::make_pair(readArguments(std::move(words), options), options);
    };
    auto [ok, options] = status({"--picture", "a.pcx", "--cycle", "1-4@10", "--cycle", "9-5@1", "--cycle-blend", "p.pal"});
    EXPECT_EQ(ok, -1);
    EXPECT_EQ(options.picture, "a.pcx");
    EXPECT_EQ(options.file, "p.pal");
    ASSERT_EQ(options.cycles.size(), 2u);
    EXPECT_TRUE(options.cycles[1].reverse);
    EXPECT_TRUE(options.cycleBlend);
    EXPECT_EQ(status({"--cycle", "1-4@100"}).first, 2);
    EXPECT_EQ(status({"--picture"}).first, 2);
}

TEST(PictureViewport, StartsAtTheLargestWholeZoomThatFits) {
    struct Case {
        int w, h, screenW, screenH, zoom, windowW, windowH;
    };
    const Case cases[] = {
        {320, 200, 1024, 768, 2, 640, 400},     {320, 200, 1920, 1080, 4, 1280, 800},
        {1920, 1080, 1024, 768, 1, 819, 614},   {16, 8, 1024, 768, 51, 816, 408},
        {1, 1, 1024, 768, MAX_PICTURE_ZOOM, MAX_PICTURE_ZOOM, MAX_PICTURE_ZOOM},
        {819, 10, 1024, 768, 1, 819, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(startingZoom(c.w, c.h, c.screenW, c.screenH), c.zoom) << c.w << "x" << c.h;
        int ww = 0, wh = 0;
        startingWindowSize(c.w, c.h, c.screenW, c.screenH, ww, wh);
        EXPECT_EQ(ww, c.windowW) << c.w << "x" << c.h;
        EXPECT_EQ(wh, c.windowH) << c.w << "x" << c.h;
    }
}

TEST(PictureViewport, TheWindowOpensBesideTheEditorAndNeverOverItsPanel) {
    struct Case {
        const char* what;
        WindowRect screen, main;
        int w, h;
        int x, y, mainX, shownW;  // the picture's place, where the main window went, the picture's width
    };
    const int panelX = 390;  // a 960 x 720 main window's panel, at 130 of the 320 pixels
    const Case cases[] = {
        {"room on the right", {0, 0, 1920, 1080}, {100, 50, 960, 720}, 640, 400, 1060, 50, 100, 640},
        {"room on the left only", {0, 0, 1920, 1080}, {900, 50, 960, 720}, 640, 400, 260, 50, 900, 640},
        {"room once the editor slides left", {0, 0, 2560, 1440}, {800, 360, 960, 720}, 1600, 1000, 960, 360, 0, 1600},
        {"room once it slides right", {0, 0, 2560, 1440}, {900, 360, 960, 720}, 1500, 1000, 0, 360, 1500, 1500},
        // Wider than the screen: the editor against the right edge, the
        // picture from the left over the grid, cut where the panel begins.
        {"wider than the screen", {0, 0, 1920, 1080}, {480, 180, 960, 720}, 1280, 800, 0, 180, 960, 1280},
        {"wider, more room on the left", {0, 0, 1920, 1080}, {700, 0, 960, 720}, 1280, 800, 0, 0, 960, 1280},
        {"a small screen", {0, 0, 1024, 768}, {32, 24, 960, 720}, 819, 614, 0, 24, 64, 64 + panelX},
        {"kept above the screen's bottom", {0, 0, 1920, 1080}, {100, 500, 960, 400}, 640, 700, 1060, 380, 100, 640},
        {"a screen that starts elsewhere", {1920, 30, 1280, 1024}, {2100, 40, 960, 720}, 1000, 900, 1920, 40, 2240,
         2240 + panelX - 1920},
    };
    for (const Case& c : cases) {
        WindowRect main = c.main;
        int x = -1, y = -1, w = c.w;
        pictureWindowPlace(c.screen, main, panelX, w, c.h, x, y);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
        EXPECT_EQ(main.x, c.mainX) << c.what;
        EXPECT_EQ(w, c.shownW) << c.what;
        EXPECT_EQ(main.y, c.main.y) << c.what;  // only ever sideways
        for (const WindowRect& r : {WindowRect{x, y, w, c.h}, main}) {
            EXPECT_GE(r.x, c.screen.x) << c.what;
            EXPECT_LE(r.x + r.w, c.screen.x + c.screen.w) << c.what;
        }
        EXPECT_LE(y + c.h, c.screen.y + c.screen.h) << c.what;
        // Apart wherever the two fit side by side, and never over the panel.
        if (c.main.w + c.w <= c.screen.w) {
            EXPECT_TRUE(x >= main.x + main.w || x + w <= main.x) << c.what;
        }
        if (x < main.x + main.w && x + w > main.x) {
            EXPECT_LE(x + w, main.x + panelX) << c.what;
        }
    }
}

TEST(PictureViewport, TheEditorShrinksThenThePictureZoomsDownSoBothFitSideBySide) {
    struct Case {
        const char* what;
        int pictureW, pictureH, screenW, screenH, mainW, mainH;
        int wantMainW, wantMainH, wantZoom, wantW, wantH;
    };
    const Case cases[] = {
        {"both fit as they are", 320, 200, 2560, 1440, 960, 720, 960, 720, 5, 1600, 1000},
        {"the editor one scale down", 320, 200, 1920, 1080, 960, 720, 640, 480, 4, 1280, 800},
        {"the editor one scale down, another screen", 320, 200, 1600, 900, 960, 720, 640, 480, 3, 960, 600},
        {"then the picture zoomed down", 320, 200, 1024, 768, 960, 720, 640, 480, 1, 320, 200},
        {"the smallest editor", 640, 400, 1024, 768, 960, 720, 320, 240, 1, 640, 400},
        {"nothing fits: as they were", 1920, 1080, 1024, 768, 960, 720, 960, 720, 1, 819, 614},
        {"a resized editor keeps its size where it fits", 64, 40, 2560, 1440, 700, 500, 700, 500, 28, 1792, 1120},
        {"a resized editor goes to a whole scale", 64, 40, 1920, 1080, 1000, 500, 640, 480, 20, 1280, 800},
    };
    for (const Case& c : cases) {
        int mainW = c.mainW, mainH = c.mainH, zoom = 0, w = 0, h = 0;
        sideBySideSizes(c.pictureW, c.pictureH, c.screenW, c.screenH, mainW, mainH, zoom, w, h);
        EXPECT_EQ(mainW, c.wantMainW) << c.what;
        EXPECT_EQ(mainH, c.wantMainH) << c.what;
        EXPECT_EQ(zoom, c.wantZoom) << c.what;
        EXPECT_EQ(w, c.wantW) << c.what;
        EXPECT_EQ(h, c.wantH) << c.what;
        if (c.wantMainW != c.mainW || c.wantZoom != startingZoom(c.pictureW, c.pictureH, c.screenW, c.screenH)) {
            EXPECT_LE(mainW + w, c.screenW) << c.what;
        }
    }
}

TEST(PictureViewport, ZoomKeepsThePixelUnderThePointerAndPanStaysOnThePicture) {
    PictureViewport v;
    v.zoom = 2;
    resizeViewport(v, 400, 300, 100, 50);  // 200 x 100 shown, centred
    EXPECT_EQ(v.originX, 100);
    EXPECT_EQ(v.originY, 100);
    int x = 0, y = 0;
    ASSERT_TRUE(viewportPixel(v, 151, 120, 100, 50, x, y));
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 10);
    EXPECT_FALSE(viewportPixel(v, 99, 120, 100, 50, x, y));
    EXPECT_FALSE(viewportPixel(v, 300, 120, 100, 50, x, y));
    zoomViewport(v, 4, 151, 120, 100, 50);  // 600 x 300: larger than the window across
    EXPECT_EQ(v.zoom, 6);
    ASSERT_TRUE(viewportPixel(v, 151, 120, 100, 50, x, y));
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 20);  // 300 high fills the window exactly: it stays put, not under the pointer
    // Panning stops where the picture's edge meets the window's.
    panViewport(v, 10000, 10000, 100, 50);
    EXPECT_EQ(v.originX, 0);
    EXPECT_EQ(v.originY, 0);
    panViewport(v, -10000, -10000, 100, 50);
    EXPECT_EQ(v.originX, 400 - 600);
    EXPECT_EQ(v.originY, 0);  // 300 high in a window of 300: nothing to pan
    ASSERT_TRUE(viewportPixel(v, 399, 299, 100, 50, x, y));
    EXPECT_EQ(x, 99);
    EXPECT_EQ(y, 49);
    zoomViewport(v, -100, 0, 0, 100, 50);
    EXPECT_EQ(v.zoom, 1);
    EXPECT_EQ(v.originX, 150);
}

// The window's pixels straight from the picture's indices, at every zoom
// (those of the unrolled loops and others), centred or panned, in random
// areas of random windows, small ones and large ones: inside the area each shows the pixel under it
// through the table, black off the picture; outside it, nothing is
// written.  The area the window shows, and the window area a picture area
// covers, agree with the pixel under each window pixel.
TEST(PictureViewport, DrawsEachPixelZoomTimesStraightFromTheIndices) {
    uint32_t seed = 2024;
    const auto random = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    uint32_t colors[256];
    for (int i = 0; i < 256; ++i) colors[i] = 0x00010307u * static_cast<uint32_t>(i) + 1;
    constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
    for (int round = 0; round < 120; ++round) {
        const int w = 1 + random(40), h = 1 + random(30);
        IndexedPicture picture;
        picture.width = w;
        picture.height = h;
        for (int i = 0; i < w * h; ++i) picture.pixels.push_back(static_cast<uint8_t>(random(256)));
        showPicture(std::move(picture), "p", {}, false, 0);
        PictureViewport v;
        v.zoom = 1 + random(round % 2 ? 5 : 12);
        // Every tenth a large area, which is drawn by rows streamed to the surface.
        const bool large = round % 10 == 0;
        resizeViewport(v, large ? 300 + random(200) : 1 + random(150), large ? 220 + random(100) : 1 + random(120), w, h);
        panViewport(v, random(200) - 100, random(200) - 100, w, h);
        const int x0 = large ? random(8) : random(v.windowW), y0 = large ? random(8) : random(v.windowH);
        const int x1 = large ? v.windowW - random(8) : x0 + 1 + random(v.windowW - x0);
        const int y1 = large ? v.windowH - random(8) : y0 + 1 + random(v.windowH - y0);
        const std::string what = "round " + std::to_string(round) + ", zoom " + std::to_string(v.zoom);
        std::vector<uint32_t> surface(static_cast<size_t>(v.windowW) * static_cast<size_t>(v.windowH), UNTOUCHED);
        drawPictureArea(surface.data(), v.windowW * 4, v, colors, x0, y0, x1, y1);
        PixelArea shown{w, h, -1, -1};
        for (int y = 0; y < v.windowH; ++y)
            for (int x = 0; x < v.windowW; ++x) {
                const uint32_t got = surface[static_cast<size_t>(y * v.windowW + x)];
                if (x < x0 || x >= x1 || y < y0 || y >= y1) {
                    ASSERT_EQ(got, UNTOUCHED) << what << ": written outside the area at " << x << "," << y;
                    continue;
                }
                int px, py;
                const bool on = viewportPixel(v, x, y, w, h, px, py);
                ASSERT_EQ(got, on ? colors[pictureIndices()[py * w + px]] : 0u) << what << " at " << x << "," << y;
                if (!on) continue;
                shown = PixelArea{std::min(shown.x0, px), std::min(shown.y0, py), std::max(shown.x1, px),
                                  std::max(shown.y1, py)};
            }
        PixelArea area;
        const bool any = viewportArea(v, x0, y0, x1, y1, w, h, area);
        ASSERT_EQ(any, shown.x1 >= 0) << what;
        if (!any) continue;
        EXPECT_TRUE(area.x0 == shown.x0 && area.y0 == shown.y0 && area.x1 == shown.x1 && area.y1 == shown.y1)
            << what << ": " << area.x0 << "," << area.y0 << " to " << area.x1 << "," << area.y1;
        // The area at 1x, as the X server is sent it to zoom: its pixels at
        // their places in a buffer of the picture's size, nothing else.
        const int stride = w + 3;
        std::vector<uint32_t> plain(static_cast<size_t>(stride) * static_cast<size_t>(h), UNTOUCHED);
        colourPictureArea(plain.data(), stride * 4, colors, area);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < stride; ++x) {
                const bool in = x >= area.x0 && x <= area.x1 && y >= area.y0 && y <= area.y1;
                ASSERT_EQ(plain[static_cast<size_t>(y * stride + x)], in ? colors[pictureIndices()[y * w + x]] : UNTOUCHED)
                    << what << ": at 1x, " << x << "," << y;
            }
        // Back to the window: the window pixels that show the area, no more.
        int wx0, wy0, wx1, wy1;
        viewportWindowArea(v, area, wx0, wy0, wx1, wy1);
        for (int y = 0; y < v.windowH; ++y)
            for (int x = 0; x < v.windowW; ++x) {
                int px, py;
                const bool in = viewportPixel(v, x, y, w, h, px, py) && px >= area.x0 && px <= area.x1 &&
                                py >= area.y0 && py <= area.y1;
                ASSERT_EQ(in, x >= wx0 && x < wx1 && y >= wy0 && y < wy1) << what << " at " << x << "," << y;
            }
    }
    closePicture();
}

}  // namespace
