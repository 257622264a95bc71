// The palette formats: reading what other programs write, recognising it,
// the 6-bit / 8-bit scale rules and the writers (dacpal-convert itself is
// tested in convert_test.cpp).
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "formats/palette_formats.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Colour = std::array<uint8_t, 3>;

// Each char is converted to uint8_t, so a byte of 0x80 or more keeps its bit pattern, and no
// terminator is added. A plain string literal passed here becomes a std::string first and so ends
// at its first NUL. Files that hold NULs need a string built with an explicit length, or literal()
// further down.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Reads the whole file in binary, so CR LF and 0x1A arrive untouched. EXPECT is used because
// ASSERT needs a function returning void. A fixture that cannot be opened therefore records a
// failure and yields an empty vector, and the calling test goes on with that.
Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/formats/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lets the reader choose the format from the content, where readAs() is told it. Detection tests
// depend on the difference: the same bytes may be one format here and another, or an error,
// through readAs(). From here on a plain read() in this namespace is this helper, so the POSIX
// call has to be written ::read.
FormatResult read(const Bytes& bytes, PaletteData& palette) { return readPalette(bytes.data(), bytes.size(), palette); }
FormatResult readAs(PaletteFormat format, const Bytes& bytes, PaletteData& palette) {
    return readPaletteAs(format, bytes.data(), bytes.size(), palette);
}

// There is no bounds check: entry must be 0..255. The copy is a std::array, which gives the tests
// equality, ordering for std::set and readable failure output that a raw row of rgb would not.
Colour entryOf(const PaletteData& palette, int entry) {
    return {palette.rgb[entry][0], palette.rgb[entry][1], palette.rgb[entry][2]};
}

// Walks the full 256 entries and not just palette.entries, so a palette shorter than that adds
// black through its unused entries. Order and repetition are lost, which lets a picture's colour
// table be compared with a palette file that stores the same colours differently.
std::set<Colour> coloursOf(const PaletteData& palette) {
    std::set<Colour> colours;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) colours.insert(entryOf(palette, entry));
    return colours;
}

// The six colours of the netpbm pictures, the RIFF and the ACT fixtures.
const std::set<Colour> SIX_COLOURS = {{0, 0, 0}, {63, 63, 63}, {21, 42, 11}, {48, 11, 63}, {32, 16, 1}, {62, 31, 52}};

// classic.pal, psp.pal and dos.vga: sixteen EGA colours, three grey ramps
// and a ramp of mixed colours, as make_fixtures.sh draws them.
PaletteData dosPalette() {
    // The components are on the DAC's 6-bit scale, where the four EGA levels are 0, 21, 42 and 63.
    // Entry 6 is the customary brown, {42, 21, 0}, and not the dark yellow {42, 42, 0} that the
    // pattern of the other entries would give.
    static const uint8_t EGA[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    // The three loops below fill entries 0-15, 16-207 and 208-255, so between them they set every
    // component. Other tests compare whole palettes with this one, byte for byte, and some quote
    // entry numbers or counts derived from it, so a change here has to be carried to those and to
    // the fixtures.
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    for (int entry = 0; entry < 16; ++entry) std::memcpy(palette.rgb[entry], EGA[entry], 3);
    // 192 entries make three runs of the greys 0..63, starting at entries 16, 80 and 144. Those
    // three are black, and the Paint.NET test counts on entry 144 being the one black entry past
    // the 96th. The runs also put each 6-bit value into the palette.
    for (int entry = 16; entry < 208; ++entry)
        for (int c = 0; c < 3; ++c) palette.rgb[entry][c] = static_cast<uint8_t>((entry - 16) % 64);
    // Entry 208 is (63, 0, 0) and entry 255, with v = 47, is (16, 23, 47). Red never falls below
    // 16, so none of these 48 entries is black, and no component leaves 0..63, which the writers
    // require.
    for (int v = 0; v < 48; ++v) {
        palette.rgb[208 + v][0] = static_cast<uint8_t>(63 - v);
        palette.rgb[208 + v][1] = static_cast<uint8_t>(v / 2);
        palette.rgb[208 + v][2] = static_cast<uint8_t>(v);
    }
    return palette;
}

// Uses the writer under test to give palettes a canonical byte form, so the round trips can
// compare files and not just tables. The scale rule passed makes no difference to this format;
// RoundTrip checks that the bytes are the same under the other two.
Bytes classicFileOf(const PaletteData& palette) {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(writePalette(palette, PaletteFormat::DACPAL, ScaleRule::ROUND, bytes, error)) << error;
    return bytes;
}

// Classic text of 768 numbers: these first, then zeros.
std::string classicText(const std::string& first, int count) {
    // count says how many numbers first already holds, and the loop carries on from there so that
    // a CR LF still follows every third number. With count 2 the first number added is "0\r\n",
    // with count 9 it is "0,". first must end in its own separator, or its last number would join
    // the first zero.
    std::string text = first;
    for (int i = count; i < PALETTE_COMPONENTS; ++i) text += i % 3 == 2 ? "0\r\n" : "0,";
    return text;
}

// Compares the 768 component bytes alone. Entry count, format, scale, names and warnings are
// ignored, so a short palette equals a full one whose remaining entries are black.
bool samePalette(const PaletteData& a, const PaletteData& b) { return std::memcmp(a.rgb, b.rgb, sizeof a.rgb) == 0; }

// ---- names ----------------------------------------------------------------

TEST(FormatNames, EveryFormatHasOneCommandLineName) {
    // The columns are the format, its name, whether it can be written and whether it is a picture.
    // The last two are independent: PNG is both, while PCX, BMP, ILBM, GIF and BSAVE are pictures
    // that are read but not written. A format is checked here only if it has a row.
    const std::tuple<PaletteFormat, const char*, bool, bool> TABLE[] = {
        {PaletteFormat::DACPAL, "dacpal", true, false}, {PaletteFormat::JASC, "jasc", true, false},
        {PaletteFormat::GPL, "gpl", true, false},       {PaletteFormat::RIFF, "riff", true, false},
        {PaletteFormat::ACT, "act", true, false},       {PaletteFormat::VGA, "vga", true, false},
        {PaletteFormat::HEX, "hex", true, false},       {PaletteFormat::PNG, "png", true, true},
        {PaletteFormat::PCX, "pcx", false, true},       {PaletteFormat::BMP, "bmp", false, true},
        {PaletteFormat::ILBM, "ilbm", false, true},     {PaletteFormat::GIF, "gif", false, true},
        {PaletteFormat::PAINTNET, "paintnet", true, false}, {PaletteFormat::BSAVE, "bsave", false, true}};
    for (const auto& [format, name, writable, image] : TABLE) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(formatName(format), name);
        PaletteFormat parsed = PaletteFormat::DACPAL;
        EXPECT_TRUE(parseFormatName(name, parsed));
        EXPECT_EQ(parsed, format);
        EXPECT_EQ(isWritable(format), writable);
        EXPECT_EQ(isImage(format), image);
    }
    // A failed parse must leave the caller's value alone, so the variable starts at a value the
    // loop can check afterwards. The rejected names show that matching is exact: the empty string,
    // another case, near names and a trailing blank all fail.
    PaletteFormat untouched = PaletteFormat::HEX;
    for (const char* bad : {"", "JASC", "gimp", "pal", "dacpal "}) EXPECT_FALSE(parseFormatName(bad, untouched)) << bad;
    EXPECT_EQ(untouched, PaletteFormat::HEX);
}

TEST(FormatNames, ScaleRulesByName) {
    const std::pair<ScaleRule, const char*> TABLE[] = {
        {ScaleRule::ROUND, "round"}, {ScaleRule::REPLICATE, "replicate"}, {ScaleRule::TIMES4, "times4"}};
    for (const auto& [rule, name] : TABLE) {
        EXPECT_STREQ(scaleRuleName(rule), name);
        ScaleRule parsed = ScaleRule::ROUND;
        EXPECT_TRUE(parseScaleRuleName(name, parsed));
        EXPECT_EQ(parsed, rule);
    }
    // Left without a value on purpose: both calls are expected to fail, and this test looks at
    // their return value and not at the rule.
    ScaleRule rule;
    EXPECT_FALSE(parseScaleRuleName("times 4", rule));
    EXPECT_FALSE(parseScaleRuleName("Round", rule));
}

// ---- scale rules ------------------------------------------------------------

TEST(ScaleRules, SixBitValuesInEightBits) {
    // 11..15 and 48..52 are where round and replicate part ways.
    const std::array<int, 4> TABLE[] = {{0, 0, 0, 0},       {1, 4, 4, 4},       {10, 40, 40, 40},
                                        {11, 45, 44, 44},   {15, 61, 60, 60},   {16, 65, 65, 64},
                                        {31, 125, 125, 124}, {32, 130, 130, 128}, {48, 194, 195, 192},
                                        {52, 210, 211, 208}, {53, 215, 215, 212}, {63, 255, 255, 252}};
    for (const auto& [value, round, replicate, times4] : TABLE) {
        SCOPED_TRACE(value);
        EXPECT_EQ(scaleToEightBit(static_cast<uint8_t>(value), ScaleRule::ROUND), round);
        EXPECT_EQ(scaleToEightBit(static_cast<uint8_t>(value), ScaleRule::REPLICATE), replicate);
        EXPECT_EQ(scaleToEightBit(static_cast<uint8_t>(value), ScaleRule::TIMES4), times4);
    }
}

// Holds because no rule adds more than 3 to value * 4. Replicate adds value / 16, at most 3, and
// round adds about value * 0.048, which reaches 3 at 63 (255 against 252). So the shift by two
// returns the value for each of the 64 inputs under all three rules.
TEST(ScaleRules, DroppingTwoBitsUndoesEveryRule) {
    for (ScaleRule rule : {ScaleRule::ROUND, ScaleRule::REPLICATE, ScaleRule::TIMES4})
        for (int value = 0; value < 64; ++value)
            EXPECT_EQ(scaleToEightBit(static_cast<uint8_t>(value), rule) >> 2, value) << scaleRuleName(rule);
}

TEST(ScaleRules, RoundingUndoesRoundAndReplicateButNotTimes4) {
    // Why the rule is looked for before rounding: times4's 252 is nearer to
    // 62 * 255 / 63 than to 63's 255.
    int times4Misses = 0;
    // A times4 component comes back as value * 252 / 255, which is short by value * 3 / 255. The
    // loss reaches half a step between 42 and 43: 168 gives 41.51, so 42, but 172 gives 42.49, so
    // 42 and not 43. The values 43..63 therefore miss, which are the 21 counted below.
    for (int value = 0; value < 64; ++value) {
        EXPECT_EQ(nearestSixBit(scaleToEightBit(static_cast<uint8_t>(value), ScaleRule::ROUND)), value);
        EXPECT_EQ(nearestSixBit(scaleToEightBit(static_cast<uint8_t>(value), ScaleRule::REPLICATE)), value);
        times4Misses += nearestSixBit(scaleToEightBit(static_cast<uint8_t>(value), ScaleRule::TIMES4)) != value;
    }
    EXPECT_EQ(nearestSixBit(252), 62);
    EXPECT_EQ(times4Misses, 21);
}

// Pairs on both sides of a step, from x * 63 / 255. 2 gives 0.49 and 3 gives 0.74, so the step
// from 0 to 1 lies between them; 127 gives 31.4 and 128 gives 31.6; 253 gives 62.51, just enough
// for 63.
TEST(ScaleRules, NearestSixBitValue) {
    const std::pair<int, int> TABLE[] = {{0, 0},    {1, 0},    {2, 0},    {3, 1},    {4, 1},
                                         {127, 31}, {128, 32}, {253, 63}, {254, 63}, {255, 63}};
    for (const auto& [x, value] : TABLE) EXPECT_EQ(nearestSixBit(static_cast<uint8_t>(x)), value) << x;
}

// A hex list is the shortest way to give the reader 8-bit components.
struct EightBitCase {
    // The text of a hex list, six digits to a line. It serves as the trace label too.
    const char* lines;
    ScaleRule scale;
    // How many components the reader is expected to report as changed by rounding. Zero means that
    // one rule explained the whole file.
    int rounded;
    // Red, green and blue of entry 0, then of entry 1, and so on. Only the components listed are
    // compared, so a row needs no more than its own lines give.
    std::vector<uint8_t> firstComponents;
};

