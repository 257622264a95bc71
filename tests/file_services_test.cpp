// Reading as the reader goes, opening only regular files, the in-place and
// atomic saves and the error line on standard error.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <libgen.h>

#include "files/palette_file.h"
#include "platform/host_files.h"
#include "numbers/item_reader.h"
#include "platform/cp437.h"
#include "textfiles/dos_names.h"
#include "errors/fatal_error.h"
#include "errors/runtime_errors.h"
#include "textfiles/text_file.h"
#include "startscreen/title_image.h"
#include "test_support.h"

namespace {

std::string paletteText(int value) {
    std::string t;
    for (int i = 0; i < 256; ++i) t += std::to_string(value) + "," + std::to_string(value) + "," + std::to_string(value) + "\r\n";
    return t;
}

}  // namespace

class FileServicesTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setGraphicsMode();
    }
    RunResult load(const std::string& name, const Keys& keys = Keys{biosKey(' ')}) {
        return runWithKeys(keys, [&] { loadPalette(name); });
    }
    // F5 as the first of a run that read no file: the tests put a file
    // back between saves, which a second F5 would take for another
    // program's change.
    RunResult save(const std::string& name) {
        resetPaletteFile();
        editorState.paletteFileName = name;
        return runWithKeys(Keys{biosKey(' ')}, [&] { savePalette(name); });
    }
    static void fillDac(uint8_t value) {
        for (int i = 0; i < 256; ++i) setDacEntry(i, value, value, value);
    }
    // Where the first call of this kind comes in a save over name (which is
    // put back afterwards).
    int callOfASave(const std::string& name, FileCall kind) {
        const std::string old = readFile(name);
        setFileFault({1000000, 0, false});
        save(name);
        const std::vector<FileCall> calls = fileCallsSinceFault();
        setFileFault({});
        closeAllFiles();
        resetKeyQueue();
        const std::string path = dir + "/" + name;
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        EXPECT_EQ(write(fd, old.data(), old.size()), static_cast<ssize_t>(old.size()));
        close(fd);
        const auto at = std::find(calls.begin(), calls.end(), kind);
        EXPECT_NE(at, calls.end());
        return static_cast<int>(at - calls.begin()) + 1;
    }
    ino_t inode(const std::string& name) const {
        struct stat info;
        return stat((dir + "/" + name).c_str(), &info) == 0 ? info.st_ino : 0;
    }
};

TEST_F(FileServicesTest, AHugeFileAfterThePaletteIsNotRead) {
    writeFile("big.pal", paletteText(7));
    ASSERT_EQ(truncate((dir + "/big.pal").c_str(), 1LL << 30), 0);  // a sparse gigabyte after it
    setFileFault({1000000, 0, false});
    EXPECT_TRUE(load("big.pal").returned);
    const std::vector<FileCall> calls = fileCallsSinceFault();
    setFileFault({});
    EXPECT_EQ(std::count(calls.begin(), calls.end(), FileCall::READ), 1);
    EXPECT_EQ(dacEntry(255), (std::array<uint8_t, 3>{7, 7, 7}));
}

TEST_F(FileServicesTest, OnlyRegularFilesOpenAndNothingWaits) {
    ASSERT_EQ(mkfifo((dir + "/fifo.pal").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zero.pal").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/null.pal").c_str()), 0);
    for (const char* name : {"fifo.pal", "zero.pal", "null.pal"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(load(name).status, ERR_PATH_FILE_ACCESS) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << name;
        closeAllFiles();
    }
}

TEST_F(FileServicesTest, ALongReadLetsCtrlCAndClosingTheWindowEndTheProgram) {
    std::string text = "1,";
    text.append(3 * FILE_BLOCK, '0');
    text += "2,3";
    writeFile("long.pal", text);
    setReadPumpInterval(0);
    EXPECT_EQ(load("long.pal", Keys{K_CTRL_C, biosKey(' ')}).status, EXIT_BREAK);
    closeAllFiles();
    resetKeyQueue();
    headlessCloseWindowAfterKeys();
    const RunResult closed = load("long.pal", Keys{});
    EXPECT_EQ(closed.why, ProgramExit::ENDED);
    EXPECT_EQ(closed.status, 0);
}

