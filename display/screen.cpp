#include "display/screen.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "palette/palette.h"
#include "display/default_palette.h"
#include "display/font.h"
#include "errors/fatal_error.h"

ScreenState screenState;

namespace {

// For each glyph row byte, its eight pixels from the left: 0xFF where the
// bit is set (bit 7 the leftmost), 0 elsewhere.
struct GlyphRowMasks {
    uint8_t bytes[256][8];
    constexpr GlyphRowMasks() : bytes{} {
        for (int value = 0; value < 256; ++value)
            for (int bit = 0; bit < 8; ++bit) bytes[value][bit] = (value & (0x80 >> bit)) ? 0xFF : 0;
    }
    constexpr const uint8_t* operator[](uint8_t value) const { return bytes[value]; }
};
constexpr GlyphRowMasks GLYPH_ROW_MASKS;

void scrollTextWindow() {
    constexpr int ROW_BYTES = 8 * SCREEN_WIDTH;
    std::memmove(screenState.pixels, screenState.pixels + ROW_BYTES,
                 static_cast<size_t>(ROW_BYTES) * (TEXT_WINDOW_ROWS - 1));
    std::memset(screenState.pixels + ROW_BYTES * (TEXT_WINDOW_ROWS - 1), 0, ROW_BYTES);
}

void resetTextCursor() {
    screenState.textRow = 1;
    screenState.textColumn = 1;
}

void printItem(const std::string& text) {
    const size_t length = text.size();
    if (screenState.textColumn > 1 && length > static_cast<size_t>(41 - screenState.textColumn))
        newLine();
    for (char c : text) drawCharacter(static_cast<uint8_t>(c));
}

}  // namespace

void drawCharacter(uint8_t code) {
    if (screenState.textColumn > TEXT_COLUMNS) newLine();
    const int x0 = 8 * (screenState.textColumn - 1);
    const int y0 = 8 * (screenState.textRow - 1);
    const uint8_t* glyph = FONT_8X8[code];
    // Eight pixels at a time: the row's mask picks the colour byte by byte,
    // the same in either byte order.
    const uint64_t color = screenState.textColor * UINT64_C(0x0101010101010101);
    for (int row = 0; row < 8; ++row) {
        uint64_t mask;
        std::memcpy(&mask, GLYPH_ROW_MASKS[glyph[row]], sizeof mask);
        const uint64_t pixels = mask & color;
        std::memcpy(screenState.pixels + (y0 + row) * SCREEN_WIDTH + x0, &pixels, sizeof pixels);
    }
    ++screenState.textColumn;
}

void newLine() {
    screenState.textColumn = 1;
    if (screenState.textRow < TEXT_WINDOW_ROWS) {
        ++screenState.textRow;
    } else {
        scrollTextWindow();
        screenState.textRow = TEXT_WINDOW_ROWS;
    }
}

void setGraphicsMode() {
    std::memset(screenState.pixels, 0, sizeof screenState.pixels);
    setDacWriteIndex(0);
    for (const auto& entry : DEFAULT_VGA_PALETTE)
        for (uint8_t component : entry) writeDacData(component);
    resetTextCursor();
    screenState.textColor = 15;
    screenState.graphicsMode = true;
}

void clearScreen() {
    std::memset(screenState.pixels, 0, sizeof screenState.pixels);
    resetTextCursor();
}

void locateText(int16_t row, int16_t column) {
    if (row < 1 || row > TEXT_ROWS || column < 1 || column > TEXT_COLUMNS) fatalError(ERR_ILLEGAL_FUNCTION_CALL);
    screenState.textRow = static_cast<uint8_t>(row);
    screenState.textColumn = static_cast<uint8_t>(column);
}

void setTextColor(int16_t color) {
    if (color < 0 || color > 255) fatalError(ERR_ILLEGAL_FUNCTION_CALL);
    screenState.textColor = static_cast<uint8_t>(color);
}

void printText(const std::string& text, bool endLine) {
    if (!text.empty()) printItem(text);
    if (endLine) newLine();
}

std::string formatNumber(int16_t value) {
    std::string text = value < 0 ? "-" : " ";
    text += std::to_string(std::abs(static_cast<int>(value)));
    return text + ' ';
}

std::string formatNumber(float value) {
    if (value == 0.0f) return " 0 ";
    // Round to 7 significant digits first; a whole result prints like an integer.
    char digits[48];
    std::snprintf(digits, sizeof digits, "%.7g", static_cast<double>(std::fabs(value)));
    std::string body = digits;
    if (body.compare(0, 2, "0.") == 0) body.erase(0, 1);  // no leading zero before the dot
    return (std::signbit(value) ? "-" : " ") + body + ' ';
}

void printNumber(int16_t value, bool endLine) { printText(formatNumber(value), endLine); }

void printNumber(float value, bool endLine) { printText(formatNumber(value), endLine); }

void resetScreenState() { screenState = ScreenState{}; }
