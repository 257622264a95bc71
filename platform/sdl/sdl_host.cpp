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
//   on the X connection until an event arrives (at most 250 ms), so an idle
//   editor costs next to nothing and a key still wakes it at once.
// - Keys become PC BIOS codes (table below); text input is mapped to code
//   page 437.  Alt+Enter toggles fullscreen and Ctrl+F5 writes a PNG
//   screenshot; neither reaches the program.
// - Closing the window ends the program as Esc does (status 0).
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dac_ports.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/sdl/cp437.h"
#include "services/keyboard.h"
#include "services/screen.h"
#include "shell/main_loop.h"
#include "startscreen/title_image.h"

namespace {

constexpr Uint32 FRAME_MS = 16;
constexpr Uint32 IDLE_WAIT_MS = 250;

SDL_Window* window = nullptr;
SDL_Surface* shadow = nullptr;  // only for a window surface that is not 32-bit
SDL_AudioDeviceID audio = 0;
bool audioTried = false;

uint8_t shownPixels[SCREEN_WIDTH * SCREEN_HEIGHT];
uint8_t shownDac[256][3];
bool forcePresent = true;
bool keyWasWaiting = false;
Uint32 lastPresent = 0;

struct ScanMapping {
    SDL_Scancode sdl;
    uint8_t scan;
    uint8_t ctrlScan;  // 0: the same as scan
};

// Extended keys: ASCII 0 and the BIOS scan code.  Keypad keys without
// NumLock give the same codes as the cursor block.
const ScanMapping EXTENDED_KEYS[] = {
    {SDL_SCANCODE_UP, SCAN_UP, 0x8D},          {SDL_SCANCODE_DOWN, SCAN_DOWN, 0x91},
    {SDL_SCANCODE_LEFT, SCAN_LEFT, SCAN_CTRL_LEFT}, {SDL_SCANCODE_RIGHT, SCAN_RIGHT, SCAN_CTRL_RIGHT},
    {SDL_SCANCODE_HOME, SCAN_HOME, SCAN_CTRL_HOME}, {SDL_SCANCODE_END, SCAN_END, SCAN_CTRL_END},
    {SDL_SCANCODE_PAGEUP, SCAN_PAGE_UP, 0x84},  {SDL_SCANCODE_PAGEDOWN, SCAN_PAGE_DOWN, 0x76},
    {SDL_SCANCODE_INSERT, SCAN_INSERT, 0x92},   {SDL_SCANCODE_DELETE, SCAN_DELETE, 0x93},
    {SDL_SCANCODE_KP_8, SCAN_UP, 0x8D},         {SDL_SCANCODE_KP_2, SCAN_DOWN, 0x91},
    {SDL_SCANCODE_KP_4, SCAN_LEFT, SCAN_CTRL_LEFT}, {SDL_SCANCODE_KP_6, SCAN_RIGHT, SCAN_CTRL_RIGHT},
    {SDL_SCANCODE_KP_7, SCAN_HOME, SCAN_CTRL_HOME}, {SDL_SCANCODE_KP_1, SCAN_END, SCAN_CTRL_END},
    {SDL_SCANCODE_KP_9, SCAN_PAGE_UP, 0x84},    {SDL_SCANCODE_KP_3, SCAN_PAGE_DOWN, 0x76},
    {SDL_SCANCODE_KP_0, SCAN_INSERT, 0x92},     {SDL_SCANCODE_KP_PERIOD, SCAN_DELETE, 0x93},
    {SDL_SCANCODE_F1, 0x3B, 0x5E},  {SDL_SCANCODE_F2, 0x3C, 0x5F},  {SDL_SCANCODE_F3, 0x3D, 0x60},
    {SDL_SCANCODE_F4, 0x3E, 0x61},  {SDL_SCANCODE_F5, SCAN_F5, 0x62}, {SDL_SCANCODE_F6, 0x40, 0x63},
    {SDL_SCANCODE_F7, 0x41, 0x64},  {SDL_SCANCODE_F8, 0x42, 0x65},  {SDL_SCANCODE_F9, SCAN_F9, 0x66},
    {SDL_SCANCODE_F10, SCAN_F10, 0x67}, {SDL_SCANCODE_F11, SCAN_F11, 0x89}, {SDL_SCANCODE_F12, SCAN_F12, 0x8A},
};

SDL_Rect pictureRect(int width, int height) {
    // The largest 4:3 rectangle that fits, centred.
    int w = width, h = width * 3 / 4;
    if (h > height) {
        h = height;
        w = height * 4 / 3;
    }
    return SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
}

// Where the picture stands in the window and, for each of its columns and
// rows, the VGA pixel it shows (nearest neighbour).
struct Scaling {
    int surfaceW = 0, surfaceH = 0;
    SDL_Rect picture{};
    std::vector<uint16_t> sourceX, sourceY;
};
Scaling scaling;

void fitScaling(int surfaceW, int surfaceH) {
    if (scaling.surfaceW == surfaceW && scaling.surfaceH == surfaceH) return;
    scaling.surfaceW = surfaceW;
    scaling.surfaceH = surfaceH;
    scaling.picture = pictureRect(surfaceW, surfaceH);
    scaling.sourceX.resize(static_cast<size_t>(std::max(scaling.picture.w, 0)));
    scaling.sourceY.resize(static_cast<size_t>(std::max(scaling.picture.h, 0)));
    for (int x = 0; x < scaling.picture.w; ++x) scaling.sourceX[x] = static_cast<uint16_t>(x * SCREEN_WIDTH / scaling.picture.w);
    for (int y = 0; y < scaling.picture.h; ++y) scaling.sourceY[y] = static_cast<uint16_t>(y * SCREEN_HEIGHT / scaling.picture.h);
}

// The VGA pixels whose colour differs from what the window shows, as an
// inclusive rectangle; false when none does.
bool changedArea(int& x0, int& y0, int& x1, int& y1) {
    bool entryChanged[256];
    bool anyEntry = false;
    for (int i = 0; i < 256; ++i) {
        entryChanged[i] = std::memcmp(shownDac[i], vgaDac.rgb[i], 3) != 0;
        anyEntry |= entryChanged[i];
    }
    x0 = SCREEN_WIDTH, y0 = SCREEN_HEIGHT, x1 = -1, y1 = -1;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t* now = screenState.pixels + y * SCREEN_WIDTH;
        const uint8_t* was = shownPixels + y * SCREEN_WIDTH;
        if (!anyEntry && std::memcmp(now, was, SCREEN_WIDTH) == 0) continue;
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (now[x] != was[x] || entryChanged[now[x]]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = y;
            }
    }
    return x1 >= 0;
}

