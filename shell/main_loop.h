#pragma once
#include <cstdint>
#include <string>

#include "shell/command_line.h"

// The program: graphics mode, start screen, editor screen, then the main
// command loop for ever.  Ends only through endProgram or fatalError.  With
// a file (a host path from the command line) the editor opens on its
// palette at once, without the start screen (palette 0 of a file that
// holds several).
[[noreturn]] void runProgram(const std::string& file = "");
// The same as the command line asks: with a picture (ProgramOptions.picture,
// or FILE when it is one) shown beside the editor, coloured by its palette,
// and palette ProgramOptions.index of a FILE that holds several.
[[noreturn]] void runProgram(const ProgramOptions& options);

// The editor screen as the program opens it: frame, swatches, the cursor on
// entry 0 and the status panel.
void showEditorScreen();

// A remapped picture not yet saved (with its palette) to the rescue place,
// saying where on standard error; nothing when there is none.  Esc does it,
// and the hosts before they end the program on a closed window.
void keepUnsavedPicture();

// One pass of the main command loop: reads at most one key and carries out
// its command.
void mainCommandStep();

// A left click on pixel x,y of the picture: the editor's cursor goes to its
// entry, as the arrow keys would take it, when the editor or the gradient
// tool waits for a cursor key; false (nothing done) otherwise or outside
// the picture.  The hosts call it from their event pump.
bool pickPictureEntry(int x, int y);

// The picture window's own commands (its keys), which the hosts call from
// their event pump.
enum class PictureCommand : uint8_t {
    SORT_LIGHTNESS, SORT_HUE, REVERSE, MERGE, UNUSED_TO_END,  // on the strip's range
    UNDO, REDO,                                                // the surgery's steps
    SAVE_PICTURE,                                              // the picture alone
};
// Palette surgery runs only while the editor waits at its grid for a
// command (not inside the colour editor, the gradient tool or a dialog,
// which hold colours of their own); the status panel and F9's snapshot
// then follow the entries.  False when nothing was done.  For
// SAVE_PICTURE, message gets what the picture window's title says.
bool pictureCommand(PictureCommand command, std::string& message);
// A drag in the strip from entry from dropped on entry to: a swap, or with
// move the entry moved there.  False when nothing was done.
bool dropPictureEntry(int from, int to, bool move);
