#include "surgery/wad_graphics.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "formats/palette_sets.h"

namespace {

constexpr size_t PATCH_HEADER = 8;   // width, height, left and top offsets: int16 each
constexpr int PATCH_MAX_SIDE = 4096;
constexpr uint8_t POST_END = 0xFF;
constexpr size_t COLORMAP_ROW = PALETTE_ENTRIES;
constexpr size_t TRANMAP_SIZE = size_t{PALETTE_ENTRIES} * PALETTE_ENTRIES;
constexpr size_t FLAT_SIZES[] = {64 * 64, 128 * 128, 256 * 256};

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::string lumpName(const uint8_t* entry) {
    std::string name;
    for (int i = 0; i < 8 && entry[8 + i] != 0; ++i)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(entry[8 + i])));
    return name;
}

enum class Section : uint8_t { NONE, PATCHES, FLATS };

// S_START, SS_START, P_START, PP_START, P1_START..P3_START, F_START, FF_START, F1_START..F3_START.
bool sectionMarker(const std::string& name, Section& section, bool& start) {
    const size_t underscore = name.find('_');
    if (underscore == std::string::npos) return false;
    const std::string prefix = name.substr(0, underscore), suffix = name.substr(underscore + 1);
    if (suffix != "START" && suffix != "END") return false;
    start = suffix == "START";
    static const char* const PATCH_PREFIXES[] = {"S", "SS", "P", "PP", "P1", "P2", "P3"};
    static const char* const FLAT_PREFIXES[] = {"F", "FF", "F1", "F2", "F3"};
    for (const char* p : PATCH_PREFIXES)
        if (prefix == p) return section = Section::PATCHES, true;
    for (const char* p : FLAT_PREFIXES)
        if (prefix == p) return section = Section::FLATS, true;
    return false;
}

// Lumps of the game's other data, which a column walk could take for a
// patch by chance.
bool knownNotGraphic(const std::string& name) {
    static const char* const NAMES[] = {"PLAYPAL", "COLORMAP", "TRANMAP", "ENDOOM", "GENMIDI", "DMXGUS", "DMXGUSC",
                                        "TEXTURE1", "TEXTURE2", "PNAMES", "THINGS", "LINEDEFS", "SIDEDEFS",
                                        "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP",
                                        "BEHAVIOR", "SCRIPTS", "DEHACKED", "SWITCHES", "ANIMATED"};
    for (const char* n : NAMES)
        if (name == n) return true;
    return name.rfind("DEMO", 0) == 0 || name.rfind("D_", 0) == 0 || name.rfind("DS", 0) == 0 ||
           name.rfind("DP", 0) == 0;
}

// The post bytes of a patch, or false when the lump is not one: every
// column offset inside the lump and past the offsets, every post inside
// it and inside the picture's height, every column ended.
bool patchPixels(const uint8_t* lump, size_t size, std::vector<ByteSpan>& posts) {
    if (size < PATCH_HEADER) return false;
    const int width = le16(lump), height = le16(lump + 2);
    if (width < 1 || height < 1 || width > PATCH_MAX_SIDE || height > PATCH_MAX_SIDE) return false;
    const size_t columnsEnd = PATCH_HEADER + 4 * size_t(width);
    if (columnsEnd > size) return false;
    for (int column = 0; column < width; ++column) {
        size_t at = le32(lump + PATCH_HEADER + 4 * size_t(column));
        if (at < columnsEnd || at >= size) return false;
        int lastTop = -1;
        for (;;) {
            if (at >= size) return false;
            if (lump[at] == POST_END) break;
            if (at + 3 > size) return false;
            const int delta = lump[at], length = lump[at + 1];
            const int top = delta <= lastTop ? lastTop + delta : delta;  // a tall patch's relative top
            if (top + length > height) return false;
            if (at + 4 + size_t(length) > size) return false;
            if (length > 0) posts.push_back({at + 3, size_t(length)});
            lastTop = top;
            at += 4 + size_t(length);
        }
    }
    return true;
}

// Spans in lump order may overlap (shared columns): merged, so each byte is remapped once.
std::vector<ByteSpan> mergedSpans(std::vector<ByteSpan> spans) {
    std::sort(spans.begin(), spans.end(), [](const ByteSpan& a, const ByteSpan& b) { return a.offset < b.offset; });
    std::vector<ByteSpan> merged;
    for (const ByteSpan& s : spans) {
        if (!merged.empty() && s.offset <= merged.back().offset + merged.back().size) {
            ByteSpan& last = merged.back();
            last.size = std::max(last.offset + last.size, s.offset + s.size) - last.offset;
        } else {
            merged.push_back(s);
        }
    }
    return merged;
}

// For each new entry, the first old entry that goes there, or -1.
std::array<int, PALETTE_ENTRIES> firstSources(const EntryMap& map) {
    std::array<int, PALETTE_ENTRIES> source;
    source.fill(-1);
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        if (source[map[i]] < 0) source[map[i]] = i;
    return source;
}

}  // namespace

