#include "textfiles/read_pump.h"

#include <vector>

#include "errors/fatal_error.h"
#include "input/keyboard.h"
#include "platform/host.h"

void pumpDuringRead() {
    hostPollEvents();  // never waits: the read goes on at once
    std::vector<BiosKey> keys;
    BiosKey key;
    while (takeKey(key)) keys.push_back(key);
    for (BiosKey k : keys)
        if (k == KEY_CTRL_BREAK || (k & 0xFF) == 3) breakProgram();
    for (BiosKey k : keys) pushKey(k);
}

