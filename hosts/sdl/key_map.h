#pragma once
// The host's keys as a PC BIOS gives them: every key with Shift, Ctrl or Alt
// has its own code (Shift+F5 is 0/58h, Alt+G 0/22h, Ctrl+Enter character 10),
// so the program sees exactly what a PC keyboard would send.
#include <SDL_keyboard.h>

#include "input/keyboard.h"
#include "shell/main_loop.h"

// What a key press gives on its own: nothing, a BIOS key, or the key's text,
// which arrives separately as a text-input event (the printable characters,
// alone or with Shift, in the user's keyboard layout).
enum class KeyPress { NONE, BIOS, TEXT };

// The BIOS key of a key press with these modifiers (SDL_Keymod bits).
KeyPress biosKeyFor(SDL_Scancode code, unsigned modifiers, BiosKey& key);

// The picture window's own keys: s, h, r, m and u on the strip's range
// (only while there is one: without, they reach the editor as typed),
// Ctrl+Z undo, Ctrl+Y and Ctrl+Shift+Z redo, Ctrl+S the picture alone.
// False for any other key, which reaches the editor.
bool pictureCommandFor(SDL_Keycode key, unsigned modifiers, bool rangeSelected, PictureCommand& command);
