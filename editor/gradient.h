#pragma once
#include <cstdint>

// Lets the user choose a start and an end entry through the colour editor,
// then fills the entries between them.  Esc puts the snapshot back.
void runGradient();

// Writes entries startIndex .. endIndex - 1 with a linear blend.  Steps and
// accumulators are single precision, added one step at a time, and each
// entry takes the floor: where exact arithmetic reaches a whole number the
// accumulator may lie just below it, and the entry gets one less.
// Needs startIndex < endIndex and components 0..63.
void fillGradient(int16_t startIndex, int16_t endIndex, int16_t startRed, int16_t startGreen, int16_t startBlue,
                  int16_t endRed, int16_t endGreen, int16_t endBlue);
