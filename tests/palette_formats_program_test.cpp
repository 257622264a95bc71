// Other programs' palettes through the whole program: the Load dialog and
// the command line open them, F5 writes them back the way they came.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "files/palette_file.h"
#include "formats/palette_formats.h"
#include "errors/fatal_error.h"
#include "errors/runtime_errors.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "test_support.h"
#include "tests/picture_samples.h"

namespace {

// These tests drive the whole palette editor with scripted keys and compare files, screen text,
// DAC entries, exit status and standard error with what is expected. A test puts a sample into the
// temporary folder, builds a key script, and runs the program either from its start screen or with
// a path as on the command line. It then reads the written file back, as raw bytes or through the
// palette reader. Program state is global and outlasts a run, so tests that run the program
// several times call resetProgramState between independent runs. The last test stands apart and
// checks argument parsing alone.
std::string fixtureIn(const std::string& folder, const std::string& name) {
    std::ifstream in(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/" + folder + "/" + name, std::ios::binary);
    // A sample that cannot be opened marks the test failed, but execution goes on and an empty
    // string is returned, so later failures in the same test may only be its echo.
    EXPECT_TRUE(in) << name;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string fixture(const std::string& name) { return fixtureIn("formats", name); }
std::string programFixture(const std::string& name) { return fixtureIn("programs", name); }

// Works out the format from the bytes alone, so a test can check which format a save produced.
// EXPECT is used because ASSERT needs a function returning void; after a failed read the caller
// still gets whatever is in data.
PaletteData readBack(const std::string& bytes) {
    PaletteData data;
    const FormatResult r = readPalette(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), data);
    EXPECT_TRUE(r.ok) << r.error;
    return data;
}

class FormatsProgramTest : public TempDirTest {
protected:
    // The base class goes first because the copy needs dir. title.lcd is then present in the
    // folder throughout, which is why the directory listings further down count it.
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::copy_file(std::string(DACPAL_SOURCE_DIR) + "/data/title.lcd", dir + "/title.lcd");
    }
    // Gives only the opening keys of a script, from the start screen to the loaded file; callers
    // append what happens next with +=.
    static Keys loadDialog(const std::string& name) {
        Keys keys{K_DOWN, K_ENTER};
        keys.type(name).press(K_ENTER).press(K_ENTER);
        return keys;
    }
    // The space answers the "Press a key to continue" that F5 leaves on the screen. Without it the
    // Esc would be taken by that message and not quit the program.
    static Keys saveAndQuit() { return Keys{K_F5, biosKey(' '), K_ESC}; }
    // Starts without a file, so the script must begin with the start screen's keys, as loadDialog
    // does.
    RunResult runDialog(const Keys& keys) { return runWithKeys(keys, [] { runProgram(); }); }
    // Starts with the file already given, so keys act in the editor from the first one, or on the
    // error message if the load fails.
    RunResult runFile(const std::string& path, const Keys& keys) {
        return runWithKeys(keys, [&] { runProgram(path); });
    }
};

// Comparing bytes and not only colours also pins down line ends and header. The DAC checks show
// that the load reached the display, in six-bit values.
TEST_F(FormatsProgramTest, JascFileLoadsThroughTheDialogAndF5WritesTheSameBytes) {
    const std::string psp = fixture("psp.pal");
    writeFile("psp.pal", psp);
    Keys keys = loadDialog("psp.pal");
    keys += saveAndQuit();
    const RunResult r = runDialog(keys);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dacEntry(1), (std::array<uint8_t, 3>{0, 0, 42}));  // 168 is 42 times 4
    EXPECT_EQ(dacEntry(255), (std::array<uint8_t, 3>{16, 23, 47}));
    EXPECT_EQ(readFile("psp.pal"), psp);
}

TEST_F(FormatsProgramTest, GimpPaletteKeepsItsNamesAndTakesTheEdit) {
    writeFile("gimp.gpl", fixture("gimp.gpl"));
    Keys keys = loadDialog("gimp.gpl");
    // Enter opens the colour editor on the entry under the cursor, Right raises red by one step,
    // and the second Enter takes the change.
    keys += Keys{K_ENTER, K_RIGHT, K_ENTER};  // entry 0: red 0 -> 1
    keys += saveAndQuit();
    EXPECT_EQ(runDialog(keys).status, 0);
    const std::string written = readFile("gimp.gpl");
    // Only entry 0's line changed: the header, the comments and the
    // other lines as they were.
    std::string expected = fixture("gimp.gpl");
    // The 17 characters are three numbers of width 3, two spaces between them, a tab and "Black":
    // 9 + 2 + 1 + 5. One step of the 0..63 scale is written as 4 on the 0..255 scale, since 255 /
    // 63 is about 4.05.
    expected.replace(expected.find("  0   0   0\tBlack"), 17, "  4   0   0\tBlack");
    EXPECT_EQ(written, expected);
    const PaletteData back = readBack(written);
    EXPECT_EQ(back.format, PaletteFormat::GPL);
    EXPECT_EQ(back.rgb[0][0], 1);
    EXPECT_EQ(back.rgb[1][0], 63);
    // ASSERT stops the test here, because the lines below index the names and must not run on a
    // shorter list.
    ASSERT_GE(back.colourNames.size(), 6u);
    EXPECT_EQ(back.colourNames[0], "Black");
    EXPECT_EQ(back.colourNames[2], "Leaf green");
}

