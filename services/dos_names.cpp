/*
 * Turns a file name typed the DOS way into a path on the host, or into an error code.
 * resolveDosName works in two passes: the first handles text alone, turning the working directory
 * and each typed component into one list of host components; the second walks that list from the
 * root and swaps each typed component for the directory entry that matches it in any case. No
 * state is kept between calls.
 */
#include "services/dos_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

constexpr size_t MAX_RESOLVED_LENGTH = 129;

bool refusedCharacter(unsigned char c) {
    return c < 0x20 || std::strchr("*?\"+,:;<=>[]|", c) != nullptr;
}

// The colon must be the fifth character and what follows it is ignored: "com1:9600" is a device,
// while "COM1" alone goes on as a file name.
bool isDeviceName(const std::string& name) {
    static const char* const DEVICES[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};
    if (name.size() < 5 || name[4] != ':') return false;
    for (const char* device : DEVICES)
        if (strncasecmp(name.c_str(), device, 4) == 0) return true;
    return false;
}

// Empty parts are kept, so there is at least one part, and a doubled separator leaves an empty one
// that normalizeComponent then refuses.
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

// The entry of dir whose name equals name ignoring case, preferring an exact
// match; "" when there is none.
std::string findEntry(const std::string& dir, const std::string& name) {
    // A directory that cannot be opened also gives "", the same as one with no match.
    std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
    if (!handle) return {};
    std::string found;
    while (dirent* entry = readdir(handle.get())) {
        if (std::strcmp(entry->d_name, name.c_str()) == 0) return name;
        if (found.empty() && strcasecmp(entry->d_name, name.c_str()) == 0) found = entry->d_name;
    }
    return found;
}

std::string joinHost(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    return path.empty() ? "/" : path;
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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
        // The dot is tested before the length, so in ABCDEFGH.TXT it starts the extension instead
        // of becoming its first character.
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
        // Drops the empty part left by a trailing slash; a cwd of "/" ends up with no components,
        // which stands for the root.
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
            // The component is dropped as text, without a look at the disk, so NODIR\..\X resolves
            // even when NODIR does not exist.
            host.pop_back();
            // Climbing into the working directory lowers base: from /home/u, ..\X leaves home,
            // moves base from 2 to 1 and puts X at index 1. Without this X would pass for part of
            // the working directory and skip both the length count and the case matching.
            base = std::min(base, host.size());
            continue;
        }
        RuntimeErrorCode error;
        const std::string dosName = normalizeComponent(part, error);
        if (error) return fail(error);
        host.push_back(dosName);
    }
    // DIR\FILE.TXT counts 3 + 3 + 1 + 8 = 15.
    size_t length = 3;  // "C:\"
    for (size_t i = base; i < host.size(); ++i) length += host[i].size() + (i > base ? 1 : 0);
    if (length > MAX_RESOLVED_LENGTH) return fail(ERR_BAD_FILE_NAME);

    // Map onto what exists, directory by directory.
    std::vector<std::string> reached;
    for (size_t i = 0; i < host.size(); ++i) {
        const bool last = i + 1 == host.size();
        const std::string dir = joinHost(reached);
        const bool typedHere = i >= base;  // components taken from cwd are host names already
        const std::string match = typedHere ? findEntry(dir, host[i]) : host[i];
        if (!last) {
            if (match.empty() || !isDirectory(joinHost(reached) + (reached.empty() ? "" : "/") + match))
                return fail(ERR_PATH_NOT_FOUND);
            reached.push_back(match);
        } else {
            // The last component may be missing: the path then ends in the normalised typed name.
            // A directory of that name counts as existing too.
            result.exists = !match.empty();
            reached.push_back(result.exists ? match : host[i]);
        }
    }
    result.hostPath = joinHost(reached);
    return result;
}
