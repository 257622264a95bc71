#include "pictureview/shown_picture.h"

#include <cassert>
#include <cstring>

#include "pictureview/colour_cycling.h"
#include "platform/dac_ports.h"

namespace {

// The picture and what it shows, for the whole run.
struct ShownPicture {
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
};
ShownPicture view;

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

bool inside(int x, int y) { return view.shown && x >= 0 && y >= 0 && x < view.width && y < view.height; }

}  // namespace

void showPicture(IndexedPicture&& picture, const std::string& name, const std::vector<CycleRange>& cycles,
                 bool blend, uint64_t nowMs) {
    view = ShownPicture{};
    view.shown = true;
    view.name = name;
    view.width = picture.width;
    view.height = picture.height;
    view.indices = std::move(picture.pixels);
    indexEntryTiles();
    startCycling(cycles.empty() ? picture.cycles : cycles, blend, nowMs);
}

bool pictureShown() { return view.shown; }
void closePicture() {
    view = ShownPicture{};
    stopCycling();
}
int pictureWidth() { return view.width; }
int pictureHeight() { return view.height; }
const uint8_t* pictureIndices() { return view.indices.data(); }
const uint32_t* pictureTable() { return view.shownTable; }
uint8_t* pictureIndicesToRewrite() { return view.indices.data(); }
void pictureIndicesRewritten() {
    indexEntryTiles();
    view.refreshed = false;
}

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

std::string pictureTitle() {
    return "dacpal: " + view.name + " (" + std::to_string(view.width) + " x " + std::to_string(view.height) + ")";
}

std::string pictureTitleAt(int x, int y) {
    if (!inside(x, y)) return pictureTitle();
    const int entry = view.indices[static_cast<size_t>(y) * view.width + x];
    const uint8_t* c = vgaDac.rgb[entry];
    return pictureTitle() + ": entry " + std::to_string(entry) + " (" + std::to_string(c[0]) + "," +
           std::to_string(c[1]) + "," + std::to_string(c[2]) + ") at " + std::to_string(x) + "," + std::to_string(y);
}

std::optional<int> pictureEntryAt(int x, int y) {
    if (!inside(x, y)) return std::nullopt;
    return view.indices[static_cast<size_t>(y) * view.width + x];
}