TEST_F(FormatsProgramTest, RawVgaPaletteComesBackByteForByte) {
    const std::string vga = fixture("dos.vga");
    writeFile("dos.vga", vga);
    Keys keys = loadDialog("dos.vga");
    keys += saveAndQuit();
    EXPECT_EQ(runDialog(keys).status, 0);
    EXPECT_EQ(readFile("dos.vga"), vga);
}

TEST_F(FormatsProgramTest, PaletteOfAPictureIsSavedBesideItInTheClassicFormat) {
    const std::string pcx = fixture("six.pcx");
    writeFile("six.pcx", pcx);
    Keys keys = loadDialog("six.pcx");
    // The script stops after F5 with no key to answer the message, so the text is still on the
    // screen for the check below.
    keys += Keys{K_F5};
    runDialog(keys);
    // The 18 characters include one blank after the name, which shows that the name ends there.
    EXPECT_EQ(screenText(20, 4, 18), "Saved as: six.pal ");
    EXPECT_EQ(readFile("six.pcx"), pcx);
    const std::string pal = readFile("six.pal");
    const PaletteData back = readBack(pal);
    EXPECT_EQ(back.format, PaletteFormat::DACPAL);
    // The classic format has one line for an entry, so 256 line ends mean a full palette and no
    // extra lines.
    EXPECT_EQ(std::count(pal.begin(), pal.end(), '\n'), 256);

    // From then on F5 goes on saving the .pal, never the picture.
    resetKeyQueue();
    // Carries on from the state the first run left, so there is no resetProgramState here; the
    // first space answers the message still waiting. The loop has no exit of its own: the Esc has
    // to end the run from inside a step.
    runWithKeys(Keys{biosKey(' '), K_F5, biosKey(' '), K_ESC}, [] {
        for (;;) mainCommandStep();
    });
    EXPECT_EQ(readFile("six.pcx"), pcx);
    EXPECT_EQ(readFile("six.pal"), pal);
}

// A BSAVE of the screen with its palette opens on that palette, and F5
// saves it beside the screen, never over it.
TEST_F(FormatsProgramTest, ABsaveOpensOnItsPaletteAndIsSavedBeside) {
    std::vector<uint8_t> bytes = bsave(screenPixels(), 64000);
    // The palette follows the pixels, with component i holding i * 5 % 64. Entry 100 starts at i =
    // 300, so its red is 1500 % 64 = 28, then 33 and 38, which is what the entry * 15 form below
    // gives.
    for (int i = 0; i < 768; ++i) bytes.push_back(static_cast<uint8_t>(i * 5 % 64));
    const std::string screen(bytes.begin(), bytes.end());
    writeFile("screen.bsv", screen);
    runFile(dir + "/screen.bsv", Keys{K_F5});
    for (int entry : {0, 1, 100, 255})
        EXPECT_EQ(dacEntry(entry), (std::array<uint8_t, 3>{static_cast<uint8_t>(entry * 15 % 64),
                                                            static_cast<uint8_t>((entry * 15 + 5) % 64),
                                                            static_cast<uint8_t>((entry * 15 + 10) % 64)}))
            << entry;
    EXPECT_EQ(readFile("screen.bsv"), screen);
    const PaletteData saved = readBack(readFile("screen.pal"));
    EXPECT_EQ(saved.format, PaletteFormat::DACPAL);
    // 64007 is the 7 bytes of the BSAVE header plus the 64000 of pixels, so the comparison starts
    // at the first palette byte.
    EXPECT_EQ(std::memcmp(saved.rgb, bytes.data() + 64007, 768), 0);
}

