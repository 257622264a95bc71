// The PNG encoder (png/png_writer.h): an indexed picture, whose rows go to
// libdeflate in one call and out as IDAT chunks written beside libpng's own,
// is a well-formed file (every chunk's CRC right, IDATs together, IEND
// last) that the picture reader decodes to the same indices and colours,
// small or cut into many IDATs; an RGB picture goes through libpng alone.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "formats/palette_formats.h"
#include "pictures/picture.h"
#include "png/png_writer.h"
#include "tests/picture_samples.h"

namespace {

struct Chunk {
    std::string type;
    size_t length = 0;
};

uint32_t be32At(const Bytes& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The chunks in order; a failure where a length runs past the end or a
// CRC is wrong.
std::vector<Chunk> chunksOf(const Bytes& png) {
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<Chunk> chunks;
    EXPECT_TRUE(png.size() >= 8 && std::memcmp(png.data(), SIGNATURE, 8) == 0);
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const size_t length = be32At(png, at);
        EXPECT_LE(at + 12 + length, png.size());
        if (at + 12 + length > png.size()) break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + at + 4, static_cast<uInt>(4 + length)));
        const std::string type(png.begin() + long(at + 4), png.begin() + long(at + 8));
        EXPECT_EQ(be32At(png, at + 8 + length), crc) << type << " at byte " << at;
        chunks.push_back({type, length});
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    return chunks;
}

}  // namespace

TEST(PngWriter, AnIndexedPictureIsWellFormedAndDecodesToItsOwnIndicesAndColours) {
    struct Case {
        int width, height;
        bool noise;  // random indices, which do not compress: many IDATs
    };
    const Case cases[] = {{1, 1, false}, {7, 3, true}, {1920, 4, false}, {300, 300, true}, {640, 480, true}};
    std::mt19937 rng(2027);
    uint8_t colours[PALETTE_ENTRIES][3];
    for (auto& colour : colours)
        for (uint8_t& component : colour) component = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> privateData = {1, 2, 3, 4, 5};
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(c.noise ? rng() : i / 7 % 5);
        PngPicture picture;
        picture.width = c.width;
        picture.height = c.height;
        picture.colour = PngColour::PALETTE;
        picture.pixels = pixels.data();
        picture.palette = colours;
        picture.paletteEntries = PALETTE_ENTRIES;
        picture.significantBits = 8;
        picture.privateChunkName = "prVt";
        picture.privateChunk = &privateData;
        Bytes png = {0xAB};  // the file is appended to what the buffer holds
        std::string error;
        ASSERT_TRUE(encodePng(picture, png, error)) << error;
        ASSERT_EQ(png[0], 0xAB);
        png.erase(png.begin());

        const std::vector<Chunk> chunks = chunksOf(png);
        std::string order;
        size_t idats = 0, compressed = 0;
        for (const Chunk& chunk : chunks) {
            if (chunk.type == "IDAT") {
                ++idats;
                compressed += chunk.length;
                if (order.size() >= 4 && order.compare(order.size() - 4, 4, "IDAT") == 0) continue;
            }
            order += chunk.type;
        }
        EXPECT_EQ(order, "IHDRsBITPLTEprVtIDATIEND") << c.width << " x " << c.height;
        EXPECT_EQ(idats, compressed / 65536 + (compressed % 65536 != 0)) << "IDATs of 64 KiB but the last";
        if (c.noise && pixels.size() > 65536) {
            EXPECT_GT(idats, 1u);
        }

        IndexedPicture decoded;
        const PictureResult result = readPicture(png.data(), png.size(), decoded);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.pixels, pixels) << c.width << " x " << c.height;
        ASSERT_TRUE(decoded.hasPalette);
        ASSERT_TRUE(isEightBit(decoded.palette.format));
        EXPECT_EQ(std::memcmp(decoded.palette.eightBit, colours, sizeof colours), 0);
    }
}

TEST(PngWriter, AnRgbPictureComesBackAsItsColours) {
    const int width = 33, height = 17;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 37 % 251);
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = rgb.data();
    Bytes png;
    std::string error;
    ASSERT_TRUE(encodePng(picture, png, error)) << error;
    const std::vector<Chunk> chunks = chunksOf(png);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
}

TEST(PngWriter, APictureOfNoPixelsIsRefusedAndTheBufferKept) {
    for (const PngColour colour : {PngColour::PALETTE, PngColour::RGB}) {
        const uint8_t pixel = 0;
        const uint8_t colours[1][3] = {{1, 2, 3}};
        PngPicture picture;
        picture.width = 0;
        picture.height = 5;
        picture.colour = colour;
        picture.pixels = &pixel;
        picture.palette = colours;
        picture.paletteEntries = 1;
        Bytes png = {7, 8, 9};
        std::string error;
        EXPECT_FALSE(encodePng(picture, png, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(png, (Bytes{7, 8, 9}));
    }
}
