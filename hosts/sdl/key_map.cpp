#include "hosts/sdl/key_map.h"

#include <SDL_keycode.h>

namespace {

// A BIOS code: the ASCII code in the low byte, the scan code in the high one.
constexpr BiosKey b(uint8_t ascii, uint8_t scan) { return biosKey(ascii, scan); }
constexpr BiosKey x(uint8_t scan) { return extendedKey(scan); }
constexpr BiosKey NONE = 0xFFFF;  // the combination gives no key
constexpr BiosKey TEXT = 0xFFFE;  // the key's character comes as text input

struct KeyRow {
    SDL_Scancode sdl;
    BiosKey normal, shift, ctrl, alt;
};

// One row a key, one column a modifier, as the PC BIOS keyboard services
// report them (INT 16h).  Alt wins over Ctrl, Ctrl over Shift.
constexpr KeyRow KEY_TABLE[] = {
    // Letters: text alone or with Shift; Ctrl gives the control character.
    {SDL_SCANCODE_A, TEXT, TEXT, b(0x01, 0x1E), x(0x1E)}, {SDL_SCANCODE_B, TEXT, TEXT, b(0x02, 0x30), x(0x30)},
    {SDL_SCANCODE_C, TEXT, TEXT, b(0x03, 0x2E), x(0x2E)}, {SDL_SCANCODE_D, TEXT, TEXT, b(0x04, 0x20), x(0x20)},
    {SDL_SCANCODE_E, TEXT, TEXT, b(0x05, 0x12), x(0x12)}, {SDL_SCANCODE_F, TEXT, TEXT, b(0x06, 0x21), x(0x21)},
    {SDL_SCANCODE_G, TEXT, TEXT, b(0x07, 0x22), x(0x22)}, {SDL_SCANCODE_H, TEXT, TEXT, b(0x08, 0x23), x(0x23)},
    {SDL_SCANCODE_I, TEXT, TEXT, b(0x09, 0x17), x(0x17)}, {SDL_SCANCODE_J, TEXT, TEXT, b(0x0A, 0x24), x(0x24)},
    {SDL_SCANCODE_K, TEXT, TEXT, b(0x0B, 0x25), x(0x25)}, {SDL_SCANCODE_L, TEXT, TEXT, b(0x0C, 0x26), x(0x26)},
    {SDL_SCANCODE_M, TEXT, TEXT, b(0x0D, 0x32), x(0x32)}, {SDL_SCANCODE_N, TEXT, TEXT, b(0x0E, 0x31), x(0x31)},
    {SDL_SCANCODE_O, TEXT, TEXT, b(0x0F, 0x18), x(0x18)}, {SDL_SCANCODE_P, TEXT, TEXT, b(0x10, 0x19), x(0x19)},
    {SDL_SCANCODE_Q, TEXT, TEXT, b(0x11, 0x10), x(0x10)}, {SDL_SCANCODE_R, TEXT, TEXT, b(0x12, 0x13), x(0x13)},
    {SDL_SCANCODE_S, TEXT, TEXT, b(0x13, 0x1F), x(0x1F)}, {SDL_SCANCODE_T, TEXT, TEXT, b(0x14, 0x14), x(0x14)},
    {SDL_SCANCODE_U, TEXT, TEXT, b(0x15, 0x16), x(0x16)}, {SDL_SCANCODE_V, TEXT, TEXT, b(0x16, 0x2F), x(0x2F)},
    {SDL_SCANCODE_W, TEXT, TEXT, b(0x17, 0x11), x(0x11)}, {SDL_SCANCODE_X, TEXT, TEXT, b(0x18, 0x2D), x(0x2D)},
    {SDL_SCANCODE_Y, TEXT, TEXT, b(0x19, 0x15), x(0x15)}, {SDL_SCANCODE_Z, TEXT, TEXT, b(0x1A, 0x2C), x(0x2C)},
    // The digit row: Alt gives 78h..83h; Ctrl only on 2, 6 and minus.
    {SDL_SCANCODE_1, TEXT, TEXT, NONE, x(0x78)}, {SDL_SCANCODE_2, TEXT, TEXT, b(0x00, 0x03), x(0x79)},
    {SDL_SCANCODE_3, TEXT, TEXT, NONE, x(0x7A)}, {SDL_SCANCODE_4, TEXT, TEXT, NONE, x(0x7B)},
    {SDL_SCANCODE_5, TEXT, TEXT, NONE, x(0x7C)}, {SDL_SCANCODE_6, TEXT, TEXT, b(0x1E, 0x07), x(0x7D)},
    {SDL_SCANCODE_7, TEXT, TEXT, NONE, x(0x7E)}, {SDL_SCANCODE_8, TEXT, TEXT, NONE, x(0x7F)},
    {SDL_SCANCODE_9, TEXT, TEXT, NONE, x(0x80)}, {SDL_SCANCODE_0, TEXT, TEXT, NONE, x(0x81)},
    {SDL_SCANCODE_MINUS, TEXT, TEXT, b(0x1F, 0x0C), x(0x82)}, {SDL_SCANCODE_EQUALS, TEXT, TEXT, NONE, x(0x83)},
    {SDL_SCANCODE_LEFTBRACKET, TEXT, TEXT, b(0x1B, 0x1A), x(0x1A)},
    {SDL_SCANCODE_RIGHTBRACKET, TEXT, TEXT, b(0x1D, 0x1B), x(0x1B)},
    {SDL_SCANCODE_BACKSLASH, TEXT, TEXT, b(0x1C, 0x2B), x(0x2B)},
    {SDL_SCANCODE_SPACE, TEXT, TEXT, b(0x20, 0x39), b(0x20, 0x39)},
    // Enter, Esc, Backspace, Tab.  Alt+Enter never gets here: it is the host's full screen.
    {SDL_SCANCODE_RETURN, b(13, 0x1C), b(13, 0x1C), b(10, 0x1C), x(0x1C)},
    {SDL_SCANCODE_KP_ENTER, b(13, 0x1C), b(13, 0x1C), b(10, 0x1C), x(0xA6)},
    {SDL_SCANCODE_ESCAPE, b(27, 0x01), b(27, 0x01), b(27, 0x01), x(0x01)},
    {SDL_SCANCODE_BACKSPACE, b(8, 0x0E), b(8, 0x0E), b(127, 0x0E), x(0x0E)},
    {SDL_SCANCODE_TAB, b(9, 0x0F), x(0x0F), x(0x94), x(0xA5)},
    // Function keys.  Ctrl+F5 never gets here: it is the host's screenshot.
    {SDL_SCANCODE_F1, x(0x3B), x(0x54), x(0x5E), x(0x68)}, {SDL_SCANCODE_F2, x(0x3C), x(0x55), x(0x5F), x(0x69)},
    {SDL_SCANCODE_F3, x(0x3D), x(0x56), x(0x60), x(0x6A)}, {SDL_SCANCODE_F4, x(0x3E), x(0x57), x(0x61), x(0x6B)},
    {SDL_SCANCODE_F5, x(0x3F), x(0x58), x(0x62), x(0x6C)}, {SDL_SCANCODE_F6, x(0x40), x(0x59), x(0x63), x(0x6D)},
    {SDL_SCANCODE_F7, x(0x41), x(0x5A), x(0x64), x(0x6E)}, {SDL_SCANCODE_F8, x(0x42), x(0x5B), x(0x65), x(0x6F)},
    {SDL_SCANCODE_F9, x(0x43), x(0x5C), x(0x66), x(0x70)}, {SDL_SCANCODE_F10, x(0x44), x(0x5D), x(0x67), x(0x71)},
    {SDL_SCANCODE_F11, x(0x85), x(0x87), x(0x89), x(0x8B)}, {SDL_SCANCODE_F12, x(0x86), x(0x88), x(0x8A), x(0x8C)},
    // The cursor block.
    {SDL_SCANCODE_HOME, x(0x47), x(0x47), x(0x77), x(0x97)}, {SDL_SCANCODE_UP, x(0x48), x(0x48), x(0x8D), x(0x98)},
    {SDL_SCANCODE_PAGEUP, x(0x49), x(0x49), x(0x84), x(0x99)}, {SDL_SCANCODE_LEFT, x(0x4B), x(0x4B), x(0x73), x(0x9B)},
    {SDL_SCANCODE_RIGHT, x(0x4D), x(0x4D), x(0x74), x(0x9D)}, {SDL_SCANCODE_END, x(0x4F), x(0x4F), x(0x75), x(0x9F)},
    {SDL_SCANCODE_DOWN, x(0x50), x(0x50), x(0x91), x(0xA0)}, {SDL_SCANCODE_PAGEDOWN, x(0x51), x(0x51), x(0x76), x(0xA1)},
    {SDL_SCANCODE_INSERT, x(0x52), x(0x52), x(0x92), x(0xA2)}, {SDL_SCANCODE_DELETE, x(0x53), x(0x53), x(0x93), x(0xA3)},
};

// Keypad keys without NumLock: the cursor block's codes (Alt+digits would
// compose a character code on a PC, which the program never uses).
constexpr KeyRow KEYPAD_TABLE[] = {
    {SDL_SCANCODE_KP_7, x(0x47), x(0x47), x(0x77), NONE}, {SDL_SCANCODE_KP_8, x(0x48), x(0x48), x(0x8D), NONE},
    {SDL_SCANCODE_KP_9, x(0x49), x(0x49), x(0x84), NONE}, {SDL_SCANCODE_KP_4, x(0x4B), x(0x4B), x(0x73), NONE},
    {SDL_SCANCODE_KP_5, NONE, NONE, x(0x8F), NONE},       {SDL_SCANCODE_KP_6, x(0x4D), x(0x4D), x(0x74), NONE},
    {SDL_SCANCODE_KP_1, x(0x4F), x(0x4F), x(0x75), NONE}, {SDL_SCANCODE_KP_2, x(0x50), x(0x50), x(0x91), NONE},
    {SDL_SCANCODE_KP_3, x(0x51), x(0x51), x(0x76), NONE}, {SDL_SCANCODE_KP_0, x(0x52), x(0x52), x(0x92), NONE},
    {SDL_SCANCODE_KP_PERIOD, x(0x53), x(0x53), x(0x93), NONE},
};

template <size_t N>
const KeyRow* findRow(const KeyRow (&table)[N], SDL_Scancode code) {
    for (const KeyRow& row : table)
        if (row.sdl == code) return &row;
    return nullptr;
}

}  // namespace

