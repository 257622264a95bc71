#pragma once
// Files laid out as the games lay them out, made here from the published
// descriptions and kept small: Doom WADs (a 12-byte header: "IWAD" or
// "PWAD", the lump count and the directory's offset; 16-byte directory
// entries: offset, size, an 8-byte name padded with NULs), PLAYPAL (768
// bytes a palette, 8-bit), Build's PALETTE.DAT (a 6-bit palette, an int16
// shade count, the shade tables, a 65,536-byte translucency table) and
// LOOKUP.DAT (a count byte, that many swap tables of an index byte and 256
// bytes, five 6-bit palettes).  Every number little-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/palette_formats.h"

namespace setsamples {

using Bytes = std::vector<uint8_t>;

inline void append32(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint8_t replicate(int v) { return static_cast<uint8_t>(v << 2 | v >> 4); }
inline uint8_t round8(int v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }
inline int nearest6(int v) { return (v * 63 + 127) / 255; }

// Palette p of a file, each a different pattern; entry 0's red is never 63
// (the tests raise it by one).
// 8-bit values that no scale rule gives back, as Doom's own are.
inline Bytes doomPalette(int p) {
    Bytes b(768);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 3 + p * 37 + 11) % 256);
    return b;
}
inline Bytes sixBitPalette(int p) {
    Bytes b(768);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 7 + p * 11 + 3) % 63);
    return b;
}
inline Bytes replicatedPalette(int p) {
    Bytes b = sixBitPalette(p);
    for (uint8_t& v : b) v = replicate(v);
    return b;
}
inline Bytes times4Palette(int p) {
    Bytes b = sixBitPalette(p);
    for (uint8_t& v : b) v = static_cast<uint8_t>(v * 4);
    return b;
}

inline Bytes join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Lump {
    std::string name;
    Bytes data;
    int64_t offset = -1;  // a marker's offset where it is not the next lump's
};

// The lumps one after another, the directory after them (or, first, right
// after the header); offsets gets where each lump's bytes start.
inline Bytes wad(const char* magic, const std::vector<Lump>& lumps, bool directoryFirst,
                 std::vector<size_t>* offsets = nullptr) {
    Bytes file(magic, magic + 4);
    append32(file, static_cast<uint32_t>(lumps.size()));
    append32(file, 0);
    const size_t directorySize = 16 * lumps.size();
    if (directoryFirst) file.resize(file.size() + directorySize);
    std::vector<size_t> at;
    for (const Lump& lump : lumps) {
        at.push_back(lump.offset >= 0 ? static_cast<size_t>(lump.offset) : file.size());
        file.insert(file.end(), lump.data.begin(), lump.data.end());
    }
    const size_t directory = directoryFirst ? 12 : file.size();
    if (!directoryFirst) file.resize(file.size() + directorySize);
    put32(file, 8, static_cast<uint32_t>(directory));
    for (size_t i = 0; i < lumps.size(); ++i) {
        const size_t entry = directory + 16 * i;
        put32(file, entry, static_cast<uint32_t>(at[i]));
        put32(file, entry + 4, static_cast<uint32_t>(lumps[i].data.size()));
        for (size_t c = 0; c < 8; ++c) file[entry + 8 + c] = c < lumps[i].name.size() ? lumps[i].name[c] : 0;
    }
    if (offsets) *offsets = at;
    return file;
}

struct SetSample {
    std::string what;
    std::string file;  // the name it has in a game
    PaletteFormat format;
    Bytes bytes;
    std::vector<size_t> palettes;  // where each palette starts
    ScaleRule scale;               // what every palette was made with (ROUND for 6-bit ones)
    bool rounded;                  // 8-bit values no rule gives, rounded to 6 bits
};

inline std::vector<size_t> every768(size_t from, size_t count) {
    std::vector<size_t> at;
    for (size_t i = 0; i < count; ++i) at.push_back(from + 768 * i);
    return at;
}

