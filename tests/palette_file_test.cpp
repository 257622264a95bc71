#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "editor/editor_state.h"
#include "files/palette_file.h"
#include "platform/host_files.h"
#include "display/default_palette.h"
#include "textfiles/dos_names.h"
#include "textfiles/text_file.h"
#include "errors/fatal_error.h"
#include "errors/runtime_errors.h"
#include "shell/main_loop.h"
#include "storage/file_saver.h"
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
    // F5 as the first of a run that read no file: the tests put a file
    // back between saves, which a second F5 would take for another
    // program's change.
    RunResult save(const std::string& name, const Keys& keys = Keys{biosKey(' ')}) {
        resetPaletteFile();
        editorState.paletteFileName = name;
        return runWithKeys(keys, [&] { savePalette(name); });
    }
    RunResult load(const std::string& name) {
        return runWithKeys(Keys{biosKey(' ')}, [&] { loadPalette(name); });
    }
    static void fillDac(uint8_t value) {
        for (int i = 0; i < 256; ++i) setDacEntry(i, value, value, value);
    }
    static std::string contentsOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static std::vector<std::string> namesIn(const std::string& path) {
        std::vector<std::string> names;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(path, missing))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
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
    // Saving alone draws nothing and waits for nothing: the editor's F5 does.
    EXPECT_TRUE(save("abc.pal", Keys{}).returned);
    EXPECT_EQ(cellColor(20, 4), -1);
    EXPECT_EQ(cellColor(21, 6), -1);

    editorState.paletteFileName = "abc.pal";
    RunResult r = runWithKeys(Keys{K_F5}, mainCommandStep);
    EXPECT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);  // still waiting for the key
    EXPECT_EQ(screenText(20, 4, 17), "Saved as: abc.pal");
    EXPECT_EQ(screenText(21, 6, 23), "Press a key to continue");

    r = runWithKeys(Keys{K_F5, K_ESC, K_F5}, mainCommandStep);
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(headlessKeysLeft(), 1u);  // only one key ends the wait
    EXPECT_EQ(screenText(20, 4, 17), std::string(17, ' '));
    EXPECT_EQ(cellColor(21, 6), -1);
    EXPECT_EQ(readFile("abc.pal"), defaultPaletteFileText());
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
    // The palette is kept beside a target that has a directory, else in the state directory.
    EXPECT_EQ(listDir(), (std::vector<std::string>{"ro.pal", "ro.rescue.pal", "sub.pal", "sub.rescue.pal"}));
    EXPECT_EQ(readFile("ro.rescue.pal"), defaultPaletteFileText());
    EXPECT_EQ(namesIn(stateDir + "/dacpal"),
              (std::vector<std::string>{"abc.pal.rescue.pal", "palette.rescue.pal", "x.rescue.pal"}));
}

// The calls of a save that succeeds, in order.
std::vector<FileCall> callsOfASave(const std::function<void()>& save) {
    setFileFault({1000000, 0, false});
    save();
    std::vector<FileCall> calls = fileCallsSinceFault();
    setFileFault({});
    return calls;
}

int firstCall(const std::vector<FileCall>& calls, FileCall kind) {
    const auto at = std::find(calls.begin(), calls.end(), kind);
    return at == calls.end() ? -1 : static_cast<int>(at - calls.begin()) + 1;
}

TEST_F(PaletteFileTest, AFailingWriteKeepsTheOldFile) {
    writeFile("keep.pal", "the user's palette");
    const std::vector<FileCall> calls = callsOfASave([&] { save("keep.pal"); });
    writeFile("keep.pal", "the user's palette");
    struct Case { FileCall call; int error; bool shortWrite; int status; };
    const Case cases[] = {
        {FileCall::OPEN, ENOSPC, false, ERR_TOO_MANY_FILES},  // creating the new file: directory full
        {FileCall::WRITE, ENOSPC, false, ERR_DISK_FULL},
        {FileCall::WRITE, 0, true, ERR_DISK_FULL},            // a short write
        {FileCall::WRITE, EIO, false, ERR_PATH_FILE_ACCESS},
        {FileCall::SYNC, EIO, false, ERR_PATH_FILE_ACCESS},
        {FileCall::CLOSE, ENOSPC, false, ERR_DISK_FULL},
        {FileCall::RENAME, EACCES, false, ERR_PATH_FILE_ACCESS},
    };
    for (const Case& c : cases) {
        const int k = firstCall(calls, c.call);
        ASSERT_GT(k, 0);
        setFileFault({k, c.error, c.shortWrite});
        EXPECT_EQ(save("keep.pal").status, c.status) << "call " << k;
        setFileFault({});
        EXPECT_EQ(readFile("keep.pal"), "the user's palette");
        EXPECT_EQ(readFile("keep.rescue.pal"), defaultPaletteFileText());
        EXPECT_EQ(listDir(), (std::vector<std::string>{"keep.pal", "keep.rescue.pal"}));
        unlink((dir + "/keep.rescue.pal").c_str());
        closeAllFiles();
    }
}