TEST(ScaleRules, ReadingFindsTheRuleOrRoundsAndCounts) {
    // A rule is accepted only if it explains every component, and they are preferred in the order
    // round, replicate, times4. c3fb04 is 195, 251 and 4: replicate gives all three from 48, 62
    // and 1, while round turns 48 into 194. Where no rule explains everything, the components are
    // rounded to the nearest 6-bit value and the scale is reported as round.
    const EightBitCase TABLE[] = {
        {"000000\n", ScaleRule::ROUND, 0, {0, 0, 0}},                // every rule fits: round is preferred
        {"2c2c2c\n", ScaleRule::REPLICATE, 0, {11, 11, 11}},         // 44: replicate and times4 of 11
        {"a8a8a8\n", ScaleRule::TIMES4, 0, {42, 42, 42}},            // 168: only times4 of 42
        {"2d2d2d\n", ScaleRule::ROUND, 0, {11, 11, 11}},             // 45: only round of 11
        {"c3fb04\n", ScaleRule::REPLICATE, 0, {48, 62, 1}},
        // 1, 2, 3, 5, 6 are no rule's value; 4 is round's value of 1.
        {"010203\n040506\n", ScaleRule::ROUND, 5, {0, 0, 1, 1, 1, 1}},
        // One rule for the whole file: 44 fits replicate, 45 only round.
        {"2c2c2c\n2d2d2d\n", ScaleRule::ROUND, 3, {11, 11, 11, 11, 11, 11}},
    };
    for (const EightBitCase& c : TABLE) {
        SCOPED_TRACE(c.lines);
        PaletteData palette;
        ASSERT_TRUE(readAs(PaletteFormat::HEX, bytesOf(c.lines), palette).ok);
        EXPECT_EQ(palette.scale, c.scale);
        EXPECT_EQ(palette.roundedComponents, c.rounded);
        // i / 3 is the entry and i % 3 the component, so the fourth number in the list is entry
        // 1's red.
        for (size_t i = 0; i < c.firstComponents.size(); ++i)
            EXPECT_EQ(palette.rgb[i / 3][i % 3], c.firstComponents[i]) << i;
        // Each file here has one or two colours, so the warning about missing entries is expected
        // in every row. A second warning must appear exactly when components were rounded, which
        // is why the size alone is enough to tell.
        const bool warned = palette.warnings.size() == 2;  // fewer than 256 entries, and rounding
        EXPECT_EQ(warned, c.rounded > 0);
    }
}

TEST(ScaleRules, RoundedCountOfARealPalette) {
    // PICO-8's colours were not made from 6-bit values: 30 of the 48
    // components come back different once rounded (the 00s and FFs, and
    // a few others that land on round's values, do not).
    PaletteData palette;
    // No single rule explains the whole file, so the reader falls back on rounding. The count
    // covers the 48 components the file has, and not the 720 black ones filled in after them.
    const FormatResult result = read(fixture("pico8.hex"), palette);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(palette.format, PaletteFormat::HEX);
    EXPECT_EQ(palette.entries, 16);
    EXPECT_EQ(palette.scale, ScaleRule::ROUND);
    EXPECT_EQ(palette.roundedComponents, 30);
    // 1d2b53 is 29, 43 and 83. Times 63 / 255 they are 7.2, 10.6 and 20.5, which round to 7, 11
    // and 21.
    EXPECT_EQ(entryOf(palette, 1), (Colour{7, 11, 21}));  // 1d2b53
    // ASSERT and not EXPECT, because the next lines index the vector. The order is part of the
    // check: the rounding warning comes before the one about missing entries.
    ASSERT_EQ(palette.warnings.size(), 2u);
    EXPECT_EQ(palette.warnings[0],
              "30 of 48 components are not 6-bit values by any scale rule; rounded to the nearest 6-bit value");
    EXPECT_EQ(palette.warnings[1], "only 16 entries; the rest are black");
}

// ---- the classic format ------------------------------------------------------

TEST(ClassicFormat, ReadsTheClassicWritersFile) {
    PaletteData palette;
    const FormatResult result = read(fixture("classic.pal"), palette);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(palette.format, PaletteFormat::DACPAL);
    EXPECT_EQ(palette.entries, 256);
    EXPECT_TRUE(palette.warnings.empty());
    EXPECT_TRUE(samePalette(palette, dosPalette()));
    EXPECT_EQ(classicFileOf(palette), fixture("classic.pal"));
}

// Sets three components at the two ends of the palette so that the first and the last line differ
// from the rest. The entry count is left as the default, yet 256 lines are expected: the writer
// puts out the whole table.
TEST(ClassicFormat, WriterLines) {
    PaletteData palette;
    palette.rgb[0][2] = 42;
    palette.rgb[255][0] = 63;
    palette.rgb[255][1] = 1;
    const std::string text = textOf(classicFileOf(palette));
    EXPECT_EQ(text.substr(0, 15), "0,0,42\r\n0,0,0\r\n");
    EXPECT_EQ(text.substr(text.size() - 15), "0,0,0\r\n63,1,0\r\n");
    // The first line "0,0,42" has 6 characters and the last, "63,1,0", has 6 as well, each with CR
    // LF, so 8 bytes each. The 254 lines between are "0,0,0" with CR LF, 7 bytes each.
    EXPECT_EQ(text.size(), 6 + 2 + 254 * 7 + 8u);
}

TEST(ClassicFormat, ValuesReachTheDacAsTheLowSixBitsOfTheLowByte) {
    PaletteData palette;
    // Nine items, one of them empty. 64 and 256 lose their high bits and become 0, and 100 becomes
    // 100 - 64 = 36. -1 has a low byte of 0xFF, so 63, and 319 is 0x13F, so 63 as well. Fractions
    // round half to even, which makes both 1.5 and 2.5 a 2, and the empty item counts as 0.
    const FormatResult result = read(bytesOf(classicText("64,100,-1,256,&H3F,1.5,2.5,,319,", 9)), palette);
    ASSERT_TRUE(result.ok) << result.error;
    const uint8_t EXPECTED[9] = {0, 36, 63, 0, 63, 2, 2, 0, 63};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(palette.rgb[i / 3][i % 3], EXPECTED[i]) << i;
}

TEST(ClassicFormat, ItemRulesOfTheClassicReader) {
    PaletteData palette;
    // A LF stays in the item, so the digits on both sides of it join.
    ASSERT_TRUE(read(bytesOf(classicText("1\n2,3,", 2)), palette).ok);
    // Three lines of text make two items here: "1", LF and "2" read as 12, then 3. That is why
    // count is 2 above; the filler supplies the blue of entry 0.
    EXPECT_EQ(entryOf(palette, 0), (Colour{12, 3, 0}));
    // NULs are dropped.
    ASSERT_TRUE(read(bytesOf(classicText(std::string("4\0" "5,", 4), 1)), palette).ok);
    // The 4 and the 5 joined across the dropped NUL. The literal above is in two pieces because
    // "\05" in one piece would be a single octal escape, and its length is given because the
    // string would otherwise end at the NUL.
    EXPECT_EQ(palette.rgb[0][0], 45);
    // What follows the 768th number is never read.
    Bytes longer = fixture("classic.pal");
    // Each piece would matter if it were read: 1.5% is a type mismatch, 99999 an overflow and
    // JASC-PAL another format's signature. The file must still read as a complete classic palette.
    const Bytes tail = bytesOf("1.5% 99999 JASC-PAL");
    longer.insert(longer.end(), tail.begin(), tail.end());
    ASSERT_TRUE(read(longer, palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::DACPAL);
    EXPECT_TRUE(samePalette(palette, dosPalette()));
}

// One file that the classic reader refuses. code is the BASIC error number that goes with the
// message: 62 for input past end, 13 for a type mismatch and 6 for an overflow.
struct ClassicErrorCase {
    const char* what;
    Bytes file;
    int code;
    const char* error;
};

TEST(ClassicFormat, ErrorsKeepTheirCodesAndSayWhere) {
    const ClassicErrorCase TABLE[] = {
        {"empty", {}, 62, "line 1: Input past end of file (after 0 of 768 numbers)"},
        {"cut short", fixture("truncated.pal"), 62, "line 100: Input past end of file (after 299 of 768 numbers)"},
        {"0x1A ends the file", bytesOf("1,2\r\n3\x1A" "4,5,6\r\n"), 62,
         "line 2: Input past end of file (after 3 of 768 numbers)"},
        {"type mark on a fraction", bytesOf(classicText("0,0,0\r\n0,0,0\r\n0,1.5%,", 8)), 13,
         "line 3: Type mismatch (number 8 of 768)"},
        {"too big", bytesOf(classicText("0,0,0\r\n0,0,0\r\n0,40000,", 8)), 6, "line 3: Overflow (number 8 of 768)"},
    };
    for (const ClassicErrorCase& c : TABLE) {
        SCOPED_TRACE(c.what);
        PaletteData palette;
        // A stale value, so that the check for 0 below shows that a failed read resets the palette
        // and does not leave what the caller had.
        palette.entries = 99;
        const FormatResult result = read(c.file, palette);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.classicError, c.code);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(palette.entries, 0);
    }
}

// ---- recognising formats --------------------------------------------------------

struct FixtureCase {
    const char* file;
    PaletteFormat format;
    int entries;
    ScaleRule scale;
};

// Each file is read by content alone and must need no rounding, so its scale is the rule that its
// colours were made with. psp.pal is expected as times4 although it holds the same 6-bit palette
// as classic.pal, and the pictures in PCX and BMP report their full table of 256 entries.
TEST(Detection, FilesAsOtherProgramsWriteThem) {
    const FixtureCase TABLE[] = {
        {"classic.pal", PaletteFormat::DACPAL, 256, ScaleRule::ROUND},
        {"psp.pal", PaletteFormat::JASC, 256, ScaleRule::TIMES4},
        {"alpha-lf.pal", PaletteFormat::JASC, 4, ScaleRule::REPLICATE},
        {"gimp.gpl", PaletteFormat::GPL, 6, ScaleRule::ROUND},
        {"windows.pal", PaletteFormat::RIFF, 6, ScaleRule::REPLICATE},
        {"photoshop.act", PaletteFormat::ACT, 6, ScaleRule::REPLICATE},
        {"dos.vga", PaletteFormat::VGA, 256, ScaleRule::ROUND},
        {"six.pcx", PaletteFormat::PCX, 256, ScaleRule::REPLICATE},
        {"six.bmp", PaletteFormat::BMP, 256, ScaleRule::REPLICATE},
        {"six.ilbm", PaletteFormat::ILBM, 6, ScaleRule::REPLICATE},
        {"six.png", PaletteFormat::PNG, 6, ScaleRule::REPLICATE},
        {"paintnet.txt", PaletteFormat::PAINTNET, 96, ScaleRule::REPLICATE},
    };
    for (const FixtureCase& c : TABLE) {
        SCOPED_TRACE(c.file);
        PaletteData palette;
        const FormatResult result = read(fixture(c.file), palette);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(palette.format, c.format);
        EXPECT_EQ(palette.entries, c.entries);
        EXPECT_EQ(palette.scale, c.scale);
        EXPECT_EQ(palette.roundedComponents, 0);
        // A short file draws exactly the one warning about missing entries, a full one draws none.
        // The size is compared so that an unexpected extra warning fails too.
        EXPECT_EQ(palette.warnings.size(), c.entries < 256 ? 1u : 0u);
        // Entries past the file's own must be black, whatever the reader met in the bytes after
        // the last colour.
        for (int entry = c.entries; entry < PALETTE_ENTRIES; ++entry) EXPECT_EQ(entryOf(palette, entry), (Colour{0, 0, 0}));
    }
}

TEST(Detection, PicturesAndPalettesOfTheSameSixColours) {
    for (const char* file : {"windows.pal", "photoshop.act", "six.pcx", "six.bmp", "six.ilbm", "six.png", "paintnet.txt"}) {
        PaletteData palette;
        ASSERT_TRUE(read(fixture(file), palette).ok) << file;
        // Sets are compared because the tables differ in order and padding. Black is in the set
        // for any of these shorter than 256 entries, so for them it says nothing about the file's
        // own black.
        EXPECT_EQ(coloursOf(palette), SIX_COLOURS) << file;
    }
    PaletteData palette;
    ASSERT_TRUE(read(fixture("alpha-lf.pal"), palette).ok);
    // This file has four colours and so cannot match the whole set. Two entries are checked by
    // position instead, which shows that the alpha column beside the colours does not shift them.
    EXPECT_EQ(entryOf(palette, 2), (Colour{21, 42, 11}));
    EXPECT_EQ(entryOf(palette, 3), (Colour{48, 11, 63}));
}

// The three fixtures hold one palette in three encodings: decimal text of 6-bit values, JASC text
// of values times 4 and raw bytes. Unlike the set comparison above, this one is exact by position.
TEST(Detection, SixBitFilesHoldTheDosPalette) {
    for (const char* file : {"classic.pal", "psp.pal", "dos.vga"}) {
        PaletteData palette;
        ASSERT_TRUE(read(fixture(file), palette).ok) << file;
        EXPECT_TRUE(samePalette(palette, dosPalette())) << file;
    }
}

