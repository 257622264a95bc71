#pragma once

// The program: graphics mode, start screen, editor screen, then the main
// command loop for ever.  Ends only through endProgram or fatalError.
[[noreturn]] void runProgram();

// One pass of the main command loop: reads at most one key and carries out
// its command.
void mainCommandStep();
