#include "hosts/sdl/x11_present.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace {

Display* display = nullptr;
Window xWindow = 0;
Visual* visual = nullptr;
int depth = 0;
GC gc = nullptr;
// A shared-memory image: the window's pixels, or the picture's at 1x.
struct ShmImage {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
};
ShmImage windowImage, pictureImage;
// The picture at 1x in a pixmap the server zooms into the window (XRender);
// none where it cannot.
bool renderable = false;
XRenderPictFormat* windowFormat = nullptr;
XRenderPictFormat* pixmapFormat = nullptr;
Picture windowPicture = 0;
Pixmap picturePixmap = 0;
Picture pixmapPicture = 0;
int pixmapW = 0, pixmapH = 0;
// The last put's request: until the server has got this far, it may
// still be reading the pixels.
unsigned long lastPut = 0;
bool putPending = false;
bool fallbackSaid = false;
bool requestFailed = false;

int noteError(Display*, XErrorEvent*) {
    requestFailed = true;
    return 0;
}

int (*handlerBefore)(Display*, XErrorEvent*) = nullptr;

int passOverStaleWakeUp(Display* connection, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return handlerBefore ? handlerBefore(connection, error) : 0;
}

// Runs requests whose failure the server reports later, waiting for it
// here while they have a handler of their own: false when any failed.
template <typename Requests>
bool succeeds(Requests requests) {
    requestFailed = false;
    XSync(display, False);
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(noteError);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return !requestFailed;
}

bool fallBack(const char* why) {
    if (!fallbackSaid) SDL_Log("dacpal: the picture window goes through SDL's window surface: %s", why);
    fallbackSaid = true;
    endX11Present();
    return false;
}

void freeImage(ShmImage& shm) {
    if (!shm.image) return;
    // The server keeps its own mapping until it has read the last put (its
    // requests run in order), so detaching needs no wait.
    XShmDetach(display, &shm.segment);
    XDestroyImage(shm.image);  // the structure only: the pixels are the segment's
    shmdt(shm.segment.shmaddr);
    XFlush(display);
    shm = ShmImage{};
    putPending = false;
}

bool makeImage(ShmImage& shm, int width, int height) {
    XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm.segment,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image) return false;
    if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
        XDestroyImage(image);
        return false;
    }
    XShmSegmentInfo& segment = shm.segment;
    segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height),
                           IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        segment = XShmSegmentInfo{};
        return false;
    }
    segment.readOnly = True;
    // A server on another machine takes the request and fails it later.
    const bool attached = succeeds([&] { XShmAttach(display, &segment); });
    // Marked for removal at once: it goes when both sides let go, even if
    // the program dies.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        XDestroyImage(image);
        shmdt(segment.shmaddr);
        segment = XShmSegmentInfo{};
        return false;
    }
    shm.image = image;
    return true;
}

void freePixmap() {
    if (pixmapPicture) XRenderFreePicture(display, pixmapPicture);
    if (picturePixmap) XFreePixmap(display, picturePixmap);
    pixmapPicture = 0;
    picturePixmap = 0;
    pixmapW = pixmapH = 0;
}

void endRender() {
    freePixmap();
    freeImage(pictureImage);
    if (windowPicture) XRenderFreePicture(display, windowPicture);
    windowPicture = 0;
    renderable = false;
}

// Transforms and filters came with XRender 0.6.
bool startRender() {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRenderQueryExtension(display, &event, &error) || !XRenderQueryVersion(display, &major, &minor) ||
        (major == 0 && minor < 6))
        return false;
    windowFormat = XRenderFindVisualFormat(display, visual);
    pixmapFormat = XRenderFindStandardFormat(display, PictStandardRGB24);
    if (!windowFormat || !pixmapFormat || pixmapFormat->depth != depth) return false;
    if (succeeds([] { windowPicture = XRenderCreatePicture(display, xWindow, windowFormat, 0, nullptr); }))
        return true;
    windowPicture = 0;  // never made: nothing to free
    return false;
}

bool makePixmap(int width, int height) {
    const bool made = succeeds([&] {
        picturePixmap = XCreatePixmap(display, xWindow, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      static_cast<unsigned>(depth));
        // Outside the picture the window shows black: a source that does
        // not repeat is transparent there, which a source copy writes as 0.
        XRenderPictureAttributes attributes{};
        attributes.repeat = RepeatNone;
        pixmapPicture = XRenderCreatePicture(display, picturePixmap, pixmapFormat, CPRepeat, &attributes);
        XRenderSetPictureFilter(display, pixmapPicture, FilterNearest, nullptr, 0);
    });
    if (made) {
        pixmapW = width;
        pixmapH = height;
    } else {
        // What was made goes; freeing what was not is an error ignored here.
        succeeds([] { freePixmap(); });
    }
    return made;
}

bool scaledFallBack(const char* why) {
    static bool said = false;
    if (!said) SDL_Log("dacpal: the picture window is zoomed by this process: %s", why);
    said = true;
    endRender();
    return false;
}

// One fixed-point coordinate, 16.16 as XRender takes it.
constexpr int FIXED_ONE = 65536;

// The largest run of window pixels one composite covers at a zoom: pixman
// steps a transformed coordinate by the scale's rounded 1/zoom, and the
// error over a run must stay well inside the 1/(2 zoom) of a source pixel
// that a window pixel's centre keeps from its source pixel's edge.
int compositeRun(int zoom) { return std::max(zoom, FIXED_ONE / 4 / zoom); }

}  // namespace

bool x11PointerIn(SDL_Window* window, int& x, int& y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned buttons = 0;
    return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, &x, &y, &buttons);
}

