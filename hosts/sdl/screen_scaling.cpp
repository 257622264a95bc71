#include "hosts/sdl/screen_scaling.h"

#include <algorithm>
#include <cstring>

#include "display/screen.h"

WindowRect screenRect(int width, int height) {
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
    scaling.screen = screenRect(surfaceW, surfaceH);
    const WindowRect& p = scaling.screen;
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

// The entries whose colour differs from the one shown; the first FEW of
// them also listed, and how many there are.
constexpr int FEW = 4;
int changedEntries(const uint8_t (*dac)[3], const uint8_t (*shownDac)[3], bool entryChanged[256],
                   uint8_t listed[FEW]) {
    int count = 0;
    for (int i = 0; i < 256; ++i) {
        entryChanged[i] = std::memcmp(shownDac[i], dac[i], 3) != 0;
        if (!entryChanged[i]) continue;
        if (count < FEW) listed[count] = static_cast<uint8_t>(i);
        ++count;
    }
    return count;
}

}  // namespace

bool changedArea(const uint8_t* pixels, const uint8_t (*dac)[3], const uint8_t* shownPixels,
                 const uint8_t (*shownDac)[3], PixelArea& area) {
    // A few changed entries (a slider step) are looked for with memchr in
    // rows whose pixels are as shown; more than that, pixel by pixel.
    bool entryChanged[256];
    uint8_t fewEntries[FEW];
    const int entryCount = changedEntries(dac, shownDac, entryChanged, fewEntries);
    area = PixelArea{SCREEN_WIDTH, SCREEN_HEIGHT, -1, -1};
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t* now = pixels + y * SCREEN_WIDTH;
        const uint8_t* was = shownPixels + y * SCREEN_WIDTH;
        const bool samePixels = std::memcmp(now, was, SCREEN_WIDTH) == 0;
        if (samePixels && entryCount == 0) continue;
        int first = SCREEN_WIDTH, last = -1;
        if (samePixels && entryCount <= FEW) {
            for (int e = 0; e < entryCount; ++e) {
                const void* f = std::memchr(now, fewEntries[e], SCREEN_WIDTH);
                if (!f) continue;
                const void* l = memrchr(now, fewEntries[e], SCREEN_WIDTH);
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

int splitChangedArea(const uint8_t* pixels, const uint8_t (*dac)[3], const uint8_t* shownPixels,
                     const uint8_t (*shownDac)[3], const PixelArea& bounds, PixelArea parts[MAX_CHANGED_PARTS]) {
    constexpr int TILES_X = SCREEN_WIDTH / CHANGE_TILE, TILES_Y = SCREEN_HEIGHT / CHANGE_TILE;
    // A box over a quarter of the screen is mostly changed (entry 0, a new
    // screen): it goes whole, without the scan.
    if ((bounds.x1 - bounds.x0 + 1) * (bounds.y1 - bounds.y0 + 1) > SCREEN_WIDTH * SCREEN_HEIGHT / 4) {
        parts[0] = bounds;
        return 1;
    }
    bool entryChanged[256];
    uint8_t fewEntries[FEW];
    const int entryCount = changedEntries(dac, shownDac, entryChanged, fewEntries);
    const int tx0 = bounds.x0 / CHANGE_TILE, tx1 = bounds.x1 / CHANGE_TILE;
    uint8_t dirty[TILES_Y][TILES_X] = {};
    for (int y = bounds.y0; y <= bounds.y1; ++y) {
        const uint8_t* now = pixels + y * SCREEN_WIDTH;
        const uint8_t* was = shownPixels + y * SCREEN_WIDTH;
        uint8_t* tiles = dirty[y / CHANGE_TILE];
        const bool samePixels = std::memcmp(now + bounds.x0, was + bounds.x0, static_cast<size_t>(bounds.x1 - bounds.x0 + 1)) == 0;
        if (samePixels && entryCount == 0) continue;
        if (samePixels && entryCount <= FEW) {
            // Each use of a changed entry marks its tile; the search goes on
            // after that tile, past those already marked.
            for (int e = 0; e < entryCount; ++e)
                for (int x = bounds.x0;;) {
                    while (x <= bounds.x1 && tiles[x / CHANGE_TILE]) x = (x / CHANGE_TILE + 1) * CHANGE_TILE;
                    if (x > bounds.x1) break;
                    const void* f = std::memchr(now + x, fewEntries[e], static_cast<size_t>(bounds.x1 - x + 1));
                    if (!f) break;
                    const int t = static_cast<int>(static_cast<const uint8_t*>(f) - now) / CHANGE_TILE;
                    tiles[t] = 1;
                    x = (t + 1) * CHANGE_TILE;
                }
            continue;
        }
        // A tile already marked by a row above is not looked at again.
        for (int t = tx0; t <= tx1; ++t) {
            if (tiles[t]) continue;
            const int end = std::min((t + 1) * CHANGE_TILE - 1, bounds.x1);
            for (int x = std::max(t * CHANGE_TILE, bounds.x0); x <= end; ++x)
                if (pixelChanged(now, was, entryChanged, x)) {
                    tiles[t] = 1;
                    break;
                }
        }
    }

    const int count = tileParts(&dirty[0][0] + (bounds.y0 / CHANGE_TILE) * TILES_X + tx0, TILES_X, CHANGE_TILE,
                                bounds, parts, MAX_CHANGED_PARTS);
    // More than fit, or bounds held no change (it was found for other
    // pixels): the box as it is.
    if (count <= 0) {
        parts[0] = bounds;
        return 1;
    }
    return count;
}

int tileParts(const uint8_t* marks, int across, int tile, const PixelArea& bounds, PixelArea* parts, int maxParts) {
    // Runs of marked tiles in each row of tiles (a gap of one tile is
    // bridged: sending it costs less than another rectangle), continued
    // downwards while the next row has the same run.  The parts that end
    // on the row above, and so may grow, are the last `open` ones.
    const int tx0 = bounds.x0 / tile, tx1 = bounds.x1 / tile, ty0 = bounds.y0 / tile;
    const auto marked = [&](int ty, int tx) { return marks[(ty - ty0) * across + tx - tx0] != 0; };
    int count = 0;
    int open = 0;
    for (int ty = ty0; ty <= bounds.y1 / tile; ++ty) {
        const int top = std::max(ty * tile, bounds.y0);
        const int bottom = std::min(ty * tile + tile - 1, bounds.y1);
        const int firstOpen = count - open;
        for (int t = tx0; t <= tx1;) {
            if (!marked(ty, t)) {
                ++t;
                continue;
            }
            int last = t;
            for (;;) {
                if (last + 1 <= tx1 && marked(ty, last + 1)) ++last;
                else if (last + 2 <= tx1 && marked(ty, last + 2)) last += 2;
                else break;
            }
            const int x0 = std::max(t * tile, bounds.x0);
            const int x1 = std::min(last * tile + tile - 1, bounds.x1);
            t = last + 1;
            PixelArea* grown = nullptr;
            for (int i = firstOpen; i < firstOpen + open && !grown; ++i)
                if (parts[i].x0 == x0 && parts[i].x1 == x1) grown = &parts[i];
            if (grown) {
                grown->y1 = bottom;
                continue;
            }
            if (count == maxParts) return -1;
            parts[count++] = PixelArea{x0, top, x1, bottom};
        }
        // Those that did not reach this row are done: they go before the
        // ones that did.
        PixelArea* const reaching =
            std::stable_partition(parts + firstOpen, parts + count, [&](const PixelArea& p) { return p.y1 != bottom; });
        open = static_cast<int>(parts + count - reaching);
    }
    return count;
}

WindowRect drawArea(uint32_t* surface, int pitch, const Scaling& scaling, const uint32_t colors[256],
                    const uint8_t* pixels, const PixelArea& area) {
    const WindowRect& p = scaling.screen;
    int dx0 = 0, dx1 = p.w, dy0 = 0, dy1 = p.h;  // half-open, within the screen's rectangle
    while (dx0 < p.w && scaling.sourceX[dx0] < area.x0) ++dx0;
    while (dx1 > dx0 && scaling.sourceX[dx1 - 1] > area.x1) --dx1;
    while (dy0 < p.h && scaling.sourceY[dy0] < area.y0) ++dy0;
    while (dy1 > dy0 && scaling.sourceY[dy1 - 1] > area.y1) --dy1;
    const int width = dx1 - dx0;
    // A whole number of window pixels a VGA pixel: each drawn column then
    // starts on a VGA pixel, and the column table is not needed.
    const int scale = p.w % SCREEN_WIDTH == 0 ? p.w / SCREEN_WIDTH : 0;
    const uint32_t* previous = nullptr;
    int previousSource = -1;
    for (int dy = dy0; dy < dy1; ++dy) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(surface) + (p.y + dy) * pitch) + p.x + dx0;
        const int sy = scaling.sourceY[dy];
        if (sy == previousSource) {
            std::memcpy(row, previous, static_cast<size_t>(width) * sizeof(uint32_t));
        } else if (scale == 3) {
            // The window as it opens: each pixel three times, without the
            // column table (half the time of the general loop).
            const uint8_t* src = pixels + sy * SCREEN_WIDTH + dx0 / 3;
            for (int i = 0; i < width / 3; ++i) row[3 * i] = row[3 * i + 1] = row[3 * i + 2] = colors[src[i]];
        } else if (scale > 0) {
            const uint8_t* src = pixels + sy * SCREEN_WIDTH + dx0 / scale;
            uint32_t* out = row;
            for (int i = 0; i < width / scale; ++i)
                for (int k = 0; k < scale; ++k) *out++ = colors[src[i]];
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
