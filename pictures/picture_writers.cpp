// Writing an indexed picture with a palette: PNG through the program's one
// PNG encoder, and PCX, BMP and ILBM as the programs of their day wrote
// them, so that those programs (and games that load them) read the result.
#include "pictures/picture_writers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filebytes/text_lines.h"
#include "formats/bmp_layout.h"
#include "formats/format_readers.h"
#include "formats/gif_layout.h"
#include "formats/iff_layout.h"
#include "formats/pcx_layout.h"
#include "pictures/cycle_fields.h"
#include "pictures/tga_writer.h"
#include "png/png_layout.h"
#include "png/png_writer.h"

namespace {

constexpr uint16_t PCX_DPI = 72;

constexpr uint32_t BMP_PIXELS_PER_METRE = 2835;  // 72 dots an inch

constexpr int ILBM_PLANES = 8;
constexpr int BYTE_RUN_LONGEST = 128;
constexpr uint64_t IFF_LARGEST = 0xFFFFFFFFu;
constexpr uint64_t BMP_LARGEST = 0xFFFFFFFFu;

void setBe32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void eightBitColours(const PaletteData& palette, ScaleRule rule, EightBitPalette& rgb) {
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        for (int c = 0; c < 3; ++c) rgb[entry][c] = scaleToEightBit(palette.rgb[entry][c], rule);
}

bool writePng(const IndexedPicture& picture, const EightBitPalette& rgb, bool sixBit, std::vector<uint8_t>& out,
              std::string& error) {
    PngPicture png;
    png.width = picture.width;
    png.height = picture.height;
    png.colour = PngColour::PALETTE;
    png.pixels = picture.pixels.data();
    png.palette = rgb;
    png.paletteEntries = PALETTE_ENTRIES;
    png.significantBits = sixBit ? 6 : 0;  // the colours came from the DAC's 6 bits, or are a file's own 8
    const std::vector<uint8_t> cycles = grafx2Cycles(picture.cycles);
    if (!cycles.empty()) {
        png.privateChunkName = "crNg";
        png.privateChunk = &cycles;
    }
    return encodePng(png, out, error);
}

// Runs of up to 63 within a line; a single byte of 0xC0 or more is a run
// of one, as it would otherwise read as a count.
void pcxLine(const uint8_t* line, size_t length, std::vector<uint8_t>& out) {
    for (size_t x = 0; x < length;) {
        size_t run = 1;
        while (x + run < length && run < PCX_LONGEST_RUN && line[x + run] == line[x]) ++run;
        if (run > 1 || line[x] >= PCX_RUN) out.push_back(static_cast<uint8_t>(PCX_RUN | run));
        out.push_back(line[x]);
        x += run;
    }
}

void writePcx(const IndexedPicture& picture, const EightBitPalette& rgb, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    const unsigned bytesPerLine = static_cast<unsigned>(picture.width + (picture.width & 1));  // even, as ZSoft asks
    out.push_back(PCX_MARK);
    out.push_back(PCX_LAST_VERSION);
    out.push_back(PCX_RUN_LENGTH);
    out.push_back(8);  // bits a pixel in a plane
    putLe16(out, 0);   // the window, from 0, 0
    putLe16(out, 0);
    putLe16(out, static_cast<unsigned>(picture.width - 1));
    putLe16(out, static_cast<unsigned>(picture.height - 1));
    putLe16(out, PCX_DPI);
    putLe16(out, PCX_DPI);
    for (int entry = 0; entry < PCX_HEADER_COLOURS; ++entry) out.insert(out.end(), rgb[entry], rgb[entry] + 3);
    out.push_back(0);  // reserved
    out.push_back(1);  // planes, at PCX_PLANES_AT
    putLe16(out, bytesPerLine);
    putLe16(out, 1);  // a colour palette
    out.resize(start + PCX_HEADER_SIZE, 0);

    std::vector<uint8_t> line(bytesPerLine, 0);
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(line.data(), picture.pixels.data() + static_cast<size_t>(y) * picture.width, picture.width);
        pcxLine(line.data(), line.size(), out);
    }
    out.push_back(PCX_PALETTE_MARK);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) out.insert(out.end(), rgb[entry], rgb[entry] + 3);
}

