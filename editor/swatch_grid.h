#pragma once

// The editor screen's static frame and its 16 x 16 grid of 8 x 8 swatches,
// swatch k at x 8(k mod 16)+1, y 8(k div 16)+1 in colour k.  Both are drawn
// once; a DAC write recolours a swatch without any redrawing.
void drawFrame();
void drawSwatchGrid();
