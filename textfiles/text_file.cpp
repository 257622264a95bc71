#include "textfiles/text_file.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <random>

#include "platform/host.h"
#include "platform/host_files.h"
#include "platform/cp437.h"
#include "textfiles/dos_names.h"
#include "input/keyboard.h"
#include "errors/fatal_error.h"

namespace {

FileChannel channels[256];
// No channel above this one has been opened since all were last closed.
int16_t highestUsedChannel = 0;

constexpr int DEFAULT_PUMP_MS = 250;
int pumpIntervalMs = DEFAULT_PUMP_MS;
std::chrono::steady_clock::time_point lastPump;

// The old bytes an in-place save may have to put back: palette files are
// small, so normally the whole file.
constexpr size_t IN_PLACE_BACKUP_LIMIT = 1024 * 1024;

bool isSharingViolation(int error) { return error == EAGAIN || error == EBUSY || error == ETXTBSY; }

RuntimeErrorCode accessError(int error) {
    return isSharingViolation(error) ? ERR_PERMISSION_DENIED : ERR_PATH_FILE_ACCESS;
}

RuntimeErrorCode writeError(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) return ERR_DISK_FULL;
    return accessError(error);
}

// Opening or creating a file to save into.
RuntimeErrorCode createError(int error) {
    if (error == ENOENT || error == ENOTDIR) return ERR_PATH_NOT_FOUND;
    if (error == EACCES || error == EPERM || error == EROFS) return ERR_PATH_FILE_ACCESS;
    if (isSharingViolation(error)) return ERR_PERMISSION_DENIED;
    return ERR_TOO_MANY_FILES;  // directory full, no free handle, anything else
}

// A stat that failed for another reason than the name being absent.
RuntimeErrorCode statError(int error) { return error == ENOTDIR ? ERR_PATH_NOT_FOUND : accessError(error); }

FileChannel& channelFor(int16_t channel) {
    if (channel < 1 || channel > 255) fatalError(ERR_BAD_FILE_NAME_OR_NUMBER);
    return channels[channel];
}

void freeChannel(FileChannel& ch) {
    // The block stays allocated: the next open of the channel reads into it.
    ch.input.channel = nullptr;
    ch.number = 0;
    ch.mode = 0;
    ch.handle = -1;
    ch.resolvedName.clear();
    ch.cursor = ItemCursor{};
    ch.pending = {};
    ch.targetExists = false;
    ch.target = {};
    ch.permissions = 0;
}

void releaseChannel(FileChannel& ch) {
    if (ch.handle >= 0) hostClose(ch.handle);
    freeChannel(ch);
}

// SIGHUP, SIGINT and SIGTERM wait while a save commits, so it either
// completes or cleans up before the process ends.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGHUP);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        held = sigprocmask(SIG_BLOCK, &set, &old) == 0;
    }
    ~SignalsHeld() { release(); }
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

// Ctrl+C or Ctrl+Break typed while a long read runs: the keys stay queued
// in their order for whoever reads them next.
void pumpDuringRead() {
    hostPollEvents();
    std::vector<BiosKey> keys;
    BiosKey key;
    while (takeKey(key)) keys.push_back(key);
    for (BiosKey k : keys)
        if (k == KEY_CTRL_BREAK || (k & 0xFF) == 3) breakProgram();
    for (BiosKey k : keys) pushKey(k);
}

void openInput(FileChannel& ch, const std::string& path) {
    // Non-blocking, so a FIFO or a device cannot hold the open; only a
    // regular file is read.
    const int fd = hostOpen(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOTDIR) fatalError(ERR_PATH_NOT_FOUND);
        if (error == EACCES || error == EPERM) fatalError(ERR_PATH_FILE_ACCESS);
        if (isSharingViolation(error)) fatalError(ERR_PERMISSION_DENIED);
        fatalError(ERR_FILE_NOT_FOUND);
    }
    struct stat info;
    if (hostFstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        hostClose(fd);
        fatalError(ERR_PATH_FILE_ACCESS);
    }
    if (hostClearNonBlocking(fd) != 0) {
        const int error = errno;
        hostClose(fd);
        fatalError(accessError(error));
    }
    ch.handle = fd;
    ch.inputSize = static_cast<uint64_t>(info.st_size);
    ch.input.channel = &ch;
    ch.input.block.resize(FILE_BLOCK);
    ch.cursor = ItemCursor{};
    ch.cursor.source = &ch.input;
    lastPump = std::chrono::steady_clock::now();
}

// Where a save goes: through symbolic links to the name they give, which
// need not exist yet.
struct SaveTarget {
    std::string path;
    bool exists = false;
    struct stat info {};
};

