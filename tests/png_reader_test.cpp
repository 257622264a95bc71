// The palette reader and the picture decoders read a PNG through one set-up
// (png/png_reader.h): whichever of them opens a file, it is taken or refused
// the same way, with the same message at the same byte, and a palette read
// is the picture's palette.
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "formats/palette_formats.h"
#include "pictures/colour_picture.h"
#include "pictures/picture.h"
#include "tests/picture_samples.h"

namespace {

Bytes withChunk(Bytes png, size_t at, const char* type, const Bytes& data) {
    Bytes chunk;
    be32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    be32(chunk, static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()))));
    png.insert(png.begin() + static_cast<long>(at), chunk.begin(), chunk.end());
    return png;
}

// A zTXt chunk's data: keyword, method 0, then `inflated` zero bytes deflated.
Bytes compressedText(size_t inflated) {
    const Bytes zeros(inflated, 0);
    uLongf size = compressBound(static_cast<uLong>(inflated));
    Bytes deflated(size);
    EXPECT_EQ(compress2(deflated.data(), &size, zeros.data(), static_cast<uLong>(inflated), 9), Z_OK);
    const char KEYWORD[] = "Comment";  // its NUL ends the keyword; method 0 follows
    Bytes data(KEYWORD, KEYWORD + sizeof KEYWORD);
    data.push_back(0);
    data.insert(data.end(), deflated.begin(), deflated.begin() + static_cast<long>(size));
    return data;
}

TEST(PngReaders, ThePaletteAndBothPictureReadersTakeOrRefuseAPngAlike) {
    const Bytes png = fixture("pnmtopng-8bit.png");
    const size_t plte = pngChunk(png, "PLTE"), idat = pngChunk(png, "IDAT"), iend = pngChunk(png, "IEND");
    ASSERT_NE(plte, 0u);
    ASSERT_NE(idat, 0u);
    ASSERT_NE(iend, 0u);
    const uint32_t plteLength = uint32_t{png[plte + 2]} << 8 | png[plte + 3];
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;  // "" when every reader takes it
    };
    const Case CASES[] = {
        {"as pnmtopng wrote it", png, ""},
        // Chunks one reader used to keep and the other skipped, or that
        // neither needs: each is passed over by all three.
        {"a tRNS longer than the palette", withChunk(png, idat, "tRNS", Bytes(300, 0x80)), ""},
        {"a tRNS with a wrong CRC",
         patched(withChunk(png, idat, "tRNS", Bytes(4, 0x80)), [&](Bytes& b) { b[idat + 8 + 4] ^= 1; }), ""},
        {"a stereo sTER chunk", withChunk(png, idat, "sTER", Bytes{0}), ""},
        {"200 KiB of text", withChunk(png, idat, "tEXt", patched(Bytes(200 * 1024, 'x'), [](Bytes& b) { b[1] = 0; })),
         ""},
        {"compressed text inflating to 16 MiB", withChunk(png, idat, "zTXt", compressedText(16u << 20)), ""},
        {"a private chunk of 2 MiB", withChunk(png, idat, "prVt", Bytes(2u << 20, 0)), ""},
        // Faults: the same words at the same byte from every reader.
        {"an unknown critical chunk", withChunk(png, idat, "CrIt", Bytes(4, 0)),
         "byte " + std::to_string(idat + 16) + ": CrIt: unhandled critical chunk"},
        {"no IEND", cut(png, iend), "byte " + std::to_string(iend) + ": the file ends before the IEND chunk"},
        {"cut inside PLTE", cut(png, plte + 20),
         "byte " + std::to_string(plte) + ": the \"PLTE\" chunk of " + std::to_string(plteLength) +
             " bytes runs past the end of the file"},
        {"a damaged PLTE", patched(png, [&](Bytes& b) { b[plte + 8] ^= 1; }),
         "byte " + std::to_string(idat) + ": PLTE: CRC error"},
        {"a length above 2^31-1", patched(png, [&](Bytes& b) { put32be(b, idat, 0x80000000u); }),
         "byte " + std::to_string(idat) + ": a chunk length of 2147483648, more than the 2147483647 PNG allows"},
        {"IHDR not first", patched(png, [](Bytes& b) { std::memcpy(b.data() + 12, "IHDX", 4); }),
         "byte 8: the first chunk is \"IHDX\", expected a 13-byte IHDR"},
        {"no signature", patched(png, [](Bytes& b) { b[1] = 'Q'; }), "byte 0: expected the PNG signature"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        PaletteData palette;
        const FormatResult asPalette = readPaletteAs(PaletteFormat::PNG, c.bytes.data(), c.bytes.size(), palette);
        IndexedPicture picture;
        const PictureResult asPicture = readPictureAs(PictureKind::PNG, c.bytes.data(), c.bytes.size(), picture);
        ColourPicture colours;
        const PictureResult asColours = readColourPicture(c.bytes.data(), c.bytes.size(), colours);
        if (c.error.empty()) {
            ASSERT_TRUE(asPalette.ok) << asPalette.error;
            ASSERT_TRUE(asPicture.ok) << asPicture.error;
            ASSERT_TRUE(asColours.ok) << asColours.error;
            EXPECT_EQ(palette.entries, 33);
            ASSERT_EQ(picture.palette.entries, palette.entries);
            EXPECT_EQ(std::memcmp(picture.palette.rgb, palette.rgb, sizeof palette.rgb), 0);
            EXPECT_EQ(std::memcmp(picture.palette.eightBit, palette.eightBit, sizeof palette.eightBit), 0);
            EXPECT_EQ(colours.width, picture.width);
            EXPECT_EQ(colours.height, picture.height);
        } else {
            EXPECT_EQ(asPalette.error, c.error);
            EXPECT_EQ(asPicture.error, c.error);
            if (c.bytes[1] == 'P') {  // else not taken for a PNG at all
                EXPECT_EQ(asColours.error, c.error);
            }
        }
    }
}

}  // namespace
