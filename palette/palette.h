#pragma once
#include <cstdint>

// 256 rows of red, green, blue: the only in-memory copy of the palette.
// Written only by captureSnapshot, read only by restoreSnapshot.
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
