#pragma once
// The shown picture saved with the palette once palette surgery
// (pictureview/picture_surgery.h) has changed its indices, so a palette on
// disk never disagrees with its picture on disk.
//
// The picture goes back into its own file where pictures/picture_writers
// writes its kind (PCX, BMP, PNG, ILBM), in that kind, with the palette in
// the DAC; a picture of another kind (GIF, a raw screen, a BSAVE) goes to
// NAME-1.png beside it (the first such name no file has), and there from
// then on.  F5 writes the picture first and the palette second; when the
// palette's save fails, the picture is put back as it was (its old bytes,
// kept meanwhile) and the remapped one kept in the rescue place
// (files/palette_rescue.h) beside the palette's.
#include <string>
#include <vector>

#include "pictures/picture.h"

// Where the shown picture came from (a host path), with the colour cycles
// its file holds, which a save moves with their entries.
void notePictureFile(const std::string& hostPath, const std::vector<CycleRange>& cycles);
void forgetPictureFile();  // test set-up

// F5's first half, when the picture's indices changed: writes the picture
// and returns the line the save message shows for it ("" when nothing was
// written).  A failure keeps the remapped picture and the palette in the
// rescue place, says where, and ends with the error, as F5's do.
// paletteName: the palette's F5 name, for its rescue.
std::string savePictureBeforePalette(const std::string& paletteName);
// F5's second half went well: the picture's old bytes are let go.
void pictureSavedWithPalette();
// The palette's save failed after the picture was written: the picture is
// put back (a file this save made is removed) and the remapped one kept in
// the rescue place, said on standard error.  Nothing when no picture waits.
void putPictureBack();

// Ctrl+S in the picture window: the picture alone.  False with why set when
// it was not written (the file is then as it was, the remapped picture
// kept in the rescue place); shownAs gets the name it was written under.
bool savePictureAlone(std::string& shownAs, std::string& why);

// Leaving with the remapped picture unsaved: it goes to the rescue place.
// Returns the path it was kept at, or "" with why set.
std::string rescueUnsavedPicture(std::string& why);
