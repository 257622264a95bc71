#include "hosts/sdl/picture_changes.h"

#include <algorithm>

#include "hosts/sdl/screen_scaling.h"
#include "pictureview/shown_picture.h"

int changedViewParts(const PictureViewport& view, int pictureW, int pictureH, const bool entryChanged[256],
                     int changedCount, std::vector<uint8_t>& marks, PixelArea* parts, int maxParts) {
    PixelArea bounds;
    if (!viewportArea(view, 0, 0, view.windowW, view.windowH, pictureW, pictureH, bounds)) return 0;
    parts[0] = bounds;
    if (changedCount > MANY_CHANGED_ENTRIES) return 1;
    const int tile = PICTURE_TILE * std::max(1, CHANGE_PART_TILE / (PICTURE_TILE * view.zoom));
    const int across = bounds.x1 / tile - bounds.x0 / tile + 1, down = bounds.y1 / tile - bounds.y0 / tile + 1;
    marks.assign(static_cast<size_t>(across) * static_cast<size_t>(down), 0);
    if (!markChangedTiles(entryChanged, bounds, tile, marks.data(), across)) return 0;
    const int count = tileParts(marks.data(), across, tile, bounds, parts, maxParts);
    if (count >= 0) return count;
    parts[0] = bounds;  // too scattered: the view as a whole
    return 1;
}
