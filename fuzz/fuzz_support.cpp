#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/host_files.h"
#include "textfiles/dos_names.h"
#include "textfiles/text_file.h"
#include "tests/support/program_run.h"

const std::string& fuzzWorkDirectory() {
    // Never destroyed: the exit handler that removes the directory runs
    // after static objects are gone.
    static const std::string* path = [] {
        char pattern[] = "/tmp/dacpal-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        auto* made = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*path, ignored);
        });
        return made;
    }();
    return *path;
}

void writeScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = fuzzWorkDirectory() + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void serveFile(const std::string& name, const uint8_t* data, size_t size) {
    static const std::string cwd = hostWorkingDirectory();
    setMemoryFile(cwd + "/" + name, data, size);
}

int runGuarded(const std::vector<BiosKey>& keys, const std::function<void()>& fn) {
    resetProgramState();
    const RunResult result = runWithKeys(keys, fn);
    return result.returned ? -1 : result.status;
}
