#include "files/palette_file.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "editor/editor_state.h"
#include "files/palette_rescue.h"
#include "files/picture_save.h"
#include "files/palette_set_file.h"
#include "formats/palette_formats.h"
#include "formats/palette_reading.h"
#include "formats/palette_sets.h"
#include "palette/palette.h"
#include "errors/fatal_error.h"
#include "errors/message_line.h"
#include "textfiles/text_file.h"

namespace {

// Where the palette in the DAC came from, so that F5 writes it back the same
// way: the file as read (its format, scale rule, names, and its bytes, into
// which F5 writes the edited entries), and the host path when it was named
// on the command line (empty for a name typed in a dialog: savePalette is
// given that).  A classic file keeps nothing: F5 writes it afresh.  file:
// what the file F5 writes back was when it was read or last saved, so that
// F5 sees another program's change (a palette among others keeps its own).
struct DacSource {
    PaletteData data;
    FileName hostName;
    OpenedFile file;
};
DacSource origin;

// The line the save message has room for, about the last save.
std::string lastSaveNote;

// A warning on standard error, as the fatal errors are written there.
// A line on standard error about the file of the error, or, with no error
// (Esc leaving a remapped picture), the line alone.
void note(const std::string& text) {
    if (!fatalErrorLineOn()) return;
    const std::string file = fileInError();
    std::fprintf(stderr, "dacpal: %s\n", escapedMessageLine(file.empty() ? text : file + ": " + text).c_str());
}

void writeEntry(const uint8_t (&entry)[3]) {
    for (uint8_t component : entry) writeDacData(component);
}

// F5's file: the command line's path as it is, or else the name typed in a
// dialog.
FileName targetName(const std::string& typed) {
    return origin.hostName.isNone() ? FileName::ofTypedName(typed) : origin.hostName;
}

// What the file in the open channel 1 is, read under this name, with its
// bytes where they were all read.
OpenedFile openedFile(const FileName& name, std::vector<uint8_t>&& bytes) {
    OpenedFile file;
    file.name = name;
    file.identityKnown = true;
    inputIdentity(1, file.device, file.inode);
    file.size = inputSize(1);
    file.modified = inputModified(1);
    file.bytesKept = bytes.size() == file.size;
    if (file.bytesKept) file.bytes = std::move(bytes);
    return file;
}

// A palette among others, or before an engine's tables: F5 writes back only
// its bytes, and the panel names which one it is.
void notePaletteSet(const PaletteReading& reading, const FileName& name) {
    notePaletteSetLoaded(reading.palette, reading.bytes, openedFile(name, {}));
    const std::string suffix = paletteSetSuffix();
    if (!suffix.empty()) editorState.paletteFileName = name.inPanel(suffix);
}

// The palette in the open channel 1, read in one pass.  A classic file's
// entries reach the DAC as they are read, so an error part way leaves the
// ones before it there, as in the classic program; another format's reach
// it once the file is read and closed.
void loadOpenChannel(const FileName& name, int index) {
    forgetPaletteSet();
    origin.file = OpenedFile{};
    PaletteReading reading;
    startPaletteReading(reading, inputSize(1));
    reading.index = index;
    // The file's bytes as read, for F5 to compare with the file then; not
    // for a file larger than any palette the formats read whole.
    constexpr uint64_t KEPT_LIMIT = 64 << 20;
    std::vector<uint8_t> seen;
    const bool keep = inputSize(1) <= KEPT_LIMIT;
    for (;;) {
        const ReadingStep step = stepPaletteReading(reading);
        if (step == ReadingStep::DONE) break;
        if (step == ReadingStep::MORE) {
            const uint8_t* block = nullptr;
            const size_t got = readInputBlock(1, block);
            if (keep && seen.size() + got <= inputSize(1)) seen.insert(seen.end(), block, block + got);
            feedPaletteReading(reading, block, got, got == 0);
            continue;
        }
        if (reading.entriesGiven == 1) setDacWriteIndex(0);
        writeEntry(reading.palette.rgb[reading.entriesGiven - 1]);
    }
    const FormatResult& result = reading.result;
    if (!result.ok) {
        if (result.classicError != ERR_NONE) fatalError(result.classicError);
        setFileInError(fileInError(), result.error);
        fatalError(isIndexError(result) ? ERR_ILLEGAL_FUNCTION_CALL : ERR_TYPE_MISMATCH);
    }
    const PaletteData& data = reading.palette;
    if (data.format == PaletteFormat::DACPAL) {
        // Given entry by entry, or, from a file that might have been another
        // format, all at once.
        if (reading.entriesGiven == 0) {
            setDacWriteIndex(0);
            for (const auto& entry : data.rgb) writeEntry(entry);
        }
        origin.file = openedFile(name, std::move(seen));
        closeFile(1);
        origin.data = PaletteData{};
        return;
    }
    for (const std::string& warning : data.warnings) note(warning);
    if (isPaletteSet(data.format)) notePaletteSet(reading, name);
    else if (!isImage(data.format)) origin.file = openedFile(name, std::move(seen));
    closeFile(1);
    setDacWriteIndex(0);
    for (const auto& entry : data.rgb) writeEntry(entry);
    origin.data = std::move(reading.palette);
}

// The n-th name beside a picture: its extension (if any) replaced by
// ".pal", or "-n.pal" after the first, the extension in capitals where the
// name's letters are.  A typed name keeps to 8 characters before the dot.
std::string besidePicture(const std::string& path, int n, bool typed) {
    const size_t slash = path.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    std::string base = dot != std::string::npos && dot > start ? path.substr(0, dot) : path;
    bool lower = false, upper = false;
    for (size_t i = start; i < base.size(); ++i) {
        lower = lower || (base[i] >= 'a' && base[i] <= 'z');
        upper = upper || (base[i] >= 'A' && base[i] <= 'Z');
    }
    std::string suffix;
    if (n > 0) suffix = '-' + std::to_string(n);
    constexpr size_t DOS_NAME_LENGTH = 8;
    if (typed && base.size() - start + suffix.size() > DOS_NAME_LENGTH)
        base.resize(start + (DOS_NAME_LENGTH > suffix.size() ? DOS_NAME_LENGTH - suffix.size() : 0));
    return base + suffix + (upper && !lower ? ".PAL" : ".pal");
}

// The DAC as the classic program wrote it: "red,green,blue" CR LF an entry.
std::vector<uint8_t> classicBytes() {
    std::string text;
    setDacReadIndex(0);
    for (int entry = 0; entry < 256; ++entry) {
        const int16_t red = readDacData(), green = readDacData(), blue = readDacData();
        text += std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + "\r\n";
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The file as it was read, with the entries the DAC now holds differently
// written anew.
std::vector<uint8_t> otherFormatBytes() {
    PaletteData& data = origin.data;
    setDacReadIndex(0);
    for (auto& entry : data.rgb)
        for (uint8_t& component : entry) component = static_cast<uint8_t>(readDacData());
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writePaletteBack(data, bytes, error)) {
        setFileInError(fileInError(), error);
        putPictureBack();
        fatalError(ERR_ILLEGAL_FUNCTION_CALL);
    }
    return bytes;
}

// A save that failed: the palette goes to a rescue file first, and standard
// error says where, since the error ends the program.  changed: the save
// was refused because another program changed the file, which the line
// says first.
void keepRescue(const std::string& hostPath, const FileName& target, const std::vector<uint8_t>& bytes,
                bool changed = false) {
    putPictureBack();  // a picture written before the palette goes back with it
    std::optional<std::string> directory;
    std::string name = target.hostSpelling();
    if (!hostPath.empty()) {
        const size_t slash = hostPath.rfind('/');
        directory = slash == std::string::npos ? "" : hostPath.substr(0, slash + 1);
        name = hostPath.substr(slash == std::string::npos ? 0 : slash + 1);
    } else {
        // A typed name that led nowhere: its last part names the file.
        const size_t separator = name.find_last_of("/\\:");
        if (separator != std::string::npos) name = name.substr(separator + 1);
    }
    std::string why;
    const std::string kept = rescuePalette(directory, name, bytes, why);
    const std::string where = kept.empty() ? "the palette could not be kept: " + why : "the palette is kept in " + kept;
    if (!changed) {
        note(where);
    } else if (fatalErrorLineOn()) {
        std::fprintf(stderr, "dacpal: %s\n",
                     escapedMessageLine(fileInError() + " changed since it was opened; " + where).c_str());
    }
}

// After a save of these bytes under name: the file as F5 left it, for the
// next F5 to compare with.  Its bytes say it all (a file replaced by the
// very same bytes loses nothing when written over), so the save costs no
// look at the file after it.
void noteSaved(const FileName& name, const std::vector<uint8_t>& bytes) {
    origin.file = OpenedFile{};
    origin.file.name = name;
    origin.file.bytes = bytes;
    origin.file.bytesKept = true;
}

// Before F5 writes over the file the palette was read from (or last saved
// into) under this name: whether it is still that file as it was.  ERR_NONE
// also for a file that is gone (the save makes it again: nothing of another
// program's is written over) and for a name no file was read under.
RuntimeErrorCode checkUnchanged(const FileName& name, std::string& why) {
    if (origin.file.name.isNone() || origin.file.name != name) return ERR_NONE;
    const HostFile file = name.onHost();
    if (file.error || file.missing) return ERR_NONE;  // the save says what is wrong
    std::vector<uint8_t> now;
    const RuntimeErrorCode error = readUnchangedFile(file.path, origin.file, now, why);
    return error == ERR_FILE_NOT_FOUND ? ERR_NONE : error;
}

// A picture's palette is never written over the picture, nor over a file
// this run did not make (a TITLE.PAL shipped beside TITLE.PCX): it goes to
// the first name beside the picture that no file has in any case of its
// letters, in dacpal's own format, and F5 saves there from then on.
void savePictureBeside(const std::string& name) {
    constexpr int NAMES_TRIED = 1000;
    const FileName picture = targetName(name);
    const std::vector<uint8_t> bytes = classicBytes();
    std::string firstTaken;
    for (int n = 0; n < NAMES_TRIED; ++n) {
        const FileName file = picture.renamed(besidePicture(picture.text(), n, !picture.isHostPath()));
        std::string hostPath;
        bool taken = false;
        const RuntimeErrorCode error = saveNewFile(file, bytes, hostPath, taken);
        if (error) {
            keepRescue(hostPath, file, bytes);
            fatalError(error);
        }
        if (taken) {
            if (firstTaken.empty()) firstTaken = file.shown();
            continue;
        }
        if (!firstTaken.empty() && fatalErrorLineOn())
            std::fprintf(stderr, "dacpal: %s\n",
                         escapedMessageLine(picture.shown() + ": " + firstTaken +
                                            " is another file: the palette is saved as " + file.shown())
                             .c_str());
        origin.data = PaletteData{};
        if (file.isHostPath()) origin.hostName = file;
        editorState.paletteFileName = file.inPanel();
        noteSaved(file, bytes);
        return;
    }
    setFileInError(picture.shown(), "every name beside it is taken");
    putPictureBack();
    fatalError(ERR_FILE_ALREADY_EXISTS);
}

// A palette among others: the file is read again and only the palette's
// bytes change.  Where the file changed since it was loaded, or cannot be
// read, nothing is written; when the save fails the palette is kept in
// dacpal's own format, since a copy of a whole game file is no palette file.
void savePaletteIntoSet() {
    const FileName& name = paletteSetName();
    noteFileInError(name.shown());
    const HostFile file = name.onHost();
    std::string hostPath = file.path, why;
    RuntimeErrorCode error = file.error;
    std::vector<uint8_t> bytes;
    if (!error) error = paletteSetBytes(hostPath, bytes, why);
    if (!error) {
        error = saveWholeFile(name, bytes, hostPath);
        if (!error) {
            int kept = 0, rounded = 0;
            paletteSetFinerComponents(kept, rounded);
            if (kept + rounded > 0)
                lastSaveNote = "8-bit values: " + std::to_string(kept) + " kept, " + std::to_string(rounded) + " rounded";
            notePaletteSetSaved(hostPath, bytes);
            return;
        }
    } else {
        setFileInError(name.shown(), why);
    }
    keepRescue(hostPath, name, classicBytes(), why == FILE_CHANGED);
    fatalError(error);
}

}  // namespace

void savePalette(const std::string& name) {
    lastSaveNote.clear();
    if (paletteSetLoaded()) {
        savePaletteIntoSet();
        return;
    }
    if (isImage(origin.data.format)) {
        savePictureBeside(name);
        return;
    }
    const FileName file = targetName(name);
    noteFileInError(file.shown());  // a format that cannot be written names the file too
    const std::vector<uint8_t> bytes =
        origin.data.format == PaletteFormat::DACPAL ? classicBytes() : otherFormatBytes();
    // Entries the format has no room for (a Paint.NET palette's 96):
    // standard error names them, the message counts them.
    std::string leftOut;
    const int left = entriesLeftOut(origin.data, origin.data.format, leftOut);
    if (left > 0) note(leftOut);
    std::string why;
    if (const RuntimeErrorCode refused = checkUnchanged(file, why)) {
        setFileInError(file.shown(), why);
        keepRescue(file.onHost().path, file, bytes, why == FILE_CHANGED);
        fatalError(refused);
    }
    std::string hostPath;
    const RuntimeErrorCode error = saveWholeFile(file, bytes, hostPath);
    if (error == ERR_NONE) {
        noteSaved(file, bytes);
        // 8-bit values no scale rule gives: kept where the entry was not
        // edited, rounded where it was.  A classic file never has any.
        if (origin.data.roundedComponents > 0) {
            int kept = 0, rounded = 0;
            countFinerComponents(origin.data, kept, rounded);
            lastSaveNote = "8-bit values: " + std::to_string(kept) + " kept, " + std::to_string(rounded) + " rounded";
        }
        if (left > 0)  // the graver of the two, where both are
            lastSaveNote = std::to_string(left) + (left == 1 ? " entry" : " entries") + " left out: it holds " +
                           std::to_string(formatCapacity(origin.data.format));
        return;
    }
    keepRescue(hostPath, file, bytes);
    fatalError(error);
}

const std::string& paletteSaveNote() { return lastSaveNote; }

void keepUnsavedPalette(const std::string& name) {
    const FileName file = targetName(name);
    keepRescue(file.onHost().path, file, classicBytes());
}

void loadPalette(const std::string& name) {
    origin.hostName = FileName{};
    const FileName file = FileName::ofTypedName(name);
    openNamedFile(file, 1, FILE_INPUT);
    loadOpenChannel(file, 0);
}

void loadPaletteFromHost(const std::string& hostPath, int index) {
    origin.hostName = FileName::ofHostPath(hostPath);
    editorState.paletteFileName = origin.hostName.inPanel();
    openNamedFile(origin.hostName, 1, FILE_INPUT);
    loadOpenChannel(origin.hostName, index);
}

void keepPaletteForPicture(const std::string& hostPath) {
    origin = DacSource{};
    origin.data.format = PaletteFormat::PCX;  // any picture's: F5 then saves beside it
    origin.hostName = FileName::ofHostPath(hostPath);
    editorState.paletteFileName = origin.hostName.inPanel();
}

std::string shownHostName(const std::string& hostPath, const std::string& suffix) {
    return FileName::ofHostPath(hostPath).inPanel(suffix);
}

void resetPaletteFile() {
    origin = DacSource{};
    forgetPaletteSet();
    lastSaveNote.clear();
}
