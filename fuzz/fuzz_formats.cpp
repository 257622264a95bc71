// The palette formats over any bytes: every reader must fail cleanly or give
// a palette of 6-bit values, every palette read must survive a trip through
// every writable format unchanged (as far as the format holds entries), with a scale rule the input's length
// picks (so a run meets every rule), a file read and written back with no
// edit must come back byte for byte, and the one-pass reading, fed in small
// blocks, must read the file as the whole bytes read.
#include <cstdint>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/format_table.h"
#include "formats/palette_formats.h"
#include "formats/palette_reading.h"

#define FUZZ_CHECK(condition)                 \
    do {                                      \
        if (!(condition)) __builtin_trap();   \
    } while (0)

namespace {

constexpr PaletteFormat READABLE[] = {PaletteFormat::DACPAL, PaletteFormat::JASC, PaletteFormat::GPL,
                                      PaletteFormat::RIFF,   PaletteFormat::ACT,  PaletteFormat::VGA,
                                      PaletteFormat::HEX,    PaletteFormat::PNG,  PaletteFormat::PCX,
                                      PaletteFormat::BMP,    PaletteFormat::ILBM, PaletteFormat::PILLOW,
                                      PaletteFormat::PAINTNET, PaletteFormat::BSAVE,
                                      PaletteFormat::ACO, PaletteFormat::ASE, PaletteFormat::SOC, PaletteFormat::TGA};
constexpr ScaleRule RULES[] = {ScaleRule::ROUND, ScaleRule::REPLICATE, ScaleRule::TIMES4};

// The caller prints "NAME: " before it, so it names its own place, after
// the format it found ("JASC-PAL, line 4: ..."), or says there was none.
bool namesItsPlace(const std::string& error, bool detected) {
    std::string where = error;
    if (detected) {
        if (where.rfind("not a palette file of any known format (", 0) == 0) return where.back() == ')';
        const size_t comma = where.find(", ");
        if (comma != std::string::npos && where.compare(0, 5, "line ") != 0 && where.compare(0, 5, "byte ") != 0)
            where = where.substr(comma + 2);
    }
    return where.rfind("line ", 0) == 0 || where.rfind("byte ", 0) == 0;
}

void checkPalette(const FormatResult& result, const PaletteData& palette, bool detected) {
    FUZZ_CHECK(result.ok == result.error.empty());
    if (!result.ok) {
        FUZZ_CHECK(namesItsPlace(result.error, detected));
        return;
    }
    FUZZ_CHECK(result.classicError == ERR_NONE);
    FUZZ_CHECK(palette.entries >= 0 && palette.entries <= PALETTE_ENTRIES);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        for (int c = 0; c < 3; ++c) {
            FUZZ_CHECK(palette.rgb[entry][c] <= 63);
            if (entry >= palette.entries) FUZZ_CHECK(palette.rgb[entry][c] == 0);
        }
    FUZZ_CHECK(palette.roundedComponents >= 0 && palette.roundedComponents <= palette.entries * 3);
    if (!isEightBit(palette.format)) FUZZ_CHECK(palette.roundedComponents == 0 && palette.scale == ScaleRule::ROUND);
    FUZZ_CHECK(palette.colourNames.size() <= static_cast<size_t>(PALETTE_ENTRIES));
}

bool hasSignature(PaletteFormat format) {
    return format == PaletteFormat::DACPAL || format == PaletteFormat::JASC || format == PaletteFormat::GPL ||
           format == PaletteFormat::RIFF || format == PaletteFormat::PNG || format == PaletteFormat::PILLOW ||
           format == PaletteFormat::PAINTNET || format == PaletteFormat::ACO || format == PaletteFormat::ASE ||
           format == PaletteFormat::SOC;
}

// One writable format and one scale rule an input, both taken from its
// length: over a run every rule meets every format, and each input costs
// one write, not one a format and rule.
void checkRoundTrips(const PaletteData& palette, size_t size) {
    static const std::vector<PaletteFormat> writable = [] {
        std::vector<PaletteFormat> formats;
        for (const FormatInfo& row : formatTable())
            if (row.writable) formats.push_back(row.format);
        return formats;
    }();
    const ScaleRule rule = RULES[size % 3];
    {
        const PaletteFormat format = writable[size / 3 % writable.size()];
        std::vector<uint8_t> bytes;
        std::string error;
        FUZZ_CHECK(writePalette(palette, format, rule, bytes, error));
        // Formats with a signature are recognised whatever the palette, so
        // they are read back as a file of unknown format.
        PaletteData back;
        const FormatResult result = hasSignature(format) ? readPalette(bytes.data(), bytes.size(), back)
                                                         : readPaletteAs(format, bytes.data(), bytes.size(), back);
        FUZZ_CHECK(result.ok);
        FUZZ_CHECK(back.format == format);
        // A Paint.NET palette holds the first 96 entries; the rest read black.
        const int held = formatCapacity(format);
        FUZZ_CHECK(std::memcmp(back.rgb, palette.rgb, sizeof palette.rgb[0] * static_cast<size_t>(held)) == 0);
        for (int entry = held; entry < PALETTE_ENTRIES; ++entry)
            FUZZ_CHECK(back.rgb[entry][0] == 0 && back.rgb[entry][1] == 0 && back.rgb[entry][2] == 0);
        FUZZ_CHECK(back.entries == held);
        FUZZ_CHECK(back.roundedComponents == 0);
        if (format == PaletteFormat::GPL) {
            FUZZ_CHECK(back.name == palette.name);
            for (size_t i = 0; i < palette.colourNames.size(); ++i)
                FUZZ_CHECK(back.colourNames[i] == (palette.colourNames[i].empty() ? "Untitled" : palette.colourNames[i]));
        }
        // Saving again with the rule found writes the same bytes.
        std::vector<uint8_t> again;
        FUZZ_CHECK(writePalette(back, format, back.scale, again, error));
        FUZZ_CHECK(again == bytes);
    }
}

// Blocks of a size the input chooses; a classic file's entries come one by
// one, and an error leaves the ones before it.
void checkOnePass(const uint8_t* data, size_t size, const FormatResult& found, const PaletteData& palette) {
    PaletteReading reading;
    startPaletteReading(reading, size);
    const size_t block = 1 + (size > 0 ? data[size - 1] % 97 : 0);
    size_t at = 0;
    for (;;) {
        const ReadingStep step = stepPaletteReading(reading);
        if (step == ReadingStep::DONE) break;
        if (step == ReadingStep::ENTRY) continue;
        const size_t n = std::min(block, size - at);
        feedPaletteReading(reading, data + at, n, n == 0);
        at += n;
    }
    FUZZ_CHECK(reading.result.ok == found.ok && reading.result.error == found.error &&
               reading.result.classicError == found.classicError);
    if (found.ok) {
        FUZZ_CHECK(reading.palette.format == palette.format && reading.palette.entries == palette.entries);
        FUZZ_CHECK(std::memcmp(reading.palette.rgb, palette.rgb, sizeof palette.rgb) == 0);
        FUZZ_CHECK(reading.entriesGiven == 0 || reading.entriesGiven == PALETTE_ENTRIES);
    } else {
        FUZZ_CHECK(found.classicError != ERR_NONE || reading.entriesGiven == 0);
    }
}

// Open and F5 with no edit: the same bytes, for every format that is
// written back into its file; and an edit of entry 0 keeps the file readable
// as the same format, with that entry's 8-bit values those of the file's
// rule and every other entry's as they were.  (The 6-bit values of the
// others may differ: a rule that no value broke now may fit the whole file.)
void checkWriteBack(const uint8_t* data, size_t size, const PaletteData& palette) {
    if (palette.original.empty()) return;
    std::vector<uint8_t> bytes;
    std::string error;
    FUZZ_CHECK(writePaletteBack(palette, bytes, error));
    FUZZ_CHECK(bytes.size() == size && std::memcmp(bytes.data(), data, size) == 0);
    PaletteData edited = palette;
    edited.rgb[0][0] = static_cast<uint8_t>((edited.rgb[0][0] + 1) & 63);
    FUZZ_CHECK(writePaletteBack(edited, bytes, error));
    PaletteData back;
    FUZZ_CHECK(readPaletteAs(palette.format, bytes.data(), bytes.size(), back).ok);
    for (int c = 0; c < 3; ++c) FUZZ_CHECK(back.eightBit[0][c] == scaleToEightBit(edited.rgb[0][c], palette.scale));
    FUZZ_CHECK(std::memcmp(back.eightBit[1], palette.eightBit[1], sizeof palette.eightBit - 3) == 0);
    FUZZ_CHECK(back.fileEntries == std::max(palette.fileEntries, 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PaletteData palette;
    const FormatResult found = readPalette(data, size, palette);
    checkPalette(found, palette, true);
    if (size <= PALETTE_HEAD_SIZE) checkOnePass(data, size, found, palette);  // larger ones are told by their head
    if (found.ok) checkWriteBack(data, size, palette);
    if (found.ok) checkRoundTrips(palette, size);
    else FUZZ_CHECK(palette.entries == 0);
    // Every reader sees every input, whatever the detection made of it.  The
    // classic reading, the slowest, is not made twice: a classic error or
    // palette from readPalette is that reading's own result.
    const bool classicRead = found.classicError != ERR_NONE || (found.ok && palette.format == PaletteFormat::DACPAL);
    for (PaletteFormat format : READABLE) {
        if (format == PaletteFormat::DACPAL && classicRead) continue;
        PaletteData as;
        const FormatResult result = readPaletteAs(format, data, size, as);
        checkPalette(result, as, false);
        FUZZ_CHECK(as.format == format);
        FUZZ_CHECK(result.classicError == ERR_NONE || format == PaletteFormat::DACPAL);
        // Whatever was found, reading the bytes as that format agrees.
        if (found.ok && format == palette.format) {
            FUZZ_CHECK(result.ok);
            FUZZ_CHECK(std::memcmp(as.rgb, palette.rgb, sizeof palette.rgb) == 0);
        }
    }
    return 0;
}