SaveTarget saveTarget(const std::string& path) {
    SaveTarget t;
    t.path = path;
    for (int links = 0;; ++links) {
        if (hostLstat(t.path.c_str(), &t.info) != 0) {
            if (errno == ENOENT) return t;
            fatalError(statError(errno));
        }
        if (!S_ISLNK(t.info.st_mode)) {
            t.exists = true;
            return t;
        }
        std::string next;
        if (links >= 40 || !hostReadLink(t.path.c_str(), next)) fatalError(ERR_PATH_FILE_ACCESS);
        t.path = next[0] == '/' ? next : directoryOf(t.path) + next;
    }
}

void openOutput(FileChannel& ch, const SaveTarget& target) {
    if (target.exists) {
        // A directory, a FIFO, a device, or a file read-only for everyone
        // (which even root keeps, like a DOS read-only attribute).
        if (!S_ISREG(target.info.st_mode) || (target.info.st_mode & 0222) == 0) fatalError(ERR_PATH_FILE_ACCESS);
        // Opened now, so a file the user may not write is refused before
        // anything is written; the in-place save writes through it.
        const int fd = hostOpen(target.path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) fatalError(createError(errno));
        ch.handle = fd;
        ch.target = target.info;
        ch.targetExists = true;
        ch.permissions = ch.target.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        ch.permissions = 0666 & ~mask;
    }
    ch.resolvedName = target.path;
}

// A save that cannot finish: the old file as it was, no temporary file.
struct Commit {
    Commit(FileChannel& channel, SignalsHeld& held) : ch(channel), signals(held) {}
    FileChannel& ch;
    SignalsHeld& signals;
    int fd = -1;                 // the new file (atomic) or the target (in place)
    std::string temporaryPath;   // once the new file has a name
    std::vector<uint8_t> backup; // in place: the old bytes about to be overwritten
    bool overwritten = false;
    off_t oldSize = 0;

    [[noreturn]] void fail(RuntimeErrorCode code) {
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
        if (fd >= 0 && fd != ch.handle) hostClose(fd);
        if (!temporaryPath.empty()) hostUnlink(temporaryPath.c_str());
        releaseChannel(ch);
        signals.release();
        fatalError(code);
    }

    void writeAll(int to, off_t offset, const char* bytes, size_t size, bool shortIsFull) {
        size_t done = 0;
        while (done < size) {
            const ssize_t wrote = hostWriteAt(to, bytes + done, size - done, offset + static_cast<off_t>(done));
            if (wrote < 0) {
                if (errno == EINTR) continue;
                fail(writeError(errno));
            }
            // A new file's short write means the disk is full; in place the
            // room is reserved, so the rest is simply written on.
            if (wrote == 0 || (shortIsFull && static_cast<size_t>(wrote) < size - done)) fail(ERR_DISK_FULL);
            done += static_cast<size_t>(wrote);
        }
    }

    int newFile(const std::string& dir, int flags, mode_t mode, std::string& path) {
        std::random_device seed;
        std::minstd_rand random(seed());
        for (int attempt = 0;; ++attempt) {
            path = dir + ".dacpal-" + std::to_string(random() % 1000000000) + ".tmp";
            if (flags == 0) return -1;
            const int made = hostOpen(path.c_str(), flags, mode);
            if (made >= 0 || errno != EEXIST || attempt >= 100) return made;
        }
    }

    void atomic() {
        const std::string dir = directoryOf(ch.resolvedName);
        bool named = false;
        fd = hostOpen(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (fd < 0) {
            const int error = errno;
            if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) fail(createError(error));
            // No unnamed files here: a named temporary file, removed on failure.
            std::string path;
            fd = newFile(dir, O_WRONLY | O_CREAT | O_EXCL, 0600, path);
            if (fd < 0) fail(createError(errno));
            temporaryPath = path;
            named = true;
        }
        writeAll(fd, 0, ch.pending.data(), ch.pending.size(), true);
        if (ch.targetExists && hostFchown(fd, ch.target.st_uid, ch.target.st_gid) != 0 && errno != EPERM)
            fail(accessError(errno));
        if (hostFchmod(fd, ch.permissions) != 0) fail(accessError(errno));
        if (hostSync(fd) != 0) fail(writeError(errno));
        if (!named) {
            for (int attempt = 0;; ++attempt) {
                std::string path;
                newFile(dir, 0, 0, path);
                if (hostLinkUnnamed(fd, path.c_str()) == 0) {
                    temporaryPath = path;
                    break;
                }
                if (errno != EEXIST || attempt >= 100) fail(writeError(errno));
            }
        }
        const int made = fd;
        fd = -1;
        if (hostClose(made) != 0) fail(writeError(errno));
        if (hostRename(temporaryPath.c_str(), ch.resolvedName.c_str()) != 0) fail(accessError(errno));
        temporaryPath.clear();
        hostSyncDirectory(dir.c_str());  // a failure here loses nothing
    }

