#include "pictureview/picture_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/cursor.h"
#include "platform/dac_ports.h"

namespace {

// The picture and what it shows, for the whole run.
struct PictureView {
    bool shown = false;
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> colors;  // the coloured pixels, as last refreshed
    uint32_t shownTable[256] = {};
    bool coloured = false;  // colors holds the picture in shownTable's colours
    std::vector<CycleRange> cycles;
    bool blend = false;
    // The cycles' clock: the time they have run is (now - start) while
    // running, and (pausedAt - start) while paused.
    uint64_t start = 0;
    bool paused = false;
    uint64_t pausedAt = 0;
};
PictureView view;

constexpr int BLEND_FRAME_MS = 16;

uint64_t cycleTime(uint64_t nowMs) {
    const uint64_t at = view.paused ? view.pausedAt : nowMs;
    return at > view.start ? at - view.start : 0;
}

bool turns(const CycleRange& range) { return range.active && range.high > range.low && range.stepsPerSecond > 0; }

uint32_t mix(uint32_t a, uint32_t b, float f) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
        const float c = ca + (cb - ca) * f;
        out |= static_cast<uint32_t>(std::lround(c)) << shift;
    }
    return out;
}

}  // namespace

void showPicture(IndexedPicture&& picture, const std::string& name, const std::vector<CycleRange>& cycles,
                 bool blend, uint64_t nowMs) {
    view = PictureView{};
    view.shown = true;
    view.name = name;
    view.width = picture.width;
    view.height = picture.height;
    view.indices = std::move(picture.pixels);
    view.colors.assign(view.indices.size(), 0);
    view.cycles = cycles.empty() ? picture.cycles : cycles;
    view.blend = blend;
    view.start = nowMs;
}

bool pictureShown() { return view.shown; }
void closePicture() { view = PictureView{}; }
void resetPictureView() { view = PictureView{}; }
int pictureWidth() { return view.width; }
int pictureHeight() { return view.height; }
const uint8_t* pictureIndices() { return view.indices.data(); }
const uint32_t* pictureColors() { return view.colors.data(); }
const std::vector<CycleRange>& pictureCycles() { return view.cycles; }

int64_t cycleSteps(size_t range, uint64_t nowMs, float* fraction) {
    const CycleRange& r = view.cycles[range];
    if (fraction) *fraction = 0;
    if (!turns(r)) return 0;
    // Whole milliseconds times steps a second, so a step falls exactly on
    // the millisecond it is due.
    const double steps = static_cast<double>(cycleTime(nowMs)) * static_cast<double>(r.stepsPerSecond) / 1000.0;
    const double whole = std::floor(steps);
    if (fraction) *fraction = static_cast<float>(steps - whole);
    return static_cast<int64_t>(whole);
}

void pictureColorTable(uint64_t nowMs, uint32_t colors[256]) {
    dacColors(colors);
    if (view.cycles.empty()) return;
    uint32_t dac[256];
    std::memcpy(dac, colors, sizeof dac);
    for (size_t i = 0; i < view.cycles.size(); ++i) {
        const CycleRange& r = view.cycles[i];
        if (!turns(r)) continue;
        float fraction = 0;
        const int64_t steps = cycleSteps(i, nowMs, &fraction);
        const int n = r.high - r.low + 1;
        // Forward, each colour moves one entry up a step: entry e shows the
        // colour that stood `steps` entries below it.
        const int shift = static_cast<int>(steps % n);
        const int direction = r.reverse ? -1 : 1;
        for (int e = 0; e < n; ++e) {
            const int from = ((e - direction * shift) % n + n) % n;
            const uint32_t now = dac[r.low + from];
            if (view.blend && fraction > 0) {
                const int next = ((from - direction) % n + n) % n;
                colors[r.low + e] = mix(now, dac[r.low + next], fraction);
            } else {
                colors[r.low + e] = now;
            }
        }
    }
}

