#include "platform/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

FileFault fault;
std::vector<FileCall> callsMade;

enum class Outcome { RUN, FAIL, SHORT };

Outcome nextCall(FileCall call) {
    if (fault.countdown <= 0) return Outcome::RUN;
    callsMade.push_back(call);
    if (--fault.countdown > 0) return Outcome::RUN;
    if (fault.shortWrite && call == FileCall::WRITE) return Outcome::SHORT;
    errno = fault.error;
    return Outcome::FAIL;
}

}  // namespace

void setFileFault(FileFault f) {
    fault = f;
    callsMade.clear();
}

const std::vector<FileCall>& fileCallsSinceFault() { return callsMade; }

int hostOpen(const char* path, int flags, mode_t mode) {
    return nextCall(FileCall::OPEN) == Outcome::FAIL ? -1 : ::open(path, flags | O_CLOEXEC, mode);
}

ssize_t hostRead(int fd, void* buffer, size_t count) {
    return nextCall(FileCall::READ) == Outcome::FAIL ? -1 : ::read(fd, buffer, count);
}

ssize_t hostWrite(int fd, const void* buffer, size_t count) {
    switch (nextCall(FileCall::WRITE)) {
    case Outcome::FAIL: return -1;
    case Outcome::SHORT: return ::write(fd, buffer, count / 2);
    case Outcome::RUN: break;
    }
    return ::write(fd, buffer, count);
}

int hostSync(int fd) { return nextCall(FileCall::SYNC) == Outcome::FAIL ? -1 : ::fsync(fd); }

int hostRename(const char* from, const char* to) {
    return nextCall(FileCall::RENAME) == Outcome::FAIL ? -1 : std::rename(from, to);
}

int hostClose(int fd) {
    if (nextCall(FileCall::CLOSE) == Outcome::FAIL) {
        ::close(fd);  // the descriptor is gone either way, as with a real failing close
        return -1;
    }
    return ::close(fd);
}
