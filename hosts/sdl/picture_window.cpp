#include "hosts/sdl/picture_window.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "display/screen.h"
#include "hosts/sdl/key_map.h"
#include "hosts/sdl/picture_changes.h"
#include "hosts/sdl/x11_present.h"
#include "pictureview/colour_cycling.h"
#include "pictureview/palette_strip.h"
#include "pictureview/picture_surgery.h"
#include "platform/dac_ports.h"
#include "pictureview/picture_drawing.h"
#include "pictureview/picture_viewport.h"
#include "pictureview/shown_picture.h"
#include "pictureview/window_placement.h"
#include "shell/main_loop.h"

namespace {

// A drag shorter than this (in window pixels, each way) is still a click.
constexpr int DRAG_SLOP = 3;
// The most rectangles a change is sent as.
constexpr int MAX_PARTS = 256;

SDL_Window* pictureWindow = nullptr;
SDL_Surface* shadow = nullptr;  // only for a window surface whose pixels are not 0x00RRGGBB
bool throughX11 = false;        // its pixels go to the X server itself (hosts/sdl/x11_present.h)
Uint32 pictureWindowId = 0;
bool pictureForce = true;
PictureViewport viewport;
std::string shownTitle;
bool pointerInside = false;
int pointerX = 0, pointerY = 0;
bool leftHeld = false, dragging = false;
int dragX = 0, dragY = 0;  // how far the pointer went since the button went down
std::string problem;
std::vector<uint8_t> marks;  // the tiles of the view that changed
// The strip of entries at the window's right; the picture has the rest.
StripLayout strip;
bool stripForce = true;
uint64_t stripDrawn = 0;    // the surgery's generation it shows
uint32_t stripColours[256];  // the DAC's colours it shows
int stripPress = -1;        // the entry the left button went down on, -1 for none
bool stripShift = false;
// A frame's window rectangles, and the picture pixels each shows.
SDL_Rect rects[MAX_PARTS];
PixelArea parts[MAX_PARTS];

void openPictureWindow(SDL_Window* mainWindow) {
    SDL_Rect screen{0, 0, 1024, 768};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(mainWindow));
    SDL_GetDisplayUsableBounds(display, &screen);
    WindowRect mainRect;
    SDL_GetWindowPosition(mainWindow, &mainRect.x, &mainRect.y);
    SDL_GetWindowSize(mainWindow, &mainRect.w, &mainRect.h);
    const WindowRect mainBefore = mainRect;
    // Both whole side by side where they can be: the editor a smaller
    // scale, the picture zoomed down.
    // The strip of entries goes beside the picture: the sizes are found
    // again with the room it takes at the height first found.
    int w = 0, h = 0, zoom = 1;
    WindowRect sized = mainRect;
    sideBySideSizes(pictureWidth(), pictureHeight(), screen.w, screen.h, sized.w, sized.h, zoom, w, h);
    const int stripRoom = stripWidthFor(h);
    sideBySideSizes(pictureWidth(), pictureHeight(), screen.w - stripRoom, screen.h, mainRect.w, mainRect.h, zoom, w,
                    h);
    // Where the panel begins in the main window, as the screen is drawn
    // into it: 4:3, centred.
    const int drawnW = std::min(mainRect.w, mainRect.h * 4 / 3);
    const int panelX = (mainRect.w - drawnW) / 2 + PANEL_LEFT * drawnW / SCREEN_WIDTH;
    int x = 0, y = 0;
    w += stripWidthFor(h);  // the strip of entries beside the picture
    h = std::max(h, stripWidthFor(h));  // and all of its 16 rows, however flat the picture
    pictureWindowPlace({screen.x, screen.y, screen.w, screen.h}, mainRect, panelX, w, h, x, y);
    if (mainRect.w != mainBefore.w || mainRect.h != mainBefore.h) SDL_SetWindowSize(mainWindow, mainRect.w, mainRect.h);
    if (mainRect.x != mainBefore.x) SDL_SetWindowPosition(mainWindow, mainRect.x, mainRect.y);
    pictureWindow = SDL_CreateWindow(pictureTitle().c_str(), x, y, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!pictureWindow) {
        SDL_Log("dacpal: cannot open the picture window: %s", SDL_GetError());
        closePicture();
        return;
    }
    pictureWindowId = SDL_GetWindowID(pictureWindow);
    // Never so small that a cell of the strip is out of reach.
    SDL_SetWindowMinimumSize(pictureWindow, stripWidthFor(0) + 1, stripWidthFor(0));
    viewport = PictureViewport{};
    viewport.zoom = zoom;
    strip = stripLayout(w, h);
    resizeViewport(viewport, strip.left, h, pictureWidth(), pictureHeight());
    stripForce = true;
    shownTitle = pictureTitle();
    pictureForce = true;
    throughX11 = startX11Present(pictureWindow);
    // The main window keeps the keyboard: it is the one the user types in.
    SDL_ShowWindow(pictureWindow);
    SDL_SetWindowInputFocus(mainWindow);
}

