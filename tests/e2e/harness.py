"""The harness of the window tests: Xvfb, keys typed with xdotool, screenshots with xwd.

Each journey installs the built program into a fresh directory (bin/ and
share/dacpal/, as `cmake --install` lays it out), runs it there as an
unprivileged user where the machine allows it, types into its window and
checks what a person would: the colours on the screen, the files written and
the exit status.  Every wait is bounded; only processes this script started
are stopped.

A test file imports this module and ends with harness.main(); it is run as
TEST_FILE.py PATH/TO/dacpal PATH/TO/title.lcd.
"""
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwd  # noqa: E402

BINARY, TITLE = (sys.argv[1], sys.argv[2]) if len(sys.argv) >= 3 else (None, None)
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DISPLAY = None
XVFB = None
AS_USER = os.geteuid() == 0  # root ignores file modes: run the program as nobody


def widen(v):
    return (v * 255 + 31) // 63


def rgb(entry):
    return tuple(widen(c) for c in entry)


def default_palette_text():
    # The same palette the program's default table holds, built independently.
    ega = [(0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42), (42, 21, 0), (42, 42, 42),
           (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21), (63, 21, 63), (63, 63, 21),
           (63, 63, 63)]
    greys = [0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63]
    levels = [(0, 16, 31, 47, 63), (31, 39, 47, 55, 63), (45, 49, 54, 58, 63), (0, 7, 14, 21, 28),
              (14, 17, 21, 24, 28), (20, 22, 24, 26, 28), (0, 4, 8, 12, 16), (8, 10, 12, 14, 16),
              (11, 12, 13, 15, 16)]
    wheel = ["004", "104", "204", "304", "404", "403", "402", "401", "400", "410", "420", "430", "440", "340",
             "240", "140", "040", "041", "042", "043", "044", "034", "024", "014"]
    pal = ega + [(g, g, g) for g in greys]
    for lv in levels:
        pal += [tuple(lv[int(d)] for d in w) for w in wheel]
    pal += [(0, 0, 0)] * 8
    return pal


def sleeps(pid):
    """Voluntary context switches of all the process's threads: each is a sleep, so each a wake-up."""
    total = 0
    tasks = "/proc/%d/task" % pid
    for task in os.listdir(tasks):
        with open(os.path.join(tasks, task, "status")) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def source_text(path):
    with open(os.path.join(SOURCE, path)) as f:
        return f.read()


# The program's own 8x8 font, to read its text off the screen.
FONT = [[int(b, 16) for b in row.split(", ")]
        for row in re.findall(r"\{(0x[0-9A-F]{2}(?:, 0x[0-9A-F]{2}){7})\},", source_text("display/font_cp437.cpp"))]
assert len(FONT) == 256, "display/font_cp437.cpp: %d glyphs" % len(FONT)

# How long an error's prompt ignores keys, as the program has it.
FATAL_PAUSE = int(re.search(r"FATAL_PAUSE_MS = (\d+);", source_text("programend/program_end.h")).group(1)) / 1000
ERROR_PROMPT = "Hit any key to return to system"

# How long a wait lasts before it fails.  A wait ends as soon as what it
# waits for is there, so a long one costs nothing when all is well, and a
# two-core machine running the sanitizer build and two test files at once
# gets there in the end.
PATIENCE = 30.0


def wait_for(predicate, timeout=PATIENCE, step=0.05, what="condition"):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise AssertionError("timed out waiting for " + what)


def wait_quiet(pid, quiet=0.25, timeout=PATIENCE):
    """Waits until the process has slept through `quiet` seconds: what the last key started is done,
    however long a loaded machine takes over it.  A program that keeps waking never gets there."""
    def still():
        before = sleeps(pid)
        time.sleep(quiet)
        return sleeps(pid) == before

    wait_for(still, timeout, step=0, what="the program to go quiet")


def wait_png(path, timeout=PATIENCE):
    """The PNG the program writes there, once it is there whole."""
    def whole():
        try:
            return xwd.read_png(path)
        except Exception:  # not there yet, or cut short: any way its decoding fails
            return None

    return wait_for(whole, timeout, what=os.path.basename(path))


def focus(wid):
    """Gives the keyboard to this window, and waits until it has it."""
    x("xdotool", "windowfocus", str(wid))
    wait_for(lambda: x("xdotool", "getwindowfocus", check=False).stdout.strip() == str(wid),
             what="window %s to take the keyboard" % wid)


