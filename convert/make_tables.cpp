#include "convert/make_tables.h"
#include "convert/converter_messages.h"

#include <cstdio>

#include "storage/file_reader.h"

namespace {

bool mayBeTableSize(uint64_t size) {
    return size == COLORMAP_SIZE || size == TRANMAP_SIZE || size == QUAKE_COLORMAP_SIZE ||
           (size > BUILD_FIXED_SIZE && (size - BUILD_FIXED_SIZE) % PALETTE_ENTRIES == 0 &&
            size <= BUILD_FIXED_SIZE + 32767u * PALETTE_ENTRIES);
}

}  // namespace

int makeTableFile(const TableRequest& request, const std::vector<std::string>& files, bool formatGiven,
                  const PaletteFileReader& readPaletteFile) {
    if (files.size() != 2) return usageError("--make expects PALETTE and OUTPUT");
    std::string error;
    if (searchCandidates(request, &error).none()) return usageError(error);
    const std::string& input = files[0];
    const std::string& output = files[1];
    std::vector<CommandInput> inputs(1);
    inputs[0].path = input;
    inputs[0].role = "palette";
    if (const int refused = refuseOutputOverInput(output, inputs)) return refused;

    PaletteData palette;
    if (!readPaletteFile(inputs[0], palette)) return EXIT_BAD_FILE;
    // The converter's notes on a 768-byte file, which could be either.
    if (!formatGiven && palette.format == PaletteFormat::VGA)
        complain(input, "768 bytes, all 0..63: read as a raw VGA palette (--from act reads it as an ACT palette)");
    else if (!formatGiven && palette.format == PaletteFormat::ACT)
        complain(input, "read as an Adobe ACT palette of 8-bit colours");
    // The engines' rule reads a Doom or Quake palette's own 8-bit values,
    // so a rounding to 6 bits costs such a table nothing.
    const bool readsEightBit = request.kind != TableKind::BUILD_SHADES && request.rule.light == TableLight::STORED &&
                               request.rule.match == TableMatch::RGB;
    for (const std::string& warning : palette.warnings)
        if (!(readsEightBit && isRoundingWarning(warning))) complain(input, "warning: " + warning);

    const std::vector<uint8_t> bytes = makeTable(request, palette);
    return writeOutput(output, bytes, inputs);
}

bool showTableInfo(const std::string& path) {
    FileReader reader;
    if (openFileReader(path, reader) != ERR_NONE) return false;
    std::vector<uint8_t> bytes;
    if (mayBeTableSize(reader.size)) {
        bytes.resize(reader.size);
        size_t have = 0, got = 0;
        while (have < bytes.size() &&
               readFileBlock(reader, bytes.data() + have, bytes.size() - have, got) == ERR_NONE && got > 0)
            have += got;
        bytes.resize(have);
    }
    closeFileReader(reader);
    std::string description;
    PaletteData palette;
    if (bytes.empty() || readPalette(bytes.data(), bytes.size(), palette).ok ||
        !describeTable(bytes.data(), bytes.size(), description))
        return false;
    std::printf("%s: %s\n", escapedMessageLine(path).c_str(), description.c_str());
    return true;
}
