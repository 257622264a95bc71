/* The floor for the window's figures: the least an SDL2 program does to
 * show a 320 x 200 indexed screen the way dacpal does, so the probe can say
 * how far above it dacpal is.  It is C, so it pays for no language runtime
 * a minimal program would not load.
 *
 * - The same window (960 x 720, resizable, centred) and the same surface
 *   path (framebuffer acceleration off, the window surface, 32-bit pixels
 *   scaled nearest-neighbour from the index buffer through 256 colours).
 * - Entry 0 fills the screen; entry 37 fills one 8 x 8 swatch at (41, 17),
 *   where dacpal shows it.  The first frame is presented as soon as the
 *   window is there.
 * - Right or Left flips entry 37's red and presents the swatch's rectangle;
 *   Up or Down flips entry 0's red and presents the whole frame.
 * - It waits for events without a timeout, so idle it never wakes. */
#include <SDL.h>

#include <stdint.h>
#include <string.h>

enum { W = 320, H = 200, SWATCH_X = 41, SWATCH_Y = 17, SWATCH_SIZE = 8, MAX_WIDTH = 16384 };

static uint8_t pixels[W * H];
static uint32_t colors[256];
static uint16_t sourceX[MAX_WIDTH];
static SDL_Window* window = NULL;

/* Scales the VGA rectangle [x0, x1) x [y0, y1) into the surface (filling
 * it; dacpal's window is 4:3 too) and sends it. */
static void present(int x0, int y0, int x1, int y1) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->w > MAX_WIDTH) return;
    const int dx0 = (x0 * surface->w + W - 1) / W, dx1 = (x1 * surface->w + W - 1) / W;
    const int dy0 = (y0 * surface->h + H - 1) / H, dy1 = (y1 * surface->h + H - 1) / H;
    const int width = dx1 - dx0;
    for (int dx = dx0; dx < dx1; ++dx) sourceX[dx - dx0] = (uint16_t)(dx * W / surface->w);
    SDL_LockSurface(surface);
    const uint32_t* previous = NULL;
    int previousSource = -1;
    for (int dy = dy0; dy < dy1; ++dy) {
        uint32_t* row = (uint32_t*)((uint8_t*)surface->pixels + dy * surface->pitch) + dx0;
        const int sy = dy * H / surface->h;
        if (sy == previousSource) {
            memcpy(row, previous, (size_t)width * sizeof(uint32_t));
        } else {
            const uint8_t* src = pixels + sy * W;
            for (int i = 0; i < width; ++i) row[i] = colors[src[sourceX[i]]];
        }
        previous = row;
        previousSource = sy;
    }
    SDL_UnlockSurface(surface);
    SDL_Rect area = {dx0, dy0, width, dy1 - dy0};
    SDL_UpdateWindowSurfaceRects(window, &area, 1);
}

static void presentAll(void) { present(0, 0, W, H); }

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, SDL_WINDOW_RESIZABLE);
    if (!window) return 1;
    colors[0] = 0x007DFF; /* dacpal's start-screen blue, so the probe sees both the same way */
    colors[37] = 0x00FF00;
    for (int y = SWATCH_Y; y < SWATCH_Y + SWATCH_SIZE; ++y) memset(pixels + y * W + SWATCH_X, 37, SWATCH_SIZE);
    presentAll();
    for (;;) {
        SDL_Event event;
        if (!SDL_WaitEvent(&event)) continue;
        switch (event.type) {
        case SDL_QUIT: SDL_Quit(); return 0;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED)
                presentAll();
            break;
        case SDL_KEYDOWN:
            switch (event.key.keysym.scancode) {
            case SDL_SCANCODE_RIGHT:
            case SDL_SCANCODE_LEFT:
                colors[37] ^= 0x040000;
                present(SWATCH_X, SWATCH_Y, SWATCH_X + SWATCH_SIZE, SWATCH_Y + SWATCH_SIZE);
                break;
            case SDL_SCANCODE_UP:
            case SDL_SCANCODE_DOWN:
                colors[0] ^= 0x040000;
                presentAll();
                break;
            default: break;
            }
            break;
        default: break;
        }
    }
}
