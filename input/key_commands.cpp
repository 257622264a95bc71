#include "input/key_commands.h"

#include <string>

#include "input/keyboard.h"
#include "input/strings.h"

KeyCommand readKeyCommand() {
    const std::string key = pollKey();
    if (key.empty()) return CMD_NONE;
    // Compared in code order; w and g are the lower-case forms of the stored
    // capitals, so Shift+W and Shift+G match nothing.
    const std::string texts[] = {
        chr(0) + "H", chr(0) + "P", chr(0) + "K", chr(0) + "M", chr(13), chr(27),
        chr(0) + "?", lowerCase("W"), lowerCase("G"), chr(44), chr(46), chr(0) + "C",
    };
    for (int code = 0; code < 12; ++code)
        if (key == texts[code]) return static_cast<KeyCommand>(code + 1);
    return CMD_NONE;
}
