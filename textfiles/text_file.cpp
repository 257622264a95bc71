#include "textfiles/text_file.h"

#include <strings.h>

#include <algorithm>
#include <chrono>

#include "errors/fatal_error.h"
#include "platform/host_files.h"
#include "textfiles/dos_names.h"
#include "storage/file_reader.h"
#include "storage/file_saver.h"
#include "numbers/item_reader.h"
#include "textfiles/read_pump.h"

namespace {

struct FileChannel {
    int16_t mode = 0;          // 0: the channel is free
    std::string resolvedName;  // the host path the channel stands for
    // input
    FileReader reader;
    std::vector<uint8_t> block;
    ItemReader items;
    // output
    std::string pending;       // bytes not yet written
    SaveTarget save;
};

FileChannel channels[256];
// No channel above this one has been opened since all were last closed.
int16_t highestUsedChannel = 0;

constexpr int DEFAULT_PUMP_MS = 250;
int pumpIntervalMs = DEFAULT_PUMP_MS;
std::chrono::steady_clock::time_point lastPump;

FileChannel& channelFor(int16_t channel) {
    if (channel < 1 || channel > 255) fatalError(ERR_BAD_FILE_NAME_OR_NUMBER);
    return channels[channel];
}

void freeChannel(FileChannel& ch) {
    // The block stays allocated: the next open of the channel reads into it.
    ch.mode = 0;
    ch.reader = FileReader{};
    ch.save = SaveTarget{};
    ch.resolvedName.clear();
    ch.items = ItemReader{};
    ch.pending = {};
}

void releaseChannel(FileChannel& ch) {
    closeFileReader(ch.reader);
    abandonSave(ch.save);
    freeChannel(ch);
}

// A refusal whose number alone does not say why (a FIFO, a device, a
// read-only file: all "Path/File access error") gives the reason on the
// error line.
void noteWhy(RuntimeErrorCode error, const std::string& why) {
    if (error == ERR_PATH_FILE_ACCESS && !why.empty()) setFileInError(fileInError(), why);
}

void openInput(FileChannel& ch, const std::string& path) {
    std::string why;
    if (RuntimeErrorCode error = openFileReader(path, ch.reader, &why)) {
        noteWhy(error, why);
        fatalError(error);
    }
    ch.block.resize(FILE_BLOCK);
    ch.items = ItemReader{};
    lastPump = std::chrono::steady_clock::now();
}

// The old file is replaced only by a complete new one (the classic program
// cut it at the first write, so a failed save lost it).
void commitOutput(FileChannel& ch) {
    const RuntimeErrorCode error =
        commitSave(ch.save, reinterpret_cast<const uint8_t*>(ch.pending.data()), ch.pending.size());
    freeChannel(ch);
    if (error) fatalError(error);
    clearFileInError();
}

// Where an output goes, checked before anything is written; no open
// channel may stand for the same file.
RuntimeErrorCode findOutput(const std::string& hostPath, SaveTarget& save) {
    std::string why;
    RuntimeErrorCode error = findSaveTarget(hostPath, save, &why);
    if (!error) {
        for (const FileChannel& other : channels)
            if (other.mode != 0 && strcasecmp(other.resolvedName.c_str(), save.path.c_str()) == 0)
                return ERR_FILE_ALREADY_OPEN;  // DOS names ignore case
        error = prepareSaveTarget(save, &why);
    }
    noteWhy(error, why);
    return error;
}

void openResolved(const std::string& hostPath, int16_t channel, int16_t mode) {
    FileChannel& ch = channelFor(channel);
    highestUsedChannel = std::max(highestUsedChannel, channel);
    if (ch.mode != 0) fatalError(ERR_FILE_ALREADY_OPEN);
    if (mode == FILE_OUTPUT) {
        if (RuntimeErrorCode error = findOutput(hostPath, ch.save)) fatalError(error);
        ch.resolvedName = ch.save.path;
    } else if (mode == FILE_INPUT) {
        openInput(ch, hostPath);
        ch.resolvedName = hostPath;
    } else {
        fatalError(ERR_BAD_FILE_MODE);
    }
    ch.mode = mode;
}

// The next block of an input file into the channel's block; its size, 0 at
// the end.
size_t readNextBlock(FileChannel& ch) {
    pumpIfDue();  // a long read keeps the window alive
    size_t got = 0;
    if (RuntimeErrorCode error = readFileBlock(ch.reader, ch.block.data(), ch.block.size(), got)) fatalError(error);
    return got;
}

FileChannel& inputChannel(int16_t channel) {
    FileChannel& ch = channelFor(channel);
    if (ch.mode == 0) fatalError(ERR_BAD_FILE_NAME_OR_NUMBER);
    if (ch.mode == FILE_OUTPUT) fatalError(ERR_BAD_FILE_MODE);
    return ch;
}

void checkedItem(FileChannel& ch, std::string& item) {
    if (ch.mode == 0) fatalError(ERR_BAD_FILE_NAME_OR_NUMBER);
    if (ch.mode == FILE_OUTPUT) fatalError(ERR_INPUT_PAST_END);
    for (;;) {
        switch (takeItem(ch.items, item)) {
        case ItemTake::ITEM: return;
        case ItemTake::END: fatalError(ERR_INPUT_PAST_END);
        case ItemTake::MORE: {
            const size_t got = readNextBlock(ch);
            feedItems(ch.items, ch.block.data(), got, got == 0);
            break;
        }
        }
    }
}

}  // namespace

