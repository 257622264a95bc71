// Palette surgery from the command line: every input read and every output
// made in memory first, then written, pictures before the palette, so a
// file that cannot be read leaves nothing half done.
#include "convert/surgery_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "convert/apply_command.h"
#include "convert/converter_messages.h"
#include "errors/message_line.h"
#include "pictures/picture.h"
#include "pictures/picture_writers.h"
#include "storage/file_saver.h"
#include "surgery/wad_graphics.h"

namespace {

bool isWad(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && (std::memcmp(bytes.data(), "IWAD", 4) == 0 || std::memcmp(bytes.data(), "PWAD", 4) == 0);
}

std::string lowerExtensionOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// One --picture: what was read, and what goes to OUT.
struct SurgeryPicture {
    std::string path, output;
    std::vector<uint8_t> bytes;  // a WAD's, remapped in place
    bool wad = false;
    WadIndices indices;
    IndexedPicture picture;
    PictureOutput kind = PictureOutput::PNG;
    CommandInput input;
};

int readSurgeryPicture(SurgeryPicture& item) {
    std::string why;
    if (!readPictureBytes(item.path, item.bytes, item.input.identity, why)) {
        complain(item.path, why);
        return EXIT_BAD_FILE;
    }
    item.input.opened = true;
    item.wad = isWad(item.bytes);
    if (item.wad) {
        if (lowerExtensionOf(item.output) != ".wad")
            return usageError("'" + item.output + "': a WAD is written as a WAD; name its output .wad");
        if (!findWadIndices(item.bytes.data(), item.bytes.size(), item.indices, why)) {
            complain(item.path, why);
            return EXIT_BAD_FILE;
        }
        for (const std::string& skipped : item.indices.skipped) complain(item.path, "left as it is: " + skipped);
        return 0;
    }
    if (!pictureOutputFor(item.output, item.kind))
        return usageError("cannot tell the picture format from the name '" + item.output +
                          "' (.png .pcx .bmp .lbm .ilbm .iff, or .wad for a WAD)");
    const PictureResult result = readPicture(item.bytes.data(), item.bytes.size(), item.picture);
    if (!result.ok) {
        complain(item.path, result.error);
        return EXIT_BAD_FILE;
    }
    item.bytes.clear();
    item.bytes.shrink_to_fit();
    return 0;
}

void countPixels(const SurgeryPicture& item, EntryCounts& counts) {
    if (item.wad) countWadPixels(item.bytes.data(), item.indices, counts);
    else countEntries(item.picture.pixels.data(), item.picture.pixels.size(), counts);
}

EntryMap surgeryMap(const SurgeryRequest& request, const PaletteData& palette, const EntryCounts& used) {
    switch (request.kind) {
    case SurgeryKind::SWAP: return swapEntries(request.a, request.b);
    case SurgeryKind::MOVE: return moveEntry(request.a, request.b);
    case SurgeryKind::SORT: return sortRange(palette.rgb, request.range, request.key);
    case SurgeryKind::REVERSE: return reverseRange(request.range);
    case SurgeryKind::MERGE: return mergeDuplicates(palette.rgb, request.range);
    case SurgeryKind::DROP_UNUSED: return unusedToEnd(used, request.range);
    }
    return identityMap();
}

// A colour cycle names a run of entries: it moves with them when they
// stay one run in the same order, else it is said to be kept as it was.
void moveCycles(SurgeryPicture& item, const EntryMap& map) {
    for (CycleRange& cycle : item.picture.cycles) {
        bool run = true;
        for (int i = cycle.low; i <= cycle.high; ++i) run = run && map[i] == map[cycle.low] + (i - cycle.low);
        if (run) {
            const int low = map[cycle.low];
            cycle.high = static_cast<uint8_t>(low + (cycle.high - cycle.low));
            cycle.low = static_cast<uint8_t>(low);
        } else {
            complain(item.path, "warning: colour cycle " + std::to_string(cycle.low) + "-" + std::to_string(cycle.high) +
                                    " no longer holds one run of entries; kept as it was");
        }
    }
}

// What an OUT held before it was written, so that a later failure can put
// it back: the pictures and the palette are written all or none.
struct WrittenOutput {
    std::string path;
    bool existed = false;
    std::vector<uint8_t> old;
};

bool rememberOutput(const std::string& path, WrittenOutput& out, std::string& why) {
    out.path = path;
    struct stat st;
    out.existed = ::lstat(path.c_str(), &st) == 0;
    if (!out.existed) return true;
    FileIdentity ignored;
    return readPictureBytes(path, out.old, ignored, why);
}

// Puts every output written back as it was, last first, saying so.
void putBack(const std::vector<WrittenOutput>& written) {
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
        std::string error;
        const bool restored = it->existed ? replaceFile(it->path, it->old, &error) == ERR_NONE
                                          : ::unlink(it->path.c_str()) == 0;
        complain(it->path, restored ? (it->existed ? "put back as it was" : "removed again")
                                    : "could not be put back as it was" + (error.empty() ? "" : ": " + error));
    }
}

}  // namespace

