#include "shell/command_line.h"

#include <getopt.h>

#include <cstdio>

#include "dacpal_version.h"

namespace {

constexpr const char* USAGE = "usage: dacpal [FILE]\n";

constexpr const char* HELP =
    "usage: dacpal [FILE]\n"
    "Edit the 256-colour palette of a VGA mode-13h screen.\n"
    "\n"
    "With FILE, open that palette in the editor at once; F5 saves to it.\n"
    "Without, start at the title screen and its menu.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "See dacpal(1) for the keys and the file formats.\n";

}  // namespace

int readCommandLine(int argc, char** argv, ProgramOptions& options) {
    static const option LONG_OPTIONS[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // the usage says it, once
    optind = 0;  // 0, not 1: glibc then forgets a previous scan as well
    for (;;) {
        const int c = getopt_long(argc, argv, "+hV", LONG_OPTIONS, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'h': std::fputs(HELP, stdout); return 0;
        case 'V': std::puts("dacpal " DACPAL_VERSION); return 0;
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
    return -1;
}
