// GIF pixels through giflib: the first image, its rows in the file's order
// (interlaced ones in their four passes), placed in the logical screen,
// whose other pixels are the background index.  The colours are the
// image's own table, or else the global one.  Rows are read one at a time
// straight into the picture; giflib itself keeps only its decoder's tables.
// GrafX2's cycle ranges come from its "CRNG" application extension.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/gif_source.h"
#include "pictures/cycle_fields.h"
#include "pictures/picture_readers.h"

namespace {

constexpr size_t SCREEN_SIZE_AT = 6;
// An LZW code of 12 bits gives at most 4,096 pixels.
constexpr uint64_t LZW_BEST_RATIO = 4096;
constexpr uint64_t LZW_SLACK = 1 << 16;
// The application's name and version, then its data in sub-blocks.
constexpr uint8_t GRAFX2_CYCLES_APPLICATION[] = {'C', 'R', 'N', 'G', 0, 0, 0, 0, '1', '.', '0'};

// Every extension is read through; only GrafX2's cycles are kept.
PictureResult readExtension(GifFileType* gif, const GifSource& source, IndexedPicture& out) {
    int code;
    std::vector<uint8_t> application, data;
    if (!readGifExtension(gif, code, application, data, MOST_CYCLES * GRAFX2_CYCLE_SIZE))
        return pictureFailAt(source.position, gifError(gif->Error));
    if (code == APPLICATION_EXT_FUNC_CODE && application.size() == sizeof GRAFX2_CYCLES_APPLICATION &&
        std::memcmp(application.data(), GRAFX2_CYCLES_APPLICATION, sizeof GRAFX2_CYCLES_APPLICATION) == 0)
        readGrafx2Cycles(data.data(), data.size(), out.cycles);
    return pictureOk();
}

void takeColourMap(const ColorMapObject* map, PaletteData& palette) {
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    const int count = std::min(map->ColorCount, PALETTE_ENTRIES);
    for (int entry = 0; entry < count; ++entry) {
        rgb8[entry][0] = map->Colors[entry].Red;
        rgb8[entry][1] = map->Colors[entry].Green;
        rgb8[entry][2] = map->Colors[entry].Blue;
    }
    takeEightBit(rgb8, count, false, palette);
    palette.format = PaletteFormat::GIF;
}

PictureResult readFirstImage(GifFileType* gif, const GifSource& source, IndexedPicture& out,
                             const PictureLimits& limits) {
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return pictureFailAt(source.position, gifError(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) return pictureFailAt(source.position, "no image in the GIF file");
        if (type == EXTENSION_RECORD_TYPE) {
            const PictureResult taken = readExtension(gif, source, out);
            if (!taken.ok) return taken;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return pictureFailAt(source.position, "an unknown GIF record");
        const size_t widthAt = source.position + 4;  // after the mark: left, top, width
        size_t codeSizeAt = 0;
        const std::string fault = gifCodeSizeFault(source, codeSizeAt);
        if (!fault.empty()) return pictureFailAt(codeSizeAt, fault);
        if (DGifGetImageDesc(gif) == GIF_ERROR) return pictureFailAt(source.position, gifError(gif->Error));
        const GifImageDesc& image = gif->Image;
        const int64_t left = image.Left, top = image.Top, width = image.Width, height = image.Height;
        PictureResult result = checkPictureSize(width, height, widthAt, limits);
        if (!result.ok) return result;
        // A screen smaller than its image grows to hold it, as viewers do.
        const int64_t screenWidth = std::max<int64_t>(gif->SWidth, left + width);
        const int64_t screenHeight = std::max<int64_t>(gif->SHeight, top + height);
        result = checkPictureSize(screenWidth, screenHeight, SCREEN_SIZE_AT, limits);
        if (!result.ok) return result;
        if (!couldHold(source.size - source.position, LZW_BEST_RATIO, LZW_SLACK,
                       static_cast<uint64_t>(width) * static_cast<uint64_t>(height)))
            return pictureFailAt(source.position, cannotHold(source.size - source.position, width, height));
        const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
        if (map) {
            takeColourMap(map, out.palette);
            out.hasPalette = true;
        }
        result = allocatePixels(out, screenWidth, screenHeight, SCREEN_SIZE_AT, limits,
                                static_cast<uint8_t>(gif->SBackGroundColor));
        if (!result.ok) return result;
        // The rows in the order they come: interlaced, every 8th from 0, every
        // 8th from 4, every 4th from 2, every 2nd from 1.
        static const int FIRST[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
        const int passes = image.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int first = image.Interlace ? FIRST[pass] : 0, step = image.Interlace ? STEP[pass] : 1;
            for (int64_t y = first; y < height; y += step) {
                if (limits.poll != nullptr) limits.poll();
                uint8_t* row = out.pixels.data() + static_cast<size_t>(top + y) * out.width + left;
                if (DGifGetLine(gif, row, static_cast<int>(width)) == GIF_ERROR)
                    return pictureFailAt(source.position, gifError(gif->Error) + " (row " + std::to_string(y) +
                                                              " of " + std::to_string(height) + ")");
            }
        }
        return result;
    }
}

}  // namespace

PictureResult readGifPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits) {
    GifSource source{data, size};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, readGifSource, &error);
    if (!gif) return pictureFailAt(source.position, gifError(error));
    const PictureResult result = readFirstImage(gif, source, out, limits);
    DGifCloseFile(gif, &error);
    return result;
}
