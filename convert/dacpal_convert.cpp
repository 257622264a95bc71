// dacpal-convert: moves palettes between dacpal's own files and those of
// other programs, and describes palette files (--info); puts a palette on
// a picture (--apply) or a picture's colours into a palette (--remap).
#include "convert/dacpal_convert.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/apply_command.h"
#include "convert/make_tables.h"
#include "convert/remap_command.h"
#include "convert/converter_messages.h"
#include "convert/distinct_files.h"
#include "dacpal_version.h"
#include "formats/palette_formats.h"
#include "formats/palette_reading.h"
#include "formats/palette_sets.h"
#include "storage/file_reader.h"
#include "storage/file_saver.h"

namespace {

constexpr const char* VERSION = "dacpal-convert " DACPAL_VERSION;
constexpr size_t DUPLICATES_SHOWN = 16;

const char* const USAGE =
    "Usage: dacpal-convert [--from FORMAT] [--index N] [--to FORMAT] [--scale RULE] INPUT OUTPUT\n"
    "       dacpal-convert [--from FORMAT] [--index N] --info FILE...\n"
    "       dacpal-convert [--from FORMAT] [--index N] [--scale RULE] [--in-place] --apply PALETTE PICTURE OUTPUT\n"
    "       dacpal-convert [--from FORMAT] [--index N] --make TABLE [--exclude LOW-HIGH]... PALETTE OUTPUT\n"
    "       dacpal-convert [--from FORMAT] [--index N] [--scale RULE] [--in-place] [--exclude LOW-HIGH]...\n"
    "                      [--dither KIND] [--info] --remap PALETTE PICTURE OUTPUT\n"
    "Converts a 256-colour VGA palette between dacpal's text format and other\n"
    "programs' palette files, describes palette files, makes a game engine's\n"
    "lookup tables from a palette, writes a picture with a palette's colours,\n"
    "or remaps a picture's colours to a palette.\n"
    "\n"
    "  --from FORMAT  read INPUT as FORMAT instead of recognising it by its content\n"
    "  --index N      palette N (from 0, default 0) of a file that holds several:\n"
    "                 a Doom WAD's PLAYPAL, a PLAYPAL, a Build LOOKUP.DAT\n"
    "  --to FORMAT    write OUTPUT as FORMAT instead of choosing by its extension\n"
    "  --scale RULE   how 6-bit values become 8-bit ones: round, replicate, times4\n"
    "                 (default: the rule the input was made with, else round)\n"
    "  --info         print each FILE's format, entries, scale and duplicates, and\n"
    "                 for a picture its size and colour cycles (a picture without a\n"
    "                 palette, a raw screen dump say, gets a line and status 1)\n"
    "  --apply        write PICTURE's pixels with PALETTE's colours to OUTPUT:\n"
    "                 .png .pcx .bmp .tga, or .lbm .ilbm .iff (keeping its cycles)\n"
    "  --remap        write PICTURE (true colour or indexed, any PNG, PCX, BMP, ILBM,\n"
    "                 GIF, TGA) to OUTPUT with each pixel the nearest of PALETTE's\n"
    "                 colours (in OKLab); OUTPUT as for --apply; pixels not opaque\n"
    "                 are composited on black first; with --info, how many changed\n"
    "  --dither KIND  with --remap: none (the default), ordered (8 x 8 Bayer) or\n"
    "                 floyd-steinberg, both in linear light\n"
    "  --in-place     let --apply's or --remap's OUTPUT be PICTURE itself\n"
    "  --make TABLE   write OUTPUT as the table TABLE of the palette in PALETTE:\n"
    "                 colormap (Doom), tranmap[:OPACITY] (Boom, default 0.5),\n"
    "                 build-shades[:N] (Build's PALETTE.DAT, default 32 shades),\n"
    "                 quake-colormap[:FULLBRIGHTS] (colormap.lmp, default 32)\n"
    "  --exclude LOW-HIGH  with --make or --remap: never map colours to entries\n"
    "                 LOW..HIGH (or to entry N alone); may be given more than once\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "\n"
    "Formats: dacpal, jasc, gpl, riff, act, vga, hex, pillow, paintnet (96 colours),\n"
    "png, aco (Photoshop swatches), ase (Adobe Swatch Exchange), soc (LibreOffice);\n"
    "for input only pcx, bmp, ilbm, gif, tga, bsave (a BASIC BSAVE of the mode-13h\n"
    "screen with its palette), wad, playpal, palette-dat, lookup-dat (dacpal edits\n"
    "those in place).\n"
    "Into the input's own format (and scale rule), a file is written back as it came;\n"
    "into another, afresh.\n"
    "Output by extension: .gpl .act .hex .png .vga .aco .ase .soc; .pal is dacpal\n"
    "unless --to says jasc, riff or vga; .txt needs --to paintnet or pillow.\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 bad usage.\n";



// The table's format for the extension, where it is a palette written afresh.
bool formatForOutput(const std::string& path, PaletteFormat& format) {
    PaletteFormat named = PaletteFormat::DACPAL;
    if (!formatForExtension(path, named) || !isWritable(named)) return false;
    format = named;
    return true;
}

struct Options {
    bool fromGiven = false, toGiven = false, scaleGiven = false, info = false, make = false, excludeGiven = false;
    bool apply = false, inPlace = false, remap = false, ditherGiven = false;
    TableRequest table;
    Dither dither = Dither::NONE;
    PaletteFormat from = PaletteFormat::DACPAL, to = PaletteFormat::DACPAL;
    ScaleRule scale = ScaleRule::ROUND;
    int index = 0;  // --index: which palette of a file that holds several
};

// Reads and parses one file in one pass, as the editor does, so a file
// costs a block of memory however long it is (another format's bytes are
// kept whole, up to a limit, and go to `kept` if given; which file was
// opened goes to `opened` if given).  Returns 0, or the exit status after
// saying why on stderr: 1, or 2 for an --index the file has no palette for.
int readPaletteFile(const std::string& path, const Options& options, PaletteData& palette,
                    std::vector<uint8_t>* kept = nullptr, CommandInput* opened = nullptr) {
    FileReader reader;
    std::string why;
    if (openFileReader(path, reader, &why) != ERR_NONE) {
        complain(path, why);
        return EXIT_BAD_FILE;
    }
    if (opened) {
        opened->identity = identityOf(reader);
        opened->opened = true;
    }
    PaletteReading reading;
    if (options.fromGiven) startPaletteReadingAs(reading, reader.size, options.from);
    else startPaletteReading(reading, reader.size);
    reading.index = options.index;
    std::vector<uint8_t> block(PALETTE_HEAD_SIZE);
    ReadingStep step;
    while ((step = stepPaletteReading(reading)) != ReadingStep::DONE) {
        if (step != ReadingStep::MORE) continue;
        size_t got = 0;
        if (readFileBlock(reader, block.data(), block.size(), got, &why) != ERR_NONE) {
            closeFileReader(reader);
            complain(path, why);
            return EXIT_BAD_FILE;
        }
        feedPaletteReading(reading, block.data(), got, got == 0);
    }
    closeFileReader(reader);
    const FormatResult& result = reading.result;
    if (result.ok) {
        if (kept) *kept = std::move(reading.bytes);
        palette = std::move(reading.palette);
        return 0;
    }
    if (isIndexError(result)) return usageError(path + ": " + result.error);
    if (!options.fromGiven && reader.size == SCREEN_BYTES_13H) {
        // No palette format says why a screen dump is none of them.
        const std::string screen = rawScreenWithoutPalette(path);
        if (!screen.empty()) {
            complain(path, screen);
            return EXIT_BAD_FILE;
        }
    }
    if (result.classicError != ERR_NONE && !options.fromGiven)
        complain(path, "not a palette file of any known format; as a dacpal text palette, " + result.error);
    else
        complain(path, result.error);
    return EXIT_BAD_FILE;
}

// What a file of several palettes holds and where, with the palette the
// rest describes marked: "  palette 3: byte 3084, described below".
void showPaletteSet(const std::string& file, const PaletteData& palette, const std::vector<uint8_t>& bytes) {
    PaletteSet set;
    if (!findPaletteSet(palette.format, bytes.data(), bytes.size(), set).ok) return;  // read just now, so it is one
    std::printf("%s: %s, %s\n", escapedMessageLine(file).c_str(), formatName(palette.format),
                describePaletteSet(set).c_str());
    const std::string chosen = "palette " + std::to_string(palette.paletteIndex) + ":";
    for (const std::string& part : paletteSetParts(set)) {
        const bool marked = palette.palettes > 1 && part.rfind(chosen, 0) == 0;
        std::printf("  %s%s\n", part.c_str(), marked ? ", described below" : "");
    }
}

std::string scaleSummary(const PaletteData& palette, const Options& options) {
    // Every byte of a raw palette is below 64 by its definition, which a
    // dark 8-bit table also is.
    if (palette.format == PaletteFormat::VGA && !options.fromGiven)
        return "none, 6-bit values (could also be a dark 8-bit palette: use --from act)";
    if (!isEightBit(palette.format)) return "none, 6-bit values";
    if (palette.roundedComponents == 0)
        return std::string(scaleRuleName(palette.scale)) + ", exact";
    return "rounded " + std::to_string(palette.roundedComponents) + " of " + std::to_string(palette.entries * 3) +
           " components to 6 bits";
}

int showInfo(const std::vector<std::string>& files, const Options& options) {
    int status = 0;
    for (const std::string& file : files) {
        if (!options.fromGiven && showTableInfo(file)) continue;
        PaletteData palette;
        std::vector<uint8_t> bytes;
        if (const int failed = readPaletteFile(file, options, palette, &bytes)) {
            // Not a palette, still 1; a picture without one is said to be so.
            if (failed == EXIT_BAD_FILE && !options.fromGiven) showPictureWithoutPalette(file);
            status = std::max(status, failed);
            continue;
        }
        const auto duplicates = duplicateEntries(palette);
        std::string duplicateText = duplicates.empty() ? "none" : std::to_string(duplicates.size()) + " (";
        for (size_t i = 0; i < duplicates.size() && i < DUPLICATES_SHOWN; ++i)
            duplicateText += (i ? ", " : "") + std::to_string(duplicates[i].first) + " = " +
                             std::to_string(duplicates[i].second);
        if (duplicates.size() > DUPLICATES_SHOWN) duplicateText += ", ...";
        if (!duplicates.empty()) duplicateText += ")";
        std::string entries = std::to_string(palette.entries);
        if (palette.fileEntries > palette.entries)
            entries += " of " + std::to_string(palette.fileEntries) + " (the rest are kept as they are by a save)";
        if (isPaletteSet(palette.format)) showPaletteSet(file, palette, bytes);
        else std::printf("%s: %s, %s\n", escapedMessageLine(file).c_str(), formatName(palette.format),
                         formatDescription(palette.format));
        std::printf("  entries: %s\n  scale: %s\n  duplicates: %s\n", entries.c_str(), scaleSummary(palette, options).c_str(),
                    duplicateText.c_str());
        if (!palette.leftOut.empty())
            std::printf("  left out: %s (no RGB without a colour profile; a save keeps them)\n", palette.leftOut.c_str());
        if (isImage(palette.format)) showPictureInfo(file);
    }
    return status;
}

int convert(const std::string& input, const std::string& output, const Options& options) {
    PaletteFormat outputFormat;
    if (options.toGiven) outputFormat = options.to;
    else if (!formatForOutput(output, outputFormat))
        return usageError("cannot tell the output format from the name '" + output + "'; give --to");
    if (isPaletteSet(outputFormat))
        return usageError(std::string("cannot write ") + formatName(outputFormat) +
                          ": a palette inside game data is edited in place, with dacpal --index N FILE");
    if (!isWritable(outputFormat))
        return usageError(std::string("cannot write ") + formatName(outputFormat) + ": images are read for their palette only");

    std::vector<CommandInput> inputs(1);
    inputs[0].path = input;
    if (const int refused = refuseOutputOverInput(output, inputs)) return refused;
    PaletteData palette;
    if (const int failed = readPaletteFile(input, options, palette, nullptr, &inputs[0])) return failed;
    if (!options.fromGiven && palette.format == PaletteFormat::VGA)
        complain(input, "768 bytes, all 0..63: read as a raw VGA palette (--from act reads it as an ACT palette)");
    else if (!options.fromGiven && palette.format == PaletteFormat::ACT)
        complain(input, "read as an Adobe ACT palette of 8-bit colours");
    // From one 8-bit format to another the file's own 8-bit values go
    // across as they are, so what was rounded to 6 bits on the way in does
    // not matter; only --scale asks for the 6-bit values to be scaled.
    const bool exact = !options.scaleGiven && carriesEightBit(palette, outputFormat);
    for (const std::string& warning : palette.warnings)
        if (!exact || !isRoundingWarning(warning)) complain(input, "warning: " + warning);

    std::vector<uint8_t> bytes;
    std::string error;
    // Into the same format with the file's own scale rule, a file with
    // bytes to keep is written back as it came; anything else, afresh.
    bool written;
    if (outputFormat == palette.format && !options.scaleGiven && !palette.original.empty()) {
        written = writePaletteBack(palette, bytes, error);
    } else {
        if (palette.name.empty()) palette.name = std::filesystem::path(input).stem().string();
        written = options.scaleGiven ? writePalette(palette, outputFormat, options.scale, bytes, error)
                                     : writePaletteEightBit(palette, outputFormat, bytes, error);
    }
    if (!written) {
        complain(output, error);
        return EXIT_BAD_FILE;
    }
    std::string leftOut;
    if (entriesLeftOut(palette, outputFormat, leftOut) > 0) complain(output, "warning: " + leftOut);
    // Saved as the editor saves: links kept, owner and mode kept, read-only
    // files refused, the old file whole until the new one is; and never
    // over the file read, should a name have moved to it meanwhile.
    if (const int refused = refuseOutputOverInput(output, inputs)) return refused;
    if (RuntimeErrorCode failure = replaceFile(output, bytes, &error)) {
        complain(output, "cannot write: " + (error.empty() ? std::string(errorMessage(failure)) : error));
        return EXIT_BAD_FILE;
    }
    return 0;
}

// PALETTE of --apply, --remap and --make, before it is read.
CommandInput paletteCommandInput(const std::string& path) {
    CommandInput input;
    input.path = path;
    input.role = "palette";
    return input;
}

// Decimal digits alone, up to what an int holds.
bool parsePaletteIndex(const char* text, int& index) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, index);
    return *text >= '0' && *text <= '9' && error == std::errc() && stop == end;
}

