#pragma once
// A palette that sits among others in a file, or before an engine's tables
// (formats/palette_sets.h: a WAD's PLAYPAL, a PLAYPAL, PALETTE.DAT,
// LOOKUP.DAT).  F5 writes back only its 768 bytes: the file is read again,
// checked to be the one that was loaded (its size and time, its layout and
// the palette's own bytes), the palette written into it, and the whole saved
// as any palette file is, so every other byte stays as it is.
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "errors/runtime_errors.h"
#include "formats/palette_formats.h"

// After a load: the palette read, the whole file's bytes as read, and its
// size and time as it was opened.  typedName is the name typed in the Load
// dialog ("" for a host path), which F5 saves to.  Any other format
// forgets the set.
void notePaletteSetLoaded(const PaletteData& palette, const std::vector<uint8_t>& fileBytes, uint64_t size,
                          timespec modified, const std::string& typedName);
void forgetPaletteSet();
bool paletteSetLoaded();
const std::string& paletteSetTypedName();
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
