#pragma once
// The files F5 writes back, and among them a palette that sits among others
// in a file, or before an engine's tables.
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "errors/runtime_errors.h"
#include "formats/palette_formats.h"
#include "textfiles/file_name.h"

// ---- any file F5 writes back ----
//
// Another program may change the file while the editor has its palette (a
// text editor appends a line, a WAD tool rebuilds the WAD).  F5 then writes
// nothing over it: the file is read again before every save and compared
// with what it was when the palette was read from it: the same file
// (device and inode), size and time to the nanosecond, and the same bytes
// where they were kept; after a save, with the bytes F5 wrote.

struct OpenedFile {
    FileName name;  // the name F5 saves to, as the file was read under it; none when nothing is known
    bool identityKnown = false;  // device, inode, size and time hold
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
    timespec modified{};
    bool bytesKept = false;  // bytes holds the whole file
    std::vector<uint8_t> bytes;
};

constexpr const char* FILE_CHANGED = "changed since it was opened; it is not written over";

// After a save at hostPath: the file as it is now, its bytes not kept.  A
// file that cannot be looked at is taken for changed by the next check.
void noteSavedFile(const std::string& hostPath, OpenedFile& file);

// The file at hostPath read again, whole, into now.  ERR_NONE when it is
// the file opened as it was; ERR_PATH_FILE_ACCESS with why FILE_CHANGED
// when another program changed or replaced it; the reading's error and
// reason when it cannot be read (ERR_FILE_NOT_FOUND when it is gone).
RuntimeErrorCode readUnchangedFile(const std::string& hostPath, const OpenedFile& file, std::vector<uint8_t>& now,
                                   std::string& why);

// ---- a palette among others ----
//
// formats/palette_sets.h: a WAD's PLAYPAL, a PLAYPAL, PALETTE.DAT,
// LOOKUP.DAT.  F5 writes back only its 768 bytes: the file is read again,
// checked to be the one that was loaded (as any file F5 writes back, and
// its layout and the palette's own bytes), the palette written into it, and
// the whole saved as any palette file is, so every other byte stays as it
// is.

// After a load: the palette read, the whole file's bytes as read, and what
// the file was as it was opened (its bytes are not kept again: the
// palette's own are), under the name F5 saves to.  Any other format forgets
// the set.
void notePaletteSetLoaded(const PaletteData& palette, const std::vector<uint8_t>& fileBytes, const OpenedFile& file);
void forgetPaletteSet();
bool paletteSetLoaded();
const FileName& paletteSetName();
// " #3" when the file holds more than one palette, else "".
std::string paletteSetSuffix();

// The file at hostPath read again, with the DAC's palette written over the
// one loaded.  Refused, with a reason in why, when it cannot be read or is
// not the file that was loaded any more; nothing is written either way.
RuntimeErrorCode paletteSetBytes(const std::string& hostPath, std::vector<uint8_t>& bytes, std::string& why);
// Of the last bytes made: how many 8-bit values no scale rule gives stayed
// as they were (kept) and how many an edit wrote anew by the rule (rounded).
void paletteSetFinerComponents(int& kept, int& rounded);
// After those bytes were saved at hostPath: they are the file loaded now.
void notePaletteSetSaved(const std::string& hostPath, const std::vector<uint8_t>& bytes);
