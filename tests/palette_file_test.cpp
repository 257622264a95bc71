#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "editor/editor_state.h"
#include "files/palette_file.h"
#include "platform/host_files.h"
#include "services/default_palette.h"
#include "services/text_file.h"
#include "services/runtime_errors.h"
#include "test_support.h"

class PaletteFileTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setGraphicsMode();
    }
    void TearDown() override {
        setFileFault({});
        TempDirTest::TearDown();
    }
    RunResult save(const std::string& name, const Keys& keys = Keys{biosKey(' ')}) {
        editorState.paletteFileName = name;
        return runWithKeys(keys, [&] { savePalette(name); });
    }
    RunResult load(const std::string& name) {
        return runWithKeys(Keys{biosKey(' ')}, [&] { loadPalette(name); });
    }
    static void fillDac(uint8_t value) {
        for (int i = 0; i < 256; ++i) setDacEntry(i, value, value, value);
    }
};

TEST_F(PaletteFileTest, SavesTheDefaultPaletteExactly) {
    EXPECT_TRUE(save("abc.pal").returned);
    EXPECT_EQ(readFile("abc.pal"), defaultPaletteFileText());
    EXPECT_EQ(readFile("abc.pal").substr(54 * 0, 7), "0,0,0\r\n");
    EXPECT_EQ(listDir(), (std::vector<std::string>{"abc.pal"}));
}

TEST_F(PaletteFileTest, FileSizesForAllZeroAndAll63) {
    fillDac(0);
    save("zero.pal");
    EXPECT_EQ(readFile("zero.pal").size(), 1792u);
    fillDac(63);
    save("full.pal");
    const std::string full = readFile("full.pal");
    EXPECT_EQ(full.size(), 2560u);
    EXPECT_EQ(full.substr(0, 10), "63,63,63\r\n");
}

TEST_F(PaletteFileTest, SaveMessageWaitsForAKeyAndIsErased) {
    RunResult r = save("abc.pal", Keys{});
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);  // still waiting for the key
    EXPECT_EQ(screenText(20, 4, 17), "Saved as: abc.pal");
    EXPECT_EQ(screenText(21, 6, 23), "Press a key to continue");

    r = save("abc.pal", Keys{K_ESC, K_F5});
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(headlessKeysLeft(), 1u);  // only one key ends the wait
    EXPECT_EQ(screenText(20, 4, 17), std::string(17, ' '));
    EXPECT_EQ(cellColor(21, 6), -1);
}

TEST_F(PaletteFileTest, SaveOverALongerFileAndLoadSaveRoundTrip) {
    writeFile("old.pal", std::string(4000, '9'));
    save("old.pal");
    EXPECT_EQ(readFile("old.pal"), defaultPaletteFileText());

    std::string text;
    for (int i = 0; i < 256; ++i)
        text += std::to_string(i % 64) + "," + std::to_string((i * 7) % 64) + "," + std::to_string(63 - i % 64) + "\r\n";
    writeFile("mine.pal", text);
    EXPECT_TRUE(load("mine.pal").returned);
    EXPECT_EQ(dacEntry(70), (std::array<uint8_t, 3>{6, 42, 57}));
    save("MINE.PAL");  // the same file, whatever the case typed
    EXPECT_EQ(readFile("mine.pal"), text);
    EXPECT_EQ(listDir(), (std::vector<std::string>{"mine.pal", "old.pal"}));
}

TEST_F(PaletteFileTest, LoadIgnoresLineStructureAndKeepsLowBytes) {
    std::string spaced, oneLine;
    for (int i = 0; i < 768; ++i) {
        spaced += std::to_string(i % 64) + " ";
        oneLine += std::to_string(i % 64) + (i < 767 ? "," : "");
    }
    for (const std::string& text : {spaced, oneLine}) {
        fillDac(0);
        writeFile("p.pal", text);
        EXPECT_TRUE(load("p.pal").returned);
        EXPECT_EQ(dacEntry(255), (std::array<uint8_t, 3>{61, 62, 63}));
    }
    std::string big = "256,300,100\r\n-1,64,255\r\n";
    for (int i = 2; i < 256; ++i) big += "1,1,1\r\n";
    writeFile("big.pal", big);
    load("big.pal");
    EXPECT_EQ(dacEntry(0), (std::array<uint8_t, 3>{0, 44, 36}));
    EXPECT_EQ(dacEntry(1), (std::array<uint8_t, 3>{63, 0, 63}));
}

