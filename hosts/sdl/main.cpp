// The real program: dacpal in an SDL2 window.
//
// - The 320 x 200 screen is shown as the largest centred 4:3 picture that
//   fits the window, nearest-neighbour, black around it.  960 x 720 at start.
// - It presents through the window surface in software (framebuffer
//   acceleration off: the GL path costs ~100 MB for a 320 x 200 picture),
//   scaling straight from the index buffer and sending only the rectangle
//   whose colours changed.
// - A poll never blocks on the display.  The first poll after a key was
//   taken presents at once if anything changed; otherwise at most 60 times a
//   second, and only when pixels or the DAC changed.  An empty poll sleeps
//   on the X connection until an event arrives, with a timeout only while a
//   frame is due, so an idle editor never wakes and a key wakes it at once.
// - Keys become PC BIOS codes (hosts/sdl/key_map.cpp); text input is
//   mapped to code page 437.  Alt+Enter toggles fullscreen and Ctrl+F5 writes a PNG
//   screenshot (a new file, never over one; the title says when it could
//   not); neither reaches the program.
// - The first frame goes out as soon as the program asks for its first
//   key, before the window's first events are taken (they cost round trips
//   to the X server); the icon and text input are set up after it.
// - Closing the window ends the program as Esc does (status 0), or with
//   the status of an error that waits for its key.  SIGINT and SIGTERM close
//   it too, through SDL's own handlers, but the process then ends with
//   128 + the signal, as a shell reports a command a signal ended.
// - With no display to show it on, it says so and exits with status 1
//   rather than run invisibly.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/default_palette.h"
#include "display/screen.h"
#include "hosts/sdl/key_map.h"
#include "hosts/sdl/screen_scaling.h"
#include "hosts/sdl/picture_window.h"
#include "hosts/sdl/screenshot.h"
#include "hosts/sdl/screenshot_name.h"
#include "hosts/sdl/x11_present.h"
#include "input/keyboard.h"
#include "platform/cp437.h"
#include "platform/dac_ports.h"
#include "platform/host.h"
#include "pictureview/shown_picture.h"
#include "programend/program_end.h"
#include "shell/main_loop.h"
#include "shell/program.h"

namespace {

constexpr Uint32 FRAME_MS = 16;

SDL_Window* window = nullptr;
SDL_Surface* shadow = nullptr;  // only for a window surface whose pixels are not 0x00RRGGBB
SDL_AudioDeviceID audio = 0;
bool audioTried = false;

uint8_t shownPixels[SCREEN_WIDTH * SCREEN_HEIGHT];
uint8_t shownDac[256][3];
bool forcePresent = true;
bool keyWasWaiting = false;
Uint32 lastPresent = 0;

bool windowFinished = false;  // the icon and text input, set up after the first frame
bool textAllowed = true;  // the last key press may type its character
// While hostPause runs: a key SDL took from the X server before this tick
// is dropped (its timestamp is when SDL read it, so never before it was
// pressed).
bool pausing = false;
Uint32 pauseEnd = 0;
Scaling scaling;
ScreenshotNames screenshotNames;
bool titleSaysProblem = false;

// The first SIGINT or SIGTERM that came, 0 while none has.  SDL's handlers
// turn both into SDL_QUIT; ours, put in front of them, remembers which.
volatile sig_atomic_t signalCame = 0;
struct sigaction sdlInterrupt, sdlTerminate;

// SDL's handler installs itself again with signal(), so later signals of
// the kind go to SDL alone: the first signal is the one the status tells.
void noteSignal(int signal) {
    if (signalCame == 0) signalCame = signal;
    (signal == SIGINT ? sdlInterrupt : sdlTerminate).sa_handler(signal);
}

// Only in front of a handler SDL installed: a signal the parent ignores
// stays ignored, and one SDL was told to leave alone keeps its default
// action.
void noteSignals() {
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction& sdl = signal == SIGINT ? sdlInterrupt : sdlTerminate;
        if (sigaction(signal, nullptr, &sdl) != 0 || (sdl.sa_flags & SA_SIGINFO) || sdl.sa_handler == SIG_DFL ||
            sdl.sa_handler == SIG_IGN)
            continue;
        struct sigaction mine = sdl;
        mine.sa_handler = noteSignal;
        sigaction(signal, &mine, nullptr);
    }
}

