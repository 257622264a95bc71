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
    std::string typedName;
    uint64_t size = 0;
    timespec modified{};
    size_t offset = 0;
    uint8_t bytes[PALETTE_COMPONENTS] = {};  // the palette's bytes in the file
    int kept = 0, rounded = 0;               // of the last bytes made
};
LoadedSet loadedSet;

constexpr const char* CHANGED = "changed since it was opened; it is not written over";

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

void notePaletteSetLoaded(const PaletteData& palette, const std::vector<uint8_t>& fileBytes, uint64_t size,
                          timespec modified, const std::string& typedName) {
    forgetPaletteSet();
    PaletteSet set;
    if (!isPaletteSet(palette.format) || !findPaletteSet(palette.format, fileBytes.data(), fileBytes.size(), set).ok)
        return;
    loadedSet.asRead = palette;
    loadedSet.typedName = typedName;
    loadedSet.size = size;
    loadedSet.modified = modified;
    loadedSet.offset = set.palettes[static_cast<size_t>(palette.paletteIndex)];
    std::memcpy(loadedSet.bytes, fileBytes.data() + loadedSet.offset, PALETTE_COMPONENTS);
    loadedSet.loaded = true;
}

void forgetPaletteSet() { loadedSet = LoadedSet{}; }

bool paletteSetLoaded() { return loadedSet.loaded; }

const std::string& paletteSetTypedName() { return loadedSet.typedName; }

std::string paletteSetSuffix() {
    if (!loadedSet.loaded || loadedSet.asRead.palettes <= 1) return "";
    return " #" + std::to_string(loadedSet.asRead.paletteIndex);
}

RuntimeErrorCode paletteSetBytes(const std::string& hostPath, std::vector<uint8_t>& bytes, std::string& why) {
    bytes.clear();
    FileReader reader;
    if (RuntimeErrorCode error = openFileReader(hostPath, reader, &why)) return error;
    if (reader.size != loadedSet.size || !sameTime(reader.modified, loadedSet.modified)) {
        closeFileReader(reader);
        why = CHANGED;
        return ERR_PATH_FILE_ACCESS;
    }
    bytes.resize(static_cast<size_t>(reader.size));
    size_t have = 0;
    for (;;) {
        // One byte more than the file had, to see that it has not grown.
        uint8_t more;
        uint8_t* into = have < bytes.size() ? bytes.data() + have : &more;
        size_t got = 0;
        const RuntimeErrorCode error = readFileBlock(reader, into, have < bytes.size() ? bytes.size() - have : 1,
                                                     got, &why);
        if (error) {
            closeFileReader(reader);
            return error;
        }
        if (got == 0) break;
        if (into == &more) {
            have = bytes.size() + 1;
            break;
        }
        have += got;
    }
    closeFileReader(reader);
    PaletteSet set;
    if (have != bytes.size() || !findLoadedPalette(bytes, set) ||
        std::memcmp(bytes.data() + loadedSet.offset, loadedSet.bytes, PALETTE_COMPONENTS) != 0) {
        why = CHANGED;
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
    struct stat info {};
    // A file that cannot be looked at now is taken for changed by the next F5.
    if (hostStat(hostPath.c_str(), &info) != 0) info = {};
    loadedSet.size = static_cast<uint64_t>(info.st_size);
    loadedSet.modified = info.st_mtim;
    std::memcpy(loadedSet.bytes, bytes.data() + loadedSet.offset, PALETTE_COMPONENTS);
    loadedSet.asRead = dacPalette();
}