// DOS games ship TITLE.PCX beside TITLE.PAL: the palette of a picture never
// goes over a file this run did not make, in any case of its letters.
TEST_F(FormatsProgramTest, APicturesPaletteNeverReplacesAFileAlreadyBesideIt) {
    const std::string pcx = fixture("six.pcx");
    // The content only has to be recognisable: if a save went over one of these files, the
    // comparison with shipped would fail.
    const std::string shipped(768, '\x07');
    struct Case {
        const char* what;
        const char* picture;
        std::vector<const char*> there;  // files already beside the picture
        bool typed;                      // through the Load dialog, else on the command line
        const char* saved;
    };
    // The number goes up until a name is free, ignoring case: with title.pal and Title-1.Pal
    // there, the save goes to title-2.pal. The new name follows the case of the picture's. A typed
    // name stays within eight letters, so gameover is cut to gameov to make room for "-1".
    const Case CASES[] = {
        {"nothing there", "title.pcx", {}, false, "title.pal"},
        {"the name in capitals", "title.pcx", {"TITLE.PAL"}, false, "title-1.pal"},
        {"the same name", "title.pcx", {"title.pal"}, false, "title-1.pal"},
        {"two taken", "title.pcx", {"title.pal", "Title-1.Pal"}, false, "title-2.pal"},
        {"a picture in capitals", "TITLE.PCX", {}, false, "TITLE.PAL"},
        {"in capitals, taken", "TITLE.PCX", {"title.pal"}, false, "TITLE-1.PAL"},
        {"typed, taken in another case", "title.pcx", {"TITLE.PAL"}, true, "title-1.pal"},
        {"typed, the name kept to 8 letters", "gameover.pcx", {"gameover.pal"}, true, "gameov-1.pal"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        // The folder is shared by the cases, so files of the previous case are removed; one left
        // behind would change which names count as taken. title.lcd stays because only SetUp puts
        // it there.
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename() != "title.lcd") std::filesystem::remove_all(entry.path());
        writeFile(c.picture, pcx);
        for (const char* name : c.there) writeFile(name, shipped);
        // F5 twice: the second save goes to the file the first one made.
        Keys keys = c.typed ? loadDialog(c.picture) : Keys{};
        keys += Keys{K_F5, biosKey(' '), K_F5, biosKey(' '), K_ESC};
        const RunResult r = c.typed ? runDialog(keys) : runFile(dir + "/" + c.picture, keys);
        EXPECT_EQ(r.status, 0);
        for (const char* name : c.there) EXPECT_EQ(readFile(name), shipped) << name;
        EXPECT_EQ(readFile(c.picture), pcx);
        EXPECT_EQ(readBack(readFile(c.saved)).format, PaletteFormat::DACPAL);
        // The three besides the files in c.there are title.lcd, the picture and the one saved
        // palette. A second F5 that picked a fresh name would make it four.
        EXPECT_EQ(listDir().size(), c.there.size() + 3) << "only " << c.saved << " is new";
        // After the dialog the editor holds the bare file name; after the command line it holds
        // the path in the shortened form that shownHostName gives.
        if (c.typed) EXPECT_EQ(editorState.paletteFileName, c.saved);
        else EXPECT_EQ(editorState.paletteFileName, shownHostName(dir + "/" + c.saved));
    }
}

// A name that is a dangling link is taken too: the save makes no file
// where the link points.
TEST_F(FormatsProgramTest, APicturesPaletteLeavesADanglingLinkAlone) {
    writeFile("title.pcx", fixture("six.pcx"));
    std::filesystem::create_symlink(dir + "/nowhere.pal", dir + "/title.pal");
    runFile(dir + "/title.pcx", Keys{K_F5, biosKey(' '), K_ESC});
    // exists follows the link, so it would turn true if the save had written through it, while
    // is_symlink looks at the link itself and shows that it was not replaced.
    EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere.pal"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/title.pal"));
    EXPECT_EQ(readBack(readFile("title-1.pal")).format, PaletteFormat::DACPAL);
}

