// Adobe's swatch files: Photoshop's colour swatches (.aco) and the Swatch
// Exchange (.ase) of Illustrator, InDesign and Photoshop.  Both are
// big-endian.
//
// .aco: a version 1 section (version 1, a count, then count swatches of a
// colour space word and four 16-bit values) and, from Photoshop 6 on, the
// same swatches again as version 2, each followed by its name (a 32-bit
// length in UTF-16 units, the terminating NUL counted, then the units).
//
// .ase: "ASEF", version 1.0, a block count, then blocks of a type word and
// a 32-bit length: group starts (0xC001) and ends (0xC002), and colours
// (0x0001): a name as in .aco but with a 16-bit length, a model ("RGB ",
// "CMYK", "LAB ", "Gray"), its values as 32-bit floats, and a type word
// (global, spot, normal).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/exchange_formats.h"

namespace {

// A float's bits, as .ase stores them (std::bit_cast is not in every
// standard library the program is built with).
float floatFromBits(uint32_t bits) {
    // The bits are copied rather than read through a cast pointer, which C++'s aliasing rules do
    // not allow.
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr unsigned ACO_RGB = 0, ACO_HSB = 1, ACO_CMYK = 2, ACO_LAB = 7, ACO_GREY = 8;
constexpr size_t ACO_SWATCH_SIZE = 10;      // the space and four values
// The smallest a version 2 swatch can be, with a name of no units. parseAcoSection uses it to test
// a count against the bytes left.
constexpr size_t ACO_V2_LEAST_SIZE = 14;    // and a name's length
constexpr unsigned ACO_GREY_INK = 10000;  // grey is ink: 0 is white, 10000 black, as GIMP reads it

constexpr uint16_t ASE_GROUP_START = 0xC001, ASE_GROUP_END = 0xC002, ASE_COLOUR = 0x0001;
// The signature, two version words and the 32-bit block count, four bytes each.
constexpr size_t ASE_HEADER_SIZE = 12;
constexpr size_t ASE_BLOCK_HEAD = 6;  // type and length
constexpr uint16_t ASE_NORMAL = 2;

const char* const UNTITLED = "Untitled";


}  // namespace

// Gives a name that can be written as it is: never empty, valid UTF-8 and without NULs. It is
// outside the unnamed namespace because the .soc writer uses it as well.
std::string swatchName(const PaletteData& palette, int entry) {
    // The names list may be shorter than the palette; entries past its end count as unnamed.
    const std::string raw = entry < static_cast<int>(palette.colourNames.size()) ? palette.colourNames[entry] : "";
    if (raw.empty()) return UNTITLED;
    std::string name;
    const char* const REPLACEMENT = "\xEF\xBF\xBD";
    for (size_t i = 0; i < raw.size();) {
        const uint8_t lead = static_cast<uint8_t>(raw[i]);
        // The length comes from the lead byte. 0 marks bytes that cannot begin a character:
        // continuation bytes, C0 and C1, which could only begin overlong forms, and F5 upwards,
        // past U+10FFFF.
        size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                      : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        // The bounds test comes before the loop reads the following bytes, so a sequence cut off
        // at the end of the name is invalid and not read past.
        bool valid = length > 0 && i + length <= raw.size();
        for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<uint8_t>(raw[i + k]) & 0xC0) == 0x80;
        if (valid && length == 3) {  // no surrogates, no overlong forms
            const uint8_t second = static_cast<uint8_t>(raw[i + 1]);
            // ED A0 80 would be the surrogate U+D800, and E0 80 80 a three-byte form of NUL.
            valid = !(lead == 0xED && second >= 0xA0) && !(lead == 0xE0 && second < 0xA0);
        }
        if (valid && length == 4) {
            const uint8_t second = static_cast<uint8_t>(raw[i + 1]);
            // F0 with a second byte below 90 would encode less than U+10000, and F4 with 90 or
            // more would pass U+10FFFF.
            valid = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        if (!valid || lead == 0) {  // a NUL would end the name early
            name += REPLACEMENT;
            // After a bad byte only that byte is skipped, so what follows is kept: C3 followed by
            // "B" gives the replacement character and then "B".
            i += valid ? length : 1;
            continue;
        }
        name.append(raw, i, length);
        i += length;
    }
    return name;
}

namespace {

// The name as UTF-16 units with the terminating NUL, and how many units.
std::vector<uint8_t> utf16Name(const std::string& name, size_t& units) {
    std::vector<uint8_t> encoded;
    encodeUtf16(reinterpret_cast<const uint8_t*>(name.data()), name.size(), true, encoded);
    encoded.push_back(0);
    encoded.push_back(0);
    units = encoded.size() / 2;
    return encoded;
}

// `units` UTF-16 units at data + at, without the NULs that end them.
bool takeUtf16Name(const uint8_t* data, size_t at, size_t units, std::string& name, FormatResult& result) {
    while (units > 0 && data[at + 2 * units - 2] == 0 && data[at + 2 * units - 1] == 0) --units;
    std::vector<uint8_t> text;
    size_t faultAt = 0;
    if (!decodeUtf16(data + at, 2 * units, true, text, faultAt)) {
        // The decoder's fault offset is relative to the name, so at is added to give the place in
        // the file. result is left alone on success.
        result = failAtByte(at + faultAt, "a swatch name that is not UTF-16: a surrogate without its pair");
        return false;
    }
    name.assign(text.begin(), text.end());
    return true;
}

// 16 bits to the nearest 8, so Photoshop's v * 257 gives v back.
uint8_t eightBitOf16(unsigned value) { return static_cast<uint8_t>((value * 255u + 32767u) / 65535u); }
// A float of 0..1 to the nearest 8-bit value; one a little outside (as
// float arithmetic in a writer leaves them) is held to the range.
uint8_t eightBitOfUnit(float value) {
    // 0.5 gives 127.5, which lround takes to 128. The clamp must come first to keep the cast in
    // range, and it would let a NaN through, which parseAse has refused by then.
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// HSB as Apple's HSVColor holds it: the hue a fraction of the circle in
// 16 bits, saturation and brightness 0..65535.
void hsbToRgb(unsigned hue16, unsigned saturation16, unsigned brightness16, uint8_t rgb[3]) {
    // Divided by 65536 and not 65535, so the largest hue stays just below 6 and does not start a
    // seventh sector.
    const float h = static_cast<float>(hue16) / 65536.0f * 6.0f;
    const float s = static_cast<float>(saturation16) / 65535.0f, v = static_cast<float>(brightness16) / 65535.0f;
    // The whole part picks one of six sectors of the circle and f is the way through it. The limit
    // of 5 keeps the table index in range whatever the rounding.
    const int sector = std::min(static_cast<int>(h), 5);
    const float f = h - static_cast<float>(sector);
    // p is the lowest channel, q falls through the sector and t rises. At full saturation and
    // brightness a hue of 21845 gives h = 1.99997, sector 1, and q close to 0: the row {q, v, p}
    // is 0, 255, 0, green.
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int c = 0; c < 3; ++c) rgb[c] = eightBitOfUnit(table[sector][c]);
}

// What the palette keeps of a file's swatches: the colours taken, in
// order, and a count of those left out by their model.
struct Taken {
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
    size_t count = 0;  // past 256 too
    // Model names with their counts, in the order first met, which is also their order in the
    // warning.
    std::vector<std::pair<std::string, int>> leftOut;
};

// Stores the colour and its name together, so the two lists keep the same index. Past 256 a colour
// is only counted, and finish builds its warning from that count.
void take(Taken& taken, const uint8_t rgb[3], const std::string& name, PaletteData& out) {
    if (taken.count < PALETTE_ENTRIES) {
        std::memcpy(taken.rgb8[taken.count], rgb, 3);
        out.colourNames.push_back(name);
    }
    ++taken.count;
}

// A list searched from the start is enough, as a file uses few models; it also keeps the order in
// which they were met.
void leaveOut(Taken& taken, const std::string& model) {
    for (auto& [name, count] : taken.leftOut)
        if (name == model) {
            ++count;
            return;
        }
    taken.leftOut.emplace_back(model, 1);
}

// Called once, after the last swatch: hands the colours over and turns the counts into what the
// user is told.
void finish(Taken& taken, PaletteData& out) {
    const int kept = static_cast<int>(std::min<size_t>(taken.count, PALETTE_ENTRIES));
    takeEightBit(taken.rgb8, kept, false, out);
    // Counts the colours taken past 256 as well, but not the swatches left out by their model.
    out.fileEntries = static_cast<int>(taken.count);
    // A palette of no colour at all still has a names list the size of its entries.
    out.colourNames.resize(static_cast<size_t>(kept));
    if (taken.count > PALETTE_ENTRIES)
        out.warnings.push_back(std::to_string(taken.count) +
                               " colours, more than the 256 a palette holds: the first 256 are read, and a save "
                               "keeps the rest as they are");
    if (!taken.leftOut.empty()) {
        int total = 0;
        std::string which;
        // Three CMYK swatches and one Lab give "3 CMYK, 1 Lab" and a total of 4.
        for (const auto& [model, count] : taken.leftOut) {
            total += count;
            which += (which.empty() ? "" : ", ") + std::to_string(count) + " " + model;
        }
        out.leftOut = which;
        out.warnings.push_back(std::to_string(total) + (total == 1 ? " swatch" : " swatches") + " left out (" + which +
                               "): no RGB without a colour profile; a save keeps them as they are");
    }
}

// ---- .aco -------------------------------------------------------------------

struct AcoSwatch {
    size_t at = 0;  // the space word
    unsigned space = 0;
    unsigned values[4] = {};
    std::string name;
};

// countAt and end are file offsets kept for the write-back: the count word to raise, and the place
// just after the last swatch where new ones go.
struct AcoSection {
    bool present = false;
    size_t countAt = 0, end = 0;
    std::vector<AcoSwatch> swatches;
};

struct AcoFile {
    AcoSection v1, v2;
    // The palette's entries are indexes into the section given here, so reading and write-back
    // must both choose it through this function.
    const AcoSection& colours() const { return v2.present ? v2 : v1; }  // version 2 has the names
};

// Names the spaces that have no conversion here. On nullptr, readAco falls back to the number, so
// space 9 is reported as "colour space 9".
const char* acoSpaceName(unsigned space) {
    switch (space) {
    case ACO_CMYK: return "CMYK";
    case ACO_LAB: return "Lab";
    case 3: return "Pantone";
    case 4: return "Focoltone";
    case 5: return "Trumatch";
    case 6: return "Toyo";
    case 10: return "HKS";
    default: return nullptr;
    }
}

// Reads one section starting at at, which must not be past size, or the subtraction below would
// wrap. Colour spaces are not judged here, so unknown ones still parse.
FormatResult parseAcoSection(const uint8_t* data, size_t size, size_t at, unsigned version, AcoSection& section) {
    if (size - at < 4) return failAtByte(size, "the file ends inside the version " + std::to_string(version) + " header");
    if (bigEndian16(data + at) != version)
        return failAtByte(at, "version " + std::to_string(bigEndian16(data + at)) + ", expected " +
                                  std::to_string(version));
    section.present = true;
    section.countAt = at + 2;
    const size_t count = bigEndian16(data + at + 2);
    at += 4;
    // The count is held to the bytes left before anything is reserved.
    const size_t least = version == 1 ? ACO_SWATCH_SIZE : ACO_V2_LEAST_SIZE;
    // Dividing the bytes left avoids a product that must be compared: 100 swatches of version 2
    // need 1400 bytes, so with 1000 left the count is refused.
    if (count > (size - at) / least)
        return failAtByte(section.countAt, std::to_string(count) + " swatches of version " + std::to_string(version) +
                                               " need at least " + std::to_string(count * least) + " bytes; " +
                                               std::to_string(size - at) + " follow");
    section.swatches.resize(count);
    for (AcoSwatch& swatch : section.swatches) {
        // Needed again for each swatch, because names in version 2 take more than the least size
        // and use up what the first test allowed.
        if (size - at < least) return failAtByte(size, "the file ends inside a swatch");
        swatch.at = at;
        swatch.space = bigEndian16(data + at);
        for (int v = 0; v < 4; ++v) swatch.values[v] = bigEndian16(data + at + 2 + 2 * v);
        at += ACO_SWATCH_SIZE;
        if (version == 2) {
            const uint32_t units = bigEndian32(data + at);
            at += 4;
            // Halving the bytes left, rather than doubling a 32-bit count from the file, keeps the
            // test from overflowing where size_t is 32 bits.
            if (units > (size - at) / 2)
                return failAtByte(at - 4, "a name of " + std::to_string(units) + " UTF-16 units; " +
                                              std::to_string(size - at) + " bytes follow");
            FormatResult result;
            if (!takeUtf16Name(data, at, units, swatch.name, result)) return result;
            at += 2 * size_t{units};
        }
    }
    // Measured by what was read, names included, so it is also where a following section must
    // start.
    section.end = at;
    return formatOk();
}

// Accepts version 1 alone, version 1 followed by version 2, or version 2 alone. Nothing may follow
// the last section.
FormatResult parseAco(const uint8_t* data, size_t size, AcoFile& file) {
    if (size < 4) return failAtByte(size, "the file ends inside the 4-byte swatches header");
    const unsigned version = bigEndian16(data);
    if (version != 1 && version != 2)
        return failAtByte(0, "version " + std::to_string(version) + "; colour swatches are of version 1 or 2");
    size_t at = 0;
    if (version == 1) {
        const FormatResult result = parseAcoSection(data, size, 0, 1, file.v1);
        if (!result.ok) return result;
        at = file.v1.end;
        // More bytes after version 1 must be a version 2 section, and the call below refuses them
        // if they are not.
        if (at == size) return formatOk();
    }
    const FormatResult result = parseAcoSection(data, size, at, 2, file.v2);
    if (!result.ok) return result;
    if (file.v2.end != size)
        return failAtByte(file.v2.end, std::to_string(size - file.v2.end) + " bytes after the last swatch");
    return formatOk();
}

// The swatches the palette takes, by their index in the section.
std::vector<size_t> acoEntries(const AcoSection& section) {
    std::vector<size_t> entries;
    for (size_t i = 0; i < section.swatches.size(); ++i) {
        const unsigned space = section.swatches[i].space;
        if (space == ACO_RGB || space == ACO_HSB || space == ACO_GREY) entries.push_back(i);
    }
    return entries;
}

// Writes exactly ACO_SWATCH_SIZE bytes, space word, three values and an unused fourth, so it can
// replace a swatch of another space in place. 200 is stored as 51400, which eightBitOf16 reads
// back as 200.
void acoRgbSwatch(const uint8_t rgb[3], std::vector<uint8_t>& out) {
    putBe16(out, ACO_RGB);
    for (int c = 0; c < 3; ++c) putBe16(out, rgb[c] * 257u);  // 8 bits in 16, as Photoshop widens them
    putBe16(out, 0);
}

// ---- .ase -------------------------------------------------------------------

struct AseColour {
    size_t blockAt = 0;   // the block's type word
    size_t modelAt = 0;   // its model's four characters
    std::string model;
    float values[4] = {};
    std::string name;
};

// Colours in file order, whatever group they are in. countAt is the fixed place of the block count
// in the header.
struct AseFile {
    std::vector<AseColour> colours;
    size_t countAt = 8;
    size_t end = 0;
};

// 0 stands for a model not known here. Such a colour still parses, without values, and readAse
// leaves it out.
size_t aseValueCount(const std::string& model) {
    if (model == "RGB ") return 3;
    if (model == "CMYK") return 4;
    if (model == "LAB ") return 3;
    if (model == "Gray") return 1;
    return 0;
}

FormatResult parseAse(const uint8_t* data, size_t size, AseFile& file) {
    if (size < ASE_HEADER_SIZE) return failAtByte(size, "the file ends inside the 12-byte ASEF header");
    if (std::memcmp(data, "ASEF", 4) != 0) return failAtByte(0, "expected \"ASEF\", found " + fourCc(data));
    if (bigEndian16(data + 4) != 1)
        return failAtByte(4, "version " + std::to_string(bigEndian16(data + 4)) + "; a swatch exchange file is of version 1");
    const uint32_t blocks = bigEndian32(data + 8);
    // Even an empty block has a head of 6 bytes, so a count that cannot fit is refused before the
    // loop starts.
    if (blocks > (size - ASE_HEADER_SIZE) / ASE_BLOCK_HEAD)
        return failAtByte(8, std::to_string(blocks) + " blocks need at least " +
                                 std::to_string(uint64_t{blocks} * ASE_BLOCK_HEAD) + " bytes; " +
                                 std::to_string(size - ASE_HEADER_SIZE) + " follow");
    size_t at = ASE_HEADER_SIZE;
    // Counts the groups now open, only so that an end without a start can be refused.
    int depth = 0;
    for (uint32_t block = 0; block < blocks; ++block) {
        // The first test allowed for heads alone; the bodies of earlier blocks may have used up
        // the rest.
        if (size - at < ASE_BLOCK_HEAD) return failAtByte(size, "the file ends inside block " + std::to_string(block));
        const unsigned type = bigEndian16(data + at);
        const uint32_t length = bigEndian32(data + at + 2);
        const size_t body = at + ASE_BLOCK_HEAD;
        if (length > size - body)
            return failAtByte(at + 2, "a block of " + std::to_string(length) + " bytes; " + std::to_string(size - body) +
                                          " follow");
        if (type == ASE_GROUP_START) {
            ++depth;
        } else if (type == ASE_GROUP_END) {
            if (depth == 0) return failAtByte(at, "a group ends that was not begun");
            --depth;
        } else if (type == ASE_COLOUR) {
            AseColour colour;
            colour.blockAt = at;
            if (length < 2) return failAtByte(body, "a colour block of " + std::to_string(length) + " bytes has no name");
            const size_t units = bigEndian16(data + body);
            const size_t nameAt = body + 2;
            // The name's length word, the name and the model's four characters must fit. A name of
            // 4 units needs 2 + 8 + 4 = 14 bytes, and a 16-bit count cannot overflow the sum.
            if (2 + 2 * units + 4 > length)
                return failAtByte(body, "a name of " + std::to_string(units) + " UTF-16 units and a model do not fit in a block of " +
                                            std::to_string(length) + " bytes");
            FormatResult result;
            if (!takeUtf16Name(data, nameAt, units, colour.name, result)) return result;
            colour.modelAt = nameAt + 2 * units;
            colour.model.assign(reinterpret_cast<const char*>(data + colour.modelAt), 4);
            const size_t values = aseValueCount(colour.model);
            // After the model come its values and the 2-byte type word. Longer blocks are
            // accepted, and the extra bytes are passed over.
            if (colour.modelAt + 4 + 4 * values + 2 > body + length)
                return failAtByte(colour.modelAt, "a colour of model " + fourCc(data + colour.modelAt) +
                                                      " does not fit in its block of " + std::to_string(length) + " bytes");
            for (size_t v = 0; v < values; ++v) {
                colour.values[v] = floatFromBits(bigEndian32(data + colour.modelAt + 4 + 4 * v));
                // Refused here because the conversion to 8 bits has no answer for a NaN, and the
                // fault can still be given its place in the file.
                if (!std::isfinite(colour.values[v]))
                    return failAtByte(colour.modelAt + 4 + 4 * v, "a colour value that is not a finite number");
            }
            file.colours.push_back(std::move(colour));
        }
        // Blocks of other types are another program's, and are kept.
        at = body + length;
    }
    if (at != size) return failAtByte(at, std::to_string(size - at) + " bytes after the last of " + std::to_string(blocks) + " blocks");
    file.end = at;
    return formatOk();
}

// Must pick the same models as readAse converts, so that entry n of the palette is the nth index
// here.
std::vector<size_t> aseEntries(const AseFile& file) {
    std::vector<size_t> entries;
    for (size_t i = 0; i < file.colours.size(); ++i)
        if (file.colours[i].model == "RGB " || file.colours[i].model == "Gray") entries.push_back(i);
    return entries;
}

void aseFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putBe32(out, bits);
}

// The model and its values, 16 bytes. The type word after them is left to the caller, so a colour
// patched by writeAseBack keeps its own.
void aseRgbValues(const uint8_t rgb[3], std::vector<uint8_t>& out) {
    out.insert(out.end(), {'R', 'G', 'B', ' '});
    for (int c = 0; c < 3; ++c) aseFloat(out, static_cast<float>(rgb[c]) / 255.0f);
}

void aseColourBlock(const std::string& name, const uint8_t rgb[3], std::vector<uint8_t>& out) {
    size_t units = 0;
    const std::vector<uint8_t> encoded = utf16Name(name, units);
    putBe16(out, ASE_COLOUR);
    // The length leaves out the 6 bytes of type and length themselves: name length 2, the name,
    // model 4, three floats 12, type word 2. The name "Red" has 4 units with its NUL, so 2 + 8 + 4
    // + 12 + 2 = 28.
    putBe32(out, static_cast<uint32_t>(2 + encoded.size() + 4 + 12 + 2));
    putBe16(out, static_cast<unsigned>(units));
    out.insert(out.end(), encoded.begin(), encoded.end());
    aseRgbValues(rgb, out);
    putBe16(out, ASE_NORMAL);
}

}  // namespace

