#include <random>

#include "editor/colour_editor.h"
#include "editor/cursor.h"
#include "editor/status_panel.h"
#include "editor/swatch_grid.h"
#include "palette/palette.h"
#include "display/drawing.h"
#include "shell/main_loop.h"
#include "test_support.h"

namespace {

// The editor screen as start-up builds it.
void buildEditorScreen(const std::string& name = "abc.pal") {
    setGraphicsMode();
    editorState.paletteFileName = name;
    showEditorScreen();
}

void placeCursor(int16_t index) {
    editorState.currentColor = index;
    editorState.cursorX = static_cast<int16_t>(8 * (index % 16) + 1);
    editorState.cursorY = static_cast<int16_t>(8 * (index / 16) + 1);
}

// Every pixel of swatch k is k, but for the cursor frame around `cursor`.
bool swatchesIntact(int cursor) {
    for (int k = 0; k < 256; ++k) {
        const int x0 = 8 * (k % 16) + 1, y0 = 8 * (k / 16) + 1;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool frame = k == cursor && (x == 0 || y == 0 || x == 7 || y == 7);
                if (pixel(x0 + x, y0 + y) != (frame ? 15 : k)) return false;
            }
    }
    return true;
}

}  // namespace

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        buildEditorScreen();
    }
};

TEST_F(EditorTest, FrameAndGrid) {
    EXPECT_EQ(pixel(1, 1), 15);  // under the cursor frame at start
    EXPECT_EQ(pixel(128, 1), 15);
    EXPECT_EQ(pixel(1, 128), 240);
    EXPECT_EQ(pixel(128, 128), 255);
    for (int y = 0; y <= 129; ++y) {
        EXPECT_EQ(pixel(0, y), 15);
        EXPECT_EQ(pixel(129, y), 15);
    }
    EXPECT_EQ(pixel(130, 45), 15);
    EXPECT_EQ(pixel(318, 98), 15);
    EXPECT_EQ(pixel(319, 45), 15);
    EXPECT_EQ(pixel(319, 150), 15);
    EXPECT_EQ(pixel(200, 199), 15);
    EXPECT_TRUE(swatchesIntact(0));
}

TEST_F(EditorTest, CursorFrameIsTheSwatchsOuter28Pixels) {
    int frame = 0, inner = 0;
    for (int y = 1; y <= 8; ++y)
        for (int x = 1; x <= 8; ++x) (pixel(x, y) == 15 ? frame : inner) += 1;
    EXPECT_EQ(frame, 28);
    EXPECT_EQ(inner, 36);
    EXPECT_EQ(pixel(4, 4), 0);
}

namespace {

// A move off an edge of the grid, and where it lands when wrap is on.
struct EdgeMove {
    const char* name;
    int16_t start;
    KeyCommand direction;
    int16_t wrapped;
};

void PrintTo(const EdgeMove& m, std::ostream* os) { *os << m.name; }

const EdgeMove EDGE_MOVES[] = {
    {"From0Up", 0, CMD_UP, 240},         {"From0Left", 0, CMD_LEFT, 15},       {"From15Right", 15, CMD_RIGHT, 0},
    {"From255Down", 255, CMD_DOWN, 15},  {"From255Right", 255, CMD_RIGHT, 240}, {"From16Left", 16, CMD_LEFT, 31},
    {"From240Down", 240, CMD_DOWN, 0},   {"From31Right", 31, CMD_RIGHT, 16},
};

}  // namespace

class EdgeMoveTest : public EditorTest, public ::testing::WithParamInterface<EdgeMove> {
protected:
    // The cursor alone on the case's start entry, then the move; returns the screen from before the move.
    std::vector<uint8_t> moveOffTheEdge(int16_t wrap) {
        editorState.wrapMode = wrap;
        fillBox(1, 1, 8, 8, 0);  // take the start-up cursor away, then put it on the start
        placeCursor(GetParam().start);
        showCursor();
        std::vector<uint8_t> before(screenState.pixels, screenState.pixels + 64000);
        moveCursor(GetParam().direction);
        return before;
    }
    static void expectCursorOn(int16_t expected) {
        EXPECT_EQ(editorState.currentColor, expected);
        EXPECT_EQ(editorState.cursorX, 8 * (expected % 16) + 1);
        EXPECT_EQ(editorState.cursorY, 8 * (expected / 16) + 1);
    }
};

TEST_P(EdgeMoveTest, WithWrapLandsOnTheFarSideAndRedrawsTheCursor) {
    moveOffTheEdge(1);
    expectCursorOn(GetParam().wrapped);
    EXPECT_TRUE(swatchesIntact(GetParam().wrapped));
}

TEST_P(EdgeMoveTest, WithoutWrapStaysAndDrawsNothing) {
    const std::vector<uint8_t> before = moveOffTheEdge(0);
    expectCursorOn(GetParam().start);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screenState.pixels)) << "nothing drawn";
}

INSTANTIATE_TEST_SUITE_P(GridEdges, EdgeMoveTest, ::testing::ValuesIn(EDGE_MOVES),
                         [](const ::testing::TestParamInfo<EdgeMove>& move) { return std::string(move.param.name); });

