#pragma once
// The formats' own readers and writers, and what they share.  Only
// palette_formats.cpp calls the readers and writers; each reader fills a
// freshly cleared PaletteData and need not clean up when it fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filebytes/text_lines.h"
#include "formats/bsave_layout.h"
#include "formats/palette_formats.h"
#include "formats/palette_reading.h"

// An ACT file may follow its 768 bytes of colours with a count and a
// transparent index, two big-endian words.
constexpr size_t ACT_WITH_COUNT_SIZE = PALETTE_COMPONENTS + 4;

using EightBitPalette = uint8_t[PALETTE_ENTRIES][3];

// The scale rules in the order a reader prefers them when several match.
constexpr ScaleRule SCALE_RULES[] = {ScaleRule::ROUND, ScaleRule::REPLICATE, ScaleRule::TIMES4};

FormatResult formatOk();
// Both build the message in one string, as nearly every file read meets a
// reader that gives up on it.
FormatResult failAtLine(size_t line, std::string_view what);
FormatResult failAtByte(size_t offset, std::string_view what);

// "300 colours, more than the 256 a palette holds"
std::string tooManyColours(size_t count);
// A short printable rendering of some file text, in quotes, for messages.
std::string quoted(std::string_view text);
// The number's digits added to the text.
void appendDecimal(std::string& text, size_t value);
// "0x0C"
std::string hexByte(unsigned value);
// The four characters of a chunk or form type at p, quoted for a message.
std::string fourCc(const uint8_t* p);

// Takes the file's 8-bit components (entries of them, at most 256): finds
// the scale rule that made them, or rounds them to 6 bits and counts what
// rounding changed.  sixBitsSignificant: the file says only the top 6 bits
// matter (PNG sBIT), so components no rule explains are shifted rather than
// rounded.  Sets rgb, eightBit, entries, scale, roundedComponents and the
// warnings.
void takeEightBit(const uint8_t (*rgb8)[3], int entries, bool sixBitsSignificant, PaletteData& out);
// The middle of takeEightBit's warning, by which the warning is told.
constexpr const char* NOT_SIX_BIT_VALUES = " components are not 6-bit values by any scale rule; ";
// The palette's 6-bit components as the rule writes them in 8 bits; false,
// with the reason, for a component above 63.
bool scaleAll(const PaletteData& palette, ScaleRule rule, EightBitPalette& rgb8, std::string& error);
// Where the first byte above 63 is, or size when there is none.
size_t firstAbove63(const uint8_t* data, size_t size);
// The warning for a file of fewer than 256 entries.
void noteMissingEntries(PaletteData& out);

// Six hex digits, optionally after a '#', blanks around: one colour of a hex list.
bool parseHexLine(std::string_view line, uint8_t rgb[3]);
// Eight hex digits AARRGGBB, blanks around: one colour of a Paint.NET palette, its alpha dropped.
bool parsePaintNetLine(std::string_view line, uint8_t rgb[3]);

FormatResult readClassic(const uint8_t* data, size_t size, PaletteData& out);
// The classic reading as its blocks come (formats/palette_reading.h): each
// number goes to out.rgb as it is read; ENTRY after every third, DONE with
// result after the 768th or the error.
void feedClassic(ClassicReading& reading, const uint8_t* data, size_t size, bool endOfFile);
ReadingStep stepClassic(ClassicReading& reading, PaletteData& out, FormatResult& result);
FormatResult readJasc(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readGpl(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readHex(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readRiff(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readAct(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readVga(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readPng(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readPcx(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readBmp(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readIlbm(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readGif(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readPillow(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readPaintNet(const uint8_t* data, size_t size, PaletteData& out);
FormatResult readBsave(const uint8_t* data, size_t size, PaletteData& out);

// A BSAVE of the screen (formats/bsave_layout.h): checks all but the
// palette's values; withPalette says whether they follow the pixels (at
// BSAVE_HEADER_SIZE + SCREEN_BYTES_13H).
FormatResult checkBsave(const uint8_t* data, size_t size, bool& withPalette);

// The writers, of the table's shape (formats/format_table.h: PaletteWriter):
// the 6-bit ones write palette.rgb, the 8-bit ones rgb, already scaled.
bool writeClassic(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);
bool writeVga(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);
bool writeJasc(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);
bool writeGpl(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);
bool writeHex(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);
bool writeRiff(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);
bool writeAct(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);
bool writePillow(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);
bool writePaintNet(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out,
                   std::string& error);
bool writePng(const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string& error);

// Writing back (formats/palette_write_back.cpp): the file's text or bytes
// with the entries marked in `changed` replaced, and entries from the
// file's count up to `count` added.
void writeTextBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                   int count, std::vector<uint8_t>& out);
void writeActBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                  int count, std::vector<uint8_t>& out);
void writeRiffBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                   int count, std::vector<uint8_t>& out);
