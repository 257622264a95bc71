#pragma once
#include <string>

// A palette file.  dacpal's own format: 256 lines "red,green,blue" CR LF,
// one per DAC entry.  Loading also recognises the formats of other tools by
// their content (formats/palette_formats.h); F5 writes a palette back into
// the file it came from, changing only the edited entries, and a palette
// taken from a picture beside the picture, as NAME.pal in dacpal's format.
//
// savePalette writes the DAC to the file (the caller shows that it did);
// when the save fails, it keeps the palette in a rescue file
// (files/palette_rescue.h) before the error ends the program.  loadPalette
// reads a file into whole entries: a classic file 768 numbers in file
// order, exactly as the classic program did.
void savePalette(const std::string& name);
void loadPalette(const std::string& name);

// What the save message's last line says about the last save: how many
// 8-bit values that no scale rule gives were kept and how many rounded
// ("8-bit values: 53 kept, 3 rounded"), or "" (always for a classic file).
const std::string& paletteSaveNote();

// The palette in the DAC kept in the rescue place (files/palette_rescue.h)
// without a save, in dacpal's own format, said on standard error: F5's
// target named name, when the picture saved with it could not be.
void keepUnsavedPalette(const std::string& name);

// The palette named on the command line: a host path taken as it is (no DOS
// name rules).  It becomes F5's target, and paletteFileName its shown form.
// index chooses the palette of a file that holds several (a WAD's PLAYPAL,
// a LOOKUP.DAT), counting from 0; the shown name then ends in " #3", and F5
// writes back only that palette's bytes.  An index the file lacks ends the
// program with Illegal function call and the reason.
void loadPaletteFromHost(const std::string& hostPath, int index = 0);

// A picture without colours of its own (a raw screen): the palette in the
// DAC stays, and F5 saves it beside the picture, as a picture's own palette.
void keepPaletteForPicture(const std::string& hostPath);

// The shown form of a host path: code page 437, at most 27 characters with
// the suffix, so it fits the panel and the save message ("..." and the end
// of a longer one).
std::string shownHostName(const std::string& hostPath, const std::string& suffix = "");

// Forgets where the palette came from: a new classic file (test set-up).
void resetPaletteFile();