TEST_F(EditorTest, MovesInsideTheGridStepOneSwatch) {
    placeCursor(17);
    int move = 0;
    for (auto [direction, expected] : {std::pair{CMD_UP, 1}, {CMD_DOWN, 17}, {CMD_DOWN, 33}, {CMD_UP, 17},
                                       {CMD_LEFT, 16}, {CMD_RIGHT, 17}, {CMD_RIGHT, 18}}) {
        moveCursor(direction);
        EXPECT_EQ(editorState.currentColor, expected) << "move " << ++move;
    }
}

TEST_F(EditorTest, AnySequenceOfMovesKeepsTheInvariantAndTheSwatches) {
    std::mt19937 random(1234);
    const KeyCommand directions[] = {CMD_UP, CMD_DOWN, CMD_LEFT, CMD_RIGHT};
    for (int i = 0; i < 3000; ++i) {
        if (random() % 50 == 0) editorState.wrapMode ^= 1;
        moveCursor(directions[random() % 4]);
        const EditorState& s = editorState;
        ASSERT_EQ(s.currentColor, 16 * ((s.cursorY - 1) / 8) + (s.cursorX - 1) / 8);
        ASSERT_TRUE(s.cursorX >= 1 && s.cursorX <= 121 && (s.cursorX - 1) % 8 == 0);
        ASSERT_TRUE(s.cursorY >= 1 && s.cursorY <= 121 && (s.cursorY - 1) % 8 == 0);
    }
    EXPECT_TRUE(swatchesIntact(editorState.currentColor));
}

TEST_F(EditorTest, StatusPanelAtStartUp) {
    EXPECT_EQ(screenText(18, 4, 13), "name: abc.pal");
    EXPECT_EQ(screenText(2, 20, 20), "Color number:  0    ");
    for (int row : {3, 4, 5}) EXPECT_EQ(screenText(row, 29, 3), " 0 ");
    EXPECT_EQ(screenText(7, 19, 21), "Gradient Options: Off");
    EXPECT_EQ(screenText(9, 18, 8), "Command:");
    EXPECT_EQ(screenText(10, 18, 22), "Gradient status is off");
    EXPECT_EQ(screenText(12, 19, 6), "Steps:");
    EXPECT_EQ(screenState.textColor, 15);
    EXPECT_EQ(screenState.textRow, 13);
    EXPECT_EQ(screenState.textColumn, 1);
    EXPECT_EQ(cellColor(7, 37), 15);
}

TEST_F(EditorTest, ShorterNumbersCoverLongerOnes) {
    editorState.wrapMode = 1;
    placeCursor(249);
    showCursor();
    EXPECT_EQ(screenText(2, 34, 6), " 249  ");
    moveCursor(CMD_DOWN);  // wraps to 9
    EXPECT_EQ(editorState.currentColor, 9);
    EXPECT_EQ(screenText(2, 34, 6), " 9    ");

    editorState.workRed = 42;
    drawStatusPanel();
    EXPECT_EQ(screenText(3, 29, 4), " 42 ");
    editorState.workRed = 7;
    drawStatusPanel();
    EXPECT_EQ(screenText(3, 29, 4), " 7  ");
}

TEST_F(EditorTest, PanelShowsOnInColour9WhileTheGradientRuns) {
    locateText(10, 18);
    printText("Select starting color.", true);
    editorState.gradientActive = 1;
    drawStatusPanel();
    EXPECT_EQ(screenText(7, 37, 3), "On ");
    EXPECT_EQ(cellColor(7, 37), 9);
    EXPECT_EQ(cellColor(7, 38), 9);
    EXPECT_EQ(screenText(10, 18, 22), "Select starting color.");  // row 10 is left alone
    EXPECT_EQ(screenState.textColor, 15);
}

TEST(EditorScreen, LongFileNameStartsOnTheNextRow) {
    resetProgramState();
    buildEditorScreen(std::string(32, 'n'));
    EXPECT_EQ(screenText(18, 10, 30), std::string(30, ' '));
    EXPECT_EQ(screenText(19, 1, 32), std::string(32, 'n'));
}

class ColourEditorTest : public EditorTest {
protected:
    RunResult edit(int16_t index, const Keys& keys) {
        placeCursor(index);
        return runWithKeys(keys, editColor);
    }
    // A knob's row y - 2 holds exactly its five pixels cx - 2 .. cx + 2.
    static int knobCentre(int y) {
        int first = -1, last = -1;
        for (int x = 150; x <= 224; ++x)
            if (pixel(x, y - 2) != 0) {
                if (first < 0) first = x;
                last = x;
            }
        return last - first == 4 ? first + 2 : -1;
    }
};

