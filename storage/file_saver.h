#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/runtime_errors.h"

// Saving a file so that the old one is replaced only by a complete new one.
//
// Where a new file can be made in the target's directory, the bytes go to
// an unnamed file there (a named temporary one where the file system has no
// unnamed files), which is synced and renamed over the target.  Where it
// cannot, or must not (the file has more than one name, or belongs to
// someone the process cannot give a file to), the file is rewritten in
// place after its new size has been reserved, so a full disk refuses before
// any byte of it changes; the whole old file is kept first (in memory, or
// when larger in an unnamed file beside it or in $TMPDIR), so that a later
// failure puts every byte back, whatever the size.  On any failure the old
// file stays as it was and no temporary file is left; the signals that end
// a process wait while a save commits.  A temporary file's name says which
// process made it and for which file, and a save removes those that the
// user's earlier saves left in its directory when killed.  A symbolic link keeps pointing at the file it names, and a
// dangling one gets its target made.  A directory, a FIFO, a device and a
// file that no one may write (which even root keeps, like a DOS read-only
// attribute) are refused.  A replaced file keeps its owner and mode.
//
// Every call returns ERR_NONE or the run-time error the failure gives; why,
// if given, gets a short reason for the user.

// The largest old file an in-place save keeps in memory to put back on a
// failure: a game's WAD with one palette changed, read whole up to 64 MiB,
// needs no backup file.  A larger one is kept in a file.
constexpr size_t IN_PLACE_BACKUP_IN_MEMORY = 64 * 1024 * 1024;

struct SaveTarget {
    std::string path;          // through symbolic links to the name they give
    bool exists = false;
    struct stat info {};       // the existing target as opened
    int handle = -1;           // the existing target, opened for writing
    mode_t permissions = 0;    // of the file to be written
    size_t backupInMemory = IN_PLACE_BACKUP_IN_MEMORY;  // tests lower it to reach the backup file
};

// Finds where a save goes and checks that it may be written there, before
// anything is written: findSaveTarget follows the links, prepareSaveTarget
// checks and opens what it found, openSaveTarget does both.
RuntimeErrorCode findSaveTarget(const std::string& hostPath, SaveTarget& target, std::string* why = nullptr);
RuntimeErrorCode prepareSaveTarget(SaveTarget& target, std::string* why = nullptr);
RuntimeErrorCode openSaveTarget(const std::string& hostPath, SaveTarget& target, std::string* why = nullptr);
// Writes the bytes to the target; the target is closed either way.
RuntimeErrorCode commitSave(SaveTarget& target, const uint8_t* bytes, size_t size, std::string* why = nullptr);
// Gives up a target not committed (nothing has been written).
void abandonSave(SaveTarget& target);

// Both in one: the file at hostPath becomes these bytes, or stays as it was.
RuntimeErrorCode replaceFile(const std::string& hostPath, const std::vector<uint8_t>& bytes,
                             std::string* why = nullptr);

// A new file at hostPath with these bytes, made as a save makes one, that
// never replaces anything: where the name is taken (by a file, a link or
// anything else, now or by the time the file gets its name), nothing is
// made and taken is set.
RuntimeErrorCode createFile(const std::string& hostPath, const std::vector<uint8_t>& bytes, bool& taken,
                            std::string* why = nullptr);
