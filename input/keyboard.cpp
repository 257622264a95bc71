#include "input/keyboard.h"

#include <deque>

#include "platform/host.h"

namespace {

std::deque<BiosKey> keyQueue;

}  // namespace

void pushKey(BiosKey key) { keyQueue.push_back(key); }

bool keyWaiting() { return !keyQueue.empty(); }

void resetKeyQueue() { keyQueue.clear(); }

std::string pollKey() {
    hostPumpEvents();
    BiosKey key;
    if (!takeKey(key)) return {};
    const char ascii = static_cast<char>(key & 0xFF);
    if (ascii == 0 || (key & 0xFF) == 0xE0) return std::string{'\0', static_cast<char>(key >> 8)};
    return std::string(1, ascii);
}

BiosKey waitForAnyKey() {
    for (;;) {
        hostPumpEvents();
        BiosKey key;
        if (takeKey(key)) return key;
    }
}

bool takeKey(BiosKey& key) {
    if (keyQueue.empty()) return false;
    key = keyQueue.front();
    keyQueue.pop_front();
    return true;
}
