#pragma once
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/runtime_errors.h"
#include "textfiles/file_name.h"

// Text files on numbered channels 1..255.  Output is comma-separated records
// ending in CR LF; input is read one numeric item at a time.  Every failure
// ends the program through fatalError.
//
// Input is read as the reader goes, a block at a time, so a file costs a
// few blocks of memory whatever its size; only regular files open.  Output
// is kept until the close, which saves it as storage/file_saver.h says: the
// old file is replaced only by a complete new one.

constexpr int16_t FILE_INPUT = 1;
constexpr int16_t FILE_OUTPUT = 2;
constexpr size_t FILE_BLOCK = 64 * 1024;

void openNamedFile(const FileName& name, int16_t channel, int16_t mode);
// The same for a typed name (code page 437, the DOS name rules), and for a
// host path taken as it is (the installed title picture).
void openFile(const std::string& name, int16_t channel, int16_t mode);
void openHostFile(const std::string& hostPath, int16_t channel, int16_t mode);
void closeFile(int16_t channel);
void writeInteger(int16_t channel, int16_t value, bool recordEnd);
int16_t readInteger(int16_t channel);
float readSingle(int16_t channel);

// Raw bytes, for palette files, which read an input file by its blocks
// instead of its items (a channel does one or the other).  readInputBlock
// gives the next block, at most FILE_BLOCK bytes and empty at the end, read
// as the items are, so a long read lets the host take its events; the bytes
// stay until the next call or the close.  inputSize is the file's size when
// it was opened.
size_t readInputBlock(int16_t channel, const uint8_t*& data);
uint64_t inputSize(int16_t channel);
// When the file was last written, as it was opened.
timespec inputModified(int16_t channel);
// Which file it is (device and inode), as it was opened.
void inputIdentity(int16_t channel, dev_t& device, ino_t& inode);

// A whole output file at once, saved as openNamedFile, writes and closeFile
// save one, except that a failure is returned instead of ending the
// program, so the caller can keep the bytes somewhere first; the file is
// noted for the error line as an open notes it.  hostPath gets where the
// name led ("" when it led nowhere).
RuntimeErrorCode saveWholeFile(const FileName& name, const std::vector<uint8_t>& bytes, std::string& hostPath);
// The same for a file that must be new: where a file has the name in any
// case of its letters (FileName::takenInAnyCase), or gets it meanwhile,
// nothing is written and taken is set.
RuntimeErrorCode saveNewFile(const FileName& name, const std::vector<uint8_t>& bytes, std::string& hostPath,
                             bool& taken);

// The pump of a long read for other long work (decoding a picture): the
// clock starts at longWorkBegins, and pumpIfDue, called often, lets the host
// take its events once the interval has passed since it last did.
void longWorkBegins();
void pumpIfDue();

// Test hook: how often (milliseconds of reading) a long read lets the host
// take its events; 0 is at every block.
void setReadPumpInterval(int milliseconds);
// Forgets the pump interval (test set-up).
void resetTextFiles();

// Frees every channel; output not yet closed is abandoned (nothing of it has
// been written), so an ending program never leaves half a file behind.
void closeAllFiles();
