// dacpal-convert --apply (a picture's pixels with another palette's colours)
// and the picture lines of --info: the written files decoded by our own
// readers and by libpng, against ImageMagick's decoding kept as a fixture,
// the same-file rules, bad inputs and failing file calls.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/convert_runs.h"

#include "convert/dacpal_convert.h"
#include "formats/palette_formats.h"
#include "pictures/picture.h"
#include "pictures/picture_writers.h"
#include "platform/host_files.h"
#include "tests/picture_samples.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

// Reads a whole fixture as bytes. A file that does not open fails the test by name, but with
// EXPECT, so the caller still gets an empty vector and goes on.
Bytes formatFixture(const std::string& name) {
    std::ifstream in(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/formats/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Unlike formatFixture, a file that cannot be opened gives an empty string and no failure of its
// own; the caller's comparison has to catch it.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
Bytes slurpBytes(const std::string& path) {
    const std::string text = slurp(path);
    return Bytes(text.begin(), text.end());
}

// An 8-plane ILBM of 37 x 5 (rows not a whole number of words) with every
// kind of cycle: DPaint's CRNG (one with a pad word and flags beyond the two
// it knows), and Graphicraft's CCRT.
Bytes cyclingIlbm() {
    // A row of 37 pixels takes 3 words in each plane, 48 bits of which the last 11 are padding
    // that a reader must drop.
    IffPicture p{37, 5, 8};
    p.compress = true;
    // The fields are a pad word, the rate, the flags, then low and high. The rate 0x4000 is 16384,
    // which is 60 steps a second, and flag 1 means active.
    p.extra.push_back({"CRNG", {0, 0, 0x40, 0x00, 0, 1, 32, 47}});
    // The rate 0x08C0 is 2240, so 2240 * 60 / 16384 gives about 8.2 steps a second. Flags 6 are
    // reverse (2) and an unknown bit (4) with the active bit clear, so this range is off. The pad
    // word 0x1234 and the unknown bit are there to be dropped on writing.
    p.extra.push_back({"CRNG", {0x12, 0x34, 0x08, 0xC0, 0, 6, 48, 63}});
    // Direction -1, entries 2 to 9, no whole seconds and 0x0003D090 = 250000 microseconds a step,
    // so 4 steps a second in reverse.
    p.extra.push_back({"CCRT", {0xFF, 0xFF, 2, 9, 0, 0, 0, 0, 0, 0x03, 0xD0, 0x90, 0, 0}});
    // Direction 1, entries 20 to 25, 2 seconds and no microseconds a step, so half a step a
    // second, forward.
    p.extra.push_back({"CCRT", {0, 1, 20, 25, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}});
    return iffFile(p);
}

// The bodies of every chunk of this id in an IFF file, in order.
std::vector<Bytes> iffChunks(const Bytes& file, const char* id) {
    std::vector<Bytes> found;
    // The first chunk starts at 12, after FORM, its length and the form type. The loop goes on
    // while a chunk's 8 header bytes still fit.
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t length = uint32_t{file[at + 4]} << 24 | uint32_t{file[at + 5]} << 16 |
                                uint32_t{file[at + 6]} << 8 | file[at + 7];
        // A chunk whose stated length runs past the end of the file is not returned, so a test
        // that counts chunks sees it as absent.
        if (std::memcmp(file.data() + at, id, 4) == 0 && at + 8 + length <= file.size())
            found.emplace_back(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(at + 8 + length));
        // IFF pads an odd body with one byte that its length leaves out: a body of 5 bytes moves
        // the position on by 8 + 5 + 1 = 14. Even an empty chunk moves it by 8, so the loop ends.
        at += 8 + length + (length & 1);
    }
    return found;
}

// A PNG decoded by libpng itself, untransformed: its indices and its PLTE.
struct PngDecoded {
    // Becomes true once the whole file has been read, so a result with ok still false carries no
    // usable fields.
    bool ok = false;
    int width = 0, height = 0, bitDepth = 0, colourType = -1;
    Bytes indices;
    std::vector<Rgb> palette;
};

// Reads the file from memory through a callback and asks libpng for no transformations, so the
// bytes that come back are the samples as stored. This gives the tests a second opinion that does
// not depend on the project's own PNG reader.
PngDecoded decodeWithLibpng(const Bytes& file) {
    PngDecoded decoded;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The callback's state: the file's bytes and how many of them libpng has taken so far. libpng
    // hands its address back through png_get_io_ptr, so it has to live as long as the reading
    // does.
    struct Source {
        const Bytes* bytes;
        size_t at;
    } source{&file, 0};
    // With no error handler given, libpng reports an error by jumping back here. The result
    // returned is then a fresh, empty one and not the partly filled decoded.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngDecoded{};
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep into, size_t length) {
        Source* s = static_cast<Source*>(png_get_io_ptr(p));
        // The bytes left are compared with the request, which cannot overflow because at never
        // passes the size. png_error does not return, so the copy below never reads past the end.
        if (s->bytes->size() - s->at < length) png_error(p, "short");
        std::memcpy(into, s->bytes->data() + s->at, length);
        s->at += length;
    });
    png_read_info(png, info);
    decoded.width = static_cast<int>(png_get_image_width(png, info));
    decoded.height = static_cast<int>(png_get_image_height(png, info));
    decoded.bitDepth = png_get_bit_depth(png, info);
    decoded.colourType = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    // A file without a PLTE chunk leaves the palette empty, which the callers' check for 256
    // colours then reports.
    if (png_get_PLTE(png, info, &colours, &count))
        for (int i = 0; i < count; ++i) decoded.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    // For an 8-bit palette picture a row takes exactly width bytes, so indices can be compared
    // directly with IndexedPicture's pixels. At a lower bit depth the indices would still be
    // packed several to a byte.
    const size_t rowBytes = png_get_rowbytes(png, info);
    decoded.indices.resize(rowBytes * decoded.height);
    std::vector<png_bytep> rows(decoded.height);
    // The row pointers point into indices, so it must have its final size before they are taken; a
    // later resize could move the buffer.
    for (int y = 0; y < decoded.height; ++y) rows[y] = decoded.indices.data() + y * rowBytes;
    png_read_image(png, rows.data());
    // Reads on to IEND, so damage after the pixels also ends in the error path above and not in a
    // result marked ok.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    decoded.ok = true;
    return decoded;
}

