// Whole-process figures for dacpal in a real window under Xvfb, beside the
// floor (bench/floor.c: the least an SDL2 program does to show the same
// screen the same way) and a peer program, in alternating rounds on one X
// server, each figure with its ratio to the floor's.
//
//   start-up        exec to the first frame visible in the window
//   key to photon   XTest key event to the changed pixel visible: one swatch
//                   (a colour editor step on entry 37), and the whole screen
//                   (a step on entry 0, which colours most of it)
//   frames a second whole-screen changes, each key sent once the last is visible
//   idle            CPU (% of a core) and wake-ups a second of all threads
//   peak memory     VmHWM of the process
//
// "Visible" is read from the X server: its damage events (XDamage on the
// root window) say when something was drawn, and the pixel is then read
// back, so nothing is found late by polling.  Start-ups take turns one
// program at a time; for the rest dacpal and the floor run side by side on
// a 2048 x 768 screen and take turns in blocks of ten keys, so the load of
// the machine falls on both alike.  Figures are medians over all rounds.
//
// Usage: dacpal_probe [--start-ups N] PATH/TO/dacpal PATH/TO/floor [PATH/TO/peer]
//        dacpal_probe --picture PATH/TO/dacpal
//
// With --picture, the picture window's figures instead: key to photon for a
// colour-editor step on entry 37 with no picture and with four: 320 x 200
// and 1920 x 1080, each once in blocks (16 x 10 of them, entry 37 one
// block) and once in diagonals (entry 37 every 256 pixels, so the step
// recolours the whole picture window), until both the swatch and the
// picture show it; idle wake-ups and CPU with the picture; cycling at 60
// steps a second, 16 entries of the blocks pictures and all 256 of the
// diagonal ones; and peak memory of each.
//
// With --start-ups, only N start-ups of each program, taking turns, and
// their spread: for trying a change to the start quickly.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int START_ROUNDS = 12;    // start-ups of each program, besides those of the measuring rounds
constexpr int MEASURE_ROUNDS = 6;   // sessions of each program
constexpr int IDLE_MS = 3000;       // how long an idle program is watched
constexpr int SCREEN_W = 2048;      // two 960 x 720 windows side by side

Display* display = nullptr;
std::string displayName;
int damageEventBase = 0;
int lateFinds = 0;  // frames seen only by the fallback re-check, not by a damage event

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
        // Settings, caches and lock files stay in the run directory: GrafX2
        // keeps its files beside its binary unless ~/.config/grafx2 exists,
        // and Mesa finds the user's home without HOME.
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir + "/.cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/.local/share").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The same with arguments, its output thrown away.
pid_t launchWith(const std::string& program, const std::string& dir, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("DISPLAY", displayName.c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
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

// The top-level window whose _NET_WM_PID is pid, if it is mapped (the
// first of them, bottom up, unless it is skip).
Window windowOf(pid_t pid, Window skip = 0) {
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
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                children[i] != skip)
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
    XWindowAttributes a{};
    XGetWindowAttributes(display, w, &a);
    Window child;
    Geometry g;
    XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &g.x, &g.y, &child);
    g.width = a.width;
    g.height = a.height;
    return g;
}

// Throws away the damage seen so far.
void forgetDamage() {
    XSync(display, False);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

// Waits until visible() holds, looking after each batch of damage events
// (only those covering root point x, y when x >= 0); the time from t0 at
// which the batch that made it true arrived, or -1 on timeout.
double awaitFrame(Clock::time_point t0, const std::function<bool()>& visible, double timeoutMs, int x = -1,
                  int y = -1) {
    const int fd = ConnectionNumber(display);
    constexpr int RECHECK_MS = 100;  // a frame whose damage was missed is still found, and counted
    for (;;) {
        bool damaged = false;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != damageEventBase + XDamageNotify) continue;
            const XRectangle& a = reinterpret_cast<XDamageNotifyEvent&>(event).area;
            damaged |= x < 0 || (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height);
        }
        const double at = msSince(t0);
        if (damaged && visible()) return at;
        if (at >= timeoutMs) return -1;
        if (XEventsQueued(display, QueuedAlready) > 0) continue;  // read while looking
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, RECHECK_MS) == 0 && visible()) {
            ++lateFinds;
            return msSince(t0);
        }
    }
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

