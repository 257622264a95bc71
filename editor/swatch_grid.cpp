#include "editor/swatch_grid.h"

#include "display/drawing.h"
#include "display/screen.h"


void drawFrame() {
    drawBox(0, 0, 319, 199, 15);
    drawBox(0, 0, PANEL_LEFT - 1, PANEL_LEFT - 1, 15);
    drawLine(PANEL_LEFT, 45, 318, 45, 15);
    drawLine(PANEL_LEFT, 98, 318, 98, 15);
}

void drawSwatchGrid() {
    // Single-precision counters, one plotPoint per pixel: every value is a
    // small whole number, so it is exact, and the swatches appear in index order.
    float column = 0, row = 0;
    for (float index = 0; index <= 255; index += 1) {
        for (float j = 0; j <= 7; j += 1)
            for (float i = 0; i <= 7; i += 1)
                plotPoint(column * 8 + i + 1, row * 8 + j + 1, roundToInt16(index));
        column += 1;
        if (column == 16) {
            column = 0;
            row += 1;
        }
    }
}
