#pragma once
#include <string>

// The program as a host's main() starts it: dacpal [--index N] [FILE], --help,
// --version.
//
// The command line is read before the host is asked for its display, so
// --help, --version and a bad command line need none.  Then the host
// brings its display up (hostStart), the title picture is looked for
// beside executableDirectory as well as in the current directory, and the
// program runs; it ends the process through the host.
//
// Returns only when the program does not run: 0 after --help or --version,
// 2 for a bad command line (the usage on standard error), 1 when the host
// has no display (it said why).
int programMain(int argc, char** argv, const std::string& executableDirectory);
