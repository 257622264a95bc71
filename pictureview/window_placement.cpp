#include "pictureview/window_placement.h"

#include <algorithm>
#include <cstdint>

#include "pictureview/picture_viewport.h"

int startingZoom(int w, int h, int screenW, int screenH) {
    const int64_t roomW = static_cast<int64_t>(screenW) * 8 / 10, roomH = static_cast<int64_t>(screenH) * 8 / 10;
    int zoom = 1;
    while (zoom < MAX_PICTURE_ZOOM && static_cast<int64_t>(w) * (zoom + 1) <= roomW &&
           static_cast<int64_t>(h) * (zoom + 1) <= roomH)
        ++zoom;
    return zoom;
}

namespace {

// The window for a w x h picture at this zoom: its size, at most 80% of the screen.
void windowAtZoom(int w, int h, int zoom, int screenW, int screenH, int& windowW, int& windowH) {
    windowW = std::max(1, static_cast<int>(std::min<int64_t>(int64_t{w} * zoom, int64_t{screenW} * 8 / 10)));
    windowH = std::max(1, static_cast<int>(std::min<int64_t>(int64_t{h} * zoom, int64_t{screenH} * 8 / 10)));
}

}  // namespace

void startingWindowSize(int w, int h, int screenW, int screenH, int& windowW, int& windowH) {
    windowAtZoom(w, h, startingZoom(w, h, screenW, screenH), screenW, screenH, windowW, windowH);
}

void sideBySideSizes(int pictureW, int pictureH, int screenW, int screenH, int& mainW, int& mainH, int& zoom,
                     int& windowW, int& windowH) {
    const int startZoom = startingZoom(pictureW, pictureH, screenW, screenH);
    zoom = startZoom;
    windowAtZoom(pictureW, pictureH, zoom, screenW, screenH, windowW, windowH);
    if (int64_t{mainW} + windowW <= screenW) return;
    // The editor's own scales below its size, largest first, each beside the
    // largest zoom that fits.
    for (int scale = std::min(mainW / 320, mainH / 240); scale >= 1; --scale) {
        const int w = 320 * scale, h = 240 * scale;
        if (w >= mainW && h >= mainH) continue;  // no smaller than it is
        for (int z = startZoom; z >= 1; --z) {
            int ww = 0, wh = 0;
            windowAtZoom(pictureW, pictureH, z, screenW, screenH, ww, wh);
            if (int64_t{w} + ww <= screenW) {
                mainW = w;
                mainH = h;
                zoom = z;
                windowW = ww;
                windowH = wh;
                return;
            }
        }
    }
}

void pictureWindowPlace(const WindowRect& screen, WindowRect& main, int panelX, int& w, int h, int& x, int& y) {
    const int right = screen.x + screen.w;
    const int roomRight = right - (main.x + main.w), roomLeft = main.x - screen.x;
    const bool toRight = roomRight >= roomLeft;
    if (w <= roomRight) {
        x = main.x + main.w;
    } else if (w <= roomLeft) {
        x = main.x - w;
    } else if (main.w + w <= screen.w) {
        main.x = toRight ? right - w - main.w : screen.x + w;
        x = toRight ? main.x + main.w : screen.x;
    } else {
        // The grid is on the main window's left: the picture goes over it.
        main.x = std::max(screen.x, right - main.w);
        x = screen.x;
        w = std::max(1, std::min(w, main.x + panelX - screen.x));
    }
    x = std::max(x, screen.x);
    y = std::max(std::min(main.y, screen.y + screen.h - h), screen.y);
}