    void inPlace() {
        fd = ch.handle;
        oldSize = ch.target.st_size;
        const off_t newSize = static_cast<off_t>(ch.pending.size());
        if (hostClearNonBlocking(fd) != 0) fail(accessError(errno));
        // Room first: a full disk refuses here, before any old byte changes.
        size_t fromOld = ch.pending.size();
        if (hostAllocate(fd, newSize) != 0) {
            const int error = errno;
            if (error != EOPNOTSUPP && error != ENOSYS) fail(writeError(error));
            // No way to reserve on this file system: what lies beyond the old
            // end is written first, and cut off again if it does not fit.
            if (newSize > oldSize) {
                const size_t tail = static_cast<size_t>(newSize - oldSize);
                fromOld -= tail;
                overwritten = true;  // only the length changes, which fail() puts back
                writeAll(fd, oldSize, ch.pending.data() + fromOld, tail, false);
            }
        }
        backup.resize(static_cast<size_t>(std::min<off_t>(oldSize, IN_PLACE_BACKUP_LIMIT)));
        size_t got = 0;
        while (got < backup.size()) {
            const ssize_t n = hostReadAt(fd, backup.data() + got, backup.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(accessError(errno));
            if (n == 0) {
                backup.resize(got);
                break;
            }
            got += static_cast<size_t>(n);
        }
        overwritten = true;
        writeAll(fd, 0, ch.pending.data(), fromOld, false);
        if (hostSync(fd) != 0) fail(writeError(errno));
        if (newSize < oldSize && hostTruncate(fd, newSize) != 0) fail(writeError(errno));
        if (newSize < oldSize && hostSync(fd) != 0) fail(writeError(errno));
        ch.handle = -1;
        if (hostClose(fd) != 0) {
            const int error = errno;
            // The descriptor is gone: the old bytes go back through a new one.
            fd = hostOpen(ch.resolvedName.c_str(), O_WRONLY | O_NOCTTY);
            if (fd < 0) overwritten = false;
            fail(writeError(error));
        }
        fd = -1;
    }
};

// In place when the target has other names (they must see the new
// palette), belongs to someone the process cannot give a new file to, or
// sits in a directory where no new file can be made.
bool savesInPlace(const FileChannel& ch) {
    if (!ch.targetExists) return false;
    if (ch.target.st_nlink > 1) return true;
    const uid_t me = geteuid();
    if (me != 0 && ch.target.st_uid != me) return true;
    return hostAccess(directoryOf(ch.resolvedName).c_str(), W_OK | X_OK) != 0;
}

// The old file is replaced only by a complete new one (the classic program
// cut it at the first write, so a failed save lost it).
void commitOutput(FileChannel& ch) {
    SignalsHeld signals;
    Commit commit(ch, signals);
    if (savesInPlace(ch)) {
        commit.inPlace();
    } else {
        if (ch.handle >= 0) {
            const int target = ch.handle;
            ch.handle = -1;
            // Only opened to check it may be written; nothing is written yet.
            if (hostClose(target) != 0) commit.fail(writeError(errno));
        }
        commit.atomic();
    }
    freeChannel(ch);
    clearFileInError();
}

void openResolved(const std::string& hostPath, int16_t channel, int16_t mode) {
    FileChannel& ch = channelFor(channel);
    highestUsedChannel = std::max(highestUsedChannel, channel);
    if (ch.mode != 0) fatalError(ERR_FILE_ALREADY_OPEN);
    if (mode == FILE_OUTPUT) {
        const SaveTarget target = saveTarget(hostPath);
        for (const FileChannel& other : channels)
            if (other.mode != 0 && strcasecmp(other.resolvedName.c_str(), target.path.c_str()) == 0)
                fatalError(ERR_FILE_ALREADY_OPEN);  // DOS names ignore case
        openOutput(ch, target);
    } else if (mode == FILE_INPUT) {
        openInput(ch, hostPath);
        ch.resolvedName = hostPath;
    } else {
        fatalError(ERR_BAD_FILE_MODE);
    }
    ch.number = channel;
    ch.mode = mode;
}

void checkedItem(FileChannel& ch, std::string& item) {
    if (ch.mode == 0) fatalError(ERR_BAD_FILE_NAME_OR_NUMBER);
    if (ch.mode == FILE_OUTPUT) fatalError(ERR_INPUT_PAST_END);
    if (!takeItem(ch.cursor, item)) fatalError(ERR_INPUT_PAST_END);
}

}  // namespace

