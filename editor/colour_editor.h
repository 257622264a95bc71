#pragma once

// Edits DAC entry currentColor with three sliders until Enter (the entry
// keeps the new colour, gradientStage goes up by one) or Esc (the entry gets
// its old colour back; the working values keep the edit).
void editColor();
