#pragma once
// Helpers for driving the program headless and reading back what a user sees.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "platform/dac_ports.h"
#include "hosts/headless/headless_host.h"
#include "tests/support/program_run.h"
#include "input/keyboard.h"
#include "display/screen.h"
#include "shell/command_line.h"

// Keys as a user types them.
constexpr BiosKey K_ENTER = biosKey(13, 0x1C);
constexpr BiosKey K_ESC = biosKey(27, 0x01);
constexpr BiosKey K_BACKSPACE = biosKey(8, 0x0E);
constexpr BiosKey K_TAB = biosKey(9, 0x0F);
constexpr BiosKey K_CTRL_C = biosKey(3, 0x2E);
constexpr BiosKey K_UP = extendedKey(SCAN_UP);
constexpr BiosKey K_DOWN = extendedKey(SCAN_DOWN);
constexpr BiosKey K_LEFT = extendedKey(SCAN_LEFT);
constexpr BiosKey K_RIGHT = extendedKey(SCAN_RIGHT);
constexpr BiosKey K_HOME = extendedKey(SCAN_HOME);
constexpr BiosKey K_END = extendedKey(SCAN_END);
constexpr BiosKey K_INS = extendedKey(SCAN_INSERT);
constexpr BiosKey K_DEL = extendedKey(SCAN_DELETE);
constexpr BiosKey K_CTRL_LEFT = extendedKey(SCAN_CTRL_LEFT);
constexpr BiosKey K_CTRL_RIGHT = extendedKey(SCAN_CTRL_RIGHT);
constexpr BiosKey K_CTRL_END = extendedKey(SCAN_CTRL_END);
constexpr BiosKey K_F5 = extendedKey(SCAN_F5);
constexpr BiosKey K_F9 = extendedKey(SCAN_F9);

// A key list built from pieces: typed text and single keys.
struct Keys {
    std::vector<BiosKey> list;
    Keys() = default;
    Keys(std::initializer_list<BiosKey> keys) : list(keys) {}
    Keys& type(const std::string& text);
    Keys& press(BiosKey key, int times = 1);
    Keys& operator+=(const Keys& more);
};
Keys typed(const std::string& text);

// Runs fn with the keys scripted; returns how the run ended (a run that
// returns by itself reports status 0 and why ENDED with returned = true).
inline RunResult runWithKeys(const Keys& keys, const std::function<void()>& fn) {
    return runWithKeys(keys.list, fn);
}

// The text in row r from column c, n cells, read back from the pixels by
// matching glyphs; a cell that matches no glyph reads as '?'.
std::string screenText(int row, int column, int count);
// Every non-zero pixel colour of a cell (its text colour), or -1 for none.
int cellColor(int row, int column);

uint8_t pixel(int x, int y);
std::array<uint8_t, 3> dacEntry(int index);
void setDacEntry(int index, uint8_t r, uint8_t g, uint8_t b);

// A fresh temporary directory that becomes the working directory for the
// test and is removed afterwards, with stateDir (XDG_STATE_HOME, not made
// until something is kept there) beside it, and XDG_RUNTIME_DIR in it
// (stateDir/run, not made).
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir;
    std::string stateDir;
    std::string oldCwd;
    std::optional<std::string> oldRuntimeDir;
    std::string readFile(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& bytes) const;
    bool exists(const std::string& name) const;
    std::vector<std::string> listDir() const;
};

std::string defaultPaletteFileText();

// What run writes on standard error, with the program's error line on for
// it; the text goes through a file beside dir.
std::string stderrOf(const std::string& dir, const std::function<void()>& run);

// readCommandLine on "dacpal" followed by these arguments.
int readArguments(std::vector<std::string> args, ProgramOptions& options);
