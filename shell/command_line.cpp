/*
 * Turns the arguments into a ProgramOptions or into an exit status. readCommandLine lets
 * getopt_long split the options, has parseIndex and readCycleRange check their values, and
 * afterwards checks which options fit together. Its refusals go through commandLineError, which
 * prints to standard error and gives 2; --help and --version print to standard output and give 0.
 * The program is to run only when the result is -1.
 */
#include "shell/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dacpal_version.h"
#include "errors/message_line.h"

namespace {

constexpr const char* USAGE =
    "Usage: dacpal [--index N] [FILE]\n"
    "       dacpal --picture PICTURE [--cycle LOW-HIGH@RATE]... [--cycle-blend] [--index N] [FILE]\n";

constexpr const char* HELP =
    "Usage: dacpal [--index N] [FILE]\n"
    "       dacpal --picture PICTURE [--cycle LOW-HIGH@RATE]... [--cycle-blend] [--index N] [FILE]\n"
    "Edit the 256-colour palette of a VGA mode-13h screen.\n"
    "\n"
    "With FILE, open that palette in the editor at once; F5 saves to it.\n"
    "Without, start at the title screen and its menu.  A picture given as\n"
    "FILE is shown as well, in a second window.\n"
    "\n"
    "      --index N              palette N (from 0, default 0) of a FILE that holds\n"
    "                             several: a Doom WAD's PLAYPAL, a PLAYPAL, a Build\n"
    "                             LOOKUP.DAT; F5 writes back only that palette's bytes\n"
    "      --picture PICTURE      show PICTURE in a second window, coloured by the\n"
    "                             palette as it is edited; without FILE the editor\n"
    "                             opens on PICTURE's palette, saved beside it\n"
    "      --cycle LOW-HIGH@RATE  cycle entries LOW to HIGH at RATE steps a second\n"
    "                             (0.1 to 60; HIGH-LOW turns the other way);\n"
    "                             repeatable, in place of the picture's own cycles\n"
    "      --cycle-blend          blend the colours between cycle steps\n"
    "  -h, --help                 show this help and exit\n"
    "  -V, --version              show the version and exit\n"
    "\n"
    "See dacpal(1) for the keys and the file formats.\n";

// Starts at 256, so that the value differs from the characters getopt_long returns, such as 'h',
// ':' or '?'.
enum { OPT_INDEX = 256 };

// Decimal digits alone, up to what an int holds.
bool parseIndex(const char* text, int& index) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, index);
    // from_chars takes a leading minus, so the first character must be a digit; that also refuses
    // empty text. "12x" stops early, and a number too large for an int sets error.
    return *text >= '0' && *text <= '9' && error == std::errc() && stop == end;
}

}  // namespace

int commandLineError(const std::string& what) {
    std::fprintf(stderr, "dacpal: %s\n%sTry 'dacpal --help'.\n", escapedMessageLine(what).c_str(), USAGE);
    return 2;
}

bool readCycleRange(const std::string& text, CycleRange& range) {
    unsigned first = 0, second = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%3u-%3u@%n", &first, &second, &used) != 2 || used == 0) return false;
    if (!std::isdigit(static_cast<unsigned char>(text[0])) || first > 255 || second > 255) return false;
    const std::string rate = text.substr(static_cast<size_t>(used));
    // strtof itself would accept blanks, a sign, "inf" or "nan" at the start.
    if (rate.empty() || !(std::isdigit(static_cast<unsigned char>(rate[0])) || rate[0] == '.')) return false;
    char* end = nullptr;
    const float steps = std::strtof(rate.c_str(), &end);
    // Written as a negated range so that a NaN would fail too. Text after the number, as in "5x",
    // is refused.
    if (*end != '\0' || !(steps >= 0.1f && steps <= 60.0f)) return false;
    // Digits only between: sscanf's %u would take a sign or spaces.
    for (size_t i = 0; i < static_cast<size_t>(used) - 1; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])) && text[i] != '-') return false;
    // range is written only after the checks have passed, so a refusal leaves it as it was.
    // "47-32@5" gives low 32, high 47 and reverse true.
    range.low = static_cast<uint8_t>(std::min(first, second));
    range.high = static_cast<uint8_t>(std::max(first, second));
    range.reverse = second < first;
    range.stepsPerSecond = steps;
    range.active = true;
    return true;
}

int readCommandLine(int argc, char** argv, ProgramOptions& options) {
    enum { OPT_PICTURE = 1000, OPT_CYCLE, OPT_CYCLE_BLEND };
    static const option LONG_OPTIONS[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"index", required_argument, nullptr, OPT_INDEX},
        {"picture", required_argument, nullptr, OPT_PICTURE},
        {"cycle", required_argument, nullptr, OPT_CYCLE},
        {"cycle-blend", no_argument, nullptr, OPT_CYCLE_BLEND},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // the usage says it, once
    optind = 0;  // 0, not 1: glibc then forgets a previous scan as well
    // Kept apart from options.index, because --index 0 looks the same there as the default.
    bool indexGiven = false;
    // Only index is reset. New cycles are added to those already in options, so callers pass a
    // fresh one.
    options.index = 0;
    for (;;) {
        // The + ends the scan at the first argument that is no option, so options come before
        // FILE: "a.pal --index 1" leaves three arguments, which the check for one file refuses.
        // The : makes a missing value return ':' instead of '?'.
        const int c = getopt_long(argc, argv, "+:hV", LONG_OPTIONS, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'h': std::fputs(HELP, stdout); return 0;
        case 'V': std::puts("dacpal " DACPAL_VERSION); return 0;
        case OPT_INDEX:
            if (!parseIndex(optarg, options.index)) {
                return commandLineError(std::string("--index takes a palette number, 0 or more, not '") + optarg + "'");
            }
            indexGiven = true;
            break;
        case OPT_PICTURE: options.picture = optarg; break;
        case OPT_CYCLE: {
            CycleRange range;
            if (!readCycleRange(optarg, range)) {
                return commandLineError(std::string("--cycle ") + optarg +
                                  ": not LOW-HIGH@RATE (entries 0 to 255, 0.1 to 60 steps a second)");
            }
            options.cycles.push_back(range);
            break;
        }
        case OPT_CYCLE_BLEND: options.cycleBlend = true; break;
        case ':':
            return commandLineError(std::string(argv[optind - 1]) + " needs a value");
        default:
            return commandLineError(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (argc - optind > 1) {
        return commandLineError("one file at most");
    }
    options.file = optind < argc ? argv[optind] : "";
    if (indexGiven && options.file.empty()) {
        return commandLineError("--index chooses a palette of a FILE");
    }
    // Whether a FILE is a picture is known once it is read (runProgram).
    if ((!options.cycles.empty() || options.cycleBlend) && options.picture.empty() && options.file.empty()) {
        return commandLineError(std::string(options.cycles.empty() ? "--cycle-blend" : "--cycle") +
                                " goes with a picture: --picture PICTURE, or a picture as FILE");
    }
    return -1;
}
