#pragma once
// The picture under the palette: a picture's indices coloured through the
// emulated DAC, as a VGA coloured its video memory, with its colour cycles
// (pictureview/colour_cycling.h) played on top.  The hosts show it (a
// second window, or the headless host's buffer); everything here is free of
// any display, so tests reach it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/pixel_area.h"
#include "pictures/picture.h"

// The picture shown from now on, named (its file's last part) in the title.
// cycles replace the picture's own when not empty; blend mixes neighbouring
// steps.  The clock starts at nowMs.
void showPicture(IndexedPicture&& picture, const std::string& name, const std::vector<CycleRange>& cycles,
                 bool blend, uint64_t nowMs);
bool pictureShown();
void closePicture();  // the window closed (or a test's set-up): the picture and its cycles are forgotten

int pictureWidth();
int pictureHeight();
const uint8_t* pictureIndices();
// The indices for palette surgery (pictureview/picture_surgery.h) to
// rewrite in place; pictureIndicesRewritten then brings the tile index
// along and has the next refresh count every entry as changed.
uint8_t* pictureIndicesToRewrite();
void pictureIndicesRewritten();

// The colour of every index (0x00RRGGBB) as last refreshed: the picture is
// drawn straight from its indices through it, with no coloured copy kept.
const uint32_t* pictureTable();
// Every pixel in those colours, row by row (width x height values): the
// picture as shown, for a screenshot and the headless host.
void colourPicture(uint32_t* out);
// The pixels of area in colors into a 32-bit buffer of the picture's size
// (pitch in bytes), at their own places in it.
void colourPictureArea(uint32_t* out, int pitch, const uint32_t colors[256], const PixelArea& area);

// Brings the table to nowMs; returns how many entries' colours changed (all
// 256 on the first refresh), which entryChanged marks.
int refreshPicture(uint64_t nowMs, bool entryChanged[256]);

// Marks the tiles of tile x tile pixels (tile a multiple of PICTURE_TILE,
// aligned to multiples of it) of area that hold a pixel whose entry
// changed (a tile cut by area's edge perhaps only outside it): marks[0] is the tile holding area's top-left pixel,
// a row of marks `across` wide.  It looks only at where each entry is used,
// by tiles of PICTURE_TILE x PICTURE_TILE pixels, kept since the picture
// was shown (one bit an entry a tile: width x height / 2 bytes), so a step
// reads none of the picture's pixels.  False when none is marked.
constexpr int PICTURE_TILE = 8;
bool markChangedTiles(const bool entryChanged[256], const PixelArea& area, int tile, uint8_t* marks, int across);

// "dacpal: NAME (W x H)", and with the pointer over pixel x,y
// "dacpal: NAME (W x H): entry 37 (12,40,63) at 118,52".
std::string pictureTitle();
std::string pictureTitleAt(int x, int y);

// The entry of pixel x,y, which a left click picks; none outside the
// picture or with none shown.  What the pick does is the shell's
// (shell/main_loop.h pickPictureEntry).
std::optional<int> pictureEntryAt(int x, int y);
