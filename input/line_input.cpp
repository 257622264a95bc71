#include "input/line_input.h"

#include <algorithm>

#include "platform/host.h"
#include "input/keyboard.h"
#include "errors/fatal_error.h"
#include "display/screen.h"

namespace {

constexpr size_t MAX_LINE = 255;

// The line being edited and where it stands on the screen.  Character i of
// the text sits in the cell startColumn + i of row startRow, running on
// into the rows below after column 40.
struct LineEditor {
    std::string text;
    size_t point = 0;        // insertion point, 0..text.size()
    bool insertMode = false;
    int startRow = 1;
    int startColumn = 1;
    size_t shown = 0;        // cells from the start that hold characters of ours

    void cellOf(size_t index, int& row, int& column) {
        const int linear = startColumn - 1 + static_cast<int>(index);
        row = startRow + linear / TEXT_COLUMNS;
        column = linear % TEXT_COLUMNS + 1;
        while (row > TEXT_WINDOW_ROWS) {  // the line runs off the window: scroll it up
            screenState.textRow = TEXT_WINDOW_ROWS;
            newLine();
            --startRow;
            --row;
        }
    }

    void drawAt(size_t index, uint8_t code) {
        int row, column;
        cellOf(index, row, column);
        screenState.textRow = static_cast<uint8_t>(row);
        screenState.textColumn = static_cast<uint8_t>(column);
        drawCharacter(code);
    }

    // Redraws the text from index on, blanking cells left over from a longer text.
    void redrawFrom(size_t index) {
        const size_t end = std::max(text.size(), shown);
        for (size_t i = index; i < end; ++i) drawAt(i, i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
        shown = text.size();
    }

    // The insertion-point mark: the text colour combined by exclusive or into
    // the whole cell (overwrite) or its lower four pixel rows (insert).
    // Applying it twice removes it.
    void toggleMark() {
        int row, column;
        cellOf(point, row, column);
        const int x0 = 8 * (column - 1);
        const int y0 = 8 * (row - 1);
        for (int y = insertMode ? 4 : 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) screenState.pixels[(y0 + y) * SCREEN_WIDTH + x0 + x] ^= screenState.textColor;
    }

    bool putCharacter(char c) {
        if (!insertMode && point < text.size()) {
            text[point] = c;
            drawAt(point, static_cast<uint8_t>(c));
        } else {
            if (text.size() >= MAX_LINE) {
                hostBeep();
                return false;
            }
            text.insert(point, 1, c);
            redrawFrom(point);
        }
        ++point;
        return true;
    }

    void erase(size_t index, size_t count) {
        text.erase(index, count);
        redrawFrom(index);
    }

    void wordLeft() {
        while (point > 0 && text[point - 1] == ' ') --point;
        while (point > 0 && text[point - 1] != ' ') --point;
    }

    void wordRight() {
        while (point < text.size() && text[point] != ' ') ++point;
        while (point < text.size() && text[point] == ' ') ++point;
    }

    // Returns false when the key ends the input (Enter).
    bool handle(BiosKey key) {
        const uint8_t ascii = key & 0xFF;
        const uint8_t scan = key >> 8;
        if (key == KEY_CTRL_BREAK || ascii == 3) {
            int row, column;
            cellOf(point, row, column);
            screenState.textRow = static_cast<uint8_t>(row);
            screenState.textColumn = static_cast<uint8_t>(column);
            breakProgram();
        }
        if (ascii == 0 || ascii == 0xE0) {
            handleExtended(scan);
            return true;
        }
        switch (ascii) {
        case 13: return false;
        case 8:
            if (point > 0) erase(--point, 1);
            else if (!text.empty()) erase(0, 1);
            break;
        case 27:
            text.clear();
            point = 0;
            redrawFrom(0);
            break;
        case 9:
            do {
                if (!putCharacter(' ')) break;
            } while (point % 8 != 0);
            break;
        default:
            if (ascii >= 32 && ascii != 127) putCharacter(static_cast<char>(ascii));
            break;
        }
        return true;
    }

    void handleExtended(uint8_t scan) {
        switch (scan) {
        case SCAN_LEFT: if (point > 0) --point; break;
        case SCAN_RIGHT:
            if (point < text.size()) ++point;
            else putCharacter(' ');
            break;
        case SCAN_CTRL_LEFT: wordLeft(); break;
        case SCAN_CTRL_RIGHT: wordRight(); break;
        case SCAN_HOME: point = 0; break;
        case SCAN_END: point = text.size(); break;
        case SCAN_DELETE: if (point < text.size()) erase(point, 1); break;
        case SCAN_CTRL_END: erase(point, std::string::npos); break;
        case SCAN_INSERT: insertMode = !insertMode; break;
        default: break;  // other keys leave the text alone
        }
    }
};

}  // namespace

bool parseStringItem(const std::string& line, std::string& item) {
    size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos) {
        item.clear();
        return true;
    }
    std::string rest;
    if (line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        item = line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        if (close != std::string::npos) rest = line.substr(close + 1);
    } else {
        const size_t comma = line.find(',', i);
        item = line.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        item.erase(item.find_last_not_of(' ') + 1);
        if (comma != std::string::npos) rest = line.substr(comma);
    }
    return rest.find_first_not_of(' ') == std::string::npos;
}

void inputLine(std::string& target) {
    for (;;) {
        if (screenState.textColumn > TEXT_COLUMNS) newLine();
        LineEditor editor;
        editor.startRow = screenState.textRow;
        editor.startColumn = screenState.textColumn;
        for (;;) {
            editor.toggleMark();
            const BiosKey key = waitForAnyKey();
            editor.toggleMark();
            if (!editor.handle(key)) break;
        }
        int row, column;
        editor.cellOf(editor.point, row, column);
        screenState.textRow = static_cast<uint8_t>(row);
        newLine();
        if (parseStringItem(editor.text, target)) return;
        newLine();
        printText("Redo from start", true);
    }
}