// Builds the new file from stretches of the original with the edits between them. The edits may
// come in any order but must not overlap. Each start refers to the original: replacing 2 bytes at
// 4 by 3 in a file of 10 copies 0 to 3, adds the 3, then copies 6 to 9, 11 bytes in all.
std::vector<uint8_t> applyByteEdits(const std::vector<uint8_t>& original, std::vector<ByteEdit> edits) {
    // Stable, so that edits with the same start keep the order in which they were added.
    std::stable_sort(edits.begin(), edits.end(), [](const ByteEdit& a, const ByteEdit& b) { return a.start < b.start; });
    std::vector<uint8_t> out;
    out.reserve(original.size() + 64);
    size_t copied = 0;
    for (const ByteEdit& edit : edits) {
        out.insert(out.end(), original.begin() + static_cast<long>(copied), original.begin() + static_cast<long>(edit.start));
        out.insert(out.end(), edit.bytes.begin(), edit.bytes.end());
        // A length of 0 replaces nothing, which makes the edit an insertion before start.
        copied = edit.start + edit.length;
    }
    out.insert(out.end(), original.begin() + static_cast<long>(copied), original.end());
    return out;
}

FormatResult readAco(const uint8_t* data, size_t size, PaletteData& out) {
    AcoFile file;
    const FormatResult parsed = parseAco(data, size, file);
    if (!parsed.ok) return parsed;
    Taken taken;
    // Version 2 is used when there is one, and otherwise the swatches have no names. The same
    // colours in version 1 are not read a second time.
    for (const AcoSwatch& swatch : file.colours().swatches) {
        uint8_t rgb[3];
        const unsigned* v = swatch.values;
        if (swatch.space == ACO_RGB) {
            for (int c = 0; c < 3; ++c) rgb[c] = eightBitOf16(v[c]);
        } else if (swatch.space == ACO_HSB) {
            hsbToRgb(v[0], v[1], v[2], rgb);
        } else if (swatch.space == ACO_GREY) {
            // Must be refused before the subtraction below, which is unsigned and would wrap.
            if (v[0] > ACO_GREY_INK)
                return failAtByte(swatch.at + 2, "a grey of " + std::to_string(v[0]) + ", more than 10000");
            // Ink is turned round into light and rounded: 5000 gives (5000 * 255 + 5000) / 10000 =
            // 128, 0 gives 255 and 10000 gives 0.
            rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(((ACO_GREY_INK - v[0]) * 255u + ACO_GREY_INK / 2) / ACO_GREY_INK);
        } else {
            const char* name = acoSpaceName(swatch.space);
            leaveOut(taken, name ? name : "colour space " + std::to_string(swatch.space));
            continue;
        }
        take(taken, rgb, swatch.name, out);
    }
    finish(taken, out);
    return formatOk();
}

