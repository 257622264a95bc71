// The program's start as a host's main() calls it, on the headless host;
// and the hosts' place at the bottom of the program.
#include <filesystem>
#include <fstream>
#include <regex>

#include "errors/runtime_errors.h"
#include "shell/program.h"
#include "startscreen/title_image.h"
#include "test_support.h"

namespace {

class ProgramMainTest : public TempDirTest {
protected:
    // Runs programMain on words (after "dacpal") with the keys scripted;
    // status is programMain's own when it returned.
    RunResult start(std::vector<std::string> words, const Keys& keys = {}, const std::string& executableDir = "") {
        words.insert(words.begin(), "dacpal");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int status = -1;
        RunResult r = runWithKeys(keys, [&] {
            status = programMain(static_cast<int>(words.size()), argv.data(), executableDir);
        });
        if (r.returned) r.status = status;
        return r;
    }
    void installTitle(const std::string& prefix) const {
        std::filesystem::create_directories(prefix + "/bin");
        std::filesystem::create_directories(prefix + "/share/dacpal");
        std::filesystem::copy_file(std::string(DACPAL_SOURCE_DIR) + "/data/title.lcd",
                                   prefix + "/share/dacpal/title.lcd");
    }
};

TEST_F(ProgramMainTest, WhatEndsAtOnceNeverAsksForTheDisplay) {
    const struct {
        std::vector<std::string> words;
        int status;
    } cases[] = {{{"--help"}, 0},           {{"--version"}, 0},          {{"--frobnicate"}, 2},
                 {{"a.pal", "b.pal"}, 2},    {{"--index", "x", "a.wad"}, 2}, {{"--index", "3"}, 2}};
    for (const auto& c : cases) {
        resetProgramState();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const RunResult r = start(c.words);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(r.returned) << c.words[0];
        EXPECT_EQ(r.status, c.status) << c.words[0];
        EXPECT_EQ(headlessStarts(), 0) << c.words[0];
    }
}

TEST_F(ProgramMainTest, NoDisplayEndsWithOneBeforeTheProgramRuns) {
    writeFile("x.pal", defaultPaletteFileText());
    headlessRefuseDisplay();
    testing::internal::CaptureStderr();
    const RunResult r = start({"x.pal"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(headlessStarts(), 1);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    EXPECT_EQ(err.find("x.pal"), std::string::npos) << "the file was not read: " << err;
}

TEST_F(ProgramMainTest, AFileOnTheCommandLineOpensTheEditorOnIt) {
    std::string text;
    for (int i = 0; i < 256; ++i) text += std::to_string(i % 64) + ",1,2\r\n";
    writeFile("x.pal", text);
    RunResult r = start({"x.pal"}, Keys{K_ESC});
    EXPECT_EQ(r.why, ProgramExit::ENDED);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(headlessStarts(), 1);
    EXPECT_EQ(dacEntry(70), (std::array<uint8_t, 3>{6, 1, 2}));
    EXPECT_EQ(pixel(0, 0), 15);  // the editor's white frame

    resetProgramState();
    r = start({"missing.pal"}, Keys{biosKey(' ')});
    EXPECT_EQ(r.why, ProgramExit::ENDED);
    EXPECT_EQ(r.status, ERR_FILE_NOT_FOUND);

    // --index reaches the load: palette 1 of a PLAYPAL of two (4 times 6-bit values).
    std::string playpal(1536, '\0');
    for (size_t i = 0; i < playpal.size(); ++i) playpal[i] = static_cast<char>(4 * ((i / 768 * 20 + i % 3) % 64));
    writeFile("PLAYPAL", playpal);
    resetProgramState();
    r = start({"--index", "1", "PLAYPAL"}, Keys{K_ESC});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dacEntry(70), (std::array<uint8_t, 3>{20, 21, 22}));
    EXPECT_EQ(editorState.paletteFileName, "PLAYPAL #1");
}

TEST_F(ProgramMainTest, TheTitlePictureIsFoundThroughTheExecutablesDirectory) {
    installTitle(dir + "/inst");
    const RunResult r = start({}, Keys{K_UP, K_ENTER}, dir + "/inst/bin");
    EXPECT_EQ(r.why, ProgramExit::ENDED);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(screenText(16, 15, 4), "Exit");
    EXPECT_NE(titleImage.words[0], 0);

    resetProgramState();
    const RunResult lost = start({}, Keys{biosKey(' ')}, dir + "/elsewhere/bin");
    EXPECT_EQ(lost.status, ERR_FILE_NOT_FOUND);
}

// The hosts sit at the bottom: they show the screen, take keys and start the
// program through shell/program.h, and know nothing of what it does.
TEST(HostLayoutTest, HostsIncludeNothingAboveTheShell) {
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    const std::regex above(R"re(^(startscreen|files|editor|formats)/)re");
    int headers = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(DACPAL_SOURCE_DIR) + "/hosts")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            ++headers;
            EXPECT_FALSE(std::regex_search(m[1].str(), above))
                << entry.path().string() << ":" << number << " includes " << m[1].str();
        }
    }
    EXPECT_GT(headers, 10);  // the scan saw the hosts' includes
}

}  // namespace
