// dacpal-convert: the command line as a user runs it, and its saves, which
// keep the editor's save rules, under every failing file call and signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dacpal_version.h"

#include "convert/dacpal_convert.h"
#include "tests/convert_runs.h"
#include "formats/palette_formats.h"
#include "platform/host_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Colour = std::array<uint8_t, 3>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes fixtureIn(const std::string& folder, const std::string& name) {
    std::ifstream in(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/" + folder + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes fixture(const std::string& name) { return fixtureIn("formats", name); }
Bytes programFixture(const std::string& name) { return fixtureIn("programs", name); }

FormatResult read(const Bytes& bytes, PaletteData& palette) { return readPalette(bytes.data(), bytes.size(), palette); }

std::set<Colour> coloursOf(const PaletteData& palette) {
    std::set<Colour> colours;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        colours.insert({palette.rgb[entry][0], palette.rgb[entry][1], palette.rgb[entry][2]});
    return colours;
}

// The six colours of the six.* fixtures.
const std::set<Colour> SIX_COLOURS = {{0, 0, 0}, {63, 63, 63}, {21, 42, 11}, {48, 11, 63}, {32, 16, 1}, {62, 31, 52}};

class ConvertTool : public ToolDirTest {
protected:
    void put(const std::string& name, const Bytes& bytes, mode_t mode = 0644) const {
        ToolDirTest::put(name, bytes);
        chmod(path(name).c_str(), mode);
    }



    struct stat statOf(const std::string& name) const {
        struct stat info {};
        EXPECT_EQ(lstat(path(name).c_str(), &info), 0) << name;
        return info;
    }
};

TEST_F(ConvertTool, ThroughEveryFormatAndBack) {
    put("classic.pal", fixture("classic.pal"));
    const std::pair<const char*, std::vector<std::string>> OUTPUTS[] = {
        {"out.gpl", {}}, {"out.act", {}}, {"out.hex", {}}, {"out.png", {}},
        {"jasc.pal", {"--to", "jasc"}}, {"riff.pal", {"--to", "riff", "--scale", "times4"}},
        {"raw.vga", {"--to", "vga"}}};
    for (const auto& [name, flags] : OUTPUTS) {
        SCOPED_TRACE(name);
        std::vector<std::string> args = flags;
        args.push_back("classic.pal");
        args.push_back(name);
        ToolRun there = run(args);
        EXPECT_EQ(there.status, 0) << there.err;
        EXPECT_EQ(there.err, "");
        ToolRun back = run({name, "back.pal"});
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(slurp(path("back.pal")), slurp(path("classic.pal")));
    }
    PaletteData riff;
    ASSERT_TRUE(read(bytesOf(slurp(path("riff.pal"))), riff).ok);
    EXPECT_EQ(riff.format, PaletteFormat::RIFF);
    EXPECT_EQ(riff.scale, ScaleRule::TIMES4);
    EXPECT_EQ(slurp(path("jasc.pal")).substr(0, 10), "JASC-PAL\r\n");
}

// Paint.NET holds 96 colours: the first 96 go there and come back, and
// what is left out is said, never passed off as a full save.
TEST_F(ConvertTool, IntoAPaintNetPaletteTheFirst96AndAWarningForTheRest) {
    put("classic.pal", fixture("classic.pal"));
    ToolRun result = run({"--to", "paintnet", "classic.pal", "out.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "dacpal-convert: out.txt: warning: entries 96-143, 145-255 are left out: a Paint.NET "
                          "palette holds 96 colours\n");  // 144 is black
    result = run({"out.txt", "back.pal"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "dacpal-convert: out.txt: warning: only 96 entries; the rest are black\n");
    const std::string classic = slurp(path("classic.pal")), back = slurp(path("back.pal"));
    size_t first96 = 0;
    for (int line = 0; line < 96; ++line) first96 = classic.find('\n', first96) + 1;
    EXPECT_EQ(back.substr(0, first96), classic.substr(0, first96));
    std::string black;
    for (int line = 96; line < 256; ++line) black += "0,0,0\r\n";
    EXPECT_EQ(back.substr(first96), black);
    // Paint.NET's own file through GIMP's and back loses nothing, and says nothing.
    put("paintnet.txt", fixture("paintnet.txt"));
    EXPECT_EQ(run({"paintnet.txt", "six.gpl"}).status, 0);
    result = run({"--to", "paintnet", "six.gpl", "again.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");  // the GIMP palette's 256, the last 160 of them black
    PaletteData original, again;
    ASSERT_TRUE(read(fixture("paintnet.txt"), original).ok);
    ASSERT_TRUE(read(bytesOf(slurp(path("again.txt"))), again).ok);
    EXPECT_EQ(again.format, PaletteFormat::PAINTNET);
    EXPECT_EQ(std::memcmp(again.rgb, original.rgb, sizeof original.rgb), 0);
}

TEST_F(ConvertTool, RawPalettesSayHowTheyWereTaken) {
    put("dos.vga", fixture("dos.vga"));
    ToolRun result = run({"dos.vga", "out.pal"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "dacpal-convert: dos.vga: 768 bytes, all 0..63: read as a raw VGA palette (--from act reads it as an "
              "ACT palette)\n");
    EXPECT_EQ(slurp(path("out.pal")), textOf(fixture("classic.pal")));

    result = run({"--from", "act", "dos.vga", "act.pal"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err.find("raw VGA"), std::string::npos);

    put("photoshop.act", fixture("photoshop.act"));
    result = run({"photoshop.act", "six.pal"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "dacpal-convert: photoshop.act: read as an Adobe ACT palette of 8-bit colours\n"
              "dacpal-convert: photoshop.act: warning: only 6 entries; the rest are black\n");
}

TEST_F(ConvertTool, ABadFileChangesNothing) {
    put("bad.pal", bytesOf("JASC-PAL\r\n0100\r\n8\r\n0 0 0\r\n1 1 1\r\n2 2 2\r\n3 3\r\n"));
    put("out.gpl", bytesOf("old contents"), 0640);
    const ToolRun result = run({"bad.pal", "out.gpl"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "dacpal-convert: bad.pal: JASC-PAL, line 7: expected three numbers 0..255\n");
    EXPECT_EQ(slurp(path("out.gpl")), "old contents");
    EXPECT_EQ(files(), (std::vector<std::string>{"bad.pal", "out.gpl"}));
}

TEST_F(ConvertTool, AnUnknownFileSaysSoAndWhatItLooksLike) {
    put("notes.txt", bytesOf("shopping list\n"));
    ToolRun result = run({"notes.txt", "out.pal"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "dacpal-convert: notes.txt: not a palette file of any known format (text with words where numbers "
              "stand)\n");
    EXPECT_FALSE(std::filesystem::exists(path("out.pal")));
    // Numbers alone are a classic file, whose error is the classic reader's.
    put("short.pal", bytesOf("1,2,3\r\n"));
    result = run({"short.pal", "out.pal"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "dacpal-convert: short.pal: not a palette file of any known format; as a dacpal text palette, line 2: "
              "Input past end of file (after 3 of 768 numbers)\n");  // the end is after the LF, on line 2
    EXPECT_FALSE(std::filesystem::exists(path("out.pal")));
    EXPECT_EQ(run({"missing.pal", "out.pal"}).err, "dacpal-convert: missing.pal: No such file or directory\n");
}

TEST_F(ConvertTool, ReplacingAFileKeepsItsPermissions) {
    put("six.png", fixture("six.png"));
    put("out.pal", bytesOf("old"), 0604);
    const ToolRun result = run({"six.png", "out.pal"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "dacpal-convert: six.png: warning: only 6 entries; the rest are black\n");
    struct stat info;
    ASSERT_EQ(stat(path("out.pal").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0604u);
    PaletteData palette;
    ASSERT_TRUE(read(bytesOf(slurp(path("out.pal"))), palette).ok);
    EXPECT_EQ(coloursOf(palette), SIX_COLOURS);
    EXPECT_EQ(files(), (std::vector<std::string>{"out.pal", "six.png"}));
}

TEST_F(ConvertTool, Info) {
    put("gimp.gpl", fixture("gimp.gpl"));
    put("pico8.hex", fixture("pico8.hex"));
    put("classic.pal", fixture("classic.pal"));
    ToolRun result = run({"--info", "gimp.gpl", "pico8.hex", "classic.pal"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "gimp.gpl: gpl, GIMP palette\n  entries: 6\n  scale: round, exact\n  duplicates: none\n"
              "pico8.hex: hex, hex colour list\n  entries: 16\n  scale: rounded 30 of 48 components to 6 bits\n"
              "  duplicates: none\n"
              // the greys of the EGA colours and the repeated grey ramps
              "classic.pal: dacpal, dacpal text palette\n  entries: 256\n  scale: none, 6-bit values\n"
              "  duplicates: 132 (16 = 0, 37 = 8, 58 = 7, 79 = 15, 80 = 0, 81 = 17, 82 = 18, 83 = 19, 84 = 20, "
              "85 = 21, 86 = 22, 87 = 23, 88 = 24, 89 = 25, 90 = 26, 91 = 27, ...)\n");
    result = run({"--info", "gimp.gpl", "nothing.pal"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "dacpal-convert: nothing.pal: No such file or directory\n");
}

TEST_F(ConvertTool, InfoSaysWhatItCannotTellAndWhatLiesPast256) {
    put("dos.vga", fixture("dos.vga"));
    put("marker.gpl", programFixture("krita-marker.gpl"));
    ToolRun result = run({"--info", "dos.vga", "marker.gpl"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string out = result.out;
    EXPECT_EQ(out.substr(0, out.find("  duplicates")),
              "dos.vga: vga, raw VGA palette, 6 bits\n  entries: 256\n"
              "  scale: none, 6-bit values (could also be a dark 8-bit palette: use --from act)\n");
    EXPECT_NE(out.find("marker.gpl: gpl, GIMP palette\n  entries: 256 of 280 (the rest are kept as they are by a "
                       "save)\n  scale: rounded 481 of 768 components to 6 bits\n"),
              std::string::npos)
        << out;
    // Told the format, it has nothing to doubt.
    result = run({"--from", "vga", "--info", "dos.vga"});
    EXPECT_NE(result.out.find("  scale: none, 6-bit values\n"), std::string::npos) << result.out;
    // Converting says the warning.
    result = run({"marker.gpl", "out.pal"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("dacpal-convert: marker.gpl: warning: 280 colours, more than the 256 a palette holds: "
                              "the first 256 are read, and a save keeps the rest as they are\n"),
              std::string::npos)
        << result.err;
}

TEST_F(ConvertTool, IntoItsOwnFormatAFileComesBackAsItCame) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> flags;
    };
    const Case TABLE[] = {
        {"gimp.gpl", fixture("gimp.gpl"), {}},
        {"Tango.gpl", programFixture("gimp-Tango.gpl"), {}},
        {"Ega.gpl", programFixture("gimp-Ega.gpl"), {}},
        {"marker.gpl", programFixture("krita-marker.gpl"), {}},
        {"inkscape.gpl", programFixture("inkscape.gpl"), {}},
        {"psp.pal", fixture("psp.pal"), {"--to", "jasc"}},
        {"alpha-lf.pal", fixture("alpha-lf.pal"), {"--to", "jasc"}},
        {"windows.pal", fixture("windows.pal"), {"--to", "riff"}},
        {"photoshop.act", fixture("photoshop.act"), {}},
        {"pico8.hex", fixture("pico8.hex"), {}},
        {"pillow.txt", programFixture("pillow.txt"), {"--to", "pillow"}},
        {"paintnet.txt", fixture("paintnet.txt"), {"--to", "paintnet"}},
        {"dos.vga", fixture("dos.vga"), {"--to", "vga"}},
        {"classic.pal", fixture("classic.pal"), {}},
    };
    for (const Case& c : TABLE) {
        SCOPED_TRACE(c.name);
        put(c.name, c.bytes);
        std::vector<std::string> args = c.flags;
        const std::string out = std::string("out") + std::filesystem::path(c.name).extension().string();
        args.push_back(c.name);
        args.push_back(out);
        const ToolRun result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(slurp(path(out)), textOf(c.bytes));
    }
    // A scale rule given means new values: written afresh, all 256 entries.
    const ToolRun result = run({"--scale", "replicate", "Tango.gpl", "again.gpl"});
    EXPECT_EQ(result.status, 0) << result.err;
    PaletteData again;
    ASSERT_TRUE(read(bytesOf(slurp(path("again.gpl"))), again).ok);
    EXPECT_EQ(again.entries, 256);
    EXPECT_EQ(again.scale, ScaleRule::REPLICATE);
    EXPECT_EQ(again.name, "Tango Icon Theme");
}

TEST_F(ConvertTool, Usage) {
    put("classic.pal", fixture("classic.pal"));
    const std::pair<std::vector<std::string>, const char*> TABLE[] = {
        {{"classic.pal"}, "dacpal-convert: expected INPUT and OUTPUT\n"},
        {{"classic.pal", "out.txt"}, "dacpal-convert: cannot tell the output format from the name 'out.txt'; give --to\n"},
        {{"--to", "pcx", "classic.pal", "out.pcx"}, "dacpal-convert: cannot write pcx: images are read for their palette only\n"},
        {{"--to", "xcf", "classic.pal", "out.xcf"},
         "dacpal-convert: unknown format 'xcf' (dacpal, jasc, gpl, riff, act, vga, hex, png, pillow, paintnet, aco, ase, "
         "soc)\n"},
        {{"--from", "xcf", "classic.pal", "out.gpl"},
         "dacpal-convert: unknown format 'xcf' (dacpal, jasc, gpl, riff, act, vga, hex, png, pcx, bmp, ilbm, gif, "
         "pillow, paintnet, bsave, wad, playpal, palette-dat, lookup-dat, aco, ase, soc, tga)\n"},
        {{"--to", "tga", "classic.pal", "out.tga"}, "dacpal-convert: cannot write tga: images are read for their palette only\n"},
        {{"--to", "gif", "classic.pal", "out.gif"}, "dacpal-convert: cannot write gif: images are read for their palette only\n"},
        {{"--scale", "exact", "classic.pal", "out.gpl"}, "dacpal-convert: unknown scale rule 'exact' (round, replicate, times4)\n"},
        {{"--frob", "classic.pal", "out.gpl"}, "dacpal-convert: unknown option '--frob'\n"},
        {{"classic.pal", "out.gpl", "--from"}, "dacpal-convert: option '--from' needs a value\n"},
        {{"--info", "--to", "gpl", "classic.pal"}, "dacpal-convert: --info takes no --to or --scale\n"},
    };
    for (const auto& [args, error] : TABLE) {
        SCOPED_TRACE(error);
        const ToolRun result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, std::string(error) + "Try 'dacpal-convert --help'.\n");
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"classic.pal"}));
    ToolRun result = run({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "dacpal-convert " DACPAL_VERSION "\n");
    result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("Usage: dacpal-convert", 0), 0u);
}

// Of several misplaced options, one error: an option that goes with other
// commands only is named first, before the command's own list; no file is
// read or written.
TEST_F(ConvertTool, SeveralMisplacedOptionsGiveOneUsageError) {
    put("classic.pal", fixture("classic.pal"));
    const std::pair<std::vector<std::string>, const char*> TABLE[] = {
        {{"--apply", "--dither", "none", "--to", "gpl", "classic.pal", "a.pcx", "b.pcx"}, "--dither goes with --remap or --make-palette"},
        {{"--info", "--exclude", "3", "--to", "gpl", "classic.pal"}, "--exclude goes with --make, --remap or --make-palette"},
        {{"--make", "colormap", "--in-place", "--scale", "round", "classic.pal", "out"},
         "--in-place goes with --apply or --remap"},
        {{"--in-place", "--dither", "none", "classic.pal", "out.gpl"}, "--in-place goes with --apply or --remap"},
        {{"--exclude", "3", "--dither", "none", "classic.pal", "out.gpl"}, "--dither goes with --remap or --make-palette"},
        {{"--apply", "--exclude", "3", "classic.pal", "a.pcx", "b.pcx"},
         "--apply takes no --info, --to, --make or --exclude"},
        {{"--apply", "--make", "colormap", "--scale", "round", "classic.pal", "a.pcx", "b.pcx"},
         "--apply takes no --info, --to, --make or --exclude"},
        {{"--make", "colormap", "--remap", "--to", "gpl", "classic.pal", "a.pcx", "b.pcx"},
         "--remap takes no --apply, --to or --make"},
        {{"--remap", "--apply", "--in-place", "classic.pal", "a.pcx", "b.pcx"}, "--remap takes no --apply, --to or --make"},
        {{"--make", "colormap", "--info", "classic.pal", "out"}, "--make takes no --info, --to or --scale"},
        {{"--info", "--scale", "round", "--dither", "none", "classic.pal"}, "--dither goes with --remap or --make-palette"},
    };
    for (const auto& [args, error] : TABLE) {
        SCOPED_TRACE(error);
        const ToolRun result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "dacpal-convert: " + std::string(error) + "\nTry 'dacpal-convert --help'.\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"classic.pal"}));
}

// ---- the save rules: those of the editor's F5 -----------------------------------------------------

TEST_F(ConvertTool, SavesKeepLinksOwnersAndReadOnlyFiles) {
    const std::string converted = textOf(fixture("classic.pal"));  // classic.pal to dacpal's format
    struct Case {
        const char* what;
        std::string output;
        std::function<void()> prepare;
        int status;
        std::string err;
        std::function<void()> check;
        std::vector<std::string> files;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"a read-only file is refused", "out.pal", [&] { put("out.pal", bytesOf("old"), 0444); }, 1,
         "dacpal-convert: out.pal: cannot write: a read-only file\n",
         [&] {
             EXPECT_EQ(slurp(path("out.pal")), "old");
             EXPECT_EQ(statOf("out.pal").st_mode & 07777, 0444u);
         },
         {"classic.pal", "out.pal"}},
        {"a hard link keeps one file for both names", "out.pal",
         [&] {
             put("out.pal", bytesOf("old"));
             ASSERT_EQ(link(path("out.pal").c_str(), path("other.pal").c_str()), 0);
         },
         0, "",
         [&] {
             EXPECT_EQ(slurp(path("other.pal")), converted);
             EXPECT_EQ(statOf("out.pal").st_ino, statOf("other.pal").st_ino);
             EXPECT_EQ(statOf("out.pal").st_nlink, 2u);
         },
         {"classic.pal", "other.pal", "out.pal"}},
        {"a dangling link creates the file it names", "out.pal",
         [&] { ASSERT_EQ(symlink("made.pal", path("out.pal").c_str()), 0); }, 0, "",
         [&] {
             EXPECT_EQ(slurp(path("made.pal")), converted);
             EXPECT_TRUE(S_ISLNK(statOf("out.pal").st_mode));
         },
         {"classic.pal", "made.pal", "out.pal"}},
        {"another user's file keeps its owner and mode", "out.pal",
         [&] {
             put("out.pal", bytesOf("old"), 0600);
             ASSERT_EQ(chown(path("out.pal").c_str(), 65534, 65534), 0);
         },
         0, "",
         [&] {
             const struct stat info = statOf("out.pal");
             EXPECT_EQ(info.st_uid, 65534u);
             EXPECT_EQ(info.st_gid, 65534u);
             EXPECT_EQ(info.st_mode & 07777, 0600u);
         },
         {"classic.pal", "out.pal"}, true},
        {"a directory is refused", "out.pal", [&] { ASSERT_EQ(mkdir(path("out.pal").c_str(), 0755), 0); }, 1,
         "dacpal-convert: out.pal: cannot write: a directory\n", [&] { EXPECT_TRUE(S_ISDIR(statOf("out.pal").st_mode)); },
         {"classic.pal", "out.pal"}},
        {"a FIFO is refused and left alone", "out.pal", [&] { ASSERT_EQ(mkfifo(path("out.pal").c_str(), 0644), 0); }, 1,
         "dacpal-convert: out.pal: cannot write: not a regular file\n",
         [&] { EXPECT_TRUE(S_ISFIFO(statOf("out.pal").st_mode)); }, {"classic.pal", "out.pal"}},
        {"a missing directory says so", "none/out.pal", [] {}, 1,
         "dacpal-convert: none/out.pal: cannot write: No such file or directory\n", [] {}, {"classic.pal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0) continue;  // giving a file to another user needs root
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        put("classic.pal", fixture("classic.pal"));
        c.prepare();
        const ToolRun result = run({"classic.pal", c.output});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        if (c.status == 0) {
            EXPECT_EQ(slurp(path(c.output)), converted);
        }
        c.check();
        EXPECT_EQ(files(), c.files);
    }
}

// ---- failing file calls and signals, in process --------------------------------------------------

enum class Walk { OVER_A_FILE, NEW_FILE, HARD_LINKED };

class ConvertSaveWalk : public ConvertTool, public ::testing::WithParamInterface<Walk> {};

TEST_P(ConvertSaveWalk, EveryFailingCallLeavesTheOldFileAndNoTemporary) {
    const std::string old = "0,0,0\r\nthe user's palette\r\n";
    const std::string converted = textOf(fixture("classic.pal"));
    const Walk walk = GetParam();
    put("classic.pal", fixture("classic.pal"));
    std::vector<std::string> kept;  // the output's names before the conversion
    const auto restore = [&] {
        std::filesystem::remove(path("out.pal"));
        std::filesystem::remove(path("other.pal"));
        if (walk != Walk::NEW_FILE) put("out.pal", bytesOf(old));
        if (walk == Walk::HARD_LINKED) link(path("out.pal").c_str(), path("other.pal").c_str());
    };
    if (walk != Walk::NEW_FILE) kept.push_back("out.pal");
    if (walk == Walk::HARD_LINKED) kept.push_back("other.pal");
    restore();

    setFileFault({1000000, 0, false});
    ASSERT_EQ(runHere({"classic.pal", "out.pal"}).status, 0);
    const std::vector<FileCall> calls = fileCallsSinceFault();
    setFileFault({});
    ASSERT_EQ(slurp(path("out.pal")), converted);
    // Through the saver: replaced by a rename, or in place after reserving the room.
    const FileCall commit = walk == Walk::HARD_LINKED ? FileCall::ALLOCATE : FileCall::RENAME;
    ASSERT_NE(std::find(calls.begin(), calls.end(), commit), calls.end());
    restore();

    const int ERRORS[] = {ENOSPC, EDQUOT, EIO, EACCES, EROFS, EAGAIN, EMFILE, ENOENT};
    int refusals = 0;
    for (size_t k = 1; k <= calls.size(); ++k) {
        std::vector<FileFault> faults;
        for (int e : ERRORS) faults.push_back({static_cast<int>(k), e, false});
        if (calls[k - 1] == FileCall::WRITE) faults.push_back({static_cast<int>(k), 0, true});
        for (const FileFault& fault : faults) {
            SCOPED_TRACE("call " + std::to_string(k) + " kind " + std::to_string(static_cast<int>(calls[k - 1])) +
                         " errno " + std::to_string(fault.error) + (fault.shortWrite ? " short write" : ""));
            setFileFault(fault);
            const ToolRun result = runHere({"classic.pal", "out.pal"});
            setFileFault({});
            std::vector<std::string> names = {"classic.pal"};
            if (result.status == 0) {
                // The call's failure did not matter (a directory that cannot be
                // synced, a file taken for new), or, in place, a short write went on.
                EXPECT_EQ(result.err, "");
                EXPECT_EQ(slurp(path("out.pal")), converted);
                if (walk == Walk::NEW_FILE) names.push_back("out.pal");
            } else {
                ++refusals;
                EXPECT_EQ(result.status, 1);
                const std::string why = std::strerror(fault.shortWrite ? ENOSPC : fault.error);
                // A failing read names the input instead.
                if (result.err.rfind("dacpal-convert: classic.pal: ", 0) == 0) {
                    EXPECT_NE(result.err.find(why), std::string::npos) << result.err;
                } else {
                    EXPECT_EQ(result.err, "dacpal-convert: out.pal: cannot write: " + why + "\n");
                }
                for (const std::string& name : kept) EXPECT_EQ(slurp(path(name)), old) << name;
            }
            names.insert(names.end(), kept.begin(), kept.end());
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
            EXPECT_EQ(files(), names);
            restore();
        }
    }
    EXPECT_GT(refusals, 20);
}

INSTANTIATE_TEST_SUITE_P(Saves, ConvertSaveWalk, ::testing::Values(Walk::OVER_A_FILE, Walk::NEW_FILE, Walk::HARD_LINKED),
                         [](const ::testing::TestParamInfo<Walk>& walk) {
                             switch (walk.param) {
                             case Walk::OVER_A_FILE: return "OverAFile";
                             case Walk::NEW_FILE: return "NewFile";
                             case Walk::HARD_LINKED: return "HardLinked";
                             }
                             return "";
                         });

TEST_F(ConvertTool, ASignalDuringTheSaveLeavesTheOldOrTheNewFileAndNoTemporary) {
    const std::string old = "the old palette";
    const std::string converted = textOf(fixture("classic.pal"));
    put("classic.pal", fixture("classic.pal"));
    put("out.pal", bytesOf(old));
    put("other.pal", bytesOf(old));
    ASSERT_EQ(link(path("other.pal").c_str(), path("linked.pal").c_str()), 0);
    const std::vector<std::string> names = {"classic.pal", "linked.pal", "other.pal", "out.pal"};
    for (const char* name : {"out.pal", "other.pal"}) {  // atomic, in place
        setFileFault({1000000, 0, false});
        ASSERT_EQ(runHere({"classic.pal", name}).status, 0);
        const size_t count = fileCallsSinceFault().size();
        setFileFault({});
        ASSERT_GT(count, 0u) << "the save goes through the file-call seam";
        for (size_t k = 1; k <= count; ++k) {
            for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
                SCOPED_TRACE(std::string(name) + " call " + std::to_string(k) + " signal " + std::to_string(sig));
                put(name, bytesOf(old));
                std::fflush(nullptr);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    signal(sig, SIG_DFL);
                    setFileFault({static_cast<int>(k), 0, false, sig});
                    runHere({"classic.pal", name});
                    _exit(0);
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
                const std::string now = slurp(path(name));
                EXPECT_TRUE(now == old || now == converted) << now.substr(0, 20);
                EXPECT_EQ(files(), names);
            }
        }
    }
}

}  // namespace