void closePictureWindow() {
    endX11Present();
    throughX11 = false;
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
    else if (pointerInside && pointerX >= strip.left) {
        if (const std::optional<int> entry = stripEntryAt(strip, pointerX, pointerY)) title = stripTitle(*entry);
    } else if (pointerInside) {
        int x = 0, y = 0;
        if (viewportPixel(viewport, pointerX, pointerY, pictureWidth(), pictureHeight(), x, y))
            title = pictureTitleAt(x, y);
    }
    if (title == shownTitle) return;
    shownTitle = title;
    SDL_SetWindowTitle(pictureWindow, title.c_str());
}

// The window pixels that show a pixel whose entry changed, as at most
// MAX_PARTS rectangles, in rects, their picture pixels in parts; none when
// no such pixel is in view.
int changedRects(const bool entryChanged[256], int changedCount) {
    const int count = changedViewParts(viewport, pictureWidth(), pictureHeight(), entryChanged, changedCount, marks,
                                       parts, MAX_PARTS);
    for (int i = 0; i < count; ++i) {
        int x0, y0, x1, y1;
        viewportWindowArea(viewport, parts[i], x0, y0, x1, y1);
        rects[i] = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    }
    return count;
}

// The picture's changed pixels at 1x, zoomed by the X server into the
// window's rects (parts their picture pixels, or with the whole window the
// picture pixels in view); false when it cannot do so any longer.
bool presentZoomed(int count) {
    static SDL_Rect sent[MAX_PARTS];
    int sentCount = count;
    if (pictureForce) {
        sentCount = viewportArea(viewport, 0, 0, viewport.windowW, viewport.windowH, pictureWidth(), pictureHeight(),
                                 parts[0])
                        ? 1
                        : 0;
    }
    int pitch = 0;
    uint32_t* pixels = x11PicturePixels(pictureWidth(), pictureHeight(), pitch);
    if (!pixels) return false;
    for (int i = 0; i < sentCount; ++i) {
        const PixelArea& p = parts[i];
        colourPictureArea(pixels, pitch, pictureTable(), p);
        sent[i] = SDL_Rect{p.x0, p.y0, p.x1 - p.x0 + 1, p.y1 - p.y0 + 1};
    }
    x11PresentZoomed(sent, sentCount, rects, count, viewport.zoom, viewport.originX, viewport.originY);
    pictureForce = false;
    return true;
}

// The window's size in pixels brings the viewport along; then the window
// rectangles to draw this frame: the whole window after a resize, zoom or
// pan, else those showing a changed entry.  0 when none is in view.
int frameRects(int width, int height, const bool entryChanged[256], int changedCount) {
    const StripLayout now = stripLayout(width, height);
    if (now.left != viewport.windowW || height != viewport.windowH || now.cell != strip.cell) {
        strip = now;
        resizeViewport(viewport, strip.left, height, pictureWidth(), pictureHeight());
        pictureForce = true;
        stripForce = true;
    }
    if (!pictureForce) return changedRects(entryChanged, changedCount);
    if (strip.left <= 0) return 0;  // the strip takes the whole window
    rects[0] = SDL_Rect{0, 0, strip.left, height};
    return 1;
}

