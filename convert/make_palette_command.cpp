// dacpal-convert --make-palette.  Every picture is read through the bounded
// reader and decoded to its colours, as --remap reads one; the pictures'
// colours are counted together, so many pictures cost one fitting.
#include "errors/message_line.h"
#include "convert/make_palette_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>

#include "convert/apply_command.h"
#include "convert/converter_messages.h"
#include "pictures/colour_picture.h"
#include "pictures/picture_writers.h"
#include "platform/dac_ports.h"
#include "platform/host_files.h"
#include "quantize/palette_fitting.h"
#include "storage/file_saver.h"

namespace {

// Decoded pictures are kept for the remap while they take no more than
// this many pixels in all (128 MiB); the others are read again.
constexpr uint64_t KEPT_PIXELS = uint64_t{1} << 25;

bool parseWhole(const std::string& text, int low, int high, int& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && text[0] >= '0' && text[0] <= '9' && error == std::errc() && stop == end && value >= low &&
           value <= high;
}


// The picture's colours from its file; 0 or the exit status, said.
int readColours(const std::string& path, ColourPicture& colours, FileIdentity* identity = nullptr) {
    std::vector<uint8_t> bytes;
    FileIdentity read;
    std::string why;
    if (!readPictureBytes(path, bytes, read, why)) {
        complain(path, why);
        return EXIT_BAD_FILE;
    }
    if (identity) *identity = read;
    try {
        const PictureResult result = readColourPicture(bytes.data(), bytes.size(), colours);
        if (!result.ok) {
            complain(path, result.error);
            return EXIT_BAD_FILE;
        }
    } catch (const std::bad_alloc&) {
        complain(path, "not enough memory to decode the picture");
        return EXIT_BAD_FILE;
    }
    return 0;
}

// What the remapped pictures are called: DIR/NAME, each picture's own name.
std::string remappedName(const std::string& directory, const std::string& picture) {
    return (std::filesystem::path(directory) / std::filesystem::path(picture).filename()).string();
}

// The usage problems of the names, before any file is read; "" for none.
std::string refuseNames(const std::vector<std::string>& pictures, const MakePaletteRequest& request) {
    EntrySet kept;
    for (const KeptRange& range : request.kept) {
        if (range.high >= request.entries)
            return "--keep '" + range.palette + ":" + std::to_string(range.low) + "-" + std::to_string(range.high) +
                   "': the palette has entries 0.." + std::to_string(request.entries - 1);
        for (int e = range.low; e <= range.high; ++e) {
            if (kept[e]) return "--keep: entry " + std::to_string(e) + " is kept twice";
            if (request.excluded[e]) return "entry " + std::to_string(e) + " is both kept and excluded";
            kept.set(e);
        }
    }
    int left = 0;
    for (int e = 0; e < request.entries; ++e) left += !kept[e] && !request.excluded[e];
    if (left == 0 && kept.none()) return "--exclude leaves no entry of the " + std::to_string(request.entries);
    if (!request.remap) return "";
    std::set<std::string> names;
    for (const std::string& picture : pictures) {
        const std::string name = std::filesystem::path(picture).filename().string();
        PictureOutput kind;
        if (!pictureOutputFor(name, kind))
            return "--remap cannot write '" + name + "': not a picture format dacpal writes (.png .pcx .bmp .lbm .ilbm .iff)";
        if (!names.insert(name).second) return "--remap would write two pictures named '" + name + "' into one directory";
    }
    return "";
}

// DIR as a directory the pictures can go in: there already, or (with
// make) made now.  0 or 1, said.
int prepareDirectory(const std::string& directory, bool make) {
    struct stat info;
    if (hostStat(directory.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return 0;
        complain(directory, "not a directory, so the remapped pictures cannot go in it");
        return EXIT_BAD_FILE;
    }
    if (errno == ENOENT && (!make || hostMakeDirectory(directory.c_str(), 0777) == 0)) return 0;
    complain(directory, std::string("cannot make the directory: ") + std::strerror(errno));
    return EXIT_BAD_FILE;
}

// The palette as written: kept entries as their palette had them (its own
// 8-bit values too, for an 8-bit output from an 8-bit palette), the fitted
// ones on the 6-bit grid, widened as the DAC widens them.
PaletteData madePalette(const FittedPalette& fitted, const std::vector<KeptRange>& ranges,
                        const std::vector<PaletteData>& keptPalettes, PaletteFormat outputFormat) {
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    palette.fileEntries = PALETTE_ENTRIES;
    palette.format = isEightBit(outputFormat) ? outputFormat : PaletteFormat::DACPAL;
    palette.scale = ScaleRule::ROUND;
    for (int e = 0; e < PALETTE_ENTRIES; ++e)
        for (int c = 0; c < 3; ++c) {
            palette.rgb[e][c] = fitted.rgb[e][c];
            palette.eightBit[e][c] = widenComponent(fitted.rgb[e][c]);
        }
    for (size_t i = 0; i < ranges.size(); ++i) {
        const PaletteData& source = keptPalettes[i];
        for (int e = ranges[i].low; e <= ranges[i].high; ++e) {
            std::memcpy(palette.rgb[e], source.rgb[e], 3);
            for (int c = 0; c < 3; ++c) {
                palette.eightBit[e][c] = isEightBit(source.format) ? source.eightBit[e][c]
                                                                   : scaleToEightBit(source.rgb[e][c], source.scale);
                // A PNG then says its values have all 8 bits, as a conversion's would.
                palette.roundedComponents += palette.eightBit[e][c] != widenComponent(source.rgb[e][c]);
            }
        }
    }
    return palette;
}

}  // namespace

bool parsePaletteSize(const std::string& text, int& entries, std::string& error) {
    if (parseWhole(text, 2, PALETTE_ENTRIES, entries)) return true;
    error = "--make-palette '" + text + "': the palette's size is a whole number from 2 to 256";
    return false;
}

bool parseKeptRange(const std::string& text, KeptRange& range, std::string& error) {
    const size_t colon = text.rfind(':');
    error = "--keep '" + text + "': expected PALETTE:LOW-HIGH or PALETTE:N, entries 0..255";
    if (colon == std::string::npos || colon == 0) return false;
    range.palette = text.substr(0, colon);
    const std::string entries = text.substr(colon + 1);
    const size_t dash = entries.find('-');
    const std::string low = entries.substr(0, dash), high = dash == std::string::npos ? low : entries.substr(dash + 1);
    if (!parseWhole(low, 0, PALETTE_ENTRIES - 1, range.low) || !parseWhole(high, 0, PALETTE_ENTRIES - 1, range.high))
        return false;
    if (range.low > range.high) {
        error = "--keep '" + text + "': LOW is above HIGH";
        return false;
    }
    error.clear();
    return true;
}

int makePaletteFiles(const std::vector<std::string>& files, PaletteFormat outputFormat,
                     const MakePaletteRequest& request, const KeptPaletteReader& readKeptPalette) {
    if (files.size() < 2) return usageError("--make-palette needs at least one PICTURE and OUTPUT");
    const std::vector<std::string> pictures(files.begin(), files.end() - 1);
    const std::string& output = files.back();
    if (const std::string refused = refuseNames(pictures, request); !refused.empty()) return usageError(refused);

    // Nothing is written over an input: the kept palettes and the pictures,
    // for the palette and every remapped picture alike, nor a remapped
    // picture over the palette made.
    std::vector<CommandInput> inputs;
    for (const KeptRange& range : request.kept) {
        CommandInput input;
        input.path = range.palette;
        input.role = "palette";
        inputs.push_back(input);
    }
    for (const std::string& picture : pictures) {
        CommandInput input;
        input.path = picture;
        input.role = "picture";
        inputs.push_back(input);
    }
    if (const int refused = refuseOutputOverInput(output, inputs)) return refused;
    if (request.remap)
        for (const std::string& picture : pictures) {
            const std::string remapped = remappedName(request.remapDirectory, picture);
            if (const int refused = refuseOutputOverInput(remapped, inputs)) return refused;
            std::vector<CommandInput> made(1);
            made[0].path = output;
            made[0].role = "palette made";
            if (const int refused = refuseOutputOverInput(remapped, made)) return refused;
        }

    if (request.remap)
        if (const int failed = prepareDirectory(request.remapDirectory, false)) return failed;

    std::vector<PaletteData> keptPalettes(request.kept.size());
    FitRequest fit;
    fit.entries = request.entries;
    fit.excluded = request.excluded;
    for (size_t i = 0; i < request.kept.size(); ++i) {
        if (const int failed = readKeptPalette(inputs[i], keptPalettes[i])) return failed;
        if (keptPalettes[i].entries <= request.kept[i].high) {
            complain(request.kept[i].palette, "has " + std::to_string(keptPalettes[i].entries) +
                                                  " entries, so entry " + std::to_string(request.kept[i].high) +
                                                  " cannot be kept from it");
            return EXIT_BAD_FILE;
        }
        for (int e = request.kept[i].low; e <= request.kept[i].high; ++e) {
            fit.kept.set(e);
            for (int c = 0; c < 3; ++c) fit.keptRgb[e][c] = keptPalettes[i].rgb[e][c] & 63;
        }
    }

    ColourCounts counts;
    std::vector<ColourPicture> decoded(pictures.size());
    uint64_t keptPixels = 0;
    const bool remapping = request.remap || request.info;
    try {
        for (size_t i = 0; i < pictures.size(); ++i) {
            FileIdentity read;
            if (const int failed = readColours(pictures[i], decoded[i], &read)) return failed;
            inputs[request.kept.size() + i].opened = true;
            inputs[request.kept.size() + i].identity = read;
            std::string why;
            if (!addPictureColours(counts, decoded[i].rgba.data(), decoded[i].rgba.size() / 4, why)) {
                complain(pictures[i], why);
                return EXIT_BAD_FILE;
            }
            const uint64_t pixels = decoded[i].rgba.size() / 4;
            if (remapping && keptPixels + pixels <= KEPT_PIXELS) keptPixels += pixels;
            else decoded[i] = ColourPicture{};
        }
    } catch (const std::bad_alloc&) {
        complain(pictures.size() == 1 ? pictures[0] : output, "not enough memory to count the pictures' colours");
        return EXIT_BAD_FILE;
    }

    const FittedPalette fitted = fitPalette(counts, fit);
    counts = ColourCounts{};
    // Made before the palette is written, so a directory that cannot be
    // made leaves nothing half done.
    if (request.remap)
        if (const int failed = prepareDirectory(request.remapDirectory, true)) return failed;
    PaletteData palette = madePalette(fitted, request.kept, keptPalettes, outputFormat);
    palette.name = std::filesystem::path(output).stem().string();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writePaletteEightBit(palette, outputFormat, bytes, error)) {
        complain(output, error);
        return EXIT_BAD_FILE;
    }
    std::string leftOut;
    if (entriesLeftOut(palette, outputFormat, leftOut) > 0) complain(output, "warning: " + leftOut);
    if (const int failed = writeOutput(output, bytes, inputs)) return failed;
    if (request.info)
        std::printf("%s: %d entries, %d fitted, %d kept\n", escapedMessageLine(output).c_str(), request.entries,
                    int((fitted.used & ~fit.kept).count()), int(fit.kept.count()));
    if (!remapping) return 0;

