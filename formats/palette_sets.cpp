// Palettes inside game data: Doom's PLAYPAL and the WADs that carry it,
// Build's PALETTE.DAT and LOOKUP.DAT.
#include "formats/palette_sets.h"

#include <algorithm>
#include <cstring>

#include "formats/format_readers.h"
#include "formats/palette_reading.h"

namespace {

constexpr size_t PALETTE_BYTES = PALETTE_COMPONENTS;
// A PLAYPAL told by its content holds at most this many palettes (Hexen
// has 28), so a large file whose size happens to be a multiple of 768 is not
// taken for one.
constexpr size_t MAX_PLAYPAL_BY_CONTENT = 256;
constexpr size_t BUILD_HEAD = PALETTE_BYTES + 2;  // the palette and the shade count
constexpr size_t LOOKUP_SWAP_SIZE = 1 + PALETTE_ENTRIES;
constexpr size_t LOOKUP_PALETTES_SIZE = LOOKUP_ALTERNATE_PALETTES * PALETTE_BYTES;
// A file too short for a translucency table is taken for a PALETTE.DAT cut
// short only when its shade count is one a Build game uses.
constexpr int MAX_SHADES_OF_A_SHORT_FILE = 256;

// Directory ranges that are not lumps.
constexpr int HEADER = -1;
constexpr int DIRECTORY = -2;

bool isTextByte(uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || c == 0x1A || (c >= 0x20 && c < 0x7F); }

// A file whose first 768 bytes are all text is a text file (a classic
// palette cut short, a hex list), never palettes of bytes.
bool opensWithText(const uint8_t* data, size_t size) {
    const size_t n = std::min(size, PALETTE_BYTES);
    for (size_t i = 0; i < n; ++i)
        if (!isTextByte(data[i])) return false;
    return true;
}

bool isSixBit(const uint8_t* data, size_t size) { return firstAbove63(data, size) == size; }

int32_t int32At(const uint8_t* p) { return static_cast<int32_t>(littleEndian32(p)); }
int shadeCount(const uint8_t* data) { return static_cast<int16_t>(littleEndian16(data + BUILD_SHADE_COUNT_OFFSET)); }

uint64_t paletteDatSize(int shades) {
    return BUILD_HEAD + static_cast<uint64_t>(shades) * PALETTE_ENTRIES + BUILD_TRANSLUCENCY_SIZE;
}

uint64_t lookupDatSize(unsigned count) { return 1 + count * LOOKUP_SWAP_SIZE + LOOKUP_PALETTES_SIZE; }

// Its palettes are checked where the head holds them.
bool isLookupDat(const uint8_t* head, size_t headSize, uint64_t fileSize) {
    if (headSize < 1 || fileSize != lookupDatSize(head[0])) return false;
    const size_t size = static_cast<size_t>(fileSize);
    return headSize < size || isSixBit(head + size - LOOKUP_PALETTES_SIZE, LOOKUP_PALETTES_SIZE);
}

bool isPlaypalSize(uint64_t size) {
    return size % PALETTE_BYTES == 0 && size / PALETTE_BYTES >= 2 && size / PALETTE_BYTES <= MAX_PLAYPAL_BY_CONTENT;
}

// A 6-bit palette and a shade count above 0 (a file of NULs has none): a
// PALETTE.DAT, or one that is cut short or counts more shades than it holds.
bool looksLikePaletteDat(const uint8_t* data, size_t size, uint64_t fileSize) {
    if (size < BUILD_HEAD || fileSize < BUILD_HEAD || !isSixBit(data, PALETTE_BYTES)) return false;
    const int shades = shadeCount(data);
    return shades >= 1 &&
           (fileSize >= BUILD_HEAD + BUILD_TRANSLUCENCY_SIZE || shades <= MAX_SHADES_OF_A_SHORT_FILE);
}

bool fitsPaletteDat(const uint8_t* head, size_t headSize, uint64_t fileSize) {
    return looksLikePaletteDat(head, headSize, fileSize) && fileSize >= paletteDatSize(shadeCount(head));
}

std::string plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// ---- WAD ---------------------------------------------------------------------------------------

// The name of a directory entry: up to 8 bytes, ended by a NUL.
std::string_view lumpName(const uint8_t* entry) {
    const char* name = reinterpret_cast<const char*>(entry + 8);
    size_t length = 0;
    while (length < 8 && name[length] != '\0') ++length;
    return std::string_view(name, length);
}

// The engines look names up in capitals.
bool isPlaypal(const uint8_t* entry) {
    const std::string_view name = lumpName(entry);
    if (name.size() != 7) return false;
    for (size_t i = 0; i < 7; ++i) {
        const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        if (c != "PLAYPAL"[i]) return false;
    }
    return true;
}

struct Range {
    uint64_t start = 0, size = 0;
    int entry = HEADER;  // the directory entry, or HEADER, DIRECTORY
};

struct Wad {
    const uint8_t* data;
    size_t directory;
    std::string lump(int entry) const {
        return "lump " + std::to_string(entry) + " " + quoted(lumpName(data + directory + WAD_ENTRY_SIZE * entry));
    }
    std::string describe(const Range& r) const {
        const std::string bytes =
            " (bytes " + std::to_string(r.start) + ".." + std::to_string(r.start + r.size - 1) + ")";
        if (r.entry == HEADER) return "the header" + bytes;
        if (r.entry == DIRECTORY) return "the directory" + bytes;
        return lump(r.entry) + bytes;
    }
    // Where a message about the range points: its directory entry.
    size_t where(const Range& r) const {
        if (r.entry == HEADER) return 0;
        if (r.entry == DIRECTORY) return 8;
        return directory + WAD_ENTRY_SIZE * static_cast<size_t>(r.entry);
    }
};

FormatResult findWad(const uint8_t* data, size_t size, PaletteSet& set) {
    if (size < WAD_HEADER_SIZE) return failAtByte(size, "the file ends inside the 12-byte WAD header");
    if (std::memcmp(data + 1, "WAD", 3) != 0 || (data[0] != 'I' && data[0] != 'P'))
        return failAtByte(0, "expected \"IWAD\" or \"PWAD\", found " + fourCc(data));
    set.iwad = data[0] == 'I';
    const int32_t count = int32At(data + 4), at = int32At(data + 8);
    if (count < 0) return failAtByte(4, "a lump count of " + std::to_string(count));
    if (at < 0) return failAtByte(8, "a directory at byte " + std::to_string(at));
    const uint64_t directoryEnd = static_cast<uint64_t>(at) + static_cast<uint64_t>(count) * WAD_ENTRY_SIZE;
    if (directoryEnd > size)
        return failAtByte(4, plural(static_cast<size_t>(count), "lump needs", "lumps need") + " a directory of " +
                                 std::to_string(static_cast<uint64_t>(count) * WAD_ENTRY_SIZE) + " bytes at byte " +
                                 std::to_string(at) + ", past the end of the file (" + std::to_string(size) +
                                 " bytes)");
    set.lumps = static_cast<size_t>(count);
    set.directory = static_cast<size_t>(at);
    const Wad wad{data, set.directory};

    std::vector<Range> ranges;
    ranges.reserve(set.lumps + 2);
    ranges.push_back({0, WAD_HEADER_SIZE, HEADER});
    if (count > 0) ranges.push_back({set.directory, directoryEnd - set.directory, DIRECTORY});
    int playpal = -1;
    for (int entry = 0; entry < count; ++entry) {
        const size_t where = set.directory + WAD_ENTRY_SIZE * static_cast<size_t>(entry);
        const int32_t offset = int32At(data + where), length = int32At(data + where + 4);
        if (offset < 0) return failAtByte(where, wad.lump(entry) + " at byte " + std::to_string(offset));
        if (length < 0) return failAtByte(where + 4, wad.lump(entry) + " of " + std::to_string(length) + " bytes");
        if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > size)
            return failAtByte(where, wad.lump(entry) + " of " + std::to_string(length) + " bytes at byte " +
                                         std::to_string(offset) + " runs past the end of the file (" +
                                         std::to_string(size) + " bytes)");
        // Markers (F_START, S_END, map names) hold no bytes and may share
        // their offset with anything.
        if (length > 0) ranges.push_back({static_cast<uint64_t>(offset), static_cast<uint64_t>(length), entry});
        if (isPlaypal(data + where)) playpal = entry;  // the last one, as the engines take it
    }
    if (playpal < 0)
        return failAtByte(8, "no lump named PLAYPAL among the " + plural(set.lumps, "lump", "lumps") +
                                 " of the directory: this WAD holds no palette");

