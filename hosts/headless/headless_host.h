#pragma once
// The scripted host for tests: keys come from a list, one at a time as a
// slow typist would give them, and the end of the program unwinds to the
// test as a ProgramExit.
#include <functional>
#include <string>
#include <vector>

#include "input/keyboard.h"
#include "shell/main_loop.h"

struct ProgramExit {
    enum Why { ENDED, KEYS_EXHAUSTED };
    int status;
    Why why;
};

// Polls with no key left before the run is taken as stuck on its last key.
constexpr int HEADLESS_IDLE_POLLS = 1000;

void headlessSetKeys(const std::vector<BiosKey>& keys);

// What else a user does, in order with the keys: a left click on a picture
// pixel, a middle click (cycling paused or resumed), and time passing on the
// host's clock (it stands still otherwise).
// In the picture window's strip of entries: a click on an entry (with
// Shift: the range's last), a drag from one entry dropped on another (with
// Shift: a move), and a key of the picture window's own (a PictureCommand).
struct HeadlessEvent {
    enum Kind { KEY, CLICK, MIDDLE_CLICK, WAIT, STRIP_CLICK, STRIP_DROP, PICTURE_KEY };
    Kind kind = KEY;
    BiosKey key = 0;
    int x = 0, y = 0;   // CLICK: the picture pixel; STRIP_CLICK x: the entry; STRIP_DROP: from x onto y
    uint64_t ms = 0;    // WAIT
    bool shift = false;
    PictureCommand command = PictureCommand::UNDO;  // PICTURE_KEY
};
void headlessSetEvents(const std::vector<HeadlessEvent>& events);
// The picture (pictureview/shown_picture.h) as the window would show it,
// one 0x00RRGGBB a pixel, row by row: brought up to date at every poll, as
// the window presents it.
const uint32_t* headlessPictureColors();
uint64_t headlessClock();
int headlessPicks();  // clicks that moved the editor's cursor
int headlessPictureCommands();  // strip drops and picture keys that did something
// The title the picture window's last PICTURE_KEY of SAVE_PICTURE gave.
const std::string& headlessPictureMessage();
// Once the list is used up, each poll asks this source for the next key (it
// runs when the program wants a key, so it sees the state the last key
// left); false means no key.  An empty function switches it off.
void headlessSetKeySource(std::function<bool(BiosKey&)> source);
size_t headlessKeysLeft();
int headlessBeeps();
int headlessPauses();  // total milliseconds paused
// Once the keys are used up, the next poll closes the window, as a user
// clicking its close button would.
void headlessCloseWindowAfterKeys();
// The host's display: how many times the program asked for it (hostStart),
// and refusing it, as a machine with no display would.
int headlessStarts();
void headlessRefuseDisplay();
void headlessReset();  // no keys, no source, no close, a display, counters 0
