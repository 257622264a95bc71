#pragma once
// dacpal-convert --make: an engine's lookup tables made from a palette file,
// and --info's description of a table file.
#include <functional>
#include <string>
#include <vector>

#include "convert/distinct_files.h"
#include "formats/palette_formats.h"
#include "tables/lookup_tables.h"

// Reads a palette file as the converter reads its input, and tells which
// file it opened (input.opened, input.identity); false after saying why on
// standard error.
using PaletteFileReader = std::function<bool(CommandInput& input, PaletteData& palette)>;

// --make TABLE PALETTE OUTPUT: files holds PALETTE and OUTPUT; formatGiven
// says --from chose PALETTE's format.  Returns the exit status (0, 1 a bad
// file or OUTPUT the same file as PALETTE, 2 bad usage), having said why on
// standard error; OUTPUT is replaced as any conversion's output is, or left
// alone.
int makeTableFile(const TableRequest& request, const std::vector<std::string>& files, bool formatGiven,
                  const PaletteFileReader& readPaletteFile);

// --info on a file that is not a palette but one of the tables: prints
// "FILE: COLORMAP: 34 rows of 256" and gives true.  False, having printed
// nothing, for anything else, a palette included.
bool showTableInfo(const std::string& path);