// The 256 8-bit colours each kind stores, read from where its layout puts them.
std::vector<Rgb> storedColours(const Bytes& file, PictureOutput kind) {
    // Colours come back as red, green, blue whatever the order in the file. A layout that does not
    // match gives an empty or short list, so callers check for 256 before they index it.
    std::vector<Rgb> colours;
    switch (kind) {
    case PictureOutput::PNG: return decodeWithLibpng(file).palette;
    case PictureOutput::PCX:
        // A 256-colour PCX ends in a marker byte 0x0C and 768 palette bytes, so the marker is the
        // 769th byte from the end.
        if (file.size() < 769 || file[file.size() - 769] != 0x0C) return {};
        for (size_t i = file.size() - 768; i < file.size(); i += 3) colours.push_back({file[i], file[i + 1], file[i + 2]});
        break;
    case PictureOutput::BMP:
        // The file header's 14 bytes and the info header's 40 put the colour table at 54. It has
        // 256 entries of 4 bytes, stored blue, green, red and a spare byte.
        for (size_t i = 54; i < 54 + 1024 && i + 3 < file.size(); i += 4) colours.push_back({file[i + 2], file[i + 1], file[i]});
        break;
    case PictureOutput::ILBM: {
        const auto cmap = iffChunks(file, "CMAP");
        // Exactly one CMAP is accepted: with two, different readers might take different ones.
        if (cmap.size() != 1) return {};
        for (size_t i = 0; i + 2 < cmap[0].size(); i += 3) colours.push_back({cmap[0][i], cmap[0][i + 1], cmap[0][i + 2]});
        break;
    }
    case PictureOutput::TGA:  // no image ID, then the map of blue, green, red from entry 0
        // Bytes 5 and 6 are the map's length, low byte first: 0 and 1 make 256 entries. At 3 bytes
        // an entry they follow the 18-byte header directly.
        if (file.size() < 18 + 768 || file[5] != 0 || file[6] != 1) return {};
        for (size_t i = 18; i < 18 + 768; i += 3) colours.push_back({file[i + 2], file[i + 1], file[i]});
        break;
    }
    return colours;
}

using ApplyTool = ToolDirTest;

// Fails the test if the palette does not read, but still returns, so the tests that follow compare
// against whatever was filled in.
PaletteData paletteOf(const Bytes& bytes) {
    PaletteData palette;
    EXPECT_TRUE(readPalette(bytes.data(), bytes.size(), palette).ok);
    return palette;
}

// ---- what is written -----------------------------------------------------------------------------

