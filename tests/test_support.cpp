/*
 * Scripts key presses, turns the pixels in screenState back into characters and colours, and gives
 * a test its own directory, environment and captured standard error. Key lists are built by
 * chained calls, while the screen and DAC helpers work directly on the shared screenState and
 * vgaDac. TempDirTest changes process-wide state (working directory and two environment
 * variables), so what SetUp saves, TearDown must put back.
 */
#include "display/default_palette.h"
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "palette/palette.h"
#include "display/font.h"
#include "errors/fatal_error.h"
#include "textfiles/text_file.h"
#include "startscreen/title_image.h"

Keys& Keys::type(const std::string& text) {
    // Taken as unsigned char so that bytes above 127 reach biosKey as 128 to 255, not as negative
    // numbers.
    for (unsigned char c : text) list.push_back(biosKey(c));
    return *this;
}

Keys& Keys::press(BiosKey key, int times) {
    // A count of zero or less adds nothing.
    for (int i = 0; i < times; ++i) list.push_back(key);
    return *this;
}

Keys& Keys::operator+=(const Keys& more) {
    list.insert(list.end(), more.list.begin(), more.list.end());
    return *this;
}

Keys typed(const std::string& text) { return Keys().type(text); }

std::string screenText(int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) {
        // Rows and columns count from 1 and cells are 8 pixels square: row 2, column 3 starts at
        // x0 = 16, y0 = 8.
        const int x0 = 8 * (c - 1), y0 = 8 * (row - 1);
        uint8_t bits[8];
        // Packs the cell into the font's layout, one byte a row with the leftmost pixel in bit
        // 0x80. Colour is ignored: pixels 0 and 2 lit give 0xA0.
        for (int y = 0; y < 8; ++y) {
            bits[y] = 0;
            for (int x = 0; x < 8; ++x)
                if (screenState.pixels[(y0 + y) * SCREEN_WIDTH + x0 + x] != 0) bits[y] |= 0x80 >> x;
        }
        char found = '?';
        for (int code : {32, 4}) {  // prefer the blank and the marker over look-alikes
            if (std::memcmp(bits, FONT_8X8[code], 8) == 0) found = static_cast<char>(code);
        }
        // Runs only while nothing has matched, so the lowest matching code wins among identical
        // glyphs.
        for (int code = 1; found == '?' && code < 256; ++code)
            if (std::memcmp(bits, FONT_8X8[code], 8) == 0) found = static_cast<char>(code);
        text += found;
    }
    return text;
}

int cellColor(int row, int column) {
    int color = -1;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t p = screenState.pixels[(8 * (row - 1) + y) * SCREEN_WIDTH + 8 * (column - 1) + x];
            if (p != 0) {
                // A second non-zero colour ends the scan with -2, which keeps it apart from -1 for
                // a blank cell.
                if (color != -1 && color != p) return -2;  // mixed
                color = p;
            }
        }
    return color;
}

uint8_t pixel(int x, int y) { return screenState.pixels[y * SCREEN_WIDTH + x]; }

std::array<uint8_t, 3> dacEntry(int index) {
    return {vgaDac.rgb[index][0], vgaDac.rgb[index][1], vgaDac.rgb[index][2]};
}

void setDacEntry(int index, uint8_t r, uint8_t g, uint8_t b) {
    vgaDac.rgb[index][0] = r;
    vgaDac.rgb[index][1] = g;
    vgaDac.rgb[index][2] = b;
}

void TempDirTest::SetUp() {
    resetProgramState();
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char pattern[] = "/tmp/dacpal-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // A sibling of dir, not a child, so listDir doesn't report it.
    stateDir = dir + ".state";
    // A failed save keeps its palette in the user's state directory: the
    // test's own, beside its directory.
    setenv("XDG_STATE_HOME", stateDir.c_str(), 1);
    // And the last places after it, the runtime directory first: the
    // test's own too (not made: a test that wants it makes it).
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv can invalidate the pointer; nullopt keeps "was unset" distinct from
    // "was empty".
    oldRuntimeDir = runtime ? std::optional<std::string>(runtime) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", (stateDir + "/run").c_str(), 1);
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
}

void TempDirTest::TearDown() {
    closeAllFiles();
    // Leaves the directory before deleting it, or the process would stand in one that no longer
    // exists.
    std::filesystem::current_path(oldCwd);
    std::error_code ignored;
    // A test may have taken permissions away from dir; without the owner's, its entries could not
    // be removed.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::remove_all(stateDir, ignored);
    unsetenv("XDG_STATE_HOME");
    if (oldRuntimeDir) setenv("XDG_RUNTIME_DIR", oldRuntimeDir->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

std::string TempDirTest::readFile(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream s;
    // A missing file reads as an empty string, just as an empty one does.
    s << in.rdbuf();
    return s.str();
}

void TempDirTest::writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << bytes;
}

bool TempDirTest::exists(const std::string& name) const { return std::filesystem::exists(dir + "/" + name); }

std::vector<std::string> TempDirTest::listDir() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    // Directory iteration has no specified order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string defaultPaletteFileText() {
    std::string text;
    for (const auto& e : DEFAULT_VGA_PALETTE)
        text += std::to_string(e[0]) + "," + std::to_string(e[1]) + "," + std::to_string(e[2]) + "\r\n";
    return text;
}

std::string stderrOf(const std::string& dir, const std::function<void()>& run) {
    setFatalErrorLine(true);
    // Text buffered earlier goes to the real standard error, not into the capture.
    std::fflush(stderr);
    const int saved = dup(2);
    const std::string path = dir + ".stderr";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 now keeps the file open by itself, so fd can be closed.
    dup2(fd, 2);
    close(fd);
    run();
    // Must come before descriptor 2 is restored, or buffered output from run would miss the file.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    setFatalErrorLine(false);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path.c_str());
    return text;
}

int readArguments(std::vector<std::string> args, ProgramOptions& options) {
    // Inserted before any pointers are taken, since growing the vector can move the strings that
    // argv points into.
    args.insert(args.begin(), "dacpal");
    std::vector<char*> argv;
    for (std::string& word : args) argv.push_back(word.data());
    // The terminating null is not counted: two arguments give a count of 3 and four elements in
    // argv.
    argv.push_back(nullptr);
    return readCommandLine(static_cast<int>(args.size()), argv.data(), options);
}