// The strip, through SDL's window surface, after the picture's frame:
// only when it shows something new (a step, a range, a colour of the DAC,
// the window resized or exposed), which cycling never makes.
void presentStrip() {
    uint32_t colours[256];
    dacColors(colours);
    if (!stripForce && stripDrawn == stripGeneration() && std::equal(colours, colours + 256, stripColours)) return;
    SDL_Surface* surface = SDL_GetWindowSurface(pictureWindow);
    if (!surface || surface->format->BytesPerPixel != 4) return;
    const StripLayout layout = stripLayout(surface->w, surface->h);
    SDL_Rect area{layout.left, 0, surface->w - layout.left, surface->h};
    if (area.w <= 0 || area.h <= 0) return;
    SDL_LockSurface(surface);
    uint32_t* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + area.x * 4);
    drawStrip(origin, surface->pitch, area.x, 0, layout, colours, pictureEntryCounts(), stripSelection(), area.x, 0,
              area.x + area.w, area.h);
    // Drawn as 0x00RRGGBB: a surface of another order gets its channels moved.
    if (surface->format->format != SDL_PIXELFORMAT_RGB888 && surface->format->format != SDL_PIXELFORMAT_ARGB8888)
        for (int y = 0; y < area.h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(origin) + y * surface->pitch);
            for (int x = 0; x < area.w; ++x)
                row[x] = SDL_MapRGB(surface->format, row[x] >> 16 & 0xFF, row[x] >> 8 & 0xFF, row[x] & 0xFF);
        }
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurfaceRects(pictureWindow, &area, 1);
    std::copy(colours, colours + 256, stripColours);
    stripDrawn = stripGeneration();
    stripForce = false;
}

void drawRects(uint32_t* pixels, int pitch, int count) {
    for (int i = 0; i < count; ++i)
        drawPictureArea(pixels, pitch, viewport, pictureTable(), rects[i].x, rects[i].y, rects[i].x + rects[i].w,
                        rects[i].y + rects[i].h);
}

// The three ways the picture reaches the window, one chosen each frame:
// zoomed by the X server from the picture at 1x, drawn zoomed here into
// pixels shared with the X server, or drawn into SDL's window surface.
enum class Presenter { SERVER_ZOOM, X11_PIXELS, SURFACE };

Presenter choosePresenter() {
    if (!throughX11) return Presenter::SURFACE;
    return viewport.zoom > 1 && x11Zooms() ? Presenter::SERVER_ZOOM : Presenter::X11_PIXELS;
}

void presentServerZoomed(const bool entryChanged[256], int changedCount) {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(pictureWindow, &width, &height);
    if (width <= 0 || height <= 0) return;
    const int count = frameRects(width, height, entryChanged, changedCount);
    if (count == 0) return;  // changed only where the window does not show
    // Failing, it is drawn here from the next frame, which is due at once.
    if (!presentZoomed(count)) pictureForce = true;
}

void presentX11Pixels(const bool entryChanged[256], int changedCount) {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(pictureWindow, &width, &height);
    if (width <= 0 || height <= 0) return;
    const int count = frameRects(width, height, entryChanged, changedCount);
    if (count == 0) return;
    int pitch = 0;
    uint32_t* pixels = x11PresentPixels(width, height, pitch);
    if (!pixels) {  // through SDL's surface from the next frame, which is due at once
        throughX11 = false;
        pictureForce = true;
        return;
    }
    drawRects(pixels, pitch, count);
    x11PresentRects(rects, count);
    pictureForce = false;
}