TEST_F(ApplyTool, EveryKindKeepsTheIndicesAndTakesThePalettesColoursByTheRule) {
    const Bytes classic = formatFixture("classic.pal");  // 6-bit: round unless --scale says otherwise
    const PaletteData palette = paletteOf(classic);
    put("classic.pal", classic);
    put("psp.pal", formatFixture("psp.pal"));  // 8-bit, made by a rule the reader finds
    const PaletteData psp = paletteOf(formatFixture("psp.pal"));
    put("cycling.lbm", cyclingIlbm());
    put("im.pcx", fixture("imagemagick-8bit.pcx"));
    put("planes.pcx", fixture("ppmtopcx-4planes.pcx"));
    put("rle.bmp", fixture("imagemagick-rle8.bmp"));
    put("pillow.png", fixture("pillow-2bit.png"));
    // One run of the tool: flags go in front of --apply, kind is the format the output's extension
    // must select, and rule is the scale the stored colours must have been made by.
    struct Case {
        const char* picture;
        const char* output;
        PictureOutput kind;
        std::vector<std::string> flags;
        const char* palette;
        ScaleRule rule;
    };
    // Upper-case extensions are mixed in to show that the format is chosen regardless of case.
    // Without --scale, classic.pal is expected to be rounded and psp.pal to keep the rule its
    // reader found; with --scale, the flag wins for both palettes.
    const Case cases[] = {
        {"cycling.lbm", "out.png", PictureOutput::PNG, {}, "classic.pal", ScaleRule::ROUND},
        {"cycling.lbm", "out.pcx", PictureOutput::PCX, {"--scale", "times4"}, "classic.pal", ScaleRule::TIMES4},
        {"cycling.lbm", "out.bmp", PictureOutput::BMP, {"--scale", "replicate"}, "classic.pal", ScaleRule::REPLICATE},
        {"cycling.lbm", "out.ILBM", PictureOutput::ILBM, {}, "classic.pal", ScaleRule::ROUND},
        {"im.pcx", "out.PNG", PictureOutput::PNG, {}, "psp.pal", psp.scale},
        {"im.pcx", "out.iff", PictureOutput::ILBM, {"--scale", "times4"}, "psp.pal", ScaleRule::TIMES4},
        {"planes.pcx", "out.pcx", PictureOutput::PCX, {}, "classic.pal", ScaleRule::ROUND},
        {"rle.bmp", "out.bmp", PictureOutput::BMP, {}, "psp.pal", psp.scale},
        {"pillow.png", "out.lbm", PictureOutput::ILBM, {"--scale", "replicate"}, "classic.pal", ScaleRule::REPLICATE},
        {"pillow.png", "out.png", PictureOutput::PNG, {"--scale", "times4"}, "classic.pal", ScaleRule::TIMES4},
        {"cycling.lbm", "out.tga", PictureOutput::TGA, {}, "classic.pal", ScaleRule::ROUND},
        {"rle.bmp", "out.TGA", PictureOutput::TGA, {"--scale", "replicate"}, "psp.pal", ScaleRule::REPLICATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " to " + c.output);
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"--apply", c.palette, c.picture, c.output});
        const ToolRun result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const PaletteData& expected = std::string(c.palette) == "psp.pal" ? psp : palette;

        // Both files go through the same reader, so equal pixels mean the indices were carried
        // over unchanged, whatever the source's bit depth, planes or compression.
        const IndexedPicture source = decoded(c.picture), written = decoded(c.output);
        EXPECT_EQ(written.width, source.width);
        EXPECT_EQ(written.height, source.height);
        EXPECT_EQ(written.pixels, source.pixels);
        ASSERT_TRUE(written.hasPalette);
        // The output stores 8-bit colours, while this compares what the reader turns them back
        // into with the palette's own values, so a rule the reader could not undo would show here.
        EXPECT_EQ(std::memcmp(written.palette.rgb, expected.rgb, sizeof expected.rgb), 0);

        const Bytes file = slurpBytes(path(c.output));
        // The decoded palette alone would not tell one scale rule from another, so the bytes in
        // the file are checked too, component by component, against the rule expected.
        const std::vector<Rgb> stored = storedColours(file, c.kind);
        ASSERT_EQ(stored.size(), 256u);
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(stored[entry][k], scaleToEightBit(expected.rgb[entry][k], c.rule))
                    << "entry " << entry << " component " << k;
        // libpng must agree with the project's reader, and the picture must be stored at 8 bits
        // even where the source has fewer, as pillow.png has.
        if (c.kind == PictureOutput::PNG) {
            const PngDecoded png = decodeWithLibpng(file);
            ASSERT_TRUE(png.ok);
            EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(png.bitDepth, 8);
            EXPECT_EQ(png.width, source.width);
            EXPECT_EQ(png.height, source.height);
            EXPECT_EQ(png.indices, source.pixels);
        }
        if (c.kind == PictureOutput::PCX) {
            EXPECT_EQ(file[1], 5);  // version 5
            EXPECT_EQ(file[2], 1);  // RLE
            EXPECT_EQ(file[3], 8);
            EXPECT_EQ(file[65], 1);  // one plane
        }
        if (c.kind == PictureOutput::BMP) {
            // Byte 28 is the low byte of the bits a pixel, byte 30 that of the compression, and
            // bytes 22 to 25 are the height, low byte first. A positive height means the rows run
            // from the bottom up; a top-down file would have a negative one.
            EXPECT_EQ(file[28], 8);
            EXPECT_EQ(file[30], 0);  // uncompressed
            EXPECT_EQ(file[22] | file[23] << 8 | file[24] << 16 | file[25] << 24, source.height) << "bottom-up";
            // The first row stored is the bottom one.
            const size_t bottom = static_cast<size_t>(source.height - 1) * source.width;
            // Makes sure the first stored row is there before it is compared. For the 37 x 5
            // picture the bottom row starts at pixel 4 * 37 = 148; the file pads its 37 bytes to
            // 40, and the padding is not looked at.
            ASSERT_GE(file.size(), 54u + 1024u + source.width);
            EXPECT_TRUE(std::equal(source.pixels.begin() + static_cast<long>(bottom), source.pixels.end(),
                                   file.begin() + 54 + 1024));
        }
        if (c.kind == PictureOutput::ILBM) {
            const auto bmhd = iffChunks(file, "BMHD");
            ASSERT_EQ(bmhd.size(), 1u);
            EXPECT_EQ(bmhd[0][8], 8);   // planes
            EXPECT_EQ(bmhd[0][10], 1);  // ByteRun1
        }
    }
}