KeyPress biosKeyFor(SDL_Scancode code, unsigned modifiers, BiosKey& key) {
    // The right Alt key is AltGr on many layouts: with a key that types, it
    // types (@ on a German keyboard); with any other key it is Alt.
    const KeyRow* typing = findRow(KEY_TABLE, code);
    const bool typesText = !typing || typing->normal == TEXT;
    const bool altGr = (modifiers & KMOD_MODE) || ((modifiers & KMOD_RALT) && !(modifiers & KMOD_LALT) && typesText);
    const bool alt = (modifiers & KMOD_ALT) && !altGr;
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool shift = modifiers & KMOD_SHIFT;
    if (code == SDL_SCANCODE_PAUSE) {  // Ctrl+Break: a key of all zeros
        if (!ctrl) return KeyPress::NONE;
        key = KEY_CTRL_BREAK;
        return KeyPress::BIOS;
    }
    const KeyRow* row = findRow(KEY_TABLE, code);
    if (!row) {
        row = findRow(KEYPAD_TABLE, code);
        // With NumLock the keypad types digits and a dot, which arrive as text.
        if (row && (modifiers & KMOD_NUM) && !ctrl && !alt) return KeyPress::TEXT;
    }
    if (!row) return ctrl || alt ? KeyPress::NONE : KeyPress::TEXT;
    const BiosKey chosen = alt ? row->alt : ctrl ? row->ctrl : shift ? row->shift : row->normal;
    if (chosen == NONE) return KeyPress::NONE;
    if (chosen == TEXT) return KeyPress::TEXT;
    key = chosen;
    return KeyPress::BIOS;
}

bool pictureCommandFor(SDL_Keycode key, unsigned modifiers, bool rangeSelected, PictureCommand& command) {
    const bool ctrl = modifiers & KMOD_CTRL, shift = modifiers & KMOD_SHIFT, alt = modifiers & (KMOD_ALT | KMOD_GUI);
    if (alt) return false;
    if (ctrl) {
        switch (key) {
        case SDLK_z: command = shift ? PictureCommand::REDO : PictureCommand::UNDO; return true;
        case SDLK_y: command = PictureCommand::REDO; return !shift;
        case SDLK_s: command = PictureCommand::SAVE_PICTURE; return !shift;
        default: return false;
        }
    }
    if (!rangeSelected || shift) return false;
    switch (key) {
    case SDLK_s: command = PictureCommand::SORT_LIGHTNESS; return true;
    case SDLK_h: command = PictureCommand::SORT_HUE; return true;
    case SDLK_r: command = PictureCommand::REVERSE; return true;
    case SDLK_m: command = PictureCommand::MERGE; return true;
    case SDLK_u: command = PictureCommand::UNUSED_TO_END; return true;
    default: return false;
    }
}
