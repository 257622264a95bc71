#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/item_reader.h"

// Text files on numbered channels 1..255.  Output is comma-separated records
// ending in CR LF; input is read one numeric item at a time.  Every failure
// ends the program through fatalError.
//
// Saving never destroys the old file: output goes to a new temporary file in
// the target's directory, and closeFile syncs it and renames it over the
// target.  On any failure the temporary file is removed and the old file
// stays as it was.

constexpr int16_t FILE_INPUT = 1;
constexpr int16_t FILE_OUTPUT = 2;

struct FileChannel {
    int16_t number = 0;
    int16_t mode = 0;            // 0: the channel is free
    int handle = -1;             // output: the temporary file
    std::string resolvedName;    // the host path the channel stands for
    // input
    std::vector<uint8_t> contents;
    ItemCursor cursor;
    // output
    std::string pending;         // bytes not yet written
    std::string temporaryPath;
    mode_t permissions = 0;
};

void openFile(const std::string& name, int16_t channel, int16_t mode);
// The same, for a host path that needs no DOS name rules (the installed
// title picture).
void openHostFile(const std::string& hostPath, int16_t channel, int16_t mode);
void closeFile(int16_t channel);
void writeInteger(int16_t channel, int16_t value, bool recordEnd);
int16_t readInteger(int16_t channel);
float readSingle(int16_t channel);

// Frees every channel; output not yet closed is abandoned (its temporary file
// removed), so an ending program never leaves half a file behind.
void closeAllFiles();
