"""Chocolate Doom shows Freedoom's E1M1 the same with dacpal's COLORMAP as with Freedoom's own, and the same
colours when the whole IWAD's palette has been reordered by dacpal-convert's surgery.

The engine plays a demo made here: a tic header for E1M1 (as -warp 1 1
asks too), TICS idle tics, then a tic whose buttons pause the game, then
idle tics to keep it there.  Paused, the view stays as it was at that tic,
so a screenshot (F12, bound in the config given to the engine; a PCX of
the 320 x 200 indices and the palette) is the picture of that tic alone.
The key is sent once the window shows the PAUSE graphic, drawn only while
paused, and the screenshot must hold it too.  A PWAD of one lump, our COLORMAP, replaces Freedoom's in the
second run; a third run with another COLORMAP shows the pictures do tell
tables apart.

With DACPAL_ENGINE_SHOTS=DIR the three pictures are written there as PNG (tools/make_engine_screenshots.sh does it for docs/).
"""
import os
import shutil
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import engines  # noqa: E402
import xwd  # noqa: E402
from engines import CHOCOLATE_DOOM, FREEDOOM1  # noqa: E402

TICS = 70  # two seconds of game time
SCREENSHOT_KEY = 88  # F12's scan code, as chocolate-doom's config names keys


def demo(tics):
    # Version 1.9, skill 2 (Hurt Me Plenty), episode 1, map 1, player 1 alone.
    header = bytes([109, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0])
    idle = b"\0\0\0\0"
    pause = bytes([0, 0, 0, 0x80 | 0x01])  # BT_SPECIAL | BTS_PAUSE
    return header + idle * tics + pause + idle * (35 * 600) + b"\x80"


