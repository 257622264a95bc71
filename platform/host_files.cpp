/*
 * Wraps the POSIX file calls so that a test can disturb a chosen one. A wrapper names its kind of
 * call to nextCall before it touches a file, and the answer decides whether it fails, writes short
 * or goes ahead. The open, read, stat and close wrappers then look for the in-memory file and
 * otherwise go to the system. The armed fault, the record of calls and the memory file are globals
 * without locking, so setFileFault and setMemoryFile must come before the calls they are to
 * affect.
 */
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

FileFault fault;
std::vector<FileCall> callsMade;

enum class Outcome { RUN, FAIL, SHORT };

// Counts one call and settles its fate. With countdown 3 the first two calls leave 2 and 1 and
// run; the third reaches 0 and is the one hit. A signal takes precedence over a short write, and
// that over a plain failure.
Outcome nextCall(FileCall call) {
    // At 0 the hook is off by itself: one arming hits one call, and later calls are neither
    // recorded nor disturbed.
    if (fault.countdown <= 0) return Outcome::RUN;
    callsMade.push_back(call);
    if (--fault.countdown > 0) return Outcome::RUN;
    if (fault.signal != 0) {
        // Raised before the system call, so a handler that returns lets the call go ahead
        // afterwards.
        std::raise(fault.signal);
        return Outcome::RUN;
    }
    // If the call that is due is not a WRITE, shortWrite has no effect and the call fails with
    // fault.error.
    if (fault.shortWrite && call == FileCall::WRITE) return Outcome::SHORT;
    errno = fault.error;
    return Outcome::FAIL;
}

// Moves the countdown, so a wrapper must ask just once. The write wrappers use nextCall directly
// because they must tell SHORT from RUN.
bool fails(FileCall call) { return nextCall(call) == Outcome::FAIL; }

// The in-memory file: one at a time, one reader at a time is all fuzzers need.
struct MemoryFile {
    std::string path;
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Moved by hostRead alone and never beyond size, which keeps size - position from wrapping
    // round.
    size_t position = 0;
    bool open = false;
};
MemoryFile memory;
constexpr int MEMORY_FD = 1 << 20;  // beyond any real descriptor

// Compares the text exactly: another spelling of the same path goes to the disk.
bool isMemoryPath(const char* path) { return !memory.path.empty() && memory.path == path; }
bool isMemoryFd(int fd) { return fd == MEMORY_FD && memory.open; }

void describeMemoryFile(struct stat* info) {
    std::memset(info, 0, sizeof *info);
    info->st_mode = S_IFREG | 0644;
    info->st_nlink = 1;
    info->st_size = static_cast<off_t>(memory.size);
    info->st_ino = 1;
}

}  // namespace

void setFileFault(FileFault f) {
    fault = f;
    callsMade.clear();
}

const std::vector<FileCall>& fileCallsSinceFault() { return callsMade; }

void setMemoryFile(const std::string& path, const uint8_t* data, size_t size) {
    // Also resets position and open, so a descriptor still held on the previous memory file is no
    // longer recognised.
    memory = MemoryFile{path, data, size, 0, false};
}

int hostOpen(const char* path, int flags, mode_t mode) {
    if (fails(FileCall::OPEN)) return -1;
    if (isMemoryPath(path)) {
        // There is a single read position, so a second open before hostClose is refused, as is any
        // open for writing.
        if ((flags & O_ACCMODE) != O_RDONLY || memory.open) {
            errno = EACCES;
            return -1;
        }
        memory.open = true;
        memory.position = 0;
        return MEMORY_FD;
    }
    return ::open(path, flags | O_CLOEXEC, mode);
}

ssize_t hostRead(int fd, void* buffer, size_t count) {
    if (fails(FileCall::READ)) return -1;
    if (isMemoryFd(fd)) {
        // With 10 bytes and position 8, a request for 4 gives 2, and the next gives 0, which is
        // end of file as read reports it.
        const size_t n = std::min(count, memory.size - memory.position);
        if (n > 0) std::memcpy(buffer, memory.data + memory.position, n);
        memory.position += n;
        return static_cast<ssize_t>(n);
    }
    return ::read(fd, buffer, count);
}

ssize_t hostWrite(int fd, const void* buffer, size_t count) {
    switch (nextCall(FileCall::WRITE)) {
    case Outcome::FAIL: return -1;
    // For 5 bytes, 2 are written and the caller gets that count, as from a real partial write; it
    // must carry on from there.
    case Outcome::SHORT: return ::write(fd, buffer, count / 2);
    case Outcome::RUN: break;
    }
    return ::write(fd, buffer, count);
}

ssize_t hostReadAt(int fd, void* buffer, size_t count, off_t offset) {
    if (fails(FileCall::READ)) return -1;
    if (isMemoryFd(fd)) {
        // An offset past the end is pulled back to size, so n becomes 0. The position hostRead
        // uses stays put, as with pread.
        const size_t from = std::min(static_cast<size_t>(offset), memory.size);
        const size_t n = std::min(count, memory.size - from);
        if (n > 0) std::memcpy(buffer, memory.data + from, n);
        return static_cast<ssize_t>(n);
    }
    return ::pread(fd, buffer, count, offset);
}

