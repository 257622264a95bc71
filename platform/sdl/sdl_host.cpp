// The real program: dacpal in an SDL2 window.
//
// - The 320 x 200 screen is shown as the largest centred 4:3 picture that
//   fits the window, nearest-neighbour, black around it.  960 x 720 at start.
// - It presents through the window surface in software (framebuffer
//   acceleration off: the GL path costs ~100 MB for a 320 x 200 picture).
// - A poll never blocks on the display.  The first poll after a key was
//   taken presents at once if anything changed; otherwise at most 60 times a
//   second, and only when pixels or the DAC changed.  An empty poll waits up
//   to 1 ms for a host event, so an idle editor costs ~1% of a core.
// - Keys become PC BIOS codes (table below); text input is mapped to code
//   page 437.  Alt+Enter toggles fullscreen and Ctrl+F5 writes a PNG
//   screenshot; neither reaches the program.
// - Closing the window ends the program as Esc does (status 0).
#include <SDL.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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

SDL_Window* window = nullptr;
SDL_Surface* staging = nullptr;  // 320 x 200 in the window surface's format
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

void present() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    const Uint32 format = surface->format->BytesPerPixel == 4 ? surface->format->format
                                                             : static_cast<Uint32>(SDL_PIXELFORMAT_RGB888);
    if (!staging || staging->format->format != format) {
        SDL_FreeSurface(staging);
        staging = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32, format);
        if (!staging) return;
    }
    Uint32 lut[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = vgaDac.rgb[i];
        lut[i] = SDL_MapRGB(staging->format, widenComponent(e[0]), widenComponent(e[1]), widenComponent(e[2]));
    }
    SDL_LockSurface(staging);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(staging->pixels) + y * staging->pitch);
        const uint8_t* src = screenState.pixels + y * SCREEN_WIDTH;
        for (int x = 0; x < SCREEN_WIDTH; ++x) row[x] = lut[src[x]];
    }
    SDL_UnlockSurface(staging);
    SDL_Rect target = pictureRect(surface->w, surface->h);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_BlitScaled(staging, nullptr, surface, &target);
    SDL_UpdateWindowSurface(window);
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
        presentIfDue(keyTaken);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 1)) {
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
    SDL_FreeSurface(staging);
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
