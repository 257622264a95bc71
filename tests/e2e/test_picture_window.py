#!/usr/bin/env python3
"""The picture window: a picture shown beside the editor in its palette's
colours, recoloured by the colour editor, entries picked from it with the
mouse, and its colours cycled while F5 saves the palette as edited.

Usage: test_picture_window.py PATH/TO/dacpal PATH/TO/title.lcd
"""
import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WHITE, WindowTestCase, close_window, palette_bytes, rgb, wait_for, x  # noqa: E402
import harness  # noqa: E402

PICTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "pictures")


def fixture(name):
    with open(os.path.join(PICTURES, name), "rb") as f:
        return f.read()


def fixture_colour(px, py, colours=40):
    """The 6-bit colour of pixel (px, py) of the fixtures of so many colours (make_pictures.sh)."""
    i = (3 * px + 5 * py + px * py) % colours
    return (i % 64, (i * 5 + 17) % 64, (i * 11 + 40) % 64)


def strip_width(height):
    """The strip of entries at the picture window's right (pictureview/palette_strip.h)."""
    cell = max(8, min(16, (height - 8) // 16))
    return 16 * cell + 8


def pcx(width, height, index, palette):
    """An 8-bit PCX: index(x, y) a pixel, run-length coded, palette of 6-bit colours at the end."""
    line = width + (width & 1)
    header = struct.pack("<BBBBHHHHHH48sBBHH58s", 0x0A, 5, 1, 8, 0, 0, width - 1, height - 1, 72, 72,
                         bytes(48), 0, 1, line, 1, bytes(58))
    body = bytearray()
    for y in range(height):
        for v in [index(px, y) for px in range(width)] + [0] * (line - width):
            if v >= 0xC0:
                body.append(0xC1)
            body.append(v)
    wide = bytes((c << 2) | (c >> 4) for entry in palette for c in entry)
    return header + bytes(body) + b"\x0c" + wide


class PictureWindow:
    """The picture window of a run: found by the run's process and its title."""

    def __init__(self, run, picture_size):
        self.run = run
        self.pw, self.ph = picture_size

        def find():
            out = x("xdotool", "search", "--pid", str(run.process.pid), check=False).stdout.split()
            for wid in out:
                if x("xdotool", "getwindowname", wid, check=False).stdout.startswith("dacpal: "):
                    return wid
            return None

        self.wid = wait_for(find, what="the picture window")
        self.opened = wait_for(lambda: g if (g := self.geometry())["WIDTH"] > 1 else None,
                               what="the picture window's size")
        # Move it to one known place to look at it (over the editor's grid
        # on the tests' small screen).
        x("xdotool", "windowmove", self.wid, "0", "0")
        wait_for(lambda: self.geometry()["X"] == 0, what="the picture window to move")
        g = self.geometry()
        self.left, self.top, self.width, self.height = g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]
        # The program's own starting view: the largest whole zoom, centred
        # left of the strip of entries.
        self.strip = strip_width(self.height)
        self.area = self.width - self.strip
        self.zoom = max(1, min(self.area // self.pw, self.height // self.ph))
        self.ox = (self.area - self.pw * self.zoom) // 2
        self.oy = (self.height - self.ph * self.zoom) // 2

    def geometry(self):
        out = x("xdotool", "getwindowgeometry", "--shell", self.wid).stdout.split()
        return {k: int(v) for k, v in (line.split("=") for line in out) if k in ("X", "Y", "WIDTH", "HEIGHT")}

    def centre(self, px, py):
        """Window coordinates of the centre of picture pixel (px, py)."""
        return self.ox + px * self.zoom + self.zoom // 2, self.oy + py * self.zoom + self.zoom // 2

    def colour(self, screen, px, py):
        cx, cy = self.centre(px, py)
        return screen.rgb(self.left + cx, self.top + cy)

    def colours(self, points=None):
        screen = self.run.screen()
        points = points or [(px, py) for py in range(self.ph) for px in range(self.pw)]
        return {p: self.colour(screen, *p) for p in points}

    def title(self):
        return x("xdotool", "getwindowname", self.wid).stdout.strip()

    def point(self, px, py):
        cx, cy = self.centre(px, py)
        x("xdotool", "mousemove", "--window", self.wid, str(cx), str(cy))

    def cell(self, entry, off_the_cross=False):
        """Window coordinates of the centre of the strip's cell for an entry (or of a pixel off the cross an
        unused entry's cell has corner to corner)."""
        size = max(8, min(16, (self.height - 8) // 16))
        u, v = (1, size // 2 - 1) if off_the_cross else (size // 2, size // 2)
        return (self.area + 4 + (entry % 16) * size + u, 4 + (entry // 16) * size + v)

    def drag(self, start, end, shift=False):
        """The left button pressed on one strip cell and let go on another, as a hand moves it."""
        (sx, sy), (ex, ey) = self.cell(start), self.cell(end)
        x("xdotool", "mousemove", "--window", self.wid, str(sx), str(sy))
        if shift:
            x("xdotool", "keydown", "shift")
        x("xdotool", "mousedown", "1")
        for step in range(1, 6):
            x("xdotool", "mousemove", "--window", self.wid, str(sx + (ex - sx) * step // 5),
              str(sy + (ey - sy) * step // 5))
            time.sleep(0.02)
        x("xdotool", "mouseup", "1")
        if shift:
            x("xdotool", "keyup", "shift")

    def click(self, px, py, button=1):
        cx, cy = self.centre(px, py)
        x("xdotool", "mousemove", "--window", self.wid, str(cx), str(cy), "click", str(button))


class PictureWindowTest(WindowTestCase):
    def test_an_independent_encoders_picture_recolours_exactly_the_entry_edited(self):
        # ppmtopcx wrote it: the editor opens on its palette, F5 saves beside it.
        art = fixture("ppmtopcx-8bit.pcx")
        run = self.start({"art.pcx": art}, args=["--picture", "art.pcx"])
        window = PictureWindow(run, (13, 7))
        # On 1024 x 768 the two do not fit side by side as they open: the
        # editor went down a scale (640 x 480) and the picture down a zoom
        # to leave room for its strip of entries, and they lie side by side.
        o = window.opened
        run.find_geometry()
        self.assertEqual((run.width, run.height), (640, 480))
        self.assertEqual((o["WIDTH"], o["HEIGHT"]), (13 * 14 + strip_width(7 * 14), max(7 * 14, strip_width(7 * 14))))
        self.assertTrue(o["X"] >= run.left + run.width and o["X"] + o["WIDTH"] <= 1024 and o["Y"] >= 0 and
                        o["Y"] + o["HEIGHT"] <= 768, (o, run.left))
        expected = {(px, py): rgb(fixture_colour(px, py)) for py in range(7) for px in range(13)}
        wait_for(lambda: window.colours() == expected, what="the picture in its colours")
        # The pointer names the entry under it; a click puts the cursor there.
        window.point(4, 2)
        title = wait_for(lambda: re.match(r"dacpal: art\.pcx \(13 x 7\): entry (\d+) \((\d+),(\d+),(\d+)\) at 4,2$",
                                          window.title()), what="the entry in the title")
        entry = int(title.group(1))
        self.assertEqual(tuple(int(v) for v in title.groups()[1:]), fixture_colour(4, 2))
        window.click(4, 2)
        # The colour editor on that entry: red up by 5, then back to the grid.
        run.keys("Return", "period", "Return")
        r, g, b = fixture_colour(4, 2)
        edited = (min(r + 5, 63), g, b)
        after = {p: (rgb(edited) if fixture_colour(*p) == fixture_colour(4, 2) else c) for p, c in expected.items()}
        self.assertNotEqual(after, expected)
        wait_for(lambda: window.colours() == after, what="exactly the pixels of entry %d recoloured" % entry)
        wait_for(lambda: window.title().startswith("dacpal: art.pcx (13 x 7): entry %d (%d,%d,%d) at 4,2" %
                                                   ((entry,) + edited)), what="the title to follow the edit")
        run.keys("F5")
        wait_for(lambda: os.path.exists(os.path.join(run.work, "art.pal")), what="the save")
        run.keys("space", "Escape")
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(run.file("art.pcx"), art)
        saved = run.file("art.pal").decode().split("\r\n")
        self.assertEqual(saved[entry], "%d,%d,%d" % edited)

    def test_cycling_moves_the_colours_and_f5_saves_the_palette_unrotated(self):
        palette = [(i % 64, (i * 7) % 64, 63 - i % 64) for i in range(256)]
        palette[15] = (63, 63, 63)  # the editor's text: white in the main window, cycling in the picture
        picture = pcx(16, 4, lambda px, py: px + 16 * (py % 2), [(0, 0, 0)] * 256)
        run = self.start({"art.pcx": picture, "pal.pal": palette_bytes(palette)},
                         args=["--picture", "art.pcx", "--cycle", "0-15@8", "pal.pal"])
        window = PictureWindow(run, (16, 4))
        first = [rgb(palette[i]) for i in range(16)]
        seen = set()

        def moved():
            screen = run.screen()
            row = [window.colour(screen, px, 0) for px in range(16)]
            # Always the range's colours turned some whole places up.
            self.assertIn(row[0], first)
            k = first.index(row[0])
            self.assertEqual(row, [first[(px + k) % 16] for px in range(16)])
            seen.add(k)
            return len(seen) >= 3

        wait_for(moved, what="the colours to cycle")
        # Entries 16 to 31 do not cycle.
        screen = run.screen()
        self.assertEqual([window.colour(screen, px, 1) for px in range(16)], [rgb(palette[16 + i]) for i in range(16)])
        # A middle click pauses it.
        window.click(3, 3, button=2)

        def paused():  # still over 0.3 s: more than two steps at 8 a second
            before = window.colours()
            time.sleep(0.3)
            return before if window.colours() == before else None

        still = wait_for(paused, what="the cycle to pause")
        time.sleep(0.6)
        self.assertEqual(window.colours(), still)
        window.click(3, 3, button=2)
        wait_for(lambda: window.colours() != still, what="the cycle to resume")
        run.keys("F5")
        wait_for(lambda: run.cell_has_text(run.screen(), 21, 6, WHITE), what="the save message")
        run.keys("space", "Escape")
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(run.file("pal.pal"), palette_bytes(palette))

    def test_closing_the_picture_window_leaves_the_editor_running(self):
        picture = pcx(8, 8, lambda px, py: (px + py) % 4, [(63, 0, 0), (0, 63, 0), (0, 0, 63), (63, 63, 0)] * 64)
        run = self.start({"art.pcx": picture}, args=["art.pcx"])  # a picture given as FILE shows too
        window = PictureWindow(run, (8, 8))
        wait_for(lambda: window.colours()[(1, 0)] == rgb((0, 63, 0)), what="the picture")
        close_window(int(window.wid))
        wait_for(lambda: window.wid not in x("xdotool", "search", "--pid", str(run.process.pid),
                                              check=False).stdout.split(), what="the picture window to close")
        self.assertIsNone(run.process.poll())
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_closing_the_main_window_ends_the_program_with_the_picture_open(self):
        picture = pcx(8, 8, lambda px, py: (px + py) % 4, [(63, 0, 0), (0, 63, 0), (0, 0, 63), (63, 63, 0)] * 64)
        run = self.start({"art.pcx": picture}, args=["--picture", "art.pcx"])
        window = PictureWindow(run, (8, 8))
        wait_for(lambda: window.colours()[(1, 0)] == rgb((0, 63, 0)), what="the picture")
        close_window(run.wid)
        self.assertEqual(run.wait_exit(), 0)
        self.assertFalse(os.path.exists(os.path.join(run.work, "art.pal")))

    def test_keys_typed_in_the_picture_window_reach_the_editor_and_ctrl_f5_takes_the_picture(self):
        palette = [((i * 5) % 64, (i * 9) % 64, (i * 13) % 64) for i in range(256)]
        picture = pcx(9, 5, lambda px, py: (px * 3 + py * 7) % 11, [(0, 0, 0)] * 256)
        run = self.start({"art.pcx": picture, "pal.pal": palette_bytes(palette)},
                         args=["--picture", "art.pcx", "pal.pal"])
        window = PictureWindow(run, (9, 5))
        harness.focus(window.wid)
        # Entry 0 (pixel 0, 0): red up by 5 in the colour editor, typed into the picture window.
        run.keys("Return", "period", "Return")
        colour = lambda e: rgb(((palette[e][0] + 5) % 64 if e == 0 else palette[e][0],) + palette[e][1:])
        expected = {(px, py): colour((px * 3 + py * 7) % 11) for py in range(5) for px in range(9)}
        wait_for(lambda: window.colours() == expected, what="the edit typed in the picture window")
        run.keys("ctrl+F5")
        shot = harness.wait_png(os.path.join(run.work, "dacpal-0001.png"))
        self.assertEqual({(px, py): shot.rgb(px, py) for py in range(5) for px in range(9)}, expected)
        self.assertRaises(IndexError, shot.rgb, 9, 0)  # at the picture's own size
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_a_drag_in_the_strip_swaps_entries_a_range_sorts_and_ctrl_z_undoes_with_the_art_unchanged(self):
        palette = [((i * 7) % 64, (i * 3 + 5) % 64, (63 - i) % 64) for i in range(256)]
        index = lambda px, py: (px + 4 * py) % 24
        picture = pcx(16, 6, index, [(0, 0, 0)] * 256)
        run = self.start({"art.pcx": picture, "art.pal": palette_bytes(palette)},
                         args=["--picture", "art.pcx", "art.pal"])
        window = PictureWindow(run, (16, 6))
        shown = {(px, py): rgb(palette[index(px, py)]) for py in range(6) for px in range(16)}
        wait_for(lambda: window.colours() == shown, what="the picture in its colours")
        harness.focus(window.wid)

        def cell_colour(entry):
            cx, cy = window.cell(entry, off_the_cross=True)
            return run.screen().rgb(window.left + cx, window.top + cy)

        # Entry 3 dragged onto entry 40: the two swap in the DAC and in the pixels.
        window.drag(3, 40)
        wait_for(lambda: cell_colour(40) == rgb(palette[3]) and cell_colour(3) == rgb(palette[40]),
                 what="entries 3 and 40 swapped in the strip")
        title = wait_for(lambda: re.match(r"dacpal: art\.pcx \(16 x 6\): entry 40 \((\d+),(\d+),(\d+)\), (\d+) pixels",
                                          window.title()), what="the entry under the pointer in the title")
        self.assertEqual(tuple(int(v) for v in title.groups()[:3]), palette[3])
        self.assertEqual(int(title.group(4)), sum(1 for py in range(6) for px in range(16) if index(px, py) == 3))
        self.assertEqual(window.colours(), shown)
        # Entries 0 to 23 (all the picture uses) sorted by hue: the art looks the same.
        x("xdotool", "mousemove", "--window", window.wid, *map(str, window.cell(0)), "click", "1")
        x("xdotool", "mousemove", "--window", window.wid, *map(str, window.cell(23)))
        x("xdotool", "keydown", "shift", "click", "1", "keyup", "shift")
        before = [cell_colour(e) for e in range(24)]
        run.keys("h")
        wait_for(lambda: [cell_colour(e) for e in range(24)] != before, what="the range sorted")
        self.assertEqual(window.colours(), shown)
        # Ctrl+Z twice: the sort, then the swap, undone.
        run.keys("ctrl+z")
        wait_for(lambda: [cell_colour(e) for e in range(24)] == before, what="the sort undone")
        run.keys("ctrl+z")
        wait_for(lambda: cell_colour(3) == rgb(palette[3]), what="the swap undone")
        self.assertEqual(window.colours(), shown)
        # Redone, then F5 in the editor: the picture and the palette both saved, still matching.
        run.keys("ctrl+y")
        wait_for(lambda: cell_colour(40) == rgb(palette[3]), what="the swap redone")
        run.keys("F5")
        wait_for(lambda: run.file("art.pcx") != picture, what="the picture saved")
        run.keys("space", "Escape")
        self.assertEqual(run.wait_exit(), 0)
        saved = run.file("art.pal").decode().split("\r\n")
        self.assertEqual(saved[40], "%d,%d,%d" % palette[3])
        self.assertEqual(saved[3], "%d,%d,%d" % palette[40])
        body = run.file("art.pcx")[128:]
        self.assertIn(40, body)
        self.assertNotIn(3, body[:-769])  # the pixels of entry 3 are 40 now (the palette after them aside)

    def test_the_wheel_zooms_about_the_pointer_and_a_drag_pans(self):
        # Tall enough that the window is the picture's height, not the strip's.
        picture = pcx(64, 140, lambda px, py: (px + 3 * py) % 200, [(i % 64, i // 4, 63 - i % 64) for i in range(256)])
        run = self.start({"art.pcx": picture}, args=["--picture", "art.pcx"])
        window = PictureWindow(run, (64, 140))
        self.assertEqual(window.height, 140 * window.zoom)

        def at():
            m = re.search(r"at (\d+),(\d+)$", window.title())
            return (int(m.group(1)), int(m.group(2))) if m else None

        window.point(50, 10)
        self.assertEqual(wait_for(at, what="the pixel in the title"), (50, 10))
        zoom = window.zoom
        cx, cy = window.centre(50, 10)
        x("xdotool", "click", "4", "click", "4")  # two steps in, about the pointer
        time.sleep(0.3)
        x("xdotool", "mousemove", "--window", window.wid, str(cx + 1), str(cy))  # the title follows motion
        wait_for(lambda: at() == (50, 10), what="the same pixel under the pointer")
        # Larger than the window now: a drag of 40 pixels to the left takes the
        # picture with the pointer; back where it started, the pointer is
        # over a pixel up to 40 / zoom to the right.
        z = zoom + 2
        x("xdotool", "mousedown", "1")
        for step in range(1, 5):
            x("xdotool", "mousemove", "--window", window.wid, str(cx + 1 - 10 * step), str(cy))
            time.sleep(0.05)
        x("xdotool", "mouseup", "1")
        x("xdotool", "mousemove", "--window", window.wid, str(cx + 1), str(cy))
        moved = wait_for(lambda: at() if at() != (50, 10) else None, what="the picture panned")
        self.assertIn(moved[0], range(51, 50 + 40 // z + 2))  # X may merge the drag's first motions
        self.assertEqual(moved[1], 10)
        # A drag is no click: the editor's cursor stayed on entry 0.
        run.keys("Return", "period", "Return")
        wait_for(lambda: window.colour(run.screen(), 0, 0) != rgb((0, 0, 63)), what="entry 0 edited")
        self.assertEqual(run.process.poll(), None)
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_a_picture_too_wide_to_sit_beside_the_editor_never_covers_its_panel(self):
        # 1600 pixels at zoom 1 leave no room for any editor beside them: the
        # picture opens over the grid, cut where the panel begins.
        palette = [(i * 4 % 64, 0, 63 - i * 4 % 64) for i in range(256)]
        picture = pcx(1600, 40, lambda px, py: px // 100, palette)
        run = self.start({"wide.pcx": picture}, args=["--picture", "wide.pcx"])
        window = PictureWindow(run, (1600, 40))
        o = window.opened
        run.find_geometry()
        self.assertEqual((run.width, run.height), (960, 720))  # as it was: no scale leaves room
        self.assertEqual(run.left + run.width, 1024)
        self.assertEqual(o["X"], 0)
        panel = run.left + 130 * run.width // 320
        self.assertEqual(o["X"] + o["WIDTH"], panel)
        # The panel shows: its top rule (colour 15, the picture's own) all
        # along, with the picture window back where it opened.
        x("xdotool", "windowmove", window.wid, str(o["X"]), str(o["Y"]))
        wait_for(lambda: window.geometry()["X"] == o["X"], what="the picture window back")
        screen = run.screen()
        self.assertEqual([run.vga(screen, px, 45) for px in range(131, 319, 17)], [rgb(palette[15])] * 12)
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_a_missing_picture_says_so_once(self):
        run = self.start(args=["--picture", "nosuch.pcx"])
        self.answer_error(run, 53)
        self.assertEqual(run.errors(), "dacpal: nosuch.pcx: File not found (53)\n")

    def test_a_true_colour_picture_ends_with_its_error_and_no_picture_window(self):
        run = self.start({"art.ilbm": fixture("ppmtoilbm-24bit.ilbm")}, args=["--picture", "art.ilbm"])
        wait_for(lambda: run.text_row(harness.ERROR_PROMPT), what="the error's prompt")
        names = [x("xdotool", "getwindowname", w, check=False).stdout.strip()
                 for w in x("xdotool", "search", "--pid", str(run.process.pid), check=False).stdout.split()]
        self.assertEqual(names, ["dacpal"])
        self.answer_error(run, 13)
        self.assertRegex(run.errors(), r"^dacpal: art\.ilbm: Type mismatch \(13\); byte \d+: .*\n")


if __name__ == "__main__":
    sys.exit(harness.main())