TEST(Detection, ClassicReadingComesBeforeRawPalettesAndHexLists) {
    PaletteData palette;
    // 768 commas: 768 empty items, so a classic file of zeros, though it is
    // also 768 bytes of values up to 63.
    FormatResult result = read(Bytes(768, ','), palette);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(palette.format, PaletteFormat::DACPAL);
    EXPECT_EQ(coloursOf(palette), (std::set<Colour>{{0, 0, 0}}));

    // A hex list of 768 CR LF lines is 768 readable items.
    std::string hexLines;
    // As a hex list this would be 768 colours, more than a palette holds, and its first colour
    // would be 0x10 in blue. As classic text each line is the decimal number 10, so three lines
    // make the first entry.
    for (int i = 0; i < 768; ++i) hexLines += "000010\r\n";
    ASSERT_TRUE(read(bytesOf(hexLines), palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::DACPAL);
    EXPECT_EQ(entryOf(palette, 0), (Colour{10, 10, 10}));  // one item a line

    // A raw palette the classic reader stops in (26 is 0x1A, its end of file).
    Bytes raw(768);
    // The values run 0..63 over and over, so byte 26 is 0x1A and the classic reader finds its end
    // of file long before 768 numbers. Byte 90, entry 30's red, is 26 again and must come through
    // as a plain component.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i % 64);
    ASSERT_TRUE(read(raw, palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::VGA);
    EXPECT_EQ(palette.rgb[30][0], 26);

    // One byte above 63 makes it an 8-bit ACT table.
    raw[700] = 64;
    ASSERT_TRUE(read(raw, palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::ACT);
    EXPECT_EQ(palette.rgb[700 / 3][700 % 3], 16);
}

TEST(Detection, SignaturesComeBeforeTheClassicReading) {
    // Paint Shop Pro's CR LF file is also 768 classic items ("JASC-PAL" reads
    // as 0, then 100, 256, ...), but it is plainly a JASC file.
    const Bytes psp = fixture("psp.pal");
    PaletteData palette;
    ASSERT_TRUE(readAs(PaletteFormat::DACPAL, psp, palette).ok);
    EXPECT_EQ(palette.rgb[0][1], 100 & 63);
    ASSERT_TRUE(read(psp, palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::JASC);
}

// BASIC's BSAVE of the mode-13h screen: 0xFD, segment, offset, length, the
// 64,000 pixels, and perhaps the DAC's 768 6-bit values.
Bytes bsaveOf(unsigned length, size_t after) {
    Bytes b(7 + 64000 + after);
    // The words are little-endian: segment 0xA000, offset 0, then the length. 64000 is 0xFA00,
    // stored as 00 FA, and 64768, which counts the palette as well, is 0xFD00.
    const uint8_t header[7] = {0xFD, 0x00, 0xA0, 0x00, 0x00, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    std::memcpy(b.data(), header, 7);
    for (size_t i = 7; i < 64007; ++i) b[i] = static_cast<uint8_t>(i * 13);
    // The values stay within 0..63 as the reader demands. Entry 1 is bytes 3, 4 and 5, that is 21,
    // 28 and 35, which the test below looks for. The pixels above take any byte value, so they
    // cannot pass for part of a palette.
    for (size_t i = 0; i < after; ++i) b[64007 + i] = static_cast<uint8_t>(i * 7 % 64);
    return b;
}

TEST(Detection, ABsaveWithItsPaletteIsOneAndARawScreenIsNot) {
    // The header may count the pixels alone or the pixels with the palette. Either way the 768
    // bytes are there, and both must be accepted.
    for (unsigned length : {64000u, 64768u}) {
        SCOPED_TRACE(length);
        PaletteData palette;
        ASSERT_TRUE(read(bsaveOf(length, 768), palette).ok);
        EXPECT_EQ(palette.format, PaletteFormat::BSAVE);
        EXPECT_EQ(palette.entries, 256);
        EXPECT_TRUE(palette.warnings.empty());
        EXPECT_EQ(entryOf(palette, 1), (Colour{21, 28, 35}));
        EXPECT_FALSE(isEightBit(palette.format));
    }
    // A raw screen may begin as a BSAVE does: it is still no palette file.
    PaletteData palette;
    // Seven header bytes and 63,993 pixels remain after the cut, which makes exactly the size of a
    // bare screen. The size has to win over the first byte of 0xFD, or screens that begin with
    // that pixel would be reported as damaged BSAVE files.
    Bytes raw = bsaveOf(64000, 0);
    raw.resize(64000);
    EXPECT_EQ(read(raw, palette).error, "not a palette file of any known format (64000 bytes, binary)");
}

TEST(Detection, A772ByteFileNeedsASensibleCountToBeAnAct) {
    Bytes act = fixture("photoshop.act");
    PaletteData palette;
    ASSERT_TRUE(read(act, palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::ACT);
    // Bytes 768 and 769 are the colour count, high byte first, and 770 and 771 the transparent
    // index. With a count of 0 the size alone is not enough for detection, which falls through to
    // the general refusal.
    act[768] = 0;
    act[769] = 0;  // a count of 0
    FormatResult result = read(act, palette);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "not a palette file of any known format (772 bytes, binary)");
    EXPECT_EQ(result.classicError, 0);
    // Named as ACT, the same bytes give the specific reason and its offset. Detection cannot say
    // that, since it never took the file for an ACT.
    result = readAs(PaletteFormat::ACT, act, palette);
    EXPECT_EQ(result.error, "byte 768: a colour count of 0");
    EXPECT_EQ(result.classicError, 0);
}

// Repeats line, which must bring its own line end, count times after first. Tests use it to pass a
// format's limit by one, such as 257 hex colours or 97 for Paint.NET.
std::string manyLines(const char* first, const char* line, int count) {
    std::string text = first;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

// size must not exceed the number of bytes, since the end iterator is computed without a check.
// Used to cut files short at an exact offset.
Bytes prefix(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)); }

template <size_t N>
Bytes literal(const char (&text)[N]) {
    // Taking the array by reference keeps its length, so NULs inside the literal survive, as a
    // RIFF chunk length needs. N counts the terminator, and the - 1 leaves it out.
    return Bytes(text, text + N - 1);
}

// Works on a copy, so a shared fixture stays as it was and calls can be nested to change several
// bytes. at() throws on an offset outside the file, which stops a wrong offset from passing
// silently.
Bytes withByte(Bytes bytes, size_t offset, uint8_t value) {
    bytes.at(offset) = value;
    return bytes;
}

// ---- other programs' text, and dacpal's own formats slightly off ------------------------

Bytes programFixture(const std::string& name) {
    std::ifstream in(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/programs/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// GIMP's "Export as CSS stylesheet" of its Tango palette, as its exporter
// (palette-export.scm) writes it: a comment, then ".Name { color: rgb(r,
// g, b) }" a colour, the name without its blanks, "\n" between them.
Bytes gimpCssExport() {
    const std::vector<std::pair<const char*, Colour>> COLOURS = {
        {"Butter1", {252, 233, 79}}, {"Butter2", {237, 212, 0}}, {"Butter3", {196, 160, 0}},
        {"Chameleon1", {138, 226, 52}}, {"SkyBlue1", {114, 159, 207}}, {"Aluminium6", {46, 52, 54}}};
    std::string css = "/* Generated with GIMP Palette Export */\n";
    for (size_t i = 0; i < COLOURS.size(); ++i) {
        const auto& [name, c] = COLOURS[i];
        // The line break goes before every rule but the first, so the text ends at the last brace
        // without one.
        css += std::string(i ? "\n" : "") + "." + name + " { color: rgb(" + std::to_string(c[0]) + ", " +
               std::to_string(c[1]) + ", " + std::to_string(c[2]) + ") }";
    }
    return bytesOf(css);
}

// Appends to a copy of first and returns it, so despite the name it serves for binary tails and
// for putting a byte order mark before a file.
Bytes withText(Bytes first, const Bytes& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// A DOS game's binary palette sets: Doom's PLAYPAL of 14 palettes.
Bytes doomPlaypal() {
    // 14 sets of 768 bytes are 10,752 bytes. The components run over the whole range 0..255, so
    // this cannot be 6-bit data, and set * 31 makes each set differ from the one before it.
    Bytes playpal;
    for (int set = 0; set < 14; ++set)
        for (int i = 0; i < PALETTE_COMPONENTS; ++i) playpal.push_back(static_cast<uint8_t>((i * 7 + set * 31) % 256));
    return playpal;
}

// Build's PALETTE.DAT: a 6-bit palette, a shade count, shade tables and a
// translucency table: 74,498 bytes, more than the head.
Bytes buildPaletteDat() {
    // The sum is 768 bytes of palette, 2 of shade count (32, low byte first), 32 * 256 = 8,192 of
    // shade tables and 65,536 of translucency. Only the palette has meaning here; the tables are
    // filler, but their size has to agree with the count for the file to be recognised.
    Bytes dat = fixture("dos.vga");
    dat.push_back(32);
    dat.push_back(0);
    for (int i = 0; i < 32 * 256 + 256 * 256; ++i) dat.push_back(static_cast<uint8_t>(i * 13 % 256));
    return dat;
}

// Writes the byte order mark and then two bytes for each char, the zero byte first in big-endian.
// It does no decoding, so it is meant for ASCII text, which the text formats given to it are.
Bytes utf16(const std::string& text, bool bigEndian) {
    Bytes out = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (char c : text) {
        out.push_back(bigEndian ? 0 : static_cast<uint8_t>(c));
        out.push_back(bigEndian ? static_cast<uint8_t>(c) : 0);
    }
    return out;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text. That is what lets "\n" become "\r\n" without
    // finding the new LF again for ever. from must not be empty: find would match at every
    // position and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(Detection, TextAndBinaryOfOtherProgramsAreRefusedSayingWhatTheyLookLike) {
    std::string commented = "# my colours\n";
    for (int i = 0; i < 256; ++i) commented += "1,2,3\r\n";  // 768 numbers after the comment
    // The first column is the text expected between the brackets of the error, so it names what
    // the reader thinks it saw. The binary rows are one byte more than a known size, 768 or 772,
    // or a palette set cut to 769 bytes: an exact size is the only thing that marks a raw table,
    // and nothing may be ignored at its end.
    const std::pair<const char*, Bytes> TABLE[] = {
        // XML whose root is no colour table (a .soc is read: exchange_formats_test.cpp).
        {"XML", bytesOf("<?xml version=\"1.0\"?>\n<!-- swatches -->\n<svg xmlns=\"http://www.w3.org/2000/svg\">"
                        "<rect fill=\"#ff0000\"/></svg>\n")},
        {"XML", bytesOf("<palette>\n  <colour r=\"0\" g=\"0\" b=\"0\"/>\n</palette>\n")},
        {"CSS", gimpCssExport()},
        {"JSON", bytesOf("{ \"colours\": [[0, 0, 0], [255, 255, 255]] }\n")},
        {"text with # comment lines", bytesOf(commented)},
        {"text with # comment lines", bytesOf("# Palette\n0 0 0 0\n")},  // no "# Mode:": not Pillow's
        {"text with words where numbers stand", bytesOf("shopping list\n")},
        {"text with words where numbers stand", bytesOf("hello")},
        {"text with words where numbers stand", bytesOf("Name: Ocean\nColumns: 16\n0 0 0\n")},  // no "GIMP Palette"
        {"769 bytes, binary", withText(fixture("dos.vga"), Bytes{7})},
        // Cut short, the game's palette sets are dumps of bytes like any other.
        {"769 bytes, binary", prefix(doomPlaypal(), 769)},
        {"769 bytes, binary", prefix(buildPaletteDat(), 769)},
        {"773 bytes, binary", withText(fixture("photoshop.act"), Bytes{0})},
        {"UTF-16 text", utf16("0,0,0\r\n", false)},
        // Paint.NET's comments with a line of neither its colours nor a hex list's.
        {"text with words where numbers stand", bytesOf("; my colours\nFF102030\n102030\n")},
        {"text with words where numbers stand", bytesOf("; only a comment\n")},
    };
    for (const auto& [what, file] : TABLE) {
        SCOPED_TRACE(what);
        PaletteData palette;
        palette.entries = 99;
        const FormatResult result = read(file, palette);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, std::string("not a palette file of any known format (") + what + ")");
        // Codes from the classic reader belong to files it is the right reader for. A file refused
        // as unknown must carry 0, even if the classic reader would have stopped on it with an
        // error of its own.
        EXPECT_EQ(result.classicError, 0);
        EXPECT_EQ(palette.entries, 0);
    }
}

// Whole, they are the palettes inside game data (formats/palette_sets.h).
TEST(Detection, GamesPaletteSetsAreToldAmongTheFilesOfBytes) {
    PaletteData palette;
    ASSERT_TRUE(read(doomPlaypal(), palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::PLAYPAL);
    // palettes counts the sets in the file, while the rgb table holds one of them.
    EXPECT_EQ(palette.palettes, 14);
    ASSERT_TRUE(read(buildPaletteDat(), palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::PALETTE_DAT);
    // The fixture's 768 bytes open the file, so equality shows that the 6-bit values were taken as
    // they are and not scaled down as if they were 8-bit.
    EXPECT_EQ(std::memcmp(palette.rgb, fixture("dos.vga").data(), PALETTE_COMPONENTS), 0);
}

// Files the classic program reads and writes read exactly as the classic
// reader reads them, errors included, however they could also be taken.
TEST(Detection, EveryClassicFileReadsAsTheClassicReaderReadsIt) {
    const Bytes classic = fixture("classic.pal");
    const std::string classicText_ = textOf(classic);
    // Five spellings of one sequence of numbers, i * 7 % 64. They differ just in what stands
    // between the numbers, which is where the classic reader's item rules have their effect.
    std::string onePerLine, oneLine, blanks, tabs, crOnly;
    for (int i = 0; i < PALETTE_COMPONENTS; ++i) {
        const std::string v = std::to_string(i * 7 % 64);
        onePerLine += v + "\r\n";
        oneLine += v + (i + 1 < PALETTE_COMPONENTS ? "," : "\r\n");
        blanks += v + "  ";
        tabs += v + "\t,";
        crOnly += v + (i % 3 == 2 ? "\r" : ",");
    }
    // Neither reading has to succeed in these rows. What is tested is that detection and a classic
    // reading by name agree, so rows with errors and rows whose numbers join up are as useful as
    // good files. The 25 passed with the number forms counts the items in both pieces of that
    // literal, the empty one at its end included.
    const std::pair<const char*, Bytes> TABLE[] = {
        {"the classic writer's file", classic},
        {"cut short", fixture("truncated.pal")},
        {"cut at 768 bytes: text, not a raw palette", prefix(classic, 768)},
        {"LF line ends, which join numbers", bytesOf(replaced(classicText_, "\r\n", "\n"))},
        {"CR line ends", bytesOf(crOnly)},
        {"one number a line", bytesOf(onePerLine)},
        {"one line", bytesOf(oneLine)},
        {"blanks between", bytesOf(blanks)},
        {"tabs, which join numbers", bytesOf(tabs)},
        {"every number form", bytesOf(classicText("&H3F,&h1f,&O77,&o7,&77,&HFFFF,1E1,1e1,1D1,2d0,-5,+5,1.5,2.5,.5,5.,"
                                                  "1#,2!,3&,4%,1E+1,1E-1,1E,-0,,", 25))},
        {"a fraction with an integer's type mark", bytesOf(classicText("0,1.5%,", 2))},
        {"too big", bytesOf(classicText("0,40000,", 2))},
        {"&H too big", bytesOf(classicText("0,&H10000,", 2))},
        {"0x1A ends the file", bytesOf("1,2\r\n3\x1A" "4,5,6\r\n")},
        {"0x1A, then anything", withText(classic, withText(Bytes{0x1A}, fixture("six.png")))},
        {"NULs dropped", bytesOf(classicText(std::string("4\0" "5,\0\0", 6), 1))},
        {"768 commas", Bytes(768, ',')},
        {"767 commas and a 7", bytesOf(std::string(767, ',') + "7")},
        {"a hex list the classic reading reads", bytesOf(manyLines("", "000010\r\n", 768))},
        // Eight decimal digits a line are numbers, though they could be
        // Paint.NET's AARRGGBB: the classic format, its error and all.
        {"96 lines of eight decimal digits", bytesOf(manyLines("", "00102030\r\n", 96))},
        {"768 lines of eight decimal digits", bytesOf(manyLines("", "00000012\r\n", 768))},
        {"eight digits with an exponent", bytesOf(manyLines("", "1E000000\r\n", 96))},
        {"words after the 768th number", withText(classic, bytesOf("1.5% 99999 JASC-PAL <?xml"))},
        {"blanks before", bytesOf(std::string(70000, ' ') + classicText_)},
    };
    for (const auto& [what, file] : TABLE) {
        SCOPED_TRACE(what);
        PaletteData detected, classicRead;
        // Detection is compared with the reader it should have handed the file to, so no expected
        // values are needed. On a failure the message, the code and the palette must agree too,
        // and the format has to be set to DACPAL even then.
        const FormatResult result = read(file, detected);
        const FormatResult expected = readAs(PaletteFormat::DACPAL, file, classicRead);
        EXPECT_EQ(result.ok, expected.ok);
        EXPECT_EQ(result.error, expected.error);
        EXPECT_EQ(result.classicError, expected.classicError);
        EXPECT_EQ(detected.format, PaletteFormat::DACPAL);
        EXPECT_TRUE(samePalette(detected, classicRead));
    }
    // A classic file with a UTF-8 byte order mark (Notepad's) reads as the
    // file after the mark, where the classic program took the mark for a
    // first number of 0.
    PaletteData palette;
    ASSERT_TRUE(read(withText(Bytes{0xEF, 0xBB, 0xBF}, classic), palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::DACPAL);
    EXPECT_TRUE(samePalette(palette, dosPalette()));
}

TEST(Detection, SignaturesAfterAByteOrderMarkInAnyCaseWithAnyLineEnds) {
    const std::string psp = textOf(fixture("psp.pal"));
    const std::string gimp = textOf(fixture("gimp.gpl"));
    // The unchanged GIMP file is read first as the reference. Its variants below must give the
    // same colours and names, whatever their line ends, case or encoding.
    PaletteData gimpPalette;
    ASSERT_TRUE(read(fixture("gimp.gpl"), gimpPalette).ok);
    const Bytes BOM = {0xEF, 0xBB, 0xBF};
    // A changed copy of a known file, with the format and the text encoding that the reader must
    // report. The encoding is kept apart from the format since the same JASC text appears in
    // several encodings.
    struct Case {
        const char* what;
        Bytes file;
        PaletteFormat format;
        TextEncoding encoding;
    };
    // The signatures are replaced by length: "JASC-PAL" has 8 characters and "GIMP Palette" 12,
    // hence substr(8) and substr(12). Everything after the signature stays as the fixture has it,
    // so a failing row points to the signature, the encoding or the line ends.
    const Case TABLE[] = {
        {"JASC, UTF-8 byte order mark", withText(BOM, fixture("psp.pal")), PaletteFormat::JASC, TextEncoding::UTF8_BOM},
        {"JASC, UTF-16 LE", utf16(psp, false), PaletteFormat::JASC, TextEncoding::UTF16LE},
        {"JASC, UTF-16 BE", utf16(psp, true), PaletteFormat::JASC, TextEncoding::UTF16BE},
        {"JASC, CR line ends", bytesOf(replaced(psp, "\r\n", "\r")), PaletteFormat::JASC, TextEncoding::PLAIN},
        {"JASC, LF line ends", bytesOf(replaced(psp, "\r\n", "\n")), PaletteFormat::JASC, TextEncoding::PLAIN},
        {"jasc-pal in lower case", bytesOf("jasc-pal" + psp.substr(8)), PaletteFormat::JASC, TextEncoding::PLAIN},
        {"Jasc-Pal, byte order mark, CR", withText(BOM, bytesOf(replaced("Jasc-Pal" + psp.substr(8), "\r\n", "\r"))),
         PaletteFormat::JASC, TextEncoding::UTF8_BOM},
        {"GIMP, CR line ends", bytesOf(replaced(gimp, "\n", "\r")), PaletteFormat::GPL, TextEncoding::PLAIN},
        {"GIMP, CR LF line ends", bytesOf(replaced(gimp, "\n", "\r\n")), PaletteFormat::GPL, TextEncoding::PLAIN},
        {"gimp palette in lower case, UTF-16", utf16("gimp palette" + gimp.substr(12), false), PaletteFormat::GPL,
         TextEncoding::UTF16LE},
    };
    for (const Case& c : TABLE) {
        SCOPED_TRACE(c.what);
        PaletteData palette;
        const FormatResult result = read(c.file, palette);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(palette.format, c.format);
        EXPECT_EQ(palette.encoding, c.encoding);
        // Each format has its own reference. The JASC file holds the DOS palette times 4, so the
        // rule found must survive the change of encoding, while the GIMP file also has names,
        // which pass through the same decoding.
        if (c.format == PaletteFormat::JASC) {
            EXPECT_TRUE(samePalette(palette, dosPalette()));
            EXPECT_EQ(palette.scale, ScaleRule::TIMES4);
        } else {
            EXPECT_TRUE(samePalette(palette, gimpPalette));
            EXPECT_EQ(palette.name, "Six Colours");
            EXPECT_EQ(palette.colourNames, gimpPalette.colourNames);
        }
    }
}

TEST(Detection, AFormatsSignatureMakesItsErrorsThatFormats) {
    const Bytes BOM = {0xEF, 0xBB, 0xBF};
    const std::pair<Bytes, const char*> TABLE[] = {
        {withText(BOM, bytesOf("JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n4 5\r\n")), "JASC-PAL, line 5: expected three numbers 0..255"},
        {bytesOf("jasc-pal\r0100\r2\r1 2 3\r4 5\r"), "JASC-PAL, line 5: expected three numbers 0..255"},
        {utf16("JASC-PAL\r\n0100\r\n1\r\n1 2\r\n", true), "JASC-PAL, line 4: expected three numbers 0..255"},
        {withText(utf16("JASC-PAL\r\n", false), Bytes{'0'}), "JASC-PAL, byte 22: the file ends inside a UTF-16 character"},
        {bytesOf("GIMP Palette\rName: x\r1 2 3\r4 5\r"), "GIMP palette, line 4: expected three numbers 0..255"},
        {bytesOf("# Palette\n# Mode: RGB\n0 1 2 3\n1 2 3\n"), "Pillow palette, line 4: expected three numbers 0..255"},
        {bytesOf("# Palette\n# Mode: RGB\n300 1 2 3\n"), "Pillow palette, line 3: expected an entry 0..255 and its colour"},
        {withText(BOM, bytesOf("; paint.net Palette File\r\nFF000000\r\nFF12345\r\n")),
         "Paint.NET palette, line 3: expected eight hex digits AARRGGBB, found \"FF12345\""},
        {bytesOf(";Paint.NET palette file\nFF000000 ; black\n"),
         "Paint.NET palette, line 2: expected eight hex digits AARRGGBB, found \"FF000000 ; black\""},
        {bytesOf(manyLines("; paint.net Palette File\r\n; more\r\n", "FF102030\r\n", 97)),
         "Paint.NET palette, line 99: 97 colours, more than the 96 a Paint.NET palette holds"},
    };
    for (const auto& [file, error] : TABLE) {
        SCOPED_TRACE(error);
        PaletteData palette;
        const FormatResult result = read(file, palette);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, error);
        EXPECT_EQ(result.classicError, 0);
    }
}

TEST(PillowFormat, ReadsWhatImagePaletteSaveWrites) {
    PaletteData palette;
    const Bytes pillow = programFixture("pillow.txt");
    const FormatResult result = read(pillow, palette);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(palette.format, PaletteFormat::PILLOW);
    EXPECT_EQ(palette.entries, 256);
    EXPECT_EQ(palette.scale, ScaleRule::TIMES4);
    EXPECT_TRUE(palette.warnings.empty());
    EXPECT_TRUE(samePalette(palette, dosPalette()));
    // Written afresh as Pillow writes it: the same bytes.
    Bytes file;
    std::string error;
    // Written with the rule that was found on reading. Any other rule would change the 8-bit
    // values and the bytes would no longer match.
    ASSERT_TRUE(writePalette(palette, PaletteFormat::PILLOW, palette.scale, file, error));
    EXPECT_EQ(file, pillow);
    // Pillow's own reader also takes "index grey" lines, and an RGBA
    // palette's alpha column; entries in any order, the rest black.
    ASSERT_TRUE(read(bytesOf("# Palette\n# Mode: RGBA\n\n2 4 8 12 255\n0 40\n"), palette).ok);
    // The lines list entries 2 and 0, in that order. The count is the highest index plus one, so
    // entry 1 is counted although no line names it, and it reads as black. The grey line "0 40"
    // gives 10 in all three components, and the 255 at the end of the other line is alpha and not
    // a colour.
    EXPECT_EQ(palette.entries, 3);
    EXPECT_EQ(entryOf(palette, 0), (Colour{10, 10, 10}));
    EXPECT_EQ(entryOf(palette, 1), (Colour{0, 0, 0}));
    EXPECT_EQ(entryOf(palette, 2), (Colour{1, 2, 3}));
}

TEST(PaintNetFormat, ReadsWhatPaintNetWritesAndSaysWhatItCannotHold) {
    const Bytes file = fixture("paintnet.txt");  // a byte order mark, CR LF, 96 colours padded with white
    PaletteData palette;
    ASSERT_TRUE(read(file, palette).ok);
    EXPECT_EQ(palette.encoding, TextEncoding::UTF8_BOM);
    EXPECT_EQ(entryOf(palette, 3), (Colour{48, 11, 63}));  // alpha 80: the DAC has none
    EXPECT_EQ(entryOf(palette, 95), (Colour{63, 63, 63}));
    EXPECT_EQ(palette.warnings, std::vector<std::string>{"only 96 entries; the rest are black"});
    Bytes out;
    std::string error;
    // Writing back starts from the file that was read, so its mark, comments and alpha values
    // survive. writePalette() further down starts afresh from the colours and cannot keep those,
    // which is why that result is checked by reading it and not by its bytes.
    ASSERT_TRUE(writePaletteBack(palette, out, error));
    EXPECT_EQ(out, file);
    // Into its own format afresh: the same colours, read back by content.
    ASSERT_TRUE(writePalette(palette, PaletteFormat::PAINTNET, palette.scale, out, error));
    PaletteData back;
    ASSERT_TRUE(read(out, back).ok);
    EXPECT_EQ(back.format, PaletteFormat::PAINTNET);
    EXPECT_TRUE(samePalette(back, palette));
    // Nothing of it is left out; of a full palette, every entry past the
    // 96th that is not black is named.
    std::string which = "stale";
    EXPECT_EQ(entriesLeftOut(palette, PaletteFormat::PAINTNET, which), 0);
    EXPECT_EQ(which, "");
    const PaletteData dos = dosPalette();
    EXPECT_EQ(entriesLeftOut(dos, PaletteFormat::GPL, which), 0);
    // 160 entries lie past the 96th, and the one black entry among them is not counted as a loss,
    // since a missing entry reads as black anyway. The list in the message breaks into two ranges
    // around 144 for the same reason.
    EXPECT_EQ(entriesLeftOut(dos, PaletteFormat::PAINTNET, which), 159);  // entry 144 is black
    EXPECT_EQ(which, "entries 96-143, 145-255 are left out: a Paint.NET palette holds 96 colours");
    PaletteData sparse;
    // Single entries and a run of two, to show how the message is put together: 120 and 121 join
    // into a range, 100 and 255 stand alone. With one entry left the wording changes from "are" to
    // "is".
    sparse.rgb[100][0] = sparse.rgb[120][1] = sparse.rgb[121][2] = sparse.rgb[255][0] = 1;
    EXPECT_EQ(entriesLeftOut(sparse, PaletteFormat::PAINTNET, which), 4);
    EXPECT_EQ(which, "entries 100, 120-121, 255 are left out: a Paint.NET palette holds 96 colours");
    sparse.rgb[100][0] = sparse.rgb[120][1] = sparse.rgb[121][2] = 0;
    EXPECT_EQ(entriesLeftOut(sparse, PaletteFormat::PAINTNET, which), 1);
    EXPECT_EQ(which, "entry 255 is left out: a Paint.NET palette holds 96 colours");
}

// ---- errors ------------------------------------------------------------------------

Bytes riffPalette(uint16_t version, uint16_t count, size_t dataLength) {
    Bytes bytes = bytesOf("RIFF....PAL data");
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(dataLength >> (8 * i)));
    bytes.push_back(static_cast<uint8_t>(version));
    bytes.push_back(static_cast<uint8_t>(version >> 8));
    bytes.push_back(static_cast<uint8_t>(count));
    bytes.push_back(static_cast<uint8_t>(count >> 8));
    bytes.resize(bytes.size() + 4 * count, 0);
    return bytes;
}

Bytes bmp24() {
    Bytes bmp = fixture("six.bmp");
    // Offset 28 is the low byte of the bits per pixel. The rest of the file still describes an
    // 8-bit picture, so the reader has to refuse on this field.
    bmp[28] = 24;
    return bmp;
}

// Overwrites a chunk's four-letter name in place, so the chunk keeps its length and the ones after
// it keep their offsets. Both names must have four characters. The reader then has to walk over a
// chunk it does not know and find out at the end that none was a CMAP.
Bytes ilbmWithout(const char* chunk, const char* instead) {
    Bytes ilbm = fixture("six.ilbm");
    const std::string text = textOf(ilbm);
    const size_t at = text.find(chunk);
    EXPECT_NE(at, std::string::npos);
    std::memcpy(ilbm.data() + at, instead, 4);
    return ilbm;
}

// The CMAP length is at byte 16, high byte first, and the bytes it declares are really there. 900
// bytes at 3 a colour are 300 colours, so the reader must object to the count and not to a short
// file.
Bytes ilbmWithCmapOf(uint32_t length) {
    Bytes ilbm = bytesOf("FORM....ILBMCMAP");
    for (int i = 3; i >= 0; --i) ilbm.push_back(static_cast<uint8_t>(length >> (8 * i)));
    ilbm.resize(ilbm.size() + length, 0);
    return ilbm;
}

// A file that detection recognises but cannot read, with the full message expected, the name of
// the format included.
struct ErrorCase {
    const char* what;
    Bytes file;
    const char* error;
};

TEST(FormatErrors, SayWhereAndWhat) {
    const Bytes png = fixture("six.png");
    const Bytes pcx = fixture("six.pcx");
    // The offsets can be worked out from the layouts. The PNG's PLTE starts at 33, its 18 bytes of
    // data at 41 and its CRC ends at 63, where the damage is reported. The BSAVE palette starts at
    // 64007, so changing 64017 spoils palette byte 10, and 700 bytes of it end at 64707. 16 RIFF
    // colours need 4 + 16 * 4 = 68 bytes. A lone 0x1A after the pixels moves the reported end on
    // by one.
    const ErrorCase TABLE[] = {
        {"jasc short line",
         bytesOf("JASC-PAL\r\n0100\r\n6\r\n0 0 0\r\n1 2 3\r\n4 5 6\r\n255 128\r\n1 1 1\r\n2 2 2\r\n"),
         "JASC-PAL, line 7: expected three numbers 0..255"},
        {"jasc value 256", bytesOf("JASC-PAL\n0100\n2\n0 0 0\n0 256 0\n"), "JASC-PAL, line 5: expected three numbers 0..255"},
        {"jasc letters", bytesOf("JASC-PAL\n0100\n1\n0 0 0x\n"), "JASC-PAL, line 4: expected three numbers 0..255"},
        {"jasc five columns", bytesOf("JASC-PAL\n0100\n1\n0 0 0 0 0\n"), "JASC-PAL, line 4: expected three numbers 0..255"},
        {"jasc version", bytesOf("JASC-PAL\r\n0200\r\n1\r\n0 0 0\r\n"),
         "JASC-PAL, line 2: expected version \"0100\", found \"0200\""},
        {"jasc count", bytesOf("JASC-PAL\n0100\nmany\n"), "JASC-PAL, line 3: expected the number of colours, found \"many\""},
        {"jasc too many", bytesOf("JASC-PAL\n0100\n300\n"), "JASC-PAL, line 3: 300 colours, more than the 256 a palette holds"},
        {"jasc ends early", bytesOf("JASC-PAL\n0100\n4\n0 0 0\n1 1 1\n"),
         "JASC-PAL, line 6: the file ends after 2 of the 4 colours on line 3"},
        {"jasc extra colour", bytesOf("JASC-PAL\n0100\n1\n0 0 0\n\n1 1 1\n"), "JASC-PAL, line 6: more colours than the 1 on line 3"},
        {"gpl two numbers", bytesOf("GIMP Palette\nName: x\n#\n0 0 0\tBlack\n12 34\n"),
         "GIMP palette, line 5: expected three numbers 0..255"},
        {"hex too many", bytesOf(manyLines("", "#102030\n", 257)),
         "hex list, line 257: 257 colours, more than the 256 a palette holds"},
        {"riff version", riffPalette(0x0200, 16, 68), "RIFF palette, byte 20: version 0x0200, expected 0x0300"},
        {"riff too many", riffPalette(0x0300, 300, 1204), "RIFF palette, byte 22: 300 colours, more than the 256 a palette holds"},
        {"riff count beyond chunk", riffPalette(0x0300, 16, 20), "RIFF palette, byte 22: 16 colours need 68 bytes, the data chunk holds 20"},
        {"riff cut short", riffPalette(0x0300, 16, 1028),
         "RIFF palette, byte 16: the data chunk of 1028 bytes runs past the end of the file"},
        {"riff no data", literal("RIFF....PAL fact\x04\0\0\0abcd"), "RIFF palette, byte 24: no data chunk in the RIFF palette"},
        {"png cut in PLTE", prefix(png, 50), "PNG, byte 33: the \"PLTE\" chunk of 18 bytes runs past the end of the file"},
        {"png damaged PLTE", withByte(png, 45, 0x77), "PNG, byte 63: PLTE: CRC error"},
        {"pcx no palette mark", withByte(pcx, pcx.size() - 769, 0),
         "PCX, byte 144: 0x00, expected 0x0C before the 256-colour palette at the end"},
        {"pcx 4 bits in 2 planes", withByte(withByte(pcx, 3, 4), 65, 2),
         "PCX, byte 3: 4 bits per pixel in 2 planes; a PCX palette is of 1 bit in 1 to 4 planes, 2 or 4 bits packed, or 8 bits"},
        {"pcx true colour", withByte(pcx, 65, 3), "PCX, byte 65: 3 planes of 8 bits: a true-colour PCX has no palette"},
        {"bmp 24 bits", bmp24(), "BMP, byte 28: 24 bits per pixel; only BMPs of 8 bits or fewer have a colour table"},
        {"bmp table cut", prefix(fixture("six.bmp"), 300),
         "BMP, byte 54: the colour table of 256 entries runs past the end of the file"},
        {"ilbm no CMAP", ilbmWithout("CMAP", "XMAP"), "IFF, byte 108: no CMAP chunk in the IFF picture"},
        {"ilbm too many", ilbmWithCmapOf(900), "IFF, byte 16: 300 colours, more than the 256 a palette holds"},
        {"bsave without a palette", bsaveOf(64000, 0), "BSAVE, byte 64007: the screen's pixels alone, with no palette after them"},
        {"bsave, 0x1A, no palette", withByte(bsaveOf(64000, 1), 64007, 0x1A),
         "BSAVE, byte 64008: the screen's pixels alone, with no palette after them"},
        {"bsave palette above 63", withByte(bsaveOf(64768, 768), 64017, 64),
         "BSAVE, byte 64017: 0x40 is more than 63, the largest 6-bit value"},
        {"bsave palette cut", bsaveOf(64768, 700), "BSAVE, byte 64707: the file ends at palette byte 700 of 768"},
    };
    for (const ErrorCase& c : TABLE) {
        SCOPED_TRACE(c.what);
        PaletteData palette;
        const FormatResult result = read(c.file, palette);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.classicError, 0);
    }
}

// With the format named by the caller, the message starts at the place and leaves out the format's
// name that detection puts in front.
TEST(FormatErrors, ReadingAsANamedFormat) {
    Bytes vga = fixture("dos.vga");
    vga[5] = 64;
    const std::tuple<PaletteFormat, Bytes, const char*> TABLE[] = {
        {PaletteFormat::VGA, vga, "byte 5: 0x40 is more than 63, the largest 6-bit value"},
        {PaletteFormat::VGA, Bytes(767), "byte 767: the file ends before the 768 bytes of a raw VGA palette"},
        {PaletteFormat::ACT, Bytes(770), "byte 768: 770 bytes; an ACT palette is 768 bytes, or 772 with a count"},
        {PaletteFormat::HEX, bytesOf("102030\n12345\n"), "line 2: expected six hex digits RRGGBB, found \"12345\""},
        {PaletteFormat::HEX, bytesOf("\n\n"), "line 3: no colours in the file"},
        {PaletteFormat::PAINTNET, bytesOf("; paint.net Palette File\r\n; none yet\r\n"), "line 3: no colours in the file"},
        {PaletteFormat::PAINTNET, bytesOf("FF000000\n#FF000000\n"),
         "line 2: expected eight hex digits AARRGGBB, found \"#FF000000\""},
        {PaletteFormat::JASC, fixture("gimp.gpl"), "line 1: expected \"JASC-PAL\", found \"GIMP Palette\""},
        {PaletteFormat::PNG, fixture("six.bmp"), "byte 0: expected the PNG signature"},
        {PaletteFormat::BMP, fixture("six.pcx"), "byte 0: expected \"BM\", found \"\\x0A\\x05\""},
    };
    for (const auto& [format, file, error] : TABLE) {
        SCOPED_TRACE(error);
        PaletteData palette;
        const FormatResult result = readAs(format, file, palette);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, error);
    }
}

// ---- PNG ------------------------------------------------------------------------------

void appendToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A 1 x 1 picture drawn by libpng itself: indexed with this palette, or
// RGB when the palette is empty.
Bytes pngPicture(const std::vector<Colour>& palette, int significantBits) {
    // Built with libpng and not with dacpal's own writer, so the reader is tested on a picture
    // from another source, and with an sBIT value or a lack of palette that dacpal would not
    // write.
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendToVector, nullptr);
    const bool indexed = !palette.empty();
    // The header has to be set before the palette, since libpng checks a PLTE against the colour
    // type, and everything must be set before png_write_info() writes the chunks that come before
    // the pixels.
    png_set_IHDR(png, info, 1, 1, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    for (const Colour& c : palette) colours.push_back(png_color{c[0], c[1], c[2]});
    if (indexed) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    // 0 stands for no sBIT chunk. That is different from 8, which says outright that each
    // component has eight meaningful bits.
    if (significantBits > 0) {
        png_color_8 bits{};
        bits.red = bits.green = bits.blue = static_cast<png_byte>(significantBits);
        png_set_sBIT(png, info, &bits);
    }
    png_write_info(png, info);
    // Three bytes serve both kinds: an RGB row of one pixel takes all three, an indexed one takes
    // the first, which is index 0 and so valid in any palette that is not empty.
    png_byte row[3] = {0, 0, 0};
    png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- declared lengths ---------------------------------------------------------------------
// A length or count a file declares is held to the bytes it has before
// anything is allocated for it.  Each file is read in a child whose
// allocations are capped far above what a palette needs: one a declared
// length asked for ends the child, and the parent sees it die.

#if defined(__SANITIZE_ADDRESS__)
#define DACPAL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DACPAL_ASAN 1
#endif
#endif

// 64 MiB for one request. A palette needs a tiny fraction of that, and the lengths declared in the
// tests below are near 2 or 4 GiB, so the two cannot be confused.
constexpr size_t ALLOCATION_CAP = 64u << 20;
// An exit status of its own: errorReadInChild() uses 0 when the message was sent and 1 when it was
// not, and the parent has to tell a refused allocation from both.
constexpr int ALLOCATION_REFUSED = 3;

#ifdef DACPAL_ASAN
}  // namespace
// AddressSanitizer's allocator keeps the cap: a larger request aborts.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=64:allocator_may_return_null=0"; }
namespace {
// Nothing to switch on here: the sanitizer's option holds for the whole process from the start,
// the parent included.
void capAllocations() {}
#else
// False in the test program and set in the child after the fork, so the cap does not touch the
// other tests. It is read inside malloc, which may run on any thread and before main, and an
// atomic with a constant initial value suits both.
std::atomic<bool> allocationsCapped{false};
void capAllocations() {
    allocationsCapped = true;
    // The whole child stays small too, as a fuzzer's memory limit would keep it.
    const rlimit limit{256u << 20, 256u << 20};
    setrlimit(RLIMIT_AS, &limit);
}
}  // namespace
// Every malloc of the test program, libpng's among them, comes here.
extern "C" void* __libc_malloc(size_t size);
// Stands outside the unnamed namespace, which is closed and reopened around it, because a function
// in there would have internal linkage and could not take the C library's place. __libc_malloc is
// glibc's own entry and does the real work. _exit ends the child at once, where a null result
// could be handled by the caller and go unnoticed.
extern "C" void* malloc(size_t size) {
    if (size > ALLOCATION_CAP && allocationsCapped) _exit(ALLOCATION_REFUSED);
    return __libc_malloc(size);
}
namespace {
#endif

// The reader's error, read in a child with allocations capped; how the child
// ended in status.
std::string errorReadInChild(PaletteFormat format, bool detect, const Bytes& file, int& status) {
    // The child inherits both ends and can hand a string back through them, which an exit status
    // cannot. status is written only by waitpid() at the end, so the caller gives it a starting
    // value.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        // The cap goes on after the fork and before the palette and the reader are used, so
        // whatever the reading allocates is under it.
        close(pipeEnds[0]);
        capAllocations();
        PaletteData palette;
        const FormatResult result = detect ? read(file, palette) : readAs(format, file, palette);
        // Success is reported as a word of its own, so a file that is wrongly accepted shows up as
        // a difference from the expected error.
        const std::string said = result.ok ? "read" : result.error;
        const bool sent = write(pipeEnds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        // _exit and not exit: the child is a copy of the test program, and a normal exit would run
        // its clean-up and print buffered output a second time.
        _exit(sent ? 0 : 1);
    }
    // The parent must close its copy of the write end. While any copy is open, the read loop below
    // would wait and never see the end of the data.
    close(pipeEnds[1]);
    std::string said;
    char buffer[256];
    // The pipe is emptied before the child is waited for, so a child with much to say cannot block
    // on a full pipe while the parent waits for it. If the child dies early, the loop ends with
    // whatever was sent, perhaps nothing, and the status tells why.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    waitpid(child, &status, 0);
    return said;
}

// For the lengths of PNG and IFF chunks and the last four bytes of an ACT. RIFF and BMP use the
// little-endian twin below.
Bytes bigEndianWord(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

Bytes littleEndianWord(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The signature and the IHDR of a 1 x 1 indexed picture (33 bytes), then the
// header of a chunk declaring this length: 41 bytes.
Bytes pngDeclaring(uint32_t length, const char* type) {
    // 33 is the 8-byte signature and an IHDR chunk of 4 + 4 + 13 + 4 bytes. The declared chunk has
    // neither data nor CRC, so the file ends right where its data should begin.
    const Bytes picture = pngPicture({{1, 2, 3}}, 0);
    return joined({prefix(picture, 33), bigEndianWord(length), bytesOf(type)});
}

// six.png with its IDAT chunk's length replaced.
Bytes pngWithIdatLength(uint32_t length) {
    Bytes png = fixture("six.png");
    // The length of a PNG chunk stands in the four bytes before its type, hence the - 4. The CRC
    // covers the type and the data but not the length, so the change leaves it as it was. The PLTE
    // before this chunk stays good, and the reader must still refuse the file.
    const size_t at = textOf(png).find("IDAT");
    EXPECT_NE(at, std::string::npos);
    const Bytes word = bigEndianWord(length);
    std::copy(word.begin(), word.end(), png.begin() + static_cast<long>(at) - 4);
    return png;
}

struct DeclaredLengthCase {
    const char* what;
    // Used only when detect is false. Rows that detect still name the format they are about.
    PaletteFormat format;
    bool detect;  // read as readPalette does, else as format
    Bytes file;
    // A std::string and not a literal, because the IDAT row computes its offset from the fixture.
    std::string error;
};

TEST(DeclaredLengths, AreHeldToTheBytesLeftBeforeAnyAllocation) {
    // A table of 768 zeros, then a count of 0xFFFF and a transparent index of 0, 772 bytes in all.
    const Bytes act = joined({Bytes(768, 0), bigEndianWord(0xFFFF0000)});
    // In two of the rows the huge chunk is not the one wanted and has to be passed over. Added in
    // 32 bits, 12 + 8 + 4294967295 would wrap to 19 and send the reader backwards; the expected
    // error is that the wanted chunk was not found. In the BMP row, bytes 46 to 49 are the number
    // of colours used, low byte first, and all four are 0xFF.
    const DeclaredLengthCase TABLE[] = {
        {"png text chunk of 2^31-1 bytes in a 41-byte file", PaletteFormat::PNG, true,
         pngDeclaring(0x7FFFFFFF, "tEXt"), "PNG, byte 33: the \"tEXt\" chunk of 2147483647 bytes runs past the end of the file"},
        {"png compressed text of 2^31-1 bytes", PaletteFormat::PNG, true, pngDeclaring(0x7FFFFFFF, "zTXt"),
         "PNG, byte 33: the \"zTXt\" chunk of 2147483647 bytes runs past the end of the file"},
        {"png unknown chunk of 2^31-1 bytes", PaletteFormat::PNG, true, pngDeclaring(0x7FFFFFFF, "abCd"),
         "PNG, byte 33: the \"abCd\" chunk of 2147483647 bytes runs past the end of the file"},
        {"png PLTE of 2^31-1 bytes", PaletteFormat::PNG, true, pngDeclaring(0x7FFFFFFF, "PLTE"),
         "PNG, byte 33: the \"PLTE\" chunk of 2147483647 bytes runs past the end of the file"},
        {"png length above 2^31-1", PaletteFormat::PNG, true, pngDeclaring(0xFFFFFFFF, "tEXt"),
         "PNG, byte 33: a chunk length of 4294967295, more than the 2147483647 PNG allows"},
        {"png IDAT past the end after a good PLTE", PaletteFormat::PNG, true, pngWithIdatLength(0x7FFFFF00),
         "PNG, byte " + std::to_string(textOf(fixture("six.png")).find("IDAT") - 4) +
             ": the \"IDAT\" chunk of 2147483392 bytes runs past the end of the file"},
        {"riff data chunk of 4 GiB", PaletteFormat::RIFF, true,
         joined({bytesOf("RIFF"), littleEndianWord(0xFFFFFFFF), bytesOf("PAL data"), littleEndianWord(0xFFFFFFFF),
                 Bytes{0x00, 0x03, 0x00, 0x01}}),
         "RIFF palette, byte 16: the data chunk of 4294967295 bytes runs past the end of the file"},
        {"riff other chunk of 4 GiB", PaletteFormat::RIFF, true,
         joined({bytesOf("RIFF"), littleEndianWord(0xFFFFFFFF), bytesOf("PAL fact"), littleEndianWord(0xFFFFFFFF),
                 Bytes(8, 0)}),
         "RIFF palette, byte 12: no data chunk in the RIFF palette"},
        {"ilbm CMAP of 4 GiB", PaletteFormat::ILBM, true,
         joined({bytesOf("FORM"), bigEndianWord(0xFFFFFFFF), bytesOf("ILBMCMAP"), bigEndianWord(0xFFFFFFFF),
                 Bytes(6, 0)}),
         "IFF, byte 16: the CMAP chunk of 4294967295 bytes runs past the end of the file"},
        {"ilbm other chunk of 4 GiB", PaletteFormat::ILBM, true,
         joined({bytesOf("FORM"), bigEndianWord(0xFFFFFFFF), bytesOf("PBM BMHD"), bigEndianWord(0xFFFFFFFF),
                 Bytes(6, 0)}),
         "IFF, byte 12: no CMAP chunk in the IFF picture"},
        {"bmp header of 4 GiB", PaletteFormat::BMP, false,
         joined({bytesOf("BM"), Bytes(12, 0), littleEndianWord(0xFFFFFFFF), Bytes(40, 0)}),
         "byte 14: a DIB header of 4294967295 bytes, expected 12 or 40..124"},
        {"bmp 4 billion colours used", PaletteFormat::BMP, true,
         withByte(withByte(withByte(withByte(fixture("six.bmp"), 46, 0xFF), 47, 0xFF), 48, 0xFF), 49, 0xFF),
         "BMP, byte 46: 4294967295 colours, more than the 256 a palette holds"},
        {"act count of 65535", PaletteFormat::ACT, false, act,
         "byte 768: 65535 colours, more than the 256 a palette holds"},
        {"jasc count of 999999999", PaletteFormat::JASC, true, bytesOf("JASC-PAL\n0100\n999999999\n0 0 0\n"),
         "JASC-PAL, line 3: 999999999 colours, more than the 256 a palette holds"},
    };
    for (const DeclaredLengthCase& c : TABLE) {
        SCOPED_TRACE(c.what);
        int status = 0;
        const std::string error = errorReadInChild(c.format, c.detect, c.file, status);
        // The exit status has a meaning only for a child that ended by itself, so death by a
        // signal is reported first and the row is left. The loop goes on with the next row, as
        // each has a child of its own.
        if (!WIFEXITED(status)) {
            ADD_FAILURE() << "the reader died of signal " << WTERMSIG(status);
            continue;
        }
        EXPECT_NE(WEXITSTATUS(status), ALLOCATION_REFUSED) << "the reader asked for more than 64 MiB at once";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the reading child failed; under AddressSanitizer an allocation of "
                                              "more than 64 MiB ends it so";
        EXPECT_EQ(error, c.error);
    }
}

TEST(PngFormat, OnlyIndexedPicturesHaveAPalette) {
    PaletteData palette;
    const FormatResult result = read(pngPicture({}, 0), palette);
    EXPECT_FALSE(result.ok);
    // Byte 25 is the colour type: 8 bytes of signature, 8 of chunk header, 4 each of width and
    // height, and 1 of bit depth come before it.
    EXPECT_EQ(result.error, "PNG, byte 25: colour type 2, expected 3 (indexed colour): a true-colour PNG, without a "
                            "palette; dacpal-convert --remap PALETTE PICTURE OUTPUT fits it to one");
}

TEST(PngFormat, SixSignificantBitsAreShiftedNotRounded) {
    // 7 and 11 are no rule's value (they are 1 and 2 with the low bits set).
    // With sBIT 6 they are 1 and 2; without, they round to 2 and 3.
    const std::vector<Colour> colours = {{7, 11, 0}};
    PaletteData palette;
    // With six significant bits the low two are dropped: 7 >> 2 is 1 and 11 >> 2 is 2. Both lose
    // something, so both count as rounded, while the 0 is exact.
    ASSERT_TRUE(read(pngPicture(colours, 6), palette).ok);
    EXPECT_EQ(entryOf(palette, 0), (Colour{1, 2, 0}));
    EXPECT_EQ(palette.roundedComponents, 2);
    EXPECT_NE(palette.warnings.at(0).find("low 2 bits were dropped"), std::string::npos);
    // Eight significant bits give no reason to shift, so the usual rounding applies: 7 * 63 / 255
    // is 1.7 and 11 * 63 / 255 is 2.7.
    ASSERT_TRUE(read(pngPicture(colours, 8), palette).ok);
    EXPECT_EQ(entryOf(palette, 0), (Colour{2, 3, 0}));
    EXPECT_EQ(palette.roundedComponents, 2);
}

// libpng's input callback. The io pointer is a pair of the file and the position in it, which is
// moved on here, so the pair must live as long as the read struct. A request past the end of the
// file is recorded as a failure and nothing is copied.
void readFromVector(png_structp png, png_bytep data, size_t length) {
    auto* source = static_cast<std::pair<const Bytes*, size_t>*>(png_get_io_ptr(png));
    ASSERT_LE(source->second + length, source->first->size());
    std::memcpy(data, source->first->data() + source->second, length);
    source->second += length;
}

TEST(PngFormat, WritesA16By16GridOfSwatches) {
    PaletteData palette = dosPalette();
    Bytes file;
    std::string error;
    // TIMES4 is chosen because its values are easy to tell from the others: 63 must come out as
    // 252 and not 255, so a writer that ignored the rule would fail below.
    ASSERT_TRUE(writePalette(palette, PaletteFormat::PNG, ScaleRule::TIMES4, file, error)) << error;

    // Read back with libpng itself and not with dacpal's reader, which says nothing about picture
    // size, sBIT or pixels.
    std::pair<const Bytes*, size_t> source{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &source, readFromVector);
    png_read_info(png, info);
    EXPECT_EQ(png_get_image_width(png, info), 256u);
    EXPECT_EQ(png_get_image_height(png, info), 256u);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    png_color_8p bits = nullptr;
    // libpng returns 0 when the chunk is absent and leaves the pointer alone. The value 6 is what
    // lets a reader know that the low two bits carry nothing.
    ASSERT_NE(png_get_sBIT(png, info, &bits), 0u);
    EXPECT_EQ(bits->red, 6);
    EXPECT_EQ(bits->green, 6);
    EXPECT_EQ(bits->blue, 6);
    png_colorp colours = nullptr;
    int count = 0;
    ASSERT_NE(png_get_PLTE(png, info, &colours, &count), 0u);
    ASSERT_EQ(count, 256);
    EXPECT_EQ(colours[1].blue, 168);  // 42 times 4
    EXPECT_EQ(colours[15].red, 252);
    int wrongPixels = 0;
    std::vector<png_byte> row(256);
    for (int y = 0; y < 256; ++y) {
        png_read_row(png, row.data(), nullptr);
        // Each swatch is 16 pixels square and shows its own entry, row by row. The pixel at x =
        // 40, y = 100 is in row 6 and column 2, so index 98. Mismatches are summed so that a wrong
        // picture gives one failure and not 65,536.
        for (int x = 0; x < 256; ++x) wrongPixels += row[x] != (y / 16) * 16 + x / 16;
    }
    EXPECT_EQ(wrongPixels, 0);
    // Comes last because bits and colours point into the info struct that it frees.
    png_destroy_read_struct(&png, &info, nullptr);
}

// ---- the other writers ------------------------------------------------------------------

TEST(Writers, RiffLayout) {
    PaletteData palette;
    palette.rgb[0][0] = 63;
    palette.rgb[255][2] = 1;
    Bytes file;
    std::string error;
    ASSERT_TRUE(writePalette(palette, PaletteFormat::RIFF, ScaleRule::ROUND, file, error));
    // A header of 24 bytes and 256 entries of 4. The lengths in it follow from that: 0x0410 is
    // 1040, the file without its first 8 bytes, and 0x0404 is 1028, the entries with the version
    // and the count before them. The last four bytes of HEADER are already entry 0.
    ASSERT_EQ(file.size(), 1048u);
    const Bytes HEADER = {'R', 'I', 'F', 'F', 0x10, 0x04, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a',
                          0x04, 0x04, 0, 0, 0x00, 0x03, 0x00, 0x01, 255, 0, 0, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 28), HEADER);
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0, 0, 4, 0}));
}

TEST(Writers, TextFormatsLineByLine) {
    PaletteData palette;
    palette.rgb[0][0] = 11;
    palette.rgb[0][1] = 48;
    palette.rgb[0][2] = 63;
    // Each row has the start of the file and its full size, which pins the remaining lines without
    // spelling them out. 11, 48 and 63 are chosen because the rules disagree on them: round gives
    // 45 194 255, replicate 44 195 255 and times4 44 192 252. The sizes add the header, the
    // coloured line and the repeated black lines, so 21 + 12 + 255 * 7 for JASC.
    const std::tuple<PaletteFormat, ScaleRule, std::string, size_t> TABLE[] = {
        {PaletteFormat::JASC, ScaleRule::ROUND, "JASC-PAL\r\n0100\r\n256\r\n45 194 255\r\n0 0 0\r\n", 21 + 12 + 255 * 7},
        {PaletteFormat::JASC, ScaleRule::REPLICATE, "JASC-PAL\r\n0100\r\n256\r\n44 195 255\r\n", 21 + 12 + 255 * 7},
        {PaletteFormat::HEX, ScaleRule::TIMES4, "2cc0fc\n000000\n", 256 * 7},
        // Paint.NET's own: a byte order mark, CR LF, comments, 96 opaque colours.
        {PaletteFormat::PAINTNET, ScaleRule::TIMES4,
         "\xEF\xBB\xBF; paint.net Palette File\r\n; 96 colours of a VGA palette, written by dacpal as AARRGGBB (the DAC "
         "has no alpha)\r\nFF2CC0FC\r\nFF000000\r\n",
         3 + 26 + 85 + 96 * 10},
        // GIMP's "Untitled" for a colour without a name.
        {PaletteFormat::GPL, ScaleRule::ROUND, "GIMP Palette\nColumns: 16\n#\n 45 194 255\tUntitled\n  0   0   0\tUntitled\n",
         27 + 256 * 21},
    };
    for (const auto& [format, rule, start, size] : TABLE) {
        SCOPED_TRACE(start);
        Bytes file;
        std::string error;
        ASSERT_TRUE(writePalette(palette, format, rule, file, error));
        EXPECT_EQ(textOf(file).substr(0, start.size()), start);
        EXPECT_EQ(file.size(), size);
    }
}

TEST(Writers, GimpNamesAreKept) {
    PaletteData palette;
    ASSERT_TRUE(read(fixture("gimp.gpl"), palette).ok);
    EXPECT_EQ(palette.name, "Six Colours");
    // The fifth name is empty on reading: the reader reports what the file says and does not put
    // in GIMP's default. The writer does that, as the expected text below shows.
    EXPECT_EQ(palette.colourNames,
              (std::vector<std::string>{"Black", "White", "Leaf green", "Untitled", "", "Pink"}));
    Bytes file;
    std::string error;
    ASSERT_TRUE(writePalette(palette, PaletteFormat::GPL, palette.scale, file, error));
    const std::string text = textOf(file);
    const std::string EXPECTED =
              "GIMP Palette\nName: Six Colours\nColumns: 16\n#\n"
              "  0   0   0\tBlack\n255 255 255\tWhite\n 85 170  45\tLeaf green\n194  45 255\tUntitled\n"
              "130  65   4\tUntitled\n251 125 210\tPink\n  0   0   0\tUntitled\n";
    EXPECT_EQ(text.substr(0, EXPECTED.size()), EXPECTED);
    // EXPECTED already has the six colours and the first black line, so 249 of the 256 lines
    // remain, each of 11 characters for the numbers, a tab, "Untitled" and LF.
    EXPECT_EQ(text.size(), EXPECTED.size() + 249 * 21);
    PaletteData back;
    ASSERT_TRUE(read(file, back).ok);
    EXPECT_EQ(back.name, palette.name);
    // The file written has a line for each entry, so names come back for all of them, where the
    // first file gave six.
    EXPECT_EQ(back.colourNames.size(), 256u);
    // The nameless colour comes back with the name it was written with.
    EXPECT_EQ(std::vector<std::string>(back.colourNames.begin(), back.colourNames.begin() + 6),
              (std::vector<std::string>{"Black", "White", "Leaf green", "Untitled", "Untitled", "Pink"}));
    EXPECT_TRUE(samePalette(back, palette));
}

TEST(Writers, NamesCannotBreakLines) {
    PaletteData palette;
    // Text as a caller might set it, not as a file could hold it. Written as it is, "lines" would
    // become a line of its own in the header and "b" one among the colours. Each CR or LF is
    // turned into one blank, which is why "a\r\nb" comes back with two.
    palette.name = "two\nlines";
    palette.colourNames = {"a\r\nb"};
    Bytes file;
    std::string error;
    ASSERT_TRUE(writePalette(palette, PaletteFormat::GPL, ScaleRule::ROUND, file, error));
    PaletteData back;
    ASSERT_TRUE(read(file, back).ok);
    EXPECT_EQ(back.name, "two lines");
    EXPECT_EQ(back.colourNames.at(0), "a  b");
    EXPECT_EQ(back.entries, 256);
}

TEST(Writers, AnEightBitFileMadeFromSixBitsComesBackByteForByte) {
    // Paint Shop Pro's file holds 6-bit values times 4; saving it again with
    // the rule found gives the same file, not round's values.
    const Bytes psp = fixture("psp.pal");
    PaletteData palette;
    ASSERT_TRUE(read(psp, palette).ok);
    // ASSERT because the comparison below has a meaning only with this rule: 63 was stored as 252,
    // and round would write it as 255.
    ASSERT_EQ(palette.scale, ScaleRule::TIMES4);
    Bytes file;
    std::string error;
    ASSERT_TRUE(writePalette(palette, PaletteFormat::JASC, palette.scale, file, error));
    EXPECT_EQ(file, psp);
}

TEST(Writers, RefuseImagesAndComponentsAbove63) {
    PaletteData palette;
    // Starts with bytes in it so that the first refusal shows that the output is cleared and not
    // left with older contents.
    Bytes file = {1, 2, 3};
    std::string error;
    for (PaletteFormat image : {PaletteFormat::PCX, PaletteFormat::BMP, PaletteFormat::ILBM, PaletteFormat::GIF}) {
        EXPECT_FALSE(writePalette(palette, image, ScaleRule::ROUND, file, error));
        EXPECT_TRUE(file.empty());
        EXPECT_NE(error.find("not written"), std::string::npos) << error;
    }
    // One above the largest 6-bit value. The refusal applies even to the format that writes plain
    // decimal numbers, and the message names the entry, not the position in the file.
    palette.rgb[5][1] = 64;
    EXPECT_FALSE(writePalette(palette, PaletteFormat::DACPAL, ScaleRule::ROUND, file, error));
    EXPECT_EQ(error, "entry 5: component 64 is more than 63");
}

// ---- writing a file back ------------------------------------------------------------------

// The bytes a save writes for this file after the edits: entry -> 6-bit colour.
Bytes writtenBack(const Bytes& file, const std::vector<std::pair<int, Colour>>& edits) {
    PaletteData palette;
    const FormatResult result = read(file, palette);
    EXPECT_TRUE(result.ok) << result.error;
    for (const auto& [entry, colour] : edits) std::memcpy(palette.rgb[entry], colour.data(), 3);
    Bytes out;
    std::string error;
    EXPECT_TRUE(writePaletteBack(palette, out, error)) << error;
    return out;
}

// Texts before and after a save. The edits are in 6-bit values, so the numbers in written depend
// on the rule that file is read with.
struct WriteBackCase {
    const char* what;
    std::string file;
    std::vector<std::pair<int, Colour>> edits;
    std::string written;
};

TEST(WriteBack, AnEditedLineKeepsItsShape) {
    const std::string GPL = "GIMP Palette\nName: x\nColumns: 4\n# the greys\n  0   0   0\tBlack\n255 255 255\tWhite\n";
    // The rule comes from the whole file: the 255 in the first rows excludes times4, so round is
    // used and 10 becomes 40 and 63 becomes 255. Around the numbers the line keeps its own
    // padding, tabs, alpha, "#" or comment. Where the old digits do not show upper or lower case,
    // as in 000000, the other lines decide.
    const WriteBackCase TABLE[] = {
        {"GIMP's columns", GPL, {{1, {0, 10, 63}}},
         "GIMP Palette\nName: x\nColumns: 4\n# the greys\n  0   0   0\tBlack\n  0  40 255\tWhite\n"},
        {"a wider number in GIMP's columns", GPL, {{0, {63, 10, 1}}},
         "GIMP Palette\nName: x\nColumns: 4\n# the greys\n255  40   4\tBlack\n255 255 255\tWhite\n"},
        {"a GIMP line without a name gets GIMP's own", "GIMP Palette\n0\t0\t0\n1 1 1  \n", {{0, {1, 2, 3}}, {1, {2, 2, 2}}},
         "GIMP Palette\n4\t8\t12\tUntitled\n8 8 8\tUntitled\n"},
        {"JASC's alpha column", "JASC-PAL\r\n0100\r\n2\r\n0 0 0 255\r\n255 255 255 128\r\n", {{1, {1, 2, 3}}},
         "JASC-PAL\r\n0100\r\n2\r\n0 0 0 255\r\n4 8 12 128\r\n"},
        {"a hex list in capitals with #", "#000000\n#FFFFFF\n", {{1, {63, 10, 0}}}, "#000000\n#FF2800\n"},
        {"a hex list in small letters, blanks around", "  000000 \r\nabcdef\r\n", {{0, {63, 10, 0}}},
         "  ff2800 \r\nabcdef\r\n"},
        {"a hex line of digits takes the file's letters", "0A0B0C\n000000\n", {{1, {63, 63, 63}}}, "0A0B0C\nFFFFFF\n"},
        {"Pillow's grey line takes three numbers for a colour", "# Palette\n# Mode: RGB\n0 0\n1 4 4 4\n",
         {{0, {1, 2, 3}}, {1, {2, 2, 2}}}, "# Palette\n# Mode: RGB\n0 4 8 12\n1 8 8 8\n"},
        {"Pillow's grey line stays one for a grey", "# Palette\n# Mode: RGB\n0 0\n", {{0, {2, 2, 2}}},
         "# Palette\n# Mode: RGB\n0 8\n"},
        {"Paint.NET's alpha and comments stay", "; paint.net Palette File\r\n; mine\r\n80FFFFFF\r\n; end\r\nff000000\r\n",
         {{0, {63, 10, 0}}, {1, {0, 0, 63}}}, "; paint.net Palette File\r\n; mine\r\n80FF2800\r\n; end\r\nff0000ff\r\n"},
    };
    for (const WriteBackCase& c : TABLE) {
        SCOPED_TRACE(c.what);
        // Each row is first saved without edits and must give back its own bytes. Otherwise a
        // failure after the edits could not be told from a writer that reshapes lines it should
        // leave alone.
        EXPECT_EQ(textOf(writtenBack(bytesOf(c.file), {})), c.file);
        EXPECT_EQ(textOf(writtenBack(bytesOf(c.file), c.edits)), c.written);
    }
}

TEST(WriteBack, EntriesPastTheFileOnlyWhereTheyAreNotBlack) {
    // In formats where a line's position is its entry number, a colour at entry 3 needs lines for
    // the black entries before it too. Pillow's lines carry the number, so there one line is
    // enough. Black past the end adds nothing, because a missing entry reads as black anyway, and
    // the last Paint.NET row shows that entries it has no room for do not appear in the file.
    const WriteBackCase TABLE[] = {
        {"GIMP: after the last colour, each line named", "GIMP Palette\n  0   0   0\tBlack\n# end\n", {{3, {63, 0, 1}}},
         "GIMP Palette\n  0   0   0\tBlack\n  0   0   0\tUntitled\n  0   0   0\tUntitled\n255   0   4\tUntitled\n# end\n"},
        {"GIMP of no colours", "GIMP Palette\nName: empty\n", {{0, {1, 1, 1}}},
         "GIMP Palette\nName: empty\n  4   4   4\tUntitled\n"},
        {"JASC: the count follows", "JASC-PAL\r\n0100\r\n1\r\n0 0 0\r\n", {{2, {1, 1, 1}}},
         "JASC-PAL\r\n0100\r\n3\r\n0 0 0\r\n0 0 0\r\n4 4 4\r\n"},
        {"JASC with alpha, CR line ends", "JASC-PAL\r0100\r1\r0 0 0 255\r", {{1, {1, 1, 1}}},
         "JASC-PAL\r0100\r2\r0 0 0 255\r4 4 4 255\r"},
        {"a hex list without a last line end", "#abcdef\n#000000", {{2, {63, 63, 63}}}, "#abcdef\n#000000\n#ffffff"},
        {"Pillow: an entry it does not list", "# Palette\n# Mode: RGB\n0 0 0 0\n", {{5, {1, 1, 1}}},
         "# Palette\n# Mode: RGB\n0 0 0 0\n5 4 4 4\n"},
        {"black past the count adds nothing", "JASC-PAL\n0100\n1\n0 0 0\n", {{7, {0, 0, 0}}},
         "JASC-PAL\n0100\n1\n0 0 0\n"},
        {"Paint.NET: opaque lines after the last colour", "; paint.net Palette File\r\n80112233\r\n; end\r\n",
         {{2, {63, 0, 1}}}, "; paint.net Palette File\r\n80112233\r\nFF000000\r\nFFFF0004\r\n; end\r\n"},
        {"Paint.NET in lower case: the added lines too", "; paint.net Palette File\r\nff00aa00\r\n",
         {{2, {63, 0, 1}}}, "; paint.net Palette File\r\nff00aa00\r\nff000000\r\nffff0004\r\n"},
        {"Paint.NET: nothing past its 96", manyLines("; 96\n", "FFFFFFFF\n", 96), {{96, {1, 1, 1}}, {200, {2, 2, 2}}},
         manyLines("; 96\n", "FFFFFFFF\n", 96)},
    };
    for (const WriteBackCase& c : TABLE) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(textOf(writtenBack(bytesOf(c.file), c.edits)), c.written);
    }

    // ACT: the table has room for all; the count grows, the transparent
    // index stays.
    Bytes act = fixture("photoshop.act");
    act[771] = 3;
    act[770] = 0;  // entry 3 is transparent
    Bytes expected = act;
    // Entry 9 starts at byte 27 of the table. Its 63 is written as 255, where times4 would give
    // 252, and the count grows from 6 to 10 because entry 9 is now the last one in use.
    expected[3 * 9] = 255;  // the file's rule: replicate
    expected[768 + 1] = 10;  // 6 colours, now 10
    Bytes written = writtenBack(act, {{9, {63, 0, 0}}});
    EXPECT_EQ(written, expected);
    // RIFF: four more entries, and the lengths that hold them.
    const Bytes riff = fixture("windows.pal");
    written = writtenBack(riff, {{9, {63, 0, 0}}});
    // Entries 6 to 9 at 4 bytes each. Three lengths change with them: the RIFF length at byte 4
    // and the data length at byte 16 grow by 16, and the count at byte 22 becomes 10. The added
    // entries are three black ones and the edited red, each with a flag byte of 0.
    ASSERT_EQ(written.size(), riff.size() + 16);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + riff.size()), withByte(withByte(withByte(riff, 4, riff[4] + 16), 16, riff[16] + 16), 22, 10));
    EXPECT_EQ(Bytes(written.end() - 16, written.end()), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}));
    PaletteData back;
    ASSERT_TRUE(read(written, back).ok);
    EXPECT_EQ(back.entries, 10);
}

