#pragma once
#include "input/key_commands.h"

// The cursor frame around the current swatch, and its movement rule.
void showCursor();                        // frame, then the status panel
void moveCursor(KeyCommand direction);    // CMD_UP, CMD_DOWN, CMD_LEFT or CMD_RIGHT
