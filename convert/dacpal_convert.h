#pragma once

// dacpal-convert's whole command line: the messages on standard error and
// standard output, and the exit status returned (0 done, 1 a file could not
// be read or written, 2 bad usage).  A function, so tests can run it in
// process, where the file-call seam reaches its saves.
int runConverter(int argc, char** argv);
