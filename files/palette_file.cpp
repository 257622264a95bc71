#include "files/palette_file.h"

#include <cstdio>
#include <vector>

#include "editor/editor_state.h"
#include "formats/palette_formats.h"
#include "formats/palette_reading.h"
#include "palette/palette.h"
#include "platform/cp437.h"
#include "display/drawing.h"
#include "input/keyboard.h"
#include "errors/fatal_error.h"
#include "display/screen.h"
#include "textfiles/text_file.h"

namespace {

constexpr size_t SHOWN_NAME_LENGTH = 27;

// Where the palette in the DAC came from, so that F5 writes it back the same
// way: the format with its scale rule and GIMP names, and the host path when
// it was named on the command line ("" for a name typed in a dialog).
struct PaletteOrigin {
    PaletteData data;
    std::string hostPath;
};
PaletteOrigin origin;

void openTarget(const std::string& name, int16_t mode) {
    if (origin.hostPath.empty()) openFile(name, 1, mode);
    else openHostFile(origin.hostPath, 1, mode);
}

// A warning on standard error, as the fatal errors are written there.
void note(const std::string& text) {
    if (fatalErrorLineOn()) std::fprintf(stderr, "dacpal: %s: %s\n", fileInError().c_str(), text.c_str());
}

void writeEntry(const uint8_t (&entry)[3]) {
    for (uint8_t component : entry) writeDacData(component);
}

// The palette in the open channel 1, read in one pass.  A classic file's
// entries reach the DAC as they are read, so an error part way leaves the
// ones before it there, as in the classic program; another format's reach
// it once the file is read and closed.
void loadOpenChannel() {
    PaletteReading reading;
    startPaletteReading(reading, inputSize(1));
    for (;;) {
        const ReadingStep step = stepPaletteReading(reading);
        if (step == ReadingStep::DONE) break;
        if (step == ReadingStep::MORE) {
            const uint8_t* block = nullptr;
            const size_t got = readInputBlock(1, block);
            feedPaletteReading(reading, block, got, got == 0);
            continue;
        }
        if (reading.entriesGiven == 1) setDacWriteIndex(0);
        writeEntry(reading.palette.rgb[reading.entriesGiven - 1]);
    }
    const FormatResult& result = reading.result;
    if (!result.ok) {
        if (result.classicError != 0) fatalError(static_cast<RuntimeErrorCode>(result.classicError));
        setFileInError(fileInError(), result.error);
        fatalError(ERR_TYPE_MISMATCH);
    }
    const PaletteData& data = reading.palette;
    if (data.format == PaletteFormat::DACPAL) {
        // Given entry by entry, or, from a file that might have been another
        // format, all at once.
        if (reading.entriesGiven == 0) {
            setDacWriteIndex(0);
            for (const auto& entry : data.rgb) writeEntry(entry);
        }
        closeFile(1);
        origin.data = PaletteData{};
        return;
    }
    for (const std::string& warning : data.warnings) note(warning);
    closeFile(1);
    setDacWriteIndex(0);
    for (const auto& entry : data.rgb) writeEntry(entry);
    origin.data = data;
}

// The name beside a picture: its extension (if any) replaced by ".pal".
std::string besidePicture(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + ".pal";
}

void writeClassic() {
    setDacReadIndex(0);
    for (int entry = 0; entry < 256; ++entry) {
        const int16_t red = readDacData(), green = readDacData(), blue = readDacData();
        writeInteger(1, red, false);
        writeInteger(1, green, false);
        writeInteger(1, blue, true);
    }
}

void writeOtherFormat() {
    PaletteData data = origin.data;
    setDacReadIndex(0);
    for (auto& entry : data.rgb)
        for (uint8_t& component : entry) component = static_cast<uint8_t>(readDacData());
    data.entries = PALETTE_ENTRIES;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writePalette(data, data.format, data.scale, bytes, error)) {
        setFileInError(fileInError(), error);
        fatalError(ERR_ILLEGAL_FUNCTION_CALL);
    }
    writeBytes(1, bytes);
}

}  // namespace

void savePalette(const std::string& name) {
    std::string target = name;
    if (isImage(origin.data.format)) {
        // Never over the picture: beside it, in dacpal's own format, from now on.
        if (origin.hostPath.empty()) {
            target = besidePicture(name);
            editorState.paletteFileName = target;
        } else {
            origin.hostPath = besidePicture(origin.hostPath);
            editorState.paletteFileName = shownHostName(origin.hostPath);
        }
        origin.data = PaletteData{};
    }
    openTarget(target, FILE_OUTPUT);
    if (origin.data.format == PaletteFormat::DACPAL) writeClassic();
    else writeOtherFormat();
    closeFile(1);
    locateText(20, 4);
    printText("Saved as: ", false);
    printText(editorState.paletteFileName, true);
    locateText(21, 6);
    printText("Press a key to continue", true);
    while (pollKey().empty()) {
    }
    fillBox(20, 152, 318, 168, 0);
}

void loadPalette(const std::string& name) {
    origin.hostPath.clear();
    openFile(name, 1, FILE_INPUT);
    loadOpenChannel();
}

void loadPaletteFromHost(const std::string& hostPath) {
    origin.hostPath = hostPath;
    editorState.paletteFileName = shownHostName(hostPath);
    openHostFile(hostPath, 1, FILE_INPUT);
    loadOpenChannel();
}

std::string shownHostName(const std::string& hostPath) {
    std::string shown;
    for (uint32_t c : decodeUtf8(hostPath.c_str())) {
        const int code = cp437FromUnicode(c);
        shown += static_cast<char>(code >= 0 ? code : '?');
    }
    if (shown.size() > SHOWN_NAME_LENGTH) shown = "..." + shown.substr(shown.size() - (SHOWN_NAME_LENGTH - 3));
    return shown;
}

void resetPaletteFile() { origin = PaletteOrigin{}; }
