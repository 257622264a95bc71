// dacpal-convert between two formats that hold 8-bit components: every
// source format (built here from its published layout) into every 8-bit
// target, and the values that arrive are the file's own, not the DAC's 6
// bits scaled back.  A 6-bit end, and --scale, still go through 6 bits.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/palette_formats.h"
#include "png/png_writer.h"
#include "tests/convert_runs.h"
#include "tests/palette_set_samples.h"
#include "tests/picture_samples.h"

namespace {

using setsamples::nearest6;
using setsamples::replicate;
using setsamples::round8;

// 8-bit values as a game's or a paint program's own are: nearly all are
// changed by rounding to 6 bits (86 becomes 85, 106 becomes 105).
Bytes eightBitValues() {
    Bytes values(768);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>((i * 3 + 11) % 256);
    values[0] = 86;
    values[1] = 106;
    values[2] = 250;
    return values;
}

std::string textOf(const Bytes& values, int entries, const char* head, const char* line) {
    std::string text = head;
    char buffer[64];
    for (int e = 0; e < entries; ++e) {
        std::snprintf(buffer, sizeof buffer, line, values[3 * e], values[3 * e + 1], values[3 * e + 2], e);
        text += buffer;
    }
    return text;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes riffOf(const Bytes& values) {
    Bytes b = {'R', 'I', 'F', 'F'};
    le32(b, 4 + 8 + 4 + 1024);
    for (char c : std::string("PAL data")) b.push_back(static_cast<uint8_t>(c));
    le32(b, 4 + 1024);
    le16(b, 0x0300);
    le16(b, 256);
    for (int e = 0; e < 256; ++e) b.insert(b.end(), {values[3 * e], values[3 * e + 1], values[3 * e + 2], 0});
    return b;
}

Bytes pngOf(const Bytes& values) {
    const uint8_t pixel = 0;
    PngPicture png;
    png.width = png.height = 1;
    png.colour = PngColour::PALETTE;
    png.pixels = &pixel;
    png.palette = reinterpret_cast<const uint8_t(*)[3]>(values.data());
    png.paletteEntries = 256;
    Bytes out;
    std::string error;
    EXPECT_TRUE(encodePng(png, out, error)) << error;
    return out;
}

Bytes pcxOf(const Bytes& values) {
    Bytes b = pcxHeader(8, 1, 0, 0, 0, 0, 2);
    b.insert(b.end(), {5, 0});  // one row of two bytes, neither a run
    b.push_back(0x0C);
    b.insert(b.end(), values.begin(), values.end());
    return b;
}

Bytes bmpOf(const Bytes& values) {
    Bytes b = bmpFile(1, 1, 8, 0, {7, 0, 0, 0});
    for (int e = 0; e < 256; ++e)
        for (int c = 0; c < 3; ++c) b[54 + 4 * e + c] = values[3 * e + 2 - c];  // blue, green, red
    return b;
}

Bytes ilbmOf(const Bytes& values) {
    Bytes b = iffFile(IffPicture{2, 1, 8});
    EXPECT_EQ(std::string(b.begin() + 40, b.begin() + 44), "CMAP");
    std::copy(values.begin(), values.end(), b.begin() + 48);
    return b;
}

// One pixel, its code stream clear, 0, end in 9 bits each.
Bytes gifOf(const Bytes& values) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    le16(b, 1);
    le16(b, 1);
    b.insert(b.end(), {0xF7, 0, 0});  // a global table of 256 colours
    b.insert(b.end(), values.begin(), values.end());
    b.push_back(0x2C);
    for (int i = 0; i < 4; ++i) le16(b, i < 2 ? 0 : 1);
    b.insert(b.end(), {0, 8, 4, 0x00, 0x01, 0x04, 0x04, 0, 0x3B});
    return b;
}

struct Source {
    const char* what;
    const char* file;
    std::vector<std::string> options;  // --index for a file of several palettes
    int entries;                       // how many the format holds
    Bytes bytes;
};

std::vector<Source> sources(const Bytes& v) {
    const Bytes other = setsamples::doomPalette(5);
    return {
        {"ACT", "in.act", {}, 256, v},
        {"JASC-PAL", "in.pal", {}, 256, bytesOf(textOf(v, 256, "JASC-PAL\r\n0100\r\n256\r\n", "%d %d %d\r\n"))},
        {"GIMP", "in.gpl", {}, 256,
         bytesOf(textOf(v, 256, "GIMP Palette\nName: carried\nColumns: 16\n#\n", "%3d %3d %3d\tcolour %d\n"))},
        {"hex list", "in.hex", {}, 256, bytesOf(textOf(v, 256, "", "%02x%02x%02x\n"))},
        {"Pillow", "in.txt", {}, 256, bytesOf(textOf(v, 256, "# Palette\n# Mode: RGB\n", "%4$d %1$d %2$d %3$d\n"))},
        {"Paint.NET", "in.txt", {}, 96,
         bytesOf(textOf(v, 96, "; paint.net Palette File\r\n", "FF%02X%02X%02X\r\n"))},
        {"RIFF", "in.pal", {}, 256, riffOf(v)},
        {"PNG", "in.png", {}, 256, pngOf(v)},
        {"PCX", "in.pcx", {}, 256, pcxOf(v)},
        {"BMP", "in.bmp", {}, 256, bmpOf(v)},
        {"ILBM", "in.lbm", {}, 256, ilbmOf(v)},
        {"GIF", "in.gif", {}, 256, gifOf(v)},
        {"Doom WAD", "in.wad", {"--index", "1"}, 256,
         setsamples::wad("PWAD", {{"PLAYPAL", setsamples::join({other, v})}}, false)},
        {"PLAYPAL", "PLAYPAL.lmp", {"--index", "1"}, 256, setsamples::join({other, v})},
    };
}

const char* const EIGHT_BIT_TARGETS[] = {"jasc", "gpl", "riff", "act", "hex", "pillow", "paintnet", "png"};

// The output read back as its format: its 8-bit components, entries of them.
Bytes eightBitIn(const std::string& text, const char* target, int& entries) {
    PaletteFormat format;
    EXPECT_TRUE(parseFormatName(target, format));
    PaletteData back;
    const FormatResult read = readPaletteAs(format, reinterpret_cast<const uint8_t*>(text.data()), text.size(), back);
    EXPECT_TRUE(read.ok) << read.error;
    entries = back.entries;
    const uint8_t* components = &back.eightBit[0][0];
    return Bytes(components, components + 3 * back.entries);
}

class EightBitCarry : public ToolDirTest {};

TEST_F(EightBitCarry, EveryEightBitSourceIntoEveryEightBitTargetKeepsItsValues) {
    const Bytes values = eightBitValues();
    int rounding = 0;
    for (uint8_t x : values) rounding += round8(nearest6(x)) != x;
    ASSERT_GT(rounding, 500);  // the values are ones the 6-bit path would change
    for (const Source& source : sources(values)) {
        put(source.file, source.bytes);
        for (const char* target : EIGHT_BIT_TARGETS) {
            SCOPED_TRACE(std::string(source.what) + " to " + target);
            const std::string output = std::string("out.") + target;
            std::vector<std::string> args = source.options;
            args.insert(args.end(), {"--to", target, source.file, output});
            const ToolRun result = run(args);
            ASSERT_EQ(result.status, 0) << result.err;
            // Nothing was rounded, so nothing says so.
            EXPECT_EQ(result.err.find("not 6-bit values"), std::string::npos) << result.err;
            int entries = 0;
            const Bytes back = eightBitIn(slurp(path(output)), target, entries);
            const int carried = std::min(source.entries, std::string(target) == "paintnet" ? 96 : 256);
            ASSERT_GE(entries, carried);
            EXPECT_EQ(Bytes(back.begin(), back.begin() + 3 * carried),
                      Bytes(values.begin(), values.begin() + 3 * carried));
            for (size_t i = 3 * static_cast<size_t>(carried); i < back.size(); ++i)
                ASSERT_EQ(back[i], 0) << "component " << i << ", past what the source holds";
            if (std::string(target) == "png") {
                // Eight significant bits: a viewer must not drop the low two.
                const Bytes png = bytesOf(slurp(path(output)));
                const size_t sbit = pngChunk(png, "sBIT");
                ASSERT_NE(sbit, 0u);
                EXPECT_EQ(Bytes(png.begin() + sbit + 8, png.begin() + sbit + 11), (Bytes{8, 8, 8}));
            }
            std::remove(path(output).c_str());
        }
        std::remove(path(source.file).c_str());
    }
}

// Where one end is 6-bit, or --scale asks for a rule, the values go through
// the DAC's 6 bits as they always have.
TEST_F(EightBitCarry, ASixBitEndOrAScaleRuleStillGoesThroughSixBits) {
    const Bytes values = eightBitValues();
    put("in.act", values);
    Bytes sixBit(768);
    for (size_t i = 0; i < sixBit.size(); ++i) sixBit[i] = static_cast<uint8_t>(nearest6(values[i]));
    put("six.vga", sixBit);
    put("in.gpl", bytesOf(textOf(values, 256, "GIMP Palette\nName: g\n#\n", "%d %d %d\tc%d\n")));

    struct Case {
        std::vector<std::string> args;
        const char* output;
        const char* format;
        std::function<uint8_t(uint8_t)> expected;  // of the source's own component
        bool warned;                               // the rounding is said on standard error
    } const cases[] = {
        {{"in.act", "out.pal"}, "out.pal", "dacpal", [](uint8_t x) { return static_cast<uint8_t>(nearest6(x)); }, true},
        {{"--to", "vga", "in.gpl", "out.vga"}, "out.vga", "vga",
         [](uint8_t x) { return static_cast<uint8_t>(nearest6(x)); }, true},
        {{"six.vga", "out.gpl"}, "out.gpl", "gpl", [](uint8_t x) { return round8(x); }, false},
        {{"--scale", "replicate", "in.act", "out.gpl"}, "out.gpl", "gpl",
         [](uint8_t x) { return replicate(nearest6(x)); }, true},
        {{"--scale", "round", "in.gpl", "out.act"}, "out.act", "act",
         [](uint8_t x) { return round8(nearest6(x)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2] + " to " + c.output);
        const ToolRun result = run(c.args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("rounded to the nearest 6-bit value") != std::string::npos, c.warned) << result.err;
        const std::string text = slurp(path(c.output));
        PaletteFormat format;
        ASSERT_TRUE(parseFormatName(c.format, format));
        PaletteData back;
        ASSERT_TRUE(readPaletteAs(format, reinterpret_cast<const uint8_t*>(text.data()), text.size(), back).ok);
        const bool sixBitOut = !isEightBit(format);
        const Bytes& source = c.args[c.args.size() - 2] == "six.vga" ? sixBit : values;
        for (int i = 0; i < 768; ++i) {
            const uint8_t got = sixBitOut ? back.rgb[i / 3][i % 3] : back.eightBit[i / 3][i % 3];
            ASSERT_EQ(got, c.expected(source[static_cast<size_t>(i)])) << "component " << i;
        }
        std::remove(path(c.output).c_str());
    }
}

}  // namespace