bool writeBmp(const IndexedPicture& picture, const EightBitPalette& rgb, std::vector<uint8_t>& out,
              std::string& error) {
    const uint64_t rowBytes = (static_cast<uint64_t>(picture.width) + 3) / 4 * 4;
    const uint64_t pixelsAt = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + 4 * PALETTE_ENTRIES;
    const uint64_t fileSize = pixelsAt + rowBytes * static_cast<uint64_t>(picture.height);
    if (fileSize > BMP_LARGEST) {
        error = "a BMP file holds at most 4 GiB";
        return false;
    }
    out.reserve(out.size() + static_cast<size_t>(fileSize));
    out.push_back('B');
    out.push_back('M');
    putLe32(out, static_cast<uint32_t>(fileSize));
    putLe32(out, 0);
    putLe32(out, static_cast<uint32_t>(pixelsAt));
    putLe32(out, BMP_INFO_HEADER_SIZE);
    putLe32(out, static_cast<uint32_t>(picture.width));
    putLe32(out, static_cast<uint32_t>(picture.height));  // positive: the bottom row first
    putLe16(out, 1);                                      // planes
    putLe16(out, 8);                                      // bits a pixel
    putLe32(out, 0);                                      // BI_RGB
    putLe32(out, static_cast<uint32_t>(rowBytes * static_cast<uint64_t>(picture.height)));
    putLe32(out, BMP_PIXELS_PER_METRE);
    putLe32(out, BMP_PIXELS_PER_METRE);
    putLe32(out, PALETTE_ENTRIES);  // colours used
    putLe32(out, 0);                // all of them important
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        out.push_back(rgb[entry][2]);
        out.push_back(rgb[entry][1]);
        out.push_back(rgb[entry][0]);
        out.push_back(0);
    }
    for (int y = picture.height - 1; y >= 0; --y) {
        const uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        out.insert(out.end(), row, row + picture.width);
        out.resize(out.size() + static_cast<size_t>(rowBytes - picture.width), 0);
    }
    return true;
}

// ByteRun1 of one plane's row: a repeat of 3 or more bytes as a run, the
// rest as literals, as Deluxe Paint packs them.
void byteRun1(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    size_t x = 0;
    while (x < length) {
        size_t run = 1;
        while (x + run < length && run < BYTE_RUN_LONGEST && data[x + run] == data[x]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(257 - run));  // -(run - 1)
            out.push_back(data[x]);
            x += run;
            continue;
        }
        // Literals up to the next run of 3 or the longest literal.
        size_t literal = 0;
        while (x + literal < length && literal < BYTE_RUN_LONGEST) {
            const size_t at = x + literal;
            if (at + 2 < length && data[at] == data[at + 1] && data[at] == data[at + 2]) break;
            ++literal;
        }
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), data + x, data + x + literal);
        x += literal;
    }
}

void beginChunk(std::vector<uint8_t>& out, const char* id, size_t& lengthAt) {
    out.insert(out.end(), id, id + IFF_ID_SIZE);
    lengthAt = out.size();
    putBe32(out, 0);
}

void endChunk(std::vector<uint8_t>& out, size_t lengthAt) {
    setBe32(out, lengthAt, static_cast<uint32_t>(out.size() - lengthAt - 4));
    if ((out.size() - lengthAt) & 1) out.push_back(0);  // chunks start on even bytes
}

// Deluxe Paint's CRNG: a pad word of 0, the rate (16384 is 60 steps a
// second), the flags (1 on, 2 reverse), the low and high entries.
void writeCrng(const CycleRange& cycle, std::vector<uint8_t>& out) {
    size_t at;
    beginChunk(out, IFF_CRNG, at);
    putBe16(out, 0);
    putBe16(out, deluxePaintRate(cycle));
    putBe16(out, deluxePaintFlags(cycle));
    out.push_back(cycle.low);
    out.push_back(cycle.high);
    endChunk(out, at);
}

