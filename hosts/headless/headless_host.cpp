#include "hosts/headless/headless_host.h"

#include <cstring>
#include <deque>

#include "platform/host.h"
#include "programend/program_end.h"

namespace {

std::deque<BiosKey> script;
std::function<bool(BiosKey&)> keySource;
int idlePolls = 0;
int beeps = 0;
int pausedMs = 0;
bool closeAfterKeys = false;

}  // namespace

void headlessSetKeys(const std::vector<BiosKey>& keys) {
    script.assign(keys.begin(), keys.end());
    idlePolls = 0;
}

void headlessSetKeySource(std::function<bool(BiosKey&)> source) {
    keySource = std::move(source);
    idlePolls = 0;
}

size_t headlessKeysLeft() { return script.size(); }
int headlessBeeps() { return beeps; }
int headlessPauses() { return pausedMs; }

void headlessReset() {
    script.clear();
    keySource = nullptr;
    idlePolls = 0;
    beeps = 0;
    pausedMs = 0;
    closeAfterKeys = false;
}

void headlessCloseWindowAfterKeys() { closeAfterKeys = true; }

void hostPumpEvents() {
    if (keyWaiting()) return;
    if (!script.empty()) {
        pushKey(script.front());
        script.pop_front();
        idlePolls = 0;
        return;
    }
    BiosKey key;
    if (keySource && keySource(key)) {
        pushKey(key);
        idlePolls = 0;
        return;
    }
    if (closeAfterKeys) {
        closeAfterKeys = false;
        windowClosed();
    }
    if (++idlePolls > HEADLESS_IDLE_POLLS) throw ProgramExit{-1, ProgramExit::KEYS_EXHAUSTED};
}

void hostPause(int milliseconds) { pausedMs += milliseconds; }

void hostBeep() { ++beeps; }

void hostEnd(int status) { throw ProgramExit{status, ProgramExit::ENDED}; }