def x(*args, check=True, timeout=15):
    return subprocess.run(list(args), env=dict(os.environ, DISPLAY=DISPLAY), capture_output=True, text=True,
                          check=check, timeout=timeout)


def close_window(wid):
    """What a window manager sends when the close button is clicked: WM_DELETE_WINDOW."""
    lib = ctypes.CDLL("libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    lib.XFlush.argtypes = [ctypes.c_void_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = lib.XOpenDisplay(DISPLAY.encode())
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = wid
    event.xclient.message_type = lib.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = lib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    lib.XSendEvent(display, wid, 0, 0, ctypes.byref(event))
    lib.XFlush(display)
    lib.XCloseDisplay(display)


class Dacpal:
    """One run of the program in its own directory."""

    def __init__(self, files=None, args=(), prepare=None):
        self.root = tempfile.mkdtemp(prefix="dacpal-e2e-")
        os.chmod(self.root, 0o755)
        self.install = os.path.join(self.root, "install")
        os.makedirs(os.path.join(self.install, "bin"))
        os.makedirs(os.path.join(self.install, "share", "dacpal"))
        shutil.copy(BINARY, os.path.join(self.install, "bin", "dacpal"))
        shutil.copy(TITLE, os.path.join(self.install, "share", "dacpal", "title.lcd"))
        self.work = os.path.join(self.root, "work")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.work)
        os.makedirs(self.home)
        for name, data in (files or {}).items():
            with open(os.path.join(self.work, name), "wb") as f:
                f.write(data)
        if AS_USER:
            for path in (self.work, self.home):
                for base, dirs, names in os.walk(path):
                    for n in [base] + [os.path.join(base, d) for d in dirs + names]:
                        os.chown(n, 65534, 65534)
        if prepare:
            prepare(self.work)  # links, modes and the like, after the files are the user's
        command = [os.path.join(self.install, "bin", "dacpal")] + list(args)
        if AS_USER:
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"] + command
        env = dict(os.environ, DISPLAY=DISPLAY, HOME=self.home, SDL_AUDIODRIVER="dummy")
        env.pop("XDG_STATE_HOME", None)  # a failed save keeps its palette under HOME, not the tester's
        self.process = subprocess.Popen(command, cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        pid = self.process.pid  # setpriv execs the program: the same process
        self.stderr_text = None
        self.wid = int(wait_for(lambda: self._find_window(pid), what="the window").split()[0])
        self.left = None
        self.find_geometry()
        # The window takes the keyboard by itself once it is mapped; a key
        # sent before then (a loaded machine can be that slow) goes nowhere.
        wait_for(lambda: x("xdotool", "getwindowfocus", check=False).stdout.strip() == str(self.wid),
                 what="the window to take the keyboard")

    def find_geometry(self):
        """Where the main window is now (it slides over to make room for a picture window); where it
        was last, once it is gone."""
        done = x("xdotool", "getwindowgeometry", "--shell", str(self.wid), check=False)
        geometry = dict(line.split("=") for line in done.stdout.split() if "=" in line)
        if done.returncode != 0 or not {"X", "Y", "WIDTH", "HEIGHT"} <= geometry.keys():
            if self.left is not None:
                return
            raise AssertionError("no geometry for the window: " + done.stderr)
        self.left, self.top = int(geometry["X"]), int(geometry["Y"])
        self.width, self.height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])

    def _find_window(self, pid):
        if self.process.poll() is not None:
            raise AssertionError("dacpal ended before its window appeared: " + self.process.stderr.read().decode())
        out = x("xdotool", "search", "--pid", str(pid), check=False).stdout.strip()
        return out or None

    def keys(self, *names):
        for name in names:
            x("xdotool", "key", "--delay", "40", name)
            time.sleep(0.03)

    def type(self, text):
        x("xdotool", "type", "--delay", "40", text)

    def screen(self):
        """The whole screen, and where the main window is on it now."""
        self.find_geometry()
        return xwd.read_xwd(subprocess.run(["xwd", "-root", "-silent"], capture_output=True,
                                           env=dict(os.environ, DISPLAY=DISPLAY), check=True, timeout=15).stdout)

    def vga(self, screen, px, py):
        """The window's colour at the centre of VGA pixel (px, py)."""
        w = min(self.width, self.height * 4 // 3)
        h = w * 3 // 4
        ox, oy = self.left + (self.width - w) // 2, self.top + (self.height - h) // 2
        return screen.rgb(ox + int((px + 0.5) * w / 320), oy + int((py + 0.5) * h / 200))

    def wait_colour(self, px, py, colour, timeout=PATIENCE):
        last = [None]

        def check():
            last[0] = self.vga(self.screen(), px, py)
            return last[0] == colour

        try:
            wait_for(check, timeout, what="colour %s at (%d, %d)" % (colour, px, py))
        except AssertionError:
            raise AssertionError("(%d, %d) is %s, not %s" % (px, py, last[0], colour))

    def cell_has_text(self, screen, row, column, colour):
        """Whether the text cell shows pixels of this colour (a character is drawn there)."""
        return any(self.vga(screen, 8 * (column - 1) + i, 8 * (row - 1) + j) == colour
                   for i in range(8) for j in range(8))

    def text_at(self, screen, row, column, text):
        """Whether this text is drawn from the cell at row, column (1-based), in one colour on another."""
        ink, paper = set(), set()
        for n, ch in enumerate(text):
            glyph = FONT[ord(ch)]
            for j in range(8):
                for i in range(8):
                    colour = self.vga(screen, 8 * (column - 1 + n) + i, 8 * (row - 1) + j)
                    (ink if glyph[j] & (0x80 >> i) else paper).add(colour)
                    if len(ink) > 1 or len(paper) > 1:
                        return False
        return len(ink) == 1 and ink != paper

    def text_row(self, text, column=1):
        """The row that shows this text from this column now, or None."""
        screen = self.screen()
        return next((row for row in range(1, 26) if self.text_at(screen, row, column, text)), None)

    def wait_exit(self, timeout=PATIENCE):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("dacpal did not end")
        if status == 1:  # not a status of the program's own: say what ended it
            sys.stderr.write("dacpal ended with 1: " + self.errors() + "\n")
        return status

    def file(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

    def errors(self):
        """What the program wrote to standard error (once it has ended)."""
        if self.stderr_text is None:
            self.stderr_text = self.process.stderr.read().decode(errors="replace")
        return self.stderr_text

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)
        self.process.stdout.close()
        self.process.stderr.close()
        shutil.rmtree(self.root, ignore_errors=True)


def palette_bytes(entries):
    return b"".join(b"%d,%d,%d\r\n" % e for e in entries)


WHITE = rgb((63, 63, 63))
START_BLUE = rgb((0, 31, 63))


class WindowTestCase(unittest.TestCase):
    """Journeys in the window: every run started is stopped and cleaned up."""

    def setUp(self):
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.close()

    def start(self, files=None, args=(), prepare=None):
        run = Dacpal(files, args, prepare)
        self.runs.append(run)
        if not args:
            run.wait_colour(1, 199, START_BLUE)  # the start screen is up
        return run

    def answer_error(self, run, status, timeout=PATIENCE):
        """Ends an error with a key, as a person would: once its prompt shows and its pause is over."""
        wait_for(lambda: run.process.poll() is not None or run.text_row(ERROR_PROMPT), timeout,
                 what='"%s"' % ERROR_PROMPT)
        shown = time.monotonic()
        if run.process.poll() is not None:
            self.fail("dacpal ended with %d before its prompt: %s" % (run.process.returncode, run.errors()))
        # The pause began before the prompt reached the screen, and a key the
        # program reads after it counts however late: one pause from now is past it.
        time.sleep(max(0.0, shown + FATAL_PAUSE + 0.05 - time.monotonic()))
        self.assertIsNone(run.process.poll(), "dacpal ended during its pause")
        run.keys("space")
        self.assertEqual(run.wait_exit(), status)

    def new_palette(self, run, name):
        run.keys("Return")
        run.type(name)
        run.keys("Return", "space")
        run.wait_colour(0, 0, WHITE)  # the editor's frame

    def load_palette(self, run, name):
        run.keys("Down", "Return")
        run.type(name)
        run.keys("Return", "Return")


def main():
    global DISPLAY, XVFB
    if len(sys.argv) < 3:
        print("usage: %s PATH/TO/dacpal PATH/TO/title.lcd [TEST...]" % sys.argv[0])
        return 2
    read_end, write_end = os.pipe()
    XVFB = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                             "-ac", "-noreset", "-br"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        print("Xvfb did not start")
        return 1
    DISPLAY = ":" + number
    try:
        result = unittest.main(module="__main__", argv=[sys.argv[0], "-v"] + sys.argv[3:], exit=False).result
    finally:
        XVFB.terminate()
        XVFB.wait(timeout=10)
    return 0 if result.wasSuccessful() else 1