    // Nothing may overlap but lumps that are the very same bytes (tools
    // that pack WADs point equal lumps at one copy); the palette shares its
    // bytes with nothing, since writing it must change only it.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        return a.start != b.start ? a.start < b.start : a.size != b.size ? a.size < b.size : a.entry < b.entry;
    });
    uint64_t end = 0;
    size_t reach = 0;  // the range that reaches furthest so far
    for (size_t i = 0; i < ranges.size(); ++i) {
        const Range& r = ranges[i];
        if (r.start < end) {
            const Range& other = ranges[reach];
            const bool same = other.start == r.start && other.size == r.size && other.entry >= 0 && r.entry >= 0;
            const size_t where = wad.where(r.entry >= 0 ? r : other);  // a lump's entry rather than the header's
            if (!same) return failAtByte(where, wad.describe(other) + " and " + wad.describe(r) + " overlap");
            if (r.entry == playpal || other.entry == playpal)
                return failAtByte(where, wad.describe(other) + " and " + wad.describe(r) +
                                             " are the same bytes: the palette cannot change alone");
        }
        if (r.start + r.size > end) {
            end = r.start + r.size;
            reach = i;
        }
    }

    const size_t where = set.directory + WAD_ENTRY_SIZE * static_cast<size_t>(playpal);
    set.playpalEntry = playpal;
    set.playpal = littleEndian32(data + where);
    set.playpalSize = littleEndian32(data + where + 4);
    if (set.playpalSize == 0) return failAtByte(where + 4, wad.lump(playpal) + " is empty");
    if (set.playpalSize % PALETTE_BYTES != 0)
        return failAtByte(where + 4, wad.lump(playpal) + " is " + std::to_string(set.playpalSize) +
                                         " bytes, not a whole number of 768-byte palettes");
    for (size_t start = set.playpal; start < set.playpal + set.playpalSize; start += PALETTE_BYTES)
        set.palettes.push_back(start);
    return formatOk();
}

