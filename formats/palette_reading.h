#pragma once
// A palette file read in one pass as its bytes come, for the editor and
// dacpal-convert alike: the caller reads the file a block at a time and
// hands each block over (feedPaletteReading), and the reading says what it
// needs next (stepPaletteReading), as zlib's streams do.  No byte is asked
// for twice.
//
// The format is told from the first PALETTE_HEAD_SIZE bytes and the file's
// size (formats/format_detection.h), and kept to.  A classic file is then read item by item from the
// same blocks and only as far as its 768th number, each entry given as soon
// as its three numbers are read, so a caller can show it at once and an
// error leaves the entries before it shown.  Another format's bytes are kept
// whole, up to OTHER_FORMAT_LIMIT: a larger file is refused with the
// format's error, at once when its size says so; a file of no format is
// refused after its head.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/palette_formats.h"
#include "numbers/item_reader.h"

constexpr size_t PALETTE_HEAD_SIZE = 64 * 1024;
constexpr uint64_t OTHER_FORMAT_LIMIT = 64 * 1024 * 1024;

// Where the classic reading is: its items, and the lines of the blocks
// before this one, for the messages (counted a block at a time, so the
// common item costs nothing for them).
struct ClassicReading {
    ItemReader items;
    std::string item;
    int components = 0;       // numbers read
    bool inItem = false;      // an item begun and not yet taken
    size_t line = 1;          // the line the block begins on
    size_t itemStart = 0;     // where in the block the item began,
    bool itemInBlock = true;  // if it began in this block;
    size_t itemLine = 1;      // else the line it began on
    bool crBefore = false;    // a CR in an earlier block
    bool endsInLf = false;    // the last block so far ended in a LF
    bool joined = false;      // an item had a LF between its characters
};

enum class ReadingStep {
    MORE,   // feed the next block (an empty last block at the end of the file)
    ENTRY,  // palette.rgb[entriesGiven - 1] has just been read
    DONE,   // result says how it went
};

struct PaletteReading {
    // Which palette of a file that holds several (formats/palette_sets.h),
    // counting from 0; set after the start.  Any other file has only 0.
    int index = 0;
    uint64_t fileSize = 0;
    bool formatGiven = false;
    PaletteFormat given = PaletteFormat::DACPAL;
    PaletteFormat found = PaletteFormat::DACPAL;  // what the head showed, when not given
    uint8_t phase = 0;
    bool ended = false;          // the last block has been fed
    std::vector<uint8_t> bytes;  // the head while the format is undecided; another format's file (kept
                                 // when DONE for a palette set, whose caller finds its palette in them)
    ClassicReading classic;
    // The outcome.  When DONE and result.ok, palette is the file's palette,
    // of which the first entriesGiven were given as ENTRY steps; when not
    // ok, those entries are the ones read before a classic file's error
    // (result.classicError), and none for another format's (result.error).
    PaletteData palette;
    FormatResult result;
    int entriesGiven = 0;
};

// fileSize: the file's size when it was opened.  The second form reads the
// file as that format whatever its bytes look like.
void startPaletteReading(PaletteReading& reading, uint64_t fileSize);
void startPaletteReadingAs(PaletteReading& reading, uint64_t fileSize, PaletteFormat format);
// The next block (the bytes must stay until the next step that returns
// MORE or DONE); endOfFile with the last one.  Only after a MORE.
void feedPaletteReading(PaletteReading& reading, const uint8_t* data, size_t size, bool endOfFile);
ReadingStep stepPaletteReading(PaletteReading& reading);
