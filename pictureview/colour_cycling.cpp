#include "pictureview/colour_cycling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dac_ports.h"

namespace {

// The cycles of the picture shown, for the whole run.
struct Cycling {
    std::vector<CycleRange> cycles;
    bool blend = false;
    // The cycles' clock: the time they have run is (now - start) while
    // running, and (pausedAt - start) while paused.
    uint64_t start = 0;
    bool paused = false;
    uint64_t pausedAt = 0;
};
Cycling cycling;

constexpr int BLEND_FRAME_MS = 16;

uint64_t cycleTime(uint64_t nowMs) {
    const uint64_t at = cycling.paused ? cycling.pausedAt : nowMs;
    return at > cycling.start ? at - cycling.start : 0;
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

void startCycling(const std::vector<CycleRange>& cycles, bool blend, uint64_t nowMs) {
    cycling = Cycling{};
    cycling.cycles = cycles;
    cycling.blend = blend;
    cycling.start = nowMs;
}

void stopCycling() { cycling = Cycling{}; }

const std::vector<CycleRange>& pictureCycles() { return cycling.cycles; }

int64_t cycleSteps(size_t range, uint64_t nowMs, float* fraction) {
    const CycleRange& r = cycling.cycles[range];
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
    if (cycling.cycles.empty()) return;
    uint32_t dac[256];
    std::memcpy(dac, colors, sizeof dac);
    for (size_t i = 0; i < cycling.cycles.size(); ++i) {
        const CycleRange& r = cycling.cycles[i];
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
            if (cycling.blend && fraction > 0) {
                const int next = ((from - direction) % n + n) % n;
                colors[r.low + e] = mix(now, dac[r.low + next], fraction);
            } else {
                colors[r.low + e] = now;
            }
        }
    }
}

bool cyclingRuns() {
    // No picture shown has no cycles: closing it stops them.
    if (cycling.paused) return false;
    return std::any_of(cycling.cycles.begin(), cycling.cycles.end(), turns);
}

void toggleCyclePause(uint64_t nowMs) {
    if (cycling.paused) {
        cycling.start += nowMs - cycling.pausedAt;  // the clock stood still meanwhile
        cycling.paused = false;
    } else {
        cycling.paused = true;
        cycling.pausedAt = nowMs;
    }
}

int msUntilNextCycleStep(uint64_t nowMs) {
    if (!cyclingRuns()) return -1;
    if (cycling.blend) return BLEND_FRAME_MS;
    const uint64_t t = cycleTime(nowMs);
    double soonest = -1;
    for (size_t i = 0; i < cycling.cycles.size(); ++i) {
        const CycleRange& r = cycling.cycles[i];
        if (!turns(r)) continue;
        const int64_t steps = cycleSteps(i, nowMs);
        const double due = std::ceil(static_cast<double>(steps + 1) * 1000.0 / r.stepsPerSecond);
        const double wait = std::max(0.0, due - static_cast<double>(t));
        if (soonest < 0 || wait < soonest) soonest = wait;
    }
    return soonest < 0 ? -1 : static_cast<int>(soonest);
}
