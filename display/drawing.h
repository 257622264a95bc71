#pragma once
#include <cstdint>

// Lines, boxes, points, circles and the flood fill on the 320 x 200 screen.
// Colour -1 means the current text colour (not for plotPoint); otherwise only
// the low 8 bits count.  Whatever falls off the screen is left out, with no
// error.

// Circles scale vertical distances by 213/256 to stay round on a 4:3 display.
constexpr int ASPECT_NUMERATOR = 213;

void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);
void drawBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);
void fillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);
void plotPoint(float x, float y, int16_t color);  // rounds halves to even
void drawCircle(float cx, float cy, float radius, int16_t color);
// Fills the region around (x, y) bounded by the border colour (-1: the paint
// colour) and the screen's edges.
void floodFill(int16_t x, int16_t y, int16_t paint, int16_t border = -1);

// Round to nearest, halves to even: the conversion of every float to a
// 16-bit integer in the program.
int16_t roundToInt16(float value);
