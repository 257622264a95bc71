#include "pictureview/picture_viewport.h"

#include <algorithm>
#include <cstdint>

namespace {

void clampAxis(int& origin, int window, int shown) {
    if (shown <= window) origin = (window - shown) / 2;
    else origin = std::clamp(origin, window - shown, 0);
}

}  // namespace

void clampViewport(PictureViewport& v, int pictureW, int pictureH) {
    clampAxis(v.originX, v.windowW, pictureW * v.zoom);
    clampAxis(v.originY, v.windowH, pictureH * v.zoom);
}

void resizeViewport(PictureViewport& v, int windowW, int windowH, int pictureW, int pictureH) {
    // The centre stays where it was.
    v.originX += (windowW - v.windowW) / 2;
    v.originY += (windowH - v.windowH) / 2;
    v.windowW = windowW;
    v.windowH = windowH;
    clampViewport(v, pictureW, pictureH);
}

void zoomViewport(PictureViewport& v, int steps, int wx, int wy, int pictureW, int pictureH) {
    const int zoom = std::clamp(v.zoom + steps, 1, MAX_PICTURE_ZOOM);
    if (zoom == v.zoom) return;
    // The picture point under the pointer, in 1/zoom pixels, stays under it.
    const int64_t px = int64_t{wx - v.originX}, py = int64_t{wy - v.originY};
    v.originX = wx - static_cast<int>(px * zoom / v.zoom);
    v.originY = wy - static_cast<int>(py * zoom / v.zoom);
    v.zoom = zoom;
    clampViewport(v, pictureW, pictureH);
}

void panViewport(PictureViewport& v, int dx, int dy, int pictureW, int pictureH) {
    v.originX += dx;
    v.originY += dy;
    clampViewport(v, pictureW, pictureH);
}

bool viewportPixel(const PictureViewport& v, int wx, int wy, int pictureW, int pictureH, int& x, int& y) {
    const int rx = wx - v.originX, ry = wy - v.originY;
    if (rx < 0 || ry < 0) return false;
    x = rx / v.zoom;
    y = ry / v.zoom;
    return x < pictureW && y < pictureH;
}

bool viewportArea(const PictureViewport& v, int x0, int y0, int x1, int y1, int pictureW, int pictureH,
                  PixelArea& area) {
    // Window pixels left of or above the picture are negative here: they
    // round towards the picture's first pixel, and are clamped to it.
    const auto first = [&](int w, int origin) { return std::max(0, (w - origin) / v.zoom); };
    const auto last = [&](int w, int origin, int size) {
        const int r = w - 1 - origin;
        return r < 0 ? -1 : std::min(size - 1, r / v.zoom);
    };
    area = PixelArea{first(x0, v.originX), first(y0, v.originY), last(x1, v.originX, pictureW),
                       last(y1, v.originY, pictureH)};
    return area.x0 <= area.x1 && area.y0 <= area.y1;
}

void viewportWindowArea(const PictureViewport& v, const PixelArea& area, int& x0, int& y0, int& x1, int& y1) {
    x0 = std::clamp(v.originX + area.x0 * v.zoom, 0, v.windowW);
    y0 = std::clamp(v.originY + area.y0 * v.zoom, 0, v.windowH);
    x1 = std::clamp(v.originX + (area.x1 + 1) * v.zoom, x0, v.windowW);
    y1 = std::clamp(v.originY + (area.y1 + 1) * v.zoom, y0, v.windowH);
}

