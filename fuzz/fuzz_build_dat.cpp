// Build's PALETTE.DAT and LOOKUP.DAT, and a bare PLAYPAL, over any bytes:
// each reader refuses cleanly or finds a layout that really is the file
// (every table where the counts put it, the palettes 6-bit), reads its
// palettes as they are, and writing one back changes its bytes and nothing
// else.  A PALETTE.DAT's 65,536-byte translucency table is also put in
// where the input's shade count says, so short inputs reach whole files.
// Whatever the content tells, the first block alone must not miss it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/format_detection.h"
#include "formats/format_readers.h"
#include "formats/palette_reading.h"
#include "formats/palette_sets.h"

#define FUZZ_CHECK(condition)                 \
    do {                                      \
        if (!(condition)) __builtin_trap();   \
    } while (0)

namespace {

constexpr PaletteFormat FORMATS[] = {PaletteFormat::PALETTE_DAT, PaletteFormat::LOOKUP_DAT, PaletteFormat::PLAYPAL};

void checkLayout(PaletteFormat format, const std::vector<uint8_t>& file, const PaletteSet& set) {
    const size_t size = file.size();
    switch (format) {
    case PaletteFormat::PALETTE_DAT:
        FUZZ_CHECK(set.shades >= 1 && set.shades == static_cast<int16_t>(littleEndian16(file.data() + 768)));
        FUZZ_CHECK(set.translucency == 770 + 256 * static_cast<size_t>(set.shades));
        FUZZ_CHECK(set.translucency + BUILD_TRANSLUCENCY_SIZE + set.after == size);
        FUZZ_CHECK(set.palettes == std::vector<size_t>{0});
        break;
    case PaletteFormat::LOOKUP_DAT:
        FUZZ_CHECK(size == 1 + 257 * static_cast<size_t>(file[0]) + 5 * 768);
        FUZZ_CHECK(set.swapIndices.size() == file[0]);
        for (size_t k = 0; k < set.swapIndices.size(); ++k) FUZZ_CHECK(set.swapIndices[k] == file[1 + 257 * k]);
        FUZZ_CHECK(set.palettes.size() == 5);
        for (size_t k = 0; k < 5; ++k) FUZZ_CHECK(set.palettes[k] == size - 5 * 768 + 768 * k);
        break;
    default:
        FUZZ_CHECK(size > 0 && size % 768 == 0 && set.palettes.size() == size / 768);
        for (size_t k = 0; k < set.palettes.size(); ++k) FUZZ_CHECK(set.palettes[k] == 768 * k);
        break;
    }
    if (format != PaletteFormat::PLAYPAL)
        for (size_t at : set.palettes)
            for (size_t i = 0; i < 768; ++i) FUZZ_CHECK(file[at + i] <= 63);
}

void checkFormat(PaletteFormat format, const std::vector<uint8_t>& file, uint8_t choice) {
    PaletteSet set;
    const FormatResult found = findPaletteSet(format, file.data(), file.size(), set);
    FUZZ_CHECK(found.ok == found.error.empty());
    PaletteData palette;
    if (!found.ok) {
        FUZZ_CHECK(found.error.rfind("byte ", 0) == 0 && set.palettes.empty());
        const FormatResult read = readPaletteAsAt(format, file.data(), file.size(), 0, palette);
        FUZZ_CHECK(!read.ok && read.error == found.error && palette.entries == 0);
        return;
    }
    checkLayout(format, file, set);
    const int count = static_cast<int>(set.palettes.size());
    const int index = choice % (count + 1);
    const FormatResult read = readPaletteAsAt(format, file.data(), file.size(), index, palette);
    if (index == count) {
        FUZZ_CHECK(!read.ok && isIndexError(read));
        return;
    }
    FUZZ_CHECK(read.ok && palette.format == format && palette.paletteIndex == index && palette.palettes == count);
    const size_t at = set.palettes[static_cast<size_t>(index)];
    for (size_t i = 0; i < 768; ++i) {
        FUZZ_CHECK(palette.rgb[i / 3][i % 3] <= 63);
        if (format != PaletteFormat::PLAYPAL) FUZZ_CHECK(palette.rgb[i / 3][i % 3] == file[at + i]);
    }

    PaletteData edited = palette;
    for (size_t i = 0; i < std::min<size_t>(file.size(), 48); ++i)
        edited.rgb[file[file.size() - 1 - i]][i % 3] = file[i] & 63;
    std::vector<uint8_t> written = file;
    std::string error;
    FUZZ_CHECK(writeIntoPaletteSet(written, set, index, edited, palette, error));
    for (size_t i = 0; i < file.size(); ++i) {
        const bool inPalette = i >= at && i < at + 768;
        const uint8_t value = inPalette ? edited.rgb[(i - at) / 3][(i - at) % 3] : 0;
        if (!inPalette || value == palette.rgb[(i - at) / 3][(i - at) % 3]) FUZZ_CHECK(written[i] == file[i]);
        else FUZZ_CHECK(written[i] == (format == PaletteFormat::PLAYPAL ? scaleToEightBit(value, palette.scale) : value));
    }
    PaletteData back;
    FUZZ_CHECK(readPaletteAsAt(format, written.data(), written.size(), index, back).ok);
    // A PLAYPAL rounded to 6 bits may fit a rule once edited (see fuzz_wad.cpp).
    if (format != PaletteFormat::PLAYPAL || palette.roundedComponents == 0)
        FUZZ_CHECK(std::memcmp(back.rgb, edited.rgb, sizeof back.rgb) == 0);
}

// What the content tells from the first bytes: the detection takes it only
// as the sets' own test does, and a PLAYPAL or a LOOKUP.DAT it takes from a
// head that holds the whole file is whole.
void checkDetection(const std::vector<uint8_t>& file) {
    const size_t head = std::min<size_t>(file.size(), PALETTE_HEAD_SIZE);
    PaletteFormat format;
    const bool byContent = paletteSetByContent(file.data(), head, file.size(), format);
    if (byContent && format != PaletteFormat::PALETTE_DAT && head == file.size()) {
        PaletteSet set;
        FUZZ_CHECK(findPaletteSet(format, file.data(), file.size(), set).ok);
    }
    const Detection detection = detectFormat(file.data(), head, file.size());
    if (detection.verdict == Detection::FORMAT && isPaletteSet(detection.format) &&
        detection.format != PaletteFormat::WAD)
        FUZZ_CHECK(byContent && detection.format == format);
    PaletteData palette;
    const FormatResult read = readPalette(file.data(), file.size(), palette);
    if (read.ok && isPaletteSet(palette.format)) FUZZ_CHECK(palette.format == detection.format);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t choice = size > 0 ? data[size - 1] : 0;
    std::vector<uint8_t> raw(data, data + size);
    // The translucency table put in after the shade tables the count gives.
    std::vector<uint8_t> whole = raw;
    if (size >= 770) {
        const int shades = static_cast<int16_t>(littleEndian16(data + 768));
        const size_t at = std::min(size, 770 + 256 * static_cast<size_t>(std::clamp(shades, 0, 256)));
        whole.insert(whole.begin() + static_cast<std::ptrdiff_t>(at), BUILD_TRANSLUCENCY_SIZE, choice);
    }
    for (const std::vector<uint8_t>* file : {&raw, &whole}) {
        for (PaletteFormat format : FORMATS) checkFormat(format, *file, choice);
        checkDetection(*file);
        if (size < 770) break;
    }
    return 0;
}
