#pragma once
// What every part of dacpal-convert says and ends with: messages on
// standard error named as the program, and its exit statuses.
#include <cstdio>
#include <string>

#include "errors/message_line.h"

constexpr const char* CONVERTER = "dacpal-convert";
constexpr int EXIT_BAD_FILE = 1;  // a file could not be read or written
constexpr int EXIT_USAGE = 2;     // bad usage

// "dacpal-convert: SUBJECT: WHAT" on standard error, one line whatever
// control characters a file name holds.
inline void complain(const std::string& subject, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", CONVERTER, escapedMessageLine(subject + ": " + what).c_str());
}

// The usage error WHAT, with where to find the usage; gives EXIT_USAGE.
inline int usageError(const std::string& what) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", CONVERTER, escapedMessageLine(what).c_str(), CONVERTER);
    return EXIT_USAGE;
}
