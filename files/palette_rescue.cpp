#include "files/palette_rescue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// The last places, which exist for every user: a directory of the user's
// own, 0700, in $XDG_RUNTIME_DIR, then $TMPDIR, then the system's temporary
// directory (the last two are shared, so the directory is named for the
// user).  Relative and empty variables are ignored.
std::vector<std::string> lastPlaces() {
    std::vector<std::string> places;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') places.push_back(std::string(runtime) + "/dacpal/");
    const std::string own = "dacpal-" + std::to_string(geteuid()) + "/";
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && tmp[0] == '/') places.push_back(std::string(tmp) + "/" + own);
    const std::string system = std::string(P_tmpdir) + "/" + own;
    if (places.empty() || places.back() != system) places.push_back(system);
    return places;
}

// A directory only the user may enter: made 0700 where it is missing; one
// that is there must be a directory itself (not a link to one), the user's,
// and 0700, since in a shared directory anyone may have made it first.
bool privateDirectory(const std::string& path, std::string& why) {
    const std::string bare = path.substr(0, path.size() - 1);
    bool made = false;
    if (hostMakeDirectory(bare.c_str(), 0700) == 0) {
        made = true;
    } else if (errno != EEXIST) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (hostLstat(bare.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        why = "not a directory";
        return false;
    }
    if (info.st_uid != geteuid()) {
        why = "belongs to another user";
        return false;
    }
    if (made && (info.st_mode & 07777) != 0700) {
        // A umask took bits off the directory just made: give them back.
        const int fd = hostOpen(bare.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool fixed = fd >= 0 && hostFchmod(fd, 0700) == 0 && hostFstat(fd, &info) == 0;
        if (fd >= 0) hostClose(fd);
        if (!fixed) info.st_mode = 0;
    }
    if ((info.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        why = std::string("open to others (mode ") + mode + ", not 0700)";
        return false;
    }
    return true;
}

}  // namespace

std::string rescuePalette(const std::optional<std::string>& directory, const std::string& targetName,
                          const std::vector<uint8_t>& bytes, std::string& why) {
    return rescueFile(directory, targetName, bytes, ".pal", why);
}

std::string rescueFile(const std::optional<std::string>& directory, const std::string& targetName,
                       const std::vector<uint8_t>& bytes, const std::string& extension, std::string& why) {
    const std::string stem = stemOf(targetName);
    why.clear();
    // Each place that refused, with why: "PATH: reason; ...".
    const auto refused = [&](const std::string& where, const std::string& reason) {
        why += (why.empty() ? "" : "; ") + where + ": " + reason;
    };
    // Beside the target, the state directory, then the last places.
    std::vector<std::optional<std::string>> places = {directory, stateDirectory()};
    constexpr size_t FIRST_LAST_PLACE = 2;
    for (const std::string& place : lastPlaces()) places.push_back(place);
    for (size_t i = 0; i < places.size(); ++i) {
        if (!places[i]) continue;
        std::string reason;
        if (i == 1 && !makeDirectories(*places[i], reason)) {
            refused(*places[i], reason);
            continue;
        }
        if (i >= FIRST_LAST_PLACE && !privateDirectory(*places[i], reason)) {
            refused(*places[i], reason);
            continue;
        }
        for (int n = 0; n < RESCUE_NAMES; ++n) {
            const std::string path = *places[i] + stem + (n == 0 ? ".rescue" : ".rescue-" + std::to_string(n)) + extension;
            bool taken = false;
            if (createFile(path, bytes, taken, &reason) == ERR_NONE) return path;
            if (!taken || n + 1 == RESCUE_NAMES) {
                refused(path, reason);  // this directory takes no new file
                break;
            }
        }
    }
    return "";
}