// ---- the others ----------------------------------------------------------------------------------

FormatResult findPlaypal(size_t size, PaletteSet& set) {
    if (size == 0) return failAtByte(0, "an empty file holds no palette");
    if (size % PALETTE_BYTES != 0)
        return failAtByte(size - size % PALETTE_BYTES,
                          std::to_string(size) + " bytes; a PLAYPAL is a whole number of 768-byte palettes");
    for (size_t at = 0; at < size; at += PALETTE_BYTES) set.palettes.push_back(at);
    return formatOk();
}

FormatResult sixBitPalette(const uint8_t* data, size_t at) {
    const size_t above = firstAbove63(data + at, PALETTE_BYTES);
    if (above == PALETTE_BYTES) return formatOk();
    return failAtByte(at + above, hexByte(data[at + above]) + " is more than 63, the largest 6-bit value");
}

FormatResult findPaletteDat(const uint8_t* data, size_t size, PaletteSet& set) {
    if (size < BUILD_HEAD)
        return failAtByte(size, "the file ends before the palette and the shade count of a Build PALETTE.DAT");
    if (FormatResult six = sixBitPalette(data, 0); !six.ok) return six;
    set.shades = shadeCount(data);
    if (set.shades < 1) return failAtByte(BUILD_SHADE_COUNT_OFFSET, "a shade count of " + std::to_string(set.shades));
    const uint64_t needed = paletteDatSize(set.shades);
    if (needed > size)
        return failAtByte(BUILD_SHADE_COUNT_OFFSET,
                          plural(static_cast<size_t>(set.shades), "shade table", "shade tables") +
                              " and the translucency table need " + std::to_string(needed) +
                              " bytes; the file has " + std::to_string(size));
    set.translucency = BUILD_HEAD + static_cast<size_t>(set.shades) * PALETTE_ENTRIES;
    set.after = size - static_cast<size_t>(needed);
    set.palettes.push_back(0);
    return formatOk();
}

