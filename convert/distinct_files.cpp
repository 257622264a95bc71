#include "convert/distinct_files.h"

#include <sys/stat.h>

#include "convert/converter_messages.h"
#include "errors/runtime_errors.h"
#include "platform/host_files.h"
#include "storage/file_saver.h"

bool identityOfPath(const std::string& path, FileIdentity& identity) {
    struct stat info;
    if (hostStat(path.c_str(), &info) != 0) return false;  // stat, not lstat: through every link
    identity = {info.st_dev, info.st_ino};
    return true;
}

FileIdentity identityOf(const FileReader& reader) { return {reader.device, reader.inode}; }

bool sameFile(const FileIdentity& a, const FileIdentity& b) { return a.device == b.device && a.inode == b.inode; }

std::string outputOverInput(const std::string& output, const std::vector<CommandInput>& inputs) {
    FileIdentity target;
    // An output that cannot be looked up does not exist yet (or the save
    // says why it cannot be written): it is no input.
    if (!identityOfPath(output, target)) return "";
    for (const CommandInput& input : inputs) {
        FileIdentity source = input.identity;
        if (!input.opened && !identityOfPath(input.path, source)) continue;  // its read says why
        if (!sameFile(source, target)) continue;
        return std::string("the output is the ") + input.role + " '" + input.path + "' itself; " +
               (input.remedy ? input.remedy : "nothing is written over an input");
    }
    return "";
}

int refuseOutputOverInput(const std::string& output, const std::vector<CommandInput>& inputs) {
    const std::string refusal = outputOverInput(output, inputs);
    if (refusal.empty()) return 0;
    complain(output, refusal);
    return EXIT_BAD_FILE;
}

int writeOutput(const std::string& output, const std::vector<uint8_t>& bytes, const std::vector<CommandInput>& inputs) {
    if (const int refused = refuseOutputOverInput(output, inputs)) return refused;
    std::string error;
    if (RuntimeErrorCode failure = replaceFile(output, bytes, &error)) {
        complain(output, "cannot write: " + (error.empty() ? std::string(errorMessage(failure)) : error));
        return EXIT_BAD_FILE;
    }
    return 0;
}
