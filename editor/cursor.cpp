#include "editor/cursor.h"

#include "editor/editor_state.h"
#include "editor/status_panel.h"
#include "display/drawing.h"

namespace {

bool cursorReadWaiting = false;
int requestedEntry = -1;

}  // namespace

void showCursor() {
    EditorState& s = editorState;
    drawBox(s.cursorX, s.cursorY, static_cast<int16_t>(s.cursorX + 7), static_cast<int16_t>(s.cursorY + 7), 15);
    drawStatusPanel();
}

void moveCursor(KeyCommand direction) {
    EditorState& s = editorState;
    // The tests compare with 2 and 120, not the edge positions 1 and 121:
    // on positions 1 + 8k that is exactly "not in the edge row or column".
    int16_t indexStep, coordinateStep;
    bool vertical = direction == CMD_UP || direction == CMD_DOWN;
    bool normal;
    switch (direction) {
    case CMD_UP: normal = s.cursorY > 2; indexStep = normal ? -16 : 240; coordinateStep = normal ? -8 : 120; break;
    case CMD_DOWN: normal = s.cursorY < 120; indexStep = normal ? 16 : -240; coordinateStep = normal ? 8 : -120; break;
    case CMD_LEFT: normal = s.cursorX > 2; indexStep = normal ? -1 : 15; coordinateStep = normal ? -8 : 120; break;
    case CMD_RIGHT: normal = s.cursorX < 120; indexStep = normal ? 1 : -15; coordinateStep = normal ? 8 : -120; break;
    default: return;
    }
    if (!normal && s.wrapMode != 1) return;
    // Erasing repaints the whole old swatch in its own index, as the grid drew it.
    fillBox(s.cursorX, s.cursorY, static_cast<int16_t>(s.cursorX + 7), static_cast<int16_t>(s.cursorY + 7),
            s.currentColor);
    s.currentColor = static_cast<int16_t>(s.currentColor + indexStep);
    int16_t& coordinate = vertical ? s.cursorY : s.cursorX;
    coordinate = static_cast<int16_t>(coordinate + coordinateStep);
    showCursor();
}

void placeCursor(int entry) {
    EditorState& s = editorState;
    fillBox(s.cursorX, s.cursorY, static_cast<int16_t>(s.cursorX + 7), static_cast<int16_t>(s.cursorY + 7),
            s.currentColor);
    s.currentColor = static_cast<int16_t>(entry);
    s.cursorX = static_cast<int16_t>(1 + 8 * (entry % 16));
    s.cursorY = static_cast<int16_t>(1 + 8 * (entry / 16));
    showCursor();
}

KeyCommand readCursorCommand() {
    cursorReadWaiting = true;
    const KeyCommand command = readKeyCommand();
    cursorReadWaiting = false;
    if (requestedEntry >= 0) {
        const int entry = requestedEntry;
        requestedEntry = -1;
        placeCursor(entry);
    }
    return command;
}

bool requestCursorEntry(int entry) {
    if (!cursorReadWaiting || entry < 0 || entry > 255) return false;
    requestedEntry = entry;
    return true;
}
