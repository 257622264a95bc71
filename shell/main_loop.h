#pragma once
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

// One pass of the main command loop: reads at most one key and carries out
// its command.
void mainCommandStep();

// A left click on pixel x,y of the picture: the editor's cursor goes to its
// entry, as the arrow keys would take it, when the editor or the gradient
// tool waits for a cursor key; false (nothing done) otherwise or outside
// the picture.  The hosts call it from their event pump.
bool pickPictureEntry(int x, int y);