inline std::vector<SetSample> setSamples() {
    std::vector<SetSample> samples;
    std::vector<size_t> at;

    // Markers hold no bytes: one at offset 0, F_START sharing PLAYPAL's offset.
    Bytes pwad = wad("PWAD",
                     {{"MAP01", {}, 0},
                      {"THINGS", Bytes(20, 0x5A)},
                      {"F_START", {}},
                      {"PLAYPAL", join({doomPalette(0), doomPalette(1), doomPalette(2), doomPalette(3)})},
                      {"F_END", {}},
                      {"COLORMAP", Bytes(34 * 256, 0x21)}},
                     false, &at);
    samples.push_back({"a PWAD with markers", "mymod.wad", PaletteFormat::WAD, pwad, every768(at[3], 4),
                       ScaleRule::ROUND, true});

    // The directory before the lumps, and two PLAYPALs: the engines use the last.
    Bytes iwad = wad("IWAD",
                     {{"PLAYPAL", replicatedPalette(9)},
                      {"ENDOOM", Bytes(80, 0x07)},
                      {"PLAYPAL", join({replicatedPalette(0), replicatedPalette(1), replicatedPalette(2)})},
                      {"S_START", {}},
                      {"S_END", {}}},
                     true, &at);
    samples.push_back({"an IWAD with its directory first and two PLAYPALs", "DOOM2.WAD", PaletteFormat::WAD, iwad,
                       every768(at[2], 3), ScaleRule::REPLICATE, false});

    samples.push_back({"a two-palette PLAYPAL", "PLAYPAL.lmp", PaletteFormat::PLAYPAL,
                       join({times4Palette(0), times4Palette(1)}), every768(0, 2), ScaleRule::TIMES4, false});

    Bytes shades(2 * 256), translucency(65536);
    for (size_t i = 0; i < shades.size(); ++i) shades[i] = static_cast<uint8_t>(i % 256 / 2);
    for (size_t i = 0; i < translucency.size(); ++i) translucency[i] = static_cast<uint8_t>(i * 7 % 256);
    const std::string extra = "made by hand";  // bytes after the tables stay as they are
    samples.push_back({"a PALETTE.DAT with 2 shade tables", "PALETTE.DAT", PaletteFormat::PALETTE_DAT,
                       join({sixBitPalette(0), {2, 0}, shades, translucency, Bytes(extra.begin(), extra.end())}),
                       {0}, ScaleRule::ROUND, false});

    Bytes swap1(256), swap6(256);
    for (int i = 0; i < 256; ++i) {
        swap1[i] = static_cast<uint8_t>(255 - i);
        swap6[i] = static_cast<uint8_t>(i);
    }
    samples.push_back({"a LOOKUP.DAT with 2 swap tables", "LOOKUP.DAT", PaletteFormat::LOOKUP_DAT,
                       join({{2, 1}, swap1, {6}, swap6, sixBitPalette(0), sixBitPalette(1), sixBitPalette(2),
                             sixBitPalette(3), sixBitPalette(4)}),
                       every768(1 + 2 * 257, 5), ScaleRule::ROUND, false});
    return samples;
}

// The 6-bit value a component of the sample's file reads as.
inline int sixBitOf(const SetSample& sample, uint8_t byte) {
    if (sample.format == PaletteFormat::PALETTE_DAT || sample.format == PaletteFormat::LOOKUP_DAT) return byte;
    return sample.rounded ? nearest6(byte) : byte >> 2;
}

// The byte a 6-bit value is written as in the sample's file, by its rule.
inline uint8_t byteOf(const SetSample& sample, int value) {
    if (sample.format == PaletteFormat::PALETTE_DAT || sample.format == PaletteFormat::LOOKUP_DAT)
        return static_cast<uint8_t>(value);
    switch (sample.scale) {
    case ScaleRule::REPLICATE: return replicate(value);
    case ScaleRule::TIMES4: return static_cast<uint8_t>(value * 4);
    case ScaleRule::ROUND: break;
    }
    return round8(value);
}

}  // namespace setsamples