TEST_F(ApplyTool, WhatImageMagickSeesInEveryKind) {
    // Kept from ImageMagick's decoding of these very outputs (see the fixture's head).
    const Bytes kept = fixture("apply-classic.txt");
    // Each line of the fixture is a position and a colour, as in "3,2: 10,20,30". Blank lines and
    // those starting with # are skipped; anything else that does not parse stops the test.
    std::istringstream expected(std::string(kept.begin(), kept.end()));
    std::vector<std::pair<std::array<int, 2>, Rgb>> pixels;
    for (std::string line; std::getline(expected, line);) {
        if (line.empty() || line[0] == '#') continue;
        int x, y, r, g, b;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d: %d,%d,%d", &x, &y, &r, &g, &b), 5) << line;
        pixels.push_back({{x, y}, {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)}});
    }
    // The picture's 91 pixels must all be listed, or the loop below would pass after checking too
    // few, or none.
    ASSERT_EQ(pixels.size(), 13u * 7u);
    put("classic.pal", formatFixture("classic.pal"));
    put("picture.bmp", fixture("ppmtobmp-8bit.bmp"));
    const std::pair<const char*, PictureOutput> outputs[] = {
        {"out.png", PictureOutput::PNG}, {"out.pcx", PictureOutput::PCX},
        {"out.bmp", PictureOutput::BMP}, {"out.lbm", PictureOutput::ILBM}};
    for (const auto& [name, kind] : outputs) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run({"--apply", "classic.pal", "picture.bmp", name}).status, 0);
        const IndexedPicture written = decoded(name);
        // The written pixels are indices, so each is looked up in the file's stored colours before
        // it is compared. Rows are 13 wide, so position 3,2 is pixel 2 * 13 + 3 = 29.
        const std::vector<Rgb> colours = storedColours(slurpBytes(path(name)), kind);
        ASSERT_EQ(colours.size(), 256u);
        ASSERT_EQ(written.width, 13);
        ASSERT_EQ(written.height, 7);
        for (const auto& [at, rgb] : pixels)
            EXPECT_EQ(colours[written.pixels[at[1] * 13 + at[0]]], rgb) << at[0] << "," << at[1];
    }
}

TEST_F(ApplyTool, IlbmKeepsTheCyclesInTheFormTheyCame) {
    put("classic.pal", formatFixture("classic.pal"));
    put("cycling.lbm", cyclingIlbm());
    ASSERT_EQ(run({"--apply", "classic.pal", "cycling.lbm", "out.lbm"}).status, 0);
    const IndexedPicture source = decoded("cycling.lbm"), written = decoded("out.lbm");
    // An ASSERT, because the loop below indexes written's cycles by the source's count.
    ASSERT_EQ(written.cycles.size(), 4u);
    for (size_t i = 0; i < source.cycles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(written.cycles[i].low, source.cycles[i].low);
        EXPECT_EQ(written.cycles[i].high, source.cycles[i].high);
        // Exact equality holds here because each range goes back into the kind of chunk it came
        // from; the PNG test below has to allow for rounding.
        EXPECT_EQ(written.cycles[i].stepsPerSecond, source.cycles[i].stepsPerSecond);
        EXPECT_EQ(written.cycles[i].active, source.cycles[i].active);
        EXPECT_EQ(written.cycles[i].reverse, source.cycles[i].reverse);
        EXPECT_EQ(written.cycles[i].chunk, source.cycles[i].chunk);
    }
    const Bytes file = slurpBytes(path("out.lbm"));
    // CRNG as Deluxe Paint writes it: the pad word 0, only its two flags.
    EXPECT_EQ(iffChunks(file, "CRNG"),
              (std::vector<Bytes>{{0, 0, 0x40, 0x00, 0, 1, 32, 47}, {0, 0, 0x08, 0xC0, 0, 2, 48, 63}}));
    // Both CCRT chunks come back byte for byte, with the times still in seconds and microseconds
    // and not turned into a CRNG rate.
    EXPECT_EQ(iffChunks(file, "CCRT"),
              (std::vector<Bytes>{{0xFF, 0xFF, 2, 9, 0, 0, 0, 0, 0, 0x03, 0xD0, 0x90, 0, 0},
                                  {0, 1, 20, 25, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}}));
    // The FORM's length is the file's, so other readers find its end.
    EXPECT_EQ(file.size() % 2, 0u);
    // The length is stored high byte first and leaves out the 8 bytes of FORM and of the length
    // itself.
    EXPECT_EQ(uint32_t{file[4]} << 24 | uint32_t{file[5]} << 16 | uint32_t{file[6]} << 8 | file[7], file.size() - 8);

    // A picture without cycles gets none.
    put("im.pcx", fixture("imagemagick-8bit.pcx"));
    ASSERT_EQ(run({"--apply", "classic.pal", "im.pcx", "plain.lbm"}).status, 0);
    EXPECT_TRUE(iffChunks(slurpBytes(path("plain.lbm")), "CRNG").empty());
    EXPECT_TRUE(decoded("plain.lbm").cycles.empty());
}

// The bodies of every chunk of this type in a PNG file, in order.
std::vector<Bytes> pngChunks(const Bytes& file, const char* type) {
    std::vector<Bytes> found;
    // Chunks start after the 8-byte signature. Each has 12 bytes besides its body: the length, the
    // type and the CRC at the end.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                                uint32_t{file[at + 2]} << 8 | file[at + 3];
        // The loop's condition guarantees that the subtraction cannot wrap. A chunk longer than
        // what is left ends the search, since nothing after it can be located.
        if (length > file.size() - at - 12) break;
        if (std::memcmp(file.data() + at + 4, type, 4) == 0)
            found.emplace_back(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(at + 8 + length));
        // PNG bodies are not padded to an even length, so unlike iffChunks there is no extra byte
        // to step over.
        at += 12 + length;
    }
    return found;
}

