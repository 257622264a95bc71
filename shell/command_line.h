#pragma once
#include <string>
#include <vector>

#include "pictures/picture.h"

// What the command line asks for: dacpal [--index N] [--picture PICTURE]
// [--cycle LOW-HIGH@RATE]... [--cycle-blend] [FILE], --help, --version.
struct ProgramOptions {
    std::string file;  // a host path to open in the editor at once; empty: the start screen
    int index = 0;     // which palette of a FILE that holds several, from 0
    std::string picture;  // a picture to show beside the editor; empty: FILE's, if it is one
    std::vector<CycleRange> cycles;  // in place of the picture's own
    bool cycleBlend = false;
};

// "LOW-HIGH@RATE": entries 0..255, HIGH-LOW turning the other way, RATE 0.1
// to 60 steps a second.  False for anything else.
bool readCycleRange(const std::string& text, CycleRange& range);

// Reads the arguments.  Returns -1 to go on and run the program, or the
// status to end with at once (after --help or --version, 0; a bad option,
// with the usage on standard error, 2).
int readCommandLine(int argc, char** argv, ProgramOptions& options);

// "dacpal: WHAT", the usage and where the help is, on standard error;
// returns the usage status, 2.
int commandLineError(const std::string& what);
