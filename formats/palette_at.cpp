// Reading a palette as a caller asks for it: the format told by the
// content, and the palette at an index of a file that holds several.  On
// top of the detection, the readers and the palette sets.
#include <algorithm>

#include "formats/format_detection.h"
#include "formats/palette_formats.h"
#include "formats/palette_reading.h"
#include "formats/palette_sets.h"

FormatResult readPalette(const uint8_t* data, size_t size, PaletteData& out) {
    const Detection detection = detectFormat(data, std::min<size_t>(size, PALETTE_HEAD_SIZE), size);
    return readDetected(detection, data, size, out);
}

FormatResult readPaletteAsAt(PaletteFormat format, const uint8_t* data, size_t size, int index, PaletteData& out) {
    if (!isPaletteSet(format)) {
        const FormatResult result = readPaletteAs(format, data, size, out);
        if (!result.ok || index == 0) return result;
        out = PaletteData{};
        out.format = format;
        return indexOutOfRange(index, 1);
    }
    static const uint8_t NOTHING = 0;
    if (data == nullptr) data = &NOTHING;
    out = PaletteData{};
    const FormatResult result = readPaletteSet(format, data, size, index, out);
    if (!result.ok) out = PaletteData{};
    out.format = format;
    out.storesEightBits = result.ok && isEightBit(format);
    return result;
}

FormatResult readDetectedAt(const Detection& detection, const uint8_t* data, size_t size, int index,
                            PaletteData& out) {
    if (index != 0 && detection.verdict == Detection::FORMAT && isPaletteSet(detection.format)) {
        FormatResult result = readPaletteAsAt(detection.format, data, size, index, out);
        if (!result.ok && !isIndexError(result))
            result.error = std::string(formatLabel(detection.format)) + ", " + result.error;  // as readDetected names it
        return result;
    }
    const FormatResult result = readDetected(detection, data, size, out);
    if (!result.ok || index == 0) return result;
    out = PaletteData{};
    return indexOutOfRange(index, 1);
}

FormatResult readPaletteAt(const uint8_t* data, size_t size, int index, PaletteData& out) {
    static const uint8_t NOTHING = 0;
    if (data == nullptr) data = &NOTHING;
    return readDetectedAt(detectFormat(data, std::min<size_t>(size, PALETTE_HEAD_SIZE), size), data, size, index, out);
}
