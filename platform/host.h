#pragma once
#include <cstdint>
// The host: the display, keyboard, speaker and process exit that DOS and the
// VGA adapter gave the program.  Each executable links exactly one host
// (hosts/sdl for the window, hosts/headless for tests); the program's
// code never knows which.
//
// The host reads what it shows straight from the program's state: the pixel
// buffer of screenState (display/screen.h) coloured through vgaDac
// (platform/dac_ports.h).  It adds key presses to the key queue with pushKey
// (input/keyboard.h).

// Brings the display up, before the program draws its first screen; false,
// having said why on standard error, when there is nothing to show it on.
bool hostStart();

// Called by every keyboard poll before the key queue is looked at: takes the
// host's pending events into the key queue and brings the display up to date.
// Returns at once when a key is waiting; otherwise it may sleep until a host
// event arrives (the program has no timers, so nothing changes meanwhile),
// and an idle polling loop does not burn a core.
void hostPumpEvents();

// The same for a long file read: takes the host's pending events into the
// key queue and brings the display up to date, at most once a frame (the
// first frame after the window opens is the program's first screen), and
// never waits for an event.
void hostPollEvents();

// Waits about this many milliseconds while keeping the display up to date
// (the pause before a fatal error's key wait).  Keys that reach the host
// before the pause ends are dropped; one that reaches it later queues, even
// when the host reads it during the pause's last look at its events.
void hostPause(int milliseconds);

// Milliseconds on a clock that only goes forward: the colour cycles' time.
uint64_t hostMilliseconds();

// A short beep; silent where there is no sound device.
void hostBeep();

// Gives the display back and ends the process with this exit status; after
// SIGINT or SIGTERM, with 128 + the signal's number instead, as a shell
// reports a command that a signal ended.
[[noreturn]] void hostEnd(int status);
