// Pictures the tests build from the formats' published layouts, and bad
// pictures with the errors dacpal gives for them; shared by the tests and
// bench/sdl_image_compare.cpp, which feeds the same bad pictures to SDL2_image.
#include "tests/picture_samples.h"

#include "pictures/picture.h"

#include <cstring>
#include <fstream>
#include <iterator>

Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/pictures/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void le16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void le32(Bytes& b, uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
void be16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void be32(Bytes& b, uint32_t v) {
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}
void put16le(Bytes& b, size_t at, unsigned v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32le(Bytes& b, size_t at, uint32_t v) {
    put16le(b, at, v & 0xFFFF);
    put16le(b, at + 2, v >> 16);
}
void put32be(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}


Bytes pcxHeader(unsigned bits, unsigned planes, int xMin, int yMin, int xMax, int yMax, unsigned bytesPerLine) {
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = static_cast<uint8_t>(bits);
    put16le(b, 4, xMin);
    put16le(b, 6, yMin);
    put16le(b, 8, xMax);
    put16le(b, 10, yMax);
    b[65] = static_cast<uint8_t>(planes);
    put16le(b, 66, bytesPerLine);
    return b;
}

void addPcxPalette(Bytes& b) {
    b.push_back(0x0C);
    for (int i = 0; i < 768; ++i) b.push_back(static_cast<uint8_t>(i / 3));
}


Bytes bmpFile(int width, int height, unsigned bits, uint32_t compression, const Bytes& pixelBytes) {
    const uint32_t colours = 1u << bits;
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    le32(b, 0);
    le32(b, 0);
    le32(b, 14 + 40 + colours * 4);
    le32(b, 40);
    le32(b, static_cast<uint32_t>(width));
    le32(b, static_cast<uint32_t>(height));
    le16(b, 1);
    le16(b, bits);
    le32(b, compression);
    for (int i = 0; i < 5; ++i) le32(b, 0);
    for (uint32_t i = 0; i < colours; ++i) le32(b, (i * 0x010101u) & 0xFFFFFF);
    b.insert(b.end(), pixelBytes.begin(), pixelBytes.end());
    put32le(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}


void chunk(Bytes& form, const char* id, const Bytes& body) {
    form.insert(form.end(), id, id + 4);
    be32(form, static_cast<uint32_t>(body.size()));
    form.insert(form.end(), body.begin(), body.end());
    if (body.size() & 1) form.push_back(0);
}

// ByteRun1 as the layout describes it: runs of 3 or more repeat, the rest literal.
Bytes byteRun1(const Bytes& raw) {
    Bytes out;
    size_t i = 0;
    while (i < raw.size()) {
        size_t run = 1;
        while (i + run < raw.size() && run < 128 && raw[i + run] == raw[i]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
            out.push_back(raw[i]);
            i += run;
            continue;
        }
        size_t literal = 0;
        while (i + literal < raw.size() && literal < 128 &&
               !(i + literal + 2 < raw.size() && raw[i + literal] == raw[i + literal + 1] &&
                 raw[i + literal] == raw[i + literal + 2]))
            ++literal;
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), raw.begin() + i, raw.begin() + i + literal);
        i += literal;
    }
    return out;
}

int iffIndex(int x, int y, int planes) { return (x * 7 + y * 3) % (1 << planes); }

Bytes iffFile(const IffPicture& p) {
    const std::string head = std::string("FORM\0\0\0\0", 8) + (p.chunky ? "PBM " : "ILBM");
    Bytes form(head.begin(), head.end());
    Bytes bmhd;
    be16(bmhd, p.width);
    be16(bmhd, p.height);
    be32(bmhd, 0);
    bmhd.push_back(static_cast<uint8_t>(p.planes));
    bmhd.push_back(p.mask ? 1 : 0);
    bmhd.push_back(p.compress ? 1 : 0);
    bmhd.push_back(0);
    be16(bmhd, 0);
    bmhd.push_back(10);
    bmhd.push_back(11);
    be16(bmhd, p.width);
    be16(bmhd, p.height);
    chunk(form, "BMHD", bmhd);
    Bytes cmap;
    for (int i = 0; i < (1 << p.planes); ++i)
        for (int c = 0; c < 3; ++c) cmap.push_back(static_cast<uint8_t>((i * (c + 1) * 4) & 0xFC));
    chunk(form, "CMAP", cmap);
    for (const auto& [id, body] : p.extra) chunk(form, id, body);
    Bytes raw;
    const int rowBytes = p.chunky ? p.width + (p.width & 1) : (p.width + 15) / 16 * 2;
    for (int y = 0; y < p.height; ++y) {
        if (p.chunky) {
            for (int x = 0; x < rowBytes; ++x) raw.push_back(x < p.width ? static_cast<uint8_t>(iffIndex(x, y, p.planes)) : 0);
            continue;
        }
        for (int plane = 0; plane < p.planes + (p.mask ? 1 : 0); ++plane)
            for (int byte = 0; byte < rowBytes; ++byte) {
                uint8_t bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    const bool set = plane == p.planes ? x < p.width : x < p.width && (iffIndex(x, y, p.planes) >> plane & 1);
                    if (set) bits |= static_cast<uint8_t>(0x80 >> bit);
                }
                raw.push_back(bits);
            }
    }
    chunk(form, "BODY", p.compress ? byteRun1(raw) : raw);
    put32be(form, 4, static_cast<uint32_t>(form.size() - 8));
    return form;
}


