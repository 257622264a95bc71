#include "files/palette_set_file.h"

#include <sys/stat.h>

#include <cstring>

#include "formats/palette_sets.h"
#include "palette/palette.h"
#include "platform/host_files.h"
#include "storage/file_reader.h"

namespace {

// The palette loaded from a set: where it sits and what the file was.
struct LoadedSet {
    bool loaded = false;
    PaletteData asRead;  // format, scale, index, count and colours as loaded
    OpenedFile file;  // under the name F5 saves to, typed or the command line's
    size_t offset = 0;
    uint8_t bytes[PALETTE_COMPONENTS] = {};  // the palette's bytes in the file
    int kept = 0, rounded = 0;               // of the last bytes made
};
LoadedSet loadedSet;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The palette in the DAC, as the file's palette with its colours.
PaletteData dacPalette() {
    PaletteData palette = loadedSet.asRead;
    setDacReadIndex(0);
    for (auto& entry : palette.rgb)
        for (uint8_t& component : entry) component = static_cast<uint8_t>(readDacData());
    palette.entries = PALETTE_ENTRIES;
    return palette;
}

// Where the loaded palette sits in these bytes; false when they are not
// laid out as the file loaded was.
bool findLoadedPalette(const std::vector<uint8_t>& bytes, PaletteSet& set) {
    const PaletteData& read = loadedSet.asRead;
    if (!findPaletteSet(read.format, bytes.data(), bytes.size(), set).ok) return false;
    return static_cast<int>(set.palettes.size()) == read.palettes &&
           set.palettes[static_cast<size_t>(read.paletteIndex)] == loadedSet.offset;
}

}  // namespace

void noteSavedFile(const std::string& hostPath, OpenedFile& file) {
    struct stat info {};
    if (hostStat(hostPath.c_str(), &info) != 0) info = {};  // inode 0: no file has it
    file.identityKnown = true;
    file.device = info.st_dev;
    file.inode = info.st_ino;
    file.size = static_cast<uint64_t>(info.st_size);
    file.modified = info.st_mtim;
    file.bytesKept = false;
    file.bytes = {};
}

RuntimeErrorCode readUnchangedFile(const std::string& hostPath, const OpenedFile& file, std::vector<uint8_t>& now,
                                   std::string& why) {
    now.clear();
    FileReader reader;
    if (RuntimeErrorCode error = openFileReader(hostPath, reader, &why)) return error;
    const auto changed = [&] {
        closeFileReader(reader);
        now.clear();
        why = FILE_CHANGED;
        return ERR_PATH_FILE_ACCESS;
    };
    if (file.identityKnown && (reader.device != file.device || reader.inode != file.inode ||
                               reader.size != file.size || !sameTime(reader.modified, file.modified)))
        return changed();
    if (file.bytesKept && reader.size != file.bytes.size()) return changed();
    now.resize(static_cast<size_t>(reader.size));
    size_t have = 0;
    for (;;) {
        // One byte more than the file had, to see that it has not grown.
        uint8_t more;
        uint8_t* into = have < now.size() ? now.data() + have : &more;
        size_t got = 0;
        const RuntimeErrorCode error =
            readFileBlock(reader, into, have < now.size() ? now.size() - have : 1, got, &why);
        if (error) {
            closeFileReader(reader);
            now.clear();
            return error;
        }
        if (got == 0) break;
        if (into == &more) return changed();
        have += got;
    }
    if (have != now.size() || (file.bytesKept && now != file.bytes)) return changed();
    closeFileReader(reader);
    return ERR_NONE;
}

void notePaletteSetLoaded(const PaletteData& palette, const std::vector<uint8_t>& fileBytes, const OpenedFile& file) {
    forgetPaletteSet();
    PaletteSet set;
    if (!isPaletteSet(palette.format) || !findPaletteSet(palette.format, fileBytes.data(), fileBytes.size(), set).ok)
        return;
    loadedSet.asRead = palette;
    loadedSet.file = file;
    loadedSet.file.bytesKept = false;  // the palette's own bytes are kept, below
    loadedSet.file.bytes = {};
    loadedSet.offset = set.palettes[static_cast<size_t>(palette.paletteIndex)];
    std::memcpy(loadedSet.bytes, fileBytes.data() + loadedSet.offset, PALETTE_COMPONENTS);
    loadedSet.loaded = true;
}

void forgetPaletteSet() { loadedSet = LoadedSet{}; }

bool paletteSetLoaded() { return loadedSet.loaded; }

const FileName& paletteSetName() { return loadedSet.file.name; }

std::string paletteSetSuffix() {
    if (!loadedSet.loaded || loadedSet.asRead.palettes <= 1) return "";
    return " #" + std::to_string(loadedSet.asRead.paletteIndex);
}

RuntimeErrorCode paletteSetBytes(const std::string& hostPath, std::vector<uint8_t>& bytes, std::string& why) {
    if (RuntimeErrorCode error = readUnchangedFile(hostPath, loadedSet.file, bytes, why)) return error;
    PaletteSet set;
    if (!findLoadedPalette(bytes, set) ||
        std::memcmp(bytes.data() + loadedSet.offset, loadedSet.bytes, PALETTE_COMPONENTS) != 0) {
        bytes.clear();
        why = FILE_CHANGED;
        return ERR_PATH_FILE_ACCESS;
    }
    const PaletteData now = dacPalette();
    if (!writeIntoPaletteSet(bytes, set, loadedSet.asRead.paletteIndex, now, loadedSet.asRead, why))
        return ERR_ILLEGAL_FUNCTION_CALL;
    loadedSet.kept = loadedSet.rounded = 0;
    if (isEightBit(now.format)) {
        const uint8_t* read = &loadedSet.asRead.rgb[0][0];
        const uint8_t* edited = &now.rgb[0][0];
        for (size_t i = 0; i < PALETTE_COMPONENTS; ++i) {
            if (scaleToEightBit(read[i], now.scale) == loadedSet.bytes[i]) continue;  // a rule gives it back
            ++(edited[i] == read[i] ? loadedSet.kept : loadedSet.rounded);
        }
    }
    return ERR_NONE;
}

void paletteSetFinerComponents(int& kept, int& rounded) {
    kept = loadedSet.kept;
    rounded = loadedSet.rounded;
}

void notePaletteSetSaved(const std::string& hostPath, const std::vector<uint8_t>& bytes) {
    noteSavedFile(hostPath, loadedSet.file);
    std::memcpy(loadedSet.bytes, bytes.data() + loadedSet.offset, PALETTE_COMPONENTS);
    loadedSet.asRead = dacPalette();
}
