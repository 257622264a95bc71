#pragma once
#include <cstdint>

// The title picture and the menu "New palette", "Load Palette", "Exit".
// Returns with paletteFileName set and the screen cleared; "Exit" ends the
// program.
void runStartScreen();

// The vertical three-item selector of rows 12, 14 and 16: the diamond in
// column 12 starts on the first item; Up and Down move it round, Enter
// returns 1, 2 or 3.
int16_t chooseMenuItem();

// The two dialogs drawn inside the menu box.
void askNewFileName();
bool askLoadFileName();  // false: the user chose "Cancel"