TEST(WriteBack, EightBitValuesNoRuleGivesStayWhereNotEdited) {
    // GIMP's Tango palette: 56 of its 81 components are no 6-bit value by
    // any rule.  Entry 0 (252 233 79) has three of them.
    const Bytes tango = programFixture("gimp-Tango.gpl");
    PaletteData palette;
    ASSERT_TRUE(read(tango, palette).ok);
    ASSERT_EQ(palette.roundedComponents, 56);
    int kept = 0, rounded = 0;
    // Nothing is edited yet, so all of the finer values can be kept on a save. The two counts
    // split palette.roundedComponents: values that will stay as the file has them, and values that
    // a save would replace.
    countFinerComponents(palette, kept, rounded);
    EXPECT_EQ(kept, 56);
    EXPECT_EQ(rounded, 0);
    Bytes out;
    std::string error;
    ASSERT_TRUE(writePaletteBack(palette, out, error));
    EXPECT_EQ(out, tango);
    // One component changes, but the entry is written as a whole, so its red and green lose their
    // finer values too. Hence 3 components move from kept to rounded and not 1.
    palette.rgb[0][2] = 21;  // blue 79 (20 in 6 bits) one step up
    countFinerComponents(palette, kept, rounded);
    EXPECT_EQ(kept, 53);
    EXPECT_EQ(rounded, 3);
    ASSERT_TRUE(writePaletteBack(palette, out, error));
    // The edited entry by the file's rule (round), the rest as they were.
    std::string expected = textOf(tango);
    // 252 and 233 were read as 62 and 58, which the round rule writes as 251 and 235, and the new
    // blue of 21 becomes 85. 20 is the length of the text replaced, name included, and both texts
    // have that length, so the columns stay in line.
    expected.replace(expected.find("252 233  79\tButter 1"), 20, "251 235  85\tButter 1");
    EXPECT_EQ(textOf(out), expected);
}

