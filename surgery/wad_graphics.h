#pragma once
// Where the palette indices of a Doom WAD are, so that palette surgery can
// remap a whole mod in place with every other byte kept:
//
// - patches and sprites (Doom's column format: a width, a height, two
//   offsets, a column offset for each column, then posts of pixels, each
//   column ended by 255), between S_START and S_END, P_START and P_END (and
//   their SS_, PP_, P1_ to P3_ forms) and, where a lump passes every check
//   of the format, outside them too (TITLEPIC, STBAR, the menus);
// - flats, between F_START and F_END (FF_, F1_ to F3_): 64 x 64, 128 x 128
//   or 256 x 256 bytes of indices;
// - the tables that hold indices or colours in the palette's order:
//   PLAYPAL (its every palette moves with the entries), COLORMAP (each
//   light level's row and values) and Boom's TRANMAP.  Leaving these as
//   they were would show every remapped graphic in the wrong colours.
//
// A tall patch's posts (a top below the last one's counts from it) are
// taken as the ports take them.  Only the posts' pixel bytes are touched:
// two columns that share their posts are remapped once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "surgery/entry_surgery.h"

struct ByteSpan {
    size_t offset = 0, size = 0;
};

struct WadIndices {
    std::vector<ByteSpan> pixels;  // every patch's post bytes and every flat, each byte once
    std::vector<ByteSpan> playpals, colormaps, tranmaps;
    int patches = 0, flats = 0;
    // Lumps in a graphics section that are not in a format dacpal knows
    // (a PNG in a port's WAD, say): "lump 12 (NAME): not a patch"; left as they are.
    std::vector<std::string> skipped;
};

// The WAD's layout checked (a directory or a lump outside the file is an
// error, "byte N: ..."), then every lump looked at.
bool findWadIndices(const uint8_t* data, size_t size, WadIndices& out, std::string& error);

// Applies the map to every place findWadIndices found, in `wad`'s bytes.
void remapWad(std::vector<uint8_t>& wad, const WadIndices& indices, const EntryMap& map);

// How many pixels of the WAD's graphics show each entry.
void countWadPixels(const uint8_t* data, const WadIndices& indices, EntryCounts& counts);

// "12 patches, 3 flats; PLAYPAL, COLORMAP remapped", for --info.
std::string describeWadIndices(const WadIndices& indices);
