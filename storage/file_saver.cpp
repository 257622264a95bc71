#include "storage/file_saver.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/host_files.h"
#include "storage/file_errors.h"

namespace {

// Temporary files are named .dacpal-PID-RANDOM-NAME.tmp: the process that
// made one and the file it was for, so that a later save can tell a
// leftover of a process that is gone (killed between making the name and
// the rename) and remove it.
constexpr char LEFTOVER_PREFIX[] = ".dacpal-";
constexpr char LEFTOVER_SUFFIX[] = ".tmp";
constexpr size_t NAME_LIMIT = 255;  // NAME_MAX of the file systems Linux has

// The in-place backup is copied to and from its file in blocks of at most
// this much memory.
constexpr size_t BACKUP_BLOCK = 1024 * 1024;

// Every signal that can end the process and can be caught waits while a
// save commits, so the save either completes or cleans up first.  The
// faults a call itself raises (SIGSEGV, SIGBUS, ...) cannot wait; a write
// past the file size limit gives EFBIG instead of SIGXFSZ while it waits.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigfillset(&set);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&set, fault);
        held = sigprocmask(SIG_BLOCK, &set, &old) == 0;
    }
    ~SignalsHeld() { release(); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    void release() {
        if (held) sigprocmask(SIG_SETMASK, &old, nullptr);
        held = false;
    }

private:
    sigset_t old;
    bool held = false;
};

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a backup goes when the target's directory takes no new file.
std::string temporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && tmp[0] == '/' ? tmp : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string temporaryName(const std::string& forName, unsigned long random) {
    const std::string head = LEFTOVER_PREFIX + std::to_string(getpid()) + "-" + std::to_string(random) + "-";
    const size_t room = NAME_LIMIT - head.size() - (sizeof LEFTOVER_SUFFIX - 1);
    size_t keep = std::min(forName.size(), room);
    // Cut a long name between characters, not inside one.
    while (keep > 0 && keep < forName.size() && (static_cast<uint8_t>(forName[keep]) & 0xC0) == 0x80) --keep;
    return head + forName.substr(0, keep) + LEFTOVER_SUFFIX;
}

// The process that made a temporary file of this name, or 0 when the name is
// none the saver makes.
pid_t leftoverMaker(const std::string& name) {
    const size_t prefix = sizeof LEFTOVER_PREFIX - 1, suffix = sizeof LEFTOVER_SUFFIX - 1;
    if (name.size() < prefix + suffix || name.compare(0, prefix, LEFTOVER_PREFIX) != 0 ||
        name.compare(name.size() - suffix, suffix, LEFTOVER_SUFFIX) != 0)
        return 0;
    size_t at = prefix;
    long pid = 0;
    for (; at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) && pid <= INT32_MAX; ++at)
        pid = pid * 10 + (name[at] - '0');
    if (at == prefix || at >= name.size() || name[at] != '-' || pid <= 0 || pid > INT32_MAX) return 0;
    const size_t random = ++at;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
    if (at == random || at >= name.size() || name[at] != '-') return 0;
    return static_cast<pid_t>(pid);
}

// Removes the temporary files in dir that this user's saves left behind: a
// process's own (it makes one save at a time, and this one has made none
// yet) and those of processes that are gone.  Best effort: a file that
// cannot be looked at or removed stays, and the save goes on.
void sweepLeftovers(const std::string& dir) {
    std::vector<std::string> names;
    if (!hostListLeftovers(dir.c_str(), LEFTOVER_PREFIX, names)) return;
    const uid_t me = geteuid();
    for (const std::string& name : names) {
        const pid_t maker = leftoverMaker(name);
        if (maker <= 0) continue;
        // EPERM: a process that is there, someone else's.
        if (maker != getpid() && (kill(maker, 0) == 0 || errno != ESRCH)) continue;
        const std::string path = dir + name;
        struct stat info;
        if (hostLstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != me) continue;
        hostUnlink(path.c_str());
    }
}

RuntimeErrorCode failed(RuntimeErrorCode code, int error, std::string* why) {
    if (why) *why = std::strerror(error);
    return code;
}

RuntimeErrorCode refused(const char* reason, std::string* why) {
    if (why) *why = reason;
    return ERR_PATH_FILE_ACCESS;
}

// A failure inside a commit, carried out to commitSave.
struct CommitFailed {
    RuntimeErrorCode code;
    int error;
};

bool noUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A save that cannot finish: the old file as it was, no temporary file.
struct Commit {
    explicit Commit(SaveTarget& t) : target(t) {}
    SaveTarget& target;
    int fd = -1;                 // the new file (atomic) or the target (in place)
    std::string temporaryPath;   // once the new file has a name
    // In place: the whole old file, every byte of which is either written
    // over or cut off, in memory or in a file of its own without a name.
    std::vector<uint8_t> backup;
    int backupFd = -1;
    std::string backupPath;      // the backup file's name, for the instant it has one
    off_t oldSize = 0;
    bool grown = false;          // bytes written past the old end: the old length goes back
    bool overwritten = false;    // old bytes written over: the backup goes back

