#include "shell/main_loop.h"

#include <optional>

#include "editor/colour_editor.h"
#include "editor/cursor.h"
#include "editor/editor_state.h"
#include "editor/gradient.h"
#include "editor/swatch_grid.h"
#include "files/palette_file.h"
#include "palette/palette.h"
#include "pictureview/shown_picture.h"
#include "platform/host.h"
#include "programend/program_end.h"
#include "display/drawing.h"
#include "display/screen.h"
#include "input/key_commands.h"
#include "input/keyboard.h"
#include "startscreen/start_screen.h"
#include "shell/command_line.h"
#include "shell/picture_open.h"

namespace {

// F5: the palette to its file, then the message under the grid until a key.
void saveFromEditor() {
    savePalette(editorState.paletteFileName);
    locateText(20, 4);
    printText("Saved as: ", false);
    printText(editorState.paletteFileName, true);  // a picture's palette is saved under another name
    locateText(21, 6);
    printText("Press a key to continue", true);
    const std::string& note = paletteSaveNote();  // never for a classic file
    if (!note.empty()) {
        locateText(22, 4);
        printText(note, true);
    }
    waitForAnyKey();
    fillBox(20, 152, 318, note.empty() ? 168 : 175, 0);
}

}  // namespace

bool pickPictureEntry(int x, int y) {
    const std::optional<int> entry = pictureEntryAt(x, y);
    return entry && requestCursorEntry(*entry);
}

void mainCommandStep() {
    EditorState& s = editorState;
    const KeyCommand command = readCursorCommand();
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

void runProgram(const std::string& file) {
    ProgramOptions options;
    options.file = file;
    runProgram(options);
}

void runProgram(const ProgramOptions& options) {
    setGraphicsMode();
    const std::string& file = options.file;
    if (!options.picture.empty()) {
        // The picture first: one that cannot be shown ends the run before
        // any palette is read.
        const bool ownPalette = openPictureFromHost(options.picture, options.cycles, options.cycleBlend);
        if (!file.empty()) loadPaletteFromHost(file, options.index);
        else if (ownPalette) loadPaletteFromHost(options.picture);
        else keepPaletteForPicture(options.picture);  // a raw screen: the palette in the DAC colours it
    } else if (file.empty()) {
        runStartScreen();
    } else {
        const bool picture = openPictureIfOne(file, options.cycles, options.cycleBlend);
        loadPaletteFromHost(file, options.index);  // a file it cannot read ends here, with its own error
        if (!picture && (!options.cycles.empty() || options.cycleBlend))
            hostEnd(commandLineError(file + " is no picture: --cycle and --cycle-blend go with one"));
    }
    // F9 before any edit brings back the palette the editor started with
    // (the classic program restored an all-black one, which F5 then saved).
    captureSnapshot();
    showEditorScreen();
    for (;;) mainCommandStep();
}