Bytes screenPixels() {
    Bytes pixels(SCREEN_BYTES_13H);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 320 + i / 320 * 7);
    return pixels;
}

Bytes bsave(const Bytes& pixels, unsigned length) {
    Bytes b = {0xFD};
    le16(b, 0xA000);
    le16(b, 0);
    le16(b, length);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}


Bytes cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes patched(Bytes bytes, const std::function<void(Bytes&)>& change) {
    change(bytes);
    return bytes;
}

size_t pngChunk(const Bytes& png, const char* type) {
    for (size_t at = 8; at + 8 <= png.size();) {
        if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
        at += 12 + (uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    }
    return 0;
}

std::vector<BadPicture> badPictures() {
    const Bytes pcx8 = fixture("ppmtopcx-8bit.pcx"), pcx4 = fixture("ppmtopcx-4planes.pcx");
    const Bytes bmp8 = fixture("ppmtobmp-8bit.bmp"), rle8 = fixture("imagemagick-rle8.bmp");
    const Bytes png = fixture("pnmtopng-8bit.png"), gif = fixture("pamtogif-16.gif");
    const Bytes ilbm = fixture("ppmtoilbm-byterun1.ilbm");
    const size_t idat = pngChunk(png, "IDAT");
    IffPicture ham{16, 2, 6};
    ham.extra.push_back({"CAMG", {0, 0, 0x08, 0x00}});
    IffPicture halfBrite{16, 2, 6};
    halfBrite.extra.push_back({"CAMG", {0, 0, 0x00, 0x80}});
    IffPicture shortCycle{16, 2, 4};
    shortCycle.extra.push_back({"CRNG", {0, 0, 0x40, 0}});
    Bytes noBody = iffFile(IffPicture{16, 2, 4});
    noBody.resize(noBody.size() - 8 - 16);  // the BODY: 2 rows of 4 planes of 2 bytes
    return {
        {"empty", {}, "byte 0: not a picture dacpal reads (PCX, BMP, PNG, IFF ILBM or PBM, GIF, colour-mapped TGA, a raw 320 x 200 "
                      "screen of 64,000 bytes or a BSAVE of one)"},
        {"PCX header cut", cut(pcx4, 100), "byte 100: the file ends inside the 128-byte PCX header"},
        {"PCX data cut", cut(pcx4, 150), "byte 150: the picture data ends in scan line 2 of 7"},
        {"PCX true colour", patched(pcx8, [](Bytes& b) { b[65] = 3; }),
         "byte 65: 3 planes of 8 bits: a true-colour PCX, without palette indices"},
        {"PCX 2 bits in 2 planes", patched(pcx4, [](Bytes& b) { b[3] = 2, b[65] = 2; }),
         "byte 3: 2 bits a pixel in 2 planes; an indexed PCX is of 8 bits, 1 bit in 1 to 4 planes, or 2 or 4 bits"},
        {"PCX too wide", patched(pcx8, [](Bytes& b) { put16le(b, 8, 20000); }),
         "byte 4: a picture of 20001 x 7 pixels, more than the 16384 a side dacpal reads"},
        {"PCX larger than its data", patched(pcx8, [](Bytes& b) { put16le(b, 8, 9999), put16le(b, 10, 9999), put16le(b, 66, 10000); }),
         "byte 128: 91 bytes of picture data cannot hold 10000 x 10000 pixels"},
        {"PCX short lines", patched(pcx8, [](Bytes& b) { put16le(b, 66, 12); }),
         "byte 66: 12 bytes a plane's line cannot hold 13 pixels of 8 bits"},
        {"PCX empty window", patched(pcx8, [](Bytes& b) { put16le(b, 4, 13); }),
         "byte 4: the picture window 13..12 x 0..6 is empty"},
        {"PCX without its palette", cut(pcx8, pcx8.size() - 1),
         "byte 218: 0x0B, expected 0x0C before the 256-colour palette at the end"},
        {"BMP true colour", patched(bmp8, [](Bytes& b) { b[28] = 24; }),
         "byte 28: 24 bits a pixel: a true-colour BMP, without palette indices"},
        {"BMP bit fields", patched(bmp8, [](Bytes& b) { b[30] = 3; }),
         "byte 30: bit-field compression: a true-colour BMP, without palette indices"},
        {"BMP RLE4 of 8 bits", patched(bmp8, [](Bytes& b) { b[30] = 2; }), "byte 30: RLE4 compression of 8-bit pixels"},
        {"BMP rows cut", cut(bmp8, bmp8.size() - 20), "byte 1170: the file ends in pixel row 5 of 7"},
        {"BMP too high", patched(bmp8, [](Bytes& b) { put32le(b, 22, 16385); }),
         "byte 18: a picture of 13 x 16385 pixels, more than the 16384 a side dacpal reads"},
        {"BMP of no width", patched(bmp8, [](Bytes& b) { put32le(b, 18, 0); }), "byte 18: a picture of 0 x 7 pixels is empty"},
        {"BMP pixels past the end", patched(bmp8, [](Bytes& b) { put32le(b, 10, 5000); }),
         "byte 10: the pixels start at byte 5000, past the end of the file"},
        {"BMP header", patched(bmp8, [](Bytes& b) { b[14] = 20; }), "byte 14: a DIB header of 20 bytes, expected 12 or 40..124"},
        {"BMP RLE cut", cut(rle8, rle8.size() - 10), "byte 1280: the RLE data ends in row 6 of 7, before its end mark"},
        {"BMP RLE literal past the end", bmpFile(8, 1, 8, 1, {0, 6, 1, 2}),
         "byte 1080: a literal run of 6 pixels runs past the end of the file"},
        {"BMP RLE delta cut", bmpFile(8, 2, 8, 1, {0, 2, 1}), "byte 1081: the file ends inside an RLE delta"},
        {"PNG true colour", patched(png, [](Bytes& b) { b[25] = 2; }),
         "byte 25: colour type 2: a true-colour PNG, without palette indices; dacpal-convert --remap PALETTE PICTURE "
         "OUTPUT fits it to a palette"},
        {"PNG grey and alpha", patched(png, [](Bytes& b) { b[25] = 4; }),
         "byte 25: colour type 4: grey with alpha, without palette indices"},
        {"PNG 16-bit grey", patched(png, [](Bytes& b) { b[24] = 16, b[25] = 0; }),
         "byte 24: 16-bit grey; dacpal reads 1, 2, 4 or 8 bits a pixel"},
        {"PNG chunk past the end", patched(png, [idat](Bytes& b) { put32be(b, idat, 100000); }),
         ("byte " + std::to_string(idat) + ": the \"IDAT\" chunk of 100000 bytes runs past the end of the file")},
        {"PNG cut", cut(png, idat + 20),
         ("byte " + std::to_string(idat) + ": the \"IDAT\" chunk of " + std::to_string(png[idat + 3]) +
          " bytes runs past the end of the file")},
        {"PNG without IEND", cut(png, png.size() - 12), ("byte " + std::to_string(png.size() - 12) +
                                                          ": the file ends before the IEND chunk")},
        {"PNG too wide", patched(png, [](Bytes& b) { put32be(b, 16, 16385); }),
         "byte 16: a picture of 16385 x 7 pixels, more than the 16384 a side dacpal reads"},
        {"PNG larger than its data", patched(png, [](Bytes& b) { put32be(b, 16, 16000), put32be(b, 20, 16000); }),
         ("byte 33: " + std::to_string(png[idat + 3]) +
          " bytes of picture data cannot hold 16000 x 16000 pixels (IDAT, deflated)")},
        {"PNG damaged IDAT", patched(png, [idat](Bytes& b) { b[idat + 12] ^= 0xFF; }),
         "byte " + std::to_string(idat + 8 + png[idat + 3]) + ": IDAT: invalid code lengths set"},
        {"PNG IHDR not first", patched(png, [](Bytes& b) { b[12] = 'X'; }),
         "byte 8: the first chunk is \"XHDR\", expected a 13-byte IHDR"},
        {"IFF 24 planes", fixture("ppmtoilbm-24bit.ilbm"), "byte 28: 24 planes: a true-colour ILBM, without palette indices; convert it to PNG, and dacpal-convert --remap "
         "PALETTE PICTURE OUTPUT fits it to a palette"},
        {"IFF HAM", iffFile(ham), "byte 248: a HAM picture: its pixels change the colour before them, not indices"},
        {"IFF Extra Half-Brite", iffFile(halfBrite),
         "byte 248: an Extra Half-Brite picture: its sixth plane halves colours, not indices"},
        {"IFF short CRNG", iffFile(shortCycle), "byte 100: a CRNG chunk of 4 bytes, expected 8"},
        {"IFF no BODY", noBody, ("byte " + std::to_string(noBody.size()) + ": no BODY chunk in the IFF picture")},
        {"IFF BODY cut", cut(ilbm, ilbm.size() - 30), "byte 100: the \"BODY\" chunk of 83 bytes runs past the end of the file"},
        {"IFF BODY short", patched(ilbm, [](Bytes& b) { put32be(b, 100, 40), put32be(b, 4, 144 - 8); }),
         "byte 144: the BODY ends in row 3 of 7"},
        {"IFF compression 2", patched(ilbm, [](Bytes& b) { b[30] = 2; }),
         "byte 30: compression 2; dacpal reads uncompressed and ByteRun1 IFF pictures"},
        {"IFF too wide", patched(ilbm, [](Bytes& b) { b[20] = 0x50; }),
         "byte 20: a picture of 20493 x 7 pixels, more than the 16384 a side dacpal reads"},
        {"IFF larger than its data", patched(ilbm, [](Bytes& b) { b[20] = 0x30, b[22] = 0x30; }),
         "byte 100: 83 bytes of picture data cannot hold 12301 x 12295 pixels"},
        {"IFF no BMHD", patched(ilbm, [](Bytes& b) { b[12] = 'X'; }), "byte 12: no BMHD chunk in the IFF picture"},
        {"IFF FORM shorter than its header", patched(ilbm, [](Bytes& b) { put32be(b, 4, 0); }),
         "byte 12: no BMHD chunk in the IFF picture"},
        {"GIF cut", cut(gif, 100), "byte 100: Failed to read from given file (row 0 of 7)"},
        {"GIF screen too wide", patched(gif, [](Bytes& b) { put16le(b, 6, 30000); }),
         "byte 6: a picture of 30000 x 7 pixels, more than the 16384 a side dacpal reads"},
        {"GIF no image", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, "byte 14: no image in the GIF file"},
        {"BSAVE header cut", Bytes{0xFD, 0, 0xA0}, "byte 3: the file ends inside the 7-byte BSAVE header"},
        {"BSAVE of 16,000", bsave(Bytes(16000), 16000),
         "byte 5: a BSAVE of 16000 bytes; a 320 x 200 screen is 64,000, or 64,768 with its palette"},
        {"BSAVE cut", cut(bsave(screenPixels(), 64000), 30007), "byte 30007: the file ends at pixel 30000 of 64,000"},
        {"BSAVE palette cut", cut(bsave(Bytes(64768), 64768), 64007 + 700),
         "byte 64707: the file ends at palette byte 700 of 768"},
        {"BSAVE with more after it", bsave(Bytes(64100), 64000),
         "byte 64007: 100 bytes after the pixels; a BSAVE screen has none or a 768-byte palette"},
        {"BSAVE palette above 63", patched(bsave(Bytes(64768), 64768), [](Bytes& b) { b[64007 + 10] = 64; }),
         "byte 64017: 0x40 is more than 63, the largest 6-bit value"},
    };
}
