#include "editor/cursor.h"
#include "editor/gradient.h"
#include "editor/status_panel.h"
#include "editor/swatch_grid.h"
#include "palette/palette.h"
#include "display/default_palette.h"
#include "shell/main_loop.h"
#include "test_support.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

// The values fillGradient writes for one component.
std::vector<int> fillOne(int16_t start, int16_t end, int16_t count) {
    resetProgramState();
    setDacEntry(count, static_cast<uint8_t>(end), 0, 0);
    fillGradient(0, count, start, 0, 0, end, 0, 0);
    std::vector<int> values;
    for (int k = 0; k < count; ++k) values.push_back(vgaDac.rgb[k][0]);
    return values;
}

}  // namespace

TEST(FillGradient, WorkedExampleInSinglePrecision) {
    resetProgramState();
    setDacEntry(15, 9, 9, 9);
    setDacEntry(22, 0, 11, 63);
    fillGradient(16, 22, 2, 1, 0, 0, 11, 63);
    const Rgb expected[] = {{2, 1, 0}, {1, 2, 10}, {1, 4, 21}, {0, 5, 31}, {0, 7, 42}, {0, 9, 52}};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(dacEntry(16 + k), expected[k]) << "entry " << 16 + k;
    // Entry 19 is (0, 5, 31) only because the accumulators stay single precision:
    // in double, or rounded to nearest, it would be (1, 6, 31).
    EXPECT_EQ(dacEntry(22), (Rgb{0, 11, 63}));  // not written
    EXPECT_EQ(dacEntry(15), (Rgb{9, 9, 9}));
}

TEST(FillGradient, SingleComponentCases) {
    EXPECT_EQ(fillOne(0, 63, 3), (std::vector<int>{0, 21, 42}));
    EXPECT_EQ(fillOne(0, 10, 3), (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(fillOne(63, 0, 4), (std::vector<int>{63, 47, 31, 15}));
    EXPECT_EQ(fillOne(5, 5, 7), (std::vector<int>(7, 5)));
    EXPECT_EQ(fillOne(9, 40, 1), (std::vector<int>{9}));
    const std::vector<int> long255 = fillOne(63, 0, 255);
    EXPECT_EQ(long255[0], 63);
    EXPECT_EQ(long255[1], 62);
    EXPECT_EQ(long255[2], 62);
    EXPECT_EQ(long255[85], 41);   // exact arithmetic: 42
    EXPECT_EQ(long255[170], 20);  // exact arithmetic: 21
    EXPECT_EQ(long255[254], 0);
}

class GradientTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        setGraphicsMode();
        editorState.paletteFileName = "x.pal";
        showEditorScreen();
    }
    RunResult gradient(const Keys& keys) {
        editorState.gradientActive = 1;
        return runWithKeys(keys, runGradient);
    }
    // Arrow keys from the current entry to index (no wrapping needed).
    static Keys moveTo(int from, int to) {
        Keys keys;
        const int dr = to / 16 - from / 16, dc = to % 16 - from % 16;
        keys.press(dr > 0 ? K_DOWN : K_UP, std::abs(dr));
        keys.press(dc > 0 ? K_RIGHT : K_LEFT, std::abs(dc));
        return keys;
    }
    // From entry 0: the start and the end chosen, each kept in the colour editor.
    static Keys chooseEnds(int start, int end) {
        Keys keys = moveTo(0, start);
        keys += Keys{K_ENTER, K_ENTER};
        keys += moveTo(start, end);
        keys += Keys{K_ENTER, K_ENTER};
        return keys;
    }
};

TEST_F(GradientTest, ChooseStartAndEndThenFill) {
    setDacEntry(16, 2, 1, 0);
    setDacEntry(22, 0, 11, 63);
    const Keys keys = chooseEnds(16, 22);
    const RunResult r = gradient(keys);
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(dacEntry(19), (Rgb{0, 5, 31}));
    EXPECT_EQ(dacEntry(21), (Rgb{0, 9, 52}));
    EXPECT_EQ(editorState.gradientActive, 0);
    EXPECT_EQ(editorState.gradientStage, 4);
    EXPECT_EQ(screenText(7, 37, 3), "Off");
    EXPECT_EQ(screenText(10, 18, 22), "Gradient status is off");
    EXPECT_EQ(screenText(12, 25, 3), " 7 ");  // the last step count stays
    EXPECT_EQ(screenText(8, 18, 22), std::string(22, ' '));

    // F9 now: the fill and the end's edit are undone, back to when the end's editor opened.
    restoreSnapshot();
    EXPECT_EQ(dacEntry(19), (Rgb{DEFAULT_VGA_PALETTE[19][0], DEFAULT_VGA_PALETTE[19][1], DEFAULT_VGA_PALETTE[19][2]}));
    EXPECT_EQ(dacEntry(16), (Rgb{2, 1, 0}));
}

TEST_F(GradientTest, TheStartPromptShowsWhileTheStartIsChosen) {
    const RunResult r = gradient(Keys{});
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
    EXPECT_EQ(screenText(10, 18, 22), "Select starting color.");
    EXPECT_EQ(screenText(7, 37, 3), "On ");
}

TEST_F(GradientTest, TheEndPromptAndTheStepCountShowWhileTheEndIsChosen) {
    setDacEntry(20, 1, 1, 1);
    Keys keys = moveTo(0, 20);
    keys += Keys{K_ENTER, K_ENTER};
    keys += moveTo(20, 10);
    gradient(keys);
    EXPECT_EQ(screenText(10, 18, 22), "Select ending color.  ");
    EXPECT_EQ(screenText(12, 25, 3), "-9 ");
    EXPECT_EQ(editorState.gradientStage, 2);
}