def write_png(path, rows, palette):
    raw = b"".join(b"\0" + b"".join(palette[3 * i:3 * i + 3] for i in row) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def mean_luma(rows, palette):
    total = 0.0
    for row in rows:
        for i in row:
            r, g, b = palette[3 * i:3 * i + 3]
            total += 0.2126 * r + 0.7152 * g + 0.0722 * b
    return total / (len(rows) * len(rows[0]))


class EngineView(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        engines.need(FREEDOOM1, CHOCOLATE_DOOM)

    def paused(self, iwad, pixel, colour, tolerance):
        """Whether the PAUSE graphic is drawn: pixel(x, y) against colour(index), within the tolerance."""
        _, _, left, top, pause = engines.patch_pixels(engines.lump(iwad, "M_PAUSE"))
        # Drawn at the top of the full-screen view, centred as the engine centres a 68-pixel patch.
        x0, y0 = 126 - left, 4 - top
        for (x, y), index in pause.items():
            got, want = pixel(x0 + x, y0 + y), colour(index)
            if tolerance == 0 and got != want:
                return False
            if tolerance and any(abs(a - b) > tolerance for a, b in zip(got, want)):
                return False
        return True

    def view(self, files, iwad=FREEDOOM1):
        """The PCX chocolate-doom takes of the paused demo, with these PWADs: (rows, palette)."""
        engine = engines.Engine(self)
        config, extra = os.path.join(engine.home, "default.cfg"), os.path.join(engine.home, "chocolate-doom.cfg")
        with open(config, "w") as f:
            f.write("screenblocks 11\n")  # the view is the whole screen
        with open(extra, "w") as f:
            # A window of the screen's own size, so the window shows it pixel for pixel.
            f.write("key_menu_screenshot %d\npng_screenshots 0\nfullscreen 0\nwindow_width 320\nwindow_height 200\n"
                    "aspect_ratio_correct 0\n" % SCREENSHOT_KEY)
        with open(os.path.join(engine.home, "still.lmp"), "wb") as f:
            f.write(demo(TICS))
        args = [CHOCOLATE_DOOM, "-iwad", iwad, "-warp", "1", "1", "-nosound", "-nomusic", "-nograbmouse",
                "-window", "-config", config, "-extraconfig", extra, "-playdemo", "still.lmp"]
        if files:
            args += ["-file"] + files
        engine.start(args)

        def window():
            if not engine.alive():
                raise AssertionError("chocolate-doom ended:\n" + engine.output())
            return engine.x("xdotool", "search", "--name", "Chocolate Doom").stdout.split()

        wid = engines.wait_for(window, "chocolate-doom's window")[0]
        # Paused first, as the window shows it, so the key that asks for the
        # screenshot reaches a game that is running its level.
        playpal = engines.lump(iwad, "PLAYPAL")[:768]

        def window_paused():
            if not engine.alive():
                raise AssertionError("chocolate-doom ended:\n" + engine.output())
            capture = engine.x_bytes("xwd", "-id", wid, "-silent")
            try:
                screen = xwd.read_xwd(capture)
            except Exception:  # the window not drawn yet
                return False
            return (screen.width, screen.height) == (320, 200) and self.paused(
                iwad, lambda x, y: screen.rgb(x, y)[:3], lambda index: tuple(playpal[3 * index:3 * index + 3]), 4)

        engines.wait_for(window_paused, "the paused game in the window", step=0.2)
        engine.x("xdotool", "windowfocus", wid)
        engine.x("xdotool", "key", "F12")

        def paused_screenshot():
            if not engine.alive():
                raise AssertionError("chocolate-doom ended:\n" + engine.output())
            names = [n for n in os.listdir(engine.home) if n.lower() == "doom00.pcx"]  # chocolate-doom's name
            try:
                with open(os.path.join(engine.home, names[0]), "rb") as f:
                    _, _, rows, palette = engines.read_pcx(f.read())
            except (IndexError, OSError, ValueError):  # not there yet, or not whole
                return None
            return rows, palette

        rows, palette = engines.wait_for(paused_screenshot, "chocolate-doom's screenshot", step=0.1)
        engine.stop()
        self.assertEqual((len(rows[0]), len(rows)), (320, 200))
        self.assertTrue(self.paused(iwad, lambda x, y: rows[y][x], lambda index: index, 0), "the screenshot is not paused")
        return rows, palette

    def test_our_colormap_shows_the_same_picture_as_freedooms(self):
        work = tempfile.mkdtemp(prefix="dacpal-view-")
        self.addCleanup(shutil.rmtree, work, True)
        ours = engines.make_table("colormap", FREEDOOM1, work)
        wad = os.path.join(work, "colormap.wad")
        with open(wad, "wb") as f:
            f.write(engines.pwad([("COLORMAP", ours)]))
        perceptual = engines.make_table("colormap", FREEDOOM1, work, "--light", "linear", "--match", "oklab")
        other = os.path.join(work, "perceptual.wad")
        with open(other, "wb") as f:
            f.write(engines.pwad([("COLORMAP", perceptual)]))

        freedoom_rows, freedoom_palette = self.view([])
        our_rows, our_palette = self.view([wad])
        other_rows, _ = self.view([other])
        print("mean luma: Freedoom's COLORMAP %.1f, ours %.1f, --light linear --match oklab %.1f"
              % (mean_luma(freedoom_rows, freedoom_palette), mean_luma(our_rows, our_palette),
                 mean_luma(other_rows, freedoom_palette)))
        shots = os.environ.get("DACPAL_ENGINE_SHOTS")
        if shots:
            write_png(os.path.join(shots, "engine-freedoom-colormap.png"), freedoom_rows, freedoom_palette)
            write_png(os.path.join(shots, "engine-dacpal-colormap.png"), our_rows, our_palette)
            write_png(os.path.join(shots, "engine-perceptual-colormap.png"), other_rows, freedoom_palette)
        self.assertEqual(our_palette, freedoom_palette)
        differing = sum(a != b for x, y in zip(our_rows, freedoom_rows) for a, b in zip(x, y))
        self.assertEqual(differing, 0, "%d of 64000 pixels differ" % differing)
        # The picture is made through the COLORMAP: another table shows.
        self.assertNotEqual(other_rows, freedoom_rows)

    def test_a_wad_reordered_by_surgery_shows_the_same_colours(self):
        # The whole IWAD's palette sorted by hue: every patch, sprite, flat,
        # PLAYPAL and COLORMAP follows, so the game looks the same in new indices.
        work = tempfile.mkdtemp(prefix="dacpal-surgery-")
        self.addCleanup(shutil.rmtree, work, True)
        sorted_wad = os.path.join(work, "sorted.wad")
        engines.run_convert(["--sort", "hue", FREEDOOM1, os.path.join(work, "sorted.gpl"),
                             "--picture", FREEDOOM1, sorted_wad])
        freedoom_rows, freedoom_palette = self.view([])
        sorted_rows, sorted_palette = self.view([], iwad=sorted_wad)
        self.assertNotEqual(sorted_palette, freedoom_palette, "the palette's order did not change")
        self.assertNotEqual(sorted_rows, freedoom_rows, "the indices did not change")

        def colours(rows, palette):
            return [palette[3 * i:3 * i + 3] for row in rows for i in row]
        differing = sum(a != b for a, b in zip(colours(sorted_rows, sorted_palette),
                                               colours(freedoom_rows, freedoom_palette)))
        self.assertEqual(differing, 0, "%d of 64000 pixels show another colour" % differing)


if __name__ == "__main__":
    sys.exit(engines.main())