bool waitFor(const std::function<bool()>& condition, double timeoutMs) {
    const auto start = Clock::now();
    while (msSince(start) < timeoutMs) {
        if (condition()) return true;
        sleepMs(2);
    }
    return false;
}

// CPU time (ns) and voluntary context switches (each one a sleep, so each
// a wake-up) of all the process's threads.
struct Usage {
    double cpuNs = 0;
    double switches = 0;
};

Usage usageOf(pid_t pid) {
    Usage u;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return u;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::ifstream schedstat(task + "/schedstat");
        double ns = 0;
        if (schedstat >> ns) u.cpuNs += ns;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.switches += std::stod(line.substr(24));
    }
    closedir(dir);
    return u;
}

struct Idle {
    double cpuPercent = 0, wakeups = 0;
};

Idle watchIdle(pid_t pid) {
    const Usage before = usageOf(pid);
    const auto start = Clock::now();
    sleepMs(IDLE_MS);
    const Usage after = usageOf(pid);
    const double ms = msSince(start);
    return Idle{100.0 * (after.cpuNs - before.cpuNs) / (ms * 1e6), (after.switches - before.switches) * 1000.0 / ms};
}

double peakMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

std::string tempDir() {
    char pattern[] = "/tmp/dacpal-probe-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    mkdir((dir + "/.config").c_str(), 0700);
    mkdir((dir + "/.config/grafx2").c_str(), 0700);
    return dir;
}

constexpr unsigned long START_BLUE = 0x007DFF;  // dacpal's entry 54, (0, 31, 63) widened; the floor's entry 0
constexpr unsigned long FRAME_WHITE = 0xFFFFFF;

