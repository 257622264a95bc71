// IFF pictures: ILBM, each row's bitplanes one after another (and a mask
// plane after them, skipped), and PBM, a byte a pixel, rows padded to an
// even length; either uncompressed or ByteRun1.  The colours are the CMAP
// chunk, the cycles the CRNG (Deluxe Paint) and CCRT (Graphicraft) chunks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/format_detection.h"
#include "formats/iff_layout.h"
#include "pictures/cycle_fields.h"
#include "pictures/picture_readers.h"

namespace {

constexpr uint32_t CRNG_SIZE = 8;
constexpr uint32_t CCRT_SIZE = 14;
constexpr uint32_t CAMG_SIZE = 4;
constexpr uint8_t MASK_PLANE = 1;  // mskHasMask: an extra plane in every row
constexpr uint32_t CAMG_HAM = 0x800, CAMG_EXTRA_HALF_BRITE = 0x80;
constexpr uint64_t BEST_RUN_RATIO = 64;  // two bytes give at most 128

struct IffChunks {
    size_t bmhd = 0, cmap = 0, body = 0, camg = 0;  // each chunk's header, 0 for none
    uint32_t cmapLength = 0, bodyLength = 0;
    uint32_t viewModes = 0;
};

// ByteRun1 rows: n >= 0 copies n + 1 bytes, -127..-1 repeats the next byte
// 1 - n times, -128 does nothing.  A run may go on into the next row.
struct ByteRunDecoder {
    const uint8_t* data;
    size_t position, end;
    bool compressed;
    size_t literalLeft = 0, repeatLeft = 0;
    uint8_t repeatValue = 0;

    bool fill(uint8_t* line, size_t length) {
        if (!compressed) {
            if (end - position < length) return false;
            std::memcpy(line, data + position, length);
            position += length;
            return true;
        }
        size_t filled = 0;
        while (filled < length) {
            if (literalLeft > 0) {
                const size_t n = std::min({literalLeft, length - filled, end - position});
                if (n == 0) return false;
                std::memcpy(line + filled, data + position, n);
                position += n;
                filled += n;
                literalLeft -= n;
            } else if (repeatLeft > 0) {
                const size_t n = std::min(repeatLeft, length - filled);
                std::memset(line + filled, repeatValue, n);
                filled += n;
                repeatLeft -= n;
            } else {
                if (position >= end) return false;
                const int8_t n = static_cast<int8_t>(data[position++]);
                if (n >= 0) {
                    literalLeft = static_cast<size_t>(n) + 1;
                } else if (n != -128) {
                    if (position >= end) return false;
                    repeatLeft = static_cast<size_t>(1 - n);
                    repeatValue = data[position++];
                }
            }
        }
        return true;
    }
};

// A pad word, then the rate, the flags, the low and high entries.
CycleRange crngCycle(const uint8_t* chunk) {
    return deluxePaintCycle(bigEndian16(chunk + 2), bigEndian16(chunk + 4), chunk[6], chunk[7]);
}

// Direction 0 does not cycle, 1 goes forward, -1 backward; then the range,
// and the time between steps in seconds and microseconds.
CycleRange graphicraftCycle(const uint8_t* chunk) {
    CycleRange cycle;
    cycle.chunk = CycleChunk::CCRT;
    const int16_t direction = static_cast<int16_t>(bigEndian16(chunk));
    cycle.low = chunk[2];
    cycle.high = chunk[3];
    const double seconds = static_cast<double>(bigEndian32(chunk + 4)) + bigEndian32(chunk + 8) / 1e6;
    cycle.stepsPerSecond = seconds > 0 ? static_cast<float>(1.0 / seconds) : 0.0f;
    cycle.active = direction != 0;
    cycle.reverse = direction < 0;
    return cycle;
}

PictureResult shortChunk(size_t at, const char* name, uint32_t length, uint32_t expected) {
    return pictureFailAt(at + IFF_LENGTH_AT, std::string("a ") + name + " chunk of " + std::to_string(length) + " bytes, expected " +
                                     std::to_string(expected));
}

}  // namespace

