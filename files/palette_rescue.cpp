#include "files/palette_rescue.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/host_files.h"
#include "storage/file_saver.h"

namespace {

// Names tried in one directory before the next place is tried.
constexpr int RESCUE_NAMES = 1000;

// The name without its extension ("palette" when nothing is left).
std::string stemOf(const std::string& name) {
    const std::string stem = name.substr(0, name.rfind('.'));
    return stem.empty() ? "palette" : stem;
}

// The program's directory under the user's state directory, with '/' at
// the end, or none when neither $XDG_STATE_HOME nor $HOME gives an
// absolute path (relative ones are ignored, as the XDG rules say).
std::optional<std::string> stateDirectory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/dacpal/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/dacpal/";
    return std::nullopt;
}

// Makes the directory and those above it that are missing, private to the
// user as the XDG rules ask.
bool makeDirectories(const std::string& path, std::string& why) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (hostMakeDirectory(part.c_str(), 0700) != 0 && errno != EEXIST) {
            why = std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

std::string rescuePalette(const std::optional<std::string>& directory, const std::string& targetName,
                          const std::vector<uint8_t>& bytes, std::string& why) {
    const std::string stem = stemOf(targetName);
    why.clear();
    // Each place that refused, with why: "PATH: reason; ...".
    const auto refused = [&](const std::string& where, const std::string& reason) {
        why += (why.empty() ? "" : "; ") + where + ": " + reason;
    };
    const std::optional<std::string> places[] = {directory, stateDirectory()};
    for (size_t i = 0; i < std::size(places); ++i) {
        if (!places[i]) continue;
        std::string reason;
        if (i > 0 && !makeDirectories(*places[i], reason)) {
            refused(*places[i], reason);
            continue;
        }
        for (int n = 0; n < RESCUE_NAMES; ++n) {
            const std::string path = *places[i] + stem + (n == 0 ? ".rescue" : ".rescue-" + std::to_string(n)) + ".pal";
            bool taken = false;
            if (createFile(path, bytes, taken, &reason) == ERR_NONE) return path;
            if (!taken || n + 1 == RESCUE_NAMES) {
                refused(path, reason);  // this directory takes no new file
                break;
            }
        }
    }
    if (why.empty()) why = "no state directory ($XDG_STATE_HOME or $HOME)";
    return "";
}
