#include "shell/main_loop.h"

#include "editor/colour_editor.h"
#include "editor/cursor.h"
#include "editor/editor_state.h"
#include "editor/gradient.h"
#include "editor/swatch_grid.h"
#include "files/palette_file.h"
#include "palette/palette.h"
#include "programend/program_end.h"
#include "display/drawing.h"
#include "display/screen.h"
#include "input/key_commands.h"
#include "input/keyboard.h"
#include "startscreen/start_screen.h"

namespace {

// F5: the palette to its file, then the message under the grid until a key.
void saveFromEditor() {
    savePalette(editorState.paletteFileName);
    locateText(20, 4);
    printText("Saved as: ", false);
    printText(editorState.paletteFileName, true);  // a picture's palette is saved under another name
    locateText(21, 6);
    printText("Press a key to continue", true);
    waitForAnyKey();
    fillBox(20, 152, 318, 168, 0);
}

}  // namespace

void mainCommandStep() {
    EditorState& s = editorState;
    const KeyCommand command = readKeyCommand();
    switch (command) {
    case CMD_UP:
    case CMD_DOWN:
    case CMD_LEFT:
    case CMD_RIGHT: moveCursor(command); break;
    case CMD_ENTER: editColor(); break;
    case CMD_ESCAPE: endProgram();
    case CMD_F5: saveFromEditor(); break;
    case CMD_W: s.wrapMode = s.wrapMode == 1 ? 0 : 1; break;
    case CMD_G:
        s.gradientActive = 1;
        runGradient();
        break;
    case CMD_F9: restoreSnapshot(); break;
    default: break;
    }
}

void showEditorScreen() {
    EditorState& s = editorState;
    drawFrame();
    drawSwatchGrid();
    s.currentColor = 0;
    s.cursorX = 1;
    s.cursorY = 1;
    showCursor();
}

void runProgram(const std::string& file, int index) {
    setGraphicsMode();
    if (file.empty()) runStartScreen();
    else loadPaletteFromHost(file, index);
    // F9 before any edit brings back the palette the editor started with
    // (the classic program restored an all-black one, which F5 then saved).
    captureSnapshot();
    showEditorScreen();
    for (;;) mainCommandStep();
}
