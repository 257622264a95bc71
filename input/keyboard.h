#pragma once
#include <cstdint>
#include <string>

// A PC BIOS key code: the scan code in the high byte, the ASCII code in the
// low byte.  An extended key (arrows, function keys) has ASCII code 0 and is
// known by its scan code alone.
using BiosKey = uint16_t;

constexpr BiosKey biosKey(uint8_t ascii, uint8_t scan = 0) { return static_cast<BiosKey>(scan << 8 | ascii); }
constexpr BiosKey extendedKey(uint8_t scan) { return biosKey(0, scan); }

// Scan codes of the extended keys the program and the line input use.
enum ScanCode : uint8_t {
    SCAN_F1 = 0x3B, SCAN_F5 = 0x3F, SCAN_F9 = 0x43, SCAN_F10 = 0x44,
    SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_PAGE_UP = 0x49, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D,
    SCAN_END = 0x4F, SCAN_DOWN = 0x50, SCAN_PAGE_DOWN = 0x51, SCAN_INSERT = 0x52, SCAN_DELETE = 0x53,
    SCAN_CTRL_LEFT = 0x73, SCAN_CTRL_RIGHT = 0x74, SCAN_CTRL_END = 0x75, SCAN_CTRL_HOME = 0x77,
    SCAN_F11 = 0x85, SCAN_F12 = 0x86,
};

// Ctrl+Break: the BIOS puts a key of all zeros in the queue.
constexpr BiosKey KEY_CTRL_BREAK = 0x0000;

// The key queue, filled by the host in key-press order.
void pushKey(BiosKey key);
bool keyWaiting();
// Takes the next queued key without asking the host; false when none waits.
bool takeKey(BiosKey& key);
// Empties the queue: the keys typed ahead of a wait, or a test's leftovers.
void resetKeyQueue();

// The next key as 0 characters (none waiting), 1 (an ordinary key) or 2
// (character 0 and the scan code).  Never waits.
std::string pollKey();

// Waits for a key, letting the host deliver its events meanwhile, and takes
// it.  A key typed ahead ends the wait at once; a caller that must not take
// one calls resetKeyQueue first.
BiosKey waitForAnyKey();
