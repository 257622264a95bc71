#include "textfiles/dos_names.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "platform/host_files.h"
#include "storage/file_errors.h"
#include "platform/cp437.h"

namespace {

constexpr size_t MAX_RESOLVED_LENGTH = 129;
// In a directory larger than this (some 3,000 names), names with at most
// MAX_SPELLED_LETTERS letters are matched in other cases by trying each
// spelling (1,024 at the most) rather than by reading the directory.
constexpr off_t SMALL_DIRECTORY_BYTES = 64 * 1024;
constexpr size_t MAX_SPELLED_LETTERS = 10;

bool refusedCharacter(unsigned char c) {
    return c < 0x20 || std::strchr("*?\"+,:;<=>[]|", c) != nullptr;
}

bool isDeviceName(const std::string& name) {
    static const char* const DEVICES[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};
    if (name.size() < 5 || name[4] != ':') return false;
    for (const char* device : DEVICES)
        if (strncasecmp(name.c_str(), device, 4) == 0) return true;
    return false;
}

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

RuntimeErrorCode directoryError(const std::string& path) {
    struct stat info;
    if (hostStat(path.c_str(), &info) != 0) return fileError(FileStep::STAT, errno);
    return S_ISDIR(info.st_mode) ? ERR_NONE : ERR_PATH_NOT_FOUND;
}

std::string joinName(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string folded(const std::string& cp437) {
    std::string f = cp437;
    for (char& c : f)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return f;
}

// One reading of a directory: its names by their code page 437 form
// ignoring case (the first one read for each), valid while the directory is
// unchanged.  A listing made within a second of the directory's last change
// is not trusted later: a name added in the same clock tick would not show.
struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{}, changed{}, listed{};
    std::unordered_map<std::string, std::string> byFoldedName;
};
std::unordered_map<std::string, Listing> listings;
constexpr size_t MAX_LISTINGS = 8;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Null when the directory (whose state is info) cannot be read; error set
// when it is not there.
const Listing* listingOf(const std::string& dir, const struct stat& info, bool fresh, RuntimeErrorCode& error) {
    auto it = listings.find(dir);
    if (!fresh && it != listings.end()) {
        const Listing& l = it->second;
        if (l.device == info.st_dev && l.inode == info.st_ino && sameTime(l.modified, info.st_mtim) &&
            sameTime(l.changed, info.st_ctim) && l.listed.tv_sec > info.st_mtim.tv_sec + 1)
            return &l;
    }
    std::vector<std::string> names;
    if (!hostListDirectory(dir.c_str(), names)) {
        if (errno == ENOENT || errno == ENOTDIR) error = ERR_PATH_NOT_FOUND;
        return nullptr;
    }
    if (listings.size() >= MAX_LISTINGS && listings.find(dir) == listings.end()) listings.clear();
    Listing& l = listings[dir];
    l = Listing{};
    l.device = info.st_dev;
    l.inode = info.st_ino;
    l.modified = info.st_mtim;
    l.changed = info.st_ctim;
    clock_gettime(CLOCK_REALTIME, &l.listed);
    std::string cp437;
    for (std::string& name : names)
        if (cp437FromUtf8(name, cp437)) l.byFoldedName.emplace(folded(cp437), std::move(name));
    return &l;
}

// The host name in dir for a code page 437 name: the exact name when it
// exists, else one equal to it ignoring case; "" when there is none.  A
// failure other than the name being absent is an error.
std::string findEntry(const std::string& dir, const std::string& name, RuntimeErrorCode& error) {
    error = ERR_NONE;
    const std::string exact = utf8FromCp437(name);
    struct stat info;
    if (hostLstat(joinName(dir, exact).c_str(), &info) == 0) return exact;
    if (errno != ENOENT) {
        error = fileError(FileStep::STAT, errno);
        return {};
    }
    // In a large directory a short name's other spellings are fewer than
    // its names: asking for them one by one costs the same among 100,000
    // names as among ten.  A small directory is read (once while unchanged).
    if (hostStatDirectory(dir.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) error = ERR_PATH_NOT_FOUND;
        return {};
    }
    std::vector<size_t> letters;
    for (size_t i = 0; i < exact.size(); ++i)
        if (std::isalpha(static_cast<unsigned char>(exact[i]))) letters.push_back(i);
    if (info.st_size > SMALL_DIRECTORY_BYTES && letters.size() <= MAX_SPELLED_LETTERS) {
        for (uint32_t mask = 1; mask < (1u << letters.size()); ++mask) {
            std::string spelling = exact;
            for (size_t bit = 0; bit < letters.size(); ++bit) {
                char& c = spelling[letters[bit]];
                if (mask & (1u << bit))
                    c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
            }
            if (hostLstat(joinName(dir, spelling).c_str(), &info) == 0) return spelling;
            if (errno != ENOENT) {
                error = fileError(FileStep::STAT, errno);
                return {};
            }
        }
        return {};
    }
    const struct stat directory = info;
    for (const bool fresh : {false, true}) {
        const Listing* listing = listingOf(dir, directory, fresh, error);
        if (!listing) return {};
        const auto found = listing->byFoldedName.find(folded(name));
        if (found == listing->byFoldedName.end()) return {};
        // A cached name is checked before it is believed.
        if (hostLstat(joinName(dir, found->second).c_str(), &info) == 0) return found->second;
    }
    return {};
}

std::string joinHost(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    return path.empty() ? "/" : path;
}


}  // namespace

