#pragma once
// Which of the picture window's pixels need sending after a change of
// entries: the window's logic, free of SDL so that tests and benchmarks
// reach it.
#include <cstdint>
#include <vector>

#include "display/pixel_area.h"
#include "pictureview/picture_viewport.h"

// The picture window's change: the picture pixels in view that show an
// entry whose colour changed, along tiles of PICTURE_TILE picture pixels
// grouped to at least CHANGE_PART_TILE window pixels a side, as at most
// maxParts parts (a colour-editor step on an entry scattered over the
// picture sends its tiles, not the window).  The view whole where over
// MANY_CHANGED_ENTRIES entries changed (a palette loaded, a long cycle) or
// the tiles are too scattered; 0 when none is in view.  marks is scratch.
constexpr int CHANGE_PART_TILE = 16;
constexpr int MANY_CHANGED_ENTRIES = 64;
int changedViewParts(const PictureViewport& view, int pictureW, int pictureH, const bool entryChanged[256],
                     int changedCount, std::vector<uint8_t>& marks, PixelArea* parts, int maxParts);