TEST(WriteBack, PalettesOfMoreThan256ColoursOpenWithTheFirst256AndKeepTheRest) {
    for (const char* name : {"krita-marker.gpl", "inkscape.gpl"}) {
        SCOPED_TRACE(name);
        const Bytes file = programFixture(name);
        PaletteData palette;
        ASSERT_TRUE(read(file, palette).ok);
        EXPECT_EQ(palette.entries, 256);
        // fileEntries is the number of colours in the file, entries the number held in the table.
        // They differ only when the file has more than 256, and the warning is built from the
        // larger.
        EXPECT_EQ(palette.fileEntries, std::string(name) == "inkscape.gpl" ? 431 : 280);
        EXPECT_EQ(palette.warnings.at(palette.warnings.size() - 1),
                  std::to_string(palette.fileEntries) +
                      " colours, more than the 256 a palette holds: the first 256 are read, and a save keeps the "
                      "rest as they are");
        Bytes out;
        std::string error;
        ASSERT_TRUE(writePaletteBack(palette, out, error));
        EXPECT_EQ(out, file);
        // Flipping the lowest bit changes any value and keeps it within 0..63. Entry 255 is the
        // last one held, right beside the colours that are kept but cannot be edited, so a slip by
        // one at the border would show.
        palette.rgb[255][1] = static_cast<uint8_t>(palette.rgb[255][1] ^ 1);
        ASSERT_TRUE(writePaletteBack(palette, out, error));
        PaletteData back;
        ASSERT_TRUE(read(out, back).ok);
        EXPECT_EQ(back.fileEntries, palette.fileEntries);
        EXPECT_TRUE(samePalette(back, palette));
        // The edit must replace a line and not add or drop one. Together with fileEntries this
        // shows that the colours past the 256th are still in the file.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(file.begin(), file.end(), '\n'));
    }
    // Synthetic: 300 colours.
    PaletteData palette;
    ASSERT_TRUE(read(bytesOf(manyLines("GIMP Palette\n#\n", "1 2 3 name\n", 300)), palette).ok);
    EXPECT_EQ(palette.entries, 256);
    EXPECT_EQ(palette.fileEntries, 300);
}

