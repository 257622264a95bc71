// In-process figures for the program's hot paths, on the headless host.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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
#include "hosts/sdl/picture_changes.h"
#include "hosts/sdl/screen_scaling.h"
#include "hosts/sdl/screenshot_name.h"
#endif
#include "pictures/picture.h"
#include "platform/dac_ports.h"
#include "pictureview/picture_drawing.h"
#include "pictureview/picture_viewport.h"
#include "pictureview/shown_picture.h"
#include "hosts/headless/headless_host.h"
#include "display/drawing.h"
#include "input/keyboard.h"
#include "display/screen.h"
#include "tables/lookup_tables.h"
#include "tables/remap.h"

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
    for (auto _ : state) savePalette("bench.pal");
}
BENCHMARK(BM_SavePalette)->Unit(benchmark::kMicrosecond);

void BM_LoadPalette(benchmark::State& state) {
    TempDir dir;
    freshEditor();
    savePalette("bench.pal");
    for (auto _ : state) loadPalette("bench.pal");
}
BENCHMARK(BM_LoadPalette)->Unit(benchmark::kMicrosecond);

// A 1920 x 1080 picture of 256 colours as art often is: flat blocks in the
// top half, a gradient with random dithering in the bottom half.
constexpr int PICTURE_WIDTH = 1920, PICTURE_HEIGHT = 1080;

std::vector<uint8_t> benchPixels() {
    std::vector<uint8_t> pixels(PICTURE_WIDTH * PICTURE_HEIGHT);
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int x = 0; x < PICTURE_WIDTH; ++x)
            pixels[y * PICTURE_WIDTH + x] = static_cast<uint8_t>(
                y < PICTURE_HEIGHT / 2 ? x / 16 + y / 16 * 7
                                       : x / 8 + y / 4 + ((uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 29));
    return pixels;
}

// An 8-bit PCX, run-length coded as ZSoft describes it, with its palette.
std::vector<uint8_t> benchPcx(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> pcx(128, 0);
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 1;
    pcx[8] = (PICTURE_WIDTH - 1) & 0xFF, pcx[9] = (PICTURE_WIDTH - 1) >> 8;
    pcx[10] = (PICTURE_HEIGHT - 1) & 0xFF, pcx[11] = (PICTURE_HEIGHT - 1) >> 8;
    pcx[66] = PICTURE_WIDTH & 0xFF, pcx[67] = PICTURE_WIDTH >> 8;
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        const uint8_t* row = pixels.data() + y * PICTURE_WIDTH;
        for (int x = 0; x < PICTURE_WIDTH;) {
            int run = 1;
            while (x + run < PICTURE_WIDTH && run < 63 && row[x + run] == row[x]) ++run;
            if (run > 1 || row[x] >= 0xC0) pcx.push_back(static_cast<uint8_t>(0xC0 | run));
            pcx.push_back(row[x]);
            x += run;
        }
    }
    pcx.push_back(0x0C);
    for (int i = 0; i < 768; ++i) pcx.push_back(static_cast<uint8_t>(i / 3));
    return pcx;
}

// The same pixels as an 8-bit indexed PNG, as libpng writes it by default.
std::vector<uint8_t> benchPng(const std::vector<uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = PICTURE_WIDTH;
    image.height = PICTURE_HEIGHT;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    uint8_t colours[256 * 3];
    for (int i = 0; i < 768; ++i) colours[i] = static_cast<uint8_t>(i / 3);
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, colours)) std::abort();
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, colours)) std::abort();
    png.resize(size);
    return png;
}