TEST_F(ApplyTool, PngKeepsTheCyclesAsGrafX2WritesThem) {
    put("classic.pal", formatFixture("classic.pal"));
    put("cycling.lbm", cyclingIlbm());
    ASSERT_EQ(run({"--apply", "classic.pal", "cycling.lbm", "out.png"}).status, 0);
    const IndexedPicture source = decoded("cycling.lbm"), written = decoded("out.png");
    ASSERT_EQ(written.cycles.size(), source.cycles.size());
    for (size_t i = 0; i < source.cycles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(written.cycles[i].low, source.cycles[i].low);
        EXPECT_EQ(written.cycles[i].high, source.cycles[i].high);
        // A rate is a whole number of 1/16384ths of 60 steps a second, so a CCRT speed is rounded.
        // 4 steps a second is 1092.27, stored as 1092 and read as 3.999; half a step is 136.53,
        // stored as 137 and read as 0.5017.
        EXPECT_NEAR(written.cycles[i].stepsPerSecond, source.cycles[i].stepsPerSecond, 0.01f);
        EXPECT_EQ(written.cycles[i].active, source.cycles[i].active);
        EXPECT_EQ(written.cycles[i].reverse, source.cycles[i].reverse);
    }
    // GrafX2's crNg, before the pixels: rate, flags, low, high for each range;
    // CCRT's 4 and 0.5 steps a second as CRNG rates (16384 is 60 a second).
    const Bytes file = slurpBytes(path("out.png"));
    // The four ranges share one chunk of 6 bytes each, in the source's order. Flags 3 on the third
    // are active and reverse together, from CCRT's direction of -1.
    EXPECT_EQ(pngChunks(file, "crNg"), (std::vector<Bytes>{{0x40, 0x00, 0, 1, 32, 47, 0x08, 0xC0, 0, 2, 48, 63,
                                                            0x04, 0x44, 0, 3, 2, 9, 0x00, 0x89, 0, 1, 20, 25}}));
    EXPECT_LT(pngChunk(file, "crNg"), pngChunk(file, "IDAT"));

    // A picture without cycles gets no chunk.
    put("im.pcx", fixture("imagemagick-8bit.pcx"));
    ASSERT_EQ(run({"--apply", "classic.pal", "im.pcx", "plain.png"}).status, 0);
    EXPECT_TRUE(pngChunks(slurpBytes(path("plain.png")), "crNg").empty());
}

TEST(PictureWriters, RunsOfEveryLengthComeBackInEveryKind) {
    // Runs of 1 to 200 of one index, index values of 0xC0 and above (which PCX
    // must escape), rows of odd widths (PCX pads to even, BMP to 4, ILBM to 16).
    for (int width : {1, 2, 3, 15, 17, 63, 64, 65, 129, 300}) {
        IndexedPicture picture;
        picture.width = width;
        picture.height = 3;
        // The rows start at 0xBE, 0xBF and 0xC0, on both sides of the value from which PCX needs
        // an escape even for a single pixel.
        for (int y = 0; y < picture.height; ++y) {
            int run = 1, value = 0xBE + y;
            // The inner loop moves x while the outer one lengthens the run, so a row is runs of 1,
            // 2, 3 and so on, the last cut at the row's end. A row of 300 is runs of 1 to 24,
            // which add up to exactly 300.
            for (int x = 0; x < width; ++run) {
                for (int k = 0; k < run && x < width; ++k, ++x) picture.pixels.push_back(static_cast<uint8_t>(value));
                // The next index always differs from this one, so neighbouring runs cannot merge:
                // the change, 36 * value + 11, is odd and so never a multiple of 256. From 0xBE
                // the row goes on to 0x81 and then 0xB0.
                value = (value * 37 + 11) & 0xFF;
            }
        }
        // Values stay within 0..63, and the components are offset by 21 so that swapped channels
        // would show. Entry 0 is 0, 21, 42.
        PaletteData palette;
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            for (int c = 0; c < 3; ++c) palette.rgb[entry][c] = static_cast<uint8_t>((entry + c * 21) % 64);
        for (PictureOutput kind : {PictureOutput::PNG, PictureOutput::PCX, PictureOutput::BMP, PictureOutput::ILBM}) {
            SCOPED_TRACE("width " + std::to_string(width) + " kind " + std::to_string(static_cast<int>(kind)));
            Bytes file;
            std::string error;
            // Writes and reads in memory, without the tool or any file, so a failure here lies in
            // the writer or the reader.
            ASSERT_TRUE(writePicture(picture, palette, ScaleRule::REPLICATE, kind, file, error)) << error;
            IndexedPicture back;
            const PictureResult result = readPicture(file.data(), file.size(), back);
            ASSERT_TRUE(result.ok) << result.error;
            EXPECT_EQ(back.width, width);
            // The row padding each format adds has to be gone again, since the pixels are compared
            // as one block of width * 3 indices.
            EXPECT_EQ(back.pixels, picture.pixels);
            EXPECT_EQ(std::memcmp(back.palette.rgb, palette.rgb, sizeof palette.rgb), 0);
        }
    }
}

// ---- --info ----------------------------------------------------------------------------------------

