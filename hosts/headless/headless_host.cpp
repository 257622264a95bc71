#include "hosts/headless/headless_host.h"

#include <cstdio>
#include <cstring>
#include <deque>

#include "pictureview/colour_cycling.h"
#include "pictureview/picture_surgery.h"
#include "pictureview/shown_picture.h"
#include "platform/host.h"
#include "programend/program_end.h"
#include "shell/main_loop.h"

namespace {

std::deque<HeadlessEvent> script;
uint64_t clockMs = 0;
int picks = 0;
int pictureCommands = 0;
std::string pictureMessage;
std::function<bool(BiosKey&)> keySource;
int idlePolls = 0;
int beeps = 0;
int pausedMs = 0;
bool closeAfterKeys = false;
int starts = 0;
bool refuseDisplay = false;

}  // namespace

void headlessSetKeys(const std::vector<BiosKey>& keys) {
    script.clear();
    for (BiosKey key : keys) script.push_back(HeadlessEvent{HeadlessEvent::KEY, key});
    idlePolls = 0;
}

void headlessSetEvents(const std::vector<HeadlessEvent>& events) {
    script.assign(events.begin(), events.end());
    idlePolls = 0;
}

uint64_t headlessClock() { return clockMs; }
int headlessPicks() { return picks; }
int headlessPictureCommands() { return pictureCommands; }
const std::string& headlessPictureMessage() { return pictureMessage; }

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
    clockMs = 0;
    picks = 0;
    pictureCommands = 0;
    pictureMessage.clear();
}

int headlessStarts() { return starts; }
void headlessRefuseDisplay() { refuseDisplay = true; }

void headlessCloseWindowAfterKeys() { closeAfterKeys = true; }

namespace {

// The host's next event: a scripted key, or the window closing once they
// are used up.  False when there is none.
bool nextEvent() {
    if (!script.empty()) {
        const HeadlessEvent event = script.front();
        script.pop_front();
        switch (event.kind) {
        case HeadlessEvent::KEY: pushKey(event.key); break;
        case HeadlessEvent::CLICK: picks += pickPictureEntry(event.x, event.y); break;
        case HeadlessEvent::MIDDLE_CLICK: toggleCyclePause(clockMs); break;
        case HeadlessEvent::WAIT: clockMs += event.ms; break;
        case HeadlessEvent::STRIP_CLICK:
            if (event.shift) extendStripSelection(event.x);
            else selectStripEntry(event.x);
            break;
        case HeadlessEvent::STRIP_DROP: pictureCommands += dropPictureEntry(event.x, event.y, event.shift); break;
        case HeadlessEvent::PICTURE_KEY: pictureCommands += pictureCommand(event.command, pictureMessage); break;
        }
        return true;
    }
    BiosKey key;
    if (keySource && keySource(key)) {
        pushKey(key);
        return true;
    }
    if (closeAfterKeys) {
        closeAfterKeys = false;
        keepUnsavedPicture();
        windowClosed();
    }
    return false;
}

// The picture as the window would show it now.
std::vector<uint32_t> shownPicture;
void refreshShownPicture() {
    bool entryChanged[256];
    if (!pictureShown() || refreshPicture(clockMs, entryChanged) == 0) return;
    shownPicture.resize(static_cast<size_t>(pictureWidth()) * static_cast<size_t>(pictureHeight()));
    colourPicture(shownPicture.data());
}

}  // namespace

uint64_t hostMilliseconds() { return clockMs; }

const uint32_t* headlessPictureColors() { return shownPicture.data(); }

bool hostStart() {
    ++starts;
    if (refuseDisplay) std::fprintf(stderr, "dacpal: no display\n");
    return !refuseDisplay;
}


void hostPumpEvents() {
    refreshShownPicture();
    if (keyWaiting()) return;
    if (nextEvent()) {
        idlePolls = 0;
        return;
    }
    if (++idlePolls > HEADLESS_IDLE_POLLS) throw ProgramExit{-1, ProgramExit::KEYS_EXHAUSTED};
}

// A long read is not a program waiting for keys: no poll counts as idle.
void hostPollEvents() {
    refreshShownPicture();
    if (!keyWaiting()) nextEvent();
}

void hostPause(int milliseconds) { pausedMs += milliseconds; }

void hostBeep() { ++beeps; }

void hostEnd(int status) { throw ProgramExit{status, ProgramExit::ENDED}; }
