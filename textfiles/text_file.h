#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/item_reader.h"

// Text files on numbered channels 1..255.  Output is comma-separated records
// ending in CR LF; input is read one numeric item at a time.  Every failure
// ends the program through fatalError.
//
// Input is read as the reader goes, a block at a time, so a file costs a
// few blocks of memory whatever its size; only regular files open.
//
// Saving replaces the old file only when it is complete: where a new file
// can be made in the target's directory, the palette goes to an unnamed
// file there (a named temporary one where the file system has no unnamed
// files), which is synced and renamed over the target.  Where it cannot,
// or must not (the file has more than one name, or belongs to someone the
// process cannot give a file to), the file is rewritten in place after its
// new size has been reserved, so a full disk refuses before any byte of it
// changes.  On any failure the old file stays as it was and no temporary
// file is left; a symbolic link keeps pointing at the file it names.

constexpr int16_t FILE_INPUT = 1;
constexpr int16_t FILE_OUTPUT = 2;
constexpr size_t FILE_BLOCK = 64 * 1024;

struct FileChannel;

struct FileInput final : ItemSource {
    FileChannel* channel = nullptr;
    std::vector<uint8_t> block;
    bool refill(ItemCursor& cursor) override;
};

struct FileChannel {
    int16_t number = 0;
    int16_t mode = 0;            // 0: the channel is free
    int handle = -1;             // input: the file; output: the existing target, if any
    std::string resolvedName;    // the host path the channel stands for
    // input
    FileInput input;
    ItemCursor cursor;
    uint64_t inputSize = 0;      // the file's size when it was opened
    // output
    std::string pending;         // bytes not yet written
    bool targetExists = false;
    struct stat target {};       // the existing target as opened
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

// Raw bytes, for palette files in other programs' formats.  peekInput gives
// the first bytes of an input file (at most FILE_BLOCK) without taking any
// item; readWholeInput gives the whole file, or false when it is larger than
// limit bytes, and leaves the items where they were.  writeBytes adds bytes
// to an output file as they are.
std::string peekInput(int16_t channel, size_t count);
uint64_t inputSize(int16_t channel);
bool readWholeInput(int16_t channel, uint64_t limit, std::vector<uint8_t>& bytes);
void writeBytes(int16_t channel, const std::vector<uint8_t>& bytes);

// Test hook: how often (milliseconds of reading) a long read lets the host
// take its events; 0 is at every block.
void setReadPumpInterval(int milliseconds);
// Forgets the pump interval (test set-up).
void resetTextFiles();

// Frees every channel; output not yet closed is abandoned (its temporary file
// removed), so an ending program never leaves half a file behind.
void closeAllFiles();
