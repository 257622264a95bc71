#pragma once
#include <string>

// The program: graphics mode, start screen, editor screen, then the main
// command loop for ever.  Ends only through endProgram or fatalError.  With
// a file (a host path from the command line) the editor opens on its
// palette at once, without the start screen: palette `index` of a file
// that holds several.
[[noreturn]] void runProgram(const std::string& file = "", int index = 0);

// The editor screen as the program opens it: frame, swatches, the cursor on
// entry 0 and the status panel.
void showEditorScreen();

// One pass of the main command loop: reads at most one key and carries out
// its command.
void mainCommandStep();