TEST_F(FileServicesTest, AnOrdinaryKeyTypedDuringALongReadStaysQueued) {
    std::string text;
    text.append(3 * FILE_BLOCK, '\0');
    text += paletteText(5);
    writeFile("long.pal", text);
    setReadPumpInterval(0);
    EXPECT_TRUE(load("long.pal", Keys{biosKey('a')}).returned);
    BiosKey key = 0;
    ASSERT_TRUE(takeKey(key));
    EXPECT_EQ(key, biosKey('a'));
    EXPECT_EQ(dacEntry(255), (std::array<uint8_t, 3>{5, 5, 5}));
}

TEST_F(FileServicesTest, WhereTheDirectoryRefusesANewFileTheSaveGoesInPlace) {
    writeFile("keep.pal", "old");
    chmod((dir + "/keep.pal").c_str(), 0640);
    const int access = callOfASave("keep.pal", FileCall::ACCESS);
    const ino_t before = inode("keep.pal");
    // The directory check fails as in a directory of mode 0555.
    setFileFault({access, EACCES, false});
    fillDac(1);
    EXPECT_TRUE(save("keep.pal").returned);
    setFileFault({});
    EXPECT_EQ(readFile("keep.pal"), paletteText(1));
    EXPECT_EQ(inode("keep.pal"), before);
    struct stat info;
    ASSERT_EQ(stat((dir + "/keep.pal").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(listDir(), (std::vector<std::string>{"keep.pal"}));
}

TEST_F(FileServicesTest, AHardLinkedPaletteIsSavedForBothNames) {
    writeFile("a.pal", "old");
    ASSERT_EQ(link((dir + "/a.pal").c_str(), (dir + "/b.pal").c_str()), 0);
    fillDac(2);
    EXPECT_TRUE(save("a.pal").returned);
    EXPECT_EQ(readFile("b.pal"), paletteText(2));
    EXPECT_EQ(inode("a.pal"), inode("b.pal"));
    EXPECT_EQ(listDir(), (std::vector<std::string>{"a.pal", "b.pal"}));
}

TEST_F(FileServicesTest, ADanglingLinkCreatesTheFileItNames) {
    ASSERT_EQ(symlink("made.pal", (dir + "/link.pal").c_str()), 0);
    fillDac(3);
    EXPECT_TRUE(save("link.pal").returned);
    EXPECT_EQ(readFile("made.pal"), paletteText(3));
    struct stat info;
    ASSERT_EQ(lstat((dir + "/link.pal").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(FileServicesTest, ATargetThatIsNoRegularFileIsRefusedAndLeftAlone) {
    ASSERT_EQ(mkfifo((dir + "/fifo.pal").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/null.pal").c_str()), 0);
    for (const char* name : {"fifo.pal", "null.pal"}) {
        EXPECT_EQ(save(name).status, ERR_PATH_FILE_ACCESS) << name;
        closeAllFiles();
        resetKeyQueue();
    }
    struct stat info;
    ASSERT_EQ(lstat((dir + "/fifo.pal").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(lstat((dir + "/null.pal").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(listDir(), (std::vector<std::string>{"fifo.pal", "fifo.rescue.pal", "null.pal", "null.rescue.pal"}));
}

TEST_F(FileServicesTest, RootSavingAnotherUsersFileKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    writeFile("theirs.pal", "old");
    ASSERT_EQ(chown((dir + "/theirs.pal").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(save("theirs.pal").returned);
    struct stat info;
    ASSERT_EQ(stat((dir + "/theirs.pal").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(readFile("theirs.pal"), defaultPaletteFileText());
}

TEST_F(FileServicesTest, WithoutUnnamedFilesANamedTemporaryFileIsUsedAndRemoved) {
    writeFile("keep.pal", "old");
    int openOfTheNewFile = 0;
    {
        const int first = callOfASave("keep.pal", FileCall::OPEN);  // the check that it may be written
        openOfTheNewFile = first + 1;
    }
    // Is the second OPEN the new file's?  Count to be sure.
    setFileFault({1000000, 0, false});
    save("keep.pal");
    const std::vector<FileCall> calls = fileCallsSinceFault();
    setFileFault({});
    resetKeyQueue();
    writeFile("keep.pal", "old");
    ASSERT_GE(calls.size(), static_cast<size_t>(openOfTheNewFile));
    openOfTheNewFile = 0;
    for (size_t i = 0, opens = 0; i < calls.size(); ++i)
        if (calls[i] == FileCall::OPEN && ++opens == 2) openOfTheNewFile = static_cast<int>(i) + 1;
    ASSERT_GT(openOfTheNewFile, 0);
    setFileFault({openOfTheNewFile, EOPNOTSUPP, false});
    fillDac(4);
    EXPECT_TRUE(save("keep.pal").returned);
    setFileFault({});
    EXPECT_EQ(readFile("keep.pal"), paletteText(4));
    EXPECT_EQ(listDir(), (std::vector<std::string>{"keep.pal"}));
}

TEST_F(FileServicesTest, ASignalDuringTheCommitLeavesTheOldOrTheNewFileAndNoTemporary) {
    const std::string old = "the old palette";
    writeFile("keep.pal", old);
    writeFile("other.pal", old);
    ASSERT_EQ(link((dir + "/other.pal").c_str(), (dir + "/linked.pal").c_str()), 0);
    for (const char* name : {"keep.pal", "other.pal"}) {  // atomic, in place
        setFileFault({1000000, 0, false});
        save(name);
        const size_t count = fileCallsSinceFault().size();
        setFileFault({});
        resetKeyQueue();
        for (size_t k = 1; k <= count; ++k) {
            writeFile(name, old);
            for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
                SCOPED_TRACE(std::string(name) + " call " + std::to_string(k) + " signal " + std::to_string(sig));
                std::fflush(nullptr);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    signal(sig, SIG_DFL);
                    setFileFault({static_cast<int>(k), 0, false, sig});
                    fillDac(9);
                    save(name);
                    _exit(0);
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                EXPECT_TRUE(WIFSIGNALED(status));
                const std::string now = readFile(name);
                EXPECT_TRUE(now == old || now == paletteText(9)) << now.substr(0, 20);
                EXPECT_EQ(listDir(), (std::vector<std::string>{"keep.pal", "linked.pal", "other.pal"}));
                writeFile(name, old);
            }
        }
    }
}

class ErrorLineTest : public FileServicesTest {
protected:
    std::string stderrOf(const std::function<void()>& run) const { return ::stderrOf(dir, run); }
};

TEST_F(ErrorLineTest, AFatalErrorNamesItsFileAsTyped) {
    writeFile("short.pal", "1,2,3");
    writeFile("caf\xC3\xA9.pal", "1,2");
    struct Case { std::function<void()> run; std::string line; };
    const Case cases[] = {
        {[&] { load("SHORT.PAL"); }, "dacpal: SHORT.PAL: Input past end of file (62)\n"},
        {[&] { load("caf\x82.pal"); }, "dacpal: caf\xC3\xA9.pal: Input past end of file (62)\n"},
        {[&] { load("nothere.pal"); }, "dacpal: nothere.pal: File not found (53)\n"},
        {[&] { runWithKeys(Keys{biosKey(' ')}, [] { putImage(0, 0, titleImage.words, 0, 3); }); },
         "dacpal: Illegal function call (5)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stderrOf(c.run), c.line);
        closeAllFiles();
        resetKeyQueue();
    }
}

TEST_F(ErrorLineTest, AHostPathIsNamedAsGivenWithWhatWasWrong) {
    writeFile("caf\xC3\xA9.gpl", "GIMP Palette\n1 2\n");
    const std::string missing = dir + "/caf\xC3\xA9 old.pal";
    EXPECT_EQ(stderrOf([&] { runWithKeys(Keys{biosKey(' ')}, [&] { loadPaletteFromHost(missing); }); }),
              "dacpal: " + missing + ": File not found (53)\n");
    resetProgramState();
    const std::string bad = dir + "/caf\xC3\xA9.gpl";
    EXPECT_EQ(stderrOf([&] { runWithKeys(Keys{biosKey(' ')}, [&] { loadPaletteFromHost(bad); }); }),
              "dacpal: " + bad + ": Type mismatch (13); GIMP palette, line 2: expected three numbers 0..255\n");
}

// A refusal that "Path/File access error" alone does not explain gives
// its reason after the error, as dacpal-convert does; the screen keeps the
// classic text.
TEST_F(ErrorLineTest, AFifoADeviceAndAReadOnlyFileSayWhyTheyAreRefused) {
    ASSERT_EQ(mkfifo((dir + "/fifo.pal").c_str(), 0644), 0);
    writeFile("ro.pal", "old");
    chmod((dir + "/ro.pal").c_str(), 0444);
    const std::string fifo = dir + "/fifo.pal";
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string err;
    };
    const Case cases[] = {
        {"a FIFO loaded", [&] { runWithKeys(Keys{biosKey(' ')}, [&] { loadPaletteFromHost(fifo); }); },
         "dacpal: " + fifo + ": Path/File access error (75); not a regular file\n"},
        {"a FIFO typed", [&] { load("fifo.pal"); }, "dacpal: fifo.pal: Path/File access error (75); not a regular file\n"},
        {"a device", [&] { runWithKeys(Keys{biosKey(' ')}, [&] { loadPaletteFromHost("/dev/null"); }); },
         "dacpal: /dev/null: Path/File access error (75); not a regular file\n"},
        {"a directory", [&] { runWithKeys(Keys{biosKey(' ')}, [&] { loadPaletteFromHost(dir); }); },
         "dacpal: " + dir + ": Path/File access error (75); a directory\n"},
        {"F5 to a read-only file", [&] { save("ro.pal"); },
         "dacpal: ro.pal: the palette is kept in " + dir + "/ro.rescue.pal\n"
         "dacpal: ro.pal: Path/File access error (75); a read-only file\n"},
        {"F5 to a FIFO", [&] { save("fifo.pal"); },
         "dacpal: fifo.pal: the palette is kept in " + dir + "/fifo.rescue.pal\n"
         "dacpal: fifo.pal: Path/File access error (75); not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        setGraphicsMode();
        locateText(5, 1);
        EXPECT_EQ(stderrOf(c.run), c.err);
        // The screen says what the classic program said, and no more.
        EXPECT_EQ(screenText(6, 1, 40), "Path/File access error in module DACPAL ");
        EXPECT_EQ(screenText(7, 1, 40).substr(0, 12), "  at address");
        EXPECT_EQ(screenText(8, 1, 40), std::string(40, ' '));
        EXPECT_EQ(screenText(9, 1, 31), "Hit any key to return to system");
        closeAllFiles();
        resetKeyQueue();
    }
    EXPECT_EQ(readFile("ro.pal"), "old");
}

TEST_F(ErrorLineTest, AFileTooLargeForItsFormatIsRefusedWithItsFormatsName) {
    writeFile("huge.pal", "JASC-PAL\r\n0100\r\n256\r\n");
    ASSERT_EQ(truncate((dir + "/huge.pal").c_str(), 80LL << 20), 0);  // sparse
    EXPECT_EQ(stderrOf([&] { load("huge.pal"); }),
              "dacpal: huge.pal: Type mismatch (13); byte 67108864: JASC-PAL (Paint Shop Pro) larger than 64 MiB: "
              "too large to read\n");
}

TEST_F(ErrorLineTest, AMissingTitlePictureNamesThePlacesLookedIn) {
    setInstalledDataDirectory("/nowhere/bin");
    EXPECT_EQ(stderrOf([] { runWithKeys(Keys{biosKey(' ')}, loadTitleImage); }),
              "dacpal: title.lcd: File not found (53); looked in " + dir +
                  "/title.lcd, /nowhere/bin/title.lcd, /nowhere/share/dacpal/title.lcd\n");
}
