/*
 * Draws text into a 320 by 200 buffer of one byte a pixel, and ends the program. Numbers and
 * strings pass through printText and printItem to drawCharacter, which moves the cursor in
 * screenState; newLine steps down or scrolls. The cursor starts at row 0, column 0, outside its
 * range, so setGraphicsMode must run before text is drawn. fatalError and breakProgram print
 * through the same path, then drop unsaved output, wait for a key and end the process.
 */
#include "services/screen.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "services/text_file.h"
#include "palette/palette.h"
#include "platform/host.h"
#include "services/font.h"
#include "services/keyboard.h"

ScreenState screenState;

namespace {

constexpr const char* MODULE_NAME = "DACPAL";
constexpr int FATAL_PAUSE_MS = 300;

// Moves text rows 2 to 24 up by one and blanks row 24. A row is 8 * 320 = 2560 bytes; the ranges
// overlap, hence memmove. Row 25 keeps its pixels.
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

// Keeps an item on one row where it can: at column 38 three cells are left (41 - 38), so a
// four-character item starts a new row. An item over 40 characters wraps in drawCharacter.
void printItem(const std::string& text) {
    const size_t length = text.size();
    if (screenState.textColumn > 1 && length > static_cast<size_t>(41 - screenState.textColumn))
        newLine();
    for (char c : text) drawCharacter(static_cast<uint8_t>(c));
}

// Segment and offset of a call site: a hash of the file name and the line.
std::string addressOf(const std::source_location& where) {
    uint32_t hash = 2166136261u;
    for (const char* p = where.file_name(); *p; ++p) hash = (hash ^ static_cast<uint8_t>(*p)) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>((hash ^ (hash >> 16)) & 0xFFFF),
                  static_cast<unsigned>(where.line() & 0xFFFF));
    return text;
}

[[noreturn]] void waitAndEnd(int status) {
    // Open output is abandoned, not saved. closeAllFiles never calls fatalError, so one ending
    // cannot start another.
    closeAllFiles();
    newLine();
    printText("Hit any key to return to system", false);
    hostPause(FATAL_PAUSE_MS);
    // Keys pressed before or during the pause are dropped, so typing ahead cannot dismiss the
    // message unread.
    discardTypeAhead();
    while (pollKey().empty()) {
    }
    newLine();
    hostEnd(status);
}

}  // namespace

void drawCharacter(uint8_t code) {
    // The wrap waits until a character needs the room: after column 40 the cursor rests at 41, so
    // a full row followed by newLine moves down once, not twice.
    if (screenState.textColumn > TEXT_COLUMNS) newLine();
    const int x0 = 8 * (screenState.textColumn - 1);
    const int y0 = 8 * (screenState.textRow - 1);
    const uint8_t* glyph = FONT_8X8[code];
    for (int row = 0; row < 8; ++row) {
        uint8_t* line = screenState.pixels + (y0 + row) * SCREEN_WIDTH + x0;
        for (int bit = 0; bit < 8; ++bit) line[bit] = (glyph[row] & (0x80 >> bit)) ? screenState.textColor : 0;
    }
    ++screenState.textColumn;
}

void newLine() {
    screenState.textColumn = 1;
    if (screenState.textRow < TEXT_WINDOW_ROWS) {
        ++screenState.textRow;
    } else {
        // Row 25 comes here too: rows 1 to 24 scroll and the cursor goes to row 24.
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
    // Widened to int first, so -32768 gives 32768. The number 5 becomes " 5 " and -5 becomes "-5
    // ".
    text += std::to_string(std::abs(static_cast<int>(value)));
    return text + ' ';
}

std::string formatNumber(float value) {
    // Catches -0.0 as well, which would otherwise print a minus sign.
    if (value == 0.0f) return " 0 ";
    // Round to 7 significant digits first; a whole result prints like an integer.
    char digits[48];
    // The sign is added last, so the test for "0." sees digits alone: -0.25 gives "0.25", then
    // ".25", then "-.25 ".
    std::snprintf(digits, sizeof digits, "%.7g", static_cast<double>(std::fabs(value)));
    std::string body = digits;
    if (body.compare(0, 2, "0.") == 0) body.erase(0, 1);  // no leading zero before the dot
    return (std::signbit(value) ? "-" : " ") + body + ' ';
}

void printNumber(int16_t value, bool endLine) { printText(formatNumber(value), endLine); }

void printNumber(float value, bool endLine) { printText(formatNumber(value), endLine); }

const char* errorMessage(RuntimeErrorCode code) {
    switch (code) {
    case ERR_ILLEGAL_FUNCTION_CALL: return "Illegal function call";
    case ERR_OVERFLOW: return "Overflow";
    case ERR_OUT_OF_MEMORY: return "Out of memory";
    case ERR_TYPE_MISMATCH: return "Type mismatch";
    case ERR_OUT_OF_STRING_SPACE: return "Out of string space";
    case ERR_BAD_FILE_NAME_OR_NUMBER: return "Bad file name or number";
    case ERR_FILE_NOT_FOUND: return "File not found";
    case ERR_BAD_FILE_MODE: return "Bad file mode";
    case ERR_FILE_ALREADY_OPEN: return "File already open";
    case ERR_DISK_FULL: return "Disk full";
    case ERR_INPUT_PAST_END: return "Input past end of file";
    case ERR_BAD_FILE_NAME: return "Bad file name";
    case ERR_TOO_MANY_FILES: return "Too many files";
    case ERR_DEVICE_UNAVAILABLE: return "Device unavailable";
    case ERR_PERMISSION_DENIED: return "Permission denied";
    case ERR_PATH_FILE_ACCESS: return "Path/File access error";
    case ERR_PATH_NOT_FOUND: return "Path not found";
    }
    return "Unprintable error";
}

void endProgram() {
    closeAllFiles();
    hostEnd(0);
}

void fatalError(RuntimeErrorCode code, std::source_location where) {
    std::string module = MODULE_NAME;
    module.resize(8, ' ');
    newLine();
    printText(std::string(errorMessage(code)) + " in " + "module " + module + " at address " + addressOf(where),
              true);
    waitAndEnd(code);
}

void breakProgram() {
    printText("*Break*", false);
    waitAndEnd(EXIT_BREAK);
}