TEST_F(GradientTest, StepCountIsPrintedOverTheOldOne) {
    Keys keys{K_ENTER, K_ENTER};  // start at 0
    keys += moveTo(0, 244);       // count 245, five cells
    keys += Keys{biosKey('w'), K_DOWN};  // wraps to 4: count 5, three cells
    gradient(keys);
    EXPECT_EQ(editorState.currentColor, 4);
    EXPECT_EQ(screenText(12, 25, 5), " 5 5 ");  // the 5 and the blank of " 245 " stay behind
}

TEST_F(GradientTest, EndBeforeStartIsSwapped) {
    setDacEntry(200, 60, 0, 0);
    setDacEntry(40, 0, 0, 60);
    setDacEntry(199, 1, 2, 3);
    const Keys keys = chooseEnds(200, 40);
    gradient(keys);
    EXPECT_EQ(dacEntry(40), (Rgb{0, 0, 60}));
    EXPECT_EQ(dacEntry(200), (Rgb{60, 0, 0}));   // not written
    EXPECT_EQ(dacEntry(199)[0], 59);             // 60 * 159/160 rounded down
    EXPECT_EQ(dacEntry(120), (Rgb{30, 0, 30}));
}

TEST_F(GradientTest, EqualEndsFillNothingAndKeepTheStartsEdit) {
    const Rgb before = dacEntry(51);
    Keys keys = moveTo(0, 51);
    keys += Keys{K_ENTER, K_RIGHT, K_ENTER, K_ENTER, K_ENTER};  // start 51 with red + 1, end 51
    gradient(keys);
    EXPECT_EQ(dacEntry(51), (Rgb{static_cast<uint8_t>(before[0] + 1), before[1], before[2]}));
    EXPECT_EQ(dacEntry(52), (Rgb{DEFAULT_VGA_PALETTE[52][0], DEFAULT_VGA_PALETTE[52][1], DEFAULT_VGA_PALETTE[52][2]}));
}

TEST_F(GradientTest, AdjacentEndsRewriteTheStartAndChangeNoEntry) {
    const std::vector<uint8_t> dacBefore(&vgaDac.rgb[0][0], &vgaDac.rgb[0][0] + 768);
    Keys keys = moveTo(0, 60);
    keys += Keys{K_ENTER, K_ENTER, K_RIGHT, K_ENTER, K_ENTER};
    gradient(keys);
    EXPECT_TRUE(std::equal(dacBefore.begin(), dacBefore.end(), &vgaDac.rgb[0][0]));
}

TEST_F(GradientTest, FillAcrossGridRowsFollowsIndexOrder) {
    setDacEntry(14, 0, 0, 0);
    setDacEntry(18, 40, 40, 40);
    const Keys keys = chooseEnds(14, 18);
    gradient(keys);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(dacEntry(14 + k), (Rgb{uint8_t(10 * k), uint8_t(10 * k), uint8_t(10 * k)}));
    EXPECT_EQ(dacEntry(13), (Rgb{DEFAULT_VGA_PALETTE[13][0], DEFAULT_VGA_PALETTE[13][1], DEFAULT_VGA_PALETTE[13][2]}));
}

TEST_F(GradientTest, EscOnceTheStartIsChosenUndoesTheStartsEditAndEndsTheGradient) {
    const Rgb original = dacEntry(20);
    Keys keys = moveTo(0, 20);
    keys += Keys{K_ENTER, K_RIGHT, K_ENTER, K_ESC};
    const RunResult r = gradient(keys);
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(dacEntry(20), original);
    EXPECT_EQ(editorState.gradientActive, 0);
    EXPECT_EQ(editorState.gradientStage, 2);
    EXPECT_EQ(screenText(10, 18, 22), "Gradient status is off");
}

TEST_F(GradientTest, EscAfterTheEndsEditorWasLeftWithEscKeepsTheStartsEdit) {
    const Rgb original = dacEntry(20);
    Keys keys = moveTo(0, 20);
    keys += Keys{K_ENTER, K_RIGHT, K_ENTER, K_RIGHT, K_ENTER, K_RIGHT, K_ESC, K_ESC};
    gradient(keys);
    EXPECT_EQ(dacEntry(20), (Rgb{static_cast<uint8_t>(original[0] + 1), original[1], original[2]}));
    EXPECT_EQ(editorState.gradientStage, 2);
}

TEST_F(GradientTest, EscInsideTheStartsEditorPutsTheColourBackAndTheChoiceGoesOn) {
    const Rgb original = dacEntry(20);
    Keys keys = moveTo(0, 20);
    keys += Keys{K_ENTER, K_RIGHT, K_ESC};
    const RunResult r = gradient(keys);
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
    EXPECT_EQ(editorState.gradientStage, 0);
    EXPECT_EQ(dacEntry(20), original);
    EXPECT_EQ(screenText(10, 18, 22), "Select starting color.");
}

TEST_F(GradientTest, WTogglesWrapDuringTheChoice) {
    gradient(Keys{biosKey('w'), K_UP, K_ESC});
    EXPECT_EQ(editorState.wrapMode, 1);
    EXPECT_EQ(editorState.currentColor, 240);
}