void openNamedFile(const FileName& name, int16_t channel, int16_t mode) {
    noteFileInError(name.shown());
    const HostFile file = name.onHost();
    if (file.error) fatalError(file.error);
    openResolved(file.path, channel, mode);
}

void openFile(const std::string& name, int16_t channel, int16_t mode) {
    openNamedFile(FileName::ofTypedName(name), channel, mode);
}

void openHostFile(const std::string& hostPath, int16_t channel, int16_t mode) {
    openNamedFile(FileName::ofHostPath(hostPath), channel, mode);
}

void closeFile(int16_t channel) {
    if (channel < 1 || channel > 255) return;
    FileChannel& ch = channels[channel];
    if (ch.mode == FILE_OUTPUT) {
        commitOutput(ch);
        return;
    }
    if (ch.mode == FILE_INPUT) {
        if (RuntimeErrorCode error = closeFileReader(ch.reader)) {
            freeChannel(ch);
            fatalError(error);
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


size_t readInputBlock(int16_t channel, const uint8_t*& data) {
    FileChannel& ch = inputChannel(channel);
    data = ch.block.data();
    return readNextBlock(ch);
}

uint64_t inputSize(int16_t channel) { return inputChannel(channel).reader.size; }

timespec inputModified(int16_t channel) { return inputChannel(channel).reader.modified; }

void inputIdentity(int16_t channel, dev_t& device, ino_t& inode) {
    const FileChannel& ch = inputChannel(channel);
    device = ch.reader.device;
    inode = ch.reader.inode;
}

RuntimeErrorCode saveWholeFile(const FileName& name, const std::vector<uint8_t>& bytes, std::string& hostPath) {
    hostPath.clear();
    noteFileInError(name.shown());
    const HostFile file = name.onHost();
    if (file.error) return file.error;
    hostPath = file.path;
    SaveTarget save;
    if (RuntimeErrorCode error = findOutput(file.path, save)) return error;
    if (RuntimeErrorCode error = commitSave(save, bytes.data(), bytes.size())) return error;
    clearFileInError();
    return ERR_NONE;
}

RuntimeErrorCode saveNewFile(const FileName& name, const std::vector<uint8_t>& bytes, std::string& hostPath,
                             bool& taken) {
    hostPath.clear();
    taken = false;
    noteFileInError(name.shown());
    const HostFile file = name.onHost();
    if (file.error) return file.error;
    hostPath = file.path;
    taken = name.takenInAnyCase(file);
    if (taken) return ERR_NONE;
    if (RuntimeErrorCode error = createFile(file.path, bytes, taken)) return error;
    if (!taken) clearFileInError();
    return ERR_NONE;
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

void longWorkBegins() { lastPump = std::chrono::steady_clock::now(); }

void pumpIfDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump < std::chrono::milliseconds(pumpIntervalMs)) return;
    lastPump = now;
    pumpDuringRead();
}

void setReadPumpInterval(int milliseconds) { pumpIntervalMs = milliseconds; }

void resetTextFiles() {
    pumpIntervalMs = DEFAULT_PUMP_MS;
}

void closeAllFiles() {
    // An output not yet committed has written nothing: freeing it is enough.
    for (int16_t channel = 1; channel <= highestUsedChannel; ++channel) {
        FileChannel& ch = channels[channel];
        if (ch.mode != 0 || ch.reader.handle >= 0 || ch.save.handle >= 0) releaseChannel(ch);
    }
    highestUsedChannel = 0;
    clearFileInError();
}
