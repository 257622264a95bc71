#include "storage/file_saver.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/host_files.h"
#include "storage/file_errors.h"

namespace {

// The old bytes an in-place save may have to put back: the whole file, up
// to the largest one the programs rewrite (a game's WAD with one palette
// changed, read whole up to 64 MiB).
constexpr size_t IN_PLACE_BACKUP_LIMIT = 64 * 1024 * 1024;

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

// A save that cannot finish: the old file as it was, no temporary file.
struct Commit {
    explicit Commit(SaveTarget& t) : target(t) {}
    SaveTarget& target;
    int fd = -1;                 // the new file (atomic) or the target (in place)
    std::string temporaryPath;   // once the new file has a name
    std::vector<uint8_t> backup; // in place: the old bytes about to be overwritten
    bool overwritten = false;
    off_t oldSize = 0;

    [[noreturn]] static void fail(RuntimeErrorCode code, int error = 0) { throw CommitFailed{code, error}; }
    [[noreturn]] static void failWrite(int error) { fail(fileError(FileStep::WRITE, error), error); }
    [[noreturn]] static void failAccess(int error) { fail(fileError(FileStep::ACCESS, error), error); }

    // Undoes what was done so far; the target's handle is closed.
    void rollBack() {
        if (overwritten) {
            // In place: put the old bytes and length back.
            size_t done = 0;
            while (done < backup.size()) {
                const ssize_t n = hostWriteAt(fd, backup.data() + done, backup.size() - done, static_cast<off_t>(done));
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            hostTruncate(fd, oldSize);
            hostSync(fd);
        }
        if (fd >= 0 && fd != target.handle) hostClose(fd);
        if (!temporaryPath.empty()) hostUnlink(temporaryPath.c_str());
        abandonSave(target);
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

    static int newFile(const std::string& dir, int flags, mode_t mode, std::string& path) {
        std::random_device seed;
        std::minstd_rand random(seed());
        for (int attempt = 0;; ++attempt) {
            path = dir + ".dacpal-" + std::to_string(random() % 1000000000) + ".tmp";
            if (flags == 0) return -1;
            const int made = hostOpen(path.c_str(), flags, mode);
            if (made >= 0 || errno != EEXIST || attempt >= 100) return made;
        }
    }

    // replace: the new file goes over whatever the target's name holds;
    // otherwise it gets the name only while no file has it (EEXIST).
    void atomic(const uint8_t* bytes, size_t size, bool replace) {
        const std::string dir = directoryOf(target.path);
        bool named = false;
        fd = hostOpen(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
                fail(fileError(FileStep::CREATE, error), error);
            // No unnamed files here: a named temporary file, removed on failure.
            std::string path;
            fd = newFile(dir, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600, path);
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
            for (int attempt = 0;; ++attempt) {
                std::string path;
                newFile(dir, 0, 0, path);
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

    void inPlace(const uint8_t* bytes, size_t size) {
        fd = target.handle;
        oldSize = target.info.st_size;
        const off_t newSize = static_cast<off_t>(size);
        if (hostClearNonBlocking(fd) != 0) failAccess(errno);
        // Room first: a full disk refuses here, before any old byte changes.
        size_t fromOld = size;
        if (hostAllocate(fd, newSize) != 0) {
            const int error = errno;
            if (error != EOPNOTSUPP && error != ENOSYS) failWrite(error);
            // No way to reserve on this file system: what lies beyond the old
            // end is written first, and cut off again if it does not fit.
            if (newSize > oldSize) {
                const size_t tail = static_cast<size_t>(newSize - oldSize);
                fromOld -= tail;
                overwritten = true;  // only the length changes, which rollBack() puts back
                writeAll(fd, oldSize, bytes + fromOld, tail, false);
            }
        }
        backup.resize(static_cast<size_t>(std::min<off_t>(oldSize, IN_PLACE_BACKUP_LIMIT)));
        size_t got = 0;
        while (got < backup.size()) {
            const ssize_t n = hostReadAt(fd, backup.data() + got, backup.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failAccess(errno);
            if (n == 0) {
                backup.resize(got);
                break;
            }
            got += static_cast<size_t>(n);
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
            if (fd < 0) overwritten = false;
            failWrite(error);
        }
        fd = -1;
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
