#include "textfiles/file_name.h"

#include <strings.h>
#include <sys/stat.h>

#include <vector>

#include "errors/message_line.h"
#include "platform/cp437.h"
#include "platform/host_files.h"
#include "textfiles/dos_names.h"

namespace {

constexpr size_t PANEL_NAME_LENGTH = 27;

// Whether the directory of path has an entry named as path's last part in
// any case of its ASCII letters (a dangling link counts).  A directory that
// cannot be listed has nothing to compare: only the exact name is looked at.
bool hostNameTakenInAnyCase(const std::string& path) {
    struct stat info;
    if (hostLstat(path.c_str(), &info) == 0) return true;
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> names;
    if (!hostListDirectory(directory.c_str(), names)) return false;
    for (const std::string& entry : names)
        if (strcasecmp(entry.c_str(), last.c_str()) == 0) return true;
    return false;
}

}  // namespace

FileName FileName::ofTypedName(std::string cp437) {
    FileName name;
    name.text_ = std::move(cp437);
    return name;
}

FileName FileName::ofHostPath(std::string path) {
    FileName name;
    name.text_ = std::move(path);
    name.host_ = true;
    return name;
}

std::string FileName::hostSpelling() const { return host_ ? text_ : utf8FromCp437(text_); }

std::string FileName::shown() const { return escapedMessageLine(hostSpelling()); }

std::string FileName::inPanel(const std::string& suffix) const {
    if (!host_) return text_ + suffix;
    std::string shownText;
    for (uint32_t c : decodeUtf8(text_.c_str())) {
        const int code = cp437FromUnicode(c);
        shownText += static_cast<char>(code >= 0 ? code : '?');
    }
    const size_t room = PANEL_NAME_LENGTH - suffix.size();
    if (shownText.size() > room) shownText = "..." + shownText.substr(shownText.size() - (room - 3));
    return shownText + suffix;
}

HostFile FileName::onHost() const {
    if (host_) return {ERR_NONE, text_, false};
    const ResolvedName resolved = resolveDosName(text_, hostWorkingDirectory());
    if (resolved.error) return {resolved.error, "", false};
    return {ERR_NONE, resolved.hostPath, !resolved.exists};
}

bool FileName::takenInAnyCase(const HostFile& file) const {
    return host_ ? hostNameTakenInAnyCase(file.path) : !file.missing;
}