bool startX11Present(SDL_Window* window) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return fallBack("the video driver is not x11");
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return fallBack("no X11 window to be had");
    display = info.info.x11.display;
    xWindow = info.info.x11.window;
    // Shared memory reaches only a server on this machine.
    const char* name = XDisplayString(display);
    if (!name || !(name[0] == ':' || std::strncmp(name, "unix:", 5) == 0)) return fallBack("the display is remote");
    if (!XShmQueryExtension(display)) return fallBack("the X server has no MIT-SHM");
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xWindow, &attributes)) return fallBack("the window's visual is unknown");
    visual = attributes.visual;
    depth = attributes.depth;
    // SDL takes a DirectColor visual where there is one, with a colormap
    // that passes each channel through as it is: the pixels mean the same
    // as in a TrueColor one, as they do in SDL's own window surface.
    if (depth != 24 || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
        visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
        return fallBack("the window's visual is not 0x00RRGGBB");
    gc = XCreateGC(display, xWindow, 0, nullptr);
    if (!gc) return fallBack("no graphics context");
    renderable = startRender() || scaledFallBack("the X server has no XRender 0.6 for this visual");
    return true;
}

uint32_t* x11PresentPixels(int width, int height, int& pitch) {
    if (!display || width <= 0 || height <= 0) return nullptr;
    XImage*& image = windowImage.image;
    if (image && (image->width != width || image->height != height)) freeImage(windowImage);
    if (!image && !makeImage(windowImage, width, height)) {
        fallBack("no shared-memory image");
        return nullptr;
    }
    x11PresentSettle();
    pitch = image->bytes_per_line;
    return reinterpret_cast<uint32_t*>(image->data);
}

void x11PresentRects(const SDL_Rect* rects, int count) {
    if (!windowImage.image) return;
    for (int i = 0; i < count; ++i)
        XShmPutImage(display, xWindow, gc, windowImage.image, rects[i].x, rects[i].y, rects[i].x, rects[i].y,
                     static_cast<unsigned>(rects[i].w), static_cast<unsigned>(rects[i].h), False);
    lastPut = NextRequest(display) - 1;
    putPending = true;
    XFlush(display);
}

bool x11Zooms() { return renderable; }

uint32_t* x11PicturePixels(int width, int height, int& pitch) {
    if (!renderable || width <= 0 || height <= 0) return nullptr;
    if (pixmapW != width || pixmapH != height) {
        freePixmap();
        freeImage(pictureImage);
        if (!makePixmap(width, height)) {
            scaledFallBack("no pixmap for the picture");
            return nullptr;
        }
    }
    if (!pictureImage.image && !makeImage(pictureImage, width, height)) {
        scaledFallBack("no shared-memory image for the picture");
        return nullptr;
    }
    // The window's own image is not drawn into meanwhile.
    freeImage(windowImage);
    x11PresentSettle();
    pitch = pictureImage.image->bytes_per_line;
    return reinterpret_cast<uint32_t*>(pictureImage.image->data);
}

void x11PresentZoomed(const SDL_Rect* pictureRects, int pictureCount, const SDL_Rect* windowRects, int windowCount,
                      int zoom, int originX, int originY) {
    if (!renderable || !pictureImage.image) return;
    for (int i = 0; i < pictureCount; ++i) {
        const SDL_Rect& r = pictureRects[i];
        XShmPutImage(display, picturePixmap, gc, pictureImage.image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                     static_cast<unsigned>(r.h), False);
    }
    lastPut = NextRequest(display) - 1;
    putPending = true;
    // Window pixel x shows picture pixel floor((x - originX) / zoom): its
    // centre, x - originX + 0.5 from the picture's edge, scaled by 1/zoom
    // falls inside that pixel.  Each run of window pixels starts from a
    // source pixel of its own (the transform's translation, exact as a
    // whole number) so the scale's rounding adds up over one run only.
    const XFixed scale = (FIXED_ONE + zoom / 2) / zoom;
    const int run = compositeRun(zoom);
    const auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    for (int i = 0; i < windowCount; ++i) {
        const SDL_Rect& r = windowRects[i];
        for (int y = r.y; y < r.y + r.h; y += run) {
            const int h = std::min(run, r.y + r.h - y);
            const int py = floorDiv(y - originY, zoom);
            for (int x = r.x; x < r.x + r.w; x += run) {
                const int w = std::min(run, r.x + r.w - x);
                const int px = floorDiv(x - originX, zoom);
                XTransform transform = {{{scale, 0, px * FIXED_ONE}, {0, scale, py * FIXED_ONE}, {0, 0, FIXED_ONE}}};
                XRenderSetPictureTransform(display, pixmapPicture, &transform);
                XRenderComposite(display, PictOpSrc, pixmapPicture, None, windowPicture, x - originX - px * zoom,
                                 y - originY - py * zoom, 0, 0, x, y, static_cast<unsigned>(w),
                                 static_cast<unsigned>(h));
            }
        }
    }
    XFlush(display);
}

void x11PresentSettle() {
    if (!putPending) return;
    if (static_cast<long>(LastKnownRequestProcessed(display) - lastPut) < 0) XSync(display, False);
    putPending = false;
}

void endX11Present() {
    if (!display) return;
    endRender();
    freeImage(windowImage);
    if (gc) XFreeGC(display, gc);
    gc = nullptr;
    display = nullptr;
    xWindow = 0;
}

void passOverWakeUpsOfClosedWindows() {
    if (!handlerBefore) handlerBefore = XSetErrorHandler(passOverStaleWakeUp);
}
