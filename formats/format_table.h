#pragma once
// Every palette format's facts in one row: what it is called, what it
// holds, and the functions that read, write and write it back.  The rest
// of the program asks the table (through the predicates of
// formats/palette_formats.h) and switches on no format of its own for
// these facts, so a new format is a row here and its reader and writer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/format_readers.h"
#include "formats/palette_formats.h"

// Reads the bytes as the format: fills a freshly cleared PaletteData, and
// need not clean up when it fails.
using PaletteReader = FormatResult (*)(const uint8_t* data, size_t size, PaletteData& out);
// Encodes all of the palette afresh, appended to out: the 6-bit formats
// from palette.rgb, the 8-bit ones from rgb, already scaled.  False, with
// the reason, when it cannot.
using PaletteWriter = bool (*)(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out,
                               std::string& error);
// The file's original (palette.original) with the entries marked in
// `changed` given rgb's colours, and entries from the file's count up to
// `count` added (formats/palette_write_back.cpp).
using PaletteWriterBack = void (*)(const PaletteData& palette, const EightBitPalette& rgb,
                                   const bool (&changed)[PALETTE_ENTRIES], int count, std::vector<uint8_t>& out);

// The components as the file stores them.  No zero, so a row that leaves
// the column out does not build.
enum class ComponentBits : uint8_t { SIX = 6, EIGHT = 8 };
// What a file of the format is: one palette, a picture with its palette,
// or a file of palettes (formats/palette_sets.h) one of which is edited in
// place.  No zero, as for the bits.
enum class FormatKind : uint8_t { PALETTE = 1, IMAGE, SET };

constexpr size_t MOST_EXTENSIONS = 3;

struct FormatInfo {
    PaletteFormat format;
    const char* name;         // as a command line names it: "jasc"
    const char* label;        // as an error names it: "JASC-PAL, line 4: ..."
    const char* description;  // as --info and a refusal describe it: "JASC-PAL (Paint Shop Pro)"
    // The endings of a file name that choose the format for an output,
    // lower case with the dot; the unused ones null.  A format whose
    // ending another one has (JASC's .pal) has none: --to names it.
    const char* extensions[MOST_EXTENSIONS];
    ComponentBits bits;
    FormatKind kind;
    bool writable;  // written afresh by writePalette; then `write` is set
    int capacity;   // the entries a file of it holds at the most
    // A text format: its encoding (a byte order mark, UTF-16) is taken on
    // reading and given back on writing back.
    bool text;
    PaletteReader read;
    PaletteWriter write;          // null for a format that is not written
    PaletteWriterBack writeBack;  // null where a save writes the file afresh
};

// The rows, in the order of PaletteFormat (a check at compile time holds
// them to it).
std::span<const FormatInfo> formatTable();
const FormatInfo& formatInfo(PaletteFormat format);
