#include "formats/palette_reading.h"

#include <algorithm>

#include "formats/format_readers.h"
#include "formats/palette_sets.h"

namespace {

enum Phase : uint8_t {
    HEAD,      // the first bytes, which tell the format
    CLASSIC,   // a classic file, item by item
    WHOLE,     // another format's bytes, kept whole
    FINISHED,
};

// A file past the limit: refused with its format's name when its opening
// tells it.
void refuseTooLarge(PaletteReading& r) {
    PaletteFormat format = r.given;
    const bool known = r.formatGiven || formatBySignature(r.bytes.data(), r.bytes.size(), format) ||
                       paletteSetBySignature(r.bytes.data(), r.bytes.size(), format);
    r.result = failAtByte(OTHER_FORMAT_LIMIT, std::string(known ? formatDescription(format) : "a palette file") +
                                                   " larger than 64 MiB: too large to read");
    r.bytes = {};
    r.phase = FINISHED;
}

// Keeps another format's bytes, or refuses them past the limit.
void keepBytes(PaletteReading& r, const uint8_t* data, size_t size) {
    if (r.bytes.size() + size > OTHER_FORMAT_LIMIT) {
        refuseTooLarge(r);
        return;
    }
    r.bytes.insert(r.bytes.end(), data, data + size);
}

// The format, told from the head: the classic reading starts on the head's
// bytes, another format keeps them.  head is r.bytes or the caller's block.
void decide(PaletteReading& r, const uint8_t* head, size_t size) {
    const bool classic = r.formatGiven ? r.given == PaletteFormat::DACPAL
                                       : !mayBeOtherFormat(head, size, r.fileSize);
    if (classic && r.index != 0) {
        r.result = indexOutOfRange(r.index, 1);  // a classic file holds one palette
        r.phase = FINISHED;
        return;
    }
    if (classic) {
        r.phase = CLASSIC;
        feedClassic(r.classic, head, size, r.ended);
        return;
    }
    r.phase = WHOLE;
    if (head != r.bytes.data()) keepBytes(r, head, size);
    if (r.phase == WHOLE && r.fileSize > OTHER_FORMAT_LIMIT) refuseTooLarge(r);  // known before reading it
    if (r.phase == WHOLE) r.bytes.reserve(static_cast<size_t>(std::max<uint64_t>(r.fileSize, r.bytes.size())));
}

// Another format's file, read whole.
void readWhole(PaletteReading& r) {
    r.phase = FINISHED;
    if (r.formatGiven) {
        r.result = readPaletteAsAt(r.given, r.bytes.data(), r.bytes.size(), r.index, r.palette);
        return;
    }
    r.result = readPaletteAt(r.bytes.data(), r.bytes.size(), r.index, r.palette);
    if (r.result.ok || r.result.classicError == 0) return;
    // Nothing matched, so the classic reading gives the file's error, and
    // the entries before it, as though the file had been read as classic.
    r.palette = PaletteData{};
    r.result = FormatResult{};
    r.classic = ClassicReading{};
    r.phase = CLASSIC;
    feedClassic(r.classic, r.bytes.data(), r.bytes.size(), true);
}

}  // namespace

void startPaletteReading(PaletteReading& r, uint64_t fileSize) {
    r = PaletteReading{};
    r.fileSize = fileSize;
}

void startPaletteReadingAs(PaletteReading& r, uint64_t fileSize, PaletteFormat format) {
    startPaletteReading(r, fileSize);
    r.formatGiven = true;
    r.given = format;
}

void feedPaletteReading(PaletteReading& r, const uint8_t* data, size_t size, bool endOfFile) {
    r.ended = endOfFile;
    switch (r.phase) {
    case HEAD: {
        const uint64_t wanted = std::min<uint64_t>(r.fileSize, PALETTE_HEAD_SIZE);
        if (r.bytes.empty() && (size >= wanted || endOfFile)) {
            decide(r, data, size);  // the usual first block: taken as it is
            return;
        }
        r.bytes.insert(r.bytes.end(), data, data + size);
        if (r.bytes.size() >= wanted || endOfFile) decide(r, r.bytes.data(), r.bytes.size());
        return;
    }
    case CLASSIC: feedClassic(r.classic, data, size, endOfFile); return;
    case WHOLE: keepBytes(r, data, size); return;
    default: return;
    }
}

ReadingStep stepPaletteReading(PaletteReading& r) {
    for (;;) {
        switch (r.phase) {
        case HEAD: return ReadingStep::MORE;
        case WHOLE:
            if (!r.ended) return ReadingStep::MORE;
            readWhole(r);
            break;
        case CLASSIC: {
            const ReadingStep step = stepClassic(r.classic, r.palette, r.result);
            if (step == ReadingStep::ENTRY) ++r.entriesGiven;
            if (step == ReadingStep::DONE) r.phase = FINISHED;
            return step;
        }
        default: return ReadingStep::DONE;
        }
    }
}