bool findWadIndices(const uint8_t* data, size_t size, WadIndices& out, std::string& error) {
    out = {};
    if (size < WAD_HEADER_SIZE || (std::memcmp(data, "IWAD", 4) != 0 && std::memcmp(data, "PWAD", 4) != 0)) {
        error = "byte 0: not a WAD (no IWAD or PWAD)";
        return false;
    }
    const uint64_t lumps = le32(data + 4), directory = le32(data + 8);
    if (directory > size || lumps > (size - directory) / WAD_ENTRY_SIZE) {
        error = "byte 4: the directory of " + std::to_string(lumps) + " lumps at byte " + std::to_string(directory) +
                " does not fit in the file";
        return false;
    }
    std::vector<ByteSpan> pixels;
    Section section = Section::NONE;
    for (size_t i = 0; i < lumps; ++i) {
        const uint8_t* entry = data + directory + i * WAD_ENTRY_SIZE;
        const uint64_t at = le32(entry), length = le32(entry + 4);
        const std::string name = lumpName(entry);
        if (at > size || length > size - at) {
            error = "byte " + std::to_string(directory + i * WAD_ENTRY_SIZE) + ": lump " + std::to_string(i) + " (" +
                    name + ") lies outside the file";
            return false;
        }
        const size_t offset = static_cast<size_t>(at), lumpSize = static_cast<size_t>(length);  // inside the file
        Section marked = Section::NONE;
        bool start = false;
        if (sectionMarker(name, marked, start)) {
            section = start ? marked : Section::NONE;
            continue;
        }
        if (lumpSize == 0) continue;
        const uint8_t* lump = data + offset;
        if (name == "PLAYPAL" && lumpSize % PALETTE_COMPONENTS == 0) {
            out.playpals.push_back({offset, lumpSize});
            continue;
        }
        if (name == "COLORMAP" && lumpSize % COLORMAP_ROW == 0) {
            out.colormaps.push_back({offset, lumpSize});
            continue;
        }
        if (name == "TRANMAP" && lumpSize == TRANMAP_SIZE) {
            out.tranmaps.push_back({offset, lumpSize});
            continue;
        }
        const std::string where = "lump " + std::to_string(i) + " (" + name + ")";
        if (section == Section::FLATS) {
            if (std::find(std::begin(FLAT_SIZES), std::end(FLAT_SIZES), lumpSize) != std::end(FLAT_SIZES)) {
                pixels.push_back({offset, lumpSize});
                ++out.flats;
            } else {
                out.skipped.push_back(where + ": not a flat of 64, 128 or 256 square");
            }
            continue;
        }
        if (section == Section::NONE && knownNotGraphic(name)) continue;
        std::vector<ByteSpan> posts;
        if (patchPixels(lump, lumpSize, posts)) {
            for (ByteSpan& p : posts) p.offset += offset;
            pixels.insert(pixels.end(), posts.begin(), posts.end());
            ++out.patches;
        } else if (section == Section::PATCHES) {
            out.skipped.push_back(where + ": not a patch");
        }
    }
    out.pixels = mergedSpans(std::move(pixels));
    return true;
}

void remapWad(std::vector<uint8_t>& wad, const WadIndices& indices, const EntryMap& map) {
    for (const ByteSpan& span : indices.pixels) remapPixels(wad.data() + span.offset, span.size, map);
    const auto source = firstSources(map);
    for (const ByteSpan& span : indices.playpals) {
        for (size_t at = span.offset; at < span.offset + span.size; at += PALETTE_COMPONENTS) {
            PaletteColours old, moved;
            std::memcpy(old, wad.data() + at, PALETTE_COMPONENTS);
            permutePalette(old, map, moved);
            std::memcpy(wad.data() + at, moved, PALETTE_COMPONENTS);
        }
    }
    // A table row r, entry j gives the entry that colour j becomes at r: its
    // entries move, and so do its values.
    const auto remapRow = [&](const uint8_t* old, uint8_t* row) {
        for (int j = 0; j < PALETTE_ENTRIES; ++j) row[j] = map[old[source[j] >= 0 ? source[j] : j]];
    };
    for (const ByteSpan& span : indices.colormaps) {
        for (size_t at = span.offset; at < span.offset + span.size; at += COLORMAP_ROW) {
            uint8_t old[COLORMAP_ROW];
            std::memcpy(old, wad.data() + at, COLORMAP_ROW);
            remapRow(old, wad.data() + at);
        }
    }
    for (const ByteSpan& span : indices.tranmaps) {
        const std::vector<uint8_t> old(wad.begin() + long(span.offset), wad.begin() + long(span.offset + span.size));
        for (int j = 0; j < PALETTE_ENTRIES; ++j) {
            const int from = source[j] >= 0 ? source[j] : j;
            remapRow(old.data() + size_t(from) * PALETTE_ENTRIES, wad.data() + span.offset + size_t(j) * PALETTE_ENTRIES);
        }
    }
}

void countWadPixels(const uint8_t* data, const WadIndices& indices, EntryCounts& counts) {
    for (const ByteSpan& span : indices.pixels) countEntries(data + span.offset, span.size, counts);
}

std::string describeWadIndices(const WadIndices& indices) {
    std::string text = std::to_string(indices.patches) + (indices.patches == 1 ? " patch, " : " patches, ") +
                       std::to_string(indices.flats) + (indices.flats == 1 ? " flat" : " flats");
    std::string tables;
    if (!indices.playpals.empty()) tables += "PLAYPAL";
    if (!indices.colormaps.empty()) tables += std::string(tables.empty() ? "" : ", ") + "COLORMAP";
    if (!indices.tranmaps.empty()) tables += std::string(tables.empty() ? "" : ", ") + "TRANMAP";
    if (!tables.empty()) text += "; " + tables;
    return text;
}