// Black where the picture does not reach: the bands beside or above and
// below it (none in a 4:3 window).
void fillAround(SDL_Surface* target, const WindowRect& p) {
    const SDL_Rect bands[] = {
        {0, 0, target->w, p.y},
        {0, p.y + p.h, target->w, target->h - p.y - p.h},
        {0, p.y, p.x, p.h},
        {p.x + p.w, p.y, target->w - p.x - p.w, p.h},
    };
    for (const SDL_Rect& band : bands)
        if (band.w > 0 && band.h > 0) SDL_FillRect(target, &band, 0);
}

void setIcon() {
    // Four rows of four swatches from the default palette's colour wheel.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_RGB888);
    if (!icon) return;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool edge = x % 8 == 0 || y % 8 == 0 || x == 31 || y == 31;
            const uint8_t* c = DEFAULT_VGA_PALETTE[edge ? 15 : 32 + ((y / 8) * 4 + x / 8) * 3 / 2];
            static_cast<Uint32*>(icon->pixels)[y * icon->pitch / 4 + x] =
                SDL_MapRGB(icon->format, widenComponent(c[0]), widenComponent(c[1]), widenComponent(c[2]));
        }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// What the window needs before the first key but not before the first frame.
void finishWindow() {
    windowFinished = true;
    setIcon();
    SDL_StartTextInput();
}

// Brings the window up to date: only what changed, or the whole window
// (black around the picture) after it was resized, exposed or first shown.
// False when it could not draw, so the screen is still not as shown.
bool present() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return false;
    // The picture is drawn as 0x00RRGGBB; any other window surface gets a
    // shadow in that format, converted on the way.
    SDL_Surface* target = surface;
    if (surface->format->format != SDL_PIXELFORMAT_RGB888 && surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        if (!shadow || shadow->w != surface->w || shadow->h != surface->h) {
            SDL_FreeSurface(shadow);
            shadow = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
            if (!shadow) return false;
            forcePresent = true;
        }
        target = shadow;
    }
    if (fitScaling(scaling, target->w, target->h)) forcePresent = true;
    PixelArea changed{0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1};
    const bool whole = forcePresent;
    if (!whole && !changedArea(screenState.pixels, vgaDac.rgb, shownPixels, shownDac, changed)) {
        // Only entries no pixel uses changed: nothing to send, but remember
        // them so the next poll does not look again.
        std::memcpy(shownDac, vgaDac.rgb, sizeof shownDac);
        return true;
    }

    // Changes far apart (a swatch, the colour editor's numbers and preview)
    // go as separate rectangles, without the pixels between them.
    PixelArea parts[MAX_CHANGED_PARTS] = {changed};
    const int count =
        whole ? 1 : splitChangedArea(screenState.pixels, vgaDac.rgb, shownPixels, shownDac, changed, parts);
    uint32_t colors[256];
    dacColors(colors);
    SDL_Rect areas[MAX_CHANGED_PARTS];
    SDL_LockSurface(target);
    if (whole) fillAround(target, scaling.screen);
    for (int i = 0; i < count; ++i) {
        const WindowRect drawn = drawArea(static_cast<uint32_t*>(target->pixels), target->pitch, scaling, colors,
                                          screenState.pixels, parts[i]);
        areas[i] = SDL_Rect{drawn.x, drawn.y, drawn.w, drawn.h};
    }
    SDL_UnlockSurface(target);
    if (whole) areas[0] = SDL_Rect{0, 0, target->w, target->h};
    if (target != surface)
        for (int i = 0; i < count; ++i) SDL_BlitSurface(shadow, &areas[i], surface, &areas[i]);
    SDL_UpdateWindowSurfaceRects(window, areas, count);
    std::memcpy(shownPixels, screenState.pixels, sizeof shownPixels);
    std::memcpy(shownDac, vgaDac.rgb, sizeof shownDac);
    forcePresent = false;
    lastPresent = SDL_GetTicks();
    if (!windowFinished) finishWindow();
    return true;
}

bool screenChanged() {
    return forcePresent || std::memcmp(shownDac, vgaDac.rgb, sizeof shownDac) != 0 ||
           std::memcmp(shownPixels, screenState.pixels, sizeof shownPixels) != 0;
}

// A screenshot that was not written is said on standard error and in the
// title, which stays until one is written.
void screenshotProblem(const std::string& message) {
    std::fprintf(stderr, "dacpal: %s\n", message.c_str());
    SDL_SetWindowTitle(window, ("dacpal - " + message).c_str());
    titleSaysProblem = true;
}

