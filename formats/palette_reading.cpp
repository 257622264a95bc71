#include "formats/palette_reading.h"

#include <algorithm>

#include "formats/format_detection.h"
#include "formats/format_readers.h"
#include "formats/palette_sets.h"

namespace {

enum Phase : uint8_t {
    HEAD,      // the first bytes, which tell the format
    CLASSIC,   // a classic file, item by item
    WHOLE,     // another format's bytes, kept whole
    FINISHED,
};

// A file past the limit: refused with its format's name.
void refuseTooLarge(PaletteReading& r) {
    const PaletteFormat format = r.formatGiven ? r.given : r.found;
    r.result = failAtByte(OTHER_FORMAT_LIMIT,
                          std::string(formatDescription(format)) + " larger than 64 MiB: too large to read");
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
// bytes, another format keeps them, and a file of none is refused at once.
// head is r.bytes or the caller's block.
void decide(PaletteReading& r, const uint8_t* head, size_t size) {
    Detection detection;
    if (r.formatGiven) {
        detection.verdict = r.given == PaletteFormat::DACPAL ? Detection::CLASSIC : Detection::FORMAT;
    } else {
        detection = detectFormat(head, size, r.fileSize);
        r.found = detection.format;
    }
    if (detection.verdict == Detection::REFUSED) {
        r.result = readDetected(detection, head, size, r.palette);
        r.bytes = {};
        r.phase = FINISHED;
        return;
    }
    if (detection.verdict == Detection::CLASSIC && r.index != 0) {
        r.result = indexOutOfRange(r.index, 1);  // a classic file holds one palette
        r.phase = FINISHED;
        return;
    }
    if (detection.verdict == Detection::CLASSIC) {
        r.phase = CLASSIC;
        feedClassic(r.classic, head + detection.skip, size - detection.skip, r.ended);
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
    } else {
        Detection detection;
        detection.verdict = Detection::FORMAT;
        detection.format = r.found;
        r.result = readDetectedAt(detection, r.bytes.data(), r.bytes.size(), r.index, r.palette);
    }
    // The caller of a palette set finds where its palette sits in them.
    if (!r.result.ok || !isPaletteSet(r.palette.format)) r.bytes = {};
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