// Writes all 256 entries twice: as version 1 for readers that know only that, then as version 2
// with the names. Both have the same count and order, which looksLikeAco relies on.
bool writeAco(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string&) {
    putBe16(out, 1);
    putBe16(out, PALETTE_ENTRIES);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) acoRgbSwatch(rgb[entry], out);
    putBe16(out, 2);
    putBe16(out, PALETTE_ENTRIES);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        acoRgbSwatch(rgb[entry], out);
        size_t units = 0;
        const std::vector<uint8_t> name = utf16Name(swatchName(palette, entry), units);
        putBe32(out, static_cast<uint32_t>(units));
        out.insert(out.end(), name.begin(), name.end());
    }
    return true;
}

// Patches the changed swatches in both sections and adds new ones to both. Swatches that were left
// out on reading stay where they are.
void writeAcoBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                  int count, std::vector<uint8_t>& out) {
    AcoFile file;
    // Set first, so that the early return leaves the original bytes as the result.
    out = palette.original;
    if (!parseAco(palette.original.data(), palette.original.size(), file).ok) return;  // it read before
    const AcoSection& named = file.colours();
    // Maps a palette entry to its swatch. With swatches RGB, CMYK, RGB it is {0, 2}, so entry 1
    // patches the third swatch.
    const std::vector<size_t> entries = acoEntries(named);
    std::vector<ByteEdit> edits;
    // Replaces the ten bytes of a swatch, so an HSB or grey one becomes RGB once it is changed;
    // the name after it in version 2 stays. A section that is absent or shorter is passed over.
    auto patch = [&](const AcoSection& section, size_t index, const uint8_t* colour) {
        if (!section.present || index >= section.swatches.size()) return;
        ByteEdit edit{section.swatches[index].at, ACO_SWATCH_SIZE, {}};
        acoRgbSwatch(colour, edit.bytes);
        edits.push_back(std::move(edit));
    };
    const size_t held = std::min(entries.size(), size_t{PALETTE_ENTRIES});
    for (size_t entry = 0; entry < held; ++entry) {
        if (!changed[entry]) continue;
        // Both versions hold the same swatches, so the same index serves for both, and a reader of
        // either sees the new colour.
        patch(file.v1, entries[entry], rgb[entry]);
        patch(file.v2, entries[entry], rgb[entry]);
    }
    const int added = count - static_cast<int>(held);
    if (added > 0) {
        // Both sections grow by the same swatches, named in version 2.
        for (AcoSection* section : {&file.v1, &file.v2}) {
            if (!section->present) continue;
            // Inserted at the section's own end: for version 1 that is just before the version 2
            // header, when there is one.
            ByteEdit tail{section->end, 0, {}};
            for (int entry = static_cast<int>(held); entry < count; ++entry) {
                acoRgbSwatch(rgb[entry], tail.bytes);
                if (section == &file.v2) {
                    size_t units = 0;
                    const std::vector<uint8_t> name = utf16Name(swatchName(palette, entry), units);
                    putBe32(tail.bytes, static_cast<uint32_t>(units));
                    tail.bytes.insert(tail.bytes.end(), name.begin(), name.end());
                }
            }
            edits.push_back(std::move(tail));
            // The count starts from the section's swatches and not from held, since those left out
            // count too: 10 swatches with 2 CMYK, grown from 8 entries to 11, become 13. This edit
            // lies before the tail in the file, and applyByteEdits sorts them.
            ByteEdit counted{section->countAt, 2, {}};
            putBe16(counted.bytes, static_cast<unsigned>(section->swatches.size() + static_cast<size_t>(added)));
            edits.push_back(std::move(counted));
        }
    }
    out = applyByteEdits(palette.original, std::move(edits));
}