// What a user reads when one call of a save fails with each error; 0: the
// save goes through all the same (a directory that cannot be synced or
// read, a new file where no file was found, in place where the directory
// refuses a new file, leftovers that cannot be looked for).  A directory
// that is gone is "Path not found".
const int WALK_ERRORS[] = {ENOSPC, EDQUOT, EIO, EACCES, EROFS, EAGAIN, EMFILE, ENOENT};
struct SaveFailures { FileCall call; int status[8]; };
const SaveFailures SAVE_FAILURES[] = {
    //                    ENOSPC EDQUOT EIO EACCES EROFS EAGAIN EMFILE ENOENT
    {FileCall::OPEN,     {67, 67, 67, 75, 75, 70, 67, 76}},
    {FileCall::STAT,     {75, 75, 75, 75, 75, 70, 75, 0}},
    {FileCall::LIST,     {0, 0, 0, 0, 0, 0, 0, 76}},
    {FileCall::ACCESS,   {0, 0, 0, 0, 0, 0, 0, 0}},
    {FileCall::READ,     {75, 75, 75, 75, 75, 70, 75, 75}},
    {FileCall::WRITE,    {61, 61, 75, 75, 75, 70, 75, 75}},
    {FileCall::ALLOCATE, {61, 61, 75, 75, 75, 70, 75, 75}},
    {FileCall::TRUNCATE, {61, 61, 75, 75, 75, 70, 75, 75}},
    {FileCall::SYNC,     {61, 61, 75, 75, 75, 70, 75, 75}},
    {FileCall::LINK,     {61, 61, 75, 75, 75, 70, 75, 75}},
    {FileCall::CLOSE,    {61, 61, 75, 75, 75, 70, 75, 75}},
    {FileCall::CHOWN,    {75, 75, 75, 75, 75, 70, 75, 75}},
    {FileCall::CHMOD,    {75, 75, 75, 75, 75, 70, 75, 75}},
    {FileCall::CONTROL,  {75, 75, 75, 75, 75, 70, 75, 75}},
    {FileCall::RENAME,   {75, 75, 75, 75, 75, 70, 75, 75}},
    {FileCall::DIRSYNC,  {0, 0, 0, 0, 0, 0, 0, 0}},
    {FileCall::SWEEP,    {0, 0, 0, 0, 0, 0, 0, 0}},
};

int expectedStatus(FileCall call, size_t errorIndex) {
    for (const SaveFailures& f : SAVE_FAILURES)
        if (f.call == call) return f.status[errorIndex];
    ADD_FAILURE() << "no expected status for call kind " << static_cast<int>(call);
    return -1;
}

enum class Walk { OVER_A_FILE, NEW_FILE, HARD_LINKED };

class SaveWalkTest : public PaletteFileTest, public ::testing::WithParamInterface<Walk> {};

TEST_P(SaveWalkTest, EveryFailingCallLeavesTheOldFileAndNoTemporary) {
    fillDac(63);  // the longest file: the most writes
    std::string all63;
    for (int i = 0; i < 256; ++i) all63 += "63,63,63\r\n";
    const std::string old = "0,0,0\r\nthe user's palette\r\n";
    const Walk walk = GetParam();
    std::vector<std::string> names;
    if (walk != Walk::NEW_FILE) {
        writeFile("keep.pal", old);
        names.push_back("keep.pal");
    }
    if (walk == Walk::HARD_LINKED) {
        ASSERT_EQ(link((dir + "/keep.pal").c_str(), (dir + "/other.pal").c_str()), 0);
        names.push_back("other.pal");
    }
    const auto restore = [&] {
        unlink((dir + "/keep.pal").c_str());
        unlink((dir + "/other.pal").c_str());
        unlink((dir + "/keep.rescue.pal").c_str());
        unlink((stateDir + "/dacpal/keep.rescue.pal").c_str());
        if (walk != Walk::NEW_FILE) writeFile("keep.pal", old);
        if (walk == Walk::HARD_LINKED) link((dir + "/keep.pal").c_str(), (dir + "/other.pal").c_str());
    };
    resetDosNameCache();
    const std::vector<FileCall> calls = callsOfASave([&] { ASSERT_TRUE(save("keep.pal").returned); });
    ASSERT_EQ(readFile("keep.pal"), all63);
    if (walk == Walk::HARD_LINKED) {
        ASSERT_EQ(readFile("other.pal"), all63);  // one file: saved in place
        ASSERT_EQ(firstCall(calls, FileCall::RENAME), -1);
        ASSERT_GT(firstCall(calls, FileCall::ALLOCATE), 0);
    } else {
        ASSERT_GT(firstCall(calls, FileCall::RENAME), 0);
    }
    restore();
    int refusals = 0;
    for (size_t k = 1; k <= calls.size(); ++k) {
        std::vector<FileFault> faults;
        for (int e : WALK_ERRORS) faults.push_back({static_cast<int>(k), e, false});
        if (calls[k - 1] == FileCall::WRITE) faults.push_back({static_cast<int>(k), 0, true});
        for (size_t f = 0; f < faults.size(); ++f) {
            const FileFault& fault = faults[f];
            const bool shortWrite = fault.shortWrite;
            // Short: the atomic save takes it for a full disk; in place the room
            // is reserved and the rest is written on.
            const int expected = shortWrite ? (walk == Walk::HARD_LINKED ? 0 : ERR_DISK_FULL)
                                            : expectedStatus(calls[k - 1], f);
            SCOPED_TRACE("call " + std::to_string(k) + " kind " + std::to_string(static_cast<int>(calls[k - 1])) +
                         " errno " + std::to_string(fault.error) + (shortWrite ? " short write" : ""));
            resetDosNameCache();
            resetKeyQueue();
            setFileFault(fault);
            const RunResult r = save("keep.pal");
            const std::vector<FileCall> made = fileCallsSinceFault();
            setFileFault({});
            ASSERT_GE(made.size(), k);
            EXPECT_EQ(r.returned ? 0 : r.status, expected);
            if (r.returned) {
                EXPECT_EQ(readFile("keep.pal"), all63);
            } else {
                ++refusals;
                EXPECT_EQ(made.size(), k);  // the failing call ended the save
                for (const std::string& n : names) EXPECT_EQ(readFile(n), old) << n;
                // The palette is kept all the same: beside the file, or in the
                // state directory where the name led to no directory.
                const std::string rescue =
                    exists("keep.rescue.pal") ? dir + "/keep.rescue.pal" : stateDir + "/dacpal/keep.rescue.pal";
                EXPECT_EQ(contentsOf(rescue), all63);
            }
            std::vector<std::string> expectedNames = names;
            if (walk == Walk::NEW_FILE && r.returned) expectedNames.push_back("keep.pal");
            if (!r.returned && exists("keep.rescue.pal")) expectedNames.push_back("keep.rescue.pal");
            std::sort(expectedNames.begin(), expectedNames.end());
            EXPECT_EQ(listDir(), expectedNames);
            closeAllFiles();
            restore();
        }
    }
    EXPECT_GT(refusals, 20);
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveWalkTest, ::testing::Values(Walk::OVER_A_FILE, Walk::NEW_FILE, Walk::HARD_LINKED),
                         [](const ::testing::TestParamInfo<Walk>& walk) {
                             switch (walk.param) {
                             case Walk::OVER_A_FILE: return "OverAFile";
                             case Walk::NEW_FILE: return "NewFile";
                             case Walk::HARD_LINKED: return "HardLinked";
                             }
                             return "";
                         });

