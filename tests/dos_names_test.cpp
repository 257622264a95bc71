// DOS names on the host: the 8.3 rules, the path mapping, code page 437
// names against UTF-8 host names, and the directory listings kept to match
// other cases.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "textfiles/dos_names.h"
#include "errors/runtime_errors.h"
#include "platform/cp437.h"
#include "platform/host_files.h"
#include "test_support.h"

class DosNamesTest : public TempDirTest {
protected:
    // The resolved path relative to the test directory, or "#code" for an error.
    std::string resolve(const std::string& typed) {
        const ResolvedName r = resolveDosName(typed, dir);
        if (r.error) return std::string("#").append(std::to_string(r.error));
        if (r.hostPath.rfind(dir + "/", 0) == 0) return r.hostPath.substr(dir.size() + 1);
        return r.hostPath;
    }
    // Resolves a typed name in the test directory and counts the LIST calls
    // (the directory's state, or its names) that took.
    long listCallsFor(const std::string& typed, bool exists, const std::string& hostName = "") {
        setFileFault({1000000, 0, false});
        const ResolvedName r = resolveDosName(typed, dir);
        const std::vector<FileCall> calls = fileCallsSinceFault();
        setFileFault({});
        EXPECT_EQ(r.exists, exists) << typed;
        if (!hostName.empty()) {
            EXPECT_EQ(r.hostPath, dir + "/" + hostName) << typed;
        }
        return std::count(calls.begin(), calls.end(), FileCall::LIST);
    }
    // Sets the test directory's last change to secondsAgo before now.
    void changedSecondsAgo(time_t secondsAgo) {
        timespec now;
        ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
        const timespec times[2] = {now, {now.tv_sec - secondsAgo, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
    }
};

TEST_F(DosNamesTest, NameRules) {
    mkdir((dir + "/Pals").c_str(), 0755);
    writeFile("Pals/Blue.PAL", "x");
    writeFile("ABCDEFGH.IJ", "x");
    struct Case { const char* typed; const char* result; };
    const Case cases[] = {
        {"abc.pal", "abc.pal"},
        {"abcdefghij", "ABCDEFGH.IJ"},            // existing file, case ignored
        {"abcdefghijk.", "#64"},                  // a dot after the split is a second dot
        {"xyzdefghij", "xyzdefgh.ij"},            // new file: the name as typed after the 8.3 rules
        {"abcdefghij.pal", "#64"},
        {"abc.pal.pal", "#64"},
        {"name.palette", "name.pal"},             // extension cut to three characters
        {".pal", "#64"},
        {"", "#52"},
        {"COM1:", "#68"}, {"lpt3:x", "#68"}, {"kybd:", "#68"}, {"com3:", "#64"},
        {"a*.pal", "#64"}, {"a?.pal", "#64"}, {"a+b", "#64"}, {"a,b", "#64"}, {"a;b", "#64"}, {"a<b", "#64"},
        {"a=b", "#64"}, {"a>b", "#64"}, {"a[b", "#64"}, {"a]b", "#64"}, {"a|b", "#64"}, {"a\"b", "#64"},
        {"a\tb", "#64"}, {"ab:c", "#64"}, {"a:b", "#76"},
        {"pals\\blue.pal", "Pals/Blue.PAL"},
        {"PALS/new.pal", "Pals/new.pal"},
        {".\\pals\\.\\blue.pal", "Pals/Blue.PAL"},
        {"pals\\..\\abc.pal", "abc.pal"},
        {"nodir\\abc.pal", "#76"},
        {"abc.pal\\x.pal", "#76"},                // a file is not a directory
        {"d:abc.pal", "#76"},                     // C: is the only drive
        {"c:abc.pal", "abc.pal"},
        {"pals\\", "#64"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve(c.typed), c.result) << "typed: " << c.typed;
}

TEST_F(DosNamesTest, DriveCIsTheHostRoot) {
    EXPECT_EQ(resolve("c:\\tmp"), "/tmp");
    EXPECT_EQ(resolve("\\tmp\\x.pal"), "/tmp/x.pal");
    EXPECT_EQ(resolve("\\.."), "#64");  // above the root
    std::string ups;
    for (int i = 0; i < 40; ++i) ups += "..\\";
    EXPECT_EQ(resolve(ups + "x.pal"), "#64");
}

TEST_F(DosNamesTest, LengthLimitCountsWhatWasTypedNotTheHostsDirectory) {
    std::string deep = "/";
    for (int i = 0; i < 20; ++i) deep += "deepdir" + std::to_string(i) + "/";
    const ResolvedName r = resolveDosName("abc.pal", dir + deep);
    EXPECT_EQ(r.error, ERR_PATH_NOT_FOUND);  // the host path is long, but the name is fine: only the dir is missing

    std::string name;  // C:\ + 13 components of 8 letters and 12 separators: 119 characters
    for (int i = 0; i < 13; ++i) name.append(i ? "\\" : "").append(8, 'a');
    EXPECT_EQ(resolve(name + "\\abcde.pal"), "#76");   // 129: allowed (the directories are missing)
    EXPECT_EQ(resolve(name + "\\abcdef.pal"), "#64");  // 130: too long
}

TEST_F(DosNamesTest, NoWorkingDirectoryMeansDeviceUnavailable) {
    EXPECT_EQ(resolveDosName("abc.pal", "").error, ERR_DEVICE_UNAVAILABLE);
    EXPECT_EQ(resolveDosName("\\tmp\\abc.pal", "").error, 0);
}

TEST(Cp437Names, EveryCodeGoesToUtf8AndBack) {
    for (int c = 1; c < 256; ++c) {
        const std::string one(1, static_cast<char>(c));
        std::string back;
        ASSERT_TRUE(cp437FromUtf8(utf8FromCp437(one), back)) << c;
        EXPECT_EQ(back, one) << c;
    }
    EXPECT_EQ(utf8FromCp437("caf\x82"), "caf\xC3\xA9");
    std::string out;
    for (const char* bad : {"\xC3", "\xC3\x28", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", "\xE4\xB8\xAD" /* not in 437 */})
        EXPECT_FALSE(cp437FromUtf8(bad, out)) << bad;
}

// Host names shown and text typed on the desktop: what is not UTF-8 is left
// out, by the same rules that make a host name unmatchable.
TEST(Cp437Names, DecodingMarksWhatIsNotUtf8) {
    constexpr uint32_t X = REPLACEMENT_CHARACTER;
    struct Case { const char* text; std::vector<uint32_t> characters; };
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80", {'a', 0xE9, 0x2591, 0x1F600}},
        {"\x80\xBF" "a", {X, X, 'a'}},                 // stray continuation bytes
        {"\xC3" "a\xE2\x82", {X, 'a', X}},            // cut short, the next byte read afresh
        {"\xC0\xAF" "b", {X, X, 'b'}},                 // an overlong form of '/'
        {"\xE0\x80\xAF", {X}},                          // another: decoded whole, then refused
        {"\xED\xA0\x80" "c", {X, 'c'}},               // a UTF-16 surrogate
        {"\xF4\x90\x80\x80\xF8" "d", {X, X, 'd'}},  // past U+10FFFF, and a lead byte UTF-8 never uses
    };
    for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.text), c.characters) << c.text;
}

TEST_F(DosNamesTest, TypedCodePage437NamesMeetUtf8HostNames) {
    writeFile("caf\xC3\xA9.pal", "x");
    writeFile("\xFF\xFE.pal", "x");  // not UTF-8: matches nothing typed
    ResolvedName r = resolveDosName("caf\x82.pal", dir);
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.hostPath, dir + "/caf\xC3\xA9.pal");
    r = resolveDosName("CAF\x82.PAL", dir);  // another case: from the listing
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.hostPath, dir + "/caf\xC3\xA9.pal");
    r = resolveDosName("na\xA4o.pal", dir);  // ñ: a new file, named in UTF-8
    EXPECT_FALSE(r.exists);
    EXPECT_EQ(r.hostPath, dir + "/na\xC3\xB1o.pal");
    r = resolveDosName("\x98\x98.pal", dir);  // ÿÿ: no such name, whatever the bytes of the other file
    EXPECT_FALSE(r.exists);
}

