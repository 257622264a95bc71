"""Swatch files, colour tables and TGA pictures that lie, through dacpal-convert.

Each input is a good file (made here from the formats' published layouts)
cut short, or with a count, a length or a size that lies, or XML that tries
to make the reader work: entity bombs, nesting a million deep, an attribute
of megabytes. Each is refused quickly with status 1, a message naming the
file and the byte or line, and nothing written; the good files convert.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402

# Far above what a refusal costs on a loaded machine under the sanitizers.
QUICKLY = 20.0


def utf16_name(name, width):
    units = name.encode("utf-16-be") + b"\0\0"
    return struct.pack(">" + width, len(units) // 2) + units


def aco(colours):
    v1 = struct.pack(">HH", 1, len(colours)) + b"".join(struct.pack(">5H", 0, r * 257, g * 257, b * 257, 0)
                                                        for r, g, b in colours)
    v2 = struct.pack(">HH", 2, len(colours)) + b"".join(
        struct.pack(">5H", 0, r * 257, g * 257, b * 257, 0) + utf16_name("c%d" % i, "I")
        for i, (r, g, b) in enumerate(colours))
    return v1 + v2


def ase_colour(name, rgb):
    body = utf16_name(name, "H") + b"RGB " + struct.pack(">3f", *[c / 255 for c in rgb]) + struct.pack(">H", 2)
    return struct.pack(">HI", 1, len(body)) + body


def ase(colours, count=None):
    blocks = b"".join(ase_colour("c%d" % i, c) for i, c in enumerate(colours))
    return b"ASEF" + struct.pack(">HHI", 1, 0, len(colours) if count is None else count) + blocks


def soc(colours):
    return (b'<?xml version="1.0" encoding="UTF-8"?>\n<ooo:color-table xmlns:ooo="http://openoffice.org/2004/office">\n' +
            b"".join(b' <draw:color draw:name="c%d" draw:color="#%02x%02x%02x"/>\n' % (i, *c)
                     for i, c in enumerate(colours)) + b"</ooo:color-table>\n")


def tga(width, height, image_type=1, pixels=None, first=0, entries=16):
    header = struct.pack("<BBBHHBHHHHBB", 0, 1, image_type, first, entries, 24, 0, 0, width, height, 8, 0x20)
    colour_map = b"".join(bytes((i * 16, i * 8, 255 - i * 16)) for i in range(entries))
    return header + colour_map + (bytes(width * height) if pixels is None else pixels)


def wide(v):
    """A 6-bit value in 8 bits by replication, which a reader takes back exactly."""
    return v << 2 | v >> 4


COLOURS = [(wide(i * 4), wide(63 - i * 4), wide(i)) for i in range(16)]
GOOD = {"in.aco": aco(COLOURS), "in.ase": ase(COLOURS), "in.soc": soc(COLOURS), "in.tga": tga(4, 4)}

# The name, the bytes, and what the message says after "dacpal-convert: in.X: ".
BAD = [
    # No signature: too short to be told, it is bytes of no format.
    ("in.aco", GOOD["in.aco"][:3], "not a palette file of any known format (3 bytes, binary)"),
    ("in.aco", GOOD["in.aco"][:-5], "ACO swatches, byte "),
    ("in.aco", b"\0\1\xff\xff" + GOOD["in.aco"][4:4 + 10 * 16],
     "ACO swatches, byte 2: 65535 swatches of version 1 need at least 655350 bytes; 160 follow"),
    ("in.aco", GOOD["in.aco"][:4 + 160 + 4 + 10] + b"\x7f\xff\xff\xff" + GOOD["in.aco"][4 + 160 + 4 + 14:],
     "ACO swatches, byte 178: a name of 2147483647 UTF-16 units; 318 bytes follow"),
    ("in.ase", GOOD["in.ase"][:9], "ASE swatches, byte 9: the file ends inside the 12-byte ASEF header"),
    ("in.ase", ase(COLOURS, count=0xFFFFFFFF), "ASE swatches, byte 8: 4294967295 blocks need at least"),
    ("in.ase", ase(COLOURS, count=17), "ASE swatches, byte "),
    ("in.ase", GOOD["in.ase"][:12] + struct.pack(">HI", 1, 0x7FFFFFFF) + GOOD["in.ase"][18:],
     "ASE swatches, byte 14: a block of 2147483647 bytes;"),
    ("in.soc", GOOD["in.soc"][:200], "LibreOffice colour table, line "),
    ("in.soc", b'<?xml version="1.0"?>\n<!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;">]>\n'
     b'<ooo:color-table><draw:color draw:name="&lol2;" draw:color="#000000"/></ooo:color-table>\n',
     "LibreOffice colour table, line 2: a DOCTYPE: a colour table has none, and its entities are not read"),
    ("in.soc", b"<ooo:color-table>" + b"<a>" * 1000000 + b"</a>" * 1000000 + b"</ooo:color-table>",
     "LibreOffice colour table, line 1: elements nested more than 256 deep"),
    ("in.soc", b'<ooo:color-table><draw:color draw:name="' + b"x" * (8 << 20),
     "LibreOffice colour table, line 1: the file ends inside the value of draw:name"),
    ("in.soc", b'<ooo:color-table><draw:color draw:name="a" draw:color="#12345"/></ooo:color-table>',
     'LibreOffice colour table, line 1: the colour "#12345" is not #rrggbb'),
    ("in.soc", soc(COLOURS).replace(b"</ooo:color-table>", b"</ooo:colour-table>"),
     "LibreOffice colour table, line 19: </ooo:colour-table> ends <ooo:color-table>"),
    ("in.tga", GOOD["in.tga"][:20], "TGA, byte 20: the file ends inside the colour map of 16 entries"),
]

# Pictures that lie: refused by --apply and --remap with the picture named.
BAD_PICTURES = [
    (tga(4, 4)[:-3], "byte 79: the file ends in pixel row 3 of 4"),
    (tga(8192, 4096, 9, b"\xff\x00"), "byte 66: 2 bytes of picture data cannot hold 8192 x 4096 pixels"),
    (tga(60000, 2), "a picture of 60000 x 2 pixels, more than the 16384 a side dacpal reads"),
    (tga(4, 4, 9, b"\x83\x01\x83\x02"), "the file ends in pixel row 2 of 4"),
]


class Exchange(hostile.HostileCase):
    def test_good_files_convert_and_back(self):
        for name, data in GOOD.items():
            with self.subTest(name):
                self.write(name, data)
                ran = self.convert(name, "out.gpl")
                self.assertEqual(ran.status, 0, ran.stderr)
                self.assertIn(b"243  12  60\tc15" if name != "in.tga" else b" 15 120 240", self.read("out.gpl"))
                if name == "in.tga":
                    continue
                # Into its own format and back to the same bytes, names and all.
                os.rename(self.path("out.gpl"), self.path("mid.gpl"))
                ran = self.convert("mid.gpl", "back" + name[2:])
                self.assertEqual(ran.status, 0, ran.stderr)
                ran = self.convert("back" + name[2:], "again.gpl")
                self.assertEqual(ran.status, 0, ran.stderr)
                # The same colours and names, after the palette's name (the file's).
                self.assertEqual(self.read("again.gpl").split(b"\n")[2:], self.read("mid.gpl").split(b"\n")[2:])
                for left in ("mid.gpl", "again.gpl", "back" + name[2:], name):
                    os.unlink(self.path(left))

    def test_lying_files_are_refused_quickly_and_nothing_is_written(self):
        for name, data, message in BAD:
            with self.subTest(message):
                self.write(name, data)
                before = self.snapshot()
                ran = self.convert(name, "out.gpl")
                self.assertRefused(ran, 1)
                self.assertTrue(ran.stderr.startswith("dacpal-convert: %s: %s" % (name, message)), ran.stderr)
                self.assertLess(ran.seconds, QUICKLY)
                self.assertEqual(self.snapshot(), before)
                ran = self.convert("--info", name)
                self.assertRefused(ran, 1)
                self.assertIn(name, ran.stderr)
                os.unlink(self.path(name))

    def test_lying_pictures_are_refused_by_apply_and_remap(self):
        self.write("pal.aco", GOOD["in.aco"])
        for data, message in BAD_PICTURES:
            with self.subTest(message):
                self.write("art.tga", data)
                before = self.snapshot()
                for command in ("--apply", "--remap"):
                    ran = self.convert(command, "pal.aco", "art.tga", "out.tga")
                    self.assertRefused(ran, 1)
                    self.assertIn("dacpal-convert: art.tga: ", ran.stderr)
                    self.assertIn(message, ran.stderr)
                    self.assertLess(ran.seconds, QUICKLY)
                    self.assertEqual(self.snapshot(), before)

    def test_a_tga_picture_takes_a_swatch_palette(self):
        self.write("pal.ase", GOOD["in.ase"])
        self.write("art.tga", tga(4, 4, 9, b"\x8f\x05"))
        ran = self.convert("--apply", "pal.ase", "art.tga", "out.tga")
        self.assertEqual(ran.status, 0, ran.stderr)
        out = self.read("out.tga")
        self.assertEqual(out[:18], struct.pack("<BBBHHBHHHHBB", 0, 1, 1, 0, 256, 24, 0, 0, 4, 4, 8, 0x20))
        self.assertEqual(out[18 + 3 * 5:18 + 3 * 6], bytes(reversed(COLOURS[5])))  # blue, green, red, by its own rule
        self.assertEqual(out[18 + 768:], bytes([5]) * 16)
        # As --remap's picture, its pixels are their entries' colours: the
        # TGA's own entry 5 is nearest to some entry of the swatches.
        ran = self.convert("--remap", "--info", "pal.ase", "art.tga", "out.png")
        self.assertEqual(ran.status, 0, ran.stderr)
        self.assertIn("out.png: 16 of 16 pixels changed colour", ran.stdout)
        self.assertTrue(self.read("out.png").startswith(b"\x89PNG"))


if __name__ == "__main__":
    sys.exit(hostile.main())
