/*
 * Keeps numbered channels whose files are touched on disk only at opening and closing. Opening for
 * input reads the whole file into memory, and readInteger and readSingle take items from there
 * through the channel's cursor. Opening for output creates a temporary file beside the target;
 * writeInteger only adds to pending, and closeFile writes it out and renames it into place. A
 * nonzero mode marks a channel in use and is set last, once opening has succeeded. closeAllFiles
 * discards open output, so a save needs closeFile first.
 */
#include "services/text_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "platform/host_files.h"
#include "services/dos_names.h"
#include "services/program_end.h"

namespace {

FileChannel channels[256];

bool isSharingViolation(int error) { return error == EAGAIN || error == EBUSY || error == ETXTBSY; }

RuntimeErrorCode accessError(int error) {
    return isSharingViolation(error) ? ERR_PERMISSION_DENIED : ERR_PATH_FILE_ACCESS;
}

RuntimeErrorCode writeError(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) return ERR_DISK_FULL;
    return accessError(error);
}

FileChannel& channelFor(int16_t channel) {
    if (channel < 1 || channel > 255) fatalError(ERR_BAD_FILE_NAME_OR_NUMBER);
    return channels[channel];
}

void freeChannel(FileChannel& ch) { ch = FileChannel{}; }

// Removes an unfinished output's temporary file and frees the channel.
void abandonOutput(FileChannel& ch) {
    if (ch.handle >= 0) ::close(ch.handle);
    if (!ch.temporaryPath.empty()) ::unlink(ch.temporaryPath.c_str());
    freeChannel(ch);
}

// The caller works out the code from errno before the call, since the cleanup's close and unlink
// may change errno.
[[noreturn]] void failOutput(FileChannel& ch, RuntimeErrorCode code) {
    abandonOutput(ch);
    fatalError(code);
}

void openInput(FileChannel& ch, const std::string& path) {
    const int fd = hostOpen(path.c_str(), O_RDONLY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOTDIR) fatalError(ERR_PATH_NOT_FOUND);
        if (error == EACCES || error == EPERM) fatalError(ERR_PATH_FILE_ACCESS);
        if (isSharingViolation(error)) fatalError(ERR_PERMISSION_DENIED);
        fatalError(ERR_FILE_NOT_FOUND);
    }
    struct stat info;
    // Opening a directory read-only can succeed, so it has to be turned away here.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        hostClose(fd);
        fatalError(ERR_PATH_FILE_ACCESS);
    }
    std::vector<uint8_t> bytes;
    uint8_t block[8192];
    for (;;) {
        const ssize_t got = hostRead(fd, block, sizeof block);
        if (got < 0) {
            const int error = errno;
            hostClose(fd);
            fatalError(accessError(error));
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), block, block + got);
    }
    if (hostClose(fd) != 0) fatalError(accessError(errno));
    ch.contents = std::move(bytes);
    // The cursor points into contents, so it is set after the move and holds only while contents
    // stays unchanged. An empty file gives size 0, and the first read meets the end.
    ch.cursor = ItemCursor{ch.contents.data(), ch.contents.size(), 0, false};
}

// The file a save replaces: through symbolic links to the file they name.
std::string saveTarget(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char real[PATH_MAX];
        // Renaming over a link would replace the link itself. Where realpath fails, as for a link
        // to nothing, the path is used as given.
        if (realpath(path.c_str(), real)) return real;
    }
    return path;
}

