#include "quantize/wu_cuts.h"

#include <algorithm>

#include "formats/palette_formats.h"

namespace {

constexpr int LEVELS = 64;        // a 6-bit component's values
constexpr int SIDE = LEVELS + 1;  // the moments have a zero plane below each axis

// Wu's cumulative moments over the 6-bit cube, in OKLab: each cell's
// weight, its weighted sums of L, a and b, and of their squares.  After
// cumulate(), a cell holds the sums of every cell at or below it on all
// three axes, so any box's sums are eight lookups.
struct Moments {
    std::vector<double> w, l, a, b, q;
    Moments() : w(size_t(SIDE) * SIDE * SIDE), l(w.size()), a(w.size()), b(w.size()), q(w.size()) {}
    static size_t at(int r, int g, int bl) { return (size_t(r) * SIDE + size_t(g)) * SIDE + size_t(bl); }
    void cumulate() {
        for (std::vector<double>* m : {&w, &l, &a, &b, &q}) {
            std::vector<double>& v = *m;
            for (int r = 1; r < SIDE; ++r)
                for (int g = 1; g < SIDE; ++g)
                    for (int bl = 1; bl < SIDE; ++bl) v[at(r, g, bl)] += v[at(r, g, bl - 1)];
            for (int r = 1; r < SIDE; ++r)
                for (int g = 1; g < SIDE; ++g)
                    for (int bl = 1; bl < SIDE; ++bl) v[at(r, g, bl)] += v[at(r, g - 1, bl)];
            for (int r = 1; r < SIDE; ++r)
                for (int g = 1; g < SIDE; ++g)
                    for (int bl = 1; bl < SIDE; ++bl) v[at(r, g, bl)] += v[at(r - 1, g, bl)];
        }
    }
};

// A box of cells: (low, high] on each axis, in moment coordinates 0..64.
struct Box {
    int low[3] = {0, 0, 0}, high[3] = {LEVELS, LEVELS, LEVELS};
};

struct BoxSums {
    double w = 0, l = 0, a = 0, b = 0, q = 0;
};

double volume(const std::vector<double>& m, const int low[3], const int high[3]) {
    return m[Moments::at(high[0], high[1], high[2])] - m[Moments::at(high[0], high[1], low[2])] -
           m[Moments::at(high[0], low[1], high[2])] + m[Moments::at(high[0], low[1], low[2])] -
           m[Moments::at(low[0], high[1], high[2])] + m[Moments::at(low[0], high[1], low[2])] +
           m[Moments::at(low[0], low[1], high[2])] - m[Moments::at(low[0], low[1], low[2])];
}

BoxSums sumsOf(const Moments& m, const int low[3], const int high[3]) {
    return {volume(m.w, low, high), volume(m.l, low, high), volume(m.a, low, high), volume(m.b, low, high),
            volume(m.q, low, high)};
}

double spread(const BoxSums& s) { return s.w > 0 ? (s.l * s.l + s.a * s.a + s.b * s.b) / s.w : 0; }
double variance(const BoxSums& s) { return s.w > 0 ? s.q - spread(s) : 0; }

// Cuts the box where the two halves' variances add up least (their
// spreads most), into itself and `upper`; false when no cut leaves
// weight on both sides.
bool cutBox(const Moments& m, Box& box, Box& upper) {
    const BoxSums whole = sumsOf(m, box.low, box.high);
    double best = -1;
    int bestAxis = -1, bestAt = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int at = box.low[axis] + 1; at < box.high[axis]; ++at) {
            int high[3] = {box.high[0], box.high[1], box.high[2]};
            high[axis] = at;
            const BoxSums lower = sumsOf(m, box.low, high);
            const BoxSums rest = {whole.w - lower.w, whole.l - lower.l, whole.a - lower.a, whole.b - lower.b, 0};
            if (lower.w <= 0 || rest.w <= 0) continue;
            const double score = spread(lower) + spread(rest);
            if (score > best) {
                best = score;
                bestAxis = axis;
                bestAt = at;
            }
        }
    if (bestAxis < 0) return false;
    upper = box;
    upper.low[bestAxis] = bestAt;
    box.high[bestAxis] = bestAt;
    return true;
}

// Up to `wanted` boxes' mean colours, in OKLab, from Wu's cuts.
}  // namespace

std::vector<Oklab> wuColours(const std::vector<uint32_t>& colours, const std::vector<double>& weights,
                             const std::vector<Oklab>& labs, int wanted) {
    if (wanted <= 0) return {};
    Moments m;
    for (size_t i = 0; i < colours.size(); ++i) {
        const Rgb8 c = {uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i])};
        const size_t cell = Moments::at(nearestSixBit(c.r) + 1, nearestSixBit(c.g) + 1, nearestSixBit(c.b) + 1);
        const Oklab& p = labs[i];
        const double w = weights[i];
        m.w[cell] += w;
        m.l[cell] += w * p.L;
        m.a[cell] += w * p.a;
        m.b[cell] += w * p.b;
        m.q[cell] += w * (double(p.L) * p.L + double(p.a) * p.a + double(p.b) * p.b);
    }
    m.cumulate();
    std::vector<Box> boxes(1);
    std::vector<double> varianceLeft(1, variance(sumsOf(m, boxes[0].low, boxes[0].high)));
    while (int(boxes.size()) < wanted) {
        const size_t next = size_t(std::max_element(varianceLeft.begin(), varianceLeft.end()) - varianceLeft.begin());
        if (varianceLeft[next] <= 0) break;  // every box is one colour, or cannot be cut
        Box upper;
        if (!cutBox(m, boxes[next], upper)) {
            varianceLeft[next] = 0;
            continue;
        }
        boxes.push_back(upper);
        varianceLeft[next] = variance(sumsOf(m, boxes[next].low, boxes[next].high));
        varianceLeft.push_back(variance(sumsOf(m, upper.low, upper.high)));
    }
    std::vector<Oklab> means;
    for (const Box& box : boxes) {
        const BoxSums s = sumsOf(m, box.low, box.high);
        if (s.w > 0) means.push_back({float(s.l / s.w), float(s.a / s.w), float(s.b / s.w)});
    }
    return means;
}