bool FileInput::refill(ItemCursor& cursor) {
    FileChannel& ch = *channel;
    if (ch.handle < 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump >= std::chrono::milliseconds(pumpIntervalMs)) {
        lastPump = now;
        pumpDuringRead();  // a long read keeps the window alive
    }
    for (;;) {
        const ssize_t got = hostRead(ch.handle, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fatalError(accessError(errno));
        cursor.data = block.data();
        cursor.size = static_cast<size_t>(got);
        cursor.position = 0;
        return got > 0;
    }
}

void openFile(const std::string& name, int16_t channel, int16_t mode) {
    noteFileInError(utf8FromCp437(name));
    const ResolvedName resolved = resolveDosName(name, hostWorkingDirectory());
    if (resolved.error) fatalError(resolved.error);
    openResolved(resolved.hostPath, channel, mode);
}

void openHostFile(const std::string& hostPath, int16_t channel, int16_t mode) {
    noteFileInError(hostPath);
    openResolved(hostPath, channel, mode);
}

void closeFile(int16_t channel) {
    if (channel < 1 || channel > 255) return;
    FileChannel& ch = channels[channel];
    if (ch.mode == FILE_OUTPUT) {
        commitOutput(ch);
        return;
    }
    if (ch.mode == FILE_INPUT && ch.handle >= 0) {
        const int fd = ch.handle;
        ch.handle = -1;
        if (hostClose(fd) != 0) {
            const int error = errno;
            freeChannel(ch);
            fatalError(accessError(error));
        }
    }
    freeChannel(ch);
    clearFileInError();
}

void writeInteger(int16_t channel, int16_t value, bool recordEnd) {
    FileChannel& ch = channelFor(channel);
    if (ch.mode == 0) fatalError(ERR_BAD_FILE_NAME_OR_NUMBER);
    if (ch.mode == FILE_INPUT) fatalError(ERR_BAD_FILE_MODE);
    ch.pending += std::to_string(value);
    ch.pending += recordEnd ? "\r\n" : ",";
}

FileChannel& inputChannel(int16_t channel) {
    FileChannel& ch = channelFor(channel);
    if (ch.mode == 0) fatalError(ERR_BAD_FILE_NAME_OR_NUMBER);
    if (ch.mode == FILE_OUTPUT) fatalError(ERR_BAD_FILE_MODE);
    return ch;
}

std::string peekInput(int16_t channel, size_t count) {
    FileChannel& ch = inputChannel(channel);
    // The first block, read now, is the one the first item is taken from.
    if (!ch.cursor.data && !ch.cursor.atEnd) ch.input.refill(ch.cursor);
    const size_t shown = std::min(count, ch.cursor.size);
    return std::string(reinterpret_cast<const char*>(ch.cursor.data), ch.cursor.data ? shown : 0);
}

uint64_t inputSize(int16_t channel) { return inputChannel(channel).inputSize; }

bool readWholeInput(int16_t channel, uint64_t limit, std::vector<uint8_t>& bytes) {
    FileChannel& ch = inputChannel(channel);
    bytes.clear();
    uint8_t block[FILE_BLOCK];
    for (;;) {
        const ssize_t got = hostReadAt(ch.handle, block, sizeof block, static_cast<off_t>(bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fatalError(accessError(errno));
        if (got == 0) return true;
        if (bytes.size() + static_cast<size_t>(got) > limit) return false;
        bytes.insert(bytes.end(), block, block + got);
    }
}

void writeBytes(int16_t channel, const std::vector<uint8_t>& bytes) {
    FileChannel& ch = channelFor(channel);
    if (ch.mode == 0) fatalError(ERR_BAD_FILE_NAME_OR_NUMBER);
    if (ch.mode == FILE_INPUT) fatalError(ERR_BAD_FILE_MODE);
    ch.pending.append(bytes.begin(), bytes.end());
}

int16_t readInteger(int16_t channel) {
    FileChannel& ch = channelFor(channel);
    std::string item;
    checkedItem(ch, item);
    int16_t value = 0;
    if (RuntimeErrorCode error = parseIntegerItem(item, value)) fatalError(error);
    return value;
}

float readSingle(int16_t channel) {
    FileChannel& ch = channelFor(channel);
    std::string item;
    checkedItem(ch, item);
    float value = 0;
    if (RuntimeErrorCode error = parseSingleItem(item, value)) fatalError(error);
    return value;
}

void setReadPumpInterval(int milliseconds) { pumpIntervalMs = milliseconds; }

void resetTextFiles() {
    pumpIntervalMs = DEFAULT_PUMP_MS;
}

void closeAllFiles() {
    // An output not yet committed has written nothing: freeing it is enough.
    for (int16_t channel = 1; channel <= highestUsedChannel; ++channel) {
        FileChannel& ch = channels[channel];
        if (ch.mode != 0 || ch.handle >= 0) releaseChannel(ch);
    }
    highestUsedChannel = 0;
    clearFileInError();
}
