#pragma once
#include <sys/types.h>

#include <cstddef>
#include <vector>

// The few file system calls beneath the text file services, so that tests can
// make any one of them fail.  Each returns what the POSIX call returns and
// leaves errno set on failure.
enum class FileCall { OPEN, READ, WRITE, SYNC, RENAME, CLOSE };

int hostOpen(const char* path, int flags, mode_t mode = 0);
ssize_t hostRead(int fd, void* buffer, size_t count);
ssize_t hostWrite(int fd, const void* buffer, size_t count);
int hostSync(int fd);
int hostRename(const char* from, const char* to);
int hostClose(int fd);

// Test hook: the countdown-th call from now (1 = the next one) of any of the
// calls above fails with this errno, or, for a WRITE given shortWrite, stores
// only part of its bytes.  0 switches the hook off.  fileCallsSinceFault
// gives the kinds of the calls made while the hook was on, up to and
// including the failing one, for tests that walk every call (a countdown
// beyond the last call counts them without failing any).
struct FileFault {
    int countdown = 0;
    int error = 0;
    bool shortWrite = false;
};
void setFileFault(FileFault fault);
const std::vector<FileCall>& fileCallsSinceFault();
