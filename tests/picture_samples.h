#pragma once
// Pictures the tests build from the formats' published layouts, and bad
// pictures with the errors dacpal gives for them.  Fixtures are read from
// DACPAL_SOURCE_DIR/tests/fixtures/pictures.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes fixture(const std::string& name);  // empty when it cannot be read

void le16(Bytes& b, unsigned v);
void le32(Bytes& b, uint32_t v);
void be16(Bytes& b, unsigned v);
void be32(Bytes& b, uint32_t v);
void put16le(Bytes& b, size_t at, unsigned v);
void put32le(Bytes& b, size_t at, uint32_t v);
void put32be(Bytes& b, size_t at, uint32_t v);
Bytes cut(Bytes bytes, size_t size);
Bytes patched(Bytes bytes, const std::function<void(Bytes&)>& change);

// A PCX header, run-length coded, version 5; and the 256-colour palette
// after it (entry i is grey i).
Bytes pcxHeader(unsigned bits, unsigned planes, int xMin, int yMin, int xMax, int yMax, unsigned bytesPerLine);
void addPcxPalette(Bytes& b);

// An info-header BMP of the given pixel bytes and a 2-, 16- or 256-entry grey table.
Bytes bmpFile(int width, int height, unsigned bits, uint32_t compression, const Bytes& pixelBytes);

struct IffPicture {
    int width, height, planes;
    bool chunky = false, compress = false, mask = false;
    std::vector<std::pair<const char*, Bytes>> extra = {};  // chunks before the BODY
};

// An IFF picture of these, its pixels of index (x * 7 + y * 3) mod 2^planes.
int iffIndex(int x, int y, int planes);
Bytes iffFile(const IffPicture& p);
void chunk(Bytes& form, const char* id, const Bytes& body);
Bytes byteRun1(const Bytes& raw);

// A 320 x 200 screen, pixel i of index i % 320 + i / 320 * 7; and a BSAVE
// of these bytes with this length in its header.
Bytes screenPixels();
Bytes bsave(const Bytes& pixels, unsigned length);

// Where the first chunk of this type starts in a PNG, 0 when it has none.
size_t pngChunk(const Bytes& png, const char* type);

struct BadPicture {
    const char* name;
    Bytes bytes;
    std::string error;  // what readPicture says
};
std::vector<BadPicture> badPictures();
