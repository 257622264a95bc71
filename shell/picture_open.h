#pragma once
#include <string>
#include <vector>

#include "pictures/picture.h"

// Reads the picture at a host path into the picture view, with these cycles
// in place of its own (none: its own).  A picture that cannot be read ends
// the program with an error naming the file and the fault, as a palette
// that cannot be loaded does.  Returns whether it has a palette of its own.
bool openPictureFromHost(const std::string& hostPath, const std::vector<CycleRange>& cycles, bool blend);

// The same for the editor's FILE, which shows as a picture when it is one:
// a file no picture reader recognises, or one that does not decode, is
// left to the palette loader alone (false).
bool openPictureIfOne(const std::string& hostPath, const std::vector<CycleRange>& cycles, bool blend);
