#pragma once
#include <cstdint>
#include <string>

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int TEXT_COLUMNS = 40;
constexpr int TEXT_ROWS = 25;
constexpr int TEXT_WINDOW_ROWS = 24;  // rows 1..24 scroll; row 25 never does
// The editor screen's status panel begins at this column of pixels; left of
// it, the swatch grid in its frame (a picture window may lie over that).
constexpr int PANEL_LEFT = 130;

struct ScreenState {
    uint8_t pixels[SCREEN_WIDTH * SCREEN_HEIGHT];  // (x, y) is pixels[y * 320 + x]
    uint8_t textRow;     // 1..25
    uint8_t textColumn;  // 1..41; 41: the row is full, the next character starts a new line
    uint8_t textColor;
    bool graphicsMode;
};
extern ScreenState screenState;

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

// Clears the screen record to its state before setGraphicsMode (test set-up).
void resetScreenState();