void openOutput(FileChannel& ch, const std::string& path) {
    const std::string target = saveTarget(path);
    struct stat info;
    mode_t permissions;
    if (stat(target.c_str(), &info) == 0) {
        // A directory, or a file the user may not write (also read-only for
        // everyone, which even root keeps like a DOS read-only attribute).
        if (S_ISDIR(info.st_mode) || (info.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)
            fatalError(ERR_PATH_FILE_ACCESS);
        permissions = info.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is put back at once. A mask of 022 gives a
        // new file 0644.
        const mode_t mask = umask(0);
        umask(mask);
        permissions = 0666 & ~mask;
    }
    // The same directory, since rename cannot cross file systems. Without a slash, rfind gives
    // npos and npos + 1 is 0, so dir is empty and the name is relative.
    const std::string dir = target.substr(0, target.rfind('/') + 1);
    std::random_device seed;
    std::minstd_rand random(seed());
    for (int attempt = 0;; ++attempt) {
        std::string temporary = dir + ".dacpal-" + std::to_string(random() % 1000000000) + ".tmp";
        // O_EXCL refuses an existing file; a taken name is followed by another random one, up to
        // 101 tries in all. The mode stays 0600 until commitOutput sets the final permissions.
        const int fd = hostOpen(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ch.handle = fd;
            ch.temporaryPath = temporary;
            break;
        }
        const int error = errno;
        if (error == EEXIST && attempt < 100) continue;
        if (error == ENOENT || error == ENOTDIR) fatalError(ERR_PATH_NOT_FOUND);
        if (error == EACCES || error == EPERM || error == EROFS) fatalError(ERR_PATH_FILE_ACCESS);
        if (isSharingViolation(error)) fatalError(ERR_PERMISSION_DENIED);
        fatalError(ERR_TOO_MANY_FILES);  // directory full, no free handle, anything else
    }
    ch.resolvedName = target;
    ch.permissions = permissions;
}

void commitOutput(FileChannel& ch) {
    size_t done = 0;
    while (done < ch.pending.size()) {
        const ssize_t wrote = hostWrite(ch.handle, ch.pending.data() + done, ch.pending.size() - done);
        if (wrote < 0) failOutput(ch, writeError(errno));
        // A short write counts as a full disk and is not continued, so the loop body completes at
        // most once. Empty pending skips it and saves an empty file.
        if (static_cast<size_t>(wrote) < ch.pending.size() - done) failOutput(ch, ERR_DISK_FULL);
        done += static_cast<size_t>(wrote);
    }
    if (fchmod(ch.handle, ch.permissions) != 0) failOutput(ch, accessError(errno));
    // Synced before the rename, so that after a crash the target's name does not stand for data
    // that never reached the disk.
    if (hostSync(ch.handle) != 0) failOutput(ch, writeError(errno));
    const int fd = ch.handle;
    // Cleared before closing, so that failOutput does not close the same descriptor again when
    // hostClose fails.
    ch.handle = -1;
    if (hostClose(fd) != 0) failOutput(ch, writeError(errno));
    if (hostRename(ch.temporaryPath.c_str(), ch.resolvedName.c_str()) != 0) failOutput(ch, accessError(errno));
    // Make the rename itself durable; a failure here loses nothing.
    const std::string dir = ch.resolvedName.substr(0, ch.resolvedName.rfind('/') + 1);
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    freeChannel(ch);
}

void openResolved(const std::string& hostPath, int16_t channel, int16_t mode) {
    FileChannel& ch = channelFor(channel);
    if (ch.mode != 0) fatalError(ERR_FILE_ALREADY_OPEN);
    if (mode == FILE_OUTPUT) {
        // Only an output open is compared with the other channels. Two channels may read one file,
        // and an input opened while a save is pending gets the old contents, since the new ones
        // are not yet in place.
        for (const FileChannel& other : channels)
            if (other.mode != 0 && strcasecmp(other.resolvedName.c_str(), saveTarget(hostPath).c_str()) == 0)
                fatalError(ERR_FILE_ALREADY_OPEN);  // DOS names ignore case
        openOutput(ch, hostPath);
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

void openFile(const std::string& name, int16_t channel, int16_t mode) {
    const ResolvedName resolved = resolveDosName(name, hostWorkingDirectory());
    if (resolved.error) fatalError(resolved.error);
    openResolved(resolved.hostPath, channel, mode);
}

void openHostFile(const std::string& hostPath, int16_t channel, int16_t mode) {
    openResolved(hostPath, channel, mode);
}

void closeFile(int16_t channel) {
    // A bad number is ignored here, where channelFor would end the program; closing a free channel
    // is no error either.
    if (channel < 1 || channel > 255) return;
    FileChannel& ch = channels[channel];
    if (ch.mode == FILE_OUTPUT) commitOutput(ch);
    else freeChannel(ch);
}

void writeInteger(int16_t channel, int16_t value, bool recordEnd) {
    FileChannel& ch = channelFor(channel);
    if (ch.mode == 0) fatalError(ERR_BAD_FILE_NAME_OR_NUMBER);
    if (ch.mode == FILE_INPUT) fatalError(ERR_BAD_FILE_MODE);
    // Writing 10 with recordEnd false, then -3 with it true, adds "10,-3" and CR LF. Write errors
    // show only in closeFile.
    ch.pending += std::to_string(value);
    ch.pending += recordEnd ? "\r\n" : ",";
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

void closeAllFiles() {
    for (FileChannel& ch : channels) {
        if (ch.mode == FILE_OUTPUT) abandonOutput(ch);
        else freeChannel(ch);
    }
}
