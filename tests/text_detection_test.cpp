// Where text stops being a classic palette: numbers with a few odd items
// load as the classic reader reads them, other programs' text is refused;
// and a classic file with LF-only line ends says why it ran out.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/palette_formats.h"
#include "formats/palette_reading.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// 256 lines "r,g,b" with this line end, entry i being (i % 64, i / 4, 63 - i % 64).
std::string ordinaryLines(int from, const char* lineEnd = "\r\n") {
    std::string text;
    for (int i = from; i < PALETTE_ENTRIES; ++i)
        text += std::to_string(i % 64) + "," + std::to_string(i / 4) + "," + std::to_string(63 - i % 64) + lineEnd;
    return text;
}

// 768 numbers, the first `words` of every fifteenth replaced by a word.
std::string numbersWithWords(int words) {
    std::string text;
    for (int i = 0; i < PALETTE_COMPONENTS; ++i) {
        text += i % 15 == 5 && i / 15 < words ? "red" : std::to_string(i % 64);
        text += i % 3 == 2 ? "\r\n" : ",";
    }
    return text;
}

std::string prose() {
    const std::string sentence =
        "The palette has 256 colours of three components each, and every one of them runs from 0 to 63. ";
    std::string text;
    for (int i = 0; i < 60; ++i) text += sentence + (i % 5 == 4 ? "\r\n\r\n" : "");
    return text;
}

// GIMP's CSS export, as its palette-export script writes it.
std::string css() {
    std::string text = "/* Generated with GIMP Palette Export */\n";
    for (int i = 0; i < 256; ++i)
        text += ".Colour" + std::to_string(i) + " { color: rgb(" + std::to_string(i) + ", 0, " + std::to_string(255 - i) +
                ") }\n";
    return text;
}

struct LineCase {
    const char* what;
    Bytes file;
    const char* refusal;  // nullptr: a classic file, read as the classic reader reads it
};

TEST(TextDetection, NumbersWithAFewOddItemsAreClassicAndOtherTextIsRefused) {
    const std::string WORDS = "text with words where numbers stand";
    std::string everyLineOdd;
    for (int i = 0; i < PALETTE_ENTRIES; ++i) everyLineOdd += "12abc,0,0\r\n";
    const LineCase TABLE[] = {
        {"12abc,,abc on the first line", bytesOf("12abc,,abc\r\n" + ordinaryLines(1)), nullptr},
        {"12abc on the first line", bytesOf("12abc,0,0\r\n" + ordinaryLines(1)), nullptr},
        {"numbers with one word", bytesOf(numbersWithWords(1)), nullptr},
        {"a header row of three words", bytesOf("red,green,blue\r\n" + ordinaryLines(0)), nullptr},
        {"48 words in 768 numbers: one in 16", bytesOf(numbersWithWords(48)), nullptr},
        {"a short file of numbers with a word: the classic error", bytesOf("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,x"),
         nullptr},
        {"hello", bytesOf("hello"), WORDS.c_str()},
        {"a shopping list", bytesOf("Shopping list\r\nmilk 2\r\neggs 12\r\nbread\r\napples 6\r\n"), WORDS.c_str()},
        {"a few numbers and a word", bytesOf("0 0 0 red\r\n"), WORDS.c_str()},
        {"49 words in 768 numbers: more than one in 16", bytesOf(numbersWithWords(49)), WORDS.c_str()},
        {"every line's first item a word", bytesOf(everyLineOdd), WORDS.c_str()},
        {"prose", bytesOf(prose()), WORDS.c_str()},
        {"XML of another root than a colour table", bytesOf("<?xml version=\"1.0\"?>\n<colours><colour/></colours>\n"), "XML"},
        {"CSS", bytesOf(css()), "CSS"},
        {"one # comment line among 768 numbers", bytesOf("# my colours\r\n" + ordinaryLines(0)),
         "text with # comment lines"},
        {"numbers with one tag", bytesOf("<b>\r\n" + ordinaryLines(0)), "XML"},
        {"numbers in braces", bytesOf("{\r\n" + ordinaryLines(0) + "}\r\n"), "JSON"},
    };
    for (const LineCase& c : TABLE) {
        SCOPED_TRACE(c.what);
        PaletteData detected, classic;
        detected.entries = 99;
        const FormatResult result = readPalette(c.file.data(), c.file.size(), detected);
        if (c.refusal) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, std::string("not a palette file of any known format (") + c.refusal + ")");
            EXPECT_EQ(result.classicError, 0);
            EXPECT_EQ(detected.entries, 0);
            continue;
        }
        const FormatResult expected = readPaletteAs(PaletteFormat::DACPAL, c.file.data(), c.file.size(), classic);
        EXPECT_EQ(result.ok, expected.ok);
        EXPECT_EQ(result.error, expected.error);
        EXPECT_EQ(result.classicError, expected.classicError);
        EXPECT_EQ(detected.format, PaletteFormat::DACPAL);
        EXPECT_EQ(std::memcmp(detected.rgb, classic.rgb, sizeof classic.rgb), 0);
    }
}

