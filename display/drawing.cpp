#include "display/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "errors/fatal_error.h"
#include "display/screen.h"

namespace {

uint8_t resolveColor(int16_t color) {
    return color == -1 ? screenState.textColor : static_cast<uint8_t>(color);
}

void setPixel(int x, int y, uint8_t color) {
    if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT) screenState.pixels[y * SCREEN_WIDTH + x] = color;
}

void fillSpan(int x1, int x2, int y, uint8_t color) {
    if (y < 0 || y >= SCREEN_HEIGHT) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, SCREEN_WIDTH - 1);
    for (int x = x1; x <= x2; ++x) screenState.pixels[y * SCREEN_WIDTH + x] = color;
}

int aspectScaled(int v) {
    // floor((213 v + 128) / 256), also for negative v
    const int n = ASPECT_NUMERATOR * v + 128;
    return n >= 0 ? n / 256 : -((-n + 255) / 256);
}

}  // namespace

int16_t roundToInt16(float value) { return static_cast<int16_t>(std::nearbyint(value)); }

void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
    const uint8_t c = resolveColor(color);
    int x = x1, y = y1;
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        setPixel(x, y, c);
        if (x == x2 && y == y2) break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

void drawBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
    const uint8_t c = resolveColor(color);
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    fillSpan(left, right, top, c);
    fillSpan(left, right, bottom, c);
    for (int y = top + 1; y < bottom; ++y) {
        setPixel(left, y, c);
        setPixel(right, y, c);
    }
}

void fillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
    const uint8_t c = resolveColor(color);
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::max<int>(std::min(y1, y2), 0), bottom = std::min<int>(std::max(y1, y2), SCREEN_HEIGHT - 1);
    for (int y = top; y <= bottom; ++y) fillSpan(left, right, y, c);
}

void plotPoint(float x, float y, int16_t color) {
    // Round in float, then range-check before converting, so far-off points cannot overflow.
    const float rx = std::nearbyint(x), ry = std::nearbyint(y);
    if (rx < 0 || rx >= SCREEN_WIDTH || ry < 0 || ry >= SCREEN_HEIGHT) return;
    screenState.pixels[static_cast<int>(ry) * SCREEN_WIDTH + static_cast<int>(rx)] = static_cast<uint8_t>(color);
}

void drawCircle(float cx, float cy, float radius, int16_t color) {
    if (radius < 0 || color < -1) fatalError(ERR_ILLEGAL_FUNCTION_CALL);
    const float r = std::nearbyint(radius);
    if (r > 32767) fatalError(ERR_OVERFLOW);
    const float rcx = std::nearbyint(cx), rcy = std::nearbyint(cy);
    if (std::fabs(rcx) > 32767 || std::fabs(rcy) > 32767) fatalError(ERR_OVERFLOW);
    const uint8_t c = resolveColor(color);
    const int x0 = static_cast<int>(rcx), y0 = static_cast<int>(rcy);
    int x = 0, y = static_cast<int>(r), d = 1 - y;
    for (;;) {
        const int sx = aspectScaled(x), sy = aspectScaled(y);
        setPixel(x0 + y, y0 - sx, c);
        setPixel(x0 - x, y0 - sy, c);
        setPixel(x0 - y, y0 + sx, c);
        setPixel(x0 + x, y0 + sy, c);
        setPixel(x0 + x, y0 - sy, c);
        setPixel(x0 - y, y0 - sx, c);
        setPixel(x0 - x, y0 + sy, c);
        setPixel(x0 + y, y0 + sx, c);
        if (x >= y) break;
        if (d >= 0) {
            d = d - 2 * y + 2;
            --y;
        }
        d = d + 2 * x + 3;
        ++x;
    }
}

void floodFill(int16_t x, int16_t y, int16_t paint, int16_t border) {
    if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) return;
    const uint8_t paintColor = resolveColor(paint);
    const uint8_t borderColor = border == -1 ? paintColor : static_cast<uint8_t>(border);
    uint8_t* pixels = screenState.pixels;
    if (pixels[y * SCREEN_WIDTH + x] == borderColor) return;

    // Scanline fill with an explicit work queue of seed points.  A pixel is
    // done once it holds the paint colour; with a border other than the paint
    // colour a visited map keeps already painted pixels from being queued again.
    std::vector<uint8_t> visited;
    std::vector<int> work;
    try {
        visited.assign(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
        work.reserve(1024);
        work.push_back(y * SCREEN_WIDTH + x);
        auto open = [&](int at) { return pixels[at] != borderColor && !visited[at]; };
        while (!work.empty()) {
            const int seed = work.back();
            work.pop_back();
            if (!open(seed)) continue;
            const int row = seed / SCREEN_WIDTH;
            const int base = row * SCREEN_WIDTH;
            int left = seed - base, right = left;
            while (left > 0 && open(base + left - 1)) --left;
            while (right < SCREEN_WIDTH - 1 && open(base + right + 1)) ++right;
            for (int i = left; i <= right; ++i) {
                pixels[base + i] = paintColor;
                visited[base + i] = 1;
            }
            for (int neighbour : {row - 1, row + 1}) {
                if (neighbour < 0 || neighbour >= SCREEN_HEIGHT) continue;
                const int nbase = neighbour * SCREEN_WIDTH;
                bool inRun = false;
                for (int i = left; i <= right; ++i) {
                    const bool isOpen = open(nbase + i);
                    if (isOpen && !inRun) work.push_back(nbase + i);
                    inRun = isOpen;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        fatalError(ERR_OUT_OF_MEMORY);
    }
}
