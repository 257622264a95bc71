#pragma once
// Surgery undone and redone step by step, to any depth.  A step is its map:
// a permutation is undone by its inverse, on the palette as it is then (so
// a colour edited meanwhile moves back with its entry); a merge leaves the
// palette as it was and is undone by putting back the pixels it changed,
// which it alone keeps (a map cannot say which of them were duplicates).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "surgery/entry_surgery.h"

struct SurgeryStep {
    EntryMap map;
    std::vector<uint32_t> changedPixels;  // a merge: which pixels it changed
    std::vector<uint8_t> changedFrom;     // and their entries before
};

struct SurgeryHistory {
    std::vector<SurgeryStep> steps;
    size_t done = 0;  // steps[0..done) are in effect; the rest can be redone
};

// Applies the map to the palette and the pixels and records it, dropping
// what could have been redone.  An identity map changes nothing and is not
// recorded: false.
bool applySurgery(SurgeryHistory& history, PaletteColours& palette, uint8_t* pixels, size_t count,
                  const EntryMap& map);
// False when there is nothing to undo (redo).
bool undoSurgery(SurgeryHistory& history, PaletteColours& palette, uint8_t* pixels, size_t count);
bool redoSurgery(SurgeryHistory& history, PaletteColours& palette, uint8_t* pixels, size_t count);
// Whether the pixels now differ from those the history started from (a
// sequence undone to the start, or one that comes back to the same order,
// does not count as changed).
bool pixelsChanged(const SurgeryHistory& history);
