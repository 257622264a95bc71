// The picture decoders over any bytes: every one must fail cleanly, with
// nothing left of the picture, or give exactly width x height indices and
// a palette of 6-bit values.
//
// The fuzzer's memory limit is below the largest picture dacpal allows
// (16384 x 16384 bytes), which a few bytes of RLE or a GIF's logical
// screen may rightly ask for, so the target asks for less, as a caller
// with less to spare would; the checks before the allocation are the same.
// AddressSanitizer keeps freed pictures in quarantine; a smaller one keeps
// the resident size below the fuzzer's limit.
#include <cstdint>
#include <cstring>

#include "pictures/cycle_fields.h"
#include "pictures/picture.h"

#define FUZZ_CHECK(condition)               \
    do {                                    \
        if (!(condition)) __builtin_trap(); \
    } while (0)

namespace {

constexpr PictureKind KINDS[] = {PictureKind::PCX,  PictureKind::BMP,    PictureKind::PNG,  PictureKind::ILBM,
                                 PictureKind::GIF,  PictureKind::SCREEN, PictureKind::BSAVE,
                                 PictureKind::TGA};

PictureLimits fuzzLimits() {
    PictureLimits limits;
    limits.maxPixels = uint64_t{1} << 20;  // 1 MiB of pixels
    return limits;
}

void checkPicture(const PictureResult& result, const IndexedPicture& picture, const PictureLimits& limits) {
    FUZZ_CHECK(result.ok == result.error.empty());
    if (!result.ok) {
        FUZZ_CHECK(result.error.rfind("byte ", 0) == 0);
        FUZZ_CHECK(picture.width == 0 && picture.height == 0 && picture.pixels.empty());
        FUZZ_CHECK(!picture.hasPalette && picture.cycles.empty());
        return;
    }
    FUZZ_CHECK(picture.width >= 1 && picture.width <= limits.maxSide);
    FUZZ_CHECK(picture.height >= 1 && picture.height <= limits.maxSide);
    FUZZ_CHECK(picture.pixels.size() == static_cast<size_t>(picture.width) * picture.height);
    FUZZ_CHECK(picture.pixels.size() <= limits.maxPixels);
    FUZZ_CHECK(picture.palette.entries >= 0 && picture.palette.entries <= PALETTE_ENTRIES);
    FUZZ_CHECK(picture.hasPalette || picture.palette.entries == 0);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        for (int c = 0; c < 3; ++c) FUZZ_CHECK(picture.palette.rgb[entry][c] <= 63);
    FUZZ_CHECK(picture.cycles.empty() || picture.kind == PictureKind::ILBM || picture.kind == PictureKind::PNG ||
               picture.kind == PictureKind::GIF);
    FUZZ_CHECK(picture.cycles.size() <= MOST_CYCLES);
    for (const CycleRange& cycle : picture.cycles) FUZZ_CHECK(cycle.stepsPerSecond >= 0);
}

}  // namespace

extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const PictureLimits limits = fuzzLimits();
    IndexedPicture found;
    const PictureResult result = readPicture(data, size, found, limits);
    checkPicture(result, found, limits);
    PictureKind kind;
    if (result.ok) {
        // What was found is what the content says, or a raw screen after all.
        FUZZ_CHECK(detectPictureKind(data, size, kind));
        FUZZ_CHECK(found.kind == kind || found.kind == PictureKind::SCREEN);
    }
    // Every decoder sees every input, whatever the detection made of it.
    for (PictureKind as : KINDS) {
        if (result.ok && as == found.kind) continue;  // decoded just now
        IndexedPicture picture;
        const PictureResult asResult = readPictureAs(as, data, size, picture, limits);
        checkPicture(asResult, picture, limits);
        FUZZ_CHECK(picture.kind == as);
    }
    return 0;
}
