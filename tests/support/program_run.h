#pragma once
// Running the program headless, shared by the tests and the fuzz targets:
// a clean state for every run, scripted keys, and the program's end turned
// into an ordinary return.
#include <functional>

#include "hosts/headless/headless_host.h"

// Puts every module back as the program finds it at start: screen, DAC,
// snapshot, editor, title picture, key queue, open files, the file-call
// fault, a waiting error, the host's script.
void resetProgramState();

// How a run ended: the exit status and why, or returned = true (status 0)
// when fn came back by itself.
struct RunResult {
    int status = 0;
    ProgramExit::Why why = ProgramExit::ENDED;
    bool returned = false;
};

// Runs fn with the keys scripted (the program's state is left as it is).
RunResult runWithKeys(const std::vector<BiosKey>& keys, const std::function<void()>& fn);

// The same with the host's events scripted: keys, clicks, the pointer.
RunResult runWithEvents(const std::vector<HeadlessEvent>& events, const std::function<void()>& fn);
