#include "input/keyboard.h"
#include "input/key_commands.h"
#include "input/line_input.h"
#include "errors/fatal_error.h"
#include "test_support.h"

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        setGraphicsMode();
    }
    // Types keys into inputLine started at (row, column); returns the item.
    std::string input(const Keys& keys, int row = 12, int column = 23, RunResult* result = nullptr) {
        std::string target = "unchanged";
        locateText(static_cast<int16_t>(row), static_cast<int16_t>(column));
        const RunResult r = runWithKeys(keys, [&] { inputLine(target); });
        if (result) *result = r;
        else EXPECT_TRUE(r.returned);
        return target;
    }
};

TEST_F(KeyboardTest, PollKeyNeverWaitsAndKeepsTheOrder) {
    RunResult r = runWithKeys(Keys{}, [] { EXPECT_EQ(pollKey(), ""); });
    EXPECT_TRUE(r.returned);
    pushKey(extendedKey(SCAN_F5));
    pushKey(biosKey('w'));
    pushKey(biosKey(13));
    EXPECT_EQ(pollKey(), std::string("\0?", 2));
    EXPECT_EQ(pollKey(), "w");
    EXPECT_EQ(pollKey(), "\r");
    EXPECT_EQ(pollKey(), "");
}

TEST_F(KeyboardTest, KeyCommandTable) {
    struct Case { BiosKey key; KeyCommand command; };
    const Case cases[] = {
        {K_UP, CMD_UP}, {K_DOWN, CMD_DOWN}, {K_LEFT, CMD_LEFT}, {K_RIGHT, CMD_RIGHT},
        {K_ENTER, CMD_ENTER}, {biosKey(13), CMD_ENTER}, {K_ESC, CMD_ESCAPE}, {K_F5, CMD_F5},
        {biosKey('w'), CMD_W}, {biosKey('g'), CMD_G}, {biosKey(','), CMD_COMMA}, {biosKey('.'), CMD_PERIOD},
        {K_F9, CMD_F9}, {biosKey(0xE0, SCAN_UP), CMD_UP},
        {biosKey('W'), CMD_NONE}, {biosKey('G'), CMD_NONE}, {biosKey('x'), CMD_NONE}, {biosKey('5'), CMD_NONE},
        {biosKey(' '), CMD_NONE}, {extendedKey(SCAN_F1), CMD_NONE}, {extendedKey(SCAN_F10), CMD_NONE},
        {K_HOME, CMD_NONE}, {K_END, CMD_NONE}, {extendedKey(SCAN_PAGE_UP), CMD_NONE}, {K_INS, CMD_NONE},
        {K_DEL, CMD_NONE}, {biosKey('H'), CMD_NONE},
    };
    for (const Case& c : cases) {
        pushKey(c.key);
        EXPECT_EQ(readKeyCommand(), c.command) << std::hex << c.key;
        EXPECT_FALSE(keyWaiting()) << "the key is consumed";
    }
}

TEST_F(KeyboardTest, LineInputItems) {
    struct Case { Keys keys; std::string item; };
    const Case cases[] = {
        {Keys().type("  abc  ").press(K_ENTER), "abc"},
        {Keys().type("\"a,b\"").press(K_ENTER), "a,b"},
        {Keys().type("  \" x \"  ").press(K_ENTER), " x "},
        {Keys().type("\"open").press(K_ENTER), "open"},
        {Keys{K_ENTER}, ""},
        {Keys().type("c:\\pal\\blue").press(K_ENTER), "c:\\pal\\blue"},
    };
    for (const Case& c : cases) EXPECT_EQ(input(c.keys), c.item);
}

