#include "surgery/surgery_history.h"

#include <cstring>

namespace {

void permuteInPlace(PaletteColours& palette, const EntryMap& map) {
    PaletteColours moved;
    permutePalette(palette, map, moved);
    std::memcpy(palette, moved, sizeof moved);
}

// The step's effect, forward.
void doStep(SurgeryStep& step, PaletteColours& palette, uint8_t* pixels, size_t count) {
    if (isPermutation(step.map)) {
        permuteInPlace(palette, step.map);
        remapPixels(pixels, count, step.map);
        return;
    }
    step.changedPixels.clear();
    step.changedFrom.clear();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t to = step.map[pixels[i]];
        if (to == pixels[i]) continue;
        step.changedPixels.push_back(static_cast<uint32_t>(i));
        step.changedFrom.push_back(pixels[i]);
        pixels[i] = to;
    }
}

}  // namespace

bool applySurgery(SurgeryHistory& history, PaletteColours& palette, uint8_t* pixels, size_t count,
                  const EntryMap& map) {
    if (isIdentity(map)) return false;
    history.steps.resize(history.done);
    history.steps.push_back({map, {}, {}});
    doStep(history.steps.back(), palette, pixels, count);
    ++history.done;
    return true;
}

bool undoSurgery(SurgeryHistory& history, PaletteColours& palette, uint8_t* pixels, size_t count) {
    if (history.done == 0) return false;
    const SurgeryStep& step = history.steps[--history.done];
    if (isPermutation(step.map)) {
        const EntryMap back = inverseMap(step.map);
        permuteInPlace(palette, back);
        remapPixels(pixels, count, back);
    } else {
        for (size_t i = 0; i < step.changedPixels.size(); ++i) pixels[step.changedPixels[i]] = step.changedFrom[i];
    }
    return true;
}

bool redoSurgery(SurgeryHistory& history, PaletteColours& palette, uint8_t* pixels, size_t count) {
    if (history.done == history.steps.size()) return false;
    doStep(history.steps[history.done++], palette, pixels, count);
    return true;
}

bool pixelsChanged(const SurgeryHistory& history) {
    // The steps in effect, composed: only a merge or a permutation that does
    // not come back to where it started leaves the pixels changed.
    EntryMap total = identityMap();
    for (size_t i = 0; i < history.done; ++i) {
        if (!isPermutation(history.steps[i].map)) {
            if (!history.steps[i].changedPixels.empty()) return true;
            continue;  // a merge no pixel felt
        }
        total = composeMaps(total, history.steps[i].map);
    }
    return !isIdentity(total);
}
