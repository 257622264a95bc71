#pragma once
#include <cstdint>

// The palette lives in the DAC.  The snapshot is a copy of it, 256 rows of
// red, green, blue, taken when the editor opens and when the colour editor
// or the gradient tool starts: what F9 and the gradient tool's Esc put back.
// Taken by captureSnapshot, put back by restoreSnapshot.
struct PaletteSnapshot {
    int16_t rgb[256][3];
};
extern PaletteSnapshot paletteSnapshot;

void setDacReadIndex(int16_t index);
void setDacWriteIndex(int16_t index);
int16_t readDacData();
void writeDacData(int16_t value);  // only the low byte reaches the port

void captureSnapshot();  // one index write, 768 reads
void restoreSnapshot();  // one index write, 768 writes
void resetSnapshot();    // all zero, as at start (test set-up)