void presentSurface(const bool entryChanged[256], int changedCount) {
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
    const int count = frameRects(target->w, target->h, entryChanged, changedCount);
    if (count == 0) return;
    SDL_LockSurface(target);
    drawRects(static_cast<uint32_t*>(target->pixels), target->pitch, count);
    SDL_UnlockSurface(target);
    if (target != surface)
        for (int i = 0; i < count; ++i) SDL_BlitSurface(shadow, &rects[i], surface, &rects[i]);
    SDL_UpdateWindowSurfaceRects(pictureWindow, rects, count);
    pictureForce = false;
}

}  // namespace

bool isPictureWindow(Uint32 windowId) { return pictureWindow && windowId == pictureWindowId; }

void presentPictureWindow(SDL_Window* mainWindow) {
    if (!pictureShown()) return;
    if (!pictureWindow) {
        openPictureWindow(mainWindow);
        if (!pictureWindow) return;
    }
    bool entryChanged[256];
    const int changedCount = refreshPicture(SDL_GetTicks64(), entryChanged);
    updateTitle();
    if (changedCount > 0 || pictureForce) {
        switch (choosePresenter()) {
        case Presenter::SERVER_ZOOM: presentServerZoomed(entryChanged, changedCount); break;
        case Presenter::X11_PIXELS: presentX11Pixels(entryChanged, changedCount); break;
        case Presenter::SURFACE: presentSurface(entryChanged, changedCount); break;
        }
    }
    presentStrip();
}

bool pictureWindowKey(const SDL_KeyboardEvent& key) {
    PictureCommand command;
    if (!pictureShown() || !pictureCommandFor(key.keysym.sym, key.keysym.mod, stripSelection().has_value(), command))
        return false;
    if (key.repeat && command == PictureCommand::SAVE_PICTURE) return true;
    std::string message;
    const bool done = pictureCommand(command, message);
    if (command == PictureCommand::SAVE_PICTURE) pictureWindowProblem(message);
    else if (done) problem.clear();
    if (done) pictureForce = true;
    updateTitle();
    return true;
}

bool pictureWindowQueues() { return pictureWindow && throughX11; }

void settlePictureWindow() {
    if (throughX11) x11PresentSettle();
}

void endPictureWindow() { endX11Present(); }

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
        case SDL_WINDOWEVENT_EXPOSED:
            pictureForce = true;
            stripForce = true;
            break;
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
        // A press in the strip is followed the same way, to the cell it is let go on.
        if (!isPictureWindow(event.motion.windowID) && !leftHeld && stripPress < 0) return false;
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
        if (event.button.button == SDL_BUTTON_LEFT && event.button.x >= strip.left) {
            // In the strip: a click picks the range, a drag moves an entry.
            stripPress = stripEntryAt(strip, event.button.x, event.button.y).value_or(-1);
            pointerX = event.button.x;
            pointerY = event.button.y;
            stripShift = SDL_GetModState() & KMOD_SHIFT;
        } else if (event.button.button == SDL_BUTTON_LEFT) {
            leftHeld = true;
            dragging = false;
            dragX = dragY = 0;
        }
        return true;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && stripPress >= 0) {
            const int from = stripPress;
            stripPress = -1;
            // The release may come to the main window, as X grabs the
            // pointer for the press: then the pointer is asked where it is.
            int ux = event.button.x, uy = event.button.y;
            if (!isPictureWindow(event.button.windowID) && !x11PointerIn(pictureWindow, ux, uy)) {
                ux = pointerX;  // as the motion followed it
                uy = pointerY;
            }
            const std::optional<int> to = stripEntryAt(strip, ux, uy);
            if (to && *to == from) {
                if (stripShift) extendStripSelection(from);
                else selectStripEntry(from);
            } else if (to && dropPictureEntry(from, *to, stripShift)) {
                problem.clear();
                pictureForce = true;
            }
            updateTitle();
            return true;
        }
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
