// dacpal-convert: moves palettes between dacpal's own files and those of
// other programs, and describes palette files (--info); puts a palette on
// a picture (--apply) or a picture's colours into a palette (--remap).
#include "convert/dacpal_convert.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <initializer_list>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/apply_command.h"
#include "convert/make_palette_command.h"
#include "convert/make_tables.h"
#include "convert/remap_command.h"
#include "convert/surgery_command.h"
#include "convert/converter_messages.h"
#include "convert/distinct_files.h"
#include "dacpal_version.h"
#include "formats/palette_formats.h"
#include "formats/palette_reading.h"
#include "formats/palette_sets.h"
#include "storage/file_reader.h"

namespace {

constexpr const char* VERSION = "dacpal-convert " DACPAL_VERSION;
constexpr size_t DUPLICATES_SHOWN = 16;

// The options with a meaning of their own, as the command line gives them
// (getopt_long's value for one is FIRST_OPTION + its id).
// SURGERY stands for any of the surgeries, which come after the ids.
enum OptionId {
    FROM, TO, SCALE, INFO, INDEX, APPLY, IN_PLACE, REMAP, DITHER, MAKE, EXCLUDE, SURGERY, PICTURE, MAKE_PALETTE, KEEP,
    LIGHT, MATCH, OPTION_COUNT
};
constexpr int FIRST_OPTION = 256;

const char* const USAGE =
    "Usage: dacpal-convert [--from FORMAT] [--index N] [--to FORMAT] [--scale RULE] INPUT OUTPUT\n"
    "       dacpal-convert [--from FORMAT] [--index N] --info FILE...\n"
    "       dacpal-convert [--from FORMAT] [--index N] [--scale RULE] [--in-place] --apply PALETTE PICTURE OUTPUT\n"
    "       dacpal-convert [--from FORMAT] [--index N] --make TABLE [--light RULE] [--match RULE]\n"
    "                      [--exclude LOW-HIGH]... PALETTE OUTPUT\n"
    "       dacpal-convert [--from FORMAT] [--index N] [--scale RULE] [--in-place] [--exclude LOW-HIGH]...\n"
    "                      [--dither KIND] [--info] --remap PALETTE PICTURE OUTPUT\n"
    "       dacpal-convert [--from FORMAT] [--index N] [--to FORMAT] [--scale RULE] [--info]\n"
    "                      --swap A:B | --move A:B | --sort lightness|hue[:LOW-HIGH] | --reverse LOW-HIGH |\n"
    "                      --merge-duplicates | --drop-unused  PALETTE OUTPUT [--picture PICTURE OUT]...\n"
    "       dacpal-convert [--from FORMAT] [--index N] [--to FORMAT] --make-palette [N] [--keep PALETTE:LOW-HIGH]...\n"
    "                      [--exclude LOW-HIGH]... [--remap DIR [--dither KIND]] [--info] PICTURE... OUTPUT\n"    "Converts a 256-colour VGA palette between dacpal's text format and other\n"
    "programs' palette files, describes palette files, makes a game engine's\n"
    "lookup tables from a palette, writes a picture with a palette's colours,\n"
    "remaps a picture's colours to a palette, reorders a palette with its pictures,\n"
    "or makes a palette from pictures.\n"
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
    "  --make TABLE   write OUTPUT as the table TABLE of the palette in PALETTE, by\n"
    "                 its engine's own rule: colormap[:toward=RRGGBB] (Doom; toward\n"
    "                 a fog colour), tranmap[:PERCENT] (Boom, the foreground's\n"
    "                 share, default 66), build-shades[:N][:toward=RRGGBB] (Build's\n"
    "                 PALETTE.DAT, default 32 shades), quake-colormap[:FULLBRIGHTS]\n"
    "                 (colormap.lmp, default 32)\n"
    "  --light RULE   with --make: stored (the default: the file's own values, as\n"
    "                 the engines do) or linear (darken and mix in linear light)\n"
    "  --match RULE   with --make: rgb (the default: nearest by squared RGB, as the\n"
    "                 engines do) or oklab (nearest in OKLab)\n"
    "  --make-palette [N]  write OUTPUT as the palette of N entries (2..256, default\n"
    "                 256) of 6-bit colours that best fits all the PICTUREs together,\n"
    "                 by pixel count; entries from N on are black; with --remap DIR,\n"
    "                 each picture remapped to it is written into DIR under its own\n"
    "                 name; with --info, each picture's mean and largest distance\n"
    "  --keep PALETTE:LOW-HIGH  with --make-palette: entries LOW..HIGH (or N alone)\n"
    "                 copied from PALETTE as they are, the others fitted around\n"
    "                 them; may be given more than once\n"
    "  --exclude LOW-HIGH  with --make or --remap: never map colours to entries\n"
    "                 LOW..HIGH (or to entry N alone); with --make-palette, leave\n"
    "                 them black and unused; may be given more than once\n"
    "  --swap A:B     swap entries A and B; --move A:B moves A to B's place, the\n"
    "                 entries between shifting by one\n"
    "  --sort KEY[:LOW-HIGH]  sort the entries (all, or LOW..HIGH) by lightness or hue\n"
    "  --reverse LOW-HIGH  reverse the order of entries LOW..HIGH\n"
    "  --merge-duplicates  send each repeated colour to its first entry; the others\n"
    "                 are left unused\n"
    "  --drop-unused  move the entries no --picture uses to the palette's end\n"
    "  --picture PICTURE OUT  with a surgery: write PICTURE (indexed; or a Doom WAD,\n"
    "                 every patch, sprite, flat, PLAYPAL, COLORMAP and TRANMAP of it)\n"
    "                 to OUT remapped, so it looks as before; with --info, the map\n"
    "                 and the entries each picture uses\n"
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
    std::bitset<OPTION_COUNT> given;  // by OptionId
    TableRequest table;
    Dither dither = Dither::NONE;
    PaletteFormat from = PaletteFormat::DACPAL, to = PaletteFormat::DACPAL;
    ScaleRule scale = ScaleRule::ROUND;
    int index = 0;  // --index: which palette of a file that holds several
    SurgeryRequest surgery;
    MakePaletteRequest palette;          // --make-palette's own
    const char* remapOperand = nullptr;  // the operand after --remap: --make-palette's DIR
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
    if (options.given[FROM]) startPaletteReadingAs(reading, reader.size, options.from);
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
    if (!options.given[FROM] && reader.size == SCREEN_BYTES_13H) {
        // No palette format says why a screen dump is none of them.
        const std::string screen = rawScreenWithoutPalette(path);
        if (!screen.empty()) {
            complain(path, screen);
            return EXIT_BAD_FILE;
        }
    }
    if (result.classicError != ERR_NONE && !options.given[FROM])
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
    if (palette.format == PaletteFormat::VGA && !options.given[FROM])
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
        if (!options.given[FROM] && showTableInfo(file)) continue;
        PaletteData palette;
        std::vector<uint8_t> bytes;
        if (const int failed = readPaletteFile(file, options, palette, &bytes)) {
            // Not a palette, still 1; a picture without one is said to be so.
            if (failed == EXIT_BAD_FILE && !options.given[FROM]) showPictureWithoutPalette(file);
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

// OUTPUT's format, from --to or its extension; 0, or the usage error's status.
int outputFormatFor(const std::string& output, const Options& options, PaletteFormat& outputFormat) {
    if (options.given[TO]) outputFormat = options.to;
    else if (!formatForOutput(output, outputFormat))
        return usageError("cannot tell the output format from the name '" + output + "'; give --to");
    if (isPaletteSet(outputFormat))
        return usageError(std::string("cannot write ") + formatName(outputFormat) +
                          ": a palette inside game data is edited in place, with dacpal --index N FILE");
    if (!isWritable(outputFormat))
        return usageError(std::string("cannot write ") + formatName(outputFormat) + ": images are read for their palette only");
    return 0;
}

// Reads INPUT's palette, with what the converter says of a guessed format.
int readConverterInput(const std::string& input, const Options& options, PaletteData& palette, CommandInput& opened) {
    if (const int failed = readPaletteFile(input, options, palette, nullptr, &opened)) return failed;
    if (!options.given[FROM] && palette.format == PaletteFormat::VGA)
        complain(input, "768 bytes, all 0..63: read as a raw VGA palette (--from act reads it as an ACT palette)");
    else if (!options.given[FROM] && palette.format == PaletteFormat::ACT)
        complain(input, "read as an Adobe ACT palette of 8-bit colours");
    return 0;
}

int writeConverted(PaletteData& palette, const std::string& input, const std::string& output, PaletteFormat outputFormat,
                   const Options& options, const std::vector<CommandInput>& inputs, bool writeBack);

int convert(const std::string& input, const std::string& output, const Options& options) {
    PaletteFormat outputFormat;
    if (const int refused = outputFormatFor(output, options, outputFormat)) return refused;
    std::vector<CommandInput> inputs(1);
    inputs[0].path = input;
    if (const int refused = refuseOutputOverInput(output, inputs)) return refused;
    PaletteData palette;
    if (const int failed = readConverterInput(input, options, palette, inputs[0])) return failed;
    return writeConverted(palette, input, output, outputFormat, options, inputs, true);
}

// PALETTE's entries reordered into OUTPUT, the pictures remapped to follow.
int surgery(const std::string& input, const std::string& output, const Options& options, const SurgeryRequest& request) {
    PaletteFormat outputFormat;
    if (const int refused = outputFormatFor(output, options, outputFormat)) return refused;
    std::vector<CommandInput> files(2);
    files[0].path = input;
    files[0].role = "palette";
    files[1].path = output;
    files[1].role = "palette's output";
    if (const int refused = refuseOutputOverInput(output, {files[0]})) return refused;
    PaletteData palette;
    if (const int failed = readConverterInput(input, options, palette, files[0])) return failed;
    const ScaleRule rule = options.given[SCALE] ? options.scale : palette.scale;
    const bool eightBit = !options.given[SCALE] && isEightBit(palette.format) && palette.entries > 0;
    return runSurgery(request, palette, rule, eightBit, files,
                      [&](const PaletteData& moved, const std::vector<CommandInput>& inputs) {
                          PaletteData written = moved;
                          // Reordered, the file's lines no longer follow its entries: written afresh.
                          return writeConverted(written, input, output, outputFormat, options, inputs, false);
                      });
}

// Writes the palette read from INPUT to OUTPUT: back as it came where
// writeBack allows and the formats agree, else afresh.
int writeConverted(PaletteData& palette, const std::string& input, const std::string& output, PaletteFormat outputFormat,
                   const Options& options, const std::vector<CommandInput>& inputs, bool writeBack) {
    // From one 8-bit format to another the file's own 8-bit values go
    // across as they are, so what was rounded to 6 bits on the way in does
    // not matter; only --scale asks for the 6-bit values to be scaled.
    const bool exact = !options.given[SCALE] && carriesEightBit(palette, outputFormat);
    for (const std::string& warning : palette.warnings)
        if (!exact || !isRoundingWarning(warning)) complain(input, "warning: " + warning);

    std::vector<uint8_t> bytes;
    std::string error;
    // Into the same format with the file's own scale rule, a file with
    // bytes to keep is written back as it came; anything else, afresh.
    bool written;
    if (writeBack && outputFormat == palette.format && !options.given[SCALE] && !palette.original.empty()) {
        written = writePaletteBack(palette, bytes, error);
    } else {
        if (palette.name.empty()) palette.name = std::filesystem::path(input).stem().string();
        written = options.given[SCALE] ? writePalette(palette, outputFormat, options.scale, bytes, error)
                                     : writePaletteEightBit(palette, outputFormat, bytes, error);
    }
    if (!written) {
        complain(output, error);
        return EXIT_BAD_FILE;
    }
    std::string leftOut;
    if (entriesLeftOut(palette, outputFormat, leftOut) > 0) complain(output, "warning: " + leftOut);
    return writeOutput(output, bytes, inputs);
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

const option LONG_OPTIONS[] = {
    {"from", required_argument, nullptr, FIRST_OPTION + FROM},   {"to", required_argument, nullptr, FIRST_OPTION + TO},
    {"scale", required_argument, nullptr, FIRST_OPTION + SCALE}, {"info", no_argument, nullptr, FIRST_OPTION + INFO},
    {"help", no_argument, nullptr, 'h'},                         {"version", no_argument, nullptr, 'V'},
    {"apply", no_argument, nullptr, FIRST_OPTION + APPLY},
    {"in-place", no_argument, nullptr, FIRST_OPTION + IN_PLACE},
    {"make", required_argument, nullptr, FIRST_OPTION + MAKE},
    {"exclude", required_argument, nullptr, FIRST_OPTION + EXCLUDE},
    {"index", required_argument, nullptr, FIRST_OPTION + INDEX}, {"remap", no_argument, nullptr, FIRST_OPTION + REMAP},
    {"dither", required_argument, nullptr, FIRST_OPTION + DITHER},
    {"picture", required_argument, nullptr, FIRST_OPTION + PICTURE},
    {"make-palette", optional_argument, nullptr, FIRST_OPTION + MAKE_PALETTE},
    {"keep", required_argument, nullptr, FIRST_OPTION + KEEP},
    {"light", required_argument, nullptr, FIRST_OPTION + LIGHT},
    {"match", required_argument, nullptr, FIRST_OPTION + MATCH},
    // The surgeries, each its own value after the ids; all of them give SURGERY.
    {"swap", required_argument, nullptr, FIRST_OPTION + OPTION_COUNT},
    {"move", required_argument, nullptr, FIRST_OPTION + OPTION_COUNT + 1},
    {"sort", required_argument, nullptr, FIRST_OPTION + OPTION_COUNT + 2},
    {"reverse", required_argument, nullptr, FIRST_OPTION + OPTION_COUNT + 3},
    {"merge-duplicates", no_argument, nullptr, FIRST_OPTION + OPTION_COUNT + 4},
    {"drop-unused", no_argument, nullptr, FIRST_OPTION + OPTION_COUNT + 5},
    {nullptr, 0, nullptr, 0}};
constexpr int SURGERIES = 6;

std::string optionName(OptionId id) {
    return id == SURGERY ? "a surgery" : optionNamed(FIRST_OPTION + id, LONG_OPTIONS);
}

// What the command line does, in the usage's order.
enum class Mode { CONVERT, INFO, APPLY, MAKE, REMAP, SURGERY, MAKE_PALETTE };

// Each mode, the option that asks for it, and the options it accepts.  An
// option a mode does not accept is either named in the mode's own message
// ("--make takes no --info, --to or --scale"), or said to go with the modes
// that accept it ("--dither goes with --remap"), which is said first: of
// several misplaced options, one error names one.  The rows are in the order
// the modes are chosen: the first whose option is given, else CONVERT.
struct ModeRule {
    Mode mode;
    OptionId asks;  // CONVERT: none, asked for by INPUT OUTPUT alone
    std::bitset<OPTION_COUNT> accepts;
    std::vector<OptionId> takesNo;  // the mode's own message, in its order
};

std::bitset<OPTION_COUNT> optionSet(std::initializer_list<OptionId> ids) {
    std::bitset<OPTION_COUNT> set;
    for (const OptionId id : ids) set.set(id);
    return set;
}

const std::vector<ModeRule>& modeRules() {
    static const std::vector<ModeRule> RULES = {
        {Mode::SURGERY, SURGERY, optionSet({SURGERY, PICTURE, FROM, INDEX, TO, SCALE, INFO}),
         {APPLY, REMAP, MAKE, EXCLUDE, DITHER, IN_PLACE, MAKE_PALETTE}},
        {Mode::MAKE_PALETTE, MAKE_PALETTE, optionSet({MAKE_PALETTE, KEEP, FROM, INDEX, TO, EXCLUDE, REMAP, DITHER, INFO}),
         {APPLY, MAKE, IN_PLACE, SCALE, SURGERY}},
        {Mode::REMAP, REMAP, optionSet({REMAP, FROM, INDEX, SCALE, IN_PLACE, EXCLUDE, DITHER, INFO}), {APPLY, TO, MAKE}},
        {Mode::APPLY, APPLY, optionSet({APPLY, FROM, INDEX, SCALE, IN_PLACE}), {INFO, TO, MAKE, EXCLUDE}},
        {Mode::MAKE, MAKE, optionSet({MAKE, FROM, INDEX, EXCLUDE, LIGHT, MATCH}), {INFO, TO, SCALE}},
        {Mode::INFO, INFO, optionSet({INFO, FROM, INDEX}), {TO, SCALE}},
        {Mode::CONVERT, OPTION_COUNT, optionSet({FROM, INDEX, TO, SCALE}), {}},
    };
    return RULES;
}

const ModeRule& chosenMode(const std::bitset<OPTION_COUNT>& given) {
    for (const ModeRule& rule : modeRules())
        if (rule.mode == Mode::CONVERT || given[rule.asks]) return rule;
    return modeRules().back();
}

// "A, B or C"
std::string optionList(const std::vector<OptionId>& ids) {
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i)
        text += (i == 0 ? "" : i + 1 == ids.size() ? " or " : ", ") + optionName(ids[i]);
    return text;
}

// The usage error for an option given that the mode does not take; empty
// when there is none.
std::string misplacedOption(const ModeRule& rule, const std::bitset<OPTION_COUNT>& given) {
    const auto named = [&](int id) {
        return std::find(rule.takesNo.begin(), rule.takesNo.end(), id) != rule.takesNo.end();
    };
    for (int id = 0; id < OPTION_COUNT; ++id) {
        if (!given[id] || rule.accepts[id] || named(id)) continue;
        // The modes that take it, in the usage's order.
        std::vector<OptionId> modes;
        for (const Mode mode : {Mode::CONVERT, Mode::INFO, Mode::APPLY, Mode::MAKE, Mode::REMAP, Mode::SURGERY, Mode::MAKE_PALETTE})
            for (const ModeRule& other : modeRules())
                if (other.mode == mode && other.mode != Mode::CONVERT && other.accepts[id]) modes.push_back(other.asks);
        return optionName(static_cast<OptionId>(id)) + " goes with " + optionList(modes);
    }
    for (const OptionId id : rule.takesNo)
        if (given[id]) return optionName(rule.asks) + " takes no " + optionList(rule.takesNo);
    return "";
}

// PALETTE of --apply and --remap (PALETTE PICTURE OUTPUT), read once
// OUTPUT is known to be neither input; 0, or the exit status.
int readPictureCommandPalette(const std::vector<std::string>& files, const Options& options,
                              CommandInput& paletteInput, PaletteData& palette) {
    const auto inputs = pictureCommandInputs(paletteInput, files[1], options.given[IN_PLACE]);
    if (const int same = refuseOutputOverInput(files[2], inputs)) return same;
    return readPaletteFile(files[0], options, palette, nullptr, &paletteInput);
}

int remapCommand(const std::vector<std::string>& files, const Options& options) {
    const std::string refused = refuseApply(files, "--remap");
    if (!refused.empty()) return usageError(refused);
    RemapRequest request;
    std::string error;
    request.candidates = searchCandidates(options.table, &error);
    if (request.candidates.none()) return usageError(error);
    request.dither = options.dither;
    request.info = options.given[INFO];
    CommandInput paletteInput = paletteCommandInput(files[0]);
    PaletteData palette;
    if (const int failed = readPictureCommandPalette(files, options, paletteInput, palette)) return failed;
    return remapPicture(files[1], files[2], palette, options.given[SCALE] ? options.scale : palette.scale,
                        paletteInput, options.given[IN_PLACE], request);
}

int applyCommand(const std::vector<std::string>& files, const Options& options) {
    const std::string refused = refuseApply(files);
    if (!refused.empty()) return usageError(refused);
    CommandInput paletteInput = paletteCommandInput(files[0]);
    PaletteData palette;
    if (const int failed = readPictureCommandPalette(files, options, paletteInput, palette)) return failed;
    return applyPalette(files[1], files[2], palette, options.given[SCALE] ? options.scale : palette.scale,
                        paletteInput, options.given[IN_PLACE]);
}

int makeCommand(const std::vector<std::string>& files, const Options& options) {
    int readStatus = 0;  // an --index the palette file lacks is bad usage
    const int made = makeTableFile(options.table, files, options.given[FROM],
                                   [&](CommandInput& input, PaletteData& palette) {
                                       readStatus = readPaletteFile(input.path, options, palette, nullptr, &input);
                                       return readStatus == 0;
                                   });
    return readStatus == EXIT_USAGE ? EXIT_USAGE : made;
}

// --make-palette PICTURE... OUTPUT, with --remap's operand as its DIR.
int makePaletteCommand(char** first, char** last, Options& options) {
    const bool remap = options.given[REMAP];
    if (options.given[DITHER] && !remap) return usageError("--dither goes with --remap");
    std::vector<std::string> files;
    for (char** operand = first; operand != last; ++operand)
        if (!(remap && *operand == options.remapOperand)) files.emplace_back(*operand);
    MakePaletteRequest& request = options.palette;
    if (remap) {
        if (!options.remapOperand || std::find(first, last, options.remapOperand) == last)
            return usageError("--make-palette's --remap needs DIR");
        request.remap = true;
        request.remapDirectory = options.remapOperand;
    }
    request.excluded = options.table.excluded;
    request.dither = options.dither;
    request.info = options.given[INFO];
    if (files.empty()) return usageError("--make-palette needs at least one PICTURE and OUTPUT");
    PaletteFormat outputFormat;
    if (options.given[TO]) outputFormat = options.to;
    else if (!formatForOutput(files.back(), outputFormat))
        return usageError("cannot tell the output format from the name '" + files.back() + "'; give --to");
    if (isPaletteSet(outputFormat) || !isWritable(outputFormat))
        return usageError(std::string("cannot write ") + formatName(outputFormat) + " as the palette made");
    return makePaletteFiles(files, outputFormat, request, [&](CommandInput& input, PaletteData& palette) {
        return readPaletteFile(input.path, options, palette, nullptr, &input);
    });
}

int surgeryCommand(const std::vector<std::string>& files, const Options& options) {
    SurgeryRequest request = options.surgery;
    const size_t pictures = request.pictures.size();
    if (files.size() != 2 + pictures)
        return usageError("a surgery needs PALETTE and OUTPUT, then an OUT after each --picture PICTURE");
    for (size_t i = 0; i < pictures; ++i) request.pictures[i].second = files[2 + i];
    request.info = options.given[INFO];
    return surgery(files[0], files[1], options, request);
}

// Reads the options into options; -1 to go on, else the exit status.
int readOptions(int argc, char** argv, Options& options) {
    opterr = 0;  // the messages below name the program the same way whatever argv[0] is
    optind = 0;  // from the start, however often it runs in one process
    for (;;) {
        const int option = getopt_long(argc, argv, ":hV", LONG_OPTIONS, nullptr);
        if (option == -1) return -1;
        if (option >= FIRST_OPTION + OPTION_COUNT && option < FIRST_OPTION + OPTION_COUNT + SURGERIES) {
            if (options.given[SURGERY])
                return usageError("one surgery at a time: --swap, --move, --sort, --reverse, --merge-duplicates or "
                                  "--drop-unused");
            options.given.set(SURGERY);
            std::string error;
            if (!parseSurgery(optionNamed(option, LONG_OPTIONS).substr(2), optarg, options.surgery, error))
                return usageError(error);
            continue;
        }
        if (option >= FIRST_OPTION && option < FIRST_OPTION + OPTION_COUNT) options.given.set(option - FIRST_OPTION);
        switch (option) {
        case FIRST_OPTION + FROM:
            if (!parseFormatName(optarg, options.from))
                return usageError(std::string("unknown format '") + optarg + "' (" + formatNames(false) + ")");
            break;
        case FIRST_OPTION + TO:
            if (!parseFormatName(optarg, options.to))
                return usageError(std::string("unknown format '") + optarg + "' (" + formatNames(true) + ")");
            break;
        case FIRST_OPTION + SCALE:
            if (!parseScaleRuleName(optarg, options.scale))
                return usageError(std::string("unknown scale rule '") + optarg + "' (round, replicate, times4)");
            break;
        case FIRST_OPTION + INDEX:
            if (!parsePaletteIndex(optarg, options.index))
                return usageError(std::string("--index takes a palette number, 0 or more, not '") + optarg + "'");
            break;
        case FIRST_OPTION + DITHER:
            if (!parseDitherName(optarg, options.dither))
                return usageError(std::string("unknown dither '") + optarg + "' (none, ordered, floyd-steinberg)");
            break;
        case FIRST_OPTION + MAKE: {
            std::string error;
            if (!parseTableKind(optarg, options.table, error)) return usageError(error);
            break;
        }
        case FIRST_OPTION + EXCLUDE: {
            std::string error;
            if (!parseExclusion(optarg, options.table, error)) return usageError(error);
            break;
        }
        case FIRST_OPTION + PICTURE: options.surgery.pictures.push_back({optarg, ""}); break;
        case FIRST_OPTION + MAKE_PALETTE: {
            // N given apart from the option is the operand right after it, when that is all
            // digits (a picture named 2x.png is a picture).
            const char* size = optarg;
            if (!size && optind < argc && *argv[optind] &&
                std::strspn(argv[optind], "0123456789") == std::strlen(argv[optind]))
                size = argv[optind++];
            std::string error;
            if (size && !parsePaletteSize(size, options.palette.entries, error)) return usageError(error);
            break;
        }
        case FIRST_OPTION + LIGHT:
            if (!parseTableLight(optarg, options.table.rule.light))
                return usageError(std::string("unknown light rule '") + optarg + "' (stored, linear)");
            break;
        case FIRST_OPTION + MATCH:
            if (!parseTableMatch(optarg, options.table.rule.match))
                return usageError(std::string("unknown match rule '") + optarg + "' (rgb, oklab)");
            break;
        case FIRST_OPTION + KEEP: {
            KeptRange range;
            std::string error;
            if (!parseKeptRange(optarg, range, error)) return usageError(error);
            options.palette.kept.push_back(range);
            break;
        }
        case FIRST_OPTION + REMAP:
            if (optind < argc) options.remapOperand = argv[optind];  // found again however getopt orders them
            break;
        case FIRST_OPTION + INFO:
        case FIRST_OPTION + APPLY:
        case FIRST_OPTION + IN_PLACE: break;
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
}

}  // namespace

int runConverter(int argc, char** argv) {
    Options options;
    if (const int status = readOptions(argc, argv, options); status >= 0) return status;
    const std::vector<std::string> files(argv + optind, argv + argc);
    const ModeRule& rule = chosenMode(options.given);
    if (const std::string misplaced = misplacedOption(rule, options.given); !misplaced.empty())
        return usageError(misplaced);
    switch (rule.mode) {
    case Mode::REMAP: return remapCommand(files, options);
    case Mode::APPLY: return applyCommand(files, options);
    case Mode::MAKE: return makeCommand(files, options);
    case Mode::SURGERY: return surgeryCommand(files, options);
    case Mode::MAKE_PALETTE: return makePaletteCommand(argv + optind, argv + argc, options);
    case Mode::INFO:
        if (files.empty()) return usageError("--info needs at least one file");
        return showInfo(files, options);
    case Mode::CONVERT: break;
    }
    if (files.size() != 2) return usageError("expected INPUT and OUTPUT");
    return convert(files[0], files[1], options);
}
