#pragma once
// Shared by the fuzz targets: inputs served as in-memory files behind the
// file-call seam (no disk, no change of directory), a scratch directory for
// the targets that need real ones, a clean program state for every input,
// and a guard that turns the program's end (a fatal error, Ctrl+C, keys used
// up) into an ordinary return.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input/keyboard.h"

// Creates the scratch directory on first use (the working directory stays
// where it was, so relative corpus paths keep working); returns its
// absolute path.
const std::string& fuzzWorkDirectory();

// Replaces a file of the scratch directory with these bytes.
void writeScratchFile(const std::string& name, const uint8_t* data, size_t size);

// The bytes as the file of this name in the working directory, held in
// memory until the next call; the bytes must outlive the run.
void serveFile(const std::string& name, const uint8_t* data, size_t size);

// Resets the program's state, scripts the keys and runs fn.  Returns the exit
// status, or -1 when fn returned by itself.
int runGuarded(const std::vector<BiosKey>& keys, const std::function<void()>& fn);

// A fuzz target's invariant: a broken one is a finding.
#define FUZZ_CHECK(condition)   \
    do {                        \
        if (!(condition)) __builtin_trap(); \
    } while (0)
