#pragma once
#include <cstdint>

// The command code of one key press.  Each mode decides what a code means.
enum KeyCommand : int16_t {
    CMD_NONE = 0,
    CMD_UP = 1,
    CMD_DOWN = 2,
    CMD_LEFT = 3,
    CMD_RIGHT = 4,
    CMD_ENTER = 5,
    CMD_ESCAPE = 6,
    CMD_F5 = 7,
    CMD_W = 8,
    CMD_G = 9,
    CMD_COMMA = 10,
    CMD_PERIOD = 11,
    CMD_F9 = 12,
};

// Polls the keyboard once, never waiting, and turns the key (if any) into
// its command; a key that matches nothing is consumed and gives CMD_NONE.
KeyCommand readKeyCommand();