FormatResult findLookupDat(const uint8_t* data, size_t size, PaletteSet& set) {
    if (size == 0) return failAtByte(0, "the file ends before the count byte of a Build LOOKUP.DAT");
    const unsigned count = data[0];
    const uint64_t needed = lookupDatSize(count);
    if (size != needed)
        return failAtByte(0, "a LOOKUP.DAT of " + plural(count, "swap table", "swap tables") + " is " +
                                 std::to_string(needed) + " bytes; the file has " + std::to_string(size));
    for (unsigned table = 0; table < count; ++table) set.swapIndices.push_back(data[1 + table * LOOKUP_SWAP_SIZE]);
    const size_t first = size - LOOKUP_PALETTES_SIZE;
    for (int palette = 0; palette < LOOKUP_ALTERNATE_PALETTES; ++palette) {
        const size_t at = first + static_cast<size_t>(palette) * PALETTE_BYTES;
        if (FormatResult six = sixBitPalette(data, at); !six.ok) return six;
        set.palettes.push_back(at);
    }
    return formatOk();
}

}  // namespace

bool paletteSetBySignature(const uint8_t* head, size_t headSize, PaletteFormat& format) {
    if (headSize < 4 || (head[0] != 'I' && head[0] != 'P') || std::memcmp(head + 1, "WAD", 3) != 0) return false;
    format = PaletteFormat::WAD;
    return true;
}

bool paletteSetByContent(const uint8_t* head, size_t headSize, uint64_t fileSize, PaletteFormat& format) {
    if (headSize < PALETTE_BYTES || opensWithText(head, headSize)) return false;
    if (isLookupDat(head, headSize, fileSize)) format = PaletteFormat::LOOKUP_DAT;
    else if (fitsPaletteDat(head, headSize, fileSize)) format = PaletteFormat::PALETTE_DAT;
    else if (isPlaypalSize(fileSize)) format = PaletteFormat::PLAYPAL;
    else if (looksLikePaletteDat(head, headSize, fileSize)) format = PaletteFormat::PALETTE_DAT;  // to say what is wrong
    else return false;
    return true;
}

FormatResult findPaletteSet(PaletteFormat format, const uint8_t* data, size_t size, PaletteSet& set) {
    set = PaletteSet{};
    set.format = format;
    FormatResult result;
    switch (format) {
    case PaletteFormat::WAD: result = findWad(data, size, set); break;
    case PaletteFormat::PLAYPAL: result = findPlaypal(size, set); break;
    case PaletteFormat::PALETTE_DAT: result = findPaletteDat(data, size, set); break;
    case PaletteFormat::LOOKUP_DAT: result = findLookupDat(data, size, set); break;
    default: result = failAtByte(0, std::string(formatDescription(format)) + " holds one palette, not a set"); break;
    }
    if (!result.ok) {
        set = PaletteSet{};
        set.format = format;
    }
    return result;
}

FormatResult readPaletteSet(PaletteFormat format, const uint8_t* data, size_t size, int index, PaletteData& out) {
    PaletteSet set;
    if (FormatResult found = findPaletteSet(format, data, size, set); !found.ok) return found;
    const int count = static_cast<int>(set.palettes.size());
    if (index < 0 || index >= count) return indexOutOfRange(index, count);
    const uint8_t* palette = data + set.palettes[static_cast<size_t>(index)];
    if (isEightBit(format)) {
        takeEightBit(reinterpret_cast<const uint8_t(*)[3]>(palette), PALETTE_ENTRIES, false, out);
    } else {
        std::memcpy(out.rgb, palette, PALETTE_BYTES);  // checked to be 6-bit
        out.entries = PALETTE_ENTRIES;
    }
    out.paletteIndex = index;
    out.palettes = count;
    return formatOk();
}

