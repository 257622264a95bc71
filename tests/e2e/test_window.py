#!/usr/bin/env python3
"""dacpal in a real window: Xvfb, keys typed with xdotool, screenshots with xwd.

Each journey installs the built program into a fresh directory (bin/ and
share/dacpal/, as `cmake --install` lays it out), runs it there as an
unprivileged user where the machine allows it, types into its window and
checks what a person would: the colours on the screen, the files written and
the exit status.  Every wait is bounded; only processes this script started
are stopped.

Usage: test_window.py PATH/TO/dacpal PATH/TO/title.lcd
"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwd  # noqa: E402

BINARY, TITLE = sys.argv[1], sys.argv[2]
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


def wait_for(predicate, timeout=10.0, step=0.05, what="condition"):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise AssertionError("timed out waiting for " + what)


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

    def __init__(self, files=None):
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
        command = [os.path.join(self.install, "bin", "dacpal")]
        if AS_USER:
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"] + command
        env = dict(os.environ, DISPLAY=DISPLAY, HOME=self.home, SDL_AUDIODRIVER="dummy")
        self.process = subprocess.Popen(command, cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        pid = self.process.pid  # setpriv execs the program: the same process
        self.wid = int(wait_for(lambda: self._find_window(pid), what="the window").split()[0])
        geometry = dict(line.split("=") for line in x("xdotool", "getwindowgeometry", "--shell",
                                                       str(self.wid)).stdout.split())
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
        return xwd.read_xwd(subprocess.run(["xwd", "-root", "-silent"], capture_output=True,
                                           env=dict(os.environ, DISPLAY=DISPLAY), check=True, timeout=15).stdout)

    def vga(self, screen, px, py):
        """The window's colour at the centre of VGA pixel (px, py)."""
        w = min(self.width, self.height * 4 // 3)
        h = w * 3 // 4
        ox, oy = self.left + (self.width - w) // 2, self.top + (self.height - h) // 2
        return screen.rgb(ox + int((px + 0.5) * w / 320), oy + int((py + 0.5) * h / 200))

    def wait_colour(self, px, py, colour, timeout=10.0):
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

    def wait_exit(self, timeout=10.0):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("dacpal did not end")

    def file(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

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


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.close()

    def start(self, files=None):
        run = Dacpal(files)
        self.runs.append(run)
        run.wait_colour(1, 199, START_BLUE)  # the start screen is up
        return run

    def new_palette(self, run, name):
        run.keys("Return")
        run.type(name)
        run.keys("Return", "space")
        run.wait_colour(0, 0, WHITE)  # the editor's frame

    def test_start_screen_and_menu(self):
        run = self.start()
        self.assertEqual(run.width, 960)
        self.assertEqual(run.height, 720)
        screen = run.screen()
        self.assertEqual(run.vga(screen, 70, 45), rgb((63, 63, 21)))   # the menu box's frame
        self.assertEqual(run.vga(screen, 100, 60), rgb((0, 0, 0)))
        self.assertTrue(run.cell_has_text(screen, 12, 12, WHITE))      # the marker on "New palette"
        self.assertTrue(run.cell_has_text(screen, 12, 15, WHITE))
        run.keys("Up")
        wait_for(lambda: run.cell_has_text(run.screen(), 16, 12, WHITE), what="the marker on Exit")
        self.assertFalse(run.cell_has_text(run.screen(), 12, 12, WHITE))
        run.keys("Return")
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(os.listdir(run.work), [])

    def test_new_palette_edit_and_save(self):
        run = self.start()
        self.new_palette(run, "blue")
        run.keys("Return", "Right", "Right", "Right", "Down", "period")  # colour 0: red 3, green 5
        run.wait_colour(4, 4, rgb((3, 5, 0)))       # the swatch recolours at once
        run.wait_colour(150, 1, rgb((3, 5, 0)))     # and so does the background, also index 0
        run.keys("Return", "F5")
        wait_for(lambda: run.cell_has_text(run.screen(), 21, 6, WHITE), what="the save message")
        run.keys("space")
        wait_for(lambda: not run.cell_has_text(run.screen(), 21, 6, WHITE), what="the message to go")
        expected = default_palette_text()
        expected[0] = (3, 5, 0)
        self.assertEqual(run.file("blue.pal"), palette_bytes(expected))
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_load_gradient_and_save(self):
        greys = [(i // 4, i // 4, i // 4) for i in range(256)]
        run = self.start({"greys.pal": palette_bytes(greys)})
        run.keys("Down", "Return")
        run.type("greys.pal")
        run.keys("Return", "Return")
        run.wait_colour(4, 4 + 8 * 15, rgb(greys[240]))
        # g; start on 0 (confirmed unchanged), end on 4 raised to full red.
        run.keys("g", "Return", "Return", "Right", "Right", "Right", "Right", "Return")
        run.keys(*["period"] * 13, "Return")
        run.wait_colour(4 + 8 * 2, 4, rgb((31, 0, 0)))
        run.keys("F5", "space")
        wait_for(lambda: os.path.exists(os.path.join(run.work, "greys.pal")) and
                 run.file("greys.pal") != palette_bytes(greys), what="the save")
        expected = list(greys)
        expected[0:5] = [(0, 0, 0), (15, 0, 0), (31, 0, 0), (47, 0, 0), (63, 1, 1)]
        self.assertEqual(run.file("greys.pal"), palette_bytes(expected))
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_f9_brings_back_the_palette(self):
        run = self.start()
        self.new_palette(run, "x")
        run.keys("Right", "Return", "Down", "Down", *["comma"] * 9, "Return")  # colour 1 loses its blue
        run.wait_colour(12, 4, rgb((0, 0, 0)))
        run.keys("F9")
        run.wait_colour(12, 4, rgb((0, 0, 42)))
        run.wait_colour(0, 0, WHITE)
        close_window(run.wid)
        self.assertEqual(run.wait_exit(), 0)

    def test_fatal_error_on_a_missing_file(self):
        run = self.start()
        run.keys("Down", "Return")
        run.type("nosuch.pal")
        run.keys("Return", "Return")
        # "File not found in module ..." below the dialog's last line, then an empty line and the prompt.
        wait_for(lambda: run.cell_has_text(run.screen(), 17, 1, WHITE), what="the error message")
        screen = run.screen()
        self.assertTrue(run.cell_has_text(screen, 14, 1, WHITE))
        self.assertFalse(run.cell_has_text(screen, 16, 1, WHITE))
        time.sleep(0.5)
        self.assertIsNone(run.process.poll(), "it waits for a key")
        run.keys("space")
        self.assertEqual(run.wait_exit(), 53)

    def test_closing_the_window(self):
        run = self.start()
        close_window(run.wid)
        self.assertEqual(run.wait_exit(), 0)

    def test_resized_window_is_letterboxed(self):
        run = self.start()
        x("xdotool", "windowsize", str(run.wid), "1000", "500")
        wait_for(lambda: "WIDTH=1000" in x("xdotool", "getwindowgeometry", "--shell", str(run.wid)).stdout,
                 what="the new size")
        run.width, run.height = 1000, 500
        time.sleep(0.3)
        run.keys("Down")  # anything that changes the picture
        run.wait_colour(319, 0, START_BLUE)
        screen = run.screen()
        self.assertEqual(screen.rgb(run.left + 80, run.top + 250), (0, 0, 0))    # the bar left of the picture
        self.assertEqual(screen.rgb(run.left + 920, run.top + 250), (0, 0, 0))   # and right of it
        self.assertEqual(run.vga(screen, 0, 100), START_BLUE)
        self.assertEqual(run.vga(screen, 319, 100), START_BLUE)

    def test_window_matches_the_buffer_after_many_small_changes(self):
        # The window is updated one changed rectangle at a time; after edits in
        # the colour editor, cursor moves and a gradient, every VGA pixel shown
        # must still be the buffer's colour (the screenshot is the buffer).
        run = self.start()
        self.new_palette(run, "area")
        run.keys("Right", "Right", "Down", "Return", "period", "period", "Up", "Right", "Right", "comma",
                 "Return", "Down", "Right", "Return", "Down", "period", "Escape", "g", "Return", "Return",
                 "Right", "Right", "Right", "Down", "Return", "Return", "Left", "Up")
        time.sleep(0.3)
        run.keys("ctrl+F5")
        path = os.path.join(run.work, "dacpal-0001.png")
        wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 100, what="the screenshot")
        time.sleep(0.3)
        picture = xwd.read_png(path)
        screen = run.screen()
        wrong = [(px, py) for py in range(200) for px in range(320) if run.vga(screen, px, py) != picture.rgb(px, py)]
        self.assertEqual(wrong[:10], [], "%d pixels differ" % len(wrong))
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_screenshot_and_fullscreen_keys_stay_with_the_host(self):
        run = self.start()
        self.new_palette(run, "shot")
        run.keys("ctrl+F5")
        path = os.path.join(run.work, "dacpal-0001.png")
        wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 100, what="the screenshot")
        time.sleep(0.2)
        picture = xwd.read_png(path)
        self.assertEqual((picture.width, picture.height), (320, 200))
        self.assertEqual(picture.rgb(0, 0), WHITE)
        self.assertEqual(picture.rgb(20, 20), rgb(default_palette_text()[34]))  # (20, 20) lies in swatch 34
        self.assertFalse(run.cell_has_text(run.screen(), 20, 4, WHITE), "F5 did not reach the program")
        run.keys("ctrl+F5")
        wait_for(lambda: os.path.exists(os.path.join(run.work, "dacpal-0002.png")), what="the second screenshot")
        # Alt+Enter is the host's (fullscreen; Xvfb has no window manager to honour it): Enter would
        # have opened the colour editor and drawn its preview box.
        run.keys("alt+Return")
        time.sleep(0.5)
        self.assertEqual(run.vga(run.screen(), 270, 30), (0, 0, 0))
        run.keys("alt+Return")
        self.assertEqual(sorted(os.listdir(run.work)), ["dacpal-0001.png", "dacpal-0002.png"])
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)


def main():
    global DISPLAY, XVFB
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
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    finally:
        XVFB.terminate()
        XVFB.wait(timeout=10)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