    [[noreturn]] static void fail(RuntimeErrorCode code, int error = 0) { throw CommitFailed{code, error}; }
    [[noreturn]] static void failWrite(int error) { fail(fileError(FileStep::WRITE, error), error); }
    [[noreturn]] static void failAccess(int error) { fail(fileError(FileStep::ACCESS, error), error); }

    size_t blockSize() const { return std::clamp(target.backupInMemory, size_t{4096}, BACKUP_BLOCK); }

    // Undoes what was done so far; the target's handle is closed.
    void rollBack() {
        if (overwritten) putOldBytesBack();
        if (overwritten || grown) {
            hostTruncate(fd, oldSize);
            hostSync(fd);
        }
        if (fd >= 0 && fd != target.handle) hostClose(fd);
        if (!temporaryPath.empty()) hostUnlink(temporaryPath.c_str());
        dropBackup();
        abandonSave(target);
    }

    // Best effort: a call that fails now has nothing left to fall back on.
    void putOldBytesBack() {
        if (backupFd < 0) {
            size_t done = 0;
            while (done < backup.size()) {
                const ssize_t n = hostWriteAt(fd, backup.data() + done, backup.size() - done, static_cast<off_t>(done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            return;
        }
        std::vector<uint8_t> block(blockSize());
        for (off_t at = 0; at < oldSize;) {
            const ssize_t got = hostReadAt(backupFd, block.data(), block.size(), at);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            size_t done = 0;
            while (done < static_cast<size_t>(got)) {
                const ssize_t n = hostWriteAt(fd, block.data() + done, static_cast<size_t>(got) - done,
                                              at + static_cast<off_t>(done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return;
                done += static_cast<size_t>(n);
            }
            at += got;
        }
    }

    void dropBackup() {
        if (backupFd >= 0) hostClose(backupFd);
        backupFd = -1;
        if (!backupPath.empty()) hostUnlink(backupPath.c_str());
        backupPath.clear();
        backup.clear();
        backup.shrink_to_fit();
    }

    void writeAll(int to, off_t offset, const uint8_t* bytes, size_t size, bool shortIsFull) {
        size_t done = 0;
        while (done < size) {
            const ssize_t wrote = hostWriteAt(to, bytes + done, size - done, offset + static_cast<off_t>(done));
            if (wrote < 0) {
                if (errno == EINTR) continue;
                failWrite(errno);
            }
            // A new file's short write means the disk is full; in place the
            // room is reserved, so the rest is simply written on.
            if (wrote == 0 || (shortIsFull && static_cast<size_t>(wrote) < size - done)) fail(ERR_DISK_FULL, ENOSPC);
            done += static_cast<size_t>(wrote);
        }
    }

    // Up to size bytes of the target from offset; fewer only at its end.
    size_t readOld(uint8_t* into, size_t size, off_t offset) {
        size_t got = 0;
        while (got < size) {
            const ssize_t n = hostReadAt(fd, into + got, size - got, offset + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failAccess(errno);
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        return got;
    }

    // A new file in dir with a name of its own for forName; flags 0 only
    // chooses the name.
    static int newFile(const std::string& dir, const std::string& forName, int flags, mode_t mode,
                       std::string& path) {
        std::random_device seed;
        std::minstd_rand random(seed());
        for (int attempt = 0;; ++attempt) {
            path = dir + temporaryName(forName, random() % 1000000000);
            if (flags == 0) return -1;
            const int made = hostOpen(path.c_str(), flags, mode);
            if (made >= 0 || errno != EEXIST || attempt >= 100) return made;
        }
    }

    // replace: the new file goes over whatever the target's name holds;
    // otherwise it gets the name only while no file has it (EEXIST).
    void atomic(const uint8_t* bytes, size_t size, bool replace) {
        const std::string dir = directoryOf(target.path);
        const std::string name = nameOf(target.path);
        bool named = false;
        fd = hostOpen(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            if (!noUnnamedFiles(error)) fail(fileError(FileStep::CREATE, error), error);
            // No unnamed files here: a named temporary file, removed on failure.
            std::string path;
            fd = newFile(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600, path);
            if (fd < 0) fail(fileError(FileStep::CREATE, errno), errno);
            temporaryPath = path;
            named = true;
        }
        writeAll(fd, 0, bytes, size, true);
        if (target.exists && hostFchown(fd, target.info.st_uid, target.info.st_gid) != 0 && errno != EPERM)
            failAccess(errno);
        if (hostFchmod(fd, target.permissions) != 0) failAccess(errno);
        if (hostSync(fd) != 0) failWrite(errno);
        if (!named && !replace) {
            // Linked under its own name at once: the link fails where the name is taken.
            if (hostLinkUnnamed(fd, target.path.c_str()) != 0) failAccess(errno);
            temporaryPath = target.path;  // until the close has succeeded
        } else if (!named) {
            // A name only for the instant before the rename (a link cannot
            // replace a file); one a kill leaves there, the next save removes.
            for (int attempt = 0;; ++attempt) {
                std::string path;
                newFile(dir, name, 0, 0, path);
                if (hostLinkUnnamed(fd, path.c_str()) == 0) {
                    temporaryPath = path;
                    break;
                }
                if (errno != EEXIST || attempt >= 100) failWrite(errno);
            }
        }
        const int made = fd;
        fd = -1;
        if (hostClose(made) != 0) failWrite(errno);
        if (named || replace) {
            const int renamed = replace ? hostRename(temporaryPath.c_str(), target.path.c_str())
                                        : hostRenameNoReplace(temporaryPath.c_str(), target.path.c_str());
            if (renamed != 0) failAccess(errno);
        }
        temporaryPath.clear();
        hostSyncDirectory(dir.c_str());  // a failure here loses nothing
    }

    // A file for the old bytes: beside the target where the directory takes
    // a new file, else in the temporary directory; it never keeps a name.
    void makeBackupFile() {
        const std::string besideTarget = directoryOf(target.path);
        const std::string dir =
            hostAccess(besideTarget.c_str(), W_OK | X_OK) == 0 ? besideTarget : temporaryDirectory();
        backupFd = hostOpen(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (backupFd >= 0) return;
        int error = errno;
        if (!noUnnamedFiles(error)) fail(fileError(FileStep::CREATE, error), error);
        // Named only until the open has returned: the descriptor is all the save needs.
        if (dir != besideTarget) sweepLeftovers(dir);
        backupFd = newFile(dir, nameOf(target.path), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600, backupPath);
        if (backupFd < 0) {
            error = errno;
            backupPath.clear();
            fail(fileError(FileStep::CREATE, error), error);
        }
        if (hostUnlink(backupPath.c_str()) != 0) failAccess(errno);
        backupPath.clear();
    }

    // The whole old file, before any byte of it changes: a failure here
    // refuses the save with the target untouched.
    void keepOldBytes() {
        const size_t size = static_cast<size_t>(oldSize);
        if (size <= target.backupInMemory) {
            backup.resize(size);
            backup.resize(readOld(backup.data(), size, 0));
            return;
        }
        makeBackupFile();
        // Its room first, as for the target.
        if (hostAllocate(backupFd, oldSize) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) failWrite(errno);
        std::vector<uint8_t> block(blockSize());
        for (off_t at = 0; at < oldSize;) {
            const size_t got = readOld(block.data(), std::min<size_t>(block.size(), static_cast<size_t>(oldSize - at)), at);
            if (got == 0) break;
            writeAll(backupFd, at, block.data(), got, true);
            at += static_cast<off_t>(got);
        }
    }

    void inPlace(const uint8_t* bytes, size_t size) {
        fd = target.handle;
        oldSize = target.info.st_size;
        const off_t newSize = static_cast<off_t>(size);
        if (hostClearNonBlocking(fd) != 0) failAccess(errno);
        // Room first: a full disk refuses here, before any old byte changes.
        bool reserved = true;
        if (hostAllocate(fd, newSize) != 0) {
            const int error = errno;
            if (error != EOPNOTSUPP && error != ENOSYS) failWrite(error);
            reserved = false;
        }
        keepOldBytes();
        size_t fromOld = size;
        if (!reserved && newSize > oldSize) {
            // No way to reserve on this file system: what lies beyond the old
            // end is written first, and cut off again if it does not fit.
            const size_t tail = static_cast<size_t>(newSize - oldSize);
            fromOld -= tail;
            grown = true;
            writeAll(fd, oldSize, bytes + fromOld, tail, false);
        }
        overwritten = true;
        writeAll(fd, 0, bytes, fromOld, false);
        if (hostSync(fd) != 0) failWrite(errno);
        if (newSize < oldSize && hostTruncate(fd, newSize) != 0) failWrite(errno);
        if (newSize < oldSize && hostSync(fd) != 0) failWrite(errno);
        target.handle = -1;
        if (hostClose(fd) != 0) {
            const int error = errno;
            // The descriptor is gone: the old bytes go back through a new one.
            fd = hostOpen(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) overwritten = grown = false;
            failWrite(error);
        }
        fd = -1;
        dropBackup();
    }
};

// In place when the target has other names (they must see the new
// contents), belongs to someone the process cannot give a new file to, or
// sits in a directory where no new file can be made.
bool savesInPlace(const SaveTarget& target) {
    if (!target.exists) return false;
    if (target.info.st_nlink > 1) return true;
    const uid_t me = geteuid();
    if (me != 0 && target.info.st_uid != me) return true;
    return hostAccess(directoryOf(target.path).c_str(), W_OK | X_OK) != 0;
}

// commitSave, or with replace false createFile's commit; error gets the
// failing call's errno.
RuntimeErrorCode runCommit(SaveTarget& target, const uint8_t* bytes, size_t size, bool replace, std::string* why,
                           int& error) {
    // Before this save makes anything of its own there.
    sweepLeftovers(directoryOf(target.path));
    SignalsHeld signals;
    Commit commit(target);
    error = 0;
    try {
        if (!replace) {
            commit.atomic(bytes, size, false);
        } else if (savesInPlace(target)) {
            commit.inPlace(bytes, size);
        } else {
            if (target.handle >= 0) {
                const int opened = target.handle;
                target.handle = -1;
                // Only opened to check it may be written; nothing is written yet.
                if (hostClose(opened) != 0) Commit::failWrite(errno);
            }
            commit.atomic(bytes, size, true);
        }
    } catch (const CommitFailed& failure) {
        commit.rollBack();
        signals.release();
        if (why) *why = std::strerror(failure.error);
        error = failure.error;
        return failure.code;
    }
    abandonSave(target);
    return ERR_NONE;
}

}  // namespace

RuntimeErrorCode findSaveTarget(const std::string& hostPath, SaveTarget& target, std::string* why) {
    target = SaveTarget{};
    target.path = hostPath;
    for (int links = 0;; ++links) {
        if (hostLstat(target.path.c_str(), &target.info) != 0) {
            if (errno != ENOENT) return failed(fileError(FileStep::STAT, errno), errno, why);
            break;
        }
        if (!S_ISLNK(target.info.st_mode)) {
            target.exists = true;
            break;
        }
        std::string next;
        if (links >= 40) return failed(ERR_PATH_FILE_ACCESS, ELOOP, why);
        if (!hostReadLink(target.path.c_str(), next)) return failed(ERR_PATH_FILE_ACCESS, errno, why);
        target.path = next[0] == '/' ? next : directoryOf(target.path) + next;
    }
    return ERR_NONE;
}

RuntimeErrorCode prepareSaveTarget(SaveTarget& target, std::string* why) {
    if (target.exists) {
        if (!S_ISREG(target.info.st_mode))
            return refused(S_ISDIR(target.info.st_mode) ? "a directory" : "not a regular file", why);
        if ((target.info.st_mode & 0222) == 0) return refused("a read-only file", why);
        // Opened now, so a file the user may not write is refused before
        // anything is written; the in-place save writes through it.
        const int fd = hostOpen(target.path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return failed(fileError(FileStep::CREATE, errno), errno, why);
        target.handle = fd;
        target.permissions = target.info.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        target.permissions = 0666 & ~mask;
    }
    return ERR_NONE;
}

RuntimeErrorCode openSaveTarget(const std::string& hostPath, SaveTarget& target, std::string* why) {
    if (RuntimeErrorCode error = findSaveTarget(hostPath, target, why)) return error;
    return prepareSaveTarget(target, why);
}

RuntimeErrorCode commitSave(SaveTarget& target, const uint8_t* bytes, size_t size, std::string* why) {
    int error = 0;
    return runCommit(target, bytes, size, true, why, error);
}

void abandonSave(SaveTarget& target) {
    if (target.handle >= 0) hostClose(target.handle);
    target.handle = -1;
}

RuntimeErrorCode replaceFile(const std::string& hostPath, const std::vector<uint8_t>& bytes, std::string* why) {
    SaveTarget target;
    if (RuntimeErrorCode error = openSaveTarget(hostPath, target, why)) return error;
    return commitSave(target, bytes.data(), bytes.size(), why);
}

RuntimeErrorCode createFile(const std::string& hostPath, const std::vector<uint8_t>& bytes, bool& taken,
                            std::string* why) {
    taken = false;
    SaveTarget target;
    target.path = hostPath;
    // Whatever has the name, a dangling link included, keeps it.
    if (hostLstat(hostPath.c_str(), &target.info) == 0) {
        taken = true;
        return failed(ERR_PATH_FILE_ACCESS, EEXIST, why);
    }
    if (errno != ENOENT) return failed(fileError(FileStep::STAT, errno), errno, why);
    if (RuntimeErrorCode error = prepareSaveTarget(target, why)) return error;
    int error = 0;
    const RuntimeErrorCode code = runCommit(target, bytes.data(), bytes.size(), false, why, error);
    taken = error == EEXIST;
    return code;
}
