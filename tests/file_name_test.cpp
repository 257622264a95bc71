// The two kinds of file name: a DOS name typed into a dialog (code page 437
// bytes) and a host path from the command line (the host's bytes).  Each is
// shown and opened by its own rules, and neither is ever taken for the other.
#include "textfiles/file_name.h"

#include "files/palette_file.h"
#include "test_support.h"
#include "textfiles/text_file.h"

namespace {

class FileNameTest : public TempDirTest {};

TEST_F(FileNameTest, EachKindIsShownByItsOwnRules) {
    struct Case {
        const char* what;
        FileName name;
        std::string shown;    // on standard error
        std::string panel;    // in code page 437
    };
    const Case CASES[] = {
        // 0x82 is é in code page 437: UTF-8 on standard error, the byte itself on the panel.
        {"a typed name above 0x7F", FileName::ofTypedName("CAF\x82.PAL"), "CAF\xC3\xA9.PAL", "CAF\x82.PAL"},
        // The same bytes as a path are not UTF-8: escaped on standard error, '?' on the panel.
        {"a host path that is not UTF-8", FileName::ofHostPath("caf\x82.pal"), "caf\\x82.pal", "caf?.pal"},
        // UTF-8 bytes are the host's characters, not code page 437 ones.
        {"a host path in UTF-8", FileName::ofHostPath("caf\xC3\xA9.pal"), "caf\xC3\xA9.pal", "caf\x82.pal"},
        {"the same bytes typed", FileName::ofTypedName("caf\xC3\xA9.pal"), "caf\xE2\x94\x9C\xE2\x8C\x90.pal",
         "caf\xC3\xA9.pal"},
        {"a host path with a newline", FileName::ofHostPath("new\nline.gpl"), "new\\nline.gpl", "new?line.gpl"},
        {"a long host path", FileName::ofHostPath("/home/someone/palettes/a-very-long-name.gpl"),
         "/home/someone/palettes/a-very-long-name.gpl", "...tes/a-very-long-name.gpl"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.name.shown(), c.shown);
        EXPECT_EQ(c.name.inPanel(), c.panel);
        EXPECT_EQ(c.name.renamed(c.name.text()), c.name);  // a name beside it is of its kind
    }
    EXPECT_EQ(FileName::ofHostPath("/a/b/palettes.wad").inPanel(" #3"), "/a/b/palettes.wad #3");
    EXPECT_NE(FileName::ofTypedName("A.PAL"), FileName::ofHostPath("A.PAL"));
}

TEST_F(FileNameTest, ATypedNameOpensAsUtf8AndAHostPathAsItsBytes) {
    writeFile("caf\xC3\xA9.pal", "");
    writeFile("caf\x82\xFF.gpl", "");
    struct Case {
        const char* what;
        FileName name;
        std::string path;  // relative to dir
        bool missing;
    };
    const Case CASES[] = {
        {"a typed name above 0x7F", FileName::ofTypedName("CAF\x82.PAL"), "caf\xC3\xA9.pal", false},
        {"a new typed name above 0x7F", FileName::ofTypedName("NA\xA5O.PAL"), "NA\xC3\x91O.PAL", true},
        {"a host path that is not UTF-8", FileName::ofHostPath(dir + "/caf\x82\xFF.gpl"), "caf\x82\xFF.gpl", false},
        // Not looked at before it is opened, present or not.
        {"a host path of no file", FileName::ofHostPath(dir + "/none.gpl"), "none.gpl", false},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        const HostFile file = c.name.onHost();
        EXPECT_EQ(file.error, ERR_NONE);
        EXPECT_EQ(file.path, dir + "/" + c.path);
        EXPECT_EQ(file.missing, c.missing);
    }
    // Taken in another case: a typed name matched its file so; a host path's
    // directory is listed.
    const FileName typedOther = FileName::ofTypedName("Caf\x82.pal");
    EXPECT_TRUE(typedOther.takenInAnyCase(typedOther.onHost()));
    const FileName hostOther = FileName::ofHostPath(dir + "/CAF\xC3\xA9.PAL");
    EXPECT_TRUE(hostOther.takenInAnyCase(hostOther.onHost()));
    const FileName hostNone = FileName::ofHostPath(dir + "/none.gpl");
    EXPECT_FALSE(hostNone.takenInAnyCase(hostNone.onHost()));
    EXPECT_EQ(FileName::ofTypedName("A*.PAL").onHost().error, ERR_BAD_FILE_NAME);
}

TEST_F(FileNameTest, APaletteLoadsThroughEitherKindAndItsErrorShowsThatKind) {
    std::string gpl = "GIMP Palette\n";
    for (int i = 0; i < 256; ++i) gpl += "8 12 16\n";  // 2, 3, 4 in 6 bits
    writeFile("caf\xC3\xA9.gpl", gpl);
    writeFile("caf\x82\xFF.gpl", gpl);
    runWithKeys(Keys{}, [&] { loadPalette("CAF\x82.GPL"); });
    EXPECT_EQ(dacEntry(255), (std::array<uint8_t, 3>{2, 3, 4}));
    resetProgramState();
    runWithKeys(Keys{}, [&] { loadPaletteFromHost(dir + "/caf\x82\xFF.gpl"); });
    EXPECT_EQ(dacEntry(255), (std::array<uint8_t, 3>{2, 3, 4}));
    const std::string& panel = editorState.paletteFileName;
    EXPECT_EQ(panel.substr(panel.size() - 10), "/caf??.gpl");  // each byte that is not UTF-8 a '?'
    EXPECT_EQ(panel.size(), 27u);
    resetProgramState();
    // Missing: the typed name in its characters, the path in its own bytes.
    EXPECT_EQ(stderrOf(dir, [&] { runWithKeys(Keys{biosKey(' ')}, [&] { loadPalette("GAR\x82.GPL"); }); }),
              "dacpal: GAR\xC3\xA9.GPL: File not found (53)\n");
    resetProgramState();
    const std::string missing = dir + "/gar\x82.gpl";
    EXPECT_EQ(stderrOf(dir, [&] { runWithKeys(Keys{biosKey(' ')}, [&] { loadPaletteFromHost(missing); }); }),
              "dacpal: " + dir + "/gar\\x82.gpl: File not found (53)\n");
}

}  // namespace
