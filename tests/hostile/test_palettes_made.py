"""Pictures and names that --make-palette must refuse, through dacpal-convert.

A picture with no colour to fit (wholly transparent), a PNG bomb, a FIFO, a
directory, an --index the kept palette lacks, a remap directory that is a
file: each is refused with a message naming it, within a bound, and leaves
the directory as it was, no palette and no remapped picture half written.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402
from test_pictures import GIB, QUICKLY, png, zeros_deflated  # noqa: E402


def rgba_png(width, height, pixel):
    """A true-colour PNG with alpha, every pixel the 4 bytes `pixel`."""
    rows = b"".join(b"\x00" + pixel * width for _ in range(height))
    return png(width, height, 6, zlib.compress(rows))


def rgb_png(width, height):
    rows = b"".join(b"\x00" + b"".join(struct.pack("BBB", x * 9 % 256, y * 13 % 256, (x + y) * 5 % 256)
                                       for x in range(width)) for y in range(height))
    return png(width, height, 2, zlib.compress(rows))


def gpl():
    return b"GIMP Palette\nName: p\n#\n" + b"".join(b"%d %d %d\tc\n" % (i, 255 - i, i // 2) for i in range(256))


# What is wrong, the pictures (name, bytes; None for a FIFO, "dir" for a
# directory), the arguments, the status and the message.
CASES = [
    ("wholly transparent", [("clear.png", rgba_png(16, 9, b"\x10\x20\x30\x00"))],
     ["--make-palette", "clear.png", "out.pal"], 1,
     "clear.png: every pixel is fully transparent: no colours to fit a palette to"),
    ("a good picture, then a transparent one", [("art.png", rgb_png(20, 10)),
                                                ("clear.png", rgba_png(4, 4, b"\xff\xff\xff\x00"))],
     ["--make-palette", "--remap", "out", "art.png", "clear.png", "out.gpl"], 1, "clear.png: every pixel"),
    ("a bomb", [("bomb.png", png(2048, 2048, 6, zeros_deflated(8 * GIB)))],
     ["--make-palette", "bomb.png", "out.pal"], 1, "bomb.png: "),
    ("a FIFO", [("fifo.png", None)], ["--make-palette", "fifo.png", "out.pal"], 1, "fifo.png: "),
    ("a directory", [("folder.png", "dir")], ["--make-palette", "folder.png", "out.pal"], 1, "folder.png: "),
    ("an index the kept palette lacks", [("art.png", rgb_png(8, 8)), ("keep.gpl", gpl())],
     ["--make-palette", "--index", "4", "--keep", "keep.gpl:0-3", "art.png", "out.pal"], 2, "keep.gpl: "),
    ("a remap directory that is a file", [("art.png", rgb_png(8, 8)), ("out", b"a file")],
     ["--make-palette", "--remap", "out", "art.png", "made.pal"], 1,
     "out: not a directory, so the remapped pictures cannot go in it"),
    ("the palette over a kept palette", [("art.png", rgb_png(8, 8)), ("keep.gpl", gpl())],
     ["--make-palette", "--keep", "keep.gpl:0", "art.png", "keep.gpl"], 1,
     "keep.gpl: the output is the palette 'keep.gpl' itself"),
]


class PalettesMade(hostile.HostileCase):
    def test_bad_pictures_and_names_are_refused_and_nothing_is_written(self):
        for what, inputs, args, status, message in CASES:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                for name, data in inputs:
                    if data is None:
                        os.mkfifo(self.path(name))
                    elif data == "dir":
                        os.mkdir(self.path(name))
                    else:
                        self.write(name, data)
                before = self.snapshot()
                ran = self.convert(*args, timeout=QUICKLY)
                self.assertRefused(ran, status, "dacpal-convert: " + message)
                self.assertEqual(ran.stdout, "")
                self.assertEqual(self.snapshot(), before)

    def test_a_picture_of_millions_of_colours_ends_with_its_palette(self):
        # 4 Mi pixels of noise: nearly every pixel a colour of its own, far past what the fitting takes one
        # by one, so it works on the 6-bit cells; bounded by the usual patience, even under the sanitizers.
        side = 2048
        noise = os.urandom(side * side * 3)
        rows = b"".join(b"\x00" + noise[y * side * 3:(y + 1) * side * 3] for y in range(side))
        self.write("noise.png", png(side, side, 2, zlib.compress(rows, 1)))
        ran = self.convert("--make-palette", "--info", "noise.png", "noise.gpl")
        self.assertEqual(ran.status, 0, ran.stderr)
        self.assertTrue(ran.stdout.startswith("noise.gpl: 256 entries, 256 fitted, 0 kept\nnoise.png: mean distance 0.0"),
                        ran.stdout)
        entries = [line.split(b"\t")[0] for line in self.read("noise.gpl").split(b"\n")[4:260]]
        self.assertEqual(len(set(entries)), 256)  # every entry its own colour

    def test_a_name_that_would_break_a_line_is_escaped_in_info(self):
        self.write("a\nb.png", rgb_png(12, 6))
        ran = self.convert("--make-palette", "16", "--info", "a\nb.png", "out.pal")
        self.assertEqual(ran.status, 0, ran.stderr)
        lines = ran.stdout.split("\n")
        self.assertEqual(lines[0], "out.pal: 16 entries, 16 fitted, 0 kept")
        self.assertTrue(lines[1].startswith("a\\nb.png: mean distance 0."), ran.stdout)
        self.assertEqual(len(lines), 3)


if __name__ == "__main__":
    sys.exit(hostile.main())
