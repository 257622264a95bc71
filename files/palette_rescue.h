#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A palette whose save failed, kept where the user can find it, so that a
// full disk or a read-only file loses no edit.  It goes to NAME.rescue.pal
// (NAME: the target's name without its extension) beside the target, or,
// where that directory takes no new file, in $XDG_STATE_HOME/dacpal/
// (~/.local/state/dacpal/ when that is not set; made if missing).  Where
// neither takes it (a read-only home, no $HOME), it goes to the last
// places, which every user has: a directory of the user's own, 0700, made
// if missing and refused if someone else's or open to others, in
// $XDG_RUNTIME_DIR (dacpal/), then $TMPDIR, then the system's temporary
// directory (dacpal-UID/ in both).  It never replaces a file: a taken name
// gives NAME.rescue-1.pal, NAME.rescue-2.pal, ...  It is saved as any
// palette is (storage/file_saver.h).
//
// directory: the target's directory, ending in '/' ("" for the current
// one), or none when the target's name did not lead to one.  Returns the
// path of the file written, or "" with why set when no place took it (each
// place tried and its reason: "PATH: reason; PATH: reason").
std::string rescuePalette(const std::optional<std::string>& directory, const std::string& targetName,
                          const std::vector<uint8_t>& bytes, std::string& why);
// The same for any file, kept as NAME.rescue plus extension (".pcx" for a
// picture whose save failed, so it opens as what it is).
std::string rescueFile(const std::optional<std::string>& directory, const std::string& targetName,
                       const std::vector<uint8_t>& bytes, const std::string& extension, std::string& why);