// ---- an in-place save of a file larger than its backup in memory -----------------------------------

// An in-place save keeps the whole old file before it writes a byte: in
// memory up to a limit, beyond it in a file of its own.  The tests lower the
// limit from 64 MiB to a few blocks, so the walk stays small and fast.
class LargeInPlaceTest : public PaletteFileTest {
protected:
    static constexpr size_t LIMIT = 4096;
    // Bytes that differ from another seed's at every offset, so any mix shows.
    static std::string pattern(size_t size, int seed) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251 + seed * 101) & 0xFF);
        return bytes;
    }
    RuntimeErrorCode saveInPlace(const std::string& name, const std::string& bytes, std::string& why) {
        why.clear();
        SaveTarget target;
        if (RuntimeErrorCode error = openSaveTarget(dir + "/" + name, target, &why)) return error;
        target.backupInMemory = LIMIT;
        return commitSave(target, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &why);
    }
    ino_t inode(const std::string& name) const {
        struct stat info {};
        stat((dir + "/" + name).c_str(), &info);
        return info.st_ino;
    }
    // keep.bin with the old bytes and a second name, other.bin, so the save goes in place.
    void putLinked(const std::string& bytes) {
        unlink((dir + "/keep.bin").c_str());
        unlink((dir + "/other.bin").c_str());
        writeFile("keep.bin", bytes);
        ASSERT_EQ(link((dir + "/keep.bin").c_str(), (dir + "/other.bin").c_str()), 0);
    }
    std::vector<FileCall> callsOfASaveInPlace(const std::string& bytes) {
        std::string why;
        setFileFault({1000000, 0, false});
        const RuntimeErrorCode error = saveInPlace("keep.bin", bytes, why);
        std::vector<FileCall> calls = fileCallsSinceFault();
        setFileFault({});
        EXPECT_EQ(error, ERR_NONE) << why;
        return calls;
    }
};

TEST_F(LargeInPlaceTest, EveryFailingCallLeavesTheWholeOldFile) {
    const std::string old = pattern(5 * LIMIT + 123, 1);
    const struct {
        const char* what;
        size_t size;
    } cases[] = {{"shorter", 3 * LIMIT + 7}, {"longer", 7 * LIMIT + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string now = pattern(c.size, 2);
        putLinked(old);
        const std::vector<FileCall> calls = callsOfASaveInPlace(now);
        ASSERT_EQ(readFile("other.bin"), now);
        ASSERT_EQ(firstCall(calls, FileCall::RENAME), -1);  // in place
        // The old bytes went out block by block, to a file: six writes before the target's.
        ASSERT_GT(std::count(calls.begin(), calls.end(), FileCall::WRITE), 6);
        int refusals = 0;
        for (size_t k = 1; k <= calls.size(); ++k) {
            std::vector<FileFault> faults;
            for (int e : {ENOSPC, EIO, EACCES, EOPNOTSUPP}) faults.push_back({static_cast<int>(k), e, false});
            if (calls[k - 1] == FileCall::WRITE) faults.push_back({static_cast<int>(k), 0, true});
            for (const FileFault& fault : faults) {
                SCOPED_TRACE("call " + std::to_string(k) + " kind " + std::to_string(static_cast<int>(calls[k - 1])) +
                             " errno " + std::to_string(fault.error) + (fault.shortWrite ? " short write" : ""));
                putLinked(old);
                std::string why;
                setFileFault(fault);
                const RuntimeErrorCode error = saveInPlace("keep.bin", now, why);
                const size_t made = fileCallsSinceFault().size();
                setFileFault({});
                if (error == ERR_NONE) {
                    EXPECT_EQ(readFile("keep.bin"), now);
                } else {
                    ++refusals;
                    EXPECT_EQ(made, k);  // the failing call ended the save
                    EXPECT_FALSE(why.empty());
                    EXPECT_TRUE(readFile("keep.bin") == old) << "a mixed file";
                }
                EXPECT_EQ(inode("keep.bin"), inode("other.bin"));
                EXPECT_EQ(listDir(), (std::vector<std::string>{"keep.bin", "other.bin"}));
            }
        }
        EXPECT_GT(refusals, 40);
    }
}

TEST_F(LargeInPlaceTest, WhereTheDirectoryTakesNoNewFileTheOldBytesGoToTheTemporaryDirectory) {
    const std::string old = pattern(3 * LIMIT, 1), now = pattern(2 * LIMIT, 2);
    const std::string tmp = dir + ".tmp";
    struct Cleanup {
        std::string path;
        const char* was = std::getenv("TMPDIR");
        std::string old = was ? was : "";
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
            if (was) setenv("TMPDIR", old.c_str(), 1);
            else unsetenv("TMPDIR");
        }
    } cleanup{tmp};
    setenv("TMPDIR", tmp.c_str(), 1);
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    putLinked(old);
    // The check of the target's directory, failing as in a directory of mode 0555.
    const int access = firstCall(callsOfASaveInPlace(now), FileCall::ACCESS);
    ASSERT_GT(access, 0);
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there ? "TMPDIR there" : "TMPDIR missing");
        if (!there) {
            ASSERT_EQ(rmdir(tmp.c_str()), 0);
        }
        putLinked(old);
        std::string why;
        setFileFault({access, EACCES, false});
        const RuntimeErrorCode error = saveInPlace("keep.bin", now, why);
        setFileFault({});
        if (there) {
            EXPECT_EQ(error, ERR_NONE) << why;
            EXPECT_EQ(readFile("other.bin"), now);
            EXPECT_TRUE(std::filesystem::is_empty(tmp));
        } else {
            // No place for the backup: refused before a byte changed.
            EXPECT_NE(error, ERR_NONE);
            EXPECT_EQ(why, std::strerror(ENOENT));
            EXPECT_TRUE(readFile("other.bin") == old);
        }
        EXPECT_EQ(listDir(), (std::vector<std::string>{"keep.bin", "other.bin"}));
    }
}