TEST_F(KeyboardTest, LineInputEditingKeys) {
    struct Case { const char* what; Keys keys; std::string item; };
    const Case cases[] = {
        {"overwrite", Keys().type("abc").press(K_LEFT, 2).type("X").press(K_ENTER), "aXc"},
        {"insert", Keys().type("abc").press(K_LEFT, 2).press(K_INS).type("XY").press(K_ENTER), "aXYbc"},
        {"backspace", Keys().type("abc").press(K_BACKSPACE).press(K_ENTER), "ab"},
        {"backspace at start", Keys().type("abc").press(K_HOME).press(K_BACKSPACE).press(K_ENTER), "bc"},
        {"delete", Keys().type("abc").press(K_HOME).press(K_DEL).press(K_ENTER), "bc"},
        {"home end", Keys().type("bc").press(K_HOME).press(K_INS).type("a").press(K_END).type("d").press(K_ENTER),
         "abcd"},
        {"right adds blanks", Keys().type("ab").press(K_RIGHT, 2).type("c").press(K_ENTER), "ab  c"},
        {"ctrl end", Keys().type("abcdef").press(K_LEFT, 3).press(K_CTRL_END).press(K_ENTER), "abc"},
        {"esc clears", Keys().type("abc").press(K_ESC).type("z").press(K_ENTER), "z"},
        {"tab", Keys().type("ab").press(K_TAB).type("c").press(K_ENTER), "ab      c"},
        {"tab on a stop", Keys().type("abcdefgh").press(K_TAB).type("i").press(K_ENTER), "abcdefgh        i"},
        {"word left", Keys().type("one two three").press(K_CTRL_LEFT).type("X").press(K_ENTER), "one two Xhree"},
        {"word right", Keys().type("one two").press(K_HOME).press(K_CTRL_RIGHT).type("X").press(K_ENTER),
         "one Xwo"},
        {"unused keys", Keys().type("ab").press(K_UP).press(K_F5).type("c").press(K_ENTER), "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(input(c.keys), c.item) << c.what;
}

TEST_F(KeyboardTest, LineInputWrapsAtColumn40AndEnterGoesBelowTheInsertionPoint) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz";  // 18 cells on row 12, 8 on row 13
    EXPECT_EQ(input(Keys().type(text).press(K_ENTER)), text);
    EXPECT_EQ(screenText(12, 23, 18), text.substr(0, 18));
    EXPECT_EQ(screenText(13, 1, 8), text.substr(18));
    EXPECT_EQ(screenState.textRow, 14);
    EXPECT_EQ(screenState.textColumn, 1);
}

TEST_F(KeyboardTest, DeletingRedrawsAndBlanksTheFreedCell) {
    input(Keys().type("abcd").press(K_HOME).press(K_DEL).press(K_ENTER), 5, 1);
    EXPECT_EQ(screenText(5, 1, 5), "bcd  ");
}

TEST_F(KeyboardTest, TheInsertionPointIsMarkedWhileWaiting) {
    RunResult r;
    input(typed("ab"), 3, 1, &r);  // the keys run out while the input waits
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
    EXPECT_EQ(cellColor(3, 3), 15);
    for (int y = 16; y < 24; ++y)
        for (int x = 16; x < 24; ++x) EXPECT_EQ(pixel(x, y), 15);  // the whole cell in overwrite mode

    resetProgramState();
    setGraphicsMode();
    input(Keys().type("ab").press(K_INS), 3, 1, &r);
    for (int x = 16; x < 24; ++x) {
        EXPECT_EQ(pixel(x, 16 + 3), 0);   // upper rows clear
        EXPECT_EQ(pixel(x, 16 + 4), 15);  // lower four rows marked
    }
}

TEST_F(KeyboardTest, MarkIsGoneAfterEnter) {
    input(typed("ab").press(K_ENTER), 3, 1);
    EXPECT_EQ(screenText(3, 1, 3), "ab ");
}

TEST_F(KeyboardTest, MoreThanOneItemIsRedoneFromStart) {
    EXPECT_EQ(input(typed("a,b").press(K_ENTER).type("xyz").press(K_ENTER), 12, 23), "xyz");
    EXPECT_EQ(screenText(12, 23, 3), "a,b");  // the first attempt stays
    EXPECT_EQ(screenText(13, 1, 40), std::string(40, ' '));
    EXPECT_EQ(screenText(14, 1, 15), "Redo from start");
    EXPECT_EQ(screenText(15, 1, 3), "xyz");
    EXPECT_EQ(input(typed("\"a\" b").press(K_ENTER).type("ok").press(K_ENTER)), "ok");
}

TEST_F(KeyboardTest, The256thCharacterIsRefusedWithABeep) {
    const std::string item = input(Keys().type(std::string(256, 'k')).press(K_RIGHT).press(K_ENTER), 1, 1);
    EXPECT_EQ(item, std::string(255, 'k'));
    EXPECT_EQ(headlessBeeps(), 2);  // the 256th character and the blank Right would add
}

TEST_F(KeyboardTest, CtrlCAndCtrlBreakEndTheProgram) {
    for (BiosKey breakKey : {K_CTRL_C, KEY_CTRL_BREAK}) {
        resetProgramState();
        setGraphicsMode();
        RunResult r;
        input(Keys().type("ab").press(breakKey).type("q"), 4, 1, &r);
        EXPECT_EQ(r.why, ProgramExit::ENDED);
        EXPECT_EQ(r.status, EXIT_BREAK);
        EXPECT_EQ(screenText(4, 1, 9), "ab*Break*");
        EXPECT_EQ(screenText(5, 1, 31), "Hit any key to return to system");
    }
}
