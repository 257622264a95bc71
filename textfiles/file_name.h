#pragma once
// A file's name as the program was given it, one of two kinds that never
// mix: a DOS name typed into a dialog, which is code page 437 bytes under
// the DOS name rules (textfiles/dos_names.h), or a host path named on the
// command line, taken byte for byte as the shell passed it.  Each kind
// knows how it is shown and how it is opened, so no caller converts one
// as if it were the other.
#include <string>
#include <utility>

#include "errors/runtime_errors.h"

// Where a name leads on the host.
struct HostFile {
    RuntimeErrorCode error = ERR_NONE;  // the DOS rules refused the typed name; path is then ""
    std::string path;                   // what the OS is given
    // Known to be absent: a typed name that matched no file, so path is the
    // file to create.  A host path is never looked at before it is opened.
    bool missing = false;
};

class FileName {
public:
    FileName() = default;  // no name: isNone()
    static FileName ofTypedName(std::string cp437);
    static FileName ofHostPath(std::string path);

    bool isNone() const { return text_.empty(); }
    bool isHostPath() const { return host_; }
    // The bytes as given: code page 437 for a typed name, the host's for a path.
    const std::string& text() const { return text_; }
    // Another name of the same kind (a name beside this one).
    FileName renamed(std::string text) const {
        return host_ ? ofHostPath(std::move(text)) : ofTypedName(std::move(text));
    }

    // The name as the host spells names: a typed name's code page 437
    // characters in UTF-8, a host path's bytes as they are.
    std::string hostSpelling() const;
    // For standard error (the file of a fatal error, a warning): the host's
    // spelling with control characters and bytes that are not UTF-8 escaped
    // as the message line escapes them, so a typed name shows its
    // characters and a host path its own bytes, never one read as the other.
    std::string shown() const;
    // For the editor's panel, in code page 437: a typed name as typed; a
    // host path's characters that code page 437 has ('?' for the rest), at
    // most 27 characters with the suffix ("..." and the end of a longer one).
    std::string inPanel(const std::string& suffix = "") const;

    // Where the OS finds it: a typed name by the DOS rules, from the working
    // directory; a host path as it is.
    HostFile onHost() const;
    // Whether a file already has this name in any case of its letters (as a
    // new file's name must not), after onHost: a typed name matched
    // case-blind already; a host path's directory is listed.
    bool takenInAnyCase(const HostFile& file) const;

    bool operator==(const FileName&) const = default;

private:
    std::string text_;
    bool host_ = false;
};