// ---- temporary files a killed save left behind ------------------------------------------------------

TEST_F(PaletteFileTest, ASaveRemovesTheTemporaryFilesOfItsUsersSavesThatAreGone) {
    const pid_t gone = fork();  // a process that has ended: its id is free
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string g = std::to_string(gone), me = std::to_string(getpid());
    enum Kind { REGULAR, DIRECTORY, SYMLINK, SOMEONE_ELSES };
    const struct {
        std::string name;
        Kind kind;
        bool removed;
    } cases[] = {
        {".dacpal-" + g + "-123-keep.pal.tmp", REGULAR, true},
        {".dacpal-" + g + "-9-other name.gpl.tmp", REGULAR, true},  // for another file of the directory
        {".dacpal-" + me + "-5-keep.pal.tmp", REGULAR, true},       // this process's own, from an earlier save
        {".dacpal-1-5-keep.pal.tmp", REGULAR, false},               // its process is running
        {".dacpal-" + g + "-7-dir.tmp", DIRECTORY, false},
        {".dacpal-" + g + "-8-link.tmp", SYMLINK, false},
        {".dacpal-" + g + "-6-theirs.tmp", SOMEONE_ELSES, false},
        {".dacpal-12345.tmp", REGULAR, false},                      // not named with a process
        {".dacpal-" + g + "-x-keep.pal.tmp", REGULAR, false},
        {".dacpal-" + g + "-1-keep.pal", REGULAR, false},
        {"keep.pal.tmp", REGULAR, false},
    };
    std::vector<std::string> left = {"keep.pal"};
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name;
        switch (c.kind) {
        case REGULAR: writeFile(c.name, "a copy"); break;
        case DIRECTORY: ASSERT_EQ(mkdir(path.c_str(), 0700), 0); break;
        case SYMLINK: ASSERT_EQ(symlink("keep.pal", path.c_str()), 0); break;
        case SOMEONE_ELSES:
            if (geteuid() != 0) continue;  // only root can make one
            writeFile(c.name, "a copy");
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
            break;
        }
        if (!c.removed) left.push_back(c.name);
    }
    std::sort(left.begin(), left.end());
    EXPECT_TRUE(save("keep.pal").returned);
    EXPECT_EQ(readFile("keep.pal"), defaultPaletteFileText());
    EXPECT_EQ(listDir(), left);
}

