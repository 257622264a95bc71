#pragma once
// Names for Ctrl+F5's screenshots: dacpal-0001.png ... dacpal-9999.png in
// one directory.  A screenshot never replaces a file: each is created
// exclusively, and a name taken meanwhile is skipped.
#include <string>

constexpr int LAST_SCREENSHOT_NUMBER = 9999;

struct ScreenshotNames {
    int last = 0;     // the number last created; 0: none yet
    long probes = 0;  // file-system calls made so far (what a Ctrl+F5 costs)
};

// "dacpal-0042.png" for 42.
std::string screenshotName(int number);

// Creates the next screenshot file in the directory open as directory
// (AT_FDCWD: the current one) and returns its descriptor, with its name in
// name.  The first one goes after the run of taken numbers from 1 (found by
// doubling and halving, so thousands of earlier screenshots cost a few
// dozen look-ups), later ones after the last one created; past 9999 the
// gaps below are tried.  -1 with errno on failure: EEXIST when no name is
// free, and name the one that could not be created.
int createScreenshotFile(ScreenshotNames& names, int directory, std::string& name);
