"""What a conversion says and carries: a raw screen given where a palette is
wanted, an unknown --to or --from name, and 8-bit values between two 8-bit
formats (a Doom WAD's PLAYPAL into GIMP and ACT, as the report tried).
"""
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402

WRITTEN = "dacpal, jasc, gpl, riff, act, vga, hex, png, pillow, paintnet, aco, ase, soc"
READ = ("dacpal, jasc, gpl, riff, act, vga, hex, png, pcx, bmp, ilbm, gif, pillow, paintnet, bsave, wad, playpal, "
        "palette-dat, lookup-dat, aco, ase, soc, tga")


def doom_palette(p):
    """8-bit values as Doom's own: rounding to 6 bits changes most of them."""
    return bytes((i * 3 + p * 37 + 11) % 256 for i in range(768))


def wad(lumps):
    """A PWAD: the lumps, then the directory (offset, size, 8-byte name)."""
    body, directory = b"", b""
    for name, data in lumps:
        directory += struct.pack("<II8s", 12 + len(body), len(data), name.encode())
        body += data
    return b"PWAD" + struct.pack("<II", len(lumps), 12 + len(body)) + body + directory


def screen():
    return bytes((x * 7 + y) % 256 for y in range(200) for x in range(320))


# A raw screen where each command wants a palette: exit 1, the screen named
# for what it is, nothing written.
SCREEN_AS_PALETTE = [
    ("conversion", ["screen.raw", "out.gpl"]),
    ("conversion into dacpal", ["screen.raw", "out.pal"]),
    ("--make", ["--make", "colormap", "screen.raw", "out.lmp"]),
    ("--apply", ["--apply", "screen.raw", "art.raw", "out.png"]),
    ("--remap", ["--remap", "screen.raw", "art.raw", "out.png"]),
]

# Unknown names: bad usage (2), and the names that would do.
UNKNOWN_NAMES = [
    ("--to", ["--to", "xcf", "pal.gpl", "out.xcf"], "unknown format 'xcf' (%s)" % WRITTEN),
    ("--to, a picture's name", ["--to", "pcx", "pal.gpl", "out.pcx"], "cannot write pcx"),
    ("--from", ["--from", "jpeg", "pal.gpl", "out.act"], "unknown format 'jpeg' (%s)" % READ),
    ("--info --from", ["--info", "--from", "Gpl", "pal.gpl"], "unknown format 'Gpl' (%s)" % READ),
]

# From a WAD into each 8-bit format, the values as they are in the WAD.
EIGHT_BIT_OUT = [("three.gpl", ["--index", "3"], 3), ("zero.act", [], 0), ("zero.txt", ["--to", "pillow"], 0),
                 ("one.hex", ["--index", "1"], 1), ("two.png", ["--index", "2"], 2)]


def gpl_values(text):
    return bytes(int(n) for line in text.splitlines() if re.match(r"^\s*\d", line) for n in line.split()[:3])


def pillow_values(text):
    return bytes(int(n) for line in text.splitlines() if not line.startswith("#") for n in line.split()[1:4])


def hex_values(text):
    return b"".join(bytes.fromhex(line.strip().lstrip("#")) for line in text.splitlines() if line.strip())


def png_plte(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"PLTE":
            return data[at + 8:at + 8 + length]
        at += 12 + length
    return b""


class Conversions(hostile.HostileCase):
    def test_a_raw_screen_says_it_has_no_palette(self):
        for command, args in SCREEN_AS_PALETTE:
            with self.subTest(command):
                self.write("screen.raw", screen())
                self.write("art.raw", screen())
                before = self.snapshot()
                ran = self.convert(*args)
                self.assertRefused(ran, 1, "dacpal-convert: screen.raw: a raw mode-13h screen dump, 320 x 200: "
                                           "its pixels alone, with no palette to read\n")
                self.assertNotIn("not a palette file", ran.stderr)
                self.assertEqual(self.snapshot(), before)
        # --info tells what it is, and still that it is no palette.
        ran = self.convert("--info", "screen.raw")
        self.assertEqual(ran.status, 1)
        self.assertEqual(ran.stdout, "screen.raw: screen, raw mode-13h screen dump, 320 x 200, no palette\n")
        self.assertIn("no palette to read", ran.stderr)
        # Read as what --from says, it is that format's error, not a screen.
        ran = self.convert("--from", "act", "screen.raw", "out.gpl")
        self.assertEqual(ran.status, 1)
        self.assertNotIn("screen dump", ran.stderr)

    def test_an_unknown_name_lists_the_names(self):
        self.write("pal.gpl", b"GIMP Palette\nName: p\n#\n" + b"".join(b"%d 0 0\tc\n" % i for i in range(256)))
        for what, args, message in UNKNOWN_NAMES:
            with self.subTest(what):
                before = self.snapshot()
                ran = self.convert(*args)
                self.assertRefused(ran, 2, "dacpal-convert: " + message)
                self.assertEqual(self.snapshot(), before)

    def test_a_wads_palettes_keep_their_eight_bit_values(self):
        palettes = [doom_palette(p) for p in range(4)]
        self.write("DOOM2.WAD", wad([("PLAYPAL", b"".join(palettes)), ("COLORMAP", bytes(34 * 256))]))
        rounded = sum(1 for v in palettes[3] if (((v * 63 + 127) // 255) * 255 + 31) // 63 != v)
        self.assertGreater(rounded, 400)  # what the 6-bit path changed
        for output, options, index in EIGHT_BIT_OUT:
            with self.subTest(output):
                ran = self.convert(*(options + ["DOOM2.WAD", output]))
                self.assertEqual(ran.status, 0, ran.stderr)
                self.assertNotIn("rounded", ran.stderr)
                data = self.read(output)
                text = data.decode("latin-1")
                values = {".gpl": lambda: gpl_values(text), ".act": lambda: data,
                          ".txt": lambda: pillow_values(text), ".hex": lambda: hex_values(text),
                          ".png": lambda: png_plte(data)}[os.path.splitext(output)[1]]()
                self.assertEqual(values, palettes[index])
        # Into dacpal's own 6-bit format it is rounded, as the DAC needs, and says so.
        ran = self.convert("--index", "3", "DOOM2.WAD", "three.pal")
        self.assertEqual(ran.status, 0, ran.stderr)
        self.assertIn("%d of 768 components are not 6-bit values" % rounded, ran.stderr)


if __name__ == "__main__":
    sys.exit(hostile.main())
