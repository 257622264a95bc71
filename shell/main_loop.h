#pragma once

// The program: graphics mode, start screen, editor screen, then the main
// command loop for ever.  Ends only through endProgram or fatalError.
[[noreturn]] void runProgram();

// The editor screen as the program opens it: frame, swatches, the cursor on
// entry 0 and the status panel.
void showEditorScreen();

// One pass of the main command loop: reads at most one key and carries out
// its command.
void mainCommandStep();
