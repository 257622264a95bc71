#pragma once
#include "errors/fatal_error.h"

// The ways the program ends: endProgram (Esc, "Exit", the window closed),
// and the fatal errors of errors/fatal_error.h, defined here.

// After "Hit any key to return to system" shows, keys are ignored for this
// long, so a key already on its way does not end the program before the
// message can be read.  The window tests read it from here.
constexpr int FATAL_PAUSE_MS = 300;

// Closes every file and ends the process with status 0.
[[noreturn]] void endProgram();

// The user closed the window.  While an error waits for its key this ends
// with that error's status, as the key would have; otherwise as endProgram.
[[noreturn]] void windowClosed();

// Forgets an error that was waiting for its key and the file in error, and
// turns the error line off (test set-up).
void resetProgramEnd();
