#include "hosts/headless/headless_host.h"

#include <cstdio>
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
int starts = 0;
bool refuseDisplay = false;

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
    starts = 0;
    refuseDisplay = false;
}

int headlessStarts() { return starts; }
void headlessRefuseDisplay() { refuseDisplay = true; }

void headlessCloseWindowAfterKeys() { closeAfterKeys = true; }

namespace {

// The host's next event: a scripted key, or the window closing once they
// are used up.  False when there is none.
bool nextEvent() {
    if (!script.empty()) {
        pushKey(script.front());
        script.pop_front();
        return true;
    }
    BiosKey key;
    if (keySource && keySource(key)) {
        pushKey(key);
        return true;
    }
    if (closeAfterKeys) {
        closeAfterKeys = false;
        windowClosed();
    }
    return false;
}

}  // namespace

bool hostStart() {
    ++starts;
    if (refuseDisplay) std::fprintf(stderr, "dacpal: no display\n");
    return !refuseDisplay;
}

void hostPumpEvents() {
    if (keyWaiting()) return;
    if (nextEvent()) {
        idlePolls = 0;
        return;
    }
    if (++idlePolls > HEADLESS_IDLE_POLLS) throw ProgramExit{-1, ProgramExit::KEYS_EXHAUSTED};
}

// A long read is not a program waiting for keys: no poll counts as idle.
void hostPollEvents() {
    if (!keyWaiting()) nextEvent();
}

void hostPause(int milliseconds) { pausedMs += milliseconds; }

void hostBeep() { ++beeps; }

void hostEnd(int status) { throw ProgramExit{status, ProgramExit::ENDED}; }