TEST_F(DosNamesTest, InALargeDirectoryShortNamesAreMatchedWithoutReadingIt) {
    writeFile("Title.LCD", "x");
    for (int i = 0; i < 4000; ++i) writeFile(std::to_string(i) + ".f", "");
    struct stat info;
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    ASSERT_GT(info.st_size, 64 * 1024) << "the directory should count as large";
    // The directory's state is asked for, its names never.
    EXPECT_EQ(listCallsFor("Title.LCD", true, "Title.LCD"), 0);
    EXPECT_EQ(listCallsFor("title.lcd", true, "Title.LCD"), 1);
    EXPECT_EQ(listCallsFor("TITLE.lcd", true, "Title.LCD"), 1);
    EXPECT_EQ(listCallsFor("none.pal", false), 1);
}

TEST_F(DosNamesTest, ASmallDirectoryIsReadOnceWhileItIsUnchanged) {
    writeFile("Mixed.Pal", "x");
    // Old enough that a listing of it can be trusted.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), past, 0), 0);
    EXPECT_EQ(listCallsFor("Mixed.Pal", true), 0);
    EXPECT_EQ(listCallsFor("mixed.pal", true), 2);  // the directory's state and its names
    EXPECT_EQ(listCallsFor("MIXED.PAL", true), 1);  // the state only: the names are known
    EXPECT_EQ(listCallsFor("none.pal", false), 1);
    // A new file changes the directory: it is read again and the file found.
    writeFile("NEW.PAL", "x");
    EXPECT_EQ(listCallsFor("new.pal", true), 2);
}

// Where the file system keeps coarse times, a name added in the same clock
// tick as the listing leaves the directory's times as they were, so a
// listing made within a second of the directory's last change is read
// again at the next look-up; one made later is trusted.
TEST_F(DosNamesTest, AListingMadeRightAfterAChangeIsNotTrustedLater) {
    writeFile("A.PAL", "x");
    struct Case { time_t changedSecondsAgo; long listCallsLater; };
    const Case cases[] = {{0, 2}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("changed " + std::to_string(c.changedSecondsAgo) + " s before the listing");
        resetDosNameCache();
        changedSecondsAgo(c.changedSecondsAgo);
        EXPECT_EQ(listCallsFor("a.pal", true, "A.PAL"), 2);  // the state and the names: listed
        EXPECT_EQ(listCallsFor("A.pal", true, "A.PAL"), c.listCallsLater);
    }
    // Made in the same clock tick as the listing, the directory's time may
    // not change; the file must be found all the same.
    changedSecondsAgo(0);
    EXPECT_TRUE(resolveDosName("a.pal", dir).exists);
    const int fd = open((dir + "/B.PAL").c_str(), O_WRONLY | O_CREAT, 0644);
    close(fd);
    EXPECT_TRUE(resolveDosName("b.pal", dir).exists);
}
