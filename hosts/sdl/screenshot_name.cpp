#include "hosts/sdl/screenshot_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

std::string screenshotName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "dacpal-%04d.png", number);
    return name;
}

namespace {

// Anything at the name, a dangling link too, takes it.
bool taken(ScreenshotNames& names, int directory, int number) {
    ++names.probes;
    struct stat info;
    return fstatat(directory, screenshotName(number).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// The number after the run of taken ones from 1, assuming few gaps: 1 for
// an empty directory, 9001 after 1..9000; past the end when all look taken.
int afterTakenRun(ScreenshotNames& names, int directory) {
    if (!taken(names, directory, 1)) return 1;
    int low = 1, high = 2;  // low is taken; high is free once found
    while (true) {
        if (high >= LAST_SCREENSHOT_NUMBER) {
            high = LAST_SCREENSHOT_NUMBER;
            if (taken(names, directory, high)) return LAST_SCREENSHOT_NUMBER + 1;
            break;
        }
        if (!taken(names, directory, high)) break;
        low = high;
        high *= 2;
    }
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        if (taken(names, directory, middle))
            low = middle;
        else
            high = middle;
    }
    return high;
}

}  // namespace

int createScreenshotFile(ScreenshotNames& names, int directory, std::string& name) {
    int number = names.last > 0 ? names.last + 1 : afterTakenRun(names, directory);
    for (int tried = 0; tried < LAST_SCREENSHOT_NUMBER; ++tried, ++number) {
        if (number > LAST_SCREENSHOT_NUMBER) number = 1;
        name = screenshotName(number);
        ++names.probes;
        const int fd = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            names.last = number;
            return fd;
        }
        if (errno != EEXIST) return -1;  // the directory itself refuses: no other name would do better
    }
    errno = EEXIST;
    return -1;
}