// Decoding a picture into its indices, from memory.  Arg 0: PCX, 1: PNG.
void BM_DecodePicture(benchmark::State& state) {
    const std::vector<uint8_t> pixels = benchPixels();
    const std::vector<uint8_t> bytes = state.range(0) == 0 ? benchPcx(pixels) : benchPng(pixels);
    IndexedPicture picture;
    for (auto _ : state)
        if (!readPicture(bytes.data(), bytes.size(), picture).ok) std::abort();
    if (picture.pixels != pixels) std::abort();
    state.SetLabel(std::string(state.range(0) == 0 ? "PCX" : "PNG") + " 1920 x 1080, " +
                   std::to_string(bytes.size() / 1024) + " KiB");
}
BENCHMARK(BM_DecodePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The lookup tables of --make.  Arg 0: a game-like palette, 16 ramps of 16
// shades of a hue (as Doom's and Quake's are laid out); 1: 256 random colours.
PaletteData benchPalette(int kind) {
    PaletteData palette;
    palette.entries = PALETTE_ENTRIES;
    uint32_t seed = 12345;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        for (int k = 0; k < 3; ++k) {
            if (kind == 1) {
                seed = seed * 1664525u + 1013904223u;
                palette.rgb[entry][k] = static_cast<uint8_t>(seed >> 26);
            } else {
                // Ramp r's hue: red, green and blue weights from its number.
                const int ramp = entry / 16, shade = entry % 16;
                const int weight = ((ramp >> k) & 1) * 2 + ((ramp >> (k + 3)) & 1) + 1;
                palette.rgb[entry][k] = static_cast<uint8_t>(std::min(63, weight * (shade + 1) * 63 / 64));
            }
        }
    }
    return palette;
}

void BM_TableColormap(benchmark::State& state) {
    const PaletteData palette = benchPalette(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(makeColormap(palette, EntrySet()));
}
BENCHMARK(BM_TableColormap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --remap of a 1920 x 1080 true-colour picture to the game-like palette.
// Picture 0: a plasma of smooth waves (a few hundred thousand colours, in
// runs); 1: a photo-like one, the plasma with noise of +-12 on every
// component, so neighbours rarely repeat; 2: every pixel a random colour,
// the colour cache's worst case.  Method 0 FAST, 1 PLAIN.
std::vector<uint8_t> benchColourPicture(int kind, int width, int height) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    uint32_t seed = 2024;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            for (int k = 0; k < 3; ++k) {
                seed = seed * 1664525u + 1013904223u;
                const float wave = std::sin(static_cast<float>(x) / (97.0f + 31.0f * k) +
                                            static_cast<float>(y) / (61.0f + 17.0f * k) + 2.0f * k);
                int value = static_cast<int>(127.5f + 127.5f * wave);
                if (kind == 1) value += static_cast<int>(seed >> 27) - 12;
                if (kind == 2) value = static_cast<int>(seed >> 24);
                p[k] = static_cast<uint8_t>(std::clamp(value, 0, 255));
            }
            p[3] = 255;
        }
    return rgba;
}

constexpr int BENCH_WIDTH = 1920, BENCH_HEIGHT = 1080;