FormatResult readAse(const uint8_t* data, size_t size, PaletteData& out) {
    AseFile file;
    const FormatResult parsed = parseAse(data, size, file);
    if (!parsed.ok) return parsed;
    Taken taken;
    for (const AseColour& colour : file.colours) {
        uint8_t rgb[3];
        if (colour.model == "RGB ") {
            for (int c = 0; c < 3; ++c) rgb[c] = eightBitOfUnit(colour.values[c]);
        } else if (colour.model == "Gray") {
            rgb[0] = rgb[1] = rgb[2] = eightBitOfUnit(colour.values[0]);  // 0 black, 1 white
        } else {
            // Without the padding "CMYK" and "Lab" read as they do for .aco files. An unknown
            // model is quoted with its padding, since its exact characters are what tells it
            // apart.
            std::string model = colour.model;
            while (!model.empty() && model.back() == ' ') model.pop_back();
            if (model == "LAB") model = "Lab";
            if (aseValueCount(colour.model) == 0) model = "model " + quoted(colour.model);
            leaveOut(taken, model);
            continue;
        }
        take(taken, rgb, colour.name, out);
    }
    finish(taken, out);
    return formatOk();
}

// Writes the colours as 256 blocks in a row without groups, so the block count is the number of
// colours.
bool writeAse(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string&) {
    out.insert(out.end(), {'A', 'S', 'E', 'F'});
    putBe16(out, 1);
    putBe16(out, 0);
    putBe32(out, PALETTE_ENTRIES);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) aseColourBlock(swatchName(palette, entry), rgb[entry], out);
    return true;
}