bool parseSurgery(const std::string& option, const char* value, SurgeryRequest& request, std::string& error) {
    const std::string text = value ? value : "";
    if (option == "swap" || option == "move") {
        request.kind = option == "swap" ? SurgeryKind::SWAP : SurgeryKind::MOVE;
        if (parseEntryPair(text, request.a, request.b)) return true;
        error = "--" + option + " takes two entries, A:B (0 to 255), not '" + text + "'";
        return false;
    }
    if (option == "sort") {
        request.kind = SurgeryKind::SORT;
        if (parseSortRequest(text, request.key, request.range)) return true;
        error = "--sort takes lightness or hue, then :LOW-HIGH if not all entries, not '" + text + "'";
        return false;
    }
    if (option == "reverse") {
        request.kind = SurgeryKind::REVERSE;
        if (parseEntryRange(text, request.range)) return true;
        error = "--reverse takes entries LOW-HIGH (0 to 255), not '" + text + "'";
        return false;
    }
    request.kind = option == "merge-duplicates" ? SurgeryKind::MERGE : SurgeryKind::DROP_UNUSED;
    request.range = {};
    return true;
}

void permutePaletteData(PaletteData& palette, const EntryMap& map) {
    PaletteColours moved;
    permutePalette(palette.rgb, map, moved);
    std::memcpy(palette.rgb, moved, sizeof moved);
    permutePalette(palette.eightBit, map, moved);
    std::memcpy(palette.eightBit, moved, sizeof moved);
    if (!palette.colourNames.empty()) {
        std::vector<std::string> names(PALETTE_ENTRIES);
        palette.colourNames.resize(PALETTE_ENTRIES);
        std::array<bool, PALETTE_ENTRIES> reached{};
        for (int i = 0; i < PALETTE_ENTRIES; ++i)
            if (!reached[map[i]]) reached[map[i]] = true, names[map[i]] = palette.colourNames[i];
        for (int j = 0; j < PALETTE_ENTRIES; ++j)
            if (!reached[j]) names[j] = palette.colourNames[j];
        palette.colourNames = std::move(names);
    }
    // An entry moved past the file's last one makes the palette that long.
    int entries = palette.entries;
    for (int i = 0; i < palette.entries; ++i) entries = std::max(entries, map[i] + 1);
    palette.entries = entries;
}

std::string pictureEntryUse(const uint8_t* pixels, size_t count) {
    EntryCounts counts{};
    countEntries(pixels, count, counts);
    return describeUse(counts);
}

