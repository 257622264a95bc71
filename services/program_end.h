#pragma once
#include <source_location>

#include "services/runtime_errors.h"

// The two ways the program ends: endProgram (Esc, "Exit", the window
// closed) and fatalError, which every failing service calls.

// Exit status after Ctrl+C or Ctrl+Break in the line input, as a shell
// reports an interrupted command.
constexpr int EXIT_BREAK = 130;

// Closes every file and ends the process with status 0.
[[noreturn]] void endProgram();

// Shows "<message> in module DACPAL   at address SSSS:OOOO", waits for a key
// and ends the process with the error's code as its exit status.  The
// address identifies the call site: a hash of its file and its line.
[[noreturn]] void fatalError(RuntimeErrorCode code,
                             std::source_location where = std::source_location::current());

// Ctrl+C or Ctrl+Break in the line input: "*Break*" at the cursor, then the
// ending of fatalError, with EXIT_BREAK.
[[noreturn]] void breakProgram();

// The user closed the window.  While an error waits for its key this ends
// with that error's status, as the key would have; otherwise as endProgram.
[[noreturn]] void windowClosed();

// Forgets an error that was waiting for its key (test set-up).
void resetProgramEnd();
