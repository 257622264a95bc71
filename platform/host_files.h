#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Every file system call the loading and saving services make, so that
// tests can make any one of them fail.  Each returns what the POSIX call
// returns and leaves errno set on failure.
enum class FileCall {
    OPEN, READ, WRITE, SYNC, RENAME, CLOSE,
    STAT,      // stat, lstat, fstat
    ACCESS,    // may a new file be made in a directory
    CHMOD, CHOWN,
    ALLOCATE,  // reserving blocks before an in-place save
    TRUNCATE,
    LINK,      // naming an unnamed temporary file
    UNLINK,
    READLINK,
    LIST,      // reading a directory's names
    CONTROL,   // fcntl: clearing O_NONBLOCK after the open
    DIRSYNC,   // making a rename durable: open, fsync and close the directory
    MKDIR,     // making a directory
    SWEEP,     // looking for a save's leftover temporary files; a failure loses nothing
};

int hostOpen(const char* path, int flags, mode_t mode = 0);
ssize_t hostRead(int fd, void* buffer, size_t count);
ssize_t hostWrite(int fd, const void* buffer, size_t count);
// pread and pwrite: READ and WRITE calls at an offset.
ssize_t hostReadAt(int fd, void* buffer, size_t count, off_t offset);
ssize_t hostWriteAt(int fd, const void* buffer, size_t count, off_t offset);
int hostSync(int fd);
int hostRename(const char* from, const char* to);
// A rename that fails with EEXIST rather than replace anything at to; a
// RENAME call.
int hostRenameNoReplace(const char* from, const char* to);
int hostClose(int fd);
int hostStat(const char* path, struct stat* info);
int hostLstat(const char* path, struct stat* info);
int hostFstat(int fd, struct stat* info);
int hostAccess(const char* path, int how);
int hostFchmod(int fd, mode_t mode);
int hostFchown(int fd, uid_t owner, gid_t group);
// Reserves blocks for length bytes from 0 without changing the file's size.
int hostAllocate(int fd, off_t length);
int hostTruncate(int fd, off_t length);
// Gives an unnamed (O_TMPFILE) file the name to.
int hostLinkUnnamed(int fd, const char* to);
int hostUnlink(const char* path);
int hostMakeDirectory(const char* path, mode_t mode);
// The text of a symbolic link; false with errno set on failure.
bool hostReadLink(const char* path, std::string& target);
// The names in a directory, without "." and ".."; false with errno set.
// hostStatDirectory is stat for telling whether a listing is still valid;
// both are LIST calls.
int hostStatDirectory(const char* path, struct stat* info);
bool hostListDirectory(const char* path, std::vector<std::string>& names);
// The names in a directory that begin with prefix, so that a large directory
// costs no memory; a SWEEP call.
bool hostListLeftovers(const char* path, const std::string& prefix, std::vector<std::string>& names);
int hostClearNonBlocking(int fd);
// Best effort; a failure loses nothing but the rename's durability.
int hostSyncDirectory(const char* path);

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
    int signal = 0;  // instead of failing, the call raises this signal and then runs
};
void setFileFault(FileFault fault);
const std::vector<FileCall>& fileCallsSinceFault();

// Test hook for fuzzers: a regular file at this exact path, held in memory
// (open, fstat, stat, lstat, read and close serve it; no disk is touched).
// The bytes must outlive the file; an empty path removes it.
void setMemoryFile(const std::string& path, const uint8_t* data, size_t size);