// Draws the VGA pixels x0..x1, y0..y1 (inclusive) into the window surface,
// scaled, and returns the window rectangle they cover.
SDL_Rect drawArea(SDL_Surface* surface, const Uint32 lut[256], int x0, int y0, int x1, int y1) {
    const SDL_Rect& p = scaling.picture;
    int dx0 = 0, dx1 = p.w, dy0 = 0, dy1 = p.h;  // half-open, in picture coordinates
    while (dx0 < p.w && scaling.sourceX[dx0] < x0) ++dx0;
    while (dx1 > dx0 && scaling.sourceX[dx1 - 1] > x1) --dx1;
    while (dy0 < p.h && scaling.sourceY[dy0] < y0) ++dy0;
    while (dy1 > dy0 && scaling.sourceY[dy1 - 1] > y1) --dy1;
    const int width = dx1 - dx0;
    const Uint32* previous = nullptr;
    int previousSource = -1;
    for (int dy = dy0; dy < dy1; ++dy) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(surface->pixels) + (p.y + dy) * surface->pitch) +
                    p.x + dx0;
        const int sy = scaling.sourceY[dy];
        if (sy == previousSource) {
            std::memcpy(row, previous, static_cast<size_t>(width) * sizeof(Uint32));
        } else {
            const uint8_t* src = screenState.pixels + sy * SCREEN_WIDTH;
            const uint16_t* sx = scaling.sourceX.data() + dx0;
            for (int i = 0; i < width; ++i) row[i] = lut[src[sx[i]]];
        }
        previous = row;
        previousSource = sy;
    }
    return SDL_Rect{p.x + dx0, p.y + dy0, width, dy1 - dy0};
}

// Brings the window up to date: only what changed, or the whole window
// (black around the picture) after it was resized, exposed or first shown.
void present() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    // A window surface that is not 32-bit gets a 32-bit shadow, converted on the way.
    SDL_Surface* target = surface;
    if (surface->format->BytesPerPixel != 4) {
        if (!shadow || shadow->w != surface->w || shadow->h != surface->h) {
            SDL_FreeSurface(shadow);
            shadow = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
            if (!shadow) return;
            forcePresent = true;
        }
        target = shadow;
    }
    if (scaling.surfaceW != target->w || scaling.surfaceH != target->h) forcePresent = true;
    fitScaling(target->w, target->h);
    int x0 = 0, y0 = 0, x1 = SCREEN_WIDTH - 1, y1 = SCREEN_HEIGHT - 1;
    const bool whole = forcePresent;
    if (!whole && !changedArea(x0, y0, x1, y1)) {
        // Only entries no pixel uses changed: nothing to send, but remember
        // them so the next poll does not look again.
        std::memcpy(shownDac, vgaDac.rgb, sizeof shownDac);
        return;
    }

    Uint32 lut[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = vgaDac.rgb[i];
        lut[i] = SDL_MapRGB(target->format, widenComponent(e[0]), widenComponent(e[1]), widenComponent(e[2]));
    }
    SDL_LockSurface(target);
    if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_Rect area = drawArea(target, lut, x0, y0, x1, y1);
    SDL_UnlockSurface(target);
    if (whole) area = SDL_Rect{0, 0, target->w, target->h};
    if (target != surface) SDL_BlitSurface(shadow, &area, surface, &area);
    SDL_UpdateWindowSurfaceRects(window, &area, 1);
    std::memcpy(shownPixels, screenState.pixels, sizeof shownPixels);
    std::memcpy(shownDac, vgaDac.rgb, sizeof shownDac);
    forcePresent = false;
    lastPresent = SDL_GetTicks();
}