void BM_Remap(benchmark::State& state) {
    const PaletteData palette = benchPalette(0);
    const std::vector<uint8_t> rgba = benchColourPicture(static_cast<int>(state.range(0)), BENCH_WIDTH, BENCH_HEIGHT);
    const SearchMethod method = state.range(1) == 0 ? SearchMethod::FAST : SearchMethod::PLAIN;
    std::vector<uint8_t> indices(size_t(BENCH_WIDTH) * BENCH_HEIGHT);
    for (auto _ : state) {
        remapPixels(rgba.data(), BENCH_WIDTH, BENCH_HEIGHT, palette, ~EntrySet(), Dither::NONE, indices.data(),
                    nullptr, method);
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_Remap)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// What --info adds (the changed pixels and the largest distance), and the
// two dithers, on the plasma with FAST.  Arg: 0 none with the figures,
// 1 ordered, 2 floyd-steinberg.
void BM_RemapDither(benchmark::State& state) {
    const PaletteData palette = benchPalette(0);
    const std::vector<uint8_t> rgba = benchColourPicture(0, BENCH_WIDTH, BENCH_HEIGHT);
    const Dither dither = state.range(0) == 1 ? Dither::ORDERED : state.range(0) == 2 ? Dither::FLOYD_STEINBERG
                                                                                      : Dither::NONE;
    std::vector<uint8_t> indices(size_t(BENCH_WIDTH) * BENCH_HEIGHT);
    RemapFigures figures;
    for (auto _ : state) {
        remapPixels(rgba.data(), BENCH_WIDTH, BENCH_HEIGHT, palette, ~EntrySet(), dither, indices.data(),
                    state.range(0) == 0 ? &figures : nullptr);
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_RemapDither)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The perceptual choice, half and half: 65,536 searches in OKLab (the
// diagonal is the palette itself).
const TableRule PERCEPTUAL = {TableLight::LINEAR, TableMatch::OKLAB, {}};

void BM_TableTranmap(benchmark::State& state) {
    const PaletteData palette = benchPalette(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(makeTranmap(palette, 50, EntrySet(), PERCEPTUAL));
}
BENCHMARK(BM_TableTranmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same table by a plain search over all 256 entries for every colour:
// the figure the fast search is measured against.
void BM_TableTranmapPlainSearch(benchmark::State& state) {
    const PaletteData palette = benchPalette(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(makeTranmap(palette, 50, EntrySet(), PERCEPTUAL, SearchMethod::PLAIN));
}
BENCHMARK(BM_TableTranmapPlainSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Boom's rule, the default: 65,536 exact squared-RGB scans of 256 entries.
void BM_TableTranmapEngineRule(benchmark::State& state) {
    const PaletteData palette = benchPalette(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(makeTranmap(palette, TRANMAP_DEFAULT_PERCENT, EntrySet()));
}
BENCHMARK(BM_TableTranmapEngineRule)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TableQuakeColormap(benchmark::State& state) {
    const PaletteData palette = benchPalette(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(makeQuakeColormap(palette, 32, EntrySet()));
}
BENCHMARK(BM_TableQuakeColormap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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

namespace {

#ifdef DACPAL_WINDOW_LOGIC
// The picture window's work for a DAC change, without the X server: the
// table brought up to date, the window pixels of changed entries found in
// the view and drawn into the window's surface.  Arg 0: a 320 x 200
// picture at zoom 3 (960 x 600), arg 1 a 1920 x 1080 one at zoom 1 in a
// 1638 x 614 window; arg 2: one entry that is in one block of 160 (a
// colour-editor step on a drawing), 1 one entry in every row (index
// (x + y) mod 256), 2 every entry (a palette loaded, or a cycle over all
// 256: the whole view, with no search).
void BM_PictureStep(benchmark::State& state) {
    const bool large = state.range(0) == 1;
    const int w = large ? 1920 : 320, h = large ? 1080 : 200, zoom = large ? 1 : 3;
    IndexedPicture picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.resize(size_t{static_cast<size_t>(w)} * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(state.range(1) == 0 ? x * 16 / w + 16 * (y * 10 / h) : (x + y) % 256);
    resetDac();
    showPicture(std::move(picture), "bench", {}, false, 0);
    PictureViewport view;
    view.zoom = zoom;
    resizeViewport(view, large ? 1638 : 960, large ? 614 : 600, w, h);
    std::vector<uint32_t> surface(static_cast<size_t>(view.windowW) * static_cast<size_t>(view.windowH));
    bool entryChanged[256];
    refreshPicture(0, entryChanged);
    uint8_t step = 0;
    double parts = 0;
    std::vector<uint8_t> marks;
    for (auto _ : state) {
        ++step;
        if (state.range(1) == 2) {
            for (int i = 0; i < 256; ++i) vgaDac.rgb[i][0] = static_cast<uint8_t>((i + step) & 63);
        } else {
            vgaDac.rgb[37][0] = static_cast<uint8_t>(step & 63);
        }
        const int changed = refreshPicture(0, entryChanged);
        PixelArea found[256];
        const int count = changedViewParts(view, w, h, entryChanged, changed, marks, found, 256);
        for (int i = 0; i < count; ++i)
            drawPictureArea(surface.data(), view.windowW * 4, view, pictureTable(), view.originX + found[i].x0 * zoom,
                            view.originY + found[i].y0 * zoom, view.originX + (found[i].x1 + 1) * zoom,
                            view.originY + (found[i].y1 + 1) * zoom);
        parts = count;
        benchmark::DoNotOptimize(surface.data());
    }
    state.counters["parts"] = parts;
    closePicture();
}
BENCHMARK(BM_PictureStep)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
