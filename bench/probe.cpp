// Whole-process figures for dacpal in a real window under Xvfb, and for a
// peer program measured the same way in the same run.
//
//   start-up      exec to the start screen's blue visible in the window (median of 10)
//   key to photon XTest key event to the changed pixel visible (200 samples)
//   idle CPU      % of one core over 10 s in the main loop and in the colour editor
//   peak memory   VmHWM of the process
//
// Usage: dacpal_probe PATH/TO/dacpal [PATH/TO/peer]
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Display* display = nullptr;
std::string displayName;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

unsigned long rootPixel(int x, int y) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

pid_t launch(const std::string& program, const std::string& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the probe
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("DISPLAY", displayName.c_str(), 1);
        setenv("HOME", dir.c_str(), 1);  // a program's settings stay in the probe's directory
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Asks the program to end, so it can release what it holds (GrafX2 keeps
// a lock file), and kills it if it has not ended within two seconds.
void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        sleepMs(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The top-level window whose _NET_WM_PID is pid, if it is mapped.
Window windowOf(pid_t pid) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) return 0;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success && data && items == 1 &&
            static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf(Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(display, w, &a);
    Window child;
    Geometry g;
    XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &g.x, &g.y, &child);
    g.width = a.width;
    g.height = a.height;
    return g;
}

bool waitFor(const std::function<bool()>& condition, double timeoutMs) {
    const auto start = Clock::now();
    while (msSince(start) < timeoutMs) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

void key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display, sym);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
}

void keys(std::initializer_list<KeySym> syms) {
    for (KeySym s : syms) {
        key(s);
        sleepMs(40);
    }
}

double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double idlePercent(pid_t pid, int seconds) {
    const double before = cpuSeconds(pid);
    const auto start = Clock::now();
    sleepMs(seconds * 1000);
    return 100.0 * (cpuSeconds(pid) - before) / (msSince(start) / 1000.0);
}

double peakMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

std::string tempDir() {
    char pattern[] = "/tmp/dacpal-probe-XXXXXX";
    return mkdtemp(pattern);
}

constexpr unsigned long START_BLUE = 0x007DFF;  // entry 54, (0, 31, 63) widened to 8 bits

// The root position of VGA pixel (px, py) in a 960 x 720 window.
void vgaToRoot(const Geometry& g, int px, int py, int& x, int& y) {
    x = g.x + static_cast<int>((px + 0.5) * g.width / 320);
    y = g.y + static_cast<int>((py + 0.5) * g.height / 200);
}

void measureDacpal(const std::string& program) {
    const std::string dir = tempDir();
    std::vector<double> startup;
    for (int run = 0; run < 10; ++run) {
        const auto t0 = Clock::now();
        const pid_t pid = launch(program, dir);
        Window w = 0;
        const bool up = waitFor([&] {
            if (!w) w = windowOf(pid);
            if (!w) return false;
            const Geometry g = geometryOf(w);
            return rootPixel(g.x + 2, g.y + 2) == START_BLUE;
        }, 10000);
        if (up) startup.push_back(msSince(t0));
        stop(pid);
        sleepMs(100);
    }
    std::printf("dacpal start-up to the visible start screen: median %.1f ms (%zu runs)\n",
                startup.empty() ? -1.0 : percentile(startup, 0.5), startup.size());

    const pid_t pid = launch(program, dir);
    Window w = 0;
    if (!waitFor([&] { return (w = windowOf(pid)) != 0; }, 10000)) {
        std::fprintf(stderr, "dacpal's window did not appear\n");
        stop(pid);
        return;
    }
    const Geometry g = geometryOf(w);
    waitFor([&] { return rootPixel(g.x + 2, g.y + 2) == START_BLUE; }, 10000);
    keys({XK_Return, XK_x, XK_Return, XK_space});
    int fx, fy;
    vgaToRoot(g, 0, 0, fx, fy);
    waitFor([&] { return rootPixel(fx, fy) == 0xFFFFFF; }, 5000);  // the editor's frame
    sleepMs(300);
    const double idleMain = idlePercent(pid, 10);
    key(XK_Return);  // the colour editor on entry 0
    sleepMs(300);
    const double idleEditor = idlePercent(pid, 10);

    int sx, sy;
    vgaToRoot(g, 4, 4, sx, sy);  // inside swatch 0
    std::vector<double> samples;
    for (int i = 0; i < 200; ++i) {
        const unsigned long before = rootPixel(sx, sy);
        const auto t0 = Clock::now();
        key(i % 2 == 0 ? XK_Right : XK_Left);  // red 0 -> 1 -> 0 ...: the swatch changes every time
        if (waitFor([&] { return rootPixel(sx, sy) != before; }, 1000)) samples.push_back(msSince(t0));
        sleepMs(5 + i % 13);
    }
    std::printf("dacpal key to photon: median %.2f ms, 99th percentile %.2f ms (%zu of 200 samples)\n",
                samples.empty() ? -1.0 : percentile(samples, 0.5), samples.empty() ? -1.0 : percentile(samples, 0.99),
                samples.size());
    std::printf("dacpal idle CPU: %.2f%% of a core in the main loop, %.2f%% in the colour editor\n", idleMain,
                idleEditor);
    std::printf("dacpal peak resident memory: %.1f MiB\n", peakMiB(pid));
    stop(pid);
    std::system(("rm -rf " + dir).c_str());
}

