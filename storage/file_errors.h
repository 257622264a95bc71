#pragma once
#include "errors/runtime_errors.h"

// What a failed file call means to the user: the run-time error its errno
// gives, by what the program was doing when it failed.
enum class FileStep {
    OPEN_TO_READ,
    CREATE,   // opening or making a file to save into
    WRITE,    // writing, syncing, closing a file being saved
    ACCESS,   // any other call on a file that is already open or named
    STAT,     // looking at a name: the error for a name that is there but cannot be seen
};

RuntimeErrorCode fileError(FileStep step, int error);