PictureResult readIffPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits) {
    if (size < IFF_FORM_HEADER_SIZE) return pictureFailAt(size, "the file ends inside the IFF header");
    if (std::memcmp(data, IFF_FORM, IFF_ID_SIZE) != 0)
        return pictureFailAt(0, "expected \"FORM\", found " + fourCc(data));
    const uint8_t* type = data + IFF_FORM_TYPE_AT;
    const bool chunky = std::memcmp(type, IFF_PBM, IFF_ID_SIZE) == 0;
    if (!chunky && std::memcmp(type, IFF_ILBM, IFF_ID_SIZE) != 0)
        return pictureFailAt(IFF_FORM_TYPE_AT, "form type " + fourCc(type) + ", expected \"ILBM\" or \"PBM \"");
    const uint64_t formEnd = IFF_CHUNK_HEADER_SIZE + static_cast<uint64_t>(bigEndian32(data + IFF_LENGTH_AT));
    const size_t end = formEnd < size ? static_cast<size_t>(formEnd) : size;

    IffChunks chunks;
    for (size_t at = IFF_FORM_HEADER_SIZE; at + IFF_CHUNK_HEADER_SIZE <= end;) {
        const uint8_t* id = data + at;
        const uint32_t length = bigEndian32(data + at + IFF_LENGTH_AT);
        const uint8_t* body = data + at + IFF_CHUNK_HEADER_SIZE;
        if (length > end - at - IFF_CHUNK_HEADER_SIZE)
            return pictureFailAt(at + IFF_LENGTH_AT, "the " + fourCc(id) + " chunk of " + std::to_string(length) +
                                             " bytes runs past the end of the " +
                                             (formEnd < size ? "FORM" : "file"));
        if (std::memcmp(id, IFF_BMHD, IFF_ID_SIZE) == 0 && chunks.bmhd == 0) {
            if (length < IFF_BMHD_SIZE) return shortChunk(at, IFF_BMHD, length, IFF_BMHD_SIZE);
            chunks.bmhd = at;
        } else if (std::memcmp(id, IFF_CMAP, IFF_ID_SIZE) == 0 && chunks.cmap == 0) {
            if (length / 3 > PALETTE_ENTRIES) return pictureFailAt(at + IFF_LENGTH_AT, tooManyColours(length / 3));
            chunks.cmap = at;
            chunks.cmapLength = length;
        } else if (std::memcmp(id, IFF_CAMG, IFF_ID_SIZE) == 0) {
            if (length < CAMG_SIZE) return shortChunk(at, IFF_CAMG, length, CAMG_SIZE);
            chunks.camg = at;
            chunks.viewModes = bigEndian32(body);
        } else if (std::memcmp(id, IFF_CRNG, IFF_ID_SIZE) == 0) {
            if (length < CRNG_SIZE) return shortChunk(at, IFF_CRNG, length, CRNG_SIZE);
            if (out.cycles.size() < MOST_CYCLES) out.cycles.push_back(crngCycle(body));
        } else if (std::memcmp(id, IFF_CCRT, IFF_ID_SIZE) == 0) {
            if (length < CCRT_SIZE) return shortChunk(at, IFF_CCRT, length, CCRT_SIZE);
            if (out.cycles.size() < MOST_CYCLES) out.cycles.push_back(graphicraftCycle(body));
        } else if (std::memcmp(id, IFF_BODY, IFF_ID_SIZE) == 0 && chunks.body == 0) {
            chunks.body = at;
            chunks.bodyLength = length;
        }
        at += IFF_CHUNK_HEADER_SIZE + length + (length & 1);
        if (at > end) break;  // the last chunk's pad byte may be missing
    }
    if (chunks.bmhd == 0) return pictureFailAt(IFF_FORM_HEADER_SIZE, "no BMHD chunk in the IFF picture");
    if (chunks.body == 0) return pictureFailAt(end, "no BODY chunk in the IFF picture");

    const uint8_t* bmhd = data + chunks.bmhd + IFF_CHUNK_HEADER_SIZE;
    const size_t bmhdAt = chunks.bmhd + IFF_CHUNK_HEADER_SIZE;
    const int width = bigEndian16(bmhd), height = bigEndian16(bmhd + 2);
    const unsigned planes = bmhd[IFF_BMHD_PLANES_AT], masking = bmhd[IFF_BMHD_MASKING_AT],
                   compression = bmhd[IFF_BMHD_COMPRESSION_AT];
    if (planes == 24 || planes == 32)
        return pictureFailAt(bmhdAt + IFF_BMHD_PLANES_AT, std::to_string(planes) + " planes: a true-colour ILBM, without palette indices; " +
                                                 TRUE_COLOUR_ADVICE);
    if (planes < 1 || planes > 8)
        return pictureFailAt(bmhdAt + IFF_BMHD_PLANES_AT, std::to_string(planes) + " planes; an indexed IFF picture has 1 to 8");
    if (compression != 0 && compression != IFF_BYTE_RUN_1)
        return pictureFailAt(bmhdAt + IFF_BMHD_COMPRESSION_AT, "compression " + std::to_string(compression) +
                                              "; dacpal reads uncompressed and ByteRun1 IFF pictures");
    if (chunks.viewModes & CAMG_HAM)
        return pictureFailAt(chunks.camg + IFF_CHUNK_HEADER_SIZE, "a HAM picture: its pixels change the colour before them, not indices");
    if ((chunks.viewModes & CAMG_EXTRA_HALF_BRITE) && planes == 6)
        return pictureFailAt(chunks.camg + IFF_CHUNK_HEADER_SIZE, "an Extra Half-Brite picture: its sixth plane halves colours, not indices");
    PictureResult result = checkPictureSize(width, height, bmhdAt, limits);
    if (!result.ok) return result;

    const size_t rowBytes = chunky ? static_cast<size_t>(width + (width & 1)) : static_cast<size_t>((width + 15) / 16 * 2);
    const size_t rowPlanes = chunky ? 1 : planes + (masking == MASK_PLANE ? 1 : 0);
    const size_t lineBytes = rowBytes * rowPlanes;
    const bool compressed = compression == IFF_BYTE_RUN_1;
    if (!couldHold(chunks.bodyLength, compressed ? BEST_RUN_RATIO : 1, 0, uint64_t{lineBytes} * height))
        return pictureFailAt(chunks.body + IFF_LENGTH_AT, cannotHold(chunks.bodyLength, width, height));
    result = allocatePixels(out, width, height, bmhdAt, limits);
    if (!result.ok) return result;

    std::vector<uint8_t> line(lineBytes);
    const size_t bodyAt = chunks.body + IFF_CHUNK_HEADER_SIZE;
    ByteRunDecoder decoder{data, bodyAt, bodyAt + chunks.bodyLength, compressed};
    for (int y = 0; y < height; ++y) {
        if (limits.poll != nullptr) limits.poll();
        if (!decoder.fill(line.data(), lineBytes))
            return pictureFailAt(decoder.position, "the BODY ends in row " + std::to_string(y) + " of " +
                                                       std::to_string(height));
        uint8_t* row = out.pixels.data() + static_cast<size_t>(y) * width;
        if (chunky) {
            std::memcpy(row, line.data(), width);
        } else {
            for (unsigned plane = 0; plane < planes; ++plane)
                addPlane(line.data() + plane * rowBytes, width, static_cast<int>(plane), row);
        }
    }

    if (chunks.cmap != 0 && chunks.cmapLength >= 3) {
        takeEightBit(reinterpret_cast<const uint8_t(*)[3]>(data + chunks.cmap + IFF_CHUNK_HEADER_SIZE),
                     static_cast<int>(chunks.cmapLength / 3), false, out.palette);
        out.palette.format = PaletteFormat::ILBM;
        out.hasPalette = true;
    }
    return result;
}
