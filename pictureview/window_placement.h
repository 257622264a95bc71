#pragma once
// Where the picture window opens: its size at a whole zoom, and its place
// on the screen beside the main window.  Arithmetic alone, so the window's
// tests reach it without a display.
#include "display/pixel_area.h"

// The largest whole zoom at which a w x h picture fits 80% of a screen, at
// least 1 (and at most MAX_PICTURE_ZOOM, pictureview/picture_viewport.h).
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
