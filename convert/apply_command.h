#pragma once
// dacpal-convert's pictures: --apply, a picture's pixels written out with
// another palette's colours, and what --info tells of a picture beyond its
// palette.  Messages go to standard error, named as the converter names them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/distinct_files.h"
#include "formats/palette_formats.h"
#include "pictures/picture.h"

// Why --apply (or `command`, --remap) cannot run on these names (PALETTE
// PICTURE OUTPUT), for a usage error; "" when it can.  OUTPUT must have a
// picture's extension.
std::string refuseApply(const std::vector<std::string>& files, const char* command = "--apply");

// The inputs --apply's or --remap's OUTPUT may not be: the palette, and
// PICTURE unless inPlace.
std::vector<CommandInput> pictureCommandInputs(const CommandInput& palette, const std::string& picture, bool inPlace);

// A picture file's bytes, whole, through the bounded reader (a regular file
// only, no larger than the largest picture), and which file they came
// from.  False with the reason in why.
bool readPictureBytes(const std::string& path, std::vector<uint8_t>& bytes, FileIdentity& identity, std::string& why);

// Makes the picture to write from PICTURE's bytes: 0, or the exit status
// after saying why on standard error.
using PictureMaker = std::function<int(const std::vector<uint8_t>& bytes, IndexedPicture& picture)>;

// Reads PICTURE, has `make` turn it into the picture to write and writes
// that with the palette's colours, 8-bit by `rule`, to OUTPUT, whole or not
// at all.  Just before the write, OUTPUT is refused (1) when it is the
// palette file read (paletteInput) or, without inPlace, the picture read.
int writeMadePicture(const std::string& picture, const std::string& output, const PaletteData& palette,
                     ScaleRule rule, const CommandInput& paletteInput, bool inPlace, const PictureMaker& make);

// Writes PICTURE's pixels with the palette's colours, 8-bit by `rule`, to
// OUTPUT, whole or not at all.  The exit status: 0, or 1 (a file could not
// be read or written, or OUTPUT turned out to be one of the inputs).
int applyPalette(const std::string& picture, const std::string& output, const PaletteData& palette, ScaleRule rule,
                 const CommandInput& paletteInput, bool inPlace);

// The lines --info adds for a file whose palette it has read from a
// picture: the picture's size and bits and its colour cycles, or why the
// file holds no picture dacpal shows (a true-colour PNG with a suggested
// palette, say).
void showPictureInfo(const std::string& path);

// --info's line for a file that is a picture with no palette (a raw
// mode-13h screen dump, a BSAVE without the DAC's values after it): what it
// is and its size, "FILE: screen, raw mode-13h screen dump, 320 x 200, no
// palette".  False, saying nothing, for a file that is no such picture.
bool showPictureWithoutPalette(const std::string& path);

// Why a file read as a palette is none, when it is a raw mode-13h screen
// dump (any 64,000 bytes that are no palette): "a raw mode-13h screen
// dump, 320 x 200: its pixels alone, with no palette to read"; "" for
// anything else.  (A BSAVE without the DAC's values says so when read.)
std::string rawScreenWithoutPalette(const std::string& path);
