#pragma once
// Shared by the fuzz targets: a scratch directory to work in, a clean
// program state for every input, and a guard that turns the program's end
// (a fatal error, Ctrl+C, keys used up) into an ordinary return.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/keyboard.h"

// Creates the scratch directory on first use and makes it the working
// directory; returns its absolute path.
const std::string& fuzzWorkDirectory();

// Replaces a file of the scratch directory with these bytes.
void writeScratchFile(const std::string& name, const uint8_t* data, size_t size);

// Resets the program's state, scripts the keys and runs fn.  Returns the exit
// status, or -1 when fn returned by itself.
int runGuarded(const std::vector<BiosKey>& keys, const std::function<void()>& fn);

// A fuzz target's invariant: a broken one is a finding.
#define FUZZ_CHECK(condition)   \
    do {                        \
        if (!(condition)) __builtin_trap(); \
    } while (0)
