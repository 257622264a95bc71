#pragma once
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "errors/runtime_errors.h"

// Reading a file's bytes as the caller asks for them: only a regular file
// opens, the open never waits (a FIFO without a writer, a device), and the
// bytes come a block at a time, so a file costs the caller no more memory
// than it keeps, whatever the file's size.  Every call returns ERR_NONE or
// the run-time error the failure gives; why, if given, gets a short reason.
struct FileReader {
    int handle = -1;
    uint64_t size = 0;  // the file's size when it was opened
    timespec modified{};  // and when it was last written
    dev_t device = 0;     // which file it is, as it was opened
    ino_t inode = 0;
};

RuntimeErrorCode openFileReader(const std::string& hostPath, FileReader& reader, std::string* why = nullptr);
// At most room bytes from the current position; got is 0 at the end.
RuntimeErrorCode readFileBlock(FileReader& reader, uint8_t* into, size_t room, size_t& got,
                               std::string* why = nullptr);
// The same at an offset, leaving the current position where it was.
RuntimeErrorCode readFileAt(FileReader& reader, uint64_t offset, uint8_t* into, size_t room, size_t& got,
                            std::string* why = nullptr);
// Closes the file (a reader not open is left alone).
RuntimeErrorCode closeFileReader(FileReader& reader, std::string* why = nullptr);
