#pragma once
// The picture under the palette: a picture's indices coloured through the
// emulated DAC, as a VGA coloured its video memory, with its colour cycles
// played on top.  The hosts show it (a second window, or the headless
// host's buffer); everything here is free of any display, so tests reach it.
//
// Cycling never touches the DAC: it is applied only to the colour table the
// picture is drawn through, so the editor, F5 and F9 see the palette as edited.
#include <cstdint>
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
void closePicture();  // the window closed (or a test's set-up): the picture is forgotten

int pictureWidth();
int pictureHeight();
const uint8_t* pictureIndices();

// The colour of every index (0x00RRGGBB) as last refreshed: the picture is
// drawn straight from its indices through it, with no coloured copy kept.
const uint32_t* pictureTable();
// Every pixel in those colours, row by row (width x height values): the
// picture as shown, for a screenshot and the headless host.
void colourPicture(uint32_t* out);
// The pixels of area in colors into a 32-bit buffer of the picture's size
// (pitch in bytes), at their own places in it.
void colourPictureArea(uint32_t* out, int pitch, const uint32_t colors[256], const PixelArea& area);

// The colour of every index now: the DAC's, with the cycles at nowMs.
void pictureColorTable(uint64_t nowMs, uint32_t colors[256]);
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

// Cycling: whether any range turns (and is not paused), the middle click's
// pause, and how long until the picture's colours next change on their own
// (-1: never, until something else happens).
bool cyclingRuns();
void toggleCyclePause(uint64_t nowMs);
int msUntilNextCycleStep(uint64_t nowMs);
// How many places range number i has turned at nowMs, and, blended, how far
// towards the next (0 <= fraction < 1).
int64_t cycleSteps(size_t range, uint64_t nowMs, float* fraction = nullptr);
const std::vector<CycleRange>& pictureCycles();

// "dacpal: NAME (W x H)", and with the pointer over pixel x,y
// "dacpal: NAME (W x H): entry 37 (12,40,63) at 118,52".
std::string pictureTitle();
std::string pictureTitleAt(int x, int y);

// A left click on pixel x,y: the editor's cursor goes to its entry when the
// editor or the gradient tool waits for a cursor key; false (nothing done)
// otherwise or outside the picture.
bool pickPictureEntry(int x, int y);

// Where the picture stands in its window: whole-number zoom, and the window
// position of the picture's top-left pixel (negative once panned into a
// picture larger than the window; centred when smaller).
struct PictureViewport {
    int windowW = 0, windowH = 0;
    int zoom = 1;
    int originX = 0, originY = 0;
};
constexpr int MAX_PICTURE_ZOOM = 64;

// The largest whole zoom at which a w x h picture fits 80% of a screen, at least 1.
int startingZoom(int w, int h, int screenW, int screenH);
// The window for that zoom: the picture's size, at most 80% of the screen.
void startingWindowSize(int w, int h, int screenW, int screenH, int& windowW, int& windowH);
// The sizes of the two windows, so that both are seen whole side by side
// on a screen screenW wide: the editor as it is (mainW x mainH) and the
// picture's starting window where the two fit; else the editor at the
// largest whole scale (320k x 240k, smaller than it is) that fits beside
// the picture's starting window; else beside the picture zoomed down.
// Where nothing fits, both as they were: the placement then lays the
// picture over the editor's grid, never its panel.
void sideBySideSizes(int pictureW, int pictureH, int screenW, int screenH, int& mainW, int& mainH, int& zoom,
                     int& windowW, int& windowH);
// Where a w x h picture window opens on the screen, and where the main
// window goes to make room for it: right of the main window, or else left,
// where it fits; else beside it once the main window slides over as little
// as will make room; and where the two are wider than the screen, the main
// window against the right edge and the picture against the left, over the
// main window's grid only: its width is cut where the panel begins
// (panelX, in the main window's pixels).  The main window moves only
// sideways, and keeps the keyboard.
void pictureWindowPlace(const WindowRect& screen, WindowRect& main, int panelX, int& w, int h, int& x, int& y);
// Keeps the picture centred where smaller than the window, and the window
// covered where larger, after a resize, zoom or pan.
void clampViewport(PictureViewport& view, int pictureW, int pictureH);
void resizeViewport(PictureViewport& view, int windowW, int windowH, int pictureW, int pictureH);
// Zooms by whole steps (positive: in), the picture pixel under wx,wy staying under it.
void zoomViewport(PictureViewport& view, int steps, int wx, int wy, int pictureW, int pictureH);
void panViewport(PictureViewport& view, int dx, int dy, int pictureW, int pictureH);
// The picture pixel under window pixel wx,wy; false outside the picture.
bool viewportPixel(const PictureViewport& view, int wx, int wy, int pictureW, int pictureH, int& x, int& y);
// The picture pixels that window pixels x0..x1, y0..y1 (half-open) show;
// false when they show none.
bool viewportArea(const PictureViewport& view, int x0, int y0, int x1, int y1, int pictureW, int pictureH,
                  PixelArea& area);

// The window pixels that show area, clipped to the window: x0..x1, y0..y1
// (half-open), empty when area is out of view.
void viewportWindowArea(const PictureViewport& view, const PixelArea& area, int& x0, int& y0, int& x1, int& y1);

// Draws window pixels x0..x1, y0..y1 (half-open) of the picture as view
// zooms and pans it, through colors, into a 32-bit surface (pitch in
// bytes): black where the picture does not reach.
void drawPictureArea(uint32_t* surface, int pitch, const PictureViewport& view, const uint32_t colors[256], int x0,
                     int y0, int x1, int y1);