// Replaces model and values inside the blocks of changed colours and adds new blocks at the end.
// Names, groups and blocks of other types keep their bytes.
void writeAseBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                  int count, std::vector<uint8_t>& out) {
    AseFile file;
    out = palette.original;
    if (!parseAse(palette.original.data(), palette.original.size(), file).ok) return;  // it read before
    const std::vector<size_t> entries = aseEntries(file);
    std::vector<ByteEdit> edits;
    // The palette took at most 256 colours, so any after those have no entry and are left as they
    // are.
    const size_t held = std::min(entries.size(), size_t{PALETTE_ENTRIES});
    for (size_t entry = 0; entry < held; ++entry) {
        if (!changed[entry]) continue;
        const AseColour& colour = file.colours[entries[entry]];
        // A grey becomes an RGB colour, 8 bytes longer, and its block with it.
        const size_t oldValues = 4 * aseValueCount(colour.model);
        // Covers the model and its old values but stops before the type word: 16 bytes for RGB, 8
        // for Gray.
        ByteEdit values{colour.modelAt, 4 + oldValues, {}};
        aseRgbValues(rgb[entry], values.bytes);
        // aseEntries gives only RGB and Gray, so this is the grey case: a block of length 20 gets
        // 20 + 12 - 4 = 28. Without it the next block would be looked for 8 bytes too early.
        if (oldValues != 12) {
            const uint32_t length = bigEndian32(palette.original.data() + colour.blockAt + 2);
            ByteEdit grown{colour.blockAt + 2, 4, {}};
            putBe32(grown.bytes, static_cast<uint32_t>(length + 12 - oldValues));
            edits.push_back(std::move(grown));
        }
        edits.push_back(std::move(values));
    }
    if (count > static_cast<int>(held)) {
        // parseAse accepts a file only if its last block ends with it, so this adds to the end of
        // the file.
        ByteEdit tail{file.end, 0, {}};
        for (int entry = static_cast<int>(held); entry < count; ++entry)
            aseColourBlock(swatchName(palette, entry), rgb[entry], tail.bytes);
        edits.push_back(std::move(tail));
        ByteEdit counted{file.countAt, 4, {}};
        // Added to the count in the header, which includes group starts, group ends and unknown
        // blocks; the number of colours would be too small.
        putBe32(counted.bytes, bigEndian32(palette.original.data() + file.countAt) +
                                   static_cast<uint32_t>(count - static_cast<int>(held)));
        edits.push_back(std::move(counted));
    }
    out = applyByteEdits(palette.original, std::move(edits));
}

