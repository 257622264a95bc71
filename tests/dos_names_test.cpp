#include <sys/stat.h>

#include "textfiles/dos_names.h"
#include "errors/runtime_errors.h"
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