TEST_F(PaletteFileTest, ShortAndLineFeedOnlyFilesLoadWhatTheyHold) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "1,2,3\r\n";
    writeFile("short.pal", hundred);
    RunResult r = load("short.pal");
    EXPECT_EQ(r.status, ERR_INPUT_PAST_END);
    EXPECT_EQ(dacEntry(99), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(dacEntry(100), (std::array<uint8_t, 3>{DEFAULT_VGA_PALETTE[100][0], DEFAULT_VGA_PALETTE[100][1],
                                                     DEFAULT_VGA_PALETTE[100][2]}));

    setGraphicsMode();
    std::string lf;
    for (int i = 0; i < 256; ++i) lf += "1,2,3\n";
    writeFile("lf.pal", lf);
    r = load("lf.pal");
    EXPECT_EQ(r.status, ERR_INPUT_PAST_END);
    EXPECT_EQ(dacEntry(0), (std::array<uint8_t, 3>{1, 2, 31 % 64}));  // 3 and 1 joined: 31
    EXPECT_EQ(dacEntry(1), (std::array<uint8_t, 3>{2, 31, 2}));
    EXPECT_EQ(dacEntry(170), (std::array<uint8_t, 3>{31, 2, 3}));  // the 513th item is the last line's 3
    EXPECT_EQ(dacEntry(171), (std::array<uint8_t, 3>{DEFAULT_VGA_PALETTE[171][0], DEFAULT_VGA_PALETTE[171][1],
                                                     DEFAULT_VGA_PALETTE[171][2]}));
}

TEST_F(PaletteFileTest, LoadErrors) {
    writeFile("over.pal", "1,2,40000\r\n");
    EXPECT_EQ(load("over.pal").status, ERR_OVERFLOW);
    EXPECT_EQ(load("missing.pal").status, ERR_FILE_NOT_FOUND);
    EXPECT_EQ(load("nodir\\a.pal").status, ERR_PATH_NOT_FOUND);
    EXPECT_EQ(load("mypalette1.pal").status, ERR_BAD_FILE_NAME);
}

TEST_F(PaletteFileTest, RefusedNamesAndUnwritableTargetsLeaveEverythingAlone) {
    EXPECT_EQ(save(".pal").status, ERR_BAD_FILE_NAME);
    EXPECT_EQ(save("abc.pal.pal").status, ERR_BAD_FILE_NAME);
    writeFile("ro.pal", "old contents");
    chmod((dir + "/ro.pal").c_str(), 0444);
    EXPECT_EQ(save("ro.pal").status, ERR_PATH_FILE_ACCESS);
    EXPECT_EQ(readFile("ro.pal"), "old contents");
    mkdir((dir + "/sub.pal").c_str(), 0755);
    EXPECT_EQ(save("sub.pal").status, ERR_PATH_FILE_ACCESS);
    EXPECT_EQ(save("nodir\\x.pal").status, ERR_PATH_NOT_FOUND);
    EXPECT_EQ(listDir(), (std::vector<std::string>{"ro.pal", "sub.pal"}));
}

TEST_F(PaletteFileTest, AFailingWriteKeepsTheOldFile) {
    writeFile("keep.pal", "the user's palette");
    struct Case { FileFault fault; int status; };
    const Case cases[] = {
        {{1, ENOSPC, false}, ERR_TOO_MANY_FILES},   // creating the temporary file: directory full
        {{2, ENOSPC, false}, ERR_DISK_FULL},        // the write
        {{2, 0, true}, ERR_DISK_FULL},              // a short write
        {{2, EIO, false}, ERR_PATH_FILE_ACCESS},
        {{3, EIO, false}, ERR_PATH_FILE_ACCESS},    // the sync
        {{4, ENOSPC, false}, ERR_DISK_FULL},        // the close
        {{5, EACCES, false}, ERR_PATH_FILE_ACCESS}, // the rename
    };
    for (const Case& c : cases) {
        setFileFault(c.fault);
        EXPECT_EQ(save("keep.pal").status, c.status) << "call " << c.fault.countdown;
        setFileFault({});
        EXPECT_EQ(readFile("keep.pal"), "the user's palette");
        EXPECT_EQ(listDir(), (std::vector<std::string>{"keep.pal"}));
    }
}

