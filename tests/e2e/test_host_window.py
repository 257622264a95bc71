#!/usr/bin/env python3
"""The window host's side of dacpal: signals, long reads with no events coming, the window's icon.

Usage: test_host_window.py PATH/TO/dacpal PATH/TO/title.lcd
"""
import ctypes
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WindowTestCase, sleeps, wait_for  # noqa: E402
import harness  # noqa: E402

MIB = 1 << 20
# How soon a signal must end the program.  Well over what it takes (a frame
# or two) so a loaded machine passes, and far under the 40 s and more that
# the 4 GiB read below would go on if the signal waited for its end.
PROMPTLY = 5.0


def digits(size):
    def write(work):
        with open(os.path.join(work, "num.pal"), "wb") as f:
            for _ in range(size // MIB):
                f.write(b"7" * MIB)
    return write


def nuls(size):
    def write(work):
        with open(os.path.join(work, "num.pal"), "wb") as f:
            f.truncate(size)  # sparse: made at once, read as NULs
    return write


def window_icon_size(wid):
    """The number of CARDINALs in the window's _NET_WM_ICON property (0 when it has none)."""
    lib = ctypes.CDLL("libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                       ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_void_p)]
    lib.XFree.argtypes = [ctypes.c_void_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = lib.XOpenDisplay(harness.DISPLAY.encode())
    kind, format_, items, after, data = (ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(),
                                         ctypes.c_void_p())
    lib.XGetWindowProperty(display, wid, lib.XInternAtom(display, b"_NET_WM_ICON", 0), 0, 1 << 16, 0, 0,
                           ctypes.byref(kind), ctypes.byref(format_), ctypes.byref(items), ctypes.byref(after),
                           ctypes.byref(data))
    if data.value:
        lib.XFree(data)
    lib.XCloseDisplay(display)
    return items.value


class HostWindowTest(WindowTestCase):
    def test_sigterm_and_sigint_end_with_128_plus_the_signal(self):
        for sig, status in ((signal.SIGTERM, 143), (signal.SIGINT, 130)):
            for place in ("start screen", "idle editor"):
                with self.subTest(signal=sig.name, place=place):
                    run = self.start()
                    if place == "idle editor":
                        self.new_palette(run, "sig")
                        harness.wait_quiet(run.process.pid)
                        before = sleeps(run.process.pid)
                        time.sleep(1.0)
                        self.assertLessEqual(sleeps(run.process.pid) - before, 1, "the editor woke while idle")
                    began = time.time()
                    run.process.send_signal(sig)
                    self.assertEqual(run.wait_exit(timeout=2 * PROMPTLY), status)
                    self.assertLess(time.time() - began, PROMPTLY, "it did not end promptly")
                    self.assertEqual(os.listdir(run.work), [])

    def test_a_signal_during_a_long_read_ends_it_at_once(self):
        run = self.start(args=["num.pal"], prepare=nuls(4096 * MIB))
        time.sleep(0.8)
        self.assertIsNone(run.process.poll(), "still reading")
        began = time.time()
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait_exit(timeout=2 * PROMPTLY), 143)
        self.assertLess(time.time() - began, PROMPTLY, "it did not end promptly")

    def test_a_long_read_never_waits_for_an_event(self):
        # Nothing moves the mouse or types: the read must go on by itself
        # to the number's end and the error (64 MiB take 0.6 s, 5 s under
        # the sanitizers; a read that waits for an event stops for good).
        for prepare, status, message in ((digits(64 * MIB), 6, "Overflow"),
                                         (nuls(64 * MIB), 62, "Input past end of file")):
            with self.subTest(message):
                run = self.start(args=["num.pal"], prepare=prepare)
                self.answer_error(run, status, timeout=60)
                self.assertIn("dacpal: num.pal: %s (%d)" % (message, status), run.errors())

    def test_the_window_has_its_icon(self):
        run = self.start()
        wait_for(lambda: window_icon_size(run.wid) == 2 + 32 * 32, what="the 32 x 32 icon")
        run.keys("Up", "Return")  # Exit
        self.assertEqual(run.wait_exit(), 0)


if __name__ == "__main__":
    sys.exit(harness.main())