FormatResult indexOutOfRange(int index, int palettes) {
    FormatResult result;
    result.error = "palette " + std::to_string(index) + ": the file holds " +
                   (palettes == 1 ? std::string("one palette, palette 0")
                                  : std::to_string(palettes) + " palettes, 0 to " + std::to_string(palettes - 1));
    result.failure = FormatFailure::NO_SUCH_PALETTE;
    return result;
}

bool isIndexError(const FormatResult& result) { return !result.ok && result.failure == FormatFailure::NO_SUCH_PALETTE; }

bool writeIntoPaletteSet(std::vector<uint8_t>& file, const PaletteSet& set, int index, const PaletteData& palette,
                         const PaletteData& asRead, std::string& error) {
    if (index < 0 || static_cast<size_t>(index) >= set.palettes.size()) {
        error = indexOutOfRange(index, static_cast<int>(set.palettes.size())).error;
        return false;
    }
    const size_t at = set.palettes[static_cast<size_t>(index)];
    if (at > file.size() || file.size() - at < PALETTE_BYTES) {
        error = "byte " + std::to_string(at) + ": the file ends inside the palette";
        return false;
    }
    EightBitPalette rgb8;
    if (!scaleAll(palette, palette.scale, rgb8, error)) return false;  // also refuses a component above 63
    const bool eightBit = isEightBit(set.format);
    uint8_t* into = file.data() + at;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        for (int c = 0; c < 3; ++c)
            if (palette.rgb[entry][c] != asRead.rgb[entry][c])
                into[3 * entry + c] = eightBit ? rgb8[entry][c] : palette.rgb[entry][c];
    return true;
}

std::string describePaletteSet(const PaletteSet& set) {
    const std::string palettes = plural(set.palettes.size(), "palette", "palettes") + " of 768 bytes";
    switch (set.format) {
    case PaletteFormat::WAD:
        return std::string("Doom WAD (") + (set.iwad ? "IWAD" : "PWAD") + "), PLAYPAL lump at byte " +
               std::to_string(set.playpal) + ": " + palettes;
    case PaletteFormat::PLAYPAL: return "Doom PLAYPAL: " + palettes;
    case PaletteFormat::PALETTE_DAT:
        return "Build PALETTE.DAT: a 6-bit palette, " +
               plural(static_cast<size_t>(set.shades), "shade table", "shade tables") + " and a translucency table";
    case PaletteFormat::LOOKUP_DAT:
        return "Build LOOKUP.DAT: " + plural(set.swapIndices.size(), "swap table", "swap tables") + " and " +
               plural(set.palettes.size(), "alternate palette", "alternate palettes") + " of 768 bytes";
    default: return formatDescription(set.format);
    }
}

std::vector<std::string> paletteSetParts(const PaletteSet& set) {
    std::vector<std::string> parts;
    if (set.format == PaletteFormat::PALETTE_DAT) {
        parts.push_back("palette: byte 0");
        parts.push_back("shade tables: " + std::to_string(set.shades) + " of 256 bytes at byte " +
                        std::to_string(BUILD_HEAD));
        parts.push_back("translucency table: 65536 bytes at byte " + std::to_string(set.translucency));
        if (set.after > 0) parts.push_back("after it: " + plural(set.after, "byte", "bytes") + ", kept as they are");
        return parts;
    }
    if (set.format == PaletteFormat::LOOKUP_DAT && !set.swapIndices.empty()) {
        std::string indices;
        for (size_t i = 0; i < set.swapIndices.size(); ++i)
            indices += (i ? ", " : "") + std::to_string(set.swapIndices[i]);
        parts.push_back("swap tables: " + std::to_string(set.swapIndices.size()) + " at byte 1, indices " + indices);
    }
    for (size_t i = 0; i < set.palettes.size(); ++i)
        parts.push_back("palette " + std::to_string(i) + ": byte " + std::to_string(set.palettes[i]));
    return parts;
}
