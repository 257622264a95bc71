#!/usr/bin/env python3
"""dacpal in a real window: what it costs when nothing happens, and Ctrl+F5's files.

Usage: test_window_speed.py PATH/TO/dacpal PATH/TO/title.lcd
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WHITE, WindowTestCase, rgb, sleeps, wait_for, wait_png, wait_quiet, x  # noqa: E402
import harness  # noqa: E402

WATCH_SECONDS = 3.0


def png(path):
    with open(path, "rb") as f:
        return f.read(8) == b"\x89PNG\r\n\x1a\n"


class WindowSpeedTest(WindowTestCase):
    def wake_ups(self, run):
        wait_quiet(run.process.pid)
        before = sleeps(run.process.pid)
        time.sleep(WATCH_SECONDS)
        return sleeps(run.process.pid) - before

    def test_an_idle_editor_never_wakes_and_a_key_still_wakes_it(self):
        run = self.start()
        self.new_palette(run, "idle")
        self.assertLessEqual(self.wake_ups(run), 1, "the editor woke while nothing happened")
        run.keys("Return")  # the colour editor on entry 0
        self.assertLessEqual(self.wake_ups(run), 1, "the colour editor woke while nothing happened")
        run.keys("period")  # entry 0's red 0 -> 5: most of the screen
        run.wait_colour(316, 196, rgb((5, 0, 0)))
        run.keys("Escape", "Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_screenshots_go_around_files_that_are_there(self):
        run = self.start(files={"dacpal-0001.png": b"keep 1", "dacpal-0003.png": b"keep 3"})
        self.new_palette(run, "shot")
        run.keys("ctrl+F5")
        second = os.path.join(run.work, "dacpal-0002.png")
        wait_for(lambda: os.path.exists(second) and os.path.getsize(second) > 100, what="dacpal-0002.png")
        run.keys("ctrl+F5")
        fourth = os.path.join(run.work, "dacpal-0004.png")
        self.assertEqual(wait_png(fourth).rgb(0, 0), WHITE)
        self.assertEqual(run.file("dacpal-0001.png"), b"keep 1")
        self.assertEqual(run.file("dacpal-0003.png"), b"keep 3")
        self.assertEqual(sorted(os.listdir(run.work)),
                         ["dacpal-0001.png", "dacpal-0002.png", "dacpal-0003.png", "dacpal-0004.png"])
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_with_every_name_taken_the_title_says_so_and_nothing_is_replaced(self):
        def take_every_name(work):
            for n in range(1, 10000):
                with open(os.path.join(work, "dacpal-%04d.png" % n), "wb") as f:
                    f.write(b"%d" % n)

        run = self.start(prepare=take_every_name)
        self.new_palette(run, "full")
        run.keys("ctrl+F5")
        title = lambda: x("xdotool", "getwindowname", str(run.wid)).stdout.strip()  # noqa: E731
        wait_for(lambda: "all taken" in title(), what="the title to say no name is free")
        for n in (1, 4321, 9999):
            self.assertEqual(run.file("dacpal-%04d.png" % n), b"%d" % n)
        os.unlink(os.path.join(run.work, "dacpal-4321.png"))
        run.keys("ctrl+F5")
        freed = os.path.join(run.work, "dacpal-4321.png")
        wait_for(lambda: os.path.exists(freed) and png(freed), what="the freed name to be used")
        wait_for(lambda: title() == "dacpal", what="the title to be the program's again")
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)
        self.assertIn("dacpal-0001.png to dacpal-9999.png are all taken", run.errors())


if __name__ == "__main__":
    sys.exit(harness.main())
