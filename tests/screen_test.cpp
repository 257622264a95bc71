#include <cstring>

#include "programend/program_end.h"
#include "display/screen.h"
#include "test_support.h"

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        setGraphicsMode();
    }
};

TEST_F(ScreenTest, NumberFormat) {
    struct IntCase { int16_t value; const char* text; };
    for (IntCase c : {IntCase{0, " 0 "}, {255, " 255 "}, {-3, "-3 "}, {-5, "-5 "}, {-32768, "-32768 "}, {32767, " 32767 "}})
        EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
    struct FloatCase { float value; const char* text; };
    for (FloatCase c : {FloatCase{63.0f, " 63 "}, {0.0f, " 0 "}, {12.5f, " 12.5 "}, {0.5f, " .5 "}, {-0.25f, "-.25 "},
                        {1234567.0f, " 1234567 "}, {1.0f / 3.0f, " .3333333 "}, {-2.0f, "-2 "}})
        EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

TEST_F(ScreenTest, ItemThatFillsTheRowToColumn40LeavesExactlyOneNewLine) {
    locateText(2, 20);
    printText("Color number: ", false);
    printNumber(int16_t{255}, false);
    printText(" ", true);
    EXPECT_EQ(screenText(2, 20, 20), "Color number:  255  ");
    EXPECT_EQ(screenState.textRow, 3);
    EXPECT_EQ(screenState.textColumn, 1);
}

TEST_F(ScreenTest, PrintRules) {
    locateText(5, 18);
    printText(std::string(22, 'x'), false);
    EXPECT_EQ(screenState.textColumn, 40);  // ended in column 39
    newLine();
    EXPECT_EQ(screenState.textRow, 6);
    EXPECT_EQ(screenState.textColumn, 1);

    locateText(8, 1);
    printText(std::string(40, 'a') + "b", false);  // 41 characters from column 1
    EXPECT_EQ(screenText(9, 1, 1), "b");
    EXPECT_EQ(screenState.textColumn, 2);

    locateText(11, 35);
    printText("toolong", false);  // does not fit in columns 35..40: starts on the next row
    EXPECT_EQ(screenText(11, 35, 6), "      ");
    EXPECT_EQ(screenText(12, 1, 7), "toolong");

    locateText(14, 39);
    printText("ab", false);  // fits exactly: the full-row state, no new line yet
    EXPECT_EQ(screenState.textRow, 14);
    EXPECT_EQ(screenState.textColumn, 41);
    printText("c", false);  // the next character first moves to a new line
    EXPECT_EQ(screenText(15, 1, 1), "c");

    locateText(16, 5);
    printText("", false);  // an empty text changes nothing
    EXPECT_EQ(screenState.textColumn, 5);
}

TEST_F(ScreenTest, NewLineOnRow24ScrollsTheWindowButNotRow25) {
    locateText(1, 1);
    printText("top", false);
    locateText(2, 1);
    printText("second", false);
    locateText(25, 1);
    printText("bottom", false);
    locateText(24, 1);
    printText("last", true);
    EXPECT_EQ(screenText(1, 1, 6), "second");
    EXPECT_EQ(screenText(23, 1, 4), "last");
    EXPECT_EQ(screenText(24, 1, 4), "    ");
    EXPECT_EQ(screenText(25, 1, 6), "bottom");
    EXPECT_EQ(screenState.textRow, 24);
}

TEST_F(ScreenTest, CharacterReplacesTheWholeCell) {
    std::memset(screenState.pixels, 77, sizeof screenState.pixels);
    locateText(3, 3);
    printText("A", false);
    EXPECT_EQ(screenText(3, 3, 1), "A");
    EXPECT_EQ(cellColor(3, 3), 15);  // every other pixel of the cell is 0
    EXPECT_EQ(pixel(8 * 3, 16), 77);  // the next cell is untouched
}

TEST_F(ScreenTest, GraphicsModeLoadsTheDefaultPalette) {
    EXPECT_EQ(dacEntry(54), (std::array<uint8_t, 3>{0, 31, 63}));
    EXPECT_EQ(dacEntry(15), (std::array<uint8_t, 3>{63, 63, 63}));
    EXPECT_EQ(dacEntry(6), (std::array<uint8_t, 3>{42, 21, 0}));
    EXPECT_EQ(dacEntry(23), (std::array<uint8_t, 3>{24, 24, 24}));
    EXPECT_EQ(dacEntry(32), (std::array<uint8_t, 3>{0, 0, 63}));
    EXPECT_EQ(dacEntry(44), (std::array<uint8_t, 3>{63, 63, 0}));
    EXPECT_EQ(dacEntry(104), (std::array<uint8_t, 3>{0, 0, 28}));
    EXPECT_EQ(dacEntry(247), (std::array<uint8_t, 3>{11, 12, 16}));
    EXPECT_EQ(dacEntry(248), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(screenState.textColor, 15);
}

TEST_F(ScreenTest, LocateAndColourBounds) {
    struct Case { int16_t row, column; bool fails; };
    for (Case c : {Case{0, 1, true}, {26, 1, true}, {1, 41, true}, {1, 0, true}, {25, 40, false}, {1, 1, false}}) {
        const RunResult r = runWithKeys(Keys{biosKey('x')}, [&] { locateText(c.row, c.column); });
        EXPECT_EQ(r.returned, !c.fails) << c.row << "," << c.column;
        if (c.fails) {
            EXPECT_EQ(r.status, ERR_ILLEGAL_FUNCTION_CALL);
        }
    }
    EXPECT_EQ(runWithKeys(Keys{biosKey('x')}, [] { setTextColor(256); }).status, ERR_ILLEGAL_FUNCTION_CALL);
    EXPECT_TRUE(runWithKeys(Keys{}, [] { setTextColor(255); }).returned);
}

TEST_F(ScreenTest, FatalErrorShowsTheMessageWaitsForAKeyAndExitsWithTheCode) {
    locateText(5, 10);
    pushKey(biosKey('a'));  // typed ahead: discarded, so it cannot answer the wait
    pushKey(biosKey('b'));
    const RunResult r = runWithKeys(Keys{biosKey('z')}, [] { fatalError(ERR_FILE_NOT_FOUND); });
    EXPECT_EQ(r.why, ProgramExit::ENDED);
    EXPECT_EQ(r.status, ERR_FILE_NOT_FOUND);
    EXPECT_EQ(headlessKeysLeft(), 0u);
    EXPECT_GT(headlessPauses(), 0);
    const std::string line = screenText(6, 1, 40) + screenText(7, 1, 14);
    EXPECT_EQ(line.substr(0, 45), "File not found in module DACPAL   at address ");
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(line[45])) && line[49] == ':') << line;
    EXPECT_EQ(screenText(8, 1, 40), std::string(40, ' '));
    EXPECT_EQ(screenText(9, 1, 31), "Hit any key to return to system");
}

TEST_F(ScreenTest, FatalErrorWaitsWhenNoKeyComes) {
    const RunResult r = runWithKeys(Keys{}, [] { fatalError(ERR_OVERFLOW); });
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
}

TEST_F(ScreenTest, EndProgramExitsWithStatusZero) {
    const RunResult r = runWithKeys(Keys{}, [] { endProgram(); });
    EXPECT_EQ(r.why, ProgramExit::ENDED);
    EXPECT_EQ(r.status, 0);
}
