#pragma once
#include <cstdint>
#include <source_location>
#include <string>

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int TEXT_COLUMNS = 40;
constexpr int TEXT_ROWS = 25;
constexpr int TEXT_WINDOW_ROWS = 24;  // rows 1..24 scroll; row 25 never does

struct ScreenState {
    uint8_t pixels[SCREEN_WIDTH * SCREEN_HEIGHT];  // (x, y) is pixels[y * 320 + x]
    uint8_t textRow;     // 1..25
    uint8_t textColumn;  // 1..41; 41: the row is full, the next character starts a new line
    uint8_t textColor;
    bool graphicsMode;
};
extern ScreenState screenState;

// Mode 13h's power-on palette, entry by entry (red, green, blue, 0..63).
extern const uint8_t (&DEFAULT_VGA_PALETTE)[256][3];

enum RuntimeErrorCode : int16_t {
    ERR_ILLEGAL_FUNCTION_CALL = 5,
    ERR_OVERFLOW = 6,
    ERR_OUT_OF_MEMORY = 7,
    ERR_TYPE_MISMATCH = 13,
    ERR_OUT_OF_STRING_SPACE = 14,
    ERR_BAD_FILE_NAME_OR_NUMBER = 52,
    ERR_FILE_NOT_FOUND = 53,
    ERR_BAD_FILE_MODE = 54,
    ERR_FILE_ALREADY_OPEN = 55,
    ERR_DISK_FULL = 61,
    ERR_INPUT_PAST_END = 62,
    ERR_BAD_FILE_NAME = 64,
    ERR_TOO_MANY_FILES = 67,
    ERR_DEVICE_UNAVAILABLE = 68,
    ERR_PERMISSION_DENIED = 70,
    ERR_PATH_FILE_ACCESS = 75,
    ERR_PATH_NOT_FOUND = 76,
};

// The message a fatal error shows, or "Unprintable error" for an unknown code.
const char* errorMessage(RuntimeErrorCode code);

// Exit status after Ctrl+C or Ctrl+Break in the line input, as a shell
// reports an interrupted command.
constexpr int EXIT_BREAK = 130;

void setGraphicsMode();
void clearScreen();
void locateText(int16_t row, int16_t column);
void setTextColor(int16_t color);
void printText(const std::string& text, bool newLine);
void printNumber(int16_t value, bool newLine);
void printNumber(float value, bool newLine);

// The characters printNumber shows, trailing blank included.
std::string formatNumber(int16_t value);
std::string formatNumber(float value);

// Draws one character at the text cursor and steps right (used by the line
// input's echo too).
void drawCharacter(uint8_t code);
void newLine();

[[noreturn]] void endProgram();

// Shows "<message> in module DACPAL   at address SSSS:OOOO", waits for a key
// and ends the process with the error's code as its exit status.  The
// address identifies the call site: a hash of its file and its line.
[[noreturn]] void fatalError(RuntimeErrorCode code,
                             std::source_location where = std::source_location::current());

// Ctrl+C or Ctrl+Break in the line input: "*Break*" at the cursor, then the
// ending of fatalError, with EXIT_BREAK.
[[noreturn]] void breakProgram();
