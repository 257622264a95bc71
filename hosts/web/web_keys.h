#pragma once
// The browser's key names (KeyboardEvent.code, the physical key whatever
// the layout) as the SDL scan codes the native key table is written in, so
// the page and the window give the program the same BIOS keys from one
// table (hosts/sdl/key_map.cpp).
#include <SDL_scancode.h>

#include <string_view>

// SDL_SCANCODE_UNKNOWN for a key the table does not name.
SDL_Scancode scancodeForKeyCode(std::string_view code);