TEST(TextDetection, OddItemsReadAsTheClassicReaderAlwaysReadThem) {
    const Bytes file = bytesOf("12abc,,abc\r\n" + ordinaryLines(1));
    PaletteData palette;
    ASSERT_TRUE(readPalette(file.data(), file.size(), palette).ok);
    EXPECT_EQ(palette.format, PaletteFormat::DACPAL);
    EXPECT_EQ(palette.rgb[0][0], 12);
    EXPECT_EQ(palette.rgb[0][1], 0);
    EXPECT_EQ(palette.rgb[0][2], 0);
    EXPECT_EQ(palette.rgb[255][0], 255 % 64);
    EXPECT_EQ(palette.rgb[255][1], 255 / 4 % 64);
    EXPECT_EQ(palette.rgb[255][2], 63 - 255 % 64);
    // A file too long for the head is told by its head alike.
    const Bytes longer = bytesOf(std::string(70000, ' ') + "12abc,,abc\r\n" + ordinaryLines(1));
    PaletteData read;
    ASSERT_TRUE(readPalette(longer.data(), longer.size(), read).ok);
    EXPECT_EQ(std::memcmp(read.rgb, palette.rgb, sizeof read.rgb), 0);
}

// The one-pass reading of a file fed in blocks of this size, then an empty
// last block, as the programs read a file.
FormatResult readInBlocks(const Bytes& file, size_t block) {
    PaletteReading reading;
    startPaletteReading(reading, file.size());
    size_t at = 0;
    ReadingStep step;
    while ((step = stepPaletteReading(reading)) != ReadingStep::DONE) {
        if (step != ReadingStep::MORE) continue;
        const size_t size = std::min(block, file.size() - at);
        feedPaletteReading(reading, file.data() + at, size, size == 0);
        at += size;
    }
    return reading.result;
}

struct LineEndCase {
    const char* what;
    Bytes file;
    int code;
    std::string error;
};

TEST(TextDetection, AClassicFileWithLineFeedsAloneSaysSo) {
    const std::string LF_ALONE = "; the lines end in LF alone, which joins the last number of each line to the first "
                                 "of the next: a dacpal palette's lines end in CR LF";
    std::string cutLf = ordinaryLines(0, "\n");
    cutLf.resize(cutLf.size() - 1);  // no LF after the last line
    const LineEndCase TABLE[] = {
        // 768 numbers less the 255 joined: the end is on the last line.
        {"256 lines", bytesOf(ordinaryLines(0, "\n")), 62,
         "line 256: Input past end of file (after 513 of 768 numbers)" + LF_ALONE},
        {"no LF after the last line", bytesOf(cutLf), 62,
         "line 256: Input past end of file (after 513 of 768 numbers)" + LF_ALONE},
        {"after blanks longer than the head", bytesOf(std::string(70000, ' ') + ordinaryLines(0, "\n")), 62,
         "line 256: Input past end of file (after 513 of 768 numbers)" + LF_ALONE},
        // 63 and 255 join into 63255, and the reading stops there, before
        // the rest of the file could show how its lines end.
        {"a join too big", bytesOf("1,2,63\n255,0,0\r\n"), 6, "line 1: Overflow (number 3 of 768)"},
        // Nothing joined: the reading ran out for want of numbers alone.
        {"one line", bytesOf("1,2,3\n"), 62, "line 2: Input past end of file (after 3 of 768 numbers)"},
        {"CR LF", bytesOf("1,2,3\r\n4,5,6\r\n"), 62, "line 3: Input past end of file (after 6 of 768 numbers)"},
        {"CR LF with a bare LF inside", bytesOf("1,2,3\r\n4,5\n6\r\n"), 62,
         "line 4: Input past end of file (after 5 of 768 numbers)"},
        {"CR alone", bytesOf("1,2,3\r4,5,6\r"), 62, "line 1: Input past end of file (after 6 of 768 numbers)"},
    };
    for (const LineEndCase& c : TABLE) {
        SCOPED_TRACE(c.what);
        PaletteData palette;
        const FormatResult whole = readPalette(c.file.data(), c.file.size(), palette);
        EXPECT_FALSE(whole.ok);
        EXPECT_EQ(whole.classicError, c.code);
        EXPECT_EQ(whole.error, c.error);
        // However the file comes in blocks.
        for (size_t block : {size_t{1}, size_t{7}, size_t{4096}, c.file.size()}) {
            SCOPED_TRACE(block);
            const FormatResult result = readInBlocks(c.file, block);
            EXPECT_EQ(result.classicError, c.code);
            EXPECT_EQ(result.error, c.error);
        }
    }
}

}  // namespace