bool refreshPicture(uint64_t nowMs, PictureArea& changed) {
    if (!view.shown) return false;
    uint32_t table[256];
    pictureColorTable(nowMs, table);
    bool entryChanged[256];
    int changedCount = 0;
    for (int i = 0; i < 256; ++i) {
        entryChanged[i] = !view.coloured || table[i] != view.shownTable[i];
        changedCount += entryChanged[i];
    }
    std::memcpy(view.shownTable, table, sizeof table);
    if (changedCount == 0) return false;
    const int w = view.width;
    changed = PictureArea{w, view.height, -1, -1};
    const uint8_t* indices = view.indices.data();
    uint32_t* colors = view.colors.data();
    if (changedCount > 64) {
        // Most of the table: every pixel through it, the area as a whole.
        for (size_t i = 0; i < view.indices.size(); ++i) colors[i] = table[indices[i]];
        view.coloured = true;
        changed = PictureArea{0, 0, w - 1, view.height - 1};
        return true;
    }
    // A few entries (a colour-editor step): their pixels found with memchr,
    // which runs through a row many bytes at a time.
    uint8_t few[4];
    int fewCount = 0;
    if (changedCount <= 4)
        for (int i = 0; i < 256; ++i)
            if (entryChanged[i]) few[fewCount++] = static_cast<uint8_t>(i);
    for (int y = 0; y < view.height; ++y) {
        const uint8_t* row = indices + static_cast<size_t>(y) * w;
        uint32_t* out = colors + static_cast<size_t>(y) * w;
        int first = -1, last = -1;
        if (fewCount > 0) {
            for (int e = 0; e < fewCount; ++e) {
                const uint8_t* at = row;
                const uint8_t* end = row + w;
                while ((at = static_cast<const uint8_t*>(std::memchr(at, few[e], static_cast<size_t>(end - at))))) {
                    const int x = static_cast<int>(at - row);
                    out[x] = table[few[e]];
                    if (first < 0 || x < first) first = x;
                    last = std::max(last, x);
                    ++at;
                }
            }
        } else {
            for (int x = 0; x < w; ++x) {
                if (!entryChanged[row[x]]) continue;
                out[x] = table[row[x]];
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) continue;
        changed.x0 = std::min(changed.x0, first);
        changed.x1 = std::max(changed.x1, last);
        changed.y0 = std::min(changed.y0, y);
        changed.y1 = y;
    }
    view.coloured = true;
    return changed.x1 >= 0;
}

bool cyclingRuns() {
    if (!view.shown || view.paused) return false;
    return std::any_of(view.cycles.begin(), view.cycles.end(), turns);
}

void toggleCyclePause(uint64_t nowMs) {
    if (view.paused) {
        view.start += nowMs - view.pausedAt;  // the clock stood still meanwhile
        view.paused = false;
    } else {
        view.paused = true;
        view.pausedAt = nowMs;
    }
}

int msUntilNextCycleStep(uint64_t nowMs) {
    if (!cyclingRuns()) return -1;
    if (view.blend) return BLEND_FRAME_MS;
    const uint64_t t = cycleTime(nowMs);
    double soonest = -1;
    for (size_t i = 0; i < view.cycles.size(); ++i) {
        const CycleRange& r = view.cycles[i];
        if (!turns(r)) continue;
        const int64_t steps = cycleSteps(i, nowMs);
        const double due = std::ceil(static_cast<double>(steps + 1) * 1000.0 / r.stepsPerSecond);
        const double wait = std::max(0.0, due - static_cast<double>(t));
        if (soonest < 0 || wait < soonest) soonest = wait;
    }
    return soonest < 0 ? -1 : static_cast<int>(soonest);
}

std::string pictureTitle() {
    return "dacpal: " + view.name + " (" + std::to_string(view.width) + " x " + std::to_string(view.height) + ")";
}

std::string pictureTitleAt(int x, int y) {
    if (!view.shown || x < 0 || y < 0 || x >= view.width || y >= view.height) return pictureTitle();
    const int entry = view.indices[static_cast<size_t>(y) * view.width + x];
    const uint8_t* c = vgaDac.rgb[entry];
    return pictureTitle() + ": entry " + std::to_string(entry) + " (" + std::to_string(c[0]) + "," +
           std::to_string(c[1]) + "," + std::to_string(c[2]) + ") at " + std::to_string(x) + "," + std::to_string(y);
}

bool pickPictureEntry(int x, int y) {
    if (!view.shown || x < 0 || y < 0 || x >= view.width || y >= view.height) return false;
    return requestCursorEntry(view.indices[static_cast<size_t>(y) * view.width + x]);
}

int startingZoom(int w, int h, int screenW, int screenH) {
    const int64_t roomW = static_cast<int64_t>(screenW) * 8 / 10, roomH = static_cast<int64_t>(screenH) * 8 / 10;
    int zoom = 1;
    while (zoom < MAX_PICTURE_ZOOM && static_cast<int64_t>(w) * (zoom + 1) <= roomW &&
           static_cast<int64_t>(h) * (zoom + 1) <= roomH)
        ++zoom;
    return zoom;
}

void startingWindowSize(int w, int h, int screenW, int screenH, int& windowW, int& windowH) {
    const int zoom = startingZoom(w, h, screenW, screenH);
    windowW = std::max(1, static_cast<int>(std::min<int64_t>(int64_t{w} * zoom, int64_t{screenW} * 8 / 10)));
    windowH = std::max(1, static_cast<int>(std::min<int64_t>(int64_t{h} * zoom, int64_t{screenH} * 8 / 10)));
}

namespace {

void clampAxis(int& origin, int window, int shown) {
    if (shown <= window) origin = (window - shown) / 2;
    else origin = std::clamp(origin, window - shown, 0);
}

}  // namespace

void clampViewport(PictureViewport& v, int pictureW, int pictureH) {
    clampAxis(v.originX, v.windowW, pictureW * v.zoom);
    clampAxis(v.originY, v.windowH, pictureH * v.zoom);
}

void resizeViewport(PictureViewport& v, int windowW, int windowH, int pictureW, int pictureH) {
    // The centre stays where it was.
    v.originX += (windowW - v.windowW) / 2;
    v.originY += (windowH - v.windowH) / 2;
    v.windowW = windowW;
    v.windowH = windowH;
    clampViewport(v, pictureW, pictureH);
}

void zoomViewport(PictureViewport& v, int steps, int wx, int wy, int pictureW, int pictureH) {
    const int zoom = std::clamp(v.zoom + steps, 1, MAX_PICTURE_ZOOM);
    if (zoom == v.zoom) return;
    // The picture point under the pointer, in 1/zoom pixels, stays under it.
    const int64_t px = int64_t{wx - v.originX}, py = int64_t{wy - v.originY};
    v.originX = wx - static_cast<int>(px * zoom / v.zoom);
    v.originY = wy - static_cast<int>(py * zoom / v.zoom);
    v.zoom = zoom;
    clampViewport(v, pictureW, pictureH);
}

void panViewport(PictureViewport& v, int dx, int dy, int pictureW, int pictureH) {
    v.originX += dx;
    v.originY += dy;
    clampViewport(v, pictureW, pictureH);
}

bool viewportPixel(const PictureViewport& v, int wx, int wy, int pictureW, int pictureH, int& x, int& y) {
    const int rx = wx - v.originX, ry = wy - v.originY;
    if (rx < 0 || ry < 0) return false;
    x = rx / v.zoom;
    y = ry / v.zoom;
    return x < pictureW && y < pictureH;
}
