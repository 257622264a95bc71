#include "pictureview/picture_view.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "editor/cursor.h"
#include "platform/dac_ports.h"

namespace {

// The picture and what it shows, for the whole run.
struct PictureView {
    bool shown = false;
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    // For each entry, one bit a tile of PICTURE_TILE x PICTURE_TILE pixels
    // (row by row of tiles): set where the entry is used.
    int tilesAcross = 0, tilesDown = 0;
    size_t tileWords = 0;  // an entry's bits
    std::vector<uint64_t> entryTiles;
    std::vector<uint64_t> usedTiles;  // markChangedTiles' own, kept for the next call
    uint32_t shownTable[256] = {};
    bool refreshed = false;  // shownTable holds the colours as last refreshed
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

// Where each entry is used, by tiles: a change of a few entries then finds
// its tiles in a few hundred bytes, without reading the picture.
void indexEntryTiles() {
    view.tilesAcross = (view.width + PICTURE_TILE - 1) / PICTURE_TILE;
    view.tilesDown = (view.height + PICTURE_TILE - 1) / PICTURE_TILE;
    view.tileWords = (static_cast<size_t>(view.tilesAcross) * static_cast<size_t>(view.tilesDown) + 63) / 64;
    view.entryTiles.assign(256 * view.tileWords, 0);
    for (int y = 0; y < view.height; ++y) {
        const uint8_t* row = view.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(view.width);
        const size_t firstTile = static_cast<size_t>(y / PICTURE_TILE) * static_cast<size_t>(view.tilesAcross);
        for (int x = 0; x < view.width; ++x) {
            const size_t t = firstTile + static_cast<size_t>(x / PICTURE_TILE);
            view.entryTiles[row[x] * view.tileWords + t / 64] |= uint64_t{1} << (t % 64);
        }
    }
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
    indexEntryTiles();
    view.cycles = cycles.empty() ? picture.cycles : cycles;
    view.blend = blend;
    view.start = nowMs;
}

bool pictureShown() { return view.shown; }
void closePicture() { view = PictureView{}; }
int pictureWidth() { return view.width; }
int pictureHeight() { return view.height; }
const uint8_t* pictureIndices() { return view.indices.data(); }
const uint32_t* pictureTable() { return view.shownTable; }

void colourPicture(uint32_t* out) {
    for (size_t i = 0; i < view.indices.size(); ++i) out[i] = view.shownTable[view.indices[i]];
}

void colourPictureArea(uint32_t* out, int pitch, const uint32_t colors[256], const PixelArea& area) {
    for (int y = area.y0; y <= area.y1; ++y) {
        const uint8_t* src = view.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(view.width);
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + static_cast<size_t>(y) * pitch);
        for (int x = area.x0; x <= area.x1; ++x) row[x] = colors[src[x]];
    }
}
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

int refreshPicture(uint64_t nowMs, bool entryChanged[256]) {
    if (!view.shown) return 0;
    uint32_t table[256];
    pictureColorTable(nowMs, table);
    int count = 0;
    for (int i = 0; i < 256; ++i) {
        entryChanged[i] = !view.refreshed || table[i] != view.shownTable[i];
        count += entryChanged[i];
    }
    std::memcpy(view.shownTable, table, sizeof table);
    view.refreshed = true;
    return count;
}

bool markChangedTiles(const bool entryChanged[256], const PixelArea& area, int tile, uint8_t* marks, int across) {
    assert(tile >= PICTURE_TILE && tile % PICTURE_TILE == 0);  // whole tiles of the index, or marks are missed
    assert(area.x0 >= 0 && area.y0 >= 0);  // marks[0] is the tile of a pixel of the picture
    // The tiles of any changed entry on area's rows of tiles, then each of
    // them to the tile of marks holding it.
    const size_t across8 = static_cast<size_t>(view.tilesAcross);
    const size_t firstWord = static_cast<size_t>(area.y0 / PICTURE_TILE) * across8 / 64;
    const size_t endWord = (static_cast<size_t>(area.y1 / PICTURE_TILE + 1) * across8 + 63) / 64;
    std::vector<uint64_t>& used = view.usedTiles;
    used.assign(view.tileWords, 0);
    for (int e = 0; e < 256; ++e) {
        if (!entryChanged[e]) continue;
        const uint64_t* bits = view.entryTiles.data() + static_cast<size_t>(e) * view.tileWords;
        for (size_t i = firstWord; i < endWord; ++i) used[i] |= bits[i];
    }
    const int group = tile / PICTURE_TILE;
    const int tx0 = area.x0 / tile, ty0 = area.y0 / tile;
    const int fx0 = area.x0 / PICTURE_TILE, fx1 = area.x1 / PICTURE_TILE;
    bool any = false;
    for (int fy = area.y0 / PICTURE_TILE; fy <= area.y1 / PICTURE_TILE; ++fy) {
        uint8_t* row = marks + static_cast<size_t>(fy / group - ty0) * static_cast<size_t>(across);
        for (int fx = fx0; fx <= fx1; ++fx) {
            const size_t t = static_cast<size_t>(fy) * static_cast<size_t>(view.tilesAcross) + static_cast<size_t>(fx);
            if (!(used[t / 64] >> (t % 64) & 1)) continue;
            row[fx / group - tx0] = 1;
            any = true;
        }
    }
    return any;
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

namespace {

// The window for a w x h picture at this zoom: its size, at most 80% of the screen.
void windowAtZoom(int w, int h, int zoom, int screenW, int screenH, int& windowW, int& windowH) {
    windowW = std::max(1, static_cast<int>(std::min<int64_t>(int64_t{w} * zoom, int64_t{screenW} * 8 / 10)));
    windowH = std::max(1, static_cast<int>(std::min<int64_t>(int64_t{h} * zoom, int64_t{screenH} * 8 / 10)));
}

}  // namespace

void startingWindowSize(int w, int h, int screenW, int screenH, int& windowW, int& windowH) {
    windowAtZoom(w, h, startingZoom(w, h, screenW, screenH), screenW, screenH, windowW, windowH);
}

void sideBySideSizes(int pictureW, int pictureH, int screenW, int screenH, int& mainW, int& mainH, int& zoom,
                     int& windowW, int& windowH) {
    const int startZoom = startingZoom(pictureW, pictureH, screenW, screenH);
    zoom = startZoom;
    windowAtZoom(pictureW, pictureH, zoom, screenW, screenH, windowW, windowH);
    if (int64_t{mainW} + windowW <= screenW) return;
    // The editor's own scales below its size, largest first, each beside the
    // largest zoom that fits.
    for (int scale = std::min(mainW / 320, mainH / 240); scale >= 1; --scale) {
        const int w = 320 * scale, h = 240 * scale;
        if (w >= mainW && h >= mainH) continue;  // no smaller than it is
        for (int z = startZoom; z >= 1; --z) {
            int ww = 0, wh = 0;
            windowAtZoom(pictureW, pictureH, z, screenW, screenH, ww, wh);
            if (int64_t{w} + ww <= screenW) {
                mainW = w;
                mainH = h;
                zoom = z;
                windowW = ww;
                windowH = wh;
                return;
            }
        }
    }
}

void pictureWindowPlace(const WindowRect& screen, WindowRect& main, int panelX, int& w, int h, int& x, int& y) {
    const int right = screen.x + screen.w;
    const int roomRight = right - (main.x + main.w), roomLeft = main.x - screen.x;
    const bool toRight = roomRight >= roomLeft;
    if (w <= roomRight) {
        x = main.x + main.w;
    } else if (w <= roomLeft) {
        x = main.x - w;
    } else if (main.w + w <= screen.w) {
        main.x = toRight ? right - w - main.w : screen.x + w;
        x = toRight ? main.x + main.w : screen.x;
    } else {
        // The grid is on the main window's left: the picture goes over it.
        main.x = std::max(screen.x, right - main.w);
        x = screen.x;
        w = std::max(1, std::min(w, main.x + panelX - screen.x));
    }
    x = std::max(x, screen.x);
    y = std::max(std::min(main.y, screen.y + screen.h - h), screen.y);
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

bool viewportArea(const PictureViewport& v, int x0, int y0, int x1, int y1, int pictureW, int pictureH,
                  PixelArea& area) {
    // Window pixels left of or above the picture are negative here: they
    // round towards the picture's first pixel, and are clamped to it.
    const auto first = [&](int w, int origin) { return std::max(0, (w - origin) / v.zoom); };
    const auto last = [&](int w, int origin, int size) {
        const int r = w - 1 - origin;
        return r < 0 ? -1 : std::min(size - 1, r / v.zoom);
    };
    area = PixelArea{first(x0, v.originX), first(y0, v.originY), last(x1, v.originX, pictureW),
                       last(y1, v.originY, pictureH)};
    return area.x0 <= area.x1 && area.y0 <= area.y1;
}

void viewportWindowArea(const PictureViewport& v, const PixelArea& area, int& x0, int& y0, int& x1, int& y1) {
    x0 = std::clamp(v.originX + area.x0 * v.zoom, 0, v.windowW);
    y0 = std::clamp(v.originY + area.y0 * v.zoom, 0, v.windowH);
    x1 = std::clamp(v.originX + (area.x1 + 1) * v.zoom, x0, v.windowW);
    y1 = std::clamp(v.originY + (area.y1 + 1) * v.zoom, y0, v.windowH);
}

namespace {

// count source pixels, each zoom window pixels wide, through colors: with
// the zoom known when compiled the inner loop is unrolled.
template <int ZOOM>
uint32_t* expandRow(uint32_t* out, const uint8_t* src, int count, const uint32_t* colors, int zoom) {
    const int z = ZOOM > 0 ? ZOOM : zoom;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = colors[src[i]];
        for (int k = 0; k < z; ++k) out[k] = c;
        out += z;
    }
    return out;
}

// Window pixels x0..x1 (half-open) of picture row py into out (out[0] is
// window pixel x0): left of the picture, then its pixels zoom times each
// (the first and last perhaps cut by the area's edges), then right of it.
void drawRow(uint32_t* out, const PictureViewport& v, const uint32_t colors[256], int py, int x0, int x1) {
    const int w = view.width, zoom = v.zoom;
    const auto at = [&](int wx) { return out + (wx - x0); };
    if (py < 0 || py >= view.height) {
        std::fill(at(x0), at(x1), 0u);
        return;
    }
    const uint8_t* src = view.indices.data() + static_cast<size_t>(py) * static_cast<size_t>(w);
    const int start = std::clamp(v.originX, x0, x1), stop = std::clamp(v.originX + w * zoom, x0, x1);
    std::fill(at(x0), at(start), 0u);
    std::fill(at(stop), at(x1), 0u);
    if (start >= stop) return;
    int wx = start;
    int px = (wx - v.originX) / zoom;
    const int headEnd = std::min(stop, v.originX + (px + 1) * zoom);
    if (wx > v.originX + px * zoom) {
        std::fill(at(wx), at(headEnd), colors[src[px++]]);
        wx = headEnd;
    }
    const int whole = (stop - wx) / zoom;
    uint32_t* next = at(wx);
    switch (zoom) {
    case 1: next = expandRow<1>(next, src + px, whole, colors, zoom); break;
    case 2: next = expandRow<2>(next, src + px, whole, colors, zoom); break;
    case 3: next = expandRow<3>(next, src + px, whole, colors, zoom); break;
    case 4: next = expandRow<4>(next, src + px, whole, colors, zoom); break;
    default: next = expandRow<0>(next, src + px, whole, colors, zoom); break;
    }
    px += whole;
    std::fill(next, at(stop), colors[src[std::min(px, w - 1)]]);
}

// count pixels to a surface row that the display, not this process, reads
// next, by stores that bypass the cache: no line is read in first only to
// be overwritten, which saves that read for every line of a whole window.
void streamPixels(uint32_t* out, const uint32_t* in, int count) {
#if defined(__SSE2__)
    int i = 0;
    for (; i < count && reinterpret_cast<uintptr_t>(out + i) % 16 != 0; ++i) out[i] = in[i];
    for (; i + 4 <= count; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    for (; i < count; ++i) out[i] = in[i];
#else
    std::memcpy(out, in, static_cast<size_t>(count) * sizeof(uint32_t));
#endif
}

// From this many window pixels an area is drawn a picture row at a time
// into a buffer and streamed to the surface (a cycle over every entry, a
// resize); below it, in place, where the next change may find it cached.
constexpr int STREAM_PIXELS = 64 * 1024;
std::vector<uint32_t> rowBuffer;

}  // namespace

void drawPictureArea(uint32_t* surface, int pitch, const PictureViewport& v, const uint32_t colors[256], int x0,
                     int y0, int x1, int y1) {
    const int width = x1 - x0;
    if (width <= 0) return;
    const bool stream = static_cast<int64_t>(width) * (y1 - y0) >= STREAM_PIXELS;
    if (stream) rowBuffer.resize(static_cast<size_t>(width));
    const uint32_t* previous = nullptr;
    int previousRow = -2;
    for (int wy = y0; wy < y1; ++wy) {
        uint32_t* row =
            reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(surface) + static_cast<size_t>(wy) * pitch) + x0;
        const int ry = wy - v.originY;
        const int py = ry < 0 ? -1 : ry / v.zoom;
        // The other rows of a picture row: a copy of its first.
        if (py != previousRow) {  // never -2: previous is set on the first row
            uint32_t* drawn = stream ? rowBuffer.data() : row;
            drawRow(drawn, v, colors, py, x0, x1);
            previous = drawn;
            previousRow = py;
            if (!stream) continue;
        }
        if (stream) streamPixels(row, previous, width);
        else std::memcpy(row, previous, static_cast<size_t>(width) * sizeof(uint32_t));
    }
#if defined(__SSE2__)
    if (stream) _mm_sfence();  // the streamed stores are seen before the display is told to read them
#endif
}