void takeScreenshot() {
    std::string name;
    const int fd = createScreenshotFile(screenshotNames, AT_FDCWD, name);
    if (fd < 0) {
        if (errno == EEXIST)
            screenshotProblem("no screenshot written: " + screenshotName(1) + " to " +
                              screenshotName(LAST_SCREENSHOT_NUMBER) + " are all taken");
        else
            screenshotProblem("cannot write " + name + ": " + std::strerror(errno));
        return;
    }
    std::string reason;
    if (!writeScreenPng(fd, reason)) {
        unlink(name.c_str());  // created just now, so ours: no half picture stays
        screenshotProblem("cannot write " + name + ": " + reason);
        return;
    }
    if (titleSaysProblem) SDL_SetWindowTitle(window, "dacpal");
    titleSaysProblem = false;
}

// Ctrl+F5 in the picture window: the picture as it shows it now, at its
// own size, numbered with the main window's screenshots.
void takePictureScreenshot() {
    std::string name;
    const int fd = createScreenshotFile(screenshotNames, AT_FDCWD, name);
    std::string reason;
    if (fd < 0) reason = errno == EEXIST ? "every screenshot name is taken" : std::strerror(errno);
    else if (!writeIndexedPng(fd, pictureIndices(), pictureTable(), pictureWidth(), pictureHeight(), reason)) unlink(name.c_str());
    else {
        pictureWindowProblem("");
        return;
    }
    std::fprintf(stderr, "dacpal: cannot write %s: %s\n", name.c_str(), reason.c_str());
    pictureWindowProblem("cannot write " + name + ": " + reason);
}

void handleKeyDown(const SDL_KeyboardEvent& key) {
    const unsigned mod = key.keysym.mod;
    const SDL_Scancode code = key.keysym.scancode;
    textAllowed = false;
    // The picture window's keys all reach the program, but for these two
    // and the palette surgery's own.
    const bool inPicture = isPictureWindow(key.windowID);
    if (inPicture && (mod & KMOD_ALT) && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)) {
        if (!key.repeat) togglePictureFullscreen();
        return;
    }
    if (inPicture && (mod & KMOD_CTRL) && code == SDL_SCANCODE_F5) {
        if (!key.repeat) takePictureScreenshot();
        return;
    }
    if (inPicture && pictureWindowKey(key)) return;  // and its character
    if ((mod & KMOD_ALT) && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)) {
        if (!key.repeat) {
            const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            forcePresent = true;
        }
        return;
    }
    if ((mod & KMOD_CTRL) && code == SDL_SCANCODE_F5) {
        if (!key.repeat) takeScreenshot();
        return;
    }
    if (pausing && static_cast<Sint32>(key.timestamp - pauseEnd) < 0) return;  // and its character
    BiosKey bios;
    switch (biosKeyFor(code, mod, bios)) {
    case KeyPress::BIOS: pushKey(bios); break;
    case KeyPress::TEXT: textAllowed = true; break;
    case KeyPress::NONE: break;
    }
}

void handleEvent(const SDL_Event& event) {
    if (handlePictureWindowEvent(event)) return;
    switch (event.type) {
    case SDL_QUIT:
        keepUnsavedPicture();
        windowClosed();
    case SDL_KEYDOWN: handleKeyDown(event.key); break;
    case SDL_TEXTINPUT:
        // With Ctrl or Alt held the key gave its own code (or none), not its character.
        if (!textAllowed) break;
        for (uint32_t c : decodeUtf8(event.text.text)) {
            const int code = cp437FromUnicode(c);
            if (code >= 0) pushKey(biosKey(static_cast<uint8_t>(code)));
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED)
            forcePresent = true;
        // With the picture window open SDL sends no SDL_QUIT for the main
        // window alone; closing it ends the program all the same.
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && pictureShown()) {
            keepUnsavedPicture();
            windowClosed();
        }
        break;
    default: break;
    }
}

void drainEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
}

// Both windows; false as present().  The picture window goes first when its
// pixels go out without a wait (hosts/sdl/x11_present.h): the main window's
// update then waits for the X server once for both.  Through SDL's surface
// each waits, and the main window's goes first.
bool presentBoth() {
    const bool pictureFirst = pictureWindowQueues();
    if (pictureFirst) presentPictureWindow(window);
    const bool presented = present();
    if (!pictureFirst) presentPictureWindow(window);
    settlePictureWindow();
    return presented;
}