    CommandInput madeInput;
    madeInput.path = output;
    madeInput.role = "palette made";
    int status = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        ColourPicture& colours = decoded[i];
        const auto remap = [&](IndexedPicture& picture) {
            if (colours.rgba.empty())
                if (const int failed = readColours(pictures[i], colours)) return failed;
            try {
                picture.pixels.resize(colours.rgba.size() / 4);
            } catch (const std::bad_alloc&) {
                complain(pictures[i], "not enough memory to remap the picture");
                return EXIT_BAD_FILE;
            }
            picture.width = colours.width;
            picture.height = colours.height;
            remapPixels(colours.rgba.data(), colours.width, colours.height, palette, fitted.used, request.dither,
                        picture.pixels.data());
            if (request.info) {
                const FitFigures figures =
                    fitFigures(colours.rgba.data(), picture.pixels.size(), picture.pixels.data(), palette);
                std::printf("%s: mean distance %.4f, largest %.4f, over %s pixels\n",
                            escapedMessageLine(pictures[i]).c_str(), figures.meanDistance,
                            static_cast<double>(figures.largestDistance), groupedDigits(figures.pixels).c_str());
            }
            colours = ColourPicture{};
            return 0;
        };
        int done;
        if (request.remap) {
            done = writeMadePicture(pictures[i], remappedName(request.remapDirectory, pictures[i]), palette,
                                    ScaleRule::ROUND, madeInput, false,
                                    [&](const std::vector<uint8_t>&, IndexedPicture& picture) { return remap(picture); });
        } else {
            IndexedPicture picture;
            done = remap(picture);
        }
        status = std::max(status, done);
    }
    return status;
}
