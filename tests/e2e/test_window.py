#!/usr/bin/env python3
"""dacpal in a real window: the classic journeys, typed as a person would.

Usage: test_window.py PATH/TO/dacpal PATH/TO/title.lcd
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (WHITE, START_BLUE, WindowTestCase, close_window, default_palette_text, palette_bytes,  # noqa: E402
                     rgb, wait_for, x)
import harness  # noqa: E402


class WindowTest(WindowTestCase):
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
        wait_for(lambda: run.text_row(harness.ERROR_PROMPT) == 17, what="the prompt on row 17")
        screen = run.screen()
        self.assertTrue(run.text_at(screen, 14, 1, "File not found in module DACPAL   at add"))  # 40 a row
        self.assertFalse(run.cell_has_text(screen, 16, 1, WHITE))
        self.answer_error(run, 53)

    def test_closing_the_window_while_an_error_waits_ends_with_the_error(self):
        run = self.start()
        self.load_palette(run, "nosuch.pal")
        wait_for(lambda: run.cell_has_text(run.screen(), 17, 1, WHITE), what="the error message")
        close_window(run.wid)
        self.assertEqual(run.wait_exit(), 53)

    def test_no_display_is_an_error_not_an_invisible_run(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        began = time.time()
        done = subprocess.run([os.path.abspath(harness.BINARY)], env=env, capture_output=True, text=True, timeout=10,
                              stdin=subprocess.DEVNULL, cwd=tempfile.gettempdir())
        self.assertLess(time.time() - began, 3.0, "it waited for a display")  # loose: a loaded machine
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("no display", done.stderr)
        self.assertIn("DISPLAY", done.stderr)
        self.assertEqual(done.stderr.count("\n"), 1, done.stderr)

    def test_modified_keys_do_nothing_in_the_editor(self):
        run = self.start()
        self.new_palette(run, "mods")
        run.wait_colour(8, 8, WHITE)  # the cursor's lower-right corner on swatch 0
        # A plain key after them still moves the cursor, and once it has, the
        # program has been through the keys before it.
        run.keys("shift+F5", "alt+F5", "alt+g", "alt+Right", "ctrl+Return", "Right")
        run.wait_colour(8 + 8, 8, WHITE)
        harness.wait_quiet(run.process.pid)
        screen = run.screen()
        self.assertFalse(run.cell_has_text(screen, 20, 4, WHITE), "no save message")
        self.assertFalse(run.cell_has_text(screen, 7, 37, rgb((21, 21, 63))), "the gradient tool stays off")
        self.assertEqual(run.vga(screen, 270, 30), (0, 0, 0), "no colour editor")
        self.assertNotEqual(run.vga(screen, 8 + 16, 8), WHITE, "the cursor moved one swatch, not two")
        self.assertEqual(os.listdir(run.work), [])
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_a_typed_e_acute_makes_a_utf8_name(self):
        run = self.start()
        run.keys("Return")
        run.type("caf\u00e9")
        run.keys("Return", "space")
        run.wait_colour(0, 0, WHITE)
        run.keys("F5")
        wait_for(lambda: os.path.exists(os.path.join(run.work, "caf\u00e9.pal")), what="caf\u00e9.pal")
        run.keys("space", "Escape")
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(os.listdir(run.work), ["caf\u00e9.pal"])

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
        picture = harness.wait_png(os.path.join(run.work, "dacpal-0001.png"))
        wrong = []

        def shown():  # the window catches up with the buffer, however late
            screen = run.screen()
            wrong[:] = [(px, py) for py in range(200) for px in range(320)
                        if run.vga(screen, px, py) != picture.rgb(px, py)]
            return not wrong

        try:
            wait_for(shown, timeout=10, what="the window to show the buffer")
        except AssertionError:
            self.fail("%d pixels differ, the first %s" % (len(wrong), wrong[:10]))
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_screenshot_and_fullscreen_keys_stay_with_the_host(self):
        run = self.start()
        self.new_palette(run, "shot")
        run.keys("ctrl+F5")
        picture = harness.wait_png(os.path.join(run.work, "dacpal-0001.png"))
        self.assertEqual((picture.width, picture.height), (320, 200))
        self.assertEqual(picture.rgb(0, 0), WHITE)
        self.assertEqual(picture.rgb(20, 20), rgb(default_palette_text()[34]))  # (20, 20) lies in swatch 34
        run.keys("ctrl+F5")
        harness.wait_png(os.path.join(run.work, "dacpal-0002.png"))
        self.assertEqual(sorted(os.listdir(run.work)), ["dacpal-0001.png", "dacpal-0002.png"],
                         "Ctrl+F5's F5 did not reach the program")
        # Alt+Enter is the host's (fullscreen; Xvfb has no window manager to honour it): Enter would
        # have opened the colour editor, where F5 does not save.  So the save after them shows both
        # that the program has had them and that they did not reach it.
        run.keys("alt+Return", "alt+Return", "F5")
        wait_for(lambda: os.path.exists(os.path.join(run.work, "shot.pal")), what="the save after Alt+Enter")
        run.keys("space")
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)



if __name__ == "__main__":
    sys.exit(harness.main())
