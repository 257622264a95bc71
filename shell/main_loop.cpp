#include "shell/main_loop.h"

#include <cstdio>
#include <optional>

#include "editor/colour_editor.h"
#include "editor/cursor.h"
#include "editor/editor_state.h"
#include "editor/gradient.h"
#include "editor/swatch_grid.h"
#include "errors/message_line.h"
#include "files/palette_file.h"
#include "files/picture_save.h"
#include "palette/palette.h"
#include "pictureview/picture_surgery.h"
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

// The main loop's cursor read is waiting: palette surgery may run.
bool atEditorGrid = false;

// F5: the picture first where surgery remapped it, then the palette to its
// file, then the message under the grid until a key.
void saveFromEditor() {
    const std::string pictureLine = savePictureBeforePalette(editorState.paletteFileName);
    savePalette(editorState.paletteFileName);
    pictureSavedWithPalette();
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
    if (!pictureLine.empty()) {
        locateText(note.empty() ? 22 : 23, 4);
        printText(pictureLine, true);
    }
    waitForAnyKey();
    const int lines = 2 + !note.empty() + !pictureLine.empty();
    fillBox(20, 152, 318, lines == 2 ? 168 : lines == 3 ? 175 : 183, 0);
}

}  // namespace

// Esc with a remapped picture unsaved: nothing is asked (the classic
// program never asks); the palette and the picture go to the rescue place.
void keepUnsavedPicture() {
    if (!pictureRemapped()) return;
    std::string why;
    const std::string kept = rescueUnsavedPicture(why);
    std::fprintf(stderr, "dacpal: the remapped picture was not saved: %s\n",
                 escapedMessageLine(kept.empty() ? "it could not be kept: " + why : "it is kept in " + kept).c_str());
    keepUnsavedPalette(editorState.paletteFileName);
}

namespace {

// After a step: F9's snapshot moves with the entries, so F9 still puts back
// the colours as they were and the picture keeps its look; the panel shows
// the current entry's colour anew.
void followSurgery() {
    const EntryMap motion = lastPaletteMotion();
    PaletteSnapshot moved;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) moved.rgb[motion[i]][c] = paletteSnapshot.rgb[i][c];
    paletteSnapshot = moved;
    requestCursorEntry(editorState.currentColor);
}

}  // namespace

bool pictureCommand(PictureCommand command, std::string& message) {
    if (!atEditorGrid) return false;
    bool done = false;
    switch (command) {
    case PictureCommand::SORT_LIGHTNESS: done = operateOnSelection(RangeSurgery::SORT_LIGHTNESS); break;
    case PictureCommand::SORT_HUE: done = operateOnSelection(RangeSurgery::SORT_HUE); break;
    case PictureCommand::REVERSE: done = operateOnSelection(RangeSurgery::REVERSE); break;
    case PictureCommand::MERGE: done = operateOnSelection(RangeSurgery::MERGE); break;
    case PictureCommand::UNUSED_TO_END: done = operateOnSelection(RangeSurgery::UNUSED_TO_END); break;
    case PictureCommand::UNDO: done = undoPictureSurgery(); break;
    case PictureCommand::REDO: done = redoPictureSurgery(); break;
    case PictureCommand::SAVE_PICTURE: {
        std::string shownAs, why;
        done = savePictureAlone(shownAs, why);
        message = done ? "saved as " + escapedMessageLine(shownAs) : "not saved: " + escapedMessageLine(why);
        if (!done) std::fprintf(stderr, "dacpal: the picture is %s\n", message.c_str());
        return done;
    }
    }
    if (done) followSurgery();
    return done;
}

bool dropPictureEntry(int from, int to, bool move) {
    if (!atEditorGrid || !dropStripEntry(from, to, move)) return false;
    followSurgery();
    return true;
}

bool pickPictureEntry(int x, int y) {
    const std::optional<int> entry = pictureEntryAt(x, y);
    return entry && requestCursorEntry(*entry);
}

void mainCommandStep() {
    EditorState& s = editorState;
    atEditorGrid = true;
    const KeyCommand command = readCursorCommand();
    atEditorGrid = false;
    switch (command) {
    case CMD_UP:
    case CMD_DOWN:
    case CMD_LEFT:
    case CMD_RIGHT: moveCursor(command); break;
    case CMD_ENTER: editColor(); break;
    case CMD_ESCAPE:
        keepUnsavedPicture();
        endProgram();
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
    atEditorGrid = false;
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
