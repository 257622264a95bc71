// PCX pixels.  Each scan line holds every plane in turn, BytesPerLine bytes
// a plane, run-length coded (a byte of 0xC0 | n repeats the next one n
// times); the picture is the window Xmin..Xmax, Ymin..Ymax.  The palette
// is what the palette formats read: the 256 colours after 0x0C at the end,
// or the 16 in the header, or the EGA's own for a version 3 file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/pcx_layout.h"
#include "pictures/picture_readers.h"

namespace {

constexpr uint64_t BEST_RUN_RATIO = 32;  // two bytes give at most PCX_LONGEST_RUN

enum class Layout { CHUNKY, PACKED, PLANAR };

// Scan lines out of the run-length data.  A run may go on into the next
// line; some writers do that, and the line ends are the same either way.
struct RunDecoder {
    const uint8_t* data;
    size_t position, end;
    bool compressed;
    uint8_t runValue = 0;
    size_t runLeft = 0;

    // False when the data ends before the line is full.
    bool fill(uint8_t* line, size_t length) {
        if (!compressed) {
            if (end - position < length) return false;
            std::memcpy(line, data + position, length);
            position += length;
            return true;
        }
        size_t filled = 0;
        while (filled < length) {
            if (runLeft > 0) {
                const size_t n = std::min(runLeft, length - filled);
                std::memset(line + filled, runValue, n);
                filled += n;
                runLeft -= n;
                continue;
            }
            // A stretch of literal bytes, then a run's count.
            const uint8_t* from = data + position;
            const size_t room = std::min(length - filled, end - position);
            size_t n = 0;
            while (n < room && from[n] < PCX_RUN) {
                line[filled + n] = from[n];
                ++n;
            }
            position += n;
            filled += n;
            if (filled == length) break;
            if (end - position < 2) {
                position = end;  // the error names where the data ended
                return false;
            }
            runLeft = data[position] & ~PCX_RUN;
            runValue = data[position + 1];
            position += 2;
        }
        return true;
    }
};

void unpackBits(const uint8_t* line, int width, unsigned bits, uint8_t* row) {
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < width; ++x) {
        const unsigned bit = static_cast<unsigned>(x) * bits;
        row[x] = static_cast<uint8_t>((line[bit / 8] >> (8 - bits - bit % 8)) & mask);
    }
}

}  // namespace

PictureResult readPcxPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits) {
    if (size < PCX_HEADER_SIZE) return pictureFailAt(size, "the file ends inside the 128-byte PCX header");
    if (data[0] != PCX_MARK) return pictureFailAt(0, hexByte(data[0]) + ", expected 0x0A, the PCX mark");
    if (data[PCX_ENCODING_AT] > PCX_RUN_LENGTH)
        return pictureFailAt(PCX_ENCODING_AT, "encoding " + std::to_string(data[PCX_ENCODING_AT]) +
                                                  "; a PCX is run-length coded (1) or not (0)");
    const unsigned bits = data[PCX_BITS_AT], planes = data[PCX_PLANES_AT];
    Layout layout;
    if (bits == 8 && planes == 1) {
        layout = Layout::CHUNKY;
    } else if (bits == 8 && (planes == 3 || planes == 4)) {
        return pictureFailAt(PCX_PLANES_AT, std::to_string(planes) +
                                                " planes of 8 bits: a true-colour PCX, without palette indices");
    } else if (bits == 1 && planes >= 1 && planes <= 4) {
        layout = Layout::PLANAR;
    } else if ((bits == 2 || bits == 4) && planes == 1) {
        layout = Layout::PACKED;
    } else {
        return pictureFailAt(PCX_BITS_AT, std::to_string(bits) + " bits a pixel in " + std::to_string(planes) +
                                    " planes; an indexed PCX is of 8 bits, 1 bit in 1 to 4 planes, or 2 or 4 bits");
    }
    const int xMin = littleEndian16(data + PCX_WINDOW_AT), yMin = littleEndian16(data + PCX_WINDOW_AT + 2);
    const int xMax = littleEndian16(data + PCX_WINDOW_AT + 4), yMax = littleEndian16(data + PCX_WINDOW_AT + 6);
    const int64_t width = int64_t{xMax} - xMin + 1, height = int64_t{yMax} - yMin + 1;
    if (width < 1 || height < 1)
        return pictureFailAt(PCX_WINDOW_AT, "the picture window " + std::to_string(xMin) + ".." + std::to_string(xMax) +
                                                " x " + std::to_string(yMin) + ".." + std::to_string(yMax) +
                                                " is empty");
    PictureResult result = checkPictureSize(width, height, PCX_WINDOW_AT, limits);
    if (!result.ok) return result;
    const size_t bytesPerLine = littleEndian16(data + PCX_BYTES_PER_LINE_AT);
    const size_t planeBytes = (static_cast<size_t>(width) * bits + 7) / 8;
    if (bytesPerLine < planeBytes)
        return pictureFailAt(PCX_BYTES_PER_LINE_AT, std::to_string(bytesPerLine) + " bytes a plane's line cannot hold " +
                                                        std::to_string(width) + " pixels of " + std::to_string(bits) +
                                                        (bits == 1 ? " bit" : " bits"));

    result = fromPaletteResult(readPaletteAs(PaletteFormat::PCX, data, size, out.palette));
    if (!result.ok) return result;
    out.hasPalette = true;
    const size_t dataEnd = layout == Layout::CHUNKY ? size - PCX_END_PALETTE_SIZE : size;
    const size_t lineBytes = bytesPerLine * planes;
    const uint64_t needed = lineBytes * static_cast<uint64_t>(height);
    const bool compressed = data[PCX_ENCODING_AT] == PCX_RUN_LENGTH;
    if (!couldHold(dataEnd - PCX_HEADER_SIZE, compressed ? BEST_RUN_RATIO : 1, 0, needed))
        return pictureFailAt(PCX_HEADER_SIZE, cannotHold(dataEnd - PCX_HEADER_SIZE, width, height));
    result = allocatePixels(out, width, height, PCX_WINDOW_AT, limits);
    if (!result.ok) return result;

    std::vector<uint8_t> line(lineBytes);
    RunDecoder decoder{data, PCX_HEADER_SIZE, dataEnd, compressed};
    for (int y = 0; y < out.height; ++y) {
        if (!decoder.fill(line.data(), lineBytes))
            return pictureFailAt(decoder.position, "the picture data ends in scan line " + std::to_string(y) + " of " +
                                                       std::to_string(out.height));
        uint8_t* row = out.pixels.data() + static_cast<size_t>(y) * out.width;
        switch (layout) {
        case Layout::CHUNKY: std::memcpy(row, line.data(), out.width); break;
        case Layout::PACKED: unpackBits(line.data(), out.width, bits, row); break;
        case Layout::PLANAR:
            for (unsigned plane = 0; plane < planes; ++plane)
                addPlane(line.data() + plane * bytesPerLine, out.width, static_cast<int>(plane), row);
            break;
        }
    }
    return pictureOk();
}
