#pragma once
// Indexed pictures decoded into their pixels, one palette index a byte, on
// bytes in memory (the caller reads the file with the bounded reader), so
// the picture can be shown through the emulated DAC and recolour as the
// palette is edited.
//
// Every reader checks the declared size against the limits and, where it
// is cheap, against what the file's data could possibly hold, before it
// allocates; then it allocates the pixels once (width x height bytes) and
// otherwise only buffers of a scan line or a constant size.
//
// Error texts start with where the fault is, "byte 22: ..." (bytes count
// from 0), as the palette formats' do, so a caller can print "NAME: byte 22: ...".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/bsave_layout.h"  // the mode-13h screen's size
#include "formats/palette_formats.h"

enum class PictureKind {
    PCX,     // ZSoft PCX: 8 bits, or 1 bit in 1 to 4 planes, 2 or 4 bits packed
    BMP,     // Windows and OS/2 bitmaps of 1, 4 or 8 bits: uncompressed, RLE8, RLE4
    PNG,     // colour type 3 at 1, 2, 4 or 8 bits; grey of 8 bits or fewer as indices into a grey ramp
    ILBM,    // IFF ILBM (bitplanes) and PBM (chunky), with their colour cycles
    GIF,     // the first image, in its logical screen
    SCREEN,  // a raw mode-13h screen: 64,000 bytes, 320 x 200, no palette
    BSAVE,   // BASIC's BSAVE of the mode-13h video segment, with or without a 6-bit palette after it
    TGA,     // colour-mapped Targa, type 1 or RLE type 9, 8 bits, either origin
};

constexpr int PICTURE_MAX_SIDE = 16384;

// A range of palette entries that rotates, as Deluxe Paint (CRNG) and
// Graphicraft (CCRT) store them.  Forward moves each colour one entry up
// (the colour of high goes to low); reverse the other way.  `chunk` says
// which of the two the range came from, so a writer gives it back so.
enum class CycleChunk : uint8_t { CRNG, CCRT };
struct CycleRange {
    uint8_t low = 0, high = 0;
    float stepsPerSecond = 0;
    bool active = false;
    bool reverse = false;
    CycleChunk chunk = CycleChunk::CRNG;
};

struct IndexedPicture {
    PictureKind kind = PictureKind::PCX;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // one index a pixel, row by row, top row first
    // The picture's own colours, as the palette formats read them (6-bit,
    // with the scale rule found); false for a raw screen, a BSAVE without
    // its palette and pictures without a colour table.
    bool hasPalette = false;
    PaletteData palette;
    std::vector<CycleRange> cycles;  // IFF, and GrafX2's PNG and GIF; in the file's order
};

struct PictureResult {
    bool ok = false;
    std::string error;  // "byte N: ..." when !ok
};

// How much a caller lets a picture take.  The defaults are the largest
// picture dacpal shows; a caller with less memory to spare asks for less.
struct PictureLimits {
    int maxSide = PICTURE_MAX_SIDE;
    uint64_t maxPixels = uint64_t{PICTURE_MAX_SIDE} * PICTURE_MAX_SIDE;
    // Called every row or so of a decode, so a window stays alive and can be
    // closed while a large picture is read; it may end the process.
    void (*poll)() = nullptr;
};

// Recognises the kind by the file's content and decodes it.  A file of
// exactly 64,000 bytes that no signature reader takes is a raw screen.
PictureResult readPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits = {});

// Decodes the bytes as this kind, whatever they look like.
PictureResult readPictureAs(PictureKind kind, const uint8_t* data, size_t size, IndexedPicture& out,
                            const PictureLimits& limits = {});

// The kind the content says, or false when it says none.
bool detectPictureKind(const uint8_t* data, size_t size, PictureKind& kind);

const char* pictureKindName(PictureKind kind);  // "pcx", "bmp", ..., "screen", "bsave"