// ---- classic -> any format -> classic --------------------------------------------------------

// Entries of 0, 1, 31, 32, 62 and 63 in every mix, and a palette of every
// value 0..63, which holds the values where the rules differ.
PaletteData edgePalette() {
    static const uint8_t EDGES[6] = {0, 1, 31, 32, 62, 63};
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        // The first 216 entries count through the 6 * 6 * 6 mixes, with the entry number read in
        // base 6: entry 50 is the digits 2, 2 and 1, so (31, 31, 1). Each mix occurs once there,
        // and the last 40 entries repeat some of them in another order.
        const int mix = entry < 216 ? entry : entry * 7;
        palette.rgb[entry][0] = EDGES[mix % 6];
        palette.rgb[entry][1] = EDGES[mix / 6 % 6];
        palette.rgb[entry][2] = EDGES[mix / 36 % 6];
    }
    return palette;
}

PaletteData everyValuePalette() {
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    // 5 has no factor in common with 64, so each run of 64 components in a row holds every value
    // 0..63 once. Adding i / 64 shifts the sequence from one run to the next, so the twelve runs
    // are not copies of each other.
    for (int i = 0; i < PALETTE_COMPONENTS; ++i) palette.rgb[i / 3][i % 3] = static_cast<uint8_t>((i * 5 + i / 64) % 64);
    return palette;
}

