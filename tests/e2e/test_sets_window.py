#!/usr/bin/env python3
"""A palette inside a Doom WAD in the real window: `dacpal --index 3
game.wad` shows palette 3 of its PLAYPAL, the panel names it `#3`, and F5
after an edit changes that palette's bytes alone.

Usage: test_sets_window.py PATH/TO/dacpal PATH/TO/title.lcd
"""
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WindowTestCase, rgb, wait_for  # noqa: E402
import harness  # noqa: E402

FONT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "display", "font_cp437.cpp")


def glyphs():
    """The 8x8 font the program draws with, by code."""
    with open(FONT) as f:
        rows = re.findall(r"\{((?:0x[0-9A-F]{2}, ){7}0x[0-9A-F]{2})\},\s*// ([0-9A-F]{2})", f.read())
    return {int(code, 16): [int(v, 16) for v in row.split(", ")] for row, code in rows}


def nearest6(v):
    return (v * 63 + 127) // 255


def round8(v):
    return (v * 255 + 31) // 63


def playpal_palette(p):
    """8-bit colours no scale rule gives, as Doom's are; black first, white text (entry 15)."""
    b = bytearray((i * 3 + p * 37 + 11) % 256 for i in range(768))
    b[0:3] = b"\x00\x00\x00"
    b[45:48] = b"\xff\xff\xff"
    return bytes(b)


def wad(lumps):
    """A PWAD: the header, the lumps one after another, the directory last."""
    body, entries = b"", []
    for name, data in lumps:
        entries.append((12 + len(body), len(data), name))
        body += data
    header = b"PWAD" + struct.pack("<ii", len(lumps), 12 + len(body))
    directory = b"".join(struct.pack("<ii", o, n) + name.ljust(8, b"\0") for o, n, name in entries)
    return header + body + directory


def swatch(entry):
    return 4 + 8 * (entry % 16), 4 + 8 * (entry // 16)


class SetsWindowTest(WindowTestCase):
    def cell_pattern(self, run, screen, row, column, colour):
        """The cell's pixels of this colour as eight rows of bits, bit 7 leftmost."""
        return [sum(1 << (7 - i) for i in range(8)
                    if run.vga(screen, 8 * (column - 1) + i, 8 * (row - 1) + j) == colour) for j in range(8)]

    def test_palette_3_of_a_wad_is_edited_in_place(self):
        palettes = [playpal_palette(p) for p in range(5)]
        playpal = b"".join(palettes)
        game = wad([(b"F_START", b""), (b"PLAYPAL", playpal), (b"F_END", b""),
                    (b"COLORMAP", bytes(range(256)) * 34), (b"THINGS", b"\x01" * 40)])
        run = self.start({"game.wad": game}, args=["--index", "3", "game.wad"])
        three = palettes[3]
        colour = lambda e: rgb(tuple(nearest6(v) for v in three[3 * e:3 * e + 3]))  # noqa: E731
        for entry in (1, 37, 200, 255):
            run.wait_colour(*swatch(entry), colour(entry))
        # The panel: "name: game.wad #3" from column 4 of row 18, in entry 15's colour.
        font = glyphs()
        screen = run.screen()
        white = colour(15)
        for column, char in enumerate("game.wad #3", start=10):
            self.assertEqual(self.cell_pattern(run, screen, 18, column, white), font[ord(char)],
                             "column %d should show %r" % (column, char))
        run.keys("Return", "Right", "Return")  # entry 0: red 0 -> 1
        run.wait_colour(*swatch(0), rgb((1, 0, 0)))
        run.keys("F5")
        wait_for(lambda: run.file("game.wad") != game, what="the save")
        run.keys("space")
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)
        written = run.file("game.wad")
        at = 12 + 3 * 768  # palette 3 of the PLAYPAL, the first lump
        expected = bytearray(game)
        expected[at] = round8(1)
        self.assertEqual(len(written), len(game))
        changed = [i for i in range(len(game)) if written[i] != game[i]]
        self.assertEqual(changed, [at])
        self.assertEqual(written, bytes(expected))
        self.assertEqual(sorted(os.listdir(run.work)), ["game.wad"])


if __name__ == "__main__":
    sys.exit(harness.main())
