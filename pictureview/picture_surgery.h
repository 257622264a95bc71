#pragma once
// Palette surgery on the shown picture: entries of the DAC swapped, moved,
// sorted, reversed or merged with the picture's indices following them, so
// the picture looks the same; undone and redone step by step
// (surgery/surgery_history.h).  The DAC is the palette, so the editor's grid
// follows each step as it follows any change of the DAC.  Display-free:
// the window and the headless host drive it alike.
#include <cstdint>
#include <optional>
#include <string>

#include "surgery/entry_surgery.h"

// What a key of the picture window asks of the selected range (or, for
// undo and redo, of the history).
enum class RangeSurgery : uint8_t {
    SORT_LIGHTNESS,  // s
    SORT_HUE,        // h
    REVERSE,         // r
    MERGE,           // m: duplicates into the first of each, the rest freed
    UNUSED_TO_END,   // u
};

// A new picture (or none): no history, no range, its entries counted.
void startPictureSurgery();

// The strip's range: a click sets its first entry (a range of one), a
// Shift+click its last; none until the first click.
void selectStripEntry(int entry);
void extendStripSelection(int entry);
std::optional<EntryRange> stripSelection();

// A drag in the strip from entry `from` dropped on `to`: the two swap, or
// with move `from` goes to `to`'s place and those between shift by one.
// False when nothing changed (dropped where it started, or no picture).
bool dropStripEntry(int from, int to, bool move);
// The operation on the selected range; false when there is none or it
// changed nothing.
bool operateOnSelection(RangeSurgery operation);
// The operation on an explicit range (what the keys do to the selection).
bool operateOnRange(RangeSurgery operation, EntryRange range);
bool undoPictureSurgery();
bool redoPictureSurgery();
// How the palette's entries moved in the last step, undo or redo: a map,
// old entry -> new, for a copy of the palette to follow (the editor's F9
// snapshot).  The identity after a merge, which moves no colour.
EntryMap lastPaletteMotion();

// Whether the picture's indices differ from those it was opened with (a
// sequence undone to the start does not count), so F5 must save it too.
bool pictureRemapped();
// The steps in effect, composed, old entry -> new entry: where a colour
// cycle of the file now is.  A merge step is not a permutation: its map
// sends duplicates to their first entry.
EntryMap pictureSurgeryMap();
// The history as saved: after a save, pictureRemapped is false until the
// next step (an undo past the save makes it true again).
void notePictureSaved();

// Pixels of each entry in the picture as it is now.
const EntryCounts& pictureEntryCounts();
// Changes whenever the strip shows something new (a step, a selection).
uint64_t stripGeneration();

// "dacpal: NAME (W x H): entry 37 (12,40,63), 1,204 pixels": the title
// with the pointer over an entry of the strip.
std::string stripTitle(int entry);
// 1204 as "1,204".
std::string groupedCount(uint64_t count);
