#include "hosts/sdl/picture.h"

#include <algorithm>
#include <cstring>

#include "display/screen.h"

WindowRect pictureRect(int width, int height) {
    int w = width, h = width * 3 / 4;
    if (h > height) {
        h = height;
        w = height * 4 / 3;
    }
    return WindowRect{(width - w) / 2, (height - h) / 2, w, h};
}

bool fitScaling(Scaling& scaling, int surfaceW, int surfaceH) {
    if (scaling.surfaceW == surfaceW && scaling.surfaceH == surfaceH) return false;
    scaling.surfaceW = surfaceW;
    scaling.surfaceH = surfaceH;
    scaling.picture = pictureRect(surfaceW, surfaceH);
    const WindowRect& p = scaling.picture;
    scaling.sourceX.resize(static_cast<size_t>(std::max(p.w, 0)));
    scaling.sourceY.resize(static_cast<size_t>(std::max(p.h, 0)));
    for (int x = 0; x < p.w; ++x) scaling.sourceX[x] = static_cast<uint16_t>(x * SCREEN_WIDTH / p.w);
    for (int y = 0; y < p.h; ++y) scaling.sourceY[y] = static_cast<uint16_t>(y * SCREEN_HEIGHT / p.h);
    return true;
}

namespace {

// A pixel's colour differs from the one shown.
inline bool pixelChanged(const uint8_t* now, const uint8_t* was, const bool* entryChanged, int x) {
    return now[x] != was[x] || entryChanged[now[x]];
}

}  // namespace

bool changedArea(const uint8_t* pixels, const uint8_t (*dac)[3], const uint8_t* shownPixels,
                 const uint8_t (*shownDac)[3], PixelArea& area) {
    bool entryChanged[256];
    // A few changed entries (a slider step) are looked for with memchr in
    // rows whose pixels are as shown; more than that, pixel by pixel.
    constexpr int FEW = 4;
    uint8_t changedEntries[FEW];
    int entryCount = 0;
    for (int i = 0; i < 256; ++i) {
        entryChanged[i] = std::memcmp(shownDac[i], dac[i], 3) != 0;
        if (!entryChanged[i]) continue;
        if (entryCount < FEW) changedEntries[entryCount] = static_cast<uint8_t>(i);
        ++entryCount;
    }
    area = PixelArea{SCREEN_WIDTH, SCREEN_HEIGHT, -1, -1};
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t* now = pixels + y * SCREEN_WIDTH;
        const uint8_t* was = shownPixels + y * SCREEN_WIDTH;
        const bool samePixels = std::memcmp(now, was, SCREEN_WIDTH) == 0;
        if (samePixels && entryCount == 0) continue;
        int first = SCREEN_WIDTH, last = -1;
        if (samePixels && entryCount <= FEW) {
            for (int e = 0; e < entryCount; ++e) {
                const void* f = std::memchr(now, changedEntries[e], SCREEN_WIDTH);
                if (!f) continue;
                const void* l = memrchr(now, changedEntries[e], SCREEN_WIDTH);
                first = std::min(first, static_cast<int>(static_cast<const uint8_t*>(f) - now));
                last = std::max(last, static_cast<int>(static_cast<const uint8_t*>(l) - now));
            }
            if (last < 0) continue;
        } else {
            // From both ends: a whole-screen change stops at once at both,
            // and pixels between them, or inside what earlier rows already
            // cover, never need looking at.
            first = 0;
            while (first < SCREEN_WIDTH && !pixelChanged(now, was, entryChanged, first)) ++first;
            if (first == SCREEN_WIDTH) continue;
            const int stop = std::max(first, area.x1);
            last = SCREEN_WIDTH - 1;
            while (last > stop && !pixelChanged(now, was, entryChanged, last)) --last;
        }
        area.x0 = std::min(area.x0, first);
        area.x1 = std::max(area.x1, last);
        area.y0 = std::min(area.y0, y);
        area.y1 = y;
    }
    return area.x1 >= 0;
}

WindowRect drawArea(uint32_t* surface, int pitch, const Scaling& scaling, const uint32_t colors[256],
                    const uint8_t* pixels, const PixelArea& area) {
    const WindowRect& p = scaling.picture;
    int dx0 = 0, dx1 = p.w, dy0 = 0, dy1 = p.h;  // half-open, in picture coordinates
    while (dx0 < p.w && scaling.sourceX[dx0] < area.x0) ++dx0;
    while (dx1 > dx0 && scaling.sourceX[dx1 - 1] > area.x1) --dx1;
    while (dy0 < p.h && scaling.sourceY[dy0] < area.y0) ++dy0;
    while (dy1 > dy0 && scaling.sourceY[dy1 - 1] > area.y1) --dy1;
    const int width = dx1 - dx0;
    const uint32_t* previous = nullptr;
    int previousSource = -1;
    for (int dy = dy0; dy < dy1; ++dy) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(surface) + (p.y + dy) * pitch) + p.x + dx0;
        const int sy = scaling.sourceY[dy];
        if (sy == previousSource) {
            std::memcpy(row, previous, static_cast<size_t>(width) * sizeof(uint32_t));
        } else {
            const uint8_t* src = pixels + sy * SCREEN_WIDTH;
            const uint16_t* sx = scaling.sourceX.data() + dx0;
            for (int i = 0; i < width; ++i) row[i] = colors[src[sx[i]]];
        }
        previous = row;
        previousSource = sy;
    }
    return WindowRect{p.x + dx0, p.y + dy0, width, dy1 - dy0};
}