// The size is tested first, so that a shorter head is not read past its end.
bool looksLikeAse(const uint8_t* head, size_t size) { return size >= 4 && std::memcmp(head, "ASEF", 4) == 0; }

// size is what the head holds and fileSize the length of the whole file, so the head may end in
// the middle of a swatch.
bool looksLikeAco(const uint8_t* head, size_t size, uint64_t fileSize) {
    // No signature: a version word, a count and swatches of known spaces,
    // as far as the head holds them.  A version 1 section the file holds
    // whole is followed by the end of the file or by version 2; one it
    // does not is a file cut short, which its reading names.
    if (size < 4 + ACO_SWATCH_SIZE) return false;
    const unsigned version = bigEndian16(head), count = bigEndian16(head + 2);
    // A count of 0 would leave only four bytes to judge by, too little to claim a file for this
    // format.
    if ((version != 1 && version != 2) || count == 0) return false;
    size_t at = 4;
    for (unsigned i = 0; i < count && at + ACO_SWATCH_SIZE <= size; ++i) {
        const unsigned space = bigEndian16(head + at);
        if (space > 10 || space == 9) return false;
        // The same limit readAco enforces, used here as one more sign that the words are not
        // swatches.
        if (space == ACO_GREY && bigEndian16(head + at + 2) > ACO_GREY_INK) return false;
        at += ACO_SWATCH_SIZE;
        if (version == 2) {
            if (at + 4 > size) return true;  // as far as the head goes
            const uint32_t units = bigEndian32(head + at);
            // The terminating NUL is counted, so a real name has at least 1 unit. The upper limit
            // is a test of likelihood; parseAcoSection does not have it.
            if (units == 0 || units > 1024) return false;
            // May pass the end of the head, and then the loop's condition ends it before anything
            // is read there.
            at += 4 + 2 * size_t{units};
        }
    }
    if (version == 2) return true;
    // Version 1 has a fixed size, so its end follows from the count: 256 swatches end at 4 + 2560
    // = 2564.
    const uint64_t end = 4 + uint64_t{count} * ACO_SWATCH_SIZE;
    if (end >= fileSize) return true;
    // With more in the file after version 1, a version 2 header with the same count must follow,
    // and it must lie within the head to be read.
    return end + 4 <= size && bigEndian16(head + end) == 2 && bigEndian16(head + end + 2) == count;
}
