#include "hosts/web/web_keys.h"

namespace {

struct CodeRow {
    std::string_view code;
    SDL_Scancode sdl;
};

// Every key the native key table has a row for, by its UI Events name.
constexpr CodeRow CODE_TABLE[] = {
    {"KeyA", SDL_SCANCODE_A}, {"KeyB", SDL_SCANCODE_B}, {"KeyC", SDL_SCANCODE_C}, {"KeyD", SDL_SCANCODE_D},
    {"KeyE", SDL_SCANCODE_E}, {"KeyF", SDL_SCANCODE_F}, {"KeyG", SDL_SCANCODE_G}, {"KeyH", SDL_SCANCODE_H},
    {"KeyI", SDL_SCANCODE_I}, {"KeyJ", SDL_SCANCODE_J}, {"KeyK", SDL_SCANCODE_K}, {"KeyL", SDL_SCANCODE_L},
    {"KeyM", SDL_SCANCODE_M}, {"KeyN", SDL_SCANCODE_N}, {"KeyO", SDL_SCANCODE_O}, {"KeyP", SDL_SCANCODE_P},
    {"KeyQ", SDL_SCANCODE_Q}, {"KeyR", SDL_SCANCODE_R}, {"KeyS", SDL_SCANCODE_S}, {"KeyT", SDL_SCANCODE_T},
    {"KeyU", SDL_SCANCODE_U}, {"KeyV", SDL_SCANCODE_V}, {"KeyW", SDL_SCANCODE_W}, {"KeyX", SDL_SCANCODE_X},
    {"KeyY", SDL_SCANCODE_Y}, {"KeyZ", SDL_SCANCODE_Z},
    {"Digit1", SDL_SCANCODE_1}, {"Digit2", SDL_SCANCODE_2}, {"Digit3", SDL_SCANCODE_3}, {"Digit4", SDL_SCANCODE_4},
    {"Digit5", SDL_SCANCODE_5}, {"Digit6", SDL_SCANCODE_6}, {"Digit7", SDL_SCANCODE_7}, {"Digit8", SDL_SCANCODE_8},
    {"Digit9", SDL_SCANCODE_9}, {"Digit0", SDL_SCANCODE_0},
    {"Minus", SDL_SCANCODE_MINUS}, {"Equal", SDL_SCANCODE_EQUALS}, {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET}, {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"Space", SDL_SCANCODE_SPACE},
    {"Enter", SDL_SCANCODE_RETURN}, {"NumpadEnter", SDL_SCANCODE_KP_ENTER}, {"Escape", SDL_SCANCODE_ESCAPE},
    {"Backspace", SDL_SCANCODE_BACKSPACE}, {"Tab", SDL_SCANCODE_TAB},
    {"F1", SDL_SCANCODE_F1}, {"F2", SDL_SCANCODE_F2}, {"F3", SDL_SCANCODE_F3}, {"F4", SDL_SCANCODE_F4},
    {"F5", SDL_SCANCODE_F5}, {"F6", SDL_SCANCODE_F6}, {"F7", SDL_SCANCODE_F7}, {"F8", SDL_SCANCODE_F8},
    {"F9", SDL_SCANCODE_F9}, {"F10", SDL_SCANCODE_F10}, {"F11", SDL_SCANCODE_F11}, {"F12", SDL_SCANCODE_F12},
    {"Home", SDL_SCANCODE_HOME}, {"ArrowUp", SDL_SCANCODE_UP}, {"PageUp", SDL_SCANCODE_PAGEUP},
    {"ArrowLeft", SDL_SCANCODE_LEFT}, {"ArrowRight", SDL_SCANCODE_RIGHT}, {"End", SDL_SCANCODE_END},
    {"ArrowDown", SDL_SCANCODE_DOWN}, {"PageDown", SDL_SCANCODE_PAGEDOWN}, {"Insert", SDL_SCANCODE_INSERT},
    {"Delete", SDL_SCANCODE_DELETE}, {"Pause", SDL_SCANCODE_PAUSE},
    {"Numpad7", SDL_SCANCODE_KP_7}, {"Numpad8", SDL_SCANCODE_KP_8}, {"Numpad9", SDL_SCANCODE_KP_9},
    {"Numpad4", SDL_SCANCODE_KP_4}, {"Numpad5", SDL_SCANCODE_KP_5}, {"Numpad6", SDL_SCANCODE_KP_6},
    {"Numpad1", SDL_SCANCODE_KP_1}, {"Numpad2", SDL_SCANCODE_KP_2}, {"Numpad3", SDL_SCANCODE_KP_3},
    {"Numpad0", SDL_SCANCODE_KP_0}, {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
};

}  // namespace

SDL_Scancode scancodeForKeyCode(std::string_view code) {
    for (const CodeRow& row : CODE_TABLE)
        if (row.code == code) return row.sdl;
    return SDL_SCANCODE_UNKNOWN;
}