// Graphicraft's CCRT: the direction (0 still, 1 forward, -1 back), the
// range, the time a step takes in seconds and microseconds, a pad word.
void writeCcrt(const CycleRange& cycle, std::vector<uint8_t>& out) {
    size_t at;
    beginChunk(out, IFF_CCRT, at);
    putBe16(out, !cycle.active ? 0u : cycle.reverse ? 0xFFFFu : 1u);
    out.push_back(cycle.low);
    out.push_back(cycle.high);
    double micros = cycle.stepsPerSecond > 0 ? std::round(1e6 / static_cast<double>(cycle.stepsPerSecond)) : 0;
    micros = std::min(micros, 4294967295.0 * 1e6);
    putBe32(out, static_cast<uint32_t>(micros / 1e6));
    putBe32(out, static_cast<uint32_t>(std::fmod(micros, 1e6)));
    putBe16(out, 0);
    endChunk(out, at);
}

bool writeIlbm(const IndexedPicture& picture, const EightBitPalette& rgb, std::vector<uint8_t>& out,
               std::string& error) {
    if (picture.width > 0xFFFF || picture.height > 0xFFFF) {
        error = "an ILBM picture is at most 65,535 pixels a side";
        return false;
    }
    const size_t start = out.size();
    size_t formAt, at;
    beginChunk(out, IFF_FORM, formAt);
    out.insert(out.end(), IFF_ILBM, IFF_ILBM + IFF_ID_SIZE);

    beginChunk(out, IFF_BMHD, at);
    putBe16(out, static_cast<unsigned>(picture.width));
    putBe16(out, static_cast<unsigned>(picture.height));
    putBe16(out, 0);  // x, y
    putBe16(out, 0);
    out.push_back(ILBM_PLANES);
    out.push_back(0);  // no mask
    out.push_back(IFF_BYTE_RUN_1);
    out.push_back(0);
    putBe16(out, 0);  // transparent colour
    // Mode 13h's pixels are taller than wide (5:6); others are taken as square.
    const bool screen13h = picture.width == SCREEN_WIDTH_13H && picture.height == SCREEN_HEIGHT_13H;
    out.push_back(screen13h ? 5 : 1);
    out.push_back(screen13h ? 6 : 1);
    putBe16(out, static_cast<unsigned>(picture.width));  // page size
    putBe16(out, static_cast<unsigned>(picture.height));
    endChunk(out, at);

    beginChunk(out, IFF_CMAP, at);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) out.insert(out.end(), rgb[entry], rgb[entry] + 3);
    endChunk(out, at);

    for (const CycleRange& cycle : picture.cycles) {
        if (cycle.chunk == CycleChunk::CCRT) writeCcrt(cycle, out);
        else writeCrng(cycle, out);
    }

    beginChunk(out, IFF_BODY, at);
    const size_t rowBytes = static_cast<size_t>((picture.width + 15) / 16 * 2);
    std::vector<uint8_t> plane(rowBytes);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        for (int p = 0; p < ILBM_PLANES; ++p) {
            std::fill(plane.begin(), plane.end(), 0);
            for (int x = 0; x < picture.width; ++x)
                plane[x / 8] |= static_cast<uint8_t>(((row[x] >> p) & 1) << (7 - x % 8));
            byteRun1(plane.data(), plane.size(), out);
        }
        if (out.size() - start > IFF_LARGEST) {
            out.resize(start);
            error = "an IFF file holds at most 4 GiB";
            return false;
        }
    }
    endChunk(out, at);
    setBe32(out, formAt, static_cast<uint32_t>(out.size() - formAt - 4));
    return true;
}

}  // namespace

bool pictureOutputFor(const std::string& path, PictureOutput& kind) {
    PaletteFormat format = PaletteFormat::DACPAL;
    if (!formatForExtension(path, format)) return false;
    switch (format) {
    case PaletteFormat::PNG: kind = PictureOutput::PNG; return true;
    case PaletteFormat::PCX: kind = PictureOutput::PCX; return true;
    case PaletteFormat::BMP: kind = PictureOutput::BMP; return true;
    case PaletteFormat::ILBM: kind = PictureOutput::ILBM; return true;
    case PaletteFormat::TGA: kind = PictureOutput::TGA; return true;
    default: return false;  // no picture writer
    }
}

