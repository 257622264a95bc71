#pragma once
// The picture window's pixels sent to the X server through MIT-SHM, without
// the round trip SDL's window surface ends each update with: the main
// window's update, sent after, then waits for both windows in one.
#include <SDL.h>

#include <cstdint>

// Takes window over when SDL runs on X11 with shared memory at hand, the
// window's visual 0x00RRGGBB in 32 bits; false (said once in the log) to go
// on through SDL's window surface.
bool startX11Present(SDL_Window* window);
// The pixels to draw into, width x height (pitch in bytes), once the server
// is done reading what was sent from them; recreated at a new size.
// nullptr when they cannot be had: the window goes back to SDL's surface.
uint32_t* x11PresentPixels(int width, int height, int& pitch);
// Sends these rectangles of the pixels, waiting for nothing.
void x11PresentRects(const SDL_Rect* rects, int count);
// Whether the server zooms the picture into the window itself (XRender):
// sent at 1x, zoom x zoom fewer pixels are coloured a change.
bool x11Zooms();
// The picture's pixels at 1x to draw into (width x height, its size; pitch
// in bytes), once the server is done reading what was sent from them.
// nullptr when they cannot be had: the window is then drawn zoomed here.
uint32_t* x11PicturePixels(int width, int height, int& pitch);
// Sends these rectangles of the picture's pixels, then shows these window
// rectangles of the picture zoomed, its top-left pixel at originX,
// originY, black where it does not reach; waits for nothing.
void x11PresentZoomed(const SDL_Rect* pictureRects, int pictureCount, const SDL_Rect* windowRects, int windowCount,
                      int zoom, int originX, int originY);
// Waits until the server has read what was sent, unless a later wait (the
// main window's update) already saw it do so: a frame ends with the
// pixels free to draw into, and one round trip a frame.
void x11PresentSettle();
// Where the pointer is in the window's own pixels, asked of the X server:
// for a release that SDL gives to another window while the press's grab
// held the pointer.  False off X11.
bool x11PointerIn(SDL_Window* window, int& x, int& y);

// Lets go of the window and its pixels (closed, or the program ending).
void endX11Present();

// SDL wakes its own wait for events by sending an event to one of its
// windows over a second connection.  When that window is the picture
// window, closed a moment later, a busy server can take the close first
// and answer the event with BadWindow, and Xlib's default handler would end
// the program with 1.  This passes over that error alone, for the whole
// process; every other goes to the handler there was.
void passOverWakeUpsOfClosedWindows();
