#include "pictureview/picture_drawing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pictureview/shown_picture.h"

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

// The picture's pixels, looked up once an area rather than once a row.
struct Source {
    const uint8_t* indices;
    int width, height;
};

// Window pixels x0..x1 (half-open) of picture row py into out (out[0] is
// window pixel x0): left of the picture, then its pixels zoom times each
// (the first and last perhaps cut by the area's edges), then right of it.
void drawRow(uint32_t* out, const Source& picture, const PictureViewport& v, const uint32_t colors[256], int py,
             int x0, int x1) {
    const int w = picture.width, zoom = v.zoom;
    const auto at = [&](int wx) { return out + (wx - x0); };
    if (py < 0 || py >= picture.height) {
        std::fill(at(x0), at(x1), 0u);
        return;
    }
    const uint8_t* src = picture.indices + static_cast<size_t>(py) * static_cast<size_t>(w);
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
    const Source picture{pictureIndices(), pictureWidth(), pictureHeight()};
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
            drawRow(drawn, picture, v, colors, py, x0, x1);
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