// The parameters are the format to pass through and the rule to write it with. The instances are
// listed below the test.
class RoundTrip : public ::testing::TestWithParam<std::tuple<PaletteFormat, ScaleRule>> {};

TEST_P(RoundTrip, ClassicFileComesBackByteForByte) {
    // The path is classic file, palette, the format under test, palette and classic file again.
    // Comparing files at both ends checks that no 6-bit value is altered on the way, whatever
    // 8-bit number stood for it in between.
    const auto [format, rule] = GetParam();
    // Only the palette of every value tells every rule from the others.
    const std::pair<PaletteData, bool> SOURCES[] = {{edgePalette(), false}, {everyValuePalette(), true}, {dosPalette(), false}};
    for (const auto& [source, tellsRulesApart] : SOURCES) {
        const Bytes classic = classicFileOf(source);
        PaletteData loaded;
        ASSERT_TRUE(read(classic, loaded).ok);
        Bytes converted;
        std::string error;
        ASSERT_TRUE(writePalette(loaded, format, rule, converted, error)) << error;

        PaletteData back;
        const FormatResult result = read(converted, back);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(back.format, format);
        // A Paint.NET palette holds the first 96 entries: the rest read black.
        const int held = formatCapacity(format);
        PaletteData kept = loaded;
        for (int entry = held; entry < PALETTE_ENTRIES; ++entry) std::memset(kept.rgb[entry], 0, 3);
        EXPECT_EQ(back.entries, held);
        EXPECT_EQ(back.roundedComponents, 0);
        // The one warning allowed is that of a file with fewer than 256 entries. Rounding would
        // add another, so a rule that was not recognised would fail here as well as in the count
        // above.
        EXPECT_EQ(back.warnings.size(), held < PALETTE_ENTRIES ? 1u : 0u);
        // The edge palette is left out because round and replicate agree on its six values, such
        // as 125 for 31 and 251 for 62. A file written with replicate then reads as round, and the
        // 6-bit values are right all the same.
        if (isEightBit(format) && tellsRulesApart) {
            EXPECT_EQ(back.scale, rule);
        }
        EXPECT_EQ(classicFileOf(back), held < PALETTE_ENTRIES ? classicFileOf(kept) : classic);
        if (!isEightBit(format)) {
            // The 6-bit formats ignore the rule: the same bytes with every
            // rule, so their one round trip stands for all three.
            for (ScaleRule other : {ScaleRule::REPLICATE, ScaleRule::TIMES4}) {
                Bytes again;
                ASSERT_TRUE(writePalette(loaded, format, other, again, error)) << error;
                EXPECT_EQ(again, converted) << scaleRuleName(other);
            }
        }
    }
}