// The failure table, as a user reads it, for each kind of call a save makes.
int expectedSaveError(FileCall call, int error, bool shortWrite) {
    const bool sharing = error == EAGAIN || error == EBUSY;
    const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
    switch (call) {
    case FileCall::OPEN:
        if (error == ENOENT || error == ENOTDIR) return ERR_PATH_NOT_FOUND;
        if (error == EACCES || error == EPERM || error == EROFS) return ERR_PATH_FILE_ACCESS;
        return sharing ? ERR_PERMISSION_DENIED : ERR_TOO_MANY_FILES;
    case FileCall::WRITE:
    case FileCall::SYNC:
    case FileCall::CLOSE:
        if (shortWrite || full) return ERR_DISK_FULL;
        return sharing ? ERR_PERMISSION_DENIED : ERR_PATH_FILE_ACCESS;
    case FileCall::RENAME:
    case FileCall::READ: break;
    }
    return sharing ? ERR_PERMISSION_DENIED : ERR_PATH_FILE_ACCESS;
}

TEST_F(PaletteFileTest, EveryFailingCallOfASaveLeavesTheOldFileAndNoTemporary) {
    fillDac(63);  // the longest file: the most writes
    const std::string old = "0,0,0\r\nthe user's palette\r\n";
    const int errors[] = {ENOSPC, EDQUOT, EIO, EACCES, EROFS, EAGAIN, EMFILE, ENOENT};
    for (const bool existing : {true, false}) {
        if (existing) writeFile("keep.pal", old);
        setFileFault({1000000, 0, false});  // count the calls of a save that succeeds
        ASSERT_TRUE(save("spare.pal").returned);
        const std::vector<FileCall> calls = fileCallsSinceFault();
        setFileFault({});
        ASSERT_EQ(unlink((dir + "/spare.pal").c_str()), 0);
        ASSERT_GE(calls.size(), 5u);  // create, write, sync, close, rename
        for (size_t k = 1; k <= calls.size(); ++k) {
            std::vector<FileFault> faults;
            for (int e : errors) faults.push_back({static_cast<int>(k), e, false});
            if (calls[k - 1] == FileCall::WRITE) faults.push_back({static_cast<int>(k), 0, true});
            for (const FileFault& f : faults) {
                SCOPED_TRACE("call " + std::to_string(k) + " errno " + std::to_string(f.error) +
                             (f.shortWrite ? " short write" : "") + (existing ? " over a file" : " new file"));
                setFileFault(f);
                const RunResult r = save("keep.pal");
                const std::vector<FileCall> made = fileCallsSinceFault();
                setFileFault({});
                ASSERT_EQ(made.size(), k);
                EXPECT_EQ(r.status, expectedSaveError(calls[k - 1], f.error, f.shortWrite));
                if (existing) {
                    EXPECT_EQ(readFile("keep.pal"), old);
                    EXPECT_EQ(listDir(), (std::vector<std::string>{"keep.pal"}));
                } else {
                    EXPECT_EQ(listDir(), (std::vector<std::string>{}));
                }
                closeAllFiles();
            }
        }
        if (existing) {
            ASSERT_EQ(unlink((dir + "/keep.pal").c_str()), 0);
        }
    }
}

TEST_F(PaletteFileTest, ARealFullDiskKeepsTheOldFile) {
    // A 64 KiB tmpfs, filled up before the save.
    const std::string disk = dir + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root (and a machine that allows it)";
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    std::string old;
    for (int i = 0; i < 256; ++i) old += "0,0,0\r\n";
    writeFile("disk/keep.pal", old);
    const int filler = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(512, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    close(filler);

    fillDac(63);
    EXPECT_EQ(save("disk/keep.pal").status, ERR_DISK_FULL);
    EXPECT_EQ(readFile("disk/keep.pal"), old);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(disk)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"filler", "keep.pal"}));

    // With room again the same save goes through.
    ASSERT_EQ(unlink((disk + "/filler").c_str()), 0);
    closeAllFiles();
    resetKeyQueue();
    EXPECT_TRUE(save("disk/keep.pal").returned);
    std::string all63;
    for (int i = 0; i < 256; ++i) all63 += "63,63,63\r\n";
    EXPECT_EQ(readFile("disk/keep.pal"), all63);
}

TEST_F(PaletteFileTest, SavingThroughALinkReplacesItsTargetAndKeepsThePermissions) {
    writeFile("real.pal", "x");
    chmod((dir + "/real.pal").c_str(), 0640);
    ASSERT_EQ(symlink("real.pal", (dir + "/link.pal").c_str()), 0);
    save("link.pal");
    EXPECT_EQ(readFile("real.pal"), defaultPaletteFileText());
    struct stat info;
    ASSERT_EQ(lstat((dir + "/link.pal").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat((dir + "/real.pal").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}
