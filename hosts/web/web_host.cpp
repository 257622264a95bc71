// dacpal in a web page: the host contract (platform/host.h) over a canvas.
//
// - The page's script (web/host.js) queues the browser's events; this host
//   takes them at every poll, as the window's host takes SDL's.  Keys name
//   the physical key (KeyboardEvent.code) and go through the native key
//   table (hosts/sdl/key_map.cpp), so the page gives the same BIOS keys.
// - The 320 x 200 screen goes to a 320 x 200 canvas, coloured through the
//   DAC, only when a pixel or an entry changed; the page scales it by whole
//   pixels.  The picture goes to a second canvas at its own size.
// - Where the program waits for a key, the host gives the browser its turn:
//   the wait is a promise that the next queued event resolves, with a
//   timeout only while a colour cycle is due to step.  An idle page draws
//   nothing and sets no timer.  With JSPI the browser suspends the program's
//   stack on that promise (main starts the program on a stack it may
//   suspend); without it, Asyncify unwinds and rewinds it.
// - A long file read polls without waiting: the poll may run inside libpng's
//   setjmp or, with Asyncify, a try block: calls through the glue, where a
//   wait cannot suspend.
// - Ctrl+F5 writes a screenshot into the folder as the window does; the page
//   offers every file written there as a download.  Alt+Enter is the page's
//   own (full screen needs the key's own handler).
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/screen.h"
#include "hosts/sdl/key_map.h"
#include "hosts/sdl/screenshot.h"
#include "hosts/sdl/screenshot_name.h"
#include "hosts/web/web_keys.h"
#include "input/keyboard.h"
#include "pictureview/colour_cycling.h"
#include "pictureview/shown_picture.h"
#include "platform/cp437.h"
#include "platform/dac_ports.h"
#include "platform/host.h"
#include "shell/main_loop.h"
#include "shell/program.h"

