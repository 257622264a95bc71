#pragma once
// The picture's colour cycles on the host's clock: which colour each entry
// shows at a moment, with every range turned as far as its rate has taken
// it, and the middle click's pause.
//
// Cycling never touches the DAC: it is applied only to the colour table the
// picture is drawn through, so the editor, F5 and F9 see the palette as edited.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pictures/picture.h"

// These ranges turn from nowMs on (blend mixes neighbouring steps), in
// place of any before; stopCycling forgets them.  The shown picture
// (pictureview/shown_picture.h) starts and stops them with itself.
void startCycling(const std::vector<CycleRange>& cycles, bool blend, uint64_t nowMs);
void stopCycling();

// The colour of every index now (0x00RRGGBB): the DAC's, with the cycles at nowMs.
void pictureColorTable(uint64_t nowMs, uint32_t colors[256]);

// Whether any range turns (and is not paused), the middle click's pause,
// and how long until the picture's colours next change on their own (-1:
// never, until something else happens).
bool cyclingRuns();
void toggleCyclePause(uint64_t nowMs);
int msUntilNextCycleStep(uint64_t nowMs);
// How many places range number i has turned at nowMs, and, blended, how far
// towards the next (0 <= fraction < 1).
int64_t cycleSteps(size_t range, uint64_t nowMs, float* fraction = nullptr);
const std::vector<CycleRange>& pictureCycles();