std::string optionNamed(int value, const option* options) {
    for (; options->name != nullptr; ++options)
        if (options->val == value) return std::string("--") + options->name;
    return std::string("-") + static_cast<char>(value);
}

}  // namespace

int runConverter(int argc, char** argv) {
    enum { OPT_FROM = 256, OPT_TO, OPT_SCALE, OPT_INFO, OPT_MAKE, OPT_EXCLUDE, OPT_APPLY, OPT_IN_PLACE,
           OPT_INDEX, OPT_REMAP, OPT_DITHER };
    static const option LONG_OPTIONS[] = {
        {"from", required_argument, nullptr, OPT_FROM},   {"to", required_argument, nullptr, OPT_TO},
        {"scale", required_argument, nullptr, OPT_SCALE}, {"info", no_argument, nullptr, OPT_INFO},
        {"help", no_argument, nullptr, 'h'},              {"version", no_argument, nullptr, 'V'},
        {"apply", no_argument, nullptr, OPT_APPLY},       {"in-place", no_argument, nullptr, OPT_IN_PLACE},
        {"make", required_argument, nullptr, OPT_MAKE},   {"exclude", required_argument, nullptr, OPT_EXCLUDE},
        {"index", required_argument, nullptr, OPT_INDEX},  {"remap", no_argument, nullptr, OPT_REMAP},
        {"dither", required_argument, nullptr, OPT_DITHER},
        {nullptr, 0, nullptr, 0}};
    Options options;
    opterr = 0;  // the messages below name the program the same way whatever argv[0] is
    optind = 0;  // from the start, however often it runs in one process
    for (;;) {
        const int option = getopt_long(argc, argv, ":hV", LONG_OPTIONS, nullptr);
        if (option == -1) break;
        switch (option) {
        case OPT_FROM:
            if (!parseFormatName(optarg, options.from))
                return usageError(std::string("unknown format '") + optarg + "' (" + formatNames(false) + ")");
            options.fromGiven = true;
            break;
        case OPT_TO:
            if (!parseFormatName(optarg, options.to))
                return usageError(std::string("unknown format '") + optarg + "' (" + formatNames(true) + ")");
            options.toGiven = true;
            break;
        case OPT_SCALE:
            if (!parseScaleRuleName(optarg, options.scale))
                return usageError(std::string("unknown scale rule '") + optarg + "' (round, replicate, times4)");
            options.scaleGiven = true;
            break;
        case OPT_INFO: options.info = true; break;
        case OPT_INDEX:
            if (!parsePaletteIndex(optarg, options.index))
                return usageError(std::string("--index takes a palette number, 0 or more, not '") + optarg + "'");
            break;
        case OPT_APPLY: options.apply = true; break;
        case OPT_IN_PLACE: options.inPlace = true; break;
        case OPT_REMAP: options.remap = true; break;
        case OPT_DITHER:
            if (!parseDitherName(optarg, options.dither))
                return usageError(std::string("unknown dither '") + optarg + "' (none, ordered, floyd-steinberg)");
            options.ditherGiven = true;
            break;
        case OPT_MAKE: {
            std::string error;
            if (!parseTableKind(optarg, options.table, error)) return usageError(error);
            options.make = true;
            break;
        }
        case OPT_EXCLUDE: {
            std::string error;
            if (!parseExclusion(optarg, options.table, error)) return usageError(error);
            options.excludeGiven = true;
            break;
        }
        case 'h': std::fputs(USAGE, stdout); return 0;
        case 'V': std::puts(VERSION); return 0;
        case ':': return usageError("option '" + optionNamed(optopt, LONG_OPTIONS) + "' needs a value");
        default:
            return usageError("unknown option '" +
                              (optopt > 0 && optopt < 256 ? std::string("-") + static_cast<char>(optopt)
                                                          : std::string(argv[optind - 1])) +
                              "'");
        }
    }
    const std::vector<std::string> files(argv + optind, argv + argc);
    if (options.inPlace && !options.apply && !options.remap) return usageError("--in-place goes with --apply or --remap");
    if (options.ditherGiven && !options.remap) return usageError("--dither goes with --remap");
    if (options.remap) {
        if (options.apply || options.toGiven || options.make)
            return usageError("--remap takes no --apply, --to or --make");
        const std::string refused = refuseApply(files, "--remap");
        if (!refused.empty()) return usageError(refused);
        RemapRequest request;
        std::string error;
        request.candidates = searchCandidates(options.table, &error);
        if (request.candidates.none()) return usageError(error);
        request.dither = options.dither;
        request.info = options.info;
        CommandInput paletteInput = paletteCommandInput(files[0]);
        const auto inputs = pictureCommandInputs(paletteInput, files[1], options.inPlace);
        if (const int same = refuseOutputOverInput(files[2], inputs)) return same;
        PaletteData palette;
        if (const int failed = readPaletteFile(files[0], options, palette, nullptr, &paletteInput)) return failed;
        return remapPicture(files[1], files[2], palette, options.scaleGiven ? options.scale : palette.scale,
                            paletteInput, options.inPlace, request);
    }
    if (options.apply) {
        if (options.info || options.toGiven || options.make || options.excludeGiven)
            return usageError("--apply takes no --info, --to, --make or --exclude");
        const std::string refused = refuseApply(files);
        if (!refused.empty()) return usageError(refused);
        CommandInput paletteInput = paletteCommandInput(files[0]);
        const auto inputs = pictureCommandInputs(paletteInput, files[1], options.inPlace);
        if (const int same = refuseOutputOverInput(files[2], inputs)) return same;
        PaletteData palette;
        if (const int failed = readPaletteFile(files[0], options, palette, nullptr, &paletteInput)) return failed;
        return applyPalette(files[1], files[2], palette, options.scaleGiven ? options.scale : palette.scale,
                            paletteInput, options.inPlace);
    }
    if (options.make) {
        if (options.info || options.toGiven || options.scaleGiven) return usageError("--make takes no --info, --to or --scale");
        int readStatus = 0;  // an --index the palette file lacks is bad usage
        const int made = makeTableFile(options.table, files, options.fromGiven,
                                       [&](CommandInput& input, PaletteData& palette) {
                                           readStatus = readPaletteFile(input.path, options, palette, nullptr, &input);
                                           return readStatus == 0;
                                       });
        return readStatus == EXIT_USAGE ? EXIT_USAGE : made;
    }
    if (options.excludeGiven) return usageError("--exclude goes with --make or --remap");
    if (options.info) {
        if (options.toGiven || options.scaleGiven) return usageError("--info takes no --to or --scale");
        if (files.empty()) return usageError("--info needs at least one file");
        return showInfo(files, options);
    }
    if (files.size() != 2) return usageError("expected INPUT and OUTPUT");
    return convert(files[0], files[1], options);
}