// Presents when a frame is due: at once after a key was taken or when the
// whole window must be drawn, otherwise at most every FRAME_MS (present()
// itself finds whether anything changed: one look at the screen, not two).
// Returns how many milliseconds to wait before the next frame is due, or -1
// when nothing is left to show.
//
// The picture window goes out with the main window, so a DAC change shows in
// both in the same frame; on its own only when the main window has nothing
// waiting (a cycle step, a zoom).
int presentIfDue(bool keyTaken) {
    const Uint32 since = SDL_GetTicks() - lastPresent;
    int wait = -1;
    if (keyTaken || forcePresent || since >= FRAME_MS) {
        wait = presentBoth() ? -1 : static_cast<int>(FRAME_MS);  // no surface to draw on yet: try again
    } else if (screenChanged()) {
        return static_cast<int>(FRAME_MS - since);  // a burst of changes: the rest when due
    } else {
        presentPictureWindow(window);
        settlePictureWindow();
    }
    const int pictureWait = pictureWindowWait();
    if (pictureWait >= 0 && (wait < 0 || pictureWait < wait)) wait = std::max(pictureWait, 1);
    return wait;
}

std::string executableDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string p(path, static_cast<size_t>(n));
    return p.substr(0, p.rfind('/'));
}

}  // namespace

void hostPumpEvents() {
    const bool keyTaken = keyWasWaiting;
    // What the program drew goes out before the host's events are taken,
    // which can wait on the X server.
    int wait = keyWaiting() ? -1 : presentIfDue(keyTaken);
    drainEvents();
    if (!keyWaiting()) {
        // The program has no timers: with no key waiting, nothing on the
        // screen changes until a host event arrives, so the wait has no end
        // unless a frame is still to be shown or a colour cycle is due to
        // step.  It ends at once on a key (the X connection wakes it).
        if (forcePresent || pictureWindowWait() == 0) wait = presentIfDue(false);  // exposed, resized, zoomed
        SDL_Event event;
        if (wait < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, wait)) {
            handleEvent(event);
            drainEvents();
        }
    }
    keyWasWaiting = keyWaiting();
}

void hostPollEvents() {
    // Within a frame of the last one the window is up to date; the reads of
    // the program's start (the title picture) fall within the first, so
    // they leave the window's first events to after the program's first
    // screen.
    if (SDL_GetTicks() - lastPresent < FRAME_MS) return;
    drainEvents();
    presentBoth();
}

void hostPause(int milliseconds) {
    pauseEnd = SDL_GetTicks() + static_cast<Uint32>(milliseconds);
    pausing = true;
    while (static_cast<Sint32>(pauseEnd - SDL_GetTicks()) > 0) {
        drainEvents();
        presentIfDue(true);
        SDL_Delay(5);
    }
    pausing = false;
}

uint64_t hostMilliseconds() { return SDL_GetTicks64(); }

void hostBeep() {
    if (!audioTried) {
        audioTried = true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{}, have{};
            want.freq = 22050;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = 512;
            audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (audio) SDL_PauseAudioDevice(audio, 0);
        }
    }
    if (!audio) return;
    // 80 ms of an 880 Hz square wave, quiet.
    static Sint16 tone[22050 * 80 / 1000];
    for (size_t i = 0; i < sizeof tone / sizeof tone[0]; ++i) tone[i] = (i * 880 * 2 / 22050) % 2 ? 3000 : -3000;
    SDL_ClearQueuedAudio(audio);
    SDL_QueueAudio(audio, tone, sizeof tone);
}

void hostEnd(int status) {
    if (signalCame != 0) status = 128 + signalCame;
    // The window, the audio device and the X connections go with the
    // process.  Tearing SDL down first can make it send a wake-up to the
    // window it has just destroyed, and Xlib then ends the process with
    // status 1 instead of the program's own.
    endPictureWindow();
    std::fflush(nullptr);
    std::_Exit(status);
}

// SDL falls back to drivers that show nothing when there is no display;
// only a user who asks for one by name gets it.
bool invisibleDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                      std::strcmp(driver, "evdev") == 0);
}

bool hostStart() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A click that brings a window to the front also counts: SDL would drop
    // a press that comes within 10 ms of the focus, the first press of a
    // drag in the picture's strip among them.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    const bool chosen = requested && *requested;
    if (!chosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "dacpal: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "dacpal: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    if (!chosen && invisibleDriver(SDL_GetCurrentVideoDriver())) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "dacpal: no display: cannot reach %s%s\n", display ? "DISPLAY " : "the display",
                     display ? display : "");
        SDL_Quit();
        return false;
    }
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) passOverWakeUpsOfClosedWindows();
    window = SDL_CreateWindow("dacpal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "dacpal: cannot open a window: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    noteSignals();
    lastPresent = SDL_GetTicks();  // what the window shows as it opens counts as a frame
    return true;
}

int main(int argc, char** argv) { return programMain(argc, argv, executableDirectory()); }