bool writePicture(const IndexedPicture& picture, const PaletteData& palette, ScaleRule rule, PictureOutput kind,
                  std::vector<uint8_t>& out, std::string& error) {
    if (picture.width < 1 || picture.height < 1 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
        error = "an empty picture";
        return false;
    }
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        for (int c = 0; c < 3; ++c)
            if (palette.rgb[entry][c] > 63) {
                error = "entry " + std::to_string(entry) + " has a component above 63";
                return false;
            }
    EightBitPalette rgb;
    eightBitColours(palette, rule, rgb);
    return writePictureColours(picture, rgb, true, kind, out, error);
}

bool writePictureColours(const IndexedPicture& picture, const uint8_t (&rgb)[PALETTE_ENTRIES][3], bool sixBit, PictureOutput kind,
                         std::vector<uint8_t>& out, std::string& error) {
    if (picture.width < 1 || picture.height < 1 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
        error = "an empty picture";
        return false;
    }
    switch (kind) {
    case PictureOutput::PNG: return writePng(picture, rgb, sixBit, out, error);
    case PictureOutput::PCX: writePcx(picture, rgb, out); return true;
    case PictureOutput::BMP: return writeBmp(picture, rgb, out, error);
    case PictureOutput::ILBM: return writeIlbm(picture, rgb, out, error);
    case PictureOutput::TGA: writeTga(picture, rgb, out); return true;
    }
    error = "an unknown kind of picture";
    return false;
}

int pictureFileBits(const uint8_t* data, size_t size, PictureKind kind) {
    switch (kind) {
    case PictureKind::PCX:
        if (size > PCX_PLANES_AT) return std::clamp(data[PCX_BITS_AT] * data[PCX_PLANES_AT], 1, 8);
        break;
    case PictureKind::BMP:
        // The info header's bit count at 28; the OS/2 core header's at 24.
        if (size > BMP_INFO_BITS_AT + 1 && littleEndian32(data + BMP_HEADER_SIZE_AT) == BMP_CORE_HEADER_SIZE)
            return std::clamp<int>(littleEndian16(data + BMP_CORE_BITS_AT), 1, 8);
        if (size > BMP_INFO_BITS_AT + 1) return std::clamp<int>(littleEndian16(data + BMP_INFO_BITS_AT), 1, 8);
        break;
    case PictureKind::PNG:
        if (size > PNG_DEPTH_AT) return std::clamp<int>(data[PNG_DEPTH_AT], 1, 8);
        break;
    case PictureKind::ILBM:
        if (size >= IFF_FORM_HEADER_SIZE && std::memcmp(data + IFF_FORM_TYPE_AT, IFF_PBM, IFF_ID_SIZE) == 0) return 8;
        for (size_t at = IFF_FORM_HEADER_SIZE; at + IFF_CHUNK_HEADER_SIZE <= size;) {
            const uint32_t length = bigEndian32(data + at + IFF_LENGTH_AT);
            const size_t planesAt = at + IFF_CHUNK_HEADER_SIZE + IFF_BMHD_PLANES_AT;
            if (std::memcmp(data + at, IFF_BMHD, IFF_ID_SIZE) == 0 && length > IFF_BMHD_PLANES_AT && planesAt < size)
                return std::clamp<int>(data[planesAt], 1, 8);
            at += IFF_CHUNK_HEADER_SIZE + static_cast<uint64_t>(length) + (length & 1);
        }
        break;
    case PictureKind::GIF:
        if (size > GIF_SCREEN_FLAGS_AT && (data[GIF_SCREEN_FLAGS_AT] & GIF_HAS_TABLE))
            return (data[GIF_SCREEN_FLAGS_AT] & GIF_TABLE_SIZE_BITS) + 1;  // the global colour table's size
        break;
    case PictureKind::SCREEN:
    case PictureKind::BSAVE:
    case PictureKind::TGA: break;  // 8 bits
    }
    return 8;
}
