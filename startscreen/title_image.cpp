#include "startscreen/title_image.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "platform/host_files.h"
#include "textfiles/dos_names.h"
#include "errors/fatal_error.h"
#include "display/screen.h"
#include "textfiles/text_file.h"

TitleImage titleImage;

namespace {

std::string installedDirectory;

bool isFile(const std::string& path) {
    struct stat info;
    return hostStat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void openTitleFile() {
    const std::string cwd = hostWorkingDirectory();
    const ResolvedName local = resolveDosName("title.lcd", cwd);
    std::string places = (cwd.empty() ? std::string(".") : cwd) + "/title.lcd";
    if (!local.exists && !installedDirectory.empty()) {
        for (const std::string& candidate :
             {installedDirectory + "/title.lcd", installedDirectory + "/../share/dacpal/title.lcd"}) {
            if (isFile(candidate)) {
                openHostFile(candidate, 1, FILE_INPUT);
                return;
            }
            places += ", " + std::filesystem::path(candidate).lexically_normal().string();
        }
    }
    // The local file, or "File not found" naming every place looked in.
    if (!local.exists) setFileInError("title.lcd", "looked in " + places);
    openFile("title.lcd", 1, FILE_INPUT);
}

uint8_t imageByte(const int16_t* image, size_t imageWords, size_t index) {
    const size_t word = 2 + index / 2;
    if (word >= imageWords) return 0;
    const uint16_t bits = static_cast<uint16_t>(image[word]);
    return static_cast<uint8_t>(index % 2 == 0 ? bits & 0xFF : bits >> 8);
}

}  // namespace

void setInstalledDataDirectory(const std::string& executableDirectory) { installedDirectory = executableDirectory; }

void loadTitleImage() {
    openTitleFile();
    readSingle(1);
    readSingle(1);
    const float n = readSingle(1);
    for (float i = 0; i <= n; i += 1) {
        if (i >= TITLE_IMAGE_WORDS) break;  // the rest would not fit: left unread
        titleImage.words[static_cast<size_t>(i)] = readInteger(1);
    }
    closeFile(1);
}

void putImage(int16_t x, int16_t y, const int16_t* image, size_t imageWords, int16_t action) {
    const int w = imageWords > 0 ? image[0] / 8 : 0;
    const int h = imageWords > 1 ? image[1] : 0;
    const int farX = x + w - 1, farY = y + h - 1;
    if (action < 0 || action > 4 || w < 1 || h < 1 || farX < 0 || farX >= SCREEN_WIDTH || farY < 0 || farY >= SCREEN_HEIGHT || x < 0 || y < 0)
        fatalError(ERR_ILLEGAL_FUNCTION_CALL);
    for (int r = 0; r < h; ++r) {
        uint8_t* line = screenState.pixels + (y + r) * SCREEN_WIDTH + x;
        for (int c = 0; c < w; ++c) {
            const uint8_t b = imageByte(image, imageWords, static_cast<size_t>(r) * w + c);
            switch (action) {
            case 0: line[c] |= b; break;
            case 1: line[c] &= b; break;
            case 2: line[c] = static_cast<uint8_t>(~b); break;
            case 4: line[c] ^= b; break;
            default: line[c] = b; break;  // 3: copy
            }
        }
    }
}

void resetTitleImage() {
    titleImage = TitleImage{};
    installedDirectory.clear();
}

void drawTitleImage() { putImage(108, 5, titleImage.words, TITLE_IMAGE_WORDS, 3); }
