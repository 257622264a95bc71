#include "storage/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/host_files.h"
#include "storage/file_errors.h"

namespace {

RuntimeErrorCode failed(RuntimeErrorCode code, int error, std::string* why) {
    if (why) *why = std::strerror(error);
    return code;
}

}  // namespace

RuntimeErrorCode openFileReader(const std::string& hostPath, FileReader& reader, std::string* why) {
    reader = FileReader{};
    // Non-blocking, so a FIFO or a device cannot hold the open.
    const int fd = hostOpen(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(fileError(FileStep::OPEN_TO_READ, errno), errno, why);
    struct stat info;
    if (hostFstat(fd, &info) != 0) {
        const int error = errno;
        hostClose(fd);
        return failed(ERR_PATH_FILE_ACCESS, error, why);
    }
    if (!S_ISREG(info.st_mode)) {
        hostClose(fd);
        if (why) *why = S_ISDIR(info.st_mode) ? "a directory" : "not a regular file";
        return ERR_PATH_FILE_ACCESS;
    }
    if (hostClearNonBlocking(fd) != 0) {
        const int error = errno;
        hostClose(fd);
        return failed(fileError(FileStep::ACCESS, error), error, why);
    }
    reader.handle = fd;
    reader.size = static_cast<uint64_t>(info.st_size);
    reader.modified = info.st_mtim;
    reader.device = info.st_dev;
    reader.inode = info.st_ino;
    return ERR_NONE;
}

RuntimeErrorCode readFileBlock(FileReader& reader, uint8_t* into, size_t room, size_t& got, std::string* why) {
    got = 0;
    for (;;) {
        const ssize_t n = hostRead(reader.handle, into, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(fileError(FileStep::ACCESS, errno), errno, why);
        got = static_cast<size_t>(n);
        return ERR_NONE;
    }
}

RuntimeErrorCode readFileAt(FileReader& reader, uint64_t offset, uint8_t* into, size_t room, size_t& got,
                            std::string* why) {
    got = 0;
    for (;;) {
        const ssize_t n = hostReadAt(reader.handle, into, room, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(fileError(FileStep::ACCESS, errno), errno, why);
        got = static_cast<size_t>(n);
        return ERR_NONE;
    }
}

RuntimeErrorCode closeFileReader(FileReader& reader, std::string* why) {
    if (reader.handle < 0) return ERR_NONE;
    const int fd = reader.handle;
    reader.handle = -1;
    if (hostClose(fd) != 0) return failed(fileError(FileStep::ACCESS, errno), errno, why);
    return ERR_NONE;
}