ssize_t hostWriteAt(int fd, const void* buffer, size_t count, off_t offset) {
    switch (nextCall(FileCall::WRITE)) {
    case Outcome::FAIL: return -1;
    case Outcome::SHORT: return ::pwrite(fd, buffer, count / 2, offset);
    case Outcome::RUN: break;
    }
    return ::pwrite(fd, buffer, count, offset);
}

int hostSync(int fd) { return fails(FileCall::SYNC) ? -1 : ::fsync(fd); }

int hostRename(const char* from, const char* to) { return fails(FileCall::RENAME) ? -1 : std::rename(from, to); }

int hostRenameNoReplace(const char* from, const char* to) {
    if (fails(FileCall::RENAME)) return -1;
#ifdef __EMSCRIPTEN__
    // The web page's folder lives in its own memory, with no hard links and
    // no other process: nothing can take the name between look and rename.
    struct stat taken;
    if (::lstat(to, &taken) == 0) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from, to);
#else
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // These two mean that the file system or the kernel lacks the flag. Other errors, EEXIST among
    // them, are final.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the flag: a new name fails just as well where one is taken.
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    return 0;
#endif
}

int hostClose(int fd) {
    // Asked first, but the descriptor is released even when a failure is reported, so the memory
    // file can be opened again.
    const bool failing = fails(FileCall::CLOSE);
    if (isMemoryFd(fd)) {
        memory.open = false;
        return failing ? -1 : 0;
    }
    if (failing) {
        ::close(fd);  // the descriptor is gone either way, as with a real failing close
        return -1;
    }
    return ::close(fd);
}

int hostStat(const char* path, struct stat* info) {
    if (fails(FileCall::STAT)) return -1;
    if (isMemoryPath(path)) {
        describeMemoryFile(info);
        return 0;
    }
    return ::stat(path, info);
}

int hostLstat(const char* path, struct stat* info) {
    if (fails(FileCall::STAT)) return -1;
    if (isMemoryPath(path)) {
        describeMemoryFile(info);
        return 0;
    }
    return ::lstat(path, info);
}

int hostFstat(int fd, struct stat* info) {
    if (fails(FileCall::STAT)) return -1;
    if (isMemoryFd(fd)) {
        describeMemoryFile(info);
        return 0;
    }
    return ::fstat(fd, info);
}

int hostAccess(const char* path, int how) { return fails(FileCall::ACCESS) ? -1 : ::access(path, how); }

int hostFchmod(int fd, mode_t mode) { return fails(FileCall::CHMOD) ? -1 : ::fchmod(fd, mode); }

int hostFchown(int fd, uid_t owner, gid_t group) { return fails(FileCall::CHOWN) ? -1 : ::fchown(fd, owner, group); }

int hostAllocate(int fd, off_t length) {
    if (fails(FileCall::ALLOCATE)) return -1;
    // fallocate rejects a length of 0 with EINVAL; having nothing to reserve counts as success
    // here.
    if (length <= 0) return 0;
#ifdef __EMSCRIPTEN__
    // The web page's folder is memory: no room can be reserved, as on a
    // file system without the call.
    (void)fd;
    errno = EOPNOTSUPP;
    return -1;
#else
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
#endif
}

int hostTruncate(int fd, off_t length) { return fails(FileCall::TRUNCATE) ? -1 : ::ftruncate(fd, length); }

int hostLinkUnnamed(int fd, const char* to) {
    if (fails(FileCall::LINK)) return -1;
    // Through /proc needs no privilege; AT_EMPTY_PATH where /proc is missing.
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    // The /proc entry is a symbolic link, so without AT_SYMLINK_FOLLOW the link itself would be
    // the source rather than the open file.
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    return ::linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH);
}

int hostUnlink(const char* path) { return fails(FileCall::UNLINK) ? -1 : ::unlink(path); }

int hostMakeDirectory(const char* path, mode_t mode) { return fails(FileCall::MKDIR) ? -1 : ::mkdir(path, mode); }

bool hostReadLink(const char* path, std::string& target) {
    if (fails(FileCall::READLINK)) return false;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer);
    if (n < 0) return false;
    // readlink cuts a long target without saying so, so a full buffer may hold only part of it and
    // is refused.
    if (static_cast<size_t>(n) == sizeof buffer) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.assign(buffer, static_cast<size_t>(n));
    return true;
}

int hostStatDirectory(const char* path, struct stat* info) {
    return fails(FileCall::LIST) ? -1 : ::stat(path, info);
}

bool hostListDirectory(const char* path, std::vector<std::string>& names) {
    names.clear();
    if (fails(FileCall::LIST)) return false;
    DIR* dir = ::opendir(path);
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

bool hostListLeftovers(const char* path, const std::string& prefix, std::vector<std::string>& names) {
    names.clear();
    if (fails(FileCall::SWEEP)) return false;
    DIR* dir = ::opendir(path);
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return true;
}

int hostClearNonBlocking(int fd) {
    if (fails(FileCall::CONTROL)) return -1;
    if (isMemoryFd(fd)) return 0;
    const int flags = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the whole set of status flags, hence the read first: only O_NONBLOCK is
    // dropped.
    return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int hostSyncDirectory(const char* path) {
    if (fails(FileCall::DIRSYNC)) return -1;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int result = ::fsync(fd);
    ::close(fd);
    return result;
}