bool screenChanged() {
    return forcePresent || std::memcmp(shownDac, vgaDac.rgb, sizeof shownDac) != 0 ||
           std::memcmp(shownPixels, screenState.pixels, sizeof shownPixels) != 0;
}

void takeScreenshot() {
    const std::string name = nextScreenshotName();
    std::string reason;
    if (!writeScreenPng(name, reason)) std::fprintf(stderr, "dacpal: cannot write %s: %s\n", name.c_str(), reason.c_str());
}

void handleKeyDown(const SDL_KeyboardEvent& key) {
    const SDL_Keymod mod = static_cast<SDL_Keymod>(key.keysym.mod);
    const bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
    const SDL_Scancode code = key.keysym.scancode;
    if (alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)) {
        if (!key.repeat) {
            const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            forcePresent = true;
        }
        return;
    }
    if (ctrl && code == SDL_SCANCODE_F5) {
        if (!key.repeat) takeScreenshot();
        return;
    }
    switch (code) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: pushKey(biosKey(13, 0x1C)); return;
    case SDL_SCANCODE_ESCAPE: pushKey(biosKey(27, 0x01)); return;
    case SDL_SCANCODE_BACKSPACE: pushKey(biosKey(8, 0x0E)); return;
    case SDL_SCANCODE_TAB: pushKey(biosKey(9, 0x0F)); return;
    case SDL_SCANCODE_PAUSE:
        if (ctrl) pushKey(KEY_CTRL_BREAK);
        return;
    case SDL_SCANCODE_C:
        if (ctrl && !alt) pushKey(biosKey(3, 0x2E));
        return;
    default: break;
    }
    const bool keypad = code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_PERIOD;
    if (keypad && (mod & KMOD_NUM)) return;  // digits arrive as text
    for (const ScanMapping& m : EXTENDED_KEYS)
        if (m.sdl == code) {
            pushKey(extendedKey(ctrl && m.ctrlScan ? m.ctrlScan : m.scan));
            return;
        }
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: endProgram();
    case SDL_KEYDOWN: handleKeyDown(event.key); break;
    case SDL_TEXTINPUT:
        for (uint32_t c : decodeUtf8(event.text.text)) {
            const int code = cp437FromUnicode(c);
            if (code >= 0) pushKey(biosKey(static_cast<uint8_t>(code)));
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED)
            forcePresent = true;
        break;
    default: break;
    }
}

void drainEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
}

void presentIfDue(bool keyTaken) {
    if ((keyTaken || forcePresent || SDL_GetTicks() - lastPresent >= FRAME_MS) && screenChanged()) present();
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
    drainEvents();
    if (!keyWaiting()) {
        // The program has no timers: with no key waiting, nothing on the
        // screen changes until a host event arrives, so the wait can be long.
        // It ends at once on a key (the X connection wakes it).
        Uint32 wait = IDLE_WAIT_MS;
        if (screenChanged()) {
            const Uint32 since = SDL_GetTicks() - lastPresent;
            if (keyTaken || forcePresent || since >= FRAME_MS)
                present();
            else
                wait = FRAME_MS - since;  // a burst of changes: show the rest when the frame is due
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(wait))) {
            handleEvent(event);
            drainEvents();
        }
    }
    keyWasWaiting = keyWaiting();
}

void hostPause(int milliseconds) {
    const Uint32 end = SDL_GetTicks() + static_cast<Uint32>(milliseconds);
    while (static_cast<Sint32>(end - SDL_GetTicks()) > 0) {
        drainEvents();
        presentIfDue(true);
        SDL_Delay(5);
    }
}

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
    if (audio) SDL_CloseAudioDevice(audio);
    SDL_FreeSurface(shadow);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    std::exit(status);
}

int main() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "dacpal: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    window = SDL_CreateWindow("dacpal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "dacpal: cannot open a window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    setIcon();
    SDL_StartTextInput();
    setInstalledDataDirectory(executableDirectory());
    runProgram();
}
