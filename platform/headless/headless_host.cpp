#include "platform/headless/headless_host.h"

#include <deque>

#include "platform/host.h"

namespace {

std::deque<BiosKey> script;
int idlePolls = 0;
int beeps = 0;
int pausedMs = 0;

}  // namespace

void headlessSetKeys(const std::vector<BiosKey>& keys) {
    script.assign(keys.begin(), keys.end());
    idlePolls = 0;
}

size_t headlessKeysLeft() { return script.size(); }
int headlessBeeps() { return beeps; }
int headlessPauses() { return pausedMs; }

void headlessReset() {
    script.clear();
    idlePolls = 0;
    beeps = 0;
    pausedMs = 0;
}

void hostPumpEvents() {
    if (keyWaiting()) return;
    if (!script.empty()) {
        pushKey(script.front());
        script.pop_front();
        idlePolls = 0;
        return;
    }
    if (++idlePolls > HEADLESS_IDLE_POLLS) throw ProgramExit{-1, ProgramExit::KEYS_EXHAUSTED};
}

void hostPause(int milliseconds) { pausedMs += milliseconds; }

void hostBeep() { ++beeps; }

void hostEnd(int status) { throw ProgramExit{status, ProgramExit::ENDED}; }
