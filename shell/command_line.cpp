#include "shell/command_line.h"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "dacpal_version.h"

namespace {

constexpr const char* USAGE = "usage: dacpal [--index N] [FILE]\n";

constexpr const char* HELP =
    "usage: dacpal [--index N] [FILE]\n"
    "Edit the 256-colour palette of a VGA mode-13h screen.\n"
    "\n"
    "With FILE, open that palette in the editor at once; F5 saves to it.\n"
    "Without, start at the title screen and its menu.\n"
    "\n"
    "  --index N      palette N (from 0, default 0) of a FILE that holds several:\n"
    "                 a Doom WAD's PLAYPAL, a PLAYPAL, a Build LOOKUP.DAT;\n"
    "                 F5 writes back only that palette's bytes\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "See dacpal(1) for the keys and the file formats.\n";

enum { OPT_INDEX = 256 };

// Decimal digits alone, up to what an int holds.
bool parseIndex(const char* text, int& index) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, index);
    return *text >= '0' && *text <= '9' && error == std::errc() && stop == end;
}

}  // namespace

int readCommandLine(int argc, char** argv, ProgramOptions& options) {
    static const option LONG_OPTIONS[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"index", required_argument, nullptr, OPT_INDEX},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // the usage says it, once
    optind = 0;  // 0, not 1: glibc then forgets a previous scan as well
    bool indexGiven = false;
    options.index = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, "+:hV", LONG_OPTIONS, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'h': std::fputs(HELP, stdout); return 0;
        case 'V': std::puts("dacpal " DACPAL_VERSION); return 0;
        case OPT_INDEX:
            if (!parseIndex(optarg, options.index)) {
                std::fprintf(stderr, "dacpal: --index takes a palette number, 0 or more, not '%s'\n%s", optarg, USAGE);
                return 2;
            }
            indexGiven = true;
            break;
        case ':':
            std::fprintf(stderr, "dacpal: %s needs a value\n%s", argv[optind - 1], USAGE);
            return 2;
        default:
            std::fprintf(stderr, "dacpal: unknown option %s\n%s", argv[optind - 1], USAGE);
            return 2;
        }
    }
    if (argc - optind > 1) {
        std::fprintf(stderr, "dacpal: one file at most\n%s", USAGE);
        return 2;
    }
    options.file = optind < argc ? argv[optind] : "";
    if (indexGiven && options.file.empty()) {
        std::fprintf(stderr, "dacpal: --index chooses a palette of a FILE\n%s", USAGE);
        return 2;
    }
    return -1;
}