// Whether any pixel of the window is not black: the peer has drawn itself.
bool windowDrawn(Window w) {
    const Geometry g = geometryOf(w);
    if (g.width <= 0 || g.height <= 0) return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), g.x, g.y, static_cast<unsigned>(g.width),
                              static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    if (!image) return false;
    bool drawn = false;
    for (int y = 0; y < g.height && !drawn; y += 4)
        for (int x = 0; x < g.width && !drawn; x += 4) drawn = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return drawn;
}

// Launches the peer and waits until its window is drawn; the time it took, or -1.
double startPeer(const std::string& program, const std::string& dir, pid_t& pid) {
    const auto t0 = Clock::now();
    pid = launch(program, dir);
    Window w = 0;
    const bool up = waitFor([&] {
        if (!w) w = windowOf(pid);
        return w && windowDrawn(w);
    }, 15000);
    return up ? msSince(t0) : -1;
}

void measurePeer(const std::string& program) {
    const std::string dir = tempDir();
    const std::string name = program.substr(program.rfind('/') + 1);
    pid_t pid;
    startPeer(program, dir, pid);  // the first run writes the peer's settings; not counted
    stop(pid);
    std::vector<double> startup;
    for (int run = 0; run < 10; ++run) {
        const double ms = startPeer(program, dir, pid);
        if (ms >= 0) startup.push_back(ms);
        stop(pid);
        sleepMs(100);
    }
    std::printf("%s start-up to a drawn window: median %.1f ms (%zu runs)\n", name.c_str(),
                startup.empty() ? -1.0 : percentile(startup, 0.5), startup.size());
    if (startPeer(program, dir, pid) >= 0) {
        sleepMs(1000);
        const double idle = idlePercent(pid, 10);
        std::printf("%s idle CPU: %.2f%% of a core\n", name.c_str(), idle);
        std::printf("%s peak resident memory: %.1f MiB\n", name.c_str(), peakMiB(pid));
    } else {
        std::printf("%s did not draw its window\n", name.c_str());
    }
    stop(pid);
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH/TO/dacpal [PATH/TO/peer]\n", argv[0]);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t xvfb = fork();
    if (xvfb == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-ac",
               "-noreset", "-br", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    if (read(fds[0], number, sizeof number - 1) <= 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    close(fds[0]);
    displayName = ":" + std::to_string(std::atoi(number));
    display = XOpenDisplay(displayName.c_str());
    if (!display) return 1;
    // A window may go away between finding it and looking at it (GrafX2
    // replaces its first window); such errors only mean "not yet".
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    char program[PATH_MAX];
    if (!realpath(argv[1], program)) {
        std::fprintf(stderr, "%s: no such program\n", argv[1]);
        return 1;
    }
    measureDacpal(program);
    if (argc > 2) measurePeer(argv[2]);
    XCloseDisplay(display);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
}
