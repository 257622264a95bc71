// A message line shows control characters escaped, so a file name can
// neither break it in two nor drive the terminal: the rule itself, and the
// editor's lines on standard error (its fatal errors, its usage errors).
#include <string>
#include <vector>

#include "errors/fatal_error.h"
#include "errors/message_line.h"
#include "files/palette_file.h"
#include "textfiles/text_file.h"
#include "test_support.h"

namespace {

TEST(MessageLine, ControlCharactersAreEscapedAndTextStays) {
    const std::pair<std::string, std::string> TABLE[] = {
        {"plain.pal: File not found", "plain.pal: File not found"},
        {"a\nb.pal", "a\\nb.pal"},
        {"a\tb.pal", "a\\tb.pal"},
        {"a\rb.pal", "a\\rb.pal"},
        {"a\x1B[2Jb.pal", "a\\x1B[2Jb.pal"},
        {"a\x7F" "b.pal", "a\\x7Fb.pal"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x01\x1F", "\\x01\\x1F"},
        // A second message faked after a newline stays on the first line.
        {"x.pal\ndacpal: y.pal: File not found (53)", "x.pal\\ndacpal: y.pal: File not found (53)"},
        // UTF-8 stays; the C1 controls (CSI is U+009B) and bytes of no UTF-8 do not.
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA8.pal", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA8.pal"},
        {"\xC2\xA0", "\xC2\xA0"},
        {"a\xC2\x9B" "2Jb", "a\\xC2\\x9B2Jb"},
        {"\xC2\x85", "\\xC2\\x85"},
        {"caf\xE9.pal", "caf\\xE9.pal"},  // Latin-1
        {"\x9B" "2J", "\\x9B2J"},
        {"\xC3", "\\xC3"},                      // cut short
        {"\xC0\x8A", "\\xC0\\x8A"},             // an overlong LF
        {"\xE0\x80\x8A", "\\xE0\\x80\\x8A"},    // another
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},    // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\\n", "\\n"},  // a backslash is text
    };
    for (const auto& [text, shown] : TABLE) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(escapedMessageLine(text), shown);
    }
}

// Whatever byte a name holds, the line shows no control character, and the
// text around it stays.
TEST(MessageLine, NoByteGetsThroughAsAControlCharacter) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        std::string text = "<";
        text += static_cast<char>(b);
        text += '>';
        const std::string shown = escapedMessageLine(text);
        for (unsigned char c : shown) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << static_cast<int>(c);
        EXPECT_EQ(shown.front(), '<');
        EXPECT_EQ(shown.back(), '>');
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(shown, text);
        }
    }
}

class EditorMessageLineTest : public TempDirTest {};

TEST_F(EditorMessageLineTest, AFileNameWithControlCharactersIsShownEscapedOnOneLine) {
    struct Case {
        std::string name, shown;
    };
    const Case CASES[] = {
        {"new\nline.gpl", "new\\nline.gpl"},
        {"tab\there.gpl", "tab\\there.gpl"},
        {"esc\x1B[31mape.gpl", "esc\\x1B[31mape.gpl"},
        {"del\x7F.gpl", "del\\x7F.gpl"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.shown);
        // A missing file, and a damaged one whose detail follows the name.
        const std::string missing = dir + "/missing-" + c.name;
        EXPECT_EQ(stderrOf(dir, [&] { runWithKeys(Keys{biosKey(' ')}, [&] { loadPaletteFromHost(missing); }); }),
                  "dacpal: " + dir + "/missing-" + c.shown + ": File not found (53)\n");
        resetProgramState();
        writeFile(c.name, "GIMP Palette\n1 2\n");
        EXPECT_EQ(stderrOf(dir, [&] { runWithKeys(Keys{biosKey(' ')}, [&] { loadPaletteFromHost(dir + "/" + c.name); }); }),
                  "dacpal: " + dir + "/" + c.shown +
                      ": Type mismatch (13); GIMP palette, line 2: expected three numbers 0..255\n");
        resetProgramState();
    }
}

TEST_F(EditorMessageLineTest, AWarningNamesTheFileEscapedToo) {
    std::string gpl = "GIMP Palette\n";
    for (int i = 0; i < 257; ++i) gpl += "4 8 12\n";  // 1, 2, 3 by the round rule: no rounding warning
    writeFile("many\ncolours.gpl", gpl);
    EXPECT_EQ(stderrOf(dir, [&] { runWithKeys(Keys{}, [&] { loadPaletteFromHost(dir + "/many\ncolours.gpl"); }); }),
              "dacpal: " + dir + "/many\\ncolours.gpl: 257 colours, more than the 256 a palette holds: the first 256 "
              "are read, and a save keeps the rest as they are\n");
}

TEST_F(EditorMessageLineTest, CommandLineValuesAreShownEscaped) {
    const std::pair<std::vector<std::string>, std::string> TABLE[] = {
        {{"--index", "1\n2", "x.pal"}, "dacpal: --index takes a palette number, 0 or more, not '1\\n2'\n"},
        {{"--cycle", "1-2@\x1B[2J"}, "dacpal: --cycle 1-2@\\x1B[2J: not LOW-HIGH@RATE (entries 0 to 255, 0.1 to 60 "
                                     "steps a second)\n"},
        {{"--no\tsuch"}, "dacpal: unknown option --no\\tsuch\n"},
    };
    for (const auto& [args, line] : TABLE) {
        SCOPED_TRACE(line);
        ProgramOptions options;
        int status = 0;
        const std::string err = stderrOf(dir, [&] { status = readArguments(args, options); });
        EXPECT_EQ(status, 2);
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), line);
        EXPECT_EQ(err.substr(err.find('\n') + 1).rfind("Usage: dacpal", 0), 0u);  // the usage follows
    }
}

}  // namespace