int runSurgery(const SurgeryRequest& request, PaletteData& palette, ScaleRule rule, bool eightBit,
               const std::vector<CommandInput>& paletteFiles,  // the palette read, its OUTPUT
               const std::function<int(const PaletteData&, const std::vector<CommandInput>&)>& writePalette) {
    std::vector<SurgeryPicture> items(request.pictures.size());
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].path = request.pictures[i].first;
        items[i].output = request.pictures[i].second;
        items[i].input.path = items[i].path;
        items[i].input.role = "picture";
    }
    // Every input, before anything is read or written: no OUT may be one, nor the palette's OUTPUT.
    std::vector<CommandInput> readFiles = {paletteFiles[0]};
    for (const SurgeryPicture& item : items) readFiles.push_back(item.input);
    if (const int refused = refuseOutputOverInput(paletteFiles[1].path, readFiles)) return refused;
    for (size_t i = 0; i < items.size(); ++i) {
        if (const int refused = refuseOutputOverInput(items[i].output, readFiles)) return refused;
        const auto sameName = [&](const std::string& other) {
            std::error_code failed;
            return std::filesystem::weakly_canonical(items[i].output, failed) ==
                   std::filesystem::weakly_canonical(other, failed);
        };
        if (sameName(paletteFiles[1].path)) return usageError("'" + items[i].output + "' is both the palette's OUTPUT and a picture's");
        for (size_t j = 0; j < i; ++j)
            if (sameName(items[j].output)) return usageError("'" + items[i].output + "' is the output of two pictures");
    }
    EntryCounts used{};
    try {
        for (SurgeryPicture& item : items) {
            if (const int failed = readSurgeryPicture(item)) return failed;
            countPixels(item, used);
        }
    } catch (const std::bad_alloc&) {
        complain(items.empty() ? paletteFiles[0].path : items.back().path, "not enough memory to read the pictures");
        return EXIT_BAD_FILE;
    }
    if (request.kind == SurgeryKind::DROP_UNUSED && items.empty())
        return usageError("--drop-unused needs the pictures that use the palette: give --picture PICTURE OUT");
    const EntryMap map = surgeryMap(request, palette, used);
    if (request.info) std::printf("map: %s\n", describeMap(map).c_str());
    permutePaletteData(palette, map);
    // The picture files are the ones read, should a name move meanwhile.
    for (size_t i = 0; i < items.size(); ++i) readFiles[i + 1] = items[i].input;
    std::vector<uint8_t> written;
    std::string error;
    std::vector<WrittenOutput> done;
    const auto fail = [&](int status) {
        putBack(done);
        return status;
    };
    for (SurgeryPicture& item : items) {
        if (item.wad) {
            remapWad(item.bytes, item.indices, map);
            written = std::move(item.bytes);
            if (request.info)
                std::printf("%s: %s\n", escapedMessageLine(item.path).c_str(), describeWadIndices(item.indices).c_str());
        } else {
            remapPixels(item.picture.pixels.data(), item.picture.pixels.size(), map);
            moveCycles(item, map);
            if (request.info)
                std::printf("%s: %s\n", escapedMessageLine(item.path).c_str(),
                            pictureEntryUse(item.picture.pixels.data(), item.picture.pixels.size()).c_str());
            try {
                // A palette of 8-bit values gives the picture those, so it shows exactly as it did.
                const bool written8 = eightBit ? writePictureColours(item.picture, palette.eightBit, false, item.kind, written, error)
                                               : writePicture(item.picture, palette, rule, item.kind, written, error);
                if (!written8) {
                    complain(item.output, error);
                    return fail(EXIT_BAD_FILE);
                }
            } catch (const std::bad_alloc&) {
                complain(item.output, "not enough memory to write the picture");
                return fail(EXIT_BAD_FILE);
            }
        }
        if (const int refused = refuseOutputOverInput(item.output, readFiles)) return fail(refused);
        WrittenOutput before;
        if (!rememberOutput(item.output, before, error)) {
            complain(item.output, "cannot keep what it holds to put back on a failure: " + error);
            return fail(EXIT_BAD_FILE);
        }
        if (const int failed = writeOutput(item.output, written, readFiles)) return fail(failed);
        done.push_back(std::move(before));
        written.clear();
    }
    const int status = writePalette(palette, readFiles);
    return status == 0 ? 0 : fail(status);
}
