#pragma once
// The shown picture (pictureview/shown_picture.h) drawn into a window's
// 32-bit pixels as a viewport zooms and pans it.
#include <cstdint>

#include "pictureview/picture_viewport.h"

// Draws window pixels x0..x1, y0..y1 (half-open) of the picture as view
// zooms and pans it, through colors, into a 32-bit surface (pitch in
// bytes): black where the picture does not reach.
void drawPictureArea(uint32_t* surface, int pitch, const PictureViewport& view, const uint32_t colors[256], int x0,
                     int y0, int x1, int y1);