// The root position of VGA pixel (px, py) in the window.
void vgaToRoot(const Geometry& g, int px, int py, int& x, int& y) {
    x = g.x + static_cast<int>((px + 0.5) * g.width / 320);
    y = g.y + static_cast<int>((py + 0.5) * g.height / 200);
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

enum class Kind { DACPAL, FLOOR, PEER };

struct Program {
    Program(std::string name_, std::string path_, std::string dir_, Kind kind_)
        : name(std::move(name_)), path(std::move(path_)), dir(std::move(dir_)), kind(kind_) {}
    std::string name, path, dir;
    Kind kind;
    std::vector<double> startup, small, whole, fps;
    std::vector<Idle> idle[2];  // dacpal: the editor, the colour editor; the others: idle
    double peak = 0;
};

// Launches the program and waits for its first frame: dacpal's start
// screen and the floor show their blue at the top left, the peer anything
// but black.  The window, or 0 when it did not show.
Window start(Program& p, pid_t& pid) {
    forgetDamage();
    const auto t0 = Clock::now();
    pid = launch(p.path, p.dir);
    Window w = 0;
    const double ms = awaitFrame(t0, [&] {
        if (!w) w = windowOf(pid);
        if (!w) return false;
        if (p.kind == Kind::PEER) return windowDrawn(w);
        const Geometry g = geometryOf(w);
        return rootPixel(g.x + 2, g.y + 2) == START_BLUE;
    }, 15000);
    if (ms < 0) return 0;
    p.startup.push_back(ms);
    return w;
}

// Key to photon at VGA pixel (px, py), count samples alternating two keys.
void keyToPhoton(const Geometry& g, int px, int py, KeySym a, KeySym b, int count, std::vector<double>& samples) {
    int x, y;
    vgaToRoot(g, px, py, x, y);
    for (int i = 0; i < count; ++i) {
        const unsigned long before = rootPixel(x, y);
        forgetDamage();
        const auto t0 = Clock::now();
        key(i % 2 == 0 ? a : b);
        const double ms = awaitFrame(t0, [&] { return rootPixel(x, y) != before; }, 1000, x, y);
        if (ms >= 0) samples.push_back(ms);
        sleepMs(5 + i % 13);
    }
}

// Whole-screen frames for ms milliseconds, each key as soon as the last
// frame shows (an even number of them, so the colour ends as it began).
struct FrameCount {
    double frames = 0, ms = 0;
};

void countFrames(const Geometry& g, int px, int py, KeySym a, KeySym b, int ms, FrameCount& count) {
    int x, y;
    vgaToRoot(g, px, py, x, y);
    int frames = 0;
    const auto start = Clock::now();
    while (msSince(start) < ms || frames % 2 != 0) {
        const unsigned long before = rootPixel(x, y);
        forgetDamage();
        key(frames % 2 == 0 ? a : b);
        if (awaitFrame(Clock::now(), [&] { return rootPixel(x, y) != before; }, 1000, x, y) < 0) break;
        ++frames;
    }
    count.frames += frames;
    count.ms += msSince(start);
}

// The swatch of entry 37 and a pixel of the background (entry 0).
constexpr int SWATCH_X = 44, SWATCH_Y = 20;
constexpr int BACKGROUND_X = 316, BACKGROUND_Y = 196;

// dacpal and the floor run side by side on the wide screen and take turns
// in short blocks, so a change in the machine's load falls on both.
constexpr int BLOCKS = 6;
constexpr int BLOCK_SAMPLES = 10;  // even: each block ends with the colour it began with
constexpr int BLOCK_FRAMES_MS = 250;

void place(Window w, int x) {
    XMoveWindow(display, w, x, 24);
    XSync(display, False);
}

void focus(Window w) {
    XSetInputFocus(display, w, RevertToParent, CurrentTime);
    XSync(display, False);
    sleepMs(40);  // the focus events are handled before anything is timed
}

void inTurns(Window first, Window second, const std::function<void()>& firstBlock,
             const std::function<void()>& secondBlock) {
    for (int b = 0; b < BLOCKS; ++b) {
        focus(first);
        firstBlock();
        focus(second);
        secondBlock();
    }
}

void pairedRound(Program& dacpal, Program& floor, int round) {
    pid_t dp = 0, fp = 0;
    Window dw, fw;
    if (round % 2 == 0) {
        dw = start(dacpal, dp);
        fw = start(floor, fp);
    } else {
        fw = start(floor, fp);
        dw = start(dacpal, dp);
    }
    if (!dw || !fw) {
        std::fprintf(stderr, "%s: no window\n", dw ? "floor" : "dacpal");
        stop(dp);
        stop(fp);
        return;
    }
    place(fw, SCREEN_W / 2 + 32);
    place(dw, 32);
    sleepMs(200);
    const Geometry dg = geometryOf(dw), fg = geometryOf(fw);
    focus(dw);
    keys({XK_Return, XK_x, XK_Return, XK_space});  // a new palette: the editor
    int fx, fy;
    vgaToRoot(dg, 0, 0, fx, fy);
    waitFor([&] { return rootPixel(fx, fy) == FRAME_WHITE; }, 5000);
    sleepMs(300);
    {
        const Usage d0 = usageOf(dp), f0 = usageOf(fp);
        const auto t0 = Clock::now();
        sleepMs(IDLE_MS);
        const Usage d1 = usageOf(dp), f1 = usageOf(fp);
        const double ms = msSince(t0);
        dacpal.idle[0].push_back(Idle{100.0 * (d1.cpuNs - d0.cpuNs) / (ms * 1e6), (d1.switches - d0.switches) * 1000 / ms});
        floor.idle[0].push_back(Idle{100.0 * (f1.cpuNs - f0.cpuNs) / (ms * 1e6), (f1.switches - f0.switches) * 1000 / ms});
    }
    keys({XK_Right, XK_Right, XK_Right, XK_Right, XK_Right, XK_Down, XK_Down, XK_Return});  // colour editor on 37
    sleepMs(300);
    dacpal.idle[1].push_back(watchIdle(dp));
    // Entry 37's red starts at 63: Left first.
    inTurns(dw, fw, [&] { keyToPhoton(dg, SWATCH_X, SWATCH_Y, XK_Left, XK_Right, BLOCK_SAMPLES, dacpal.small); },
            [&] { keyToPhoton(fg, SWATCH_X, SWATCH_Y, XK_Right, XK_Left, BLOCK_SAMPLES, floor.small); });
    focus(dw);
    keys({XK_Escape, XK_Left, XK_Left, XK_Left, XK_Left, XK_Left, XK_Up, XK_Up, XK_Return});  // on entry 0
    sleepMs(300);
    inTurns(dw, fw,
            [&] { keyToPhoton(dg, BACKGROUND_X, BACKGROUND_Y, XK_Right, XK_Left, BLOCK_SAMPLES, dacpal.whole); },
            [&] { keyToPhoton(fg, BACKGROUND_X, BACKGROUND_Y, XK_Up, XK_Down, BLOCK_SAMPLES, floor.whole); });
    FrameCount dFrames, fFrames;
    inTurns(dw, fw, [&] { countFrames(dg, BACKGROUND_X, BACKGROUND_Y, XK_Right, XK_Left, BLOCK_FRAMES_MS, dFrames); },
            [&] { countFrames(fg, BACKGROUND_X, BACKGROUND_Y, XK_Up, XK_Down, BLOCK_FRAMES_MS, fFrames); });
    if (dFrames.ms > 0) dacpal.fps.push_back(dFrames.frames * 1000 / dFrames.ms);
    if (fFrames.ms > 0) floor.fps.push_back(fFrames.frames * 1000 / fFrames.ms);
    dacpal.peak = std::max(dacpal.peak, peakMiB(dp));
    floor.peak = std::max(floor.peak, peakMiB(fp));
    stop(dp);
    stop(fp);
    sleepMs(100);
}

void peerRound(Program& p) {
    pid_t pid;
    if (start(p, pid)) {
        sleepMs(1000);  // it goes on drawing for a while
        p.idle[0].push_back(watchIdle(pid));
        p.peak = std::max(p.peak, peakMiB(pid));
    } else {
        std::fprintf(stderr, "%s: no window\n", p.name.c_str());
    }
    stop(pid);
    sleepMs(100);
}

// One row: the figure for each program and its ratio to the floor's.
void row(const char* figure, const std::vector<Program>& programs, const char* unit, int decimals,
         const std::function<double(const Program&)>& value) {
    const double floorValue = value(programs[1]);
    std::printf("%-40s", figure);
    for (const Program& p : programs) {
        const double v = value(p);
        char text[32];
        if (std::isnan(v))
            std::snprintf(text, sizeof text, "-");
        else
            std::snprintf(text, sizeof text, "%.*f %s", decimals, v, unit);
        std::printf(" %14s", text);
    }
    for (size_t i = 0; i < programs.size(); ++i) {
        if (i == 1) continue;
        const double v = value(programs[i]);
        // A ratio to (next to) nothing says nothing.
        if (std::isnan(v) || std::isnan(floorValue) || std::fabs(floorValue) < 0.05)
            std::printf(" %12s", "-");
        else
            std::printf(" %12.2f", v / floorValue);
    }
    std::printf("\n");
}

double idleMedian(const Program& p, int state, bool cpu) {
    const std::vector<Idle>& v = p.idle[p.kind == Kind::DACPAL ? state : 0];
    std::vector<double> values;
    for (const Idle& i : v) values.push_back(cpu ? i.cpuPercent : i.wakeups);
    return percentile(values, 0.5);
}

void report(const std::vector<Program>& programs) {
    std::printf("\n%-40s", "figure (median of the rounds)");
    for (const Program& p : programs) std::printf(" %14s", p.name.c_str());
    for (size_t i = 0; i < programs.size(); ++i)
        if (i != 1) std::printf(" %12s", (programs[i].name + "/floor").c_str());
    std::printf("\n");
    row("start-up to the first frame", programs, "ms", 1, [](const Program& p) { return percentile(p.startup, 0.5); });
    row("key to photon, one swatch", programs, "ms", 2, [](const Program& p) { return percentile(p.small, 0.5); });
    row("  99th percentile", programs, "ms", 2, [](const Program& p) { return percentile(p.small, 0.99); });
    row("key to photon, whole screen (entry 0)", programs, "ms", 2,
        [](const Program& p) { return percentile(p.whole, 0.5); });
    row("  99th percentile", programs, "ms", 2, [](const Program& p) { return percentile(p.whole, 0.99); });
    row("whole-screen frames a second", programs, "", 0, [](const Program& p) { return percentile(p.fps, 0.5); });
    row("idle CPU, editor (% of a core)", programs, "%", 2, [](const Program& p) { return idleMedian(p, 0, true); });
    row("idle CPU, colour editor", programs, "%", 2, [](const Program& p) { return idleMedian(p, 1, true); });
    row("idle wake-ups a second, editor", programs, "", 1, [](const Program& p) { return idleMedian(p, 0, false); });
    row("idle wake-ups a second, colour editor", programs, "", 1,
        [](const Program& p) { return idleMedian(p, 1, false); });
    row("peak resident memory", programs, "MiB", 1, [](const Program& p) { return p.peak > 0 ? p.peak : NAN; });
    std::printf("\nsamples:");
    for (const Program& p : programs)
        std::printf(" %s %zu start-ups, %zu + %zu key samples, %zu idle watches;", p.name.c_str(), p.startup.size(),
                    p.small.size(), p.whole.size(), p.idle[0].size() + p.idle[1].size());
    std::printf("\n");
    if (lateFinds) std::printf("note: %d frames were found by re-checking, not by their damage event\n", lateFinds);
}

// Start-ups only, taking turns, with their spread.
void startUps(std::vector<Program>& programs, int rounds) {
    std::printf("dacpal_probe: %d start-ups of each of %zu programs, taking turns\n", rounds, programs.size());
    if (programs.size() > 2) {  // the peer's first run writes its settings: not counted
        pid_t pid;
        start(programs[2], pid);
        stop(pid);
        programs[2].startup.clear();
    }
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < programs.size(); ++i) {
            Program& p = programs[(i + static_cast<size_t>(round)) % programs.size()];
            pid_t pid;
            if (!start(p, pid)) std::fprintf(stderr, "%s: no window\n", p.name.c_str());
            stop(pid);
            sleepMs(50);
        }
    std::printf("\n%-40s", "start-up to the first frame");
    for (const char* column : {"10%", "25%", "median", "75%", "90%"}) std::printf(" %8s", column);
    std::printf("\n");
    for (const Program& p : programs) {
        std::printf("%-40s", p.name.c_str());
        for (double q : {0.1, 0.25, 0.5, 0.75, 0.9}) std::printf(" %5.1f ms", percentile(p.startup, q));
        std::printf("\n");
    }
    const double floorMedian = percentile(programs[1].startup, 0.5);
    for (size_t i = 0; i < programs.size(); ++i)
        if (i != 1)
            std::printf("%s / floor, medians: %.3f\n", programs[i].name.c_str(),
                        percentile(programs[i].startup, 0.5) / floorMedian);
}

}  // namespace

