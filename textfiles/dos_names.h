#pragma once
#include <string>
#include <vector>

#include "errors/runtime_errors.h"

// DOS file names on a Linux host.
//
// A typed name is checked by the DOS rules (8.3 components, one dot,
// refused characters, device names, "." and "..") and then mapped to a host
// path: drive C: is the only drive and is the host's root; a relative name
// starts at the process's working directory; \ and / both separate
// components; components are matched case-insensitively against what exists,
// and a new file gets the name as typed after the 8.3 rules.  Typed names
// are code page 437; the host's names are UTF-8, so a name is translated on
// the way out, and a host name that is not valid UTF-8 or holds characters
// code page 437 lacks never matches.  The exact name is tried first; a
// directory is read (once while it stays unchanged) only to match another
// case.

// The DOS form of one component after the 8.3 rules ("abcdefghij" gives
// "abcdefgh.ij"), or an empty string with error set.
std::string normalizeComponent(const std::string& component, RuntimeErrorCode& error);

struct ResolvedName {
    RuntimeErrorCode error = ERR_NONE;  // 0: resolved
    std::string hostPath;  // the existing file matched, or the file to create
    bool exists = false;
};

// cwd is the host's working directory (absolute), or empty when it cannot be
// had; only relative names need it.
ResolvedName resolveDosName(const std::string& typed, const std::string& cwd);

// Forgets the directories read (test set-up).
void resetDosNameCache();

// The host's working directory, or "" when it cannot be had.
std::string hostWorkingDirectory();
