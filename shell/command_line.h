#pragma once
#include <string>

// What the command line asks for: dacpal [--index N] [FILE], --help, --version.
struct ProgramOptions {
    std::string file;  // a host path to open in the editor at once; empty: the start screen
    int index = 0;     // which palette of a FILE that holds several, from 0
};

// Reads the arguments.  Returns -1 to go on and run the program, or the
// status to end with at once (after --help or --version, 0; a bad option,
// with the usage on standard error, 2).
int readCommandLine(int argc, char** argv, ProgramOptions& options);