TEST_F(ColourEditorTest, RightRaisesRedAndEnterKeepsIt) {
    setDacEntry(37, 10, 20, 30);
    const RunResult r = edit(37, Keys{K_RIGHT, K_RIGHT, K_DOWN, K_LEFT, K_ENTER});
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(dacEntry(37), (std::array<uint8_t, 3>{12, 19, 30}));
    EXPECT_EQ(editorState.workRed, 12);
    EXPECT_EQ(editorState.workGreen, 19);
    EXPECT_EQ(editorState.gradientStage, 1);
    EXPECT_EQ(screenText(3, 29, 4), " 12 ");
    EXPECT_EQ(screenText(4, 29, 4), " 19 ");
    EXPECT_EQ(pixel(256, 16), 37);  // the preview box
    EXPECT_EQ(pixel(286, 38), 37);
    EXPECT_EQ(paletteSnapshot.rgb[37][0], 10);  // captured when the editor opened
}

TEST_F(ColourEditorTest, EscPutsTheOldColourBackAndKeepsTheWorkingValues) {
    setDacEntry(37, 10, 20, 30);
    edit(37, Keys{K_RIGHT, K_RIGHT, K_ESC});
    EXPECT_EQ(dacEntry(37), (std::array<uint8_t, 3>{10, 20, 30}));
    EXPECT_EQ(editorState.workRed, 12);
    EXPECT_EQ(editorState.gradientStage, 0);
    EXPECT_EQ(screenText(3, 29, 4), " 12 ");
    drawStatusPanel();
    EXPECT_EQ(screenText(3, 29, 4), " 12 ");
}

TEST_F(ColourEditorTest, StepsClampAtTheEnds) {
    struct Case { uint8_t start; BiosKey key; float result; };
    const Case cases[] = {
        {3, biosKey(','), 0}, {7, biosKey(','), 2}, {0, biosKey(','), 0}, {0, K_LEFT, 0},
        {60, biosKey('.'), 63}, {50, biosKey('.'), 55}, {63, biosKey('.'), 63}, {63, K_RIGHT, 63},
    };
    for (const Case& c : cases) {
        setDacEntry(80, c.start, 5, 5);
        editorState.workRed = 99;
        edit(80, Keys{c.key, K_ENTER});
        EXPECT_EQ(editorState.workRed, c.result) << int{c.start} << " key " << c.key;
        EXPECT_EQ(dacEntry(80)[0], c.result);
    }
}

TEST_F(ColourEditorTest, AValueKeyThatChangesNothingStillWritesAndRedraws) {
    setDacEntry(80, 0, 5, 5);
    fillBox(232, 16, 239, 23, 0);  // the panel's number column, to see it printed again
    vgaDac.writeComponent = 0;
    edit(80, Keys{K_LEFT, K_ENTER});
    EXPECT_EQ(screenText(3, 29, 3), " 0 ");
    EXPECT_EQ(vgaDac.writeIndex, 81);  // the entry was written once more
}

TEST_F(ColourEditorTest, SlidersAndKnobs) {
    setDacEntry(80, 0, 63, 30);
    RunResult r = edit(80, Keys{});  // keys run out while the editor polls: the sliders are up
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
    for (int y : {20, 28, 36}) {
        EXPECT_EQ(pixel(155, y), 80);
        EXPECT_EQ(pixel(217, y), 80);
    }
    EXPECT_EQ(knobCentre(20), 155);
    EXPECT_EQ(knobCentre(28), 218);  // value 63: one pixel beyond the line
    EXPECT_EQ(knobCentre(36), 185);
    EXPECT_EQ(pixel(221, 28), 80);
    EXPECT_EQ(pixel(147, 20 - 1), 80);  // marker on red
    EXPECT_EQ(pixel(147, 20), 0);

    r = edit(80, Keys{K_DOWN, K_DOWN, K_DOWN});
    EXPECT_EQ(pixel(147, 36 - 1), 80);  // marker on blue, stays there
    EXPECT_EQ(pixel(147, 20 - 1), 0);
}

TEST_F(ColourEditorTest, EditingColourZeroDrawsSlidersInColour15) {
    setDacEntry(0, 5, 6, 7);
    edit(0, Keys{});
    EXPECT_EQ(pixel(160, 20), 15);
    EXPECT_EQ(pixel(147, 19), 0);  // marker in colour 0
    EXPECT_EQ(pixel(260, 20), 0);  // preview in colour 0
}

TEST_F(ColourEditorTest, OtherCommandsDoNothing) {
    setDacEntry(80, 1, 2, 3);
    captureSnapshot();
    edit(80, Keys{K_F5, biosKey('w'), biosKey('g'), K_F9, biosKey('x'), K_ENTER});
    EXPECT_EQ(dacEntry(80), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(editorState.wrapMode, 0);
    EXPECT_EQ(editorState.gradientStage, 1);
}

TEST_F(ColourEditorTest, F9AfterTwoRunsBringsBackThePaletteOfTheLaterRun) {
    setDacEntry(10, 0, 0, 0);
    setDacEntry(20, 0, 0, 0);
    edit(10, Keys{K_RIGHT, K_ENTER});
    edit(20, Keys{K_RIGHT, K_RIGHT, K_ENTER});
    restoreSnapshot();
    EXPECT_EQ(dacEntry(10), (std::array<uint8_t, 3>{1, 0, 0}));  // the change to 10 stays
    EXPECT_EQ(dacEntry(20), (std::array<uint8_t, 3>{0, 0, 0}));
}
