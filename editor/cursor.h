#pragma once
#include "input/key_commands.h"

// The cursor frame around the current swatch, and its movement rule.
void showCursor();                        // frame, then the status panel
void moveCursor(KeyCommand direction);    // CMD_UP, CMD_DOWN, CMD_LEFT or CMD_RIGHT

// The editor's cursor read: a key command, as readKeyCommand gives it, read
// where a cursor key moves the cursor (the main loop, the gradient tool).
// While it waits, a pointer may ask for an entry (requestCursorEntry); the
// cursor then goes there as the arrow keys would take it, before the
// command read is carried out.
KeyCommand readCursorCommand();
// Asks for the cursor on this entry; false, doing nothing, unless a cursor
// read is waiting.
bool requestCursorEntry(int entry);
// Puts the cursor on this entry: the old frame erased, the new one drawn and
// the status panel, as moveCursor leaves them.
void placeCursor(int entry);