TEST_F(PaletteFileTest, ANamedTemporaryFileForTheLongestNameFits) {
    // 255 bytes, as long as a name may be, cut between two-byte characters.
    std::string name;
    while (name.size() < 250) name += "\xc3\xa9";
    name += "a.pal";
    ASSERT_EQ(name.size(), 255u);
    // Where the directory has no unnamed files (the new file's open).
    setFileFault({1000000, 0, false});
    ASSERT_EQ(replaceFile(dir + "/" + name, {'x'}), ERR_NONE);
    const int open = firstCall(fileCallsSinceFault(), FileCall::OPEN);
    setFileFault({});
    ASSERT_EQ(unlink((dir + "/" + name).c_str()), 0);
    setFileFault({open, EOPNOTSUPP, false});
    std::string why;
    EXPECT_EQ(replaceFile(dir + "/" + name, {'y'}, &why), ERR_NONE) << why;
    setFileFault({});
    EXPECT_EQ(readFile(name), "y");
    EXPECT_EQ(listDir(), (std::vector<std::string>{name}));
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
    std::string all63;
    for (int i = 0; i < 256; ++i) all63 += "63,63,63\r\n";
    EXPECT_EQ(contentsOf(stateDir + "/dacpal/keep.rescue.pal"), all63);  // the full disk took no rescue either

    // With room again the same save goes through.
    ASSERT_EQ(unlink((disk + "/filler").c_str()), 0);
    closeAllFiles();
    resetKeyQueue();
    EXPECT_TRUE(save("disk/keep.pal").returned);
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

// ---- a failed F5 keeps the palette ----------------------------------------------------------------

class RescueTest : public PaletteFileTest {
protected:
    // `dacpal FILE`, entry 0 made (1, 0, 0) in the colour editor, then F5
    // with the fault armed as the key comes, then a key for the error.
    // How the program ended, what it wrote on standard error, and the file
    // calls made from F5 on.
    struct Saved {
        RunResult run;
        std::string err;
        std::vector<FileCall> calls;
    };
    Saved editAndSave(const std::string& file, FileFault fault) {
        resetProgramState();
        const std::vector<BiosKey> after = {K_F5, biosKey(' ')};
        size_t next = 0;
        headlessSetKeySource([&](BiosKey& key) {
            if (next == 0) setFileFault(fault);
            if (next >= after.size()) return false;
            key = after[next++];
            return true;
        });
        Saved result;
        result.err = stderrOf(dir, [&] {
            result.run = runWithKeys(Keys{K_ENTER, K_RIGHT, K_ENTER}, [&] { runProgram(file); });
        });
        result.calls = fileCallsSinceFault();
        setFileFault({});
        return result;
    }
    Saved runKeys(const std::string& file, const std::vector<BiosKey>& keys, const std::function<void(size_t)>& before);
};

TEST_F(RescueTest, AFailedSaveKeepsThePaletteBesideTheFileOrInTheStateDirectory) {
    std::string edited = defaultPaletteFileText();
    edited.replace(0, 7, "1,0,0\r\n");
    std::string gimp = "GIMP Palette\nName: mine\nColumns: 16\n#\n";
    for (int i = 0; i < 256; ++i) {
        const std::string v = std::to_string((i % 64 * 255 + 31) / 63);  // 6-bit greys, as round widens them
        gimp += v + " " + v + " " + v + "\tGrey " + std::to_string(i) + "\n";
    }
    const char* oldHome = std::getenv("HOME");
    const std::string home = oldHome ? oldHome : "";
    struct Case {
        const char* what;
        std::string file;
        std::function<void()> prepare;
        FileCall call;  // with an error: the first call of this kind after F5 fails with it
        int error;
        int status;
        std::string rescue;  // where the palette is kept ("" nowhere); $D the directory, $S the state directory
        std::string note;    // the line on standard error before the error's own
    };
    const Case cases[] = {
        {"a read-only file", "mine.pal", [&] { chmod("mine.pal", 0444); }, FileCall::OPEN, 0, ERR_PATH_FILE_ACCESS,
         "mine.rescue.pal", ""},
        {"a full disk", "mine.pal", [] {}, FileCall::WRITE, ENOSPC, ERR_DISK_FULL, "mine.rescue.pal", ""},
        {"a directory that takes no new file", "mine.pal", [&] { chmod("mine.pal", 0444); }, FileCall::OPEN, EACCES,
         ERR_PATH_FILE_ACCESS, "$S/dacpal/mine.rescue.pal", ""},
        {"taken names are left alone", "mine.pal",
         [&] {
             chmod("mine.pal", 0444);
             writeFile("mine.rescue.pal", "someone's");
             ASSERT_EQ(symlink("gone.pal", "mine.rescue-1.pal"), 0);
         },
         FileCall::OPEN, 0, ERR_PATH_FILE_ACCESS, "mine.rescue-2.pal", ""},
        {"a name taken while the file is written", "mine.pal", [&] { chmod("mine.pal", 0444); }, FileCall::LINK,
         EEXIST, ERR_PATH_FILE_ACCESS, "mine.rescue-1.pal", ""},
        {"no XDG_STATE_HOME: the home directory's", "mine.pal",
         [&] {
             chmod("mine.pal", 0444);
             unsetenv("XDG_STATE_HOME");
             setenv("HOME", (stateDir + "/home").c_str(), 1);
         },
         FileCall::OPEN, EACCES, ERR_PATH_FILE_ACCESS, "$S/home/.local/state/dacpal/mine.rescue.pal", ""},
        {"another program's format is kept in it", "mine.gpl",
         [&] {
             writeFile("mine.gpl", gimp);
             chmod("mine.gpl", 0444);
         },
         FileCall::OPEN, 0, ERR_PATH_FILE_ACCESS, "mine.rescue.pal", ""},
        {"no state directory: the runtime directory's", "mine.pal",
         [&] {
             chmod("mine.pal", 0444);
             setenv("XDG_STATE_HOME", (dir + "/mine.pal/state").c_str(), 1);  // under a file
             std::filesystem::create_directories(stateDir + "/run");
         },
         FileCall::OPEN, EACCES, ERR_PATH_FILE_ACCESS, "$S/run/dacpal/mine.rescue.pal", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = [&] {
            std::filesystem::remove_all(dir);
            std::filesystem::remove_all(stateDir);
            std::filesystem::create_directory(dir);
            std::filesystem::current_path(dir);
            setenv("XDG_STATE_HOME", stateDir.c_str(), 1);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (stateDir + "/run").c_str(), 1);
            writeFile("mine.pal", defaultPaletteFileText());
            c.prepare();
        };
        FileFault fault;
        if (c.error) {
            // Which call to fail: count the calls of the same save after F5,
            // past the reading that first sees the file unchanged (open,
            // read, close).
            start();
            const std::vector<FileCall> calls = editAndSave(c.file, {1000000, 0, false}).calls;
            const auto reread = std::find(calls.begin(), calls.end(), FileCall::CLOSE);
            ASSERT_NE(reread, calls.end());
            const auto at = std::find(reread + 1, calls.end(), c.call);
            ASSERT_NE(at, calls.end());
            fault = {static_cast<int>(at - calls.begin()) + 1, c.error, false};
        }
        start();
        const std::string before = readFile(c.file);
        const std::vector<std::string> names = listDir();
        const Saved saved = editAndSave(c.file, fault);
        const std::string& err = saved.err;
        EXPECT_EQ(saved.run.why, ProgramExit::ENDED);
        EXPECT_EQ(saved.run.status, c.status);
        EXPECT_EQ(readFile(c.file), before);  // the target as it was
        std::string rescue = c.rescue;
        if (rescue.rfind("$S", 0) == 0) rescue.replace(0, 2, stateDir);
        // Every Path/File access error here is the read-only file's.
        const std::string line = std::string("dacpal: ") + c.file + ": " + errorMessage(static_cast<RuntimeErrorCode>(c.status)) +
                                 " (" + std::to_string(c.status) + ")" +
                                 (c.status == ERR_PATH_FILE_ACCESS ? "; a read-only file" : "") + "\n";
        EXPECT_EQ(err, (rescue.empty() ? c.note : "dacpal: " + c.file + ": the palette is kept in " + rescue + "\n") + line);
        std::vector<std::string> expectedNames = names;
        if (!rescue.empty() && rescue[0] != '/') expectedNames.push_back(rescue);
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(listDir(), expectedNames);  // no temporary file anywhere
        if (rescue.empty()) continue;
        const std::string kept = contentsOf(rescue[0] == '/' ? rescue : dir + "/" + rescue);
        if (c.file == "mine.gpl") {
            // The bytes F5 writes where it can: they load as the same format.
            chmod("mine.gpl", 0644);
            const Saved again = editAndSave(c.file, {});
            EXPECT_EQ(again.run.why, ProgramExit::KEYS_EXHAUSTED);  // saved; the editor waits for keys
            EXPECT_EQ(again.err, "");
            EXPECT_EQ(kept, readFile("mine.gpl"));
            EXPECT_EQ(kept.rfind("GIMP Palette\n", 0), 0u);
        } else {
            EXPECT_EQ(kept, edited);
        }
        if (rescue[0] == '/') {
            struct stat info;
            ASSERT_EQ(stat(rescue.substr(0, rescue.rfind('/')).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0700u);  // a state directory made for the user alone
        }
        if (std::string(c.what) == "taken names are left alone") {
            EXPECT_EQ(readFile("mine.rescue.pal"), "someone's");
            struct stat info;
            ASSERT_EQ(lstat("mine.rescue-1.pal", &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            EXPECT_FALSE(exists("gone.pal"));
        }
    }
    setenv("HOME", home.c_str(), 1);
}

// ---- another program changes the file before F5 ---------------------------------------------------

// `dacpal FILE`, entry 0 made (1, 0, 0) in the colour editor, then these
// keys; before(i) runs as the program asks for key i, as another program
// would change the file then.
RescueTest::Saved RescueTest::runKeys(const std::string& file, const std::vector<BiosKey>& keys,
                                      const std::function<void(size_t)>& before) {
    resetProgramState();
    size_t next = 0;
    headlessSetKeySource([&](BiosKey& key) {
        if (next >= keys.size()) return false;
        if (before) before(next);
        key = keys[next++];
        return true;
    });
    Saved result;
    result.err = stderrOf(dir, [&] {
        result.run = runWithKeys(Keys{K_ENTER, K_RIGHT, K_ENTER}, [&] { runProgram(file); });
    });
    return result;
}

// A text palette that another program changed since dacpal read it (or
// since F5 last saved it) is not written over: the palette goes to the
// rescue file, the message says both, and the error ends the program as
// for game data.  A file that is only gone is saved anew.
TEST_F(RescueTest, AFileChangedSinceItWasOpenedIsNotWrittenOver) {
    std::string gimp = "GIMP Palette\nName: mine\nColumns: 16\n#\n";
    for (int i = 0; i < 256; ++i) {
        const std::string v = std::to_string((i % 64 * 255 + 31) / 63);  // 6-bit greys, as round widens them
        gimp += v + " " + v + " " + v + "\tGrey " + std::to_string(i) + "\n";
    }
    const struct {
        const char* file;
        std::string text;
        std::string line;  // one more entry's line, as another program would append it
    } files[] = {
        {"mine.pal", defaultPaletteFileText(), "1,2,3\r\n"},
        {"mine.gpl", gimp, "1 2 3\tAppended\n"},
    };
    const std::vector<BiosKey> once = {K_F5, biosKey(' ')};
    const std::vector<BiosKey> twice = {K_F5, biosKey(' '), K_F5, biosKey(' ')};
    const auto sameTimes = [&](const std::string& name, const std::function<void()>& change) {
        struct stat before;
        ASSERT_EQ(stat(name.c_str(), &before), 0);
        change();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const std::string name = f.file;
        // Another byte of the same file in place: same size, inode and time.
        std::string oneByte = f.text;
        oneByte[oneByte.rfind('1')] = '2';
        const struct {
            const char* what;
            std::function<void()> change;
            std::vector<BiosKey> keys;
            size_t beforeKey;  // the change comes as the program asks for this key
            bool refused;
            std::function<std::string()> after;  // the file afterwards ("" : what F5 writes)
        } cases[] = {
            {"unchanged", [] {}, once, 0, false, [] { return std::string(); }},
            {"a line appended", [&] { std::ofstream(name, std::ios::app | std::ios::binary) << f.line; }, once, 0,
             true, [&] { return f.text + f.line; }},
            {"one byte changed, the time put back",
             [&] { sameTimes(name, [&] { writeFile(name, oneByte); }); }, once, 0, true, [&] { return oneByte; }},
            {"the same bytes and time under a new inode",
             [&] {
                 sameTimes(name, [&] {
                     writeFile("copy", f.text);
                     ASSERT_EQ(rename("copy", name.c_str()), 0);
                 });
             },
             once, 0, true, [&] { return f.text; }},
            {"changed after the first F5", [&] { std::ofstream(name, std::ios::app | std::ios::binary) << f.line; },
             twice, 2, true, [&] { return readFile(name); }},
            {"saved twice, unchanged", [] {}, twice, 2, false, [] { return std::string(); }},
            {"gone: saved anew", [&] { unlink(name.c_str()); }, once, 0, false, [] { return std::string(); }},
        };
        std::string written;  // what F5 writes: the unchanged case's file
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::filesystem::remove("mine.rescue.pal");
            writeFile(name, f.text);
            std::string expectedAfter;
            const Saved saved = runKeys(name, c.keys, [&](size_t key) {
                if (key != c.beforeKey) return;
                c.change();
                expectedAfter = c.after();  // as the other program left it
            });
            if (!c.refused) {
                EXPECT_EQ(saved.run.why, ProgramExit::KEYS_EXHAUSTED);  // saved; the editor waits for keys
                EXPECT_EQ(saved.err, "");
                if (written.empty()) written = readFile(name);
                EXPECT_EQ(readFile(name), written);
                EXPECT_FALSE(exists("mine.rescue.pal"));
                continue;
            }
            EXPECT_EQ(saved.run.why, ProgramExit::ENDED);
            EXPECT_EQ(saved.run.status, ERR_PATH_FILE_ACCESS);
            EXPECT_EQ(readFile(name), expectedAfter);  // the other program's bytes stay
            EXPECT_EQ(readFile("mine.rescue.pal"), written);
            EXPECT_EQ(saved.err, "dacpal: " + name + " changed since it was opened; the palette is kept in mine.rescue.pal\n"
                                 "dacpal: " + name + ": Path/File access error (75); changed since it was opened; "
                                 "it is not written over\n");
        }
        EXPECT_NE(written, f.text);  // the edit reached the file
    }
}

// Loaded in the dialog by a typed name: F5 to the same name checks the same file.
TEST_F(PaletteFileTest, ATypedNameIsCheckedAsAHostPathIs) {
    writeFile("mine.pal", defaultPaletteFileText());
    ASSERT_TRUE(load("mine.pal").returned);
    writeFile("mine.pal", "0,0,0\r\n");
    const std::string err = stderrOf(dir, [&] {
        EXPECT_EQ(runWithKeys(Keys{biosKey(' ')}, [] { savePalette("mine.pal"); }).status, ERR_PATH_FILE_ACCESS);
    });
    EXPECT_EQ(readFile("mine.pal"), "0,0,0\r\n");
    EXPECT_EQ(readFile("mine.rescue.pal"), defaultPaletteFileText());
    EXPECT_EQ(err, "dacpal: mine.pal changed since it was opened; the palette is kept in " + dir + "/mine.rescue.pal\n"
                   "dacpal: mine.pal: Path/File access error (75); changed since it was opened; it is not written over\n");
}

// ---- the last places a rescue goes ----------------------------------------------------------------

// Where neither the file's directory nor the state directory takes the
// palette (here a typed name that leads to no directory, and a state
// directory under a file), it goes to a directory of the user's own, 0700:
// in $XDG_RUNTIME_DIR, then $TMPDIR, then the system's temporary directory.
// A directory there that is not the user's own and private is passed over.
TEST_F(RescueTest, WhereNoOtherPlaceTakesItThePaletteGoesToAPrivateDirectoryOfTheUsers) {
    const std::string uid = std::to_string(geteuid());
    const std::string run = stateDir + "/run", tmp = stateDir + "/tmp", file = dir + "/afile";
    const std::string system = std::string(P_tmpdir) + "/dacpal-" + uid + "/";
    const std::string typed = "nodir\\mine.pal";
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string place;  // where it goes, "" nowhere
        bool rootOnly;
    };
    const Case cases[] = {
        {"the runtime directory", [] {}, run + "/dacpal/", false},
        {"no runtime directory: $TMPDIR", [] { unsetenv("XDG_RUNTIME_DIR"); }, tmp + "/dacpal-" + uid + "/", false},
        {"a relative runtime directory is ignored", [] { setenv("XDG_RUNTIME_DIR", "run", 1); },
         tmp + "/dacpal-" + uid + "/", false},
        {"the runtime directory missing", [&] { setenv("XDG_RUNTIME_DIR", (stateDir + "/gone").c_str(), 1); },
         tmp + "/dacpal-" + uid + "/", false},
        {"its directory open to others", [&] { ASSERT_EQ(mkdir((run + "/dacpal").c_str(), 0755), 0); },
         tmp + "/dacpal-" + uid + "/", false},
        {"its directory another user's",
         [&] {
             ASSERT_EQ(mkdir((run + "/dacpal").c_str(), 0700), 0);
             ASSERT_EQ(chown((run + "/dacpal").c_str(), 65534, 65534), 0);
         },
         tmp + "/dacpal-" + uid + "/", true},
        {"a link to a private directory", [&] {
             ASSERT_EQ(mkdir((stateDir + "/elsewhere").c_str(), 0700), 0);
             ASSERT_EQ(symlink((stateDir + "/elsewhere").c_str(), (run + "/dacpal").c_str()), 0);
         },
         tmp + "/dacpal-" + uid + "/", false},
        {"a file in its place", [&] { std::ofstream(run + "/dacpal") << "x"; }, tmp + "/dacpal-" + uid + "/", false},
        {"a umask that takes the owner's bits", [] { umask(0277); }, run + "/dacpal/", false},
        {"neither: the system's temporary directory",
         [] {
             unsetenv("XDG_RUNTIME_DIR");
             unsetenv("TMPDIR");
         },
         system, false},
    };
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string tmpBefore = oldTmp ? oldTmp : "";
    const std::string prefix = "dacpal: " + typed + ": ";
    const std::string ending = prefix + "Path not found (76)\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && geteuid() != 0) continue;  // only root can give a directory away
        std::filesystem::remove_all(stateDir);
        std::filesystem::create_directories(run);
        std::filesystem::create_directories(tmp);
        writeFile("afile", "");
        setenv("XDG_STATE_HOME", (file + "/state").c_str(), 1);  // under a file
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        const mode_t mask = umask(022);
        c.prepare();
        std::string err;
        err = stderrOf(dir, [&] { EXPECT_EQ(save(typed).status, ERR_PATH_NOT_FOUND); });
        umask(mask);
        // The system's directory is shared with other runs: the name may be taken there.
        const std::string keptLine = prefix + "the palette is kept in " + c.place + "mine.rescue";
        ASSERT_EQ(err.rfind(keptLine, 0), 0u) << err;
        const std::string kept = err.substr(prefix.size() + 23, err.find('\n') - prefix.size() - 23);
        EXPECT_EQ(err.substr(err.find('\n') + 1), ending);
        if (c.place != system) {
            EXPECT_EQ(kept, c.place + "mine.rescue.pal");
        }
        EXPECT_EQ(contentsOf(kept), defaultPaletteFileText());
        struct stat info;
        ASSERT_EQ(lstat(c.place.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, geteuid());
        if (c.place == system) unlink(kept.c_str());
    }
    // No place at all: each place that was tried, and why.  The system's
    // directory is refused by a failing look at it.
    std::filesystem::remove_all(stateDir);
    setenv("XDG_RUNTIME_DIR", (file + "/run").c_str(), 1);
    setenv("TMPDIR", file.c_str(), 1);
    std::vector<FileCall> calls;
    const std::string dry = stderrOf(dir, [&] { calls = callsOfASave([&] { save(typed); }); });
    const size_t keptAt = dry.find(system);  // the count's own rescue, which goes there
    ASSERT_NE(keptAt, std::string::npos) << dry;
    unlink(dry.substr(keptAt, dry.find('\n', keptAt) - keptAt).c_str());
    // The look at the last directory made, right after it is made.
    const auto lastMade = std::find(calls.rbegin(), calls.rend(), FileCall::MKDIR);
    ASSERT_NE(lastMade, calls.rend());
    const auto look = std::find(lastMade.base(), calls.end(), FileCall::STAT);
    ASSERT_NE(look, calls.end());
    setFileFault({static_cast<int>(look - calls.begin()) + 1, EACCES, false});
    const std::string err = stderrOf(dir, [&] { EXPECT_EQ(save(typed).status, ERR_PATH_NOT_FOUND); });
    setFileFault({});
    EXPECT_EQ(err, prefix + "the palette could not be kept: " + file + "/state/dacpal/: Not a directory; " + file +
                       "/run/dacpal/: Not a directory; " + file + "/dacpal-" + uid + "/: Not a directory; " + system +
                       ": Permission denied\n" + ending);
    if (oldTmp) setenv("TMPDIR", tmpBefore.c_str(), 1);
    else unsetenv("TMPDIR");
}

// Each byte of a palette file is read once, whatever its format: the format
// is told from the first block, a classic file is read from the same blocks
// and no further than its 768th number, another format's bytes once and
// whole, and a file too large for its format no further than its first
// block.  (A read of a regular file fills its block, so the reads count the
// blocks; the last read of a file read whole finds its end.)
TEST_F(PaletteFileTest, EachByteIsReadOnce) {
    std::string classic, jasc = "JASC-PAL\r\n0100\r\n256\r\n";
    for (int i = 0; i < 256; ++i) {
        const std::string v = std::to_string(i % 64);
        classic += v + "," + v + "," + v + "\r\n";
        const std::string e = std::to_string(i % 64 * 4);
        jasc += e + " " + e + " " + e + "\r\n";
    }
    std::string vga;
    for (int i = 0; i < 768; ++i) vga += static_cast<char>(i / 3 % 64);
    // A 768-byte file that the classic reading reads (767 empty numbers and
    // a 7), though it could be a raw palette; a 772-byte one that fails
    // part way (the tenth number) and is no ACT palette either.
    const std::string classic768 = std::string(767, ',') + "7";
    std::string failing772 = "5,5,5,5,5,5,5,5,5,40000,";
    failing772 += std::string(772 - failing772.size(), ',');
    struct Case {
        const char* what;
        std::string bytes;
        uint64_t sparseSize;  // 0: the bytes alone; else a sparse tail of NULs up to this size
        int reads;
        int status;
        int entry;
        std::array<uint8_t, 3> rgb;
    };
    const std::array<uint8_t, 3> DEFAULT_3 = {DEFAULT_VGA_PALETTE[3][0], DEFAULT_VGA_PALETTE[3][1],
                                              DEFAULT_VGA_PALETTE[3][2]};
    const Case cases[] = {
        {"classic", classic, 0, 1, 0, 255, {63, 63, 63}},
        {"classic after 200000 blanks", std::string(200000, ' ') + classic, 0, 4, 0, 255, {63, 63, 63}},
        {"classic, then a gigabyte", classic, 1ULL << 30, 1, 0, 255, {63, 63, 63}},
        {"JASC", jasc, 0, 2, 0, 255, {63, 63, 63}},
        {"JASC with 200000 blank lines after it", jasc + std::string(200000 - jasc.size(), '\n'), 0, 5, 0, 255,
         {63, 63, 63}},
        {"raw VGA", vga, 0, 2, 0, 255, {63, 63, 63}},
        {"768 bytes, classic", classic768, 0, 2, 0, 255, {0, 0, 7}},
        // Text, so told from its head as classic: the reading stops at its
        // error in the first block.
        {"772 bytes, classic, failing", failing772, 0, 1, ERR_OVERFLOW, 2, {5, 5, 5}},
        {"772 bytes, classic, failing: the entry after", failing772, 0, 1, ERR_OVERFLOW, 3, DEFAULT_3},
        {"JASC of 80 MiB", jasc, 80ULL << 20, 1, ERR_TYPE_MISMATCH, 255,  // refused, the DAC untouched
         {DEFAULT_VGA_PALETTE[255][0], DEFAULT_VGA_PALETTE[255][1], DEFAULT_VGA_PALETTE[255][2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setGraphicsMode();  // the default palette, to see what an error leaves
        writeFile("p.pal", c.bytes);
        if (c.sparseSize) {
            ASSERT_EQ(truncate((dir + "/p.pal").c_str(), static_cast<off_t>(c.sparseSize)), 0);
        }
        setFileFault({1000000, 0, false});
        const RunResult r = load("p.pal");
        const std::vector<FileCall> calls = fileCallsSinceFault();
        setFileFault({});
        EXPECT_EQ(r.returned ? 0 : r.status, c.status);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), FileCall::READ), c.reads);
        EXPECT_EQ(dacEntry(c.entry), c.rgb);
        closeAllFiles();
    }
}
