#include "programend/program_end.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/host.h"
#include "input/keyboard.h"
#include "display/screen.h"
#include "errors/message_line.h"
#include "textfiles/text_file.h"

namespace {

constexpr const char* MODULE_NAME = "DACPAL";

// The status an error that waits for its key will end with; 0 when none waits.
int endingStatus = 0;
std::string errorFile;
std::string errorDetail;
bool errorLine = true;

// Segment and offset of a call site: a hash of the file name and the line.
std::string addressOf(const std::source_location& where) {
    uint32_t hash = 2166136261u;
    for (const char* p = where.file_name(); *p; ++p) hash = (hash ^ static_cast<uint8_t>(*p)) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>((hash ^ (hash >> 16)) & 0xFFFF),
                  static_cast<unsigned>(where.line() & 0xFFFF));
    return text;
}

[[noreturn]] void waitAndEnd(int status) {
    endingStatus = status;
    closeAllFiles();
    newLine();
    printText("Hit any key to return to system", false);
    // Only a key that comes after the pause ends it: the keys typed ahead
    // go now, and the host drops those that come during the pause by when
    // they came, so a key pressed just after it counts however late the
    // program gets to it.
    resetKeyQueue();
    hostPause(FATAL_PAUSE_MS);
    waitForAnyKey();
    newLine();
    endingStatus = 0;
    hostEnd(status);
}

}  // namespace

void endProgram() {
    closeAllFiles();
    hostEnd(0);
}

void fatalError(RuntimeErrorCode code, std::source_location where) {
    // Also on standard error, naming the file: a load that failed part way
    // may have turned the text colour black.
    if (fatalErrorLineOn()) {
        std::string line = "dacpal: ";
        if (!fileInError().empty()) line += fileInError() + ": ";
        line += std::string(errorMessage(code)) + " (" + std::to_string(code) + ")";
        if (!fileInErrorDetail().empty()) line += "; " + fileInErrorDetail();
        std::fprintf(stderr, "%s\n", escapedMessageLine(line).c_str());
    }
    std::string module = MODULE_NAME;
    module.resize(8, ' ');
    newLine();
    printText(std::string(errorMessage(code)) + " in " + "module " + module + " at address " + addressOf(where),
              true);
    // The error's number is the exit status, so scripts can tell a failure
    // from success (the classic program ended with 0 either way).
    waitAndEnd(code);
}

void breakProgram() {
    printText("*Break*", false);
    waitAndEnd(EXIT_BREAK);
}

void windowClosed() {
    const int status = endingStatus;
    endingStatus = 0;
    closeAllFiles();
    hostEnd(status);
}

const std::string& fileInError() { return errorFile; }
const std::string& fileInErrorDetail() { return errorDetail; }

void setFileInError(const std::string& name, const std::string& detail) {
    errorFile = name;
    errorDetail = detail;
}

void noteFileInError(const std::string& name) {
    if (name != errorFile) errorDetail.clear();
    errorFile = name;
}

void clearFileInError() {
    errorFile.clear();
    errorDetail.clear();
}

bool fatalErrorLineOn() { return errorLine; }
void setFatalErrorLine(bool on) { errorLine = on; }

void resetProgramEnd() {
    endingStatus = 0;
    errorLine = false;
    clearFileInError();
}
