#pragma once
// The converter's one rule for what it writes: an output is never one of
// the command's inputs, however it is named (the same path, ./path, a
// symbolic or a hard link: device and inode are compared).  A command that
// may replace an input (--in-place) leaves that input out of the list.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/file_reader.h"

// Which file a name or a handle is, through every link.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

bool identityOfPath(const std::string& path, FileIdentity& identity);
// The file a reader opened, as its open found it.
FileIdentity identityOf(const FileReader& reader);
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// An input as the command names it in a refusal: "palette", "picture",
// "input".  Once the file has been opened, `identity` is the one read, so a
// name moved since cannot slip past; before, the name is looked up.
struct CommandInput {
    std::string path;
    const char* role = "input";
    bool opened = false;
    FileIdentity identity;
    const char* remedy = nullptr;  // what allows it, e.g. "give --in-place to replace it"
};

// Why OUTPUT may not be written: the first input it is the same file as,
// "the output is the palette 'pal.png' itself; nothing is written over an
// input"; "" when it is none of them (or does not exist yet).
std::string outputOverInput(const std::string& output, const std::vector<CommandInput>& inputs);

// outputOverInput as the converter ends on it: 0 when OUTPUT is none of the
// inputs; else the refusal on standard error, naming both files, and 1.
int refuseOutputOverInput(const std::string& output, const std::vector<CommandInput>& inputs);

// Writes OUTPUT whole or not at all, through the saver (links, owner and
// mode kept, a read-only file refused), once it is again found to be none
// of the inputs, should a name have moved to one meanwhile: 0, the
// refusal's status, or 1 after saying why it could not be written.
int writeOutput(const std::string& output, const std::vector<uint8_t>& bytes, const std::vector<CommandInput>& inputs);
