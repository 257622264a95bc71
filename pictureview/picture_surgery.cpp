#include "pictureview/picture_surgery.h"

#include <algorithm>

#include "errors/message_line.h"
#include "pictureview/shown_picture.h"
#include "platform/dac_ports.h"
#include "surgery/surgery_history.h"

namespace {

// The shown picture's surgery, for the whole run, as the shown picture
// itself is kept.
struct PictureSurgery {
    SurgeryHistory history;
    EntryCounts counts{};
    int first = -1, last = -1;  // the strip's range, -1 for none
    uint64_t generation = 0;
    // The history's position at the last save; the save's state cannot come
    // back once a step replaced the steps after it.
    bool saved = false;
    size_t savedDone = 0;
    bool savedLost = false;
    EntryMap motion = identityMap();
};
PictureSurgery surgery;

size_t pixelCount() { return static_cast<size_t>(pictureWidth()) * static_cast<size_t>(pictureHeight()); }

void recount() {
    surgery.counts.fill(0);  // countEntries adds to the counts it is given
    countEntries(pictureIndices(), pixelCount(), surgery.counts);
}

// After a step: the tile index and the counts follow the new indices.
void stepTaken(const EntryMap& map) {
    surgery.motion = isPermutation(map) ? map : identityMap();
    pictureIndicesRewritten();
    recount();
    ++surgery.generation;
}

bool apply(const EntryMap& map) {
    if (!pictureShown()) return false;
    if (surgery.saved && surgery.history.done < surgery.savedDone) surgery.savedLost = true;
    if (!applySurgery(surgery.history, vgaDac.rgb, pictureIndicesToRewrite(), pixelCount(), map)) return false;
    stepTaken(map);
    return true;
}

}  // namespace

void startPictureSurgery() {
    surgery = PictureSurgery{};
    if (pictureShown()) recount();
}

void selectStripEntry(int entry) {
    if (entry < 0 || entry >= PALETTE_ENTRIES) return;
    surgery.first = surgery.last = entry;
    ++surgery.generation;
}

void extendStripSelection(int entry) {
    if (entry < 0 || entry >= PALETTE_ENTRIES) return;
    if (surgery.first < 0) surgery.first = entry;
    surgery.last = entry;
    ++surgery.generation;
}

std::optional<EntryRange> stripSelection() {
    if (surgery.first < 0) return std::nullopt;
    return EntryRange{std::min(surgery.first, surgery.last), std::max(surgery.first, surgery.last)};
}

bool dropStripEntry(int from, int to, bool move) {
    if (from < 0 || to < 0 || from >= PALETTE_ENTRIES || to >= PALETTE_ENTRIES || from == to) return false;
    return apply(move ? moveEntry(from, to) : swapEntries(from, to));
}

bool operateOnRange(RangeSurgery operation, EntryRange range) {
    if (!pictureShown()) return false;
    EntryMap map;
    switch (operation) {
    case RangeSurgery::SORT_LIGHTNESS: map = sortRange(vgaDac.rgb, range, SortKey::LIGHTNESS); break;
    case RangeSurgery::SORT_HUE: map = sortRange(vgaDac.rgb, range, SortKey::HUE); break;
    case RangeSurgery::REVERSE: map = reverseRange(range); break;
    case RangeSurgery::MERGE: map = mergeDuplicates(vgaDac.rgb, range); break;
    case RangeSurgery::UNUSED_TO_END: map = unusedToEnd(surgery.counts, range); break;
    }
    return apply(map);
}

bool operateOnSelection(RangeSurgery operation) {
    const std::optional<EntryRange> range = stripSelection();
    return range && operateOnRange(operation, *range);
}

bool undoPictureSurgery() {
    if (!pictureShown() || !undoSurgery(surgery.history, vgaDac.rgb, pictureIndicesToRewrite(), pixelCount()))
        return false;
    const EntryMap& undone = surgery.history.steps[surgery.history.done].map;
    stepTaken(isPermutation(undone) ? inverseMap(undone) : identityMap());
    return true;
}

bool redoPictureSurgery() {
    if (!pictureShown() || !redoSurgery(surgery.history, vgaDac.rgb, pictureIndicesToRewrite(), pixelCount()))
        return false;
    stepTaken(surgery.history.steps[surgery.history.done - 1].map);
    return true;
}

bool pictureRemapped() {
    if (surgery.saved) return surgery.savedLost || surgery.history.done != surgery.savedDone;
    return pixelsChanged(surgery.history);
}

EntryMap pictureSurgeryMap() {
    EntryMap total = identityMap();
    for (size_t i = 0; i < surgery.history.done; ++i) total = composeMaps(total, surgery.history.steps[i].map);
    return total;
}

void notePictureSaved() {
    surgery.saved = true;
    surgery.savedDone = surgery.history.done;
    surgery.savedLost = false;
}

EntryMap lastPaletteMotion() { return surgery.motion; }
const EntryCounts& pictureEntryCounts() { return surgery.counts; }
uint64_t stripGeneration() { return surgery.generation; }

std::string groupedCount(uint64_t count) { return groupedDigits(count); }

std::string stripTitle(int entry) {
    if (entry < 0 || entry >= PALETTE_ENTRIES) return pictureTitle();
    const uint8_t* c = vgaDac.rgb[entry];
    const uint64_t n = surgery.counts[static_cast<size_t>(entry)];
    return pictureTitle() + ": entry " + std::to_string(entry) + " (" + std::to_string(c[0]) + "," +
           std::to_string(c[1]) + "," + std::to_string(c[2]) + "), " + groupedCount(n) +
           (n == 1 ? " pixel" : " pixels");
}