// Each of the seven is combined with the three rules, which makes 21 instances. A format added
// here must be recognised by its content and report the given rule, since the test reads the
// converted file back without naming the format.
const PaletteFormat EIGHT_BIT_WRITABLE[] = {PaletteFormat::JASC, PaletteFormat::GPL, PaletteFormat::RIFF,
                                            PaletteFormat::ACT,  PaletteFormat::HEX, PaletteFormat::PNG,
                                            PaletteFormat::PAINTNET};

// Gives names such as "jasc_times4". googletest accepts letters, digits and underscores in a
// parameter name and wants each to be unique, so the command-line names of the formats listed here
// must keep to that.
std::string roundTripName(const ::testing::TestParamInfo<std::tuple<PaletteFormat, ScaleRule>>& info) {
    return std::string(formatName(std::get<0>(info.param))) + "_" + scaleRuleName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EightBitFormatsAndRules, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(EIGHT_BIT_WRITABLE),
                                            ::testing::Values(ScaleRule::ROUND, ScaleRule::REPLICATE, ScaleRule::TIMES4)),
                         roundTripName);
// One rule is enough for these two, as the test itself writes them with the other rules and
// compares the bytes.
INSTANTIATE_TEST_SUITE_P(SixBitFormats, RoundTrip,
                         ::testing::Combine(::testing::Values(PaletteFormat::DACPAL, PaletteFormat::VGA),
                                            ::testing::Values(ScaleRule::ROUND)),
                         roundTripName);

// ---- duplicates --------------------------------------------------------------------------------

TEST(Duplicates, LaterEntriesNameTheFirstOfTheirColour) {
    PaletteData palette;
    const Colour ENTRIES[] = {{1, 2, 3}, {0, 0, 0}, {1, 2, 3}, {0, 0, 0}, {1, 2, 4}, {1, 2, 3}};
    for (int entry = 0; entry < 6; ++entry) std::memcpy(palette.rgb[entry], ENTRIES[entry].data(), 3);
    palette.entries = 6;  // the black entries after these are not the file's
    // Each pair is a later entry and the first one of the same colour, in the order of the later
    // entry. Entry 5 is paired with 0 and not with 2, which is a repeat itself, and (1, 2, 4)
    // differs in one component and so has no pair.
    EXPECT_EQ(duplicateEntries(palette), (std::vector<std::pair<int, int>>{{2, 0}, {3, 1}, {5, 0}}));
    // The table still holds the repeated colours, so an empty result shows that the entry count
    // limits the search and not the contents.
    palette.entries = 0;
    EXPECT_TRUE(duplicateEntries(palette).empty());
}

}  // namespace