// The page's side of the contract (web/host.js).
EM_JS(int, webNextEvent, (int* fields, char* code, int codeSize), {
    const event = Module.webEvents.shift();
    if (!event) return 0;
    for (let i = 0; i < 4; ++i) HEAP32[(fields >> 2) + i] = event.fields[i] | 0;
    stringToUTF8(event.code || "", code, codeSize);
    return event.kind;
});
#if DACPAL_WEB_JSPI
// The promise suspends the program (web/host.js makes these imports suspending).
EM_JS(void, webWaitForEvent, (int timeoutMs), { return Module.webWait(timeoutMs); });
#else
EM_ASYNC_JS(void, webWaitForEvent, (int timeoutMs), { await Module.webWait(timeoutMs); });
#endif
EM_JS(void, webShowScreen, (const uint32_t* rgba), { Module.webShowScreen(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4)); });
EM_JS(void, webShowPicture, (const uint32_t* rgba, int width, int height), {
    Module.webShowPicture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, webCaption, (const char* text), { Module.webCaption(UTF8ToString(text)); });
EM_JS(void, webStatus, (const char* text), { Module.webStatus(UTF8ToString(text)); });
EM_JS(void, webBeep, (), { Module.webBeep(); });
EM_JS(void, webProgramEnded, (int status), { Module.webProgramEnded(status); });
// A wait that never ends: the ended program stays asleep, and the page lets
// it go (a key starts a new one).
#if DACPAL_WEB_JSPI
EM_JS(void, webSleepForEver, (), { return new Promise(function () {}); });
// The program on a stack of its own, which the browser may suspend.
EM_JS(void, webStartSuspendable, (int entry, int argc, char** argv), {
    WebAssembly.promising(wasmTable.get(entry))(argc, argv);
});
#else
EM_ASYNC_JS(void, webSleepForEver, (), { await new Promise(function () {}); });
#endif

namespace {

// What the page queues (web/page.js keeps the same numbers).
enum WebEvent { WEB_NONE = 0, WEB_KEY = 1, WEB_CLICK = 2, WEB_MIDDLE_CLICK = 3, WEB_POINTER = 4 };
// A key's modifiers as the page sends them.
enum WebModifier { WEB_SHIFT = 1, WEB_CTRL = 2, WEB_ALT = 4, WEB_ALTGR = 8, WEB_NUMLOCK = 16 };

constexpr uint64_t FRAME_MS = 16;

uint8_t shownPixels[SCREEN_WIDTH * SCREEN_HEIGHT];
uint8_t shownDac[256][3];
bool screenShown = false;
uint32_t screenRgba[SCREEN_WIDTH * SCREEN_HEIGHT];
std::vector<uint32_t> pictureRgba;
bool pictureCaptioned = false;
int pointerX = -1, pointerY = -1;  // the picture pixel under the pointer; -1: none
bool pointerMoved = false;
uint64_t lastPoll = 0;
ScreenshotNames screenshotNames;
bool pausing = false;
uint64_t pauseEnd = 0;

// 0x00RRGGBB as a canvas stores it: R, G, B, A in memory.
uint32_t canvasPixel(uint32_t rgb) {
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

void presentScreen() {
    if (screenShown && std::memcmp(shownPixels, screenState.pixels, sizeof shownPixels) == 0 &&
        std::memcmp(shownDac, vgaDac.rgb, sizeof shownDac) == 0)
        return;
    uint32_t colors[256];
    dacColors(colors);
    for (uint32_t& c : colors) c = canvasPixel(c);
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) screenRgba[i] = colors[screenState.pixels[i]];
    webShowScreen(screenRgba);
    std::memcpy(shownPixels, screenState.pixels, sizeof shownPixels);
    std::memcpy(shownDac, vgaDac.rgb, sizeof shownDac);
    screenShown = true;
}

void presentPicture() {
    if (!pictureShown()) return;
    bool entryChanged[256];
    if (refreshPicture(hostMilliseconds(), entryChanged) > 0) {
        const size_t count = static_cast<size_t>(pictureWidth()) * static_cast<size_t>(pictureHeight());
        pictureRgba.resize(count);
        colourPicture(pictureRgba.data());
        for (uint32_t& c : pictureRgba) c = canvasPixel(c);
        webShowPicture(pictureRgba.data(), pictureWidth(), pictureHeight());
        pointerMoved = true;  // the entry under the pointer may show new values
    }
    if (!pictureCaptioned || pointerMoved) {
        const std::string title = pointerX >= 0 ? pictureTitleAt(pointerX, pointerY) : pictureTitle();
        webCaption(title.c_str());
        pictureCaptioned = true;
        pointerMoved = false;
    }
}

void present() {
    presentScreen();
    presentPicture();
}

// Ctrl+F5: the screen as a PNG in the folder, a new name each time, as the
// window writes it; the page offers it as a download once it is closed.
void takeScreenshot() {
    std::string name;
    const int fd = createScreenshotFile(screenshotNames, AT_FDCWD, name);
    std::string reason;
    if (fd < 0) reason = errno == EEXIST ? "every screenshot name is taken" : std::strerror(errno);
    else if (writeScreenPng(fd, reason)) {
        webStatus("");
        return;
    } else {
        unlink(name.c_str());  // created just now, so ours: no half picture stays
    }
    std::fprintf(stderr, "dacpal: cannot write %s: %s\n", name.c_str(), reason.c_str());
    webStatus(("cannot write " + name + ": " + reason).c_str());
}

unsigned sdlModifiers(int web) {
    if (web & WEB_ALTGR) return KMOD_MODE | (web & WEB_SHIFT ? KMOD_LSHIFT : 0);
    return (web & WEB_SHIFT ? KMOD_LSHIFT : 0) | (web & WEB_CTRL ? KMOD_LCTRL : 0) | (web & WEB_ALT ? KMOD_LALT : 0) |
           (web & WEB_NUMLOCK ? KMOD_NUM : 0);
}

void handleKey(const char* code, int webModifiers, uint32_t character, uint64_t timestamp) {
    const unsigned modifiers = sdlModifiers(webModifiers);
    const SDL_Scancode scancode = scancodeForKeyCode(code);
    if ((modifiers & KMOD_CTRL) && scancode == SDL_SCANCODE_F5) {
        takeScreenshot();
        return;
    }
    if (pausing && timestamp < pauseEnd) return;
    BiosKey bios;
    switch (biosKeyFor(scancode, modifiers, bios)) {
    case KeyPress::BIOS: pushKey(bios); break;
    case KeyPress::TEXT:
        if (character != 0) {
            const int c = cp437FromUnicode(character);
            if (c >= 0) pushKey(biosKey(static_cast<uint8_t>(c)));
        }
        break;
    case KeyPress::NONE: break;
    }
}

// Everything the page queued, into the key queue and the picture view.
void takeEvents() {
    int fields[4];
    char code[32];
    while (const int kind = webNextEvent(fields, code, sizeof code)) {
        switch (kind) {
        case WEB_KEY:
            handleKey(code, fields[0], static_cast<uint32_t>(fields[1]), static_cast<uint32_t>(fields[2]));
            break;
        case WEB_CLICK: pickPictureEntry(fields[0], fields[1]); break;
        case WEB_MIDDLE_CLICK: toggleCyclePause(hostMilliseconds()); break;
        case WEB_POINTER:
            pointerX = fields[0];
            pointerY = fields[1];
            pointerMoved = true;
            break;
        default: break;
        }
    }
}

}  // namespace

bool hostStart() { return true; }

void hostPumpEvents() {
    present();
    takeEvents();
    if (keyWaiting()) return;
    // Nothing changes on its own but a colour cycle: without one the wait
    // has no end until the page queues an event.
    const int wait = pictureShown() ? msUntilNextCycleStep(hostMilliseconds()) : -1;
    webWaitForEvent(wait);
    takeEvents();
    present();
}

void hostPollEvents() {
    const uint64_t now = hostMilliseconds();
    if (now - lastPoll < FRAME_MS) return;
    lastPoll = now;
    takeEvents();
    present();
}

void hostPause(int milliseconds) {
    present();
    pauseEnd = hostMilliseconds() + static_cast<uint64_t>(milliseconds);
    pausing = true;
    for (uint64_t now = hostMilliseconds(); now < pauseEnd; now = hostMilliseconds()) {
        webWaitForEvent(static_cast<int>(pauseEnd - now));
        takeEvents();
        present();
    }
    pausing = false;
}

uint64_t hostMilliseconds() { return static_cast<uint64_t>(emscripten_get_now()); }

void hostBeep() { webBeep(); }

void hostEnd(int status) {
    present();
    std::fflush(nullptr);
    webProgramEnded(status);
    for (;;) webSleepForEver();
}

namespace {

// The page's arguments (web/page.js) are FILE and --picture PICTURE, as
// the command line gives them.  The title picture is built in at /assets.
// The program ends through hostEnd, also where the command line alone
// ends it, so the page says it ended.
int startProgram(int argc, char** argv) { hostEnd(programMain(argc, argv, "/assets")); }

}  // namespace

int main(int argc, char** argv) {
    // Emscripten starts with a umask of 0777, which would give every new
    // file no permissions at all; 022 is a user's usual one.
    umask(022);
#if DACPAL_WEB_JSPI
    // main itself is called from the glue, whose frames a wait cannot
    // suspend; it returns at the program's first wait.
    webStartSuspendable(static_cast<int>(reinterpret_cast<intptr_t>(&startProgram)), argc, argv);
    return 0;
#else
    startProgram(argc, argv);
#endif
}