// The folder name has a space and a dot and the file name has two dots, so a path cut at the first
// space or dot would save elsewhere.
TEST_F(FormatsProgramTest, CommandLineFileOpensTheEditorAtOnceAndF5SavesToIt) {
    std::filesystem::create_directory(dir + "/my palettes.v2");
    const std::string path = dir + "/my palettes.v2/ocean.night.gpl";
    std::ofstream(path, std::ios::binary) << fixture("gimp.gpl");
    const RunResult r = runFile(path, saveAndQuit());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(pixel(0, 0), 15);  // the editor's frame, no start screen
    EXPECT_EQ(editorState.paletteFileName, shownHostName(path));
    // The shown name is cut from the left to 27 characters: three dots and the last 24 of the
    // path. With "name: " in front it makes the 33 read from the screen.
    EXPECT_EQ(editorState.paletteFileName, "...ettes.v2/ocean.night.gpl");
    EXPECT_EQ(screenText(18, 4, 33), "name: ...ettes.v2/ocean.night.gpl");
    std::ifstream in(path, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(readBack(written.str()).format, PaletteFormat::GPL);
    EXPECT_TRUE(std::filesystem::exists(dir + "/my palettes.v2/ocean.night.gpl"));
    // The listing shows that the save put no new file at the top of the folder, under a shortened
    // name for instance.
    EXPECT_EQ(listDir(), (std::vector<std::string>{"my palettes.v2", "title.lcd"}));
}

// The capitals and extra dots must survive: the save has to go to this very name, with the content
// unchanged to the byte.
TEST_F(FormatsProgramTest, ClassicFileOnTheCommandLineLoadsAndSavesAsBefore) {
    const std::string classic = fixture("classic.pal");
    writeFile("Mixed.Case.Name.pal", classic);
    EXPECT_EQ(runFile(dir + "/Mixed.Case.Name.pal", saveAndQuit()).status, 0);
    EXPECT_EQ(readFile("Mixed.Case.Name.pal"), classic);
}

TEST_F(FormatsProgramTest, CommandLineFileThatCannotBeLoadedEndsWithItsError) {
    writeFile("truncated.pal", fixture("truncated.pal"));
    // The header promises two colours, but the second line has only two numbers. missing.gpl is
    // deliberately not written.
    writeFile("bad.pal", "JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n4 5\r\n");
    struct Case {
        const char* name;
        int status;
    } cases[] = {{"missing.gpl", ERR_FILE_NOT_FOUND}, {"truncated.pal", ERR_INPUT_PAST_END}, {"bad.pal", ERR_TYPE_MISMATCH}};
    for (const Case& c : cases) {
        resetProgramState();
        // The one key answers the error message; the program then ends by itself, with the error's
        // number as its status.
        const RunResult r = runFile(dir + "/" + c.name, Keys{biosKey(' ')});
        EXPECT_EQ(r.why, ProgramExit::ENDED) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

TEST_F(FormatsProgramTest, MalformedFileOfAnotherFormatEndsTheDialogsLoadToo) {
    writeFile("bad.gpl", "GIMP Palette\n1 2\n");
    Keys keys = loadDialog("bad.gpl");
    keys.press(biosKey(' '));
    EXPECT_EQ(runDialog(keys).status, ERR_TYPE_MISMATCH);
}

// ---- a file saved back is the file that came --------------------------------------------

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so "to" may contain "from": turning "," into ","
    // plus a NUL would otherwise find the same comma again without end. "from" must not be empty,
    // since an empty string is found at any position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Starts with the byte order mark and widens a character with a zero byte, so "J" becomes 4A 00,
// or 00 4A in big-endian order. That is right for ASCII text; UTF-8 sequences would not be
// converted.
std::string utf16(const std::string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

// GIMP's "Export as Text" of its Tango palette, as palette-export.scm
// writes it: "#rrggbb" lines with "\n" between them and none after the last.
std::string gimpTextExport() {
    // Takes the eight-bit values and not the six-bit rgb, which could not give back all of the
    // file's colours.
    const PaletteData tango = readBack(programFixture("gimp-Tango.gpl"));
    std::string text;
    for (int entry = 0; entry < tango.entries; ++entry) {
        // Holds "#", six hex digits and the closing NUL, exactly 8.
        char line[8];
        std::snprintf(line, sizeof line, "#%02x%02x%02x", tango.eightBit[entry][0], tango.eightBit[entry][1],
                      tango.eightBit[entry][2]);
        if (entry) text += '\n';
        text += line;
    }
    return text;
}

// One file for the round-trip test below. stride also chooses how the difference is judged: by
// byte position for a binary format, by line for text.
struct SavedBackCase {
    const char* name;
    std::string bytes;
    int entry;      // the entry the edit changes
    size_t stride;  // binary formats: the bytes of an entry, at table + stride * entry; 0 for text
    size_t table;
};

// Keys that change entry's red by one step in the colour editor (down when
// it is at the top), then save and quit.
Keys editAndSave(int entry, uint8_t red) {
    Keys keys;
    // The grid is 16 entries wide and the cursor starts at entry 0, so entry 200 is 8 to the right
    // and 12 down.
    keys.press(K_RIGHT, entry % 16).press(K_DOWN, entry / 16).press(K_ENTER);
    keys.press(red == 63 ? K_LEFT : K_RIGHT).press(K_ENTER);
    keys += Keys{K_F5, biosKey(' '), K_ESC};
    return keys;
}

TEST_F(FormatsProgramTest, OpenAndF5WithNoEditWritesTheSameBytesAndAnEditOnlyItsEntry) {
    const std::string psp = fixture("psp.pal"), gimp = fixture("gimp.gpl"), act = fixture("photoshop.act");
    // Several rows are one sample in another guise: byte order marks, UTF-16, lone CR line ends,
    // or a lower-case signature put in place of the first 8 characters. table.act keeps just 256 *
    // 3 = 768 bytes. The entry must be one the file has, or the edit would add lines instead of
    // changing one.
    const SavedBackCase TABLE[] = {
        {"classic.pal", fixture("classic.pal"), 20, 0, 0},
        {"dos.vga", fixture("dos.vga"), 20, 3, 0},
        {"psp.pal", psp, 17, 0, 0},
        {"alpha-lf.pal", fixture("alpha-lf.pal"), 2, 0, 0},
        {"bom.pal", "\xEF\xBB\xBF" + psp, 17, 0, 0},
        {"utf16le.pal", utf16(psp, false), 17, 0, 0},
        {"utf16be.pal", utf16(psp, true), 17, 0, 0},
        {"cr-lower.pal", replacedAll("jasc-pal" + psp.substr(8), "\r\n", "\r"), 17, 0, 0},
        {"gimp.gpl", gimp, 4, 0, 0},
        {"gimp-cr.gpl", replacedAll(gimp, "\n", "\r"), 1, 0, 0},
        {"Tango.gpl", programFixture("gimp-Tango.gpl"), 3, 0, 0},
        {"Ega.gpl", programFixture("gimp-Ega.gpl"), 1, 0, 0},
        {"marker.gpl", programFixture("krita-marker.gpl"), 200, 0, 0},
        {"inkscape.gpl", programFixture("inkscape.gpl"), 255, 0, 0},
        {"photoshop.act", act, 2, 3, 0},
        {"table.act", act.substr(0, 768), 2, 3, 0},
        {"windows.pal", fixture("windows.pal"), 2, 4, 24},
        {"pico8.hex", fixture("pico8.hex"), 1, 0, 0},
        {"tango.txt", gimpTextExport(), 26, 0, 0},
        {"pillow.txt", programFixture("pillow.txt"), 100, 0, 0},
        {"paintnet.txt", fixture("paintnet.txt"), 3, 0, 0},  // its alpha 80 stays
    };
    for (const SavedBackCase& c : TABLE) {
        SCOPED_TRACE(c.name);
        // Read straight from the sample, without the program, so it serves as the reference for
        // both runs and tells which way red can move.
        const PaletteData before = readBack(c.bytes);
        resetProgramState();
        writeFile(c.name, c.bytes);
        EXPECT_EQ(runFile(dir + "/" + c.name, saveAndQuit()).status, 0);
        EXPECT_EQ(readFile(c.name), c.bytes) << "open and F5 with no edit";

        resetProgramState();
        // Written afresh so that the edit starts from the sample even if the save without an edit
        // changed something.
        writeFile(c.name, c.bytes);
        const uint8_t red = before.rgb[c.entry][0];
        EXPECT_EQ(runFile(dir + "/" + c.name, editAndSave(c.entry, red)).status, 0);
        const std::string written = readFile(c.name);
        PaletteData expected = before;
        // Mirrors editAndSave: red at 63 goes down to 62, and other values go up by one.
        expected.rgb[c.entry][0] = static_cast<uint8_t>(red == 63 ? 62 : red + 1);
        const PaletteData after = readBack(written);
        EXPECT_EQ(after.format, before.format);
        EXPECT_EQ(after.fileEntries, before.fileEntries);
        EXPECT_EQ(std::memcmp(after.rgb, expected.rgb, sizeof after.rgb), 0) << "only the entry edited changed";
        // Where the bytes differ: within the entry's bytes, or within one
        // line of text (no line end in the part that differs).
        size_t head = 0, tail = 0;
        while (head < written.size() && head < c.bytes.size() && written[head] == c.bytes[head]) ++head;
        // The tail may not run into the head. Going from "1" to "11", the head takes the one
        // common character; counting it again from the end would make the lengths below wrap
        // around, as they are unsigned.
        while (tail < written.size() - head && tail < c.bytes.size() - head &&
               written[written.size() - 1 - tail] == c.bytes[c.bytes.size() - 1 - tail])
            ++tail;
        const std::string wasThere = c.bytes.substr(head, c.bytes.size() - head - tail);
        const std::string isThere = written.substr(head, written.size() - head - tail);
        if (c.stride) {
            EXPECT_EQ(written.size(), c.bytes.size());
            // For windows.pal and entry 2 the change must lie from byte 24 + 4 * 2 = 32 up to, not
            // including, 35. The fourth byte of the entry is outside and has to stay as it was.
            EXPECT_GE(head, c.table + c.stride * c.entry);
            EXPECT_LE(head + isThere.size(), c.table + c.stride * c.entry + 3);
        } else {
            EXPECT_EQ(wasThere.find_first_of("\r\n"), std::string::npos) << wasThere;
            EXPECT_EQ(isThere.find_first_of("\r\n"), std::string::npos) << isThere;
        }
        // With nothing written differently, both parts would be empty and pass the line-end
        // checks, so this makes sure the edit reached the file.
        EXPECT_FALSE(isThere.empty());
    }
}

TEST_F(FormatsProgramTest, AnEditPastTheFilesColoursAddsOnlyWhatCoversIt) {
    // The six colours of gimp.gpl, and entry 9 made red: four lines more,
    // after the last colour, named as GIMP names them.
    const std::string gimp = fixture("gimp.gpl");
    writeFile("gimp.gpl", gimp);
    Keys keys;
    // Three steps up from 0 give red 3, written as 12. The file had entries 0 to 5, so 6, 7 and 8
    // are added as black only to reach entry 9.
    keys.press(K_RIGHT, 9).press(K_ENTER).press(K_RIGHT, 3).press(K_ENTER);
    keys += saveAndQuit();
    EXPECT_EQ(runFile(dir + "/gimp.gpl", keys).status, 0);
    EXPECT_EQ(readFile("gimp.gpl"),
              gimp + "  0   0   0\tUntitled\n  0   0   0\tUntitled\n  0   0   0\tUntitled\n 12   0   0\tUntitled\n");
}

// A Paint.NET palette holds 96: an edit past it cannot go in, and the save
// says so on the screen and on standard error, with the file unchanged.
TEST_F(FormatsProgramTest, AnEditPastAPaintNetPalettes96IsSaidToBeLeftOut) {
    const std::string paintNet = fixture("paintnet.txt");
    writeFile("paintnet.txt", paintNet);
    Keys keys;
    // 6 rows down and 4 to the right is entry 6 * 16 + 4 = 100, past the last one the format
    // holds, 95. No key follows F5, so the message stays on the screen to be read.
    keys.press(K_RIGHT, 4).press(K_DOWN, 6).press(K_ENTER).press(K_RIGHT, 3).press(K_ENTER).press(K_F5);
    RunResult r;
    const std::string err = stderrOf(dir, [&] { r = runFile(dir + "/paintnet.txt", keys); });
    EXPECT_EQ(screenText(22, 4, 29), "1 entry left out: it holds 96");
    EXPECT_NE(err.find("paintnet.txt: entry 100 is left out: a Paint.NET palette holds 96 colours\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(readFile("paintnet.txt"), paintNet);
}

TEST_F(FormatsProgramTest, TheSaveMessageSaysWhatBecameOfEightBitValuesNoRuleGives) {
    // Tango's 56 such components: kept, or, in the entry edited, rounded.
    writeFile("Tango.gpl", programFixture("gimp-Tango.gpl"));
    // This save changes no bytes, so the next run still opens a file with all 56 values.
    runFile(dir + "/Tango.gpl", Keys{K_F5});
    EXPECT_EQ(screenText(21, 6, 23), "Press a key to continue");
    EXPECT_EQ(screenText(22, 4, 32), "8-bit values: 56 kept, 0 rounded");
    resetProgramState();
    runFile(dir + "/Tango.gpl", Keys{K_ENTER, K_RIGHT, K_ENTER, K_F5});
    // The edit touches only red, yet the whole entry is rounded: its three components move from
    // kept to rounded, 56 - 3 = 53.
    EXPECT_EQ(screenText(22, 4, 32), "8-bit values: 53 kept, 3 rounded");
    // The key clears it with the rest of the message.
    resetProgramState();
    runFile(dir + "/Tango.gpl", Keys{K_F5, biosKey(' ')});
    // The same 32 columns must be blank, as text left over from the message would remain visible
    // in the editor.
    EXPECT_EQ(screenText(22, 4, 32), std::string(32, ' '));
    // Files with no such values, the classic ones above all, show nothing there.
    for (const char* name : {"classic.pal", "psp.pal", "dos.vga"}) {
        SCOPED_TRACE(name);
        resetProgramState();
        writeFile(name, fixture(name));
        runFile(dir + "/" + name, Keys{K_F5});
        EXPECT_EQ(screenText(21, 6, 23), "Press a key to continue");
        EXPECT_EQ(screenText(22, 2, 38), std::string(38, ' '));
    }
}

// The classic program's own files, however they could also be taken, load
// through the dialog and the command line as the classic reader reads them.
TEST_F(FormatsProgramTest, ClassicFilesLoadAsTheClassicReaderReadsThemBothWays) {
    const std::string classic = fixture("classic.pal");
    // Twelve numbers in the forms BASIC accepts, such as &H3F and &O77, both 63, and 1E1, which is
    // 10. The loop starts at 12 to fill up the rest, ending a line after every third component;
    // the first twelve share one line.
    std::string numberForms = "&H3F,&O77,1E1,1D1,-5,+5,1.5,2.5,1#,2!,3&,4%,";
    for (int i = 12; i < PALETTE_COMPONENTS; ++i) numberForms += i % 3 == 2 ? "7\r\n" : "7,";
    // cut.pal has 768 bytes, the size of a raw VGA palette, and eof.pal has an end-of-file byte
    // with a PNG behind it, so both could be taken for something else. The NUL replacement is
    // built with an explicit length because a plain C string would end before the NUL.
    const std::pair<const char*, std::string> FILES[] = {
        {"forms.pal", numberForms},
        {"lf.pal", replacedAll(classic, "\r\n", "\n")},
        {"cut.pal", classic.substr(0, 768)},
        {"eof.pal", classic + "\x1A" + fixture("six.png")},
        {"nuls.pal", replacedAll(classic, ",", std::string(",\0", 2))},
    };
    for (const auto& [name, bytes] : FILES) {
        PaletteData expected;
        // Names the format instead of letting the reader detect it, which gives the result the
        // program must reach by its own detection.
        const FormatResult read =
            readPaletteAs(PaletteFormat::DACPAL, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), expected);
        for (const bool typed : {true, false}) {
            SCOPED_TRACE(std::string(name) + (typed ? " through the dialog" : " on the command line"));
            resetProgramState();
            writeFile(name, bytes);
            Keys keys = typed ? loadDialog(name) : Keys{};
            // A file that loads leaves the editor open, to be quit with Esc; one that fails shows
            // an error that wants a key.
            keys += read.ok ? Keys{K_ESC} : Keys{biosKey(' ')};
            const RunResult r = typed ? runDialog(keys) : runFile(dir + "/" + name, keys);
            EXPECT_EQ(r.status, read.classicError);
            // After a failed read there are no expected colours, so the matching error number is
            // all there is to check.
            if (!read.ok) continue;
            for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
                EXPECT_EQ(dacEntry(entry), (std::array<uint8_t, 3>{expected.rgb[entry][0], expected.rgb[entry][1],
                                                                   expected.rgb[entry][2]}))
                    << entry;
            }
        }
    }
}

TEST_F(FormatsProgramTest, AnotherProgramsTextIsRefusedAndLeftAlone) {
    // XML, but no colour table: an SVG of one swatch.
    const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><rect fill=\"#ff0000\"/></svg>\n";
    writeFile("swatch.svg", svg);
    RunResult r;
    const std::string err = stderrOf(dir, [&] { r = runFile(dir + "/swatch.svg", Keys{biosKey(' ')}); });
    EXPECT_EQ(r.why, ProgramExit::ENDED);
    EXPECT_EQ(r.status, ERR_TYPE_MISMATCH);
    // The whole of standard error is compared, so an additional warning would fail the test as
    // well.
    EXPECT_EQ(err, "dacpal: " + dir + "/swatch.svg: Type mismatch (13); not a palette file of any known format (XML)\n");
    EXPECT_EQ(readFile("swatch.svg"), svg);
    // Through the Load dialog too.
    resetProgramState();
    Keys keys = loadDialog("swatch.svg");
    keys.press(biosKey(' '));
    EXPECT_EQ(runDialog(keys).status, ERR_TYPE_MISMATCH);
    EXPECT_EQ(readFile("swatch.svg"), svg);
}

TEST_F(FormatsProgramTest, AnEditOfPhotoshopSwatchesChangesThatSwatchInBothItsSections) {
    const std::string aco = fixture("photoshop.aco");
    writeFile("swatches.aco", aco);
    Keys keys;
    // Down moves from red to green in the colour editor. White is at the top of the scale, so only
    // Left can change it.
    keys.press(K_RIGHT, 1).press(K_ENTER).press(K_DOWN).press(K_LEFT).press(K_ENTER);  // entry 1: green 63 -> 62
    keys += saveAndQuit();
    RunResult r;
    const std::string err = stderrOf(dir, [&] { r = runFile(dir + "/swatches.aco", keys); });
    EXPECT_EQ(r.status, 0) << err;
    // The two swatches are left out of the palette, not of the file: the size and byte comparisons
    // below show that they are still there after the save.
    EXPECT_NE(err.find("swatches.aco: 2 swatches left out (1 CMYK, 1 Lab)"), std::string::npos) << err;
    const std::string written = readFile("swatches.aco");
    ASSERT_EQ(written.size(), aco.size());
    // White's green, 0xFFFF, becomes 62 by the round rule (251) times 257 in
    // version 1's second swatch and in version 2's; nothing else changes.
    std::string expected = aco;
    // Version 1 takes 4 bytes of header and ten swatches of 10. Version 2 then has its own 4-byte
    // header, Black's 10 bytes, a 4-byte name length, and "Black" with its closing zero as six
    // two-byte characters: 134 in all.
    const size_t v2White = 4 + 10 * 10 + 4 + 10 + 4 + 2 * 6;  // past Black and its name
    // Green lies 4 bytes into a swatch, after the two-byte colour space and red, so the offsets
    // are 18 and 138. size_t is spelled out because the list's elements must have one type.
    for (size_t at : {size_t{4 + 10 + 4}, v2White + 4}) {
        ASSERT_EQ(expected.substr(at, 2), "\xFF\xFF") << at;
        // 251 * 257 is 64507, or 0xFBFB: the eight-bit value repeated in both bytes, so byte order
        // does not matter here.
        expected.replace(at, 2, "\xFB\xFB");
    }
    EXPECT_EQ(written, expected);
    const PaletteData back = readBack(written);
    EXPECT_EQ(back.rgb[1][1], 62);
    EXPECT_EQ(back.colourNames[1], "White");
}

TEST_F(FormatsProgramTest, ALibreOfficeColourTableOpensAndF5WritesItBackAsItWas) {
    const std::string soc = programFixture("libreoffice-html.soc");
    writeFile("html.soc", soc);
    RunResult r;
    const std::string err = stderrOf(dir, [&] { r = runFile(dir + "/html.soc", saveAndQuit()); });
    EXPECT_EQ(r.status, 0) << err;
    EXPECT_EQ(dacEntry(0), (std::array<uint8_t, 3>{63, 63, 63}));  // White, #ffffff
    // The 117 entries the file does not fill are black in the editor, but with no edit among them
    // the save must not add them to the file.
    EXPECT_NE(err.find("html.soc: only 139 entries; the rest are black\n"), std::string::npos) << err;
    EXPECT_EQ(readFile("html.soc"), soc);
}

// The file has 431 - 256 = 175 colours that the editor cannot show. The byte comparison proves
// that the save carries them over and does not cut the file at 256.
TEST_F(FormatsProgramTest, MoreThan256ColoursOpenWithAWarningAndF5KeepsThemAll) {
    const std::string inkscape = programFixture("inkscape.gpl");
    writeFile("inkscape.gpl", inkscape);
    RunResult r;
    const std::string err = stderrOf(dir, [&] { r = runFile(dir + "/inkscape.gpl", saveAndQuit()); });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(err.find("inkscape.gpl: 431 colours, more than the 256 a palette holds: the first 256 are read, and a "
                       "save keeps the rest as they are\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(readFile("inkscape.gpl"), inkscape);
}

// The round-trip table opens such a file by path; this one goes through the dialog, where the
// three bytes before the signature must not hide the format either.
TEST_F(FormatsProgramTest, AJascFileWithAByteOrderMarkThroughTheDialog) {
    const std::string bom = "\xEF\xBB\xBF" + fixture("psp.pal");
    writeFile("bom.pal", bom);
    Keys keys = loadDialog("bom.pal");
    keys += saveAndQuit();
    EXPECT_EQ(runDialog(keys).status, 0);
    EXPECT_EQ(dacEntry(1), (std::array<uint8_t, 3>{0, 0, 42}));
    EXPECT_EQ(readFile("bom.pal"), bom);
}

TEST(CommandLine, OptionsAndFile) {
    struct Case {
        std::vector<std::string> args;
        // -1 means go on and run the program with options.file; 0 and 2 are exit statuses, for a
        // request answered and for wrong usage.
        int status;
        const char* file;
    } cases[] = {
        {{}, -1, ""},
        {{"x.pal"}, -1, "x.pal"},
        {{"--", "--odd name.gpl"}, -1, "--odd name.gpl"},
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"--version"}, 0, ""},
        {{"--frobnicate"}, 2, ""},
        {{"-x"}, 2, ""},
        {{"a.pal", "b.pal"}, 2, ""},
    };
    for (const Case& c : cases) {
        ProgramOptions options;
        // Both streams are captured before the call and collected after it, whichever the case
        // needs, so no capture is left open when the next case starts one.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = readArguments(c.args, options);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(status, c.status) << shown;
        if (status == -1) {
            EXPECT_EQ(options.file, c.file) << shown;
        } else if (status == 0) {
            // Help and version text belong on standard output, while the usage line after a wrong
            // option or a second file goes to standard error.
            EXPECT_FALSE(out.empty()) << shown;
        } else {
            EXPECT_NE(err.find("Usage: dacpal [--index N] [FILE]"), std::string::npos) << shown;
        }
    }
}

}  // namespace