TEST_F(ApplyTool, InfoListsAPicturesSizeAndCycles) {
    put("cycling.lbm", cyclingIlbm());
    put("im.pcx", fixture("imagemagick-8bit.pcx"));
    put("one.bmp", fixture("ppmtobmp-1bit.bmp"));
    const ToolRun result = run({"--info", "cycling.lbm", "im.pcx", "one.bmp"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string out = result.out;
    EXPECT_NE(out.find("cycling.lbm: ilbm, IFF ILBM/PBM image\n  entries: 256\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  picture: 37 x 5, 8 bits\n  cycles: 4\n"
                       "    32-47 at 60 steps a second, forward\n"
                       "    48-63 at 8.2 steps a second, reverse, off\n"
                       "    2-9 at 4 steps a second, reverse\n"
                       "    20-25 at 0.5 steps a second, forward\n  entries used: 0-3 5-10 12-14 "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" (185 entries); unused: 4 11 15 18 "), std::string::npos) << out;
    EXPECT_NE(out.find("  picture: 13 x 7, 8 bits\n  cycles: none\n  entries used: 0-32 (33 entries); unused: 33-255\none.bmp: "),
              std::string::npos)
        << out;
    // one.bmp is named last, so its lines must end the output. Its 1-bit pixels can reach entries
    // 0 and 1 alone, yet the unused ones are counted up to 255.
    EXPECT_TRUE(out.ends_with("\n  picture: 13 x 7, 1 bit\n  cycles: none\n  entries used: 0-1 (2 entries); unused: 2-255\n"))
        << out;

    // A file whose palette reads but whose picture does not is still described.
    int described = 0;
    for (const BadPicture& bad : badPictures()) {
        PaletteData palette;
        // The format is looked at once readPalette has succeeded. What is left are image files
        // whose colours read, and for which --info must still exit with 0.
        if (bad.bytes.empty() || !readPalette(bad.bytes.data(), bad.bytes.size(), palette).ok ||
            !isImage(palette.format))
            continue;
        SCOPED_TRACE(bad.name);
        ++described;
        put("bad.pic", bad.bytes);
        const ToolRun badRun = run({"--info", "bad.pic"});
        EXPECT_EQ(badRun.status, 0);
        EXPECT_EQ(badRun.err, "");
        // The reason given is the same text that --apply reports for this file in the bad input
        // test below.
        EXPECT_TRUE(badRun.out.ends_with("\n  picture: none: " + bad.error + "\n")) << badRun.out;
    }
    // Guards against the loop skipping every sample and so checking nothing.
    EXPECT_GT(described, 0);
}

// The mode-13h screen dumps: one without a palette is described and still
// not a palette (status 1, and why on standard error); a BSAVE with the
// DAC's values after its pixels is a palette like any picture's.
TEST_F(ApplyTool, InfoOnScreenDumpsAndABsavesPaletteConverted) {
    const Bytes pixels = screenPixels();
    // The stated length is 64,000 pixels plus 768 palette bytes; the palette itself is appended on
    // the next line.
    Bytes withPalette = bsave(pixels, 64768);
    // Steps of 5 modulo 64 keep the values in the DAC's 6-bit range and, as 5 and 64 share no
    // factor, pass through all 64 levels.
    for (int i = 0; i < 768; ++i) withPalette.push_back(static_cast<uint8_t>(i * 5 % 64));
    put("screen.raw", pixels);
    put("plain.bsv", bsave(pixels, 64000));
    put("pal.bsv", withPalette);
    const std::pair<const char*, const char*> WITHOUT[] = {
        {"screen.raw", "screen, raw mode-13h screen dump, 320 x 200, no palette\n"
                       "/dacpal-convert: screen.raw: a raw mode-13h screen dump, 320 x 200: its pixels alone, with no "
                       "palette to read\n"},
        {"plain.bsv", "bsave, BASIC BSAVE of the mode-13h screen, 320 x 200, no palette\n"
                      "/dacpal-convert: plain.bsv: BSAVE, byte 64007: the screen's pixels alone, with no palette after "
                      "them\n"},
    };
    for (const auto& [name, said] : WITHOUT) {
        SCOPED_TRACE(name);
        const ToolRun result = run({"--info", name});
        EXPECT_EQ(result.status, 1);
        // Joining the two streams with a slash checks both texts at once, and also which of them
        // each line went to.
        EXPECT_EQ(result.out + "/" + result.err, std::string(name) + ": " + said);
    }
    ToolRun result = run({"--info", "pal.bsv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with("pal.bsv: bsave, BASIC BSAVE of the mode-13h screen\n  entries: 256\n"
                                       "  scale: none, 6-bit values\n  duplicates: "))
        << result.out;
    EXPECT_TRUE(result.out.ends_with("\n  picture: 320 x 200, 8 bits\n  cycles: none\n"
                                     "  entries used: 0-255 (256 entries); unused: none\n"))
        << result.out;
    // Its palette converts; the screen alone gives nothing to convert.
    result = run({"pal.bsv", "out.gpl"});
    EXPECT_EQ(result.status, 0) << result.err;
    PaletteData converted;
    const std::string gpl = slurp(path("out.gpl"));
    ASSERT_TRUE(readPalette(reinterpret_cast<const uint8_t*>(gpl.data()), gpl.size(), converted).ok);
    // The palette starts at 64007, after BSAVE's 7-byte header and the 64,000 pixels. The values
    // survive the trip through the GPL file unchanged.
    EXPECT_EQ(std::memcmp(converted.rgb, withPalette.data() + 64007, 768), 0);
    EXPECT_EQ(run({"plain.bsv", "out2.gpl"}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(path("out2.gpl")));
}

// ---- the same file ---------------------------------------------------------------------------------

TEST_F(ApplyTool, ThePictureItselfOnlyWithInPlace) {
    const Bytes original = cyclingIlbm();
    // Rebuilds the directory for each spelling of the output, since the --in-place run changes
    // art.lbm and with it both links.
    const auto prepare = [&] {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        put("classic.pal", formatFixture("classic.pal"));
        put("art.lbm", original);
        // The target is relative, so it resolves within the link's own directory. The sub
        // directory made below has to exist for sub/../art.lbm to resolve.
        ASSERT_EQ(symlink("art.lbm", path("link.lbm").c_str()), 0);
        ASSERT_EQ(link(path("art.lbm").c_str(), path("hard.lbm").c_str()), 0);
        ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    };
    const std::vector<std::string> names = {"art.lbm", "classic.pal", "hard.lbm", "link.lbm", "sub"};
    // The same file by its own name, by two other paths, by a symbolic link and by a hard link.
    // The hard link is a separate name that no comparison of paths would match to art.lbm.
    for (const char* output : {"art.lbm", "./art.lbm", "link.lbm", "hard.lbm", "sub/../art.lbm"}) {
        SCOPED_TRACE(output);
        prepare();
        ToolRun result = run({"--apply", "classic.pal", "art.lbm", output});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "dacpal-convert: " + std::string(output) +
                                  ": the output is the picture 'art.lbm' itself; give --in-place to replace it\n");
        EXPECT_EQ(slurpBytes(path("art.lbm")), original);
        EXPECT_EQ(files(), names);
        // The other way round: the picture named through the link.
        result = run({"--apply", "classic.pal", output, "art.lbm"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(slurpBytes(path("art.lbm")), original);

        // The same command with --in-place must now succeed, starting from the bytes the two
        // refusals left alone.
        result = run({"--in-place", "--apply", "classic.pal", "art.lbm", output});
        EXPECT_EQ(result.status, 0) << result.err;
        const IndexedPicture before = [&] {
            IndexedPicture p;
            EXPECT_TRUE(readPicture(original.data(), original.size(), p).ok);
            return p;
        }();
        const IndexedPicture after = decoded("art.lbm");
        EXPECT_EQ(after.pixels, before.pixels);
        EXPECT_EQ(after.cycles.size(), 4u);
        EXPECT_EQ(std::memcmp(after.palette.rgb, paletteOf(formatFixture("classic.pal")).rgb, sizeof after.palette.rgb), 0);
        // Shows that the run really replaced the contents, so the checks around it are not passing
        // on an untouched file.
        EXPECT_NE(slurpBytes(path("art.lbm")), original);
        // Had a new file been renamed over one of the names, the other would still have the old
        // bytes.
        EXPECT_EQ(slurpBytes(path("hard.lbm")), slurpBytes(path("art.lbm")));  // still one file
        struct stat info;
        // lstat looks at the link itself, where stat would follow it. Writing to link.lbm must
        // change the file it points to and leave the link in place.
        ASSERT_EQ(lstat(path("link.lbm").c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(files(), names);
    }
    // A copy is another file, whatever its bytes.
    prepare();
    put("copy.lbm", original);
    EXPECT_EQ(run({"--apply", "classic.pal", "art.lbm", "copy.lbm"}).status, 0);
    EXPECT_EQ(slurpBytes(path("art.lbm")), original);
}

// ---- bad inputs and usage --------------------------------------------------------------------------

TEST_F(ApplyTool, BadInputsNameTheFileAndWriteNothing) {
    const Bytes classic = formatFixture("classic.pal");
    const std::string old = "the old output";
    // prepare runs after the files common to all cases are in place, and err is the whole of
    // standard error, not a part of it.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> prepare;
        int status;
        std::string err;
    };
    // Errors in the command line exit with 2 and end in this hint; errors in the files exit with 1
    // and do not.
    const std::string tryHelp = "Try 'dacpal-convert --help'.\n";
    std::vector<Case> cases = {
        {"no palette", {"--apply", "none.pal", "art.pcx", "out.png"}, [] {}, 1,
         "dacpal-convert: none.pal: No such file or directory\n"},
        {"a bad palette", {"--apply", "bad.pal", "art.pcx", "out.png"},
         [&] {
             const std::string text = "JASC-PAL\r\n0100\r\n8\r\n0 0 0\r\n1 1 1\r\n2 2 2\r\n3 3\r\n";
             put("bad.pal", Bytes(text.begin(), text.end()));
         },
         1, "dacpal-convert: bad.pal: JASC-PAL, line 7: expected three numbers 0..255\n"},
        {"no picture", {"--apply", "classic.pal", "none.pcx", "out.png"}, [] {}, 1,
         "dacpal-convert: none.pcx: No such file or directory\n"},
        {"a palette as the picture", {"--apply", "classic.pal", "classic.pal", "out.png"}, [] {}, 1,
         "dacpal-convert: classic.pal: byte 0: not a picture dacpal reads (PCX, BMP, PNG, IFF ILBM or PBM, GIF, colour-mapped TGA, a raw "
         "320 x 200 screen of 64,000 bytes or a BSAVE of one)\n"},
        {"a directory as the picture", {"--apply", "classic.pal", "sub", "out.png"},
         [&] { mkdir(path("sub").c_str(), 0755); }, 1, "dacpal-convert: sub: a directory\n"},
        {"a FIFO as the picture opens without waiting", {"--apply", "classic.pal", "fifo", "out.png"},
         [&] { mkfifo(path("fifo").c_str(), 0644); }, 1, "dacpal-convert: fifo: not a regular file\n"},
        {"an unknown extension", {"--apply", "classic.pal", "art.pcx", "out.gif"}, [] {}, 2,
         "dacpal-convert: cannot tell the picture format from the name 'out.gif' (.png .pcx .bmp .lbm .ilbm .iff)\n" +
             tryHelp},
        {"no extension", {"--apply", "classic.pal", "art.pcx", "out"}, [] {}, 2,
         "dacpal-convert: cannot tell the picture format from the name 'out' (.png .pcx .bmp .lbm .ilbm .iff)\n" +
             tryHelp},
        {"two names", {"--apply", "classic.pal", "art.pcx"}, [] {}, 2,
         "dacpal-convert: --apply needs PALETTE, PICTURE and OUTPUT\n" + tryHelp},
        {"four names", {"--apply", "classic.pal", "art.pcx", "a.png", "b.png"}, [] {}, 2,
         "dacpal-convert: --apply needs PALETTE, PICTURE and OUTPUT\n" + tryHelp},
        {"with --to", {"--to", "gpl", "--apply", "classic.pal", "art.pcx", "out.png"}, [] {}, 2,
         "dacpal-convert: --apply takes no --info, --to, --make or --exclude\n" + tryHelp},
        {"with --make", {"--make", "colormap", "--apply", "classic.pal", "art.pcx", "out.png"}, [] {}, 2,
         "dacpal-convert: --apply takes no --info, --to, --make or --exclude\n" + tryHelp},
        {"--in-place alone", {"--in-place", "classic.pal", "out.gpl"}, [] {}, 2,
         "dacpal-convert: --in-place goes with --apply or --remap\n" + tryHelp},
    };
    // The bytes are copied into the closure because prepare is called in the later loop, when bad
    // is out of scope.
    for (const BadPicture& bad : badPictures())
        cases.push_back({bad.name, {"--apply", "classic.pal", "bad.pic", "out.png"},
                         [this, bytes = bad.bytes] { put("bad.pic", bytes); }, 1, "dacpal-convert: bad.pic: " + bad.error + "\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        put("classic.pal", classic);
        put("art.pcx", fixture("imagemagick-8bit.pcx"));
        // The outputs the cases name exist beforehand, so a run that removed one would change the
        // list of files and one that wrote out.png would change its text.
        for (const char* name : {"out.png", "out.gif", "out", "a.png", "out.gpl"})
            put(name, Bytes(old.begin(), old.end()));
        c.prepare();
        // Taken after prepare, so that what the case itself adds is not mistaken for something the
        // tool left behind.
        const std::vector<std::string> before = files();
        const ToolRun result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(slurp(path("out.png")), old);
        EXPECT_EQ(files(), before);
    }
}

// ---- failing file calls ----------------------------------------------------------------------------

TEST_F(ApplyTool, EveryFailingCallLeavesTheOldOutputAndNoTemporary) {
    const std::string old = "the old picture";
    put("classic.pal", formatFixture("classic.pal"));
    put("art.lbm", cyclingIlbm());
    put("out.png", Bytes(old.begin(), old.end()));
    const std::vector<std::string> names = {"art.lbm", "classic.pal", "out.png"};

    // A fault set for the millionth call is never reached, so this run succeeds and serves to
    // record which file calls are made, and in what order.
    setFileFault({1000000, 0, false});
    ASSERT_EQ(runHere({"--apply", "classic.pal", "art.lbm", "out.png"}).status, 0);
    const std::vector<FileCall> calls = fileCallsSinceFault();
    setFileFault({});
    // The complete output of a run without faults, against which later runs that report success
    // are measured.
    const Bytes applied = slurpBytes(path("out.png"));
    ASSERT_NE(std::find(calls.begin(), calls.end(), FileCall::RENAME), calls.end()) << "saved through the saver";
    int refusals = 0;
    // Calls are counted from 1, so call k is calls[k - 1]. Each one is made to fail in turn, in a
    // run of its own.
    for (size_t k = 1; k <= calls.size(); ++k) {
        for (const FileFault& fault : {FileFault{static_cast<int>(k), ENOSPC, false},
                                       FileFault{static_cast<int>(k), EIO, false},
                                       FileFault{static_cast<int>(k), 0, calls[k - 1] == FileCall::WRITE}}) {
            // The third fault is a short write, which applies to WRITE calls alone. For other
            // calls it would be no fault at all, so it is skipped.
            if (fault.error == 0 && !fault.shortWrite) continue;
            SCOPED_TRACE("call " + std::to_string(k) + " errno " + std::to_string(fault.error));
            // Put back each time, because a run that succeeds in spite of its fault replaces it.
            put("out.png", Bytes(old.begin(), old.end()));
            setFileFault(fault);
            const ToolRun result = runHere({"--apply", "classic.pal", "art.lbm", "out.png"});
            // Cleared before the results are looked at, so that the fault cannot reach the test's
            // own checks.
            setFileFault({});
            if (result.status == 0) {
                EXPECT_EQ(slurpBytes(path("out.png")), applied);  // a failure that did not matter
            } else {
                ++refusals;
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(slurp(path("out.png")), old);
                // A short write has no errno of its own and must be reported as a full disk. The
                // message must also name the file concerned: the output, the palette or the
                // picture.
                const std::string why = std::strerror(fault.shortWrite ? ENOSPC : fault.error);
                EXPECT_NE(result.err.find(why), std::string::npos) << result.err;
                EXPECT_TRUE(result.err.rfind("dacpal-convert: out.png: cannot write: ", 0) == 0 ||
                            result.err.rfind("dacpal-convert: classic.pal: ", 0) == 0 ||
                            result.err.rfind("dacpal-convert: art.lbm: ", 0) == 0)
                    << result.err;
            }
            // Checked whether the run succeeded or not: no temporary may be left, and nothing may
            // be missing.
            EXPECT_EQ(files(), names);
        }
    }
    // Without this, a fault that never took effect would let every run succeed and the test pass
    // unnoticed.
    EXPECT_GT(refusals, 10);
}

}  // namespace
