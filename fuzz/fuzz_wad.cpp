// A Doom WAD's directory over any bytes: the reader must refuse cleanly or
// find a layout that really holds (every lump inside the file, no two
// lumps' bytes overlapping unless they are the very same bytes, the palette
// shared with nothing and made of whole palettes), read the same palette
// whichever way it is asked for, and writing a palette back must change
// its bytes and nothing else.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/format_readers.h"
#include "formats/palette_reading.h"
#include "formats/palette_sets.h"

#define FUZZ_CHECK(condition)                 \
    do {                                      \
        if (!(condition)) __builtin_trap();   \
    } while (0)

namespace {

int32_t int32At(const uint8_t* p) { return static_cast<int32_t>(littleEndian32(p)); }

// PLAYPAL in any case, up to the name's first NUL.
bool namedPlaypal(const uint8_t* name) {
    for (int i = 0; i < 8; ++i) {
        const int c = name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i];
        if (i == 7) return c == 0;
        if (c != "PLAYPAL"[i]) return false;
    }
    return false;
}

// The layout checked again, plainly, lump against lump.
void checkLayout(const uint8_t* data, size_t size, const PaletteSet& set) {
    FUZZ_CHECK(size >= WAD_HEADER_SIZE);
    const int32_t count = int32At(data + 4), at = int32At(data + 8);
    FUZZ_CHECK(count >= 0 && at >= 0 && set.lumps == static_cast<size_t>(count) && set.directory == static_cast<size_t>(at));
    FUZZ_CHECK(set.directory + WAD_ENTRY_SIZE * set.lumps <= size);
    FUZZ_CHECK(set.lumps == 0 || set.directory >= WAD_HEADER_SIZE);
    struct Lump {
        uint64_t start, end;
    };
    std::vector<Lump> lumps;
    for (size_t i = 0; i < set.lumps; ++i) {
        const uint8_t* entry = data + set.directory + WAD_ENTRY_SIZE * i;
        const int32_t offset = int32At(entry), length = int32At(entry + 4);
        FUZZ_CHECK(offset >= 0 && length >= 0);
        const uint64_t start = static_cast<uint64_t>(offset), end = start + static_cast<uint64_t>(length);
        FUZZ_CHECK(end <= size);
        if (length > 0) {
            // Outside the header and the directory.
            FUZZ_CHECK(start >= WAD_HEADER_SIZE);
            FUZZ_CHECK(end <= set.directory || start >= set.directory + WAD_ENTRY_SIZE * set.lumps);
        }
        lumps.push_back({start, end});
    }
    for (size_t i = 0; i < lumps.size(); ++i)
        for (size_t j = i + 1; j < lumps.size(); ++j) {
            const Lump a = lumps[i], b = lumps[j];
            if (a.start == a.end || b.start == b.end) continue;
            const bool overlap = a.start < b.end && b.start < a.end;
            const bool same = a.start == b.start && a.end == b.end;
            FUZZ_CHECK(!overlap || (same && static_cast<int>(i) != set.playpalEntry &&
                                    static_cast<int>(j) != set.playpalEntry));
        }
    FUZZ_CHECK(set.playpalEntry >= 0 && static_cast<size_t>(set.playpalEntry) < set.lumps);
    const Lump playpal = lumps[static_cast<size_t>(set.playpalEntry)];
    FUZZ_CHECK(playpal.start == set.playpal && playpal.end - playpal.start == set.playpalSize);
    FUZZ_CHECK(set.playpalSize > 0 && set.playpalSize % PALETTE_COMPONENTS == 0);
    FUZZ_CHECK(set.palettes.size() == set.playpalSize / PALETTE_COMPONENTS);
    for (size_t i = 0; i < set.palettes.size(); ++i)
        FUZZ_CHECK(set.palettes[i] == set.playpal + PALETTE_COMPONENTS * i);
    // The last lump of the name is the one taken.
    for (size_t i = static_cast<size_t>(set.playpalEntry) + 1; i < set.lumps; ++i)
        FUZZ_CHECK(!namedPlaypal(data + set.directory + WAD_ENTRY_SIZE * i + 8));
    FUZZ_CHECK(namedPlaypal(data + set.directory + WAD_ENTRY_SIZE * static_cast<size_t>(set.playpalEntry) + 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PaletteSet set;
    const FormatResult found = findPaletteSet(PaletteFormat::WAD, data, size, set);
    FUZZ_CHECK(found.ok == found.error.empty());
    if (!found.ok) {
        FUZZ_CHECK(found.error.rfind("byte ", 0) == 0);
        FUZZ_CHECK(set.palettes.empty());
        PaletteData none;
        const FormatResult read = readPaletteAsAt(PaletteFormat::WAD, data, size, 0, none);
        FUZZ_CHECK(!read.ok && read.error == found.error && none.entries == 0);
        return 0;
    }
    checkLayout(data, size, set);

    // The palette the input's last byte chooses, read three ways alike.
    const int count = static_cast<int>(set.palettes.size());
    const int index = size > 0 ? data[size - 1] % (count + 1) : 0;  // one past the end now and then
    PaletteData palette;
    const FormatResult read = readPaletteAsAt(PaletteFormat::WAD, data, size, index, palette);
    if (index == count) {
        FUZZ_CHECK(!read.ok && isIndexError(read));
        return 0;
    }
    FUZZ_CHECK(read.ok && palette.paletteIndex == index && palette.palettes == count && palette.entries == 256);
    PaletteData byContent;
    FUZZ_CHECK(readPaletteAt(data, size, index, byContent).ok);
    FUZZ_CHECK(byContent.format == PaletteFormat::WAD && std::memcmp(byContent.rgb, palette.rgb, sizeof palette.rgb) == 0);
    if (size <= PALETTE_HEAD_SIZE) {
        PaletteReading reading;
        startPaletteReading(reading, size);
        reading.index = index;
        size_t at = 0;
        for (ReadingStep step; (step = stepPaletteReading(reading)) != ReadingStep::DONE;) {
            if (step != ReadingStep::MORE) continue;
            const size_t n = std::min<size_t>(1 + data[0] % 61, size - at);
            feedPaletteReading(reading, data + at, n, n == 0);
            at += n;
        }
        FUZZ_CHECK(reading.result.ok && std::memcmp(reading.palette.rgb, palette.rgb, sizeof palette.rgb) == 0);
    }
    for (const auto& entry : palette.rgb)
        for (uint8_t component : entry) FUZZ_CHECK(component <= 63);

    // Some components changed, from the input's own bytes: only they change in the file.
    PaletteData edited = palette;
    for (size_t i = 0; i < std::min<size_t>(size, 64); ++i) edited.rgb[data[i]][i % 3] = data[size - 1 - i] & 63;
    std::vector<uint8_t> file(data, data + size);
    std::string error;
    FUZZ_CHECK(writeIntoPaletteSet(file, set, index, edited, palette, error));
    const size_t at = set.palettes[static_cast<size_t>(index)];
    for (size_t i = 0; i < size; ++i) {
        const bool inPalette = i >= at && i < at + PALETTE_COMPONENTS;
        const size_t c = i - at;
        const uint8_t value = inPalette ? edited.rgb[c / 3][c % 3] : 0;
        if (!inPalette || value == palette.rgb[c / 3][c % 3]) FUZZ_CHECK(file[i] == data[i]);
        else FUZZ_CHECK(file[i] == scaleToEightBit(value, palette.scale));
    }
    // Read back, the layout is the same and the edits are there.  (Where the
    // file's 8-bit values fit no rule, the others may read differently now:
    // the edits may have taken the values no rule gave, and a rule fit them
    // all, as for any 8-bit file; their bytes are the file's own.)
    PaletteData back;
    PaletteSet again;
    FUZZ_CHECK(findPaletteSet(PaletteFormat::WAD, file.data(), file.size(), again).ok);
    FUZZ_CHECK(again.palettes == set.palettes);
    FUZZ_CHECK(readPaletteAsAt(PaletteFormat::WAD, file.data(), file.size(), index, back).ok);
    if (palette.roundedComponents == 0) FUZZ_CHECK(std::memcmp(back.rgb, edited.rgb, sizeof back.rgb) == 0);
    return 0;
}
