/* The web floor: the least an emscripten page can do to show dacpal's
 * screen, one 320 x 200 frame of indices through a palette put on a canvas,
 * and the same again for each key.  The browser tests time dacpal's page
 * against it. */
#include <emscripten.h>
#include <stdint.h>

static uint8_t pixels[320 * 200];
static uint32_t rgba[320 * 200];
static uint32_t palette[256];

EM_JS(void, floorShow, (const uint32_t* px), { Module.floorShow(HEAPU8.subarray(px, px + 320 * 200 * 4)); });

static void draw(int shift) {
    for (int i = 0; i < 320 * 200; ++i) rgba[i] = palette[(uint8_t)(pixels[i] + shift)];
    floorShow(rgba);
}

EMSCRIPTEN_KEEPALIVE void floorKey(int count) { draw(count); }

int main(void) {
    for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (uint32_t)(i * 0x010101);
    for (int i = 0; i < 320 * 200; ++i) pixels[i] = (uint8_t)(i % 320 + i / 320);
    draw(0);
    return 0;
}