std::string normalizeComponent(const std::string& component, RuntimeErrorCode& error) {
    error = ERR_NONE;
    if (component.empty() || component[0] == '.') {
        error = ERR_BAD_FILE_NAME;
        return {};
    }
    std::string name, extension;
    bool inExtension = false;
    for (unsigned char c : component) {
        if (refusedCharacter(c)) {
            error = ERR_BAD_FILE_NAME;
            return {};
        }
        if (c == '.') {
            if (inExtension) {  // a second dot, or a dot after the 8-character split
                error = ERR_BAD_FILE_NAME;
                return {};
            }
            inExtension = true;
        } else if (!inExtension && name.size() == 8) {
            inExtension = true;  // the 9th character starts the extension
            extension += static_cast<char>(c);
        } else if (inExtension) {
            if (extension.size() < 3) extension += static_cast<char>(c);
        } else {
            name += static_cast<char>(c);
        }
    }
    return extension.empty() ? name : name + "." + extension;
}

void resetDosNameCache() { listings.clear(); }

std::string hostWorkingDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

ResolvedName resolveDosName(const std::string& typed, const std::string& cwd) {
    ResolvedName result;
    auto fail = [&](RuntimeErrorCode code) {
        result.error = code;
        return result;
    };
    if (typed.empty()) return fail(ERR_BAD_FILE_NAME_OR_NUMBER);
    if (isDeviceName(typed)) return fail(ERR_DEVICE_UNAVAILABLE);

    std::string rest = typed;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        if (rest[0] != 'c' && rest[0] != 'C') return fail(ERR_PATH_NOT_FOUND);  // C: is the only drive
        rest.erase(0, 2);
    }
    std::vector<std::string> typedParts = splitPath(rest);
    const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    if (absolute) typedParts.erase(typedParts.begin());

    // Host components reached so far.  The length limit counts only what the
    // name itself spells out beyond the working directory, as if that were C:\.
    std::vector<std::string> host;
    if (!absolute) {
        if (cwd.empty() || cwd[0] != '/') return fail(ERR_DEVICE_UNAVAILABLE);
        host = splitPath(cwd);
        host.erase(host.begin());
        if (!host.empty() && host.back().empty()) host.pop_back();
    }
    size_t base = host.size();
    for (size_t i = 0; i < typedParts.size(); ++i) {
        const std::string& part = typedParts[i];
        const bool last = i + 1 == typedParts.size();
        if (part == ".") {
            if (last) return fail(ERR_BAD_FILE_NAME);
            continue;
        }
        if (part == "..") {
            if (host.empty()) return fail(ERR_BAD_FILE_NAME);  // above the root
            if (last) return fail(ERR_BAD_FILE_NAME);
            host.pop_back();
            base = std::min(base, host.size());
            continue;
        }
        RuntimeErrorCode error;
        const std::string dosName = normalizeComponent(part, error);
        if (error) return fail(error);
        host.push_back(dosName);
    }
    size_t length = 3;  // "C:\"
    for (size_t i = base; i < host.size(); ++i) length += host[i].size() + (i > base ? 1 : 0);
    if (length > MAX_RESOLVED_LENGTH) return fail(ERR_BAD_FILE_NAME);

    // Map onto what exists, directory by directory.
    std::vector<std::string> reached;
    for (size_t i = 0; i < host.size(); ++i) {
        const bool last = i + 1 == host.size();
        const std::string dir = joinHost(reached);
        const bool typedHere = i >= base;  // components taken from cwd are host names already
        RuntimeErrorCode error = ERR_NONE;
        const std::string match = typedHere ? findEntry(dir, host[i], error) : host[i];
        if (error) return fail(error);
        if (!last) {
            // The working directory's own components need no check.
            if (typedHere) {
                if (match.empty()) return fail(ERR_PATH_NOT_FOUND);
                if (RuntimeErrorCode e = directoryError(joinName(dir, match))) return fail(e);
            }
            reached.push_back(match);
        } else {
            result.exists = !match.empty();
            reached.push_back(result.exists ? match : utf8FromCp437(host[i]));
        }
    }
    result.hostPath = joinHost(reached);
    return result;
}
