// Random keys through the whole program, from the editor screen on.  After
// every key the cursor and the grid must be consistent and the colour
// editor's working values whole numbers in 0..63.  DACPAL_SOAK_KEYS sets the
// number of keys (`make soak` runs a million).
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "shell/main_loop.h"
#include "test_support.h"

namespace {

// What the program was last seen doing, from the keys it was given: the soak
// never sends Esc where it would end the program.
struct KeyModel {
    bool colourEditorOpen = false;
    bool saveMessageShown = false;
};

struct Weighted {
    BiosKey key;
    int weight;
};

BiosKey pick(std::mt19937& random, std::initializer_list<Weighted> choices) {
    int total = 0;
    for (const Weighted& c : choices) total += c.weight;
    int r = static_cast<int>(random() % static_cast<unsigned>(total));
    for (const Weighted& c : choices) {
        if (r < c.weight) return c.key;
        r -= c.weight;
    }
    return choices.begin()->key;
}

const BiosKey K_COMMA = biosKey(','), K_PERIOD = biosKey('.'), K_W = biosKey('w'), K_G = biosKey('g');

BiosKey nextKey(std::mt19937& random, KeyModel& model) {
    if (model.saveMessageShown) {
        model.saveMessageShown = false;
        return pick(random, {{biosKey(' '), 1}, {K_RIGHT, 1}, {K_ENTER, 1}, {biosKey('q'), 1}});
    }
    if (model.colourEditorOpen) {
        const BiosKey key = pick(random, {{K_UP, 10}, {K_DOWN, 10}, {K_LEFT, 20}, {K_RIGHT, 20}, {K_COMMA, 10},
                                          {K_PERIOD, 10}, {K_ENTER, 6}, {K_ESC, 4}, {K_F5, 1}, {K_W, 1}, {K_G, 1}});
        if (key == K_ENTER || key == K_ESC) model.colourEditorOpen = false;
        return key;
    }
    if (editorState.gradientActive == 1) {
        const BiosKey key = pick(random, {{K_UP, 10}, {K_DOWN, 10}, {K_LEFT, 10}, {K_RIGHT, 10}, {K_W, 3},
                                          {K_ENTER, 10}, {K_ESC, 1}, {K_F5, 1}, {K_F9, 1}, {K_G, 1}});
        if (key == K_ENTER) model.colourEditorOpen = true;
        return key;
    }
    const BiosKey key = pick(random, {{K_UP, 150}, {K_DOWN, 150}, {K_LEFT, 150}, {K_RIGHT, 150}, {K_W, 25},
                                      {K_ENTER, 40}, {K_G, 20}, {K_F9, 15}, {K_F5, 2}, {biosKey('x'), 5},
                                      {K_TAB, 5}, {K_COMMA, 5}});
    if (key == K_ENTER) model.colourEditorOpen = true;
    if (key == K_F5) model.saveMessageShown = true;
    return key;
}

bool wholeIn0To63(float v) { return v >= 0 && v <= 63 && std::floor(v) == v; }

// An empty string when everything holds, else what does not.
std::string checkEditor() {
    const EditorState& s = editorState;
    std::ostringstream problem;
    if (s.cursorX < 1 || s.cursorX > 121 || (s.cursorX - 1) % 8 != 0 || s.cursorY < 1 || s.cursorY > 121 ||
        (s.cursorY - 1) % 8 != 0 || s.currentColor != 16 * ((s.cursorY - 1) / 8) + (s.cursorX - 1) / 8) {
        problem << "cursor (" << s.cursorX << ", " << s.cursorY << ") with currentColor " << s.currentColor;
        return problem.str();
    }
    if (!wholeIn0To63(s.workRed) || !wholeIn0To63(s.workGreen) || !wholeIn0To63(s.workBlue)) {
        problem << "working values " << s.workRed << ", " << s.workGreen << ", " << s.workBlue;
        return problem.str();
    }
    for (int index = 0; index < 256; ++index) {
        const int left = 1 + 8 * (index % 16), top = 1 + 8 * (index / 16);
        for (int j = 0; j < 8; ++j) {
            const uint8_t* row = screenState.pixels + (top + j) * SCREEN_WIDTH + left;
            for (int i = 0; i < 8; ++i) {
                const bool frame = index == s.currentColor && (i == 0 || i == 7 || j == 0 || j == 7);
                const int want = frame ? 15 : index;
                if (row[i] != want) {
                    problem << "swatch " << index << " pixel (" << left + i << ", " << top + j << ") is "
                            << int(row[i]) << ", not " << want;
                    return problem.str();
                }
            }
        }
    }
    return {};
}

long soakKeys() {
    const char* text = std::getenv("DACPAL_SOAK_KEYS");
    return text ? std::atol(text) : 20000;
}

class SoakTest : public TempDirTest {};

TEST_F(SoakTest, RandomKeysKeepCursorGridAndWorkingValuesConsistent) {
    std::filesystem::copy_file(std::string(DACPAL_SOURCE_DIR) + "/data/title.lcd", dir + "/title.lcd");
    const long total = soakKeys();
    std::mt19937 random(20261222);
    KeyModel model;
    long sent = 0, inColourEditor = 0, inGradient = 0;
    std::string problem;
    headlessSetKeySource([&](BiosKey& key) {
        if (sent >= total || !problem.empty()) return false;
        problem = checkEditor();
        if (!problem.empty()) return false;
        inColourEditor += model.colourEditorOpen;
        inGradient += editorState.gradientActive == 1 && !model.colourEditorOpen;
        key = nextKey(random, model);
        ++sent;
        return true;
    });
    Keys start{K_ENTER};
    start.type("soak").press(K_ENTER).press(biosKey(' '));  // a new palette: the editor screen
    const RunResult r = runWithKeys(start, [] { runProgram(); });
    EXPECT_EQ(problem, "") << "after " << sent << " random keys";
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED) << "the program ended with status " << r.status << " after "
                                                   << sent << " random keys";
    EXPECT_EQ(sent, total);
    EXPECT_EQ(checkEditor(), "");
    std::printf("soak: %ld random keys, %ld in the colour editor, %ld in the gradient tool\n", sent, inColourEditor,
                inGradient);
}

}  // namespace
