#include "hosts/sdl/picture_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pictureview/picture_view.h"

namespace {

// A drag shorter than this (in window pixels, each way) is still a click.
constexpr int DRAG_SLOP = 3;

SDL_Window* pictureWindow = nullptr;
SDL_Surface* shadow = nullptr;  // only for a window surface that is not 32-bit
Uint32 pictureWindowId = 0;
bool pictureForce = true;
PictureViewport viewport;
std::string shownTitle;
bool pointerInside = false;
int pointerX = 0, pointerY = 0;
bool leftHeld = false, dragging = false;
int dragX = 0, dragY = 0;  // how far the pointer went since the button went down
std::string problem;

void openPictureWindow(SDL_Window* mainWindow) {
    SDL_Rect screen{0, 0, 1024, 768};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(mainWindow));
    SDL_GetDisplayUsableBounds(display, &screen);
    int w = 0, h = 0;
    startingWindowSize(pictureWidth(), pictureHeight(), screen.w, screen.h, w, h);
    int mainX = 0, mainY = 0, mainW = 0, mainH = 0;
    SDL_GetWindowPosition(mainWindow, &mainX, &mainY);
    SDL_GetWindowSize(mainWindow, &mainW, &mainH);
    // Beside the main window, right or left, where it fits on the screen;
    // where it does not, right of it all the same, at least a strip of it
    // on the screen, so that it never covers the editor.
    int x = mainX + mainW, y = mainY;
    if (x + w > screen.x + screen.w) {
        if (mainX - w >= screen.x) x = mainX - w;
        else x = std::min(x, screen.x + screen.w - 32);
    }
    pictureWindow = SDL_CreateWindow(pictureTitle().c_str(), x, y, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!pictureWindow) {
        SDL_Log("dacpal: cannot open the picture window: %s", SDL_GetError());
        closePicture();
        return;
    }
    pictureWindowId = SDL_GetWindowID(pictureWindow);
    viewport = PictureViewport{};
    viewport.zoom = startingZoom(pictureWidth(), pictureHeight(), screen.w, screen.h);
    resizeViewport(viewport, w, h, pictureWidth(), pictureHeight());
    shownTitle = pictureTitle();
    pictureForce = true;
    // The main window keeps the keyboard: it is the one the user types in.
    SDL_ShowWindow(pictureWindow);
    SDL_SetWindowInputFocus(mainWindow);
}

void closePictureWindow() {
    SDL_FreeSurface(shadow);
    shadow = nullptr;
    SDL_DestroyWindow(pictureWindow);
    pictureWindow = nullptr;
    pictureWindowId = 0;
    closePicture();
}

void updateTitle() {
    std::string title = pictureTitle();
    if (!problem.empty()) title += " - " + problem;
    else if (pointerInside) {
        int x = 0, y = 0;
        if (viewportPixel(viewport, pointerX, pointerY, pictureWidth(), pictureHeight(), x, y))
            title = pictureTitleAt(x, y);
    }
    if (title == shownTitle) return;
    shownTitle = title;
    SDL_SetWindowTitle(pictureWindow, title.c_str());
}

// Draws window pixels x0..x1, y0..y1 (half-open) of the picture as zoomed and
// panned, black where the picture does not reach.
void drawWindowArea(SDL_Surface* target, int x0, int y0, int x1, int y1) {
    const uint32_t* colors = pictureColors();
    const int w = pictureWidth(), h = pictureHeight(), zoom = viewport.zoom;
    uint32_t* previous = nullptr;
    int previousRow = -2;
    for (int wy = y0; wy < y1; ++wy) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) + wy * target->pitch);
        const int ry = wy - viewport.originY;
        const int py = ry < 0 ? -1 : ry / zoom;
        if (py == previousRow && previous) {
            std::memcpy(row + x0, previous + x0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
            continue;
        }
        if (py < 0 || py >= h) {
            std::fill(row + x0, row + x1, 0u);
        } else {
            const uint32_t* src = colors + static_cast<size_t>(py) * w;
            int wx = x0;
            // Left of the picture, then its pixels zoom times each, then right of it.
            for (; wx < x1 && wx < viewport.originX; ++wx) row[wx] = 0;
            const int stop = std::min(x1, viewport.originX + w * zoom);
            if (wx < stop) {
                int px = (wx - viewport.originX) / zoom;
                if (zoom == 1) {
                    std::memcpy(row + wx, src + px, static_cast<size_t>(stop - wx) * sizeof(uint32_t));
                    wx = stop;
                }
                // The first source pixel may be cut by the window's edge.
                int left = viewport.originX + (px + 1) * zoom - wx;
                while (wx < stop) {
                    const uint32_t c = src[px++];
                    const int end = std::min(stop, wx + left);
                    for (; wx < end; ++wx) row[wx] = c;
                    left = zoom;
                }
            }
            for (; wx < x1; ++wx) row[wx] = 0;
        }
        previous = row;
        previousRow = py;
    }
}

}  // namespace

bool isPictureWindow(Uint32 windowId) { return pictureWindow && windowId == pictureWindowId; }

