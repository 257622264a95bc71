#pragma once
// Where the picture stands in its window: whole-number zoom, panning, and
// which picture pixels a window pixel shows.  Arithmetic alone, for the
// window and its tests.
#include "display/pixel_area.h"

// The window position of the picture's top-left pixel (negative once
// panned into a picture larger than the window; centred when smaller).
struct PictureViewport {
    int windowW = 0, windowH = 0;
    int zoom = 1;
    int originX = 0, originY = 0;
};
constexpr int MAX_PICTURE_ZOOM = 64;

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