// An 8-bit PCX, run-length coded: blocks of a sixteenth of the width and a
// tenth of the height, entry column + 16 x row (entry 37 one block), or,
// diagonal, index (x + y) mod 256 (entry 37 in every row: the whole window
// recolours).
void writePicturePcx(const std::string& path, int w, int h, bool diagonal) {
    std::vector<uint8_t> b(128, 0);
    const auto put16 = [&](size_t at, int v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    b[0] = 0x0A, b[1] = 5, b[2] = 1, b[3] = 8;
    put16(8, w - 1);
    put16(10, h - 1);
    b[65] = 1;
    put16(66, w + (w & 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w + (w & 1); ++x) {
            const int block = x * 16 / w + 16 * (y * 10 / h);
            const uint8_t v = static_cast<uint8_t>(x >= w ? 0 : diagonal ? (x + y) % 256 : block);
            if (v >= 0xC0) b.push_back(0xC1);
            b.push_back(v);
        }
    b.push_back(0x0C);
    for (int i = 0; i < 768; ++i) b.push_back(static_cast<uint8_t>(i));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct PictureFigures {
    std::string name;
    std::vector<double> step;
    Idle idle, cycling;
    double peak = 0, cyclingPeak = 0;
};

// One session: dacpal with this picture (none: ""), the cursor on entry 37
// in the colour editor, steps of its red timed until the swatch and the
// picture both show them.
void pictureSession(const std::string& dacpal, const std::string& dir, const std::string& picture, int w,
                    PictureFigures& f, const char* cycling) {
    std::vector<std::string> args;
    if (!picture.empty()) args = {"--picture", picture};
    if (cycling) args.insert(args.end(), {"--cycle", cycling});
    args.push_back("pal.pal");
    const pid_t pid = launchWith(dacpal, dir, args);
    Window main = 0, shown = 0;
    waitFor([&] { return (main = windowOf(pid)) != 0; }, 15000);
    if (!picture.empty()) waitFor([&] { return (shown = windowOf(pid, main)) != 0; }, 15000);
    if (!main || (!picture.empty() && !shown)) {
        std::printf("%s: the window did not show\n", f.name.c_str());
        stop(pid);
        return;
    }
    place(main, 0);
    if (shown) XMoveWindow(display, shown, 960, 24);
    XSync(display, False);
    focus(main);
    sleepMs(300);
    if (cycling) {
        f.cycling = watchIdle(pid);
        f.cyclingPeak = peakMiB(pid);
        stop(pid);
        return;
    }
    keys({XK_Down, XK_Down, XK_Right, XK_Right, XK_Right, XK_Right, XK_Right, XK_Return});
    sleepMs(200);
    int sx, sy;
    vgaToRoot(geometryOf(main), 44, 20, sx, sy);
    // A picture pixel of entry 37 at the starting zoom: (36, 1) on the
    // diagonal, the middle of block 5, 2 otherwise.
    int px = -1, py = -1;
    if (shown) {
        const Geometry g = geometryOf(shown);
        const int h = w == 1920 ? 1080 : 200;
        const int zoom = std::max(1, std::min(g.width / w, g.height / h));
        const bool diagonal = f.name.find("diagonal") != std::string::npos;
        const int x = diagonal ? 36 : w * 11 / 32, y = diagonal ? 1 : h / 4;
        px = g.x + x * zoom + zoom / 2;
        py = g.y + y * zoom + zoom / 2;
    }
    for (int i = 0; i < 40; ++i) {
        const unsigned long swatchBefore = rootPixel(sx, sy), pictureBefore = px < 0 ? 0 : rootPixel(px, py);
        forgetDamage();
        const auto t0 = Clock::now();
        key(i % 2 == 0 ? XK_period : XK_comma);
        const double ms = awaitFrame(t0, [&] {
            return rootPixel(sx, sy) != swatchBefore && (px < 0 || rootPixel(px, py) != pictureBefore);
        }, 300);
        if (ms >= 0) f.step.push_back(ms);
        sleepMs(5 + i % 13);
    }
    std::printf("  %s: %zu steps seen (picture pixel at %d, %d: %06lx)\n", f.name.c_str(), f.step.size(), px, py,
                px < 0 ? 0 : rootPixel(px, py));
    keys({XK_Return});
    sleepMs(300);
    f.idle = watchIdle(pid);
    f.peak = peakMiB(pid);
    stop(pid);
}

int pictureProbe(const std::string& dacpal) {
    const std::string dir = tempDir();
    {
        std::ofstream pal(dir + "/pal.pal", std::ios::binary);
        for (int i = 0; i < 256; ++i) pal << i % 64 << "," << (i * 3) % 64 << "," << 63 - i % 64 << "\r\n";
    }
    writePicturePcx(dir + "/small.pcx", 320, 200, false);
    writePicturePcx(dir + "/diagonal.pcx", 320, 200, true);
    writePicturePcx(dir + "/large.pcx", 1920, 1080, false);
    writePicturePcx(dir + "/large-diagonal.pcx", 1920, 1080, true);
    std::vector<PictureFigures> figures(5);
    figures[0].name = "no picture";
    figures[1].name = "320 x 200";
    figures[2].name = "320 x 200 diagonal";
    figures[3].name = "1920 x 1080";
    figures[4].name = "1920 x 1080 diagonal";
    const std::string pictures[] = {"", "small.pcx", "diagonal.pcx", "large.pcx", "large-diagonal.pcx"};
    const int widths[] = {0, 320, 320, 1920, 1920};
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < figures.size(); ++i)
            pictureSession(dacpal, dir, pictures[i], widths[i], figures[i], nullptr);
    // Cycling 16 entries (three blocks of the blocks pictures), and all 256
    // on the diagonals (the whole window every step).
    for (size_t i = 1; i < figures.size(); ++i)
        pictureSession(dacpal, dir, pictures[i], widths[i], figures[i], i % 2 ? "32-47@60" : "0-255@60");
    std::printf("%-22s %10s %10s %12s %10s %14s %14s %12s\n", "picture", "step p50", "step p95", "idle wake/s",
                "peak MiB", "cycling % core", "cycling wake/s", "cycling MiB");
    for (const PictureFigures& f : figures)
        std::printf("%-22s %7.2f ms %7.2f ms %12.1f %10.1f %14.2f %14.1f %12.1f\n", f.name.c_str(),
                    percentile(f.step, 0.5), percentile(f.step, 0.95), f.idle.wakeups, f.peak, f.cycling.cpuPercent,
                    f.cycling.wakeups, f.cyclingPeak);
    std::printf("late finds: %d\n", lateFinds);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}

int main(int argc, char** argv) {
    bool pictureMode = false;
    if (argc >= 2 && std::strcmp(argv[1], "--picture") == 0) {
        pictureMode = true;
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    int startUpsOnly = 0;
    if (argc >= 3 && std::strcmp(argv[1], "--start-ups") == 0) {
        startUpsOnly = std::atoi(argv[2]);
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    if ((argc < 3 && !(pictureMode && argc == 2)) || startUpsOnly < 0) {
        std::fprintf(stderr, "usage: %s [--start-ups N] PATH/TO/dacpal PATH/TO/floor [PATH/TO/peer]\n"
                             "       %s --picture PATH/TO/dacpal\n", argv[0], argv[0]);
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
        const std::string screen = std::to_string(SCREEN_W) + "x768x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-ac",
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
    int damageErrorBase;
    if (!XDamageQueryExtension(display, &damageEventBase, &damageErrorBase)) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 1;
    }
    XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);

    if (pictureMode) {
        char path[PATH_MAX];
        const int status = realpath(argv[1], path) ? pictureProbe(path) : 1;
        XCloseDisplay(display);
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        return status;
    }
    std::vector<Program> programs;
    for (int i = 1; i < argc && i <= 3; ++i) {
        char path[PATH_MAX];
        if (!realpath(argv[i], path)) {
            std::fprintf(stderr, "%s: no such program\n", argv[i]);
            return 1;
        }
        const Kind kind = i == 1 ? Kind::DACPAL : i == 2 ? Kind::FLOOR : Kind::PEER;
        const std::string name = i == 1 ? "dacpal" : i == 2 ? "floor" : std::string(std::strrchr(path, '/') + 1);
        programs.emplace_back(name, path, tempDir(), kind);
    }
    if (startUpsOnly > 0) {
        startUps(programs, startUpsOnly);
        for (const Program& p : programs) std::system(("rm -rf " + p.dir).c_str());
        XCloseDisplay(display);
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        return 0;
    }
    std::printf("dacpal_probe: %d start-up rounds and %d measuring rounds of %zu programs, taking turns\n",
                START_ROUNDS, MEASURE_ROUNDS, programs.size());
    // The peer's first run writes its settings: not counted.
    if (programs.size() > 2) {
        pid_t pid;
        start(programs[2], pid);
        stop(pid);
        programs[2].startup.clear();
    }
    const size_t n = programs.size();
    for (int round = 0; round < START_ROUNDS; ++round)
        for (size_t i = 0; i < n; ++i) {
            Program& p = programs[(i + static_cast<size_t>(round)) % n];
            pid_t pid;
            start(p, pid);
            stop(pid);
            sleepMs(100);
        }
    for (int round = 0; round < MEASURE_ROUNDS; ++round) {
        if (n > 2 && round % 2 == 1) peerRound(programs[2]);
        pairedRound(programs[0], programs[1], round);
        if (n > 2 && round % 2 == 0) peerRound(programs[2]);
        std::printf("round %d of %d done\n", round + 1, MEASURE_ROUNDS);
    }
    report(programs);
    for (const Program& p : programs) std::system(("rm -rf " + p.dir).c_str());
    XCloseDisplay(display);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
}
