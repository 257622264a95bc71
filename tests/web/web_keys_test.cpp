// The page's key names (KeyboardEvent.code) against the native key table:
// every key the table gives a BIOS code has exactly one name, and each name
// is the key SDL itself calls by that name.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "hosts/sdl/key_map.h"
#include "hosts/web/web_keys.h"

namespace {

// The UI Events KeyboardEvent code values of a PC keyboard.
const char* const UI_EVENTS_CODES[] = {
    "Backquote", "Backslash", "Backspace", "BracketLeft", "BracketRight", "Comma", "Digit0", "Digit1", "Digit2",
    "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9", "Equal", "IntlBackslash", "KeyA", "KeyB",
    "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN", "KeyO", "KeyP",
    "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ", "Minus", "Period", "Quote",
    "Semicolon", "Slash", "AltLeft", "AltRight", "CapsLock", "ContextMenu", "ControlLeft", "ControlRight", "Enter",
    "MetaLeft", "MetaRight", "ShiftLeft", "ShiftRight", "Space", "Tab", "Delete", "End", "Home", "Insert",
    "PageDown", "PageUp", "ArrowDown", "ArrowLeft", "ArrowRight", "ArrowUp", "NumLock", "Numpad0", "Numpad1",
    "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9", "NumpadAdd",
    "NumpadDecimal", "NumpadDivide", "NumpadEnter", "NumpadMultiply", "NumpadSubtract", "Escape", "F1", "F2", "F3",
    "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "PrintScreen", "ScrollLock", "Pause",
};

// The name SDL gives the key a code names, by the codes' own pattern
// ("KeyA" is "A", "Numpad7" is "Keypad 7", "ArrowUp" is "Up").
std::string sdlNameFor(std::string code) {
    static const std::map<std::string, std::string> OTHERS = {
        {"Minus", "-"}, {"Equal", "="}, {"BracketLeft", "["}, {"BracketRight", "]"}, {"Backslash", "\\"},
        {"Enter", "Return"}, {"NumpadEnter", "Keypad Enter"}, {"NumpadDecimal", "Keypad ."}, {"Escape", "Escape"},
        {"PageUp", "PageUp"}, {"PageDown", "PageDown"},
    };
    if (const auto other = OTHERS.find(code); other != OTHERS.end()) return other->second;
    for (const char* prefix : {"Key", "Digit", "Arrow"})
        if (code.rfind(prefix, 0) == 0 && code.size() > std::string(prefix).size()) return code.substr(std::string(prefix).size());
    if (code.rfind("Numpad", 0) == 0) return "Keypad " + code.substr(6);
    return code;
}

// Whether the native table has a row for the key: some modifier gives a BIOS code.
bool nativeTableKnows(SDL_Scancode code) {
    BiosKey key;
    for (unsigned modifiers : {0u, unsigned(KMOD_LSHIFT), unsigned(KMOD_LCTRL), unsigned(KMOD_LALT)})
        if (biosKeyFor(code, modifiers, key) == KeyPress::BIOS) return true;
    return false;
}

TEST(WebKeysTest, EveryKeyOfTheNativeTableHasExactlyOneName) {
    std::map<SDL_Scancode, std::string> named;
    for (const char* code : UI_EVENTS_CODES) {
        const SDL_Scancode scancode = scancodeForKeyCode(code);
        if (scancode == SDL_SCANCODE_UNKNOWN) continue;
        EXPECT_TRUE(named.emplace(scancode, code).second) << code << " and " << named[scancode] << " are one key";
    }
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        const auto scancode = static_cast<SDL_Scancode>(s);
        if (nativeTableKnows(scancode)) {
            EXPECT_TRUE(named.count(scancode)) << SDL_GetScancodeName(scancode);
        }
    }
    EXPECT_GT(named.size(), 80u);
}

TEST(WebKeysTest, EachNameIsTheKeySdlCallsSo) {
    for (const char* code : UI_EVENTS_CODES) {
        const SDL_Scancode scancode = scancodeForKeyCode(code);
        if (scancode == SDL_SCANCODE_UNKNOWN) continue;
        EXPECT_EQ(SDL_GetScancodeName(scancode), sdlNameFor(code)) << code;
    }
}

TEST(WebKeysTest, KeysOutsideTheTableTypeTheirText) {
    // The page sends these keys' characters, as SDL's text input does.
    for (const char* code : {"Comma", "Period", "Slash", "Quote", "Semicolon", "Backquote", "IntlBackslash"}) {
        BiosKey key;
        EXPECT_EQ(biosKeyFor(scancodeForKeyCode(code), 0, key), KeyPress::TEXT) << code;
        EXPECT_EQ(biosKeyFor(scancodeForKeyCode(code), KMOD_LSHIFT, key), KeyPress::TEXT) << code;
    }
    EXPECT_EQ(scancodeForKeyCode(""), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(scancodeForKeyCode("keya"), SDL_SCANCODE_UNKNOWN);  // the names are case-sensitive
}

}  // namespace