void presentPictureWindow(SDL_Window* mainWindow) {
    if (!pictureShown()) return;
    if (!pictureWindow) {
        openPictureWindow(mainWindow);
        if (!pictureWindow) return;
    }
    PictureArea changed;
    const bool recoloured = refreshPicture(SDL_GetTicks64(), changed);
    updateTitle();
    if (!recoloured && !pictureForce) return;
    SDL_Surface* surface = SDL_GetWindowSurface(pictureWindow);
    if (!surface) return;
    SDL_Surface* target = surface;
    if (surface->format->format != SDL_PIXELFORMAT_RGB888 && surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        if (!shadow || shadow->w != surface->w || shadow->h != surface->h) {
            SDL_FreeSurface(shadow);
            shadow = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
            if (!shadow) return;
            pictureForce = true;
        }
        target = shadow;
    }
    if (target->w != viewport.windowW || target->h != viewport.windowH) {
        resizeViewport(viewport, target->w, target->h, pictureWidth(), pictureHeight());
        pictureForce = true;
    }
    SDL_Rect area{0, 0, target->w, target->h};
    if (!pictureForce) {
        const int zoom = viewport.zoom;
        const int x0 = std::max(0, viewport.originX + changed.x0 * zoom);
        const int y0 = std::max(0, viewport.originY + changed.y0 * zoom);
        const int x1 = std::min(target->w, viewport.originX + (changed.x1 + 1) * zoom);
        const int y1 = std::min(target->h, viewport.originY + (changed.y1 + 1) * zoom);
        if (x1 <= x0 || y1 <= y0) return;  // changed only where the window does not show
        area = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    }
    SDL_LockSurface(target);
    drawWindowArea(target, area.x, area.y, area.x + area.w, area.y + area.h);
    SDL_UnlockSurface(target);
    if (target != surface) SDL_BlitSurface(shadow, &area, surface, &area);
    SDL_UpdateWindowSurfaceRects(pictureWindow, &area, 1);
    pictureForce = false;
}

int pictureWindowWait() {
    if (!pictureShown()) return -1;
    if (!pictureWindow || pictureForce) return 0;
    return msUntilNextCycleStep(SDL_GetTicks64());
}

void togglePictureFullscreen() {
    if (!pictureWindow) return;
    const bool full = SDL_GetWindowFlags(pictureWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(pictureWindow, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    pictureForce = true;
}

void pictureWindowProblem(const std::string& message) {
    problem = message;
    if (pictureWindow) updateTitle();
}

bool handlePictureWindowEvent(const SDL_Event& event) {
    const int w = pictureWidth(), h = pictureHeight();
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (!isPictureWindow(event.window.windowID)) return false;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closePictureWindow(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED: pictureForce = true; break;
        case SDL_WINDOWEVENT_LEAVE:
            pointerInside = leftHeld;  // a grab's leave, while dragging, is not the pointer leaving
            updateTitle();
            break;
        default: break;
        }
        return true;
    case SDL_MOUSEMOTION:
        // While the button is held the X server may send the motion to no
        // window of SDL's (the pointer grab): the drag goes on by it.
        if (!isPictureWindow(event.motion.windowID) && !leftHeld) return false;
        if (isPictureWindow(event.motion.windowID)) {
            pointerInside = true;
            pointerX = event.motion.x;
            pointerY = event.motion.y;
        } else {
            pointerX += event.motion.xrel;
            pointerY += event.motion.yrel;
        }
        if (leftHeld) {
            dragX += event.motion.xrel;
            dragY += event.motion.yrel;
            if (!dragging && (std::abs(dragX) > DRAG_SLOP || std::abs(dragY) > DRAG_SLOP)) {
                dragging = true;
                panViewport(viewport, dragX, dragY, w, h);
                pictureForce = true;
            } else if (dragging) {
                panViewport(viewport, event.motion.xrel, event.motion.yrel, w, h);
                pictureForce = true;
            }
        }
        updateTitle();
        return true;
    case SDL_MOUSEBUTTONDOWN:
        if (!isPictureWindow(event.button.windowID)) return false;
        if (event.button.button == SDL_BUTTON_LEFT) {
            leftHeld = true;
            dragging = false;
            dragX = dragY = 0;
        }
        return true;
    case SDL_MOUSEBUTTONUP:
        if (!isPictureWindow(event.button.windowID) && !(leftHeld && event.button.button == SDL_BUTTON_LEFT))
            return false;
        if (event.button.button == SDL_BUTTON_LEFT && leftHeld) {
            leftHeld = false;
            int x = 0, y = 0;
            if (!dragging && viewportPixel(viewport, event.button.x, event.button.y, w, h, x, y)) pickPictureEntry(x, y);
            dragging = false;
        } else if (event.button.button == SDL_BUTTON_MIDDLE) {
            toggleCyclePause(SDL_GetTicks64());
        }
        return true;
    case SDL_MOUSEWHEEL: {
        if (!isPictureWindow(event.wheel.windowID)) return false;
        int steps = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        if (steps != 0) {
            zoomViewport(viewport, steps, event.wheel.mouseX, event.wheel.mouseY, w, h);
            pictureForce = true;
            updateTitle();
        }
        return true;
    }
    default: return false;
    }
}
