// In-process figures for the program's hot paths, on the headless host.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/colour_editor.h"
#include "editor/editor_state.h"
#include "editor/gradient.h"
#include "editor/status_panel.h"
#include "editor/swatch_grid.h"
#include "files/palette_file.h"
#ifdef DACPAL_WINDOW_LOGIC
#include "hosts/sdl/picture.h"
#include "hosts/sdl/screenshot_name.h"
#endif
#include "platform/dac_ports.h"
#include "hosts/headless/headless_host.h"
#include "display/drawing.h"
#include "input/keyboard.h"
#include "display/screen.h"

namespace {

void freshEditor() {
    headlessReset();
    setGraphicsMode();
    editorState = EditorState{};
    editorState.paletteFileName = "bench.pal";
    editorState.cursorX = editorState.cursorY = 1;
}

void BM_ColourEditorPass(benchmark::State& state) {
    // Each ignored key is one pass: lines, knobs, marker, one poll.
    constexpr int PASSES = 10000;
    std::vector<BiosKey> keys(PASSES, extendedKey(SCAN_F5));
    keys.push_back(biosKey(13));
    freshEditor();
    editorState.currentColor = 37;
    for (auto _ : state) {
        headlessSetKeys(keys);
        editColor();
    }
    state.counters["per_pass"] =
        benchmark::Counter(PASSES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ColourEditorPass)->Unit(benchmark::kMillisecond);

void BM_DrawStatusPanel(benchmark::State& state) {
    freshEditor();
    for (auto _ : state) drawStatusPanel();
}
BENCHMARK(BM_DrawStatusPanel);

void BM_DrawSwatchGrid(benchmark::State& state) {
    freshEditor();
    for (auto _ : state) drawSwatchGrid();
}
BENCHMARK(BM_DrawSwatchGrid);

void BM_FillGradient(benchmark::State& state) {
    freshEditor();
    for (auto _ : state) fillGradient(0, 255, 63, 0, 17, 0, 63, 40);
}
BENCHMARK(BM_FillGradient);

void BM_FloodFillWholeScreen(benchmark::State& state) {
    freshEditor();
    uint8_t paint = 1;
    for (auto _ : state) floodFill(1, 1, paint++ | 1, -1);
}
BENCHMARK(BM_FloodFillWholeScreen);

struct TempDir {
    std::string path;
    std::string old;
    TempDir() {
        char pattern[] = "/tmp/dacpal-bench-XXXXXX";
        path = mkdtemp(pattern);
        char cwd[4096];
        old = getcwd(cwd, sizeof cwd);
        if (chdir(path.c_str()) != 0) std::abort();
    }
    ~TempDir() {
        if (chdir(old.c_str()) != 0) std::abort();
        std::system(("rm -rf " + path).c_str());
    }
};

void BM_SavePalette(benchmark::State& state) {
    TempDir dir;
    freshEditor();
    for (auto _ : state) {
        headlessSetKeys({biosKey(' ')});
        savePalette("bench.pal");
    }
}
BENCHMARK(BM_SavePalette)->Unit(benchmark::kMicrosecond);

void BM_LoadPalette(benchmark::State& state) {
    TempDir dir;
    freshEditor();
    headlessSetKeys({biosKey(' ')});
    savePalette("bench.pal");
    for (auto _ : state) loadPalette("bench.pal");
}
BENCHMARK(BM_LoadPalette)->Unit(benchmark::kMicrosecond);

#ifdef DACPAL_WINDOW_LOGIC
// The window's present path without the X server: find what changed since
// the last frame and scale it into a 960 x 720 surface through the DAC's
// colours.  Arg 0: one entry changed (a slider step); 1: entry 0, which
// colours most of the screen.
void BM_PresentChange(benchmark::State& state) {
    freshEditor();
    drawSwatchGrid();
    const int entry = state.range(0) == 0 ? 37 : 0;
    static uint8_t shownPixels[SCREEN_WIDTH * SCREEN_HEIGHT];
    static uint8_t shownDac[256][3];
    std::memcpy(shownPixels, screenState.pixels, sizeof shownPixels);
    static std::vector<uint32_t> surface(960 * 720);
    Scaling scaling;
    fitScaling(scaling, 960, 720);
    uint8_t step = 0;
    for (auto _ : state) {
        std::memcpy(shownDac, vgaDac.rgb, sizeof shownDac);
        vgaDac.rgb[entry][0] = ++step & 63;
        PixelArea area;
        if (changedArea(screenState.pixels, vgaDac.rgb, shownPixels, shownDac, area)) {
            PixelArea parts[MAX_CHANGED_PARTS];
            const int count = splitChangedArea(screenState.pixels, vgaDac.rgb, shownPixels, shownDac, area, parts);
            uint32_t colors[256];
            dacColors(colors);
            for (int i = 0; i < count; ++i)
                benchmark::DoNotOptimize(drawArea(surface.data(), 960 * 4, scaling, colors, screenState.pixels, parts[i]));
        }
    }
}
BENCHMARK(BM_PresentChange)->Arg(0)->Arg(1);

// Only the scan for what changed, on the same screen and changes: the
// bounding box, then the rectangles it is sent as.
void BM_ChangedArea(benchmark::State& state) {
    freshEditor();
    drawSwatchGrid();
    const int entry = state.range(0) == 0 ? 37 : 0;
    static uint8_t shownDac[256][3];
    std::memcpy(shownDac, vgaDac.rgb, sizeof shownDac);
    vgaDac.rgb[entry][0] ^= 1;
    int count = 0;
    for (auto _ : state) {
        PixelArea area, parts[MAX_CHANGED_PARTS];
        if (changedArea(screenState.pixels, vgaDac.rgb, screenState.pixels, shownDac, area))
            count = splitChangedArea(screenState.pixels, vgaDac.rgb, screenState.pixels, shownDac, area, parts);
        benchmark::DoNotOptimize(parts);
    }
    state.counters["parts"] = count;
}
BENCHMARK(BM_ChangedArea)->Arg(0)->Arg(1);

// Ctrl+F5's new file, the first of a session (the dearest: later ones go
// straight to the number after the last), with 0 or 9,000 screenshots there.
void BM_ScreenshotFile(benchmark::State& state) {
    TempDir dir;
    for (int n = 1; n <= state.range(0); ++n) close(open(screenshotName(n).c_str(), O_WRONLY | O_CREAT, 0644));
    long probes = 0;
    for (auto _ : state) {
        ScreenshotNames names;
        std::string name;
        const int fd = createScreenshotFile(names, AT_FDCWD, name);
        if (fd < 0) std::abort();
        close(fd);
        unlink(name.c_str());
        probes = names.probes;
    }
    state.counters["lookups"] = static_cast<double>(probes);
}
BENCHMARK(BM_ScreenshotFile)->Arg(0)->Arg(9000)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
