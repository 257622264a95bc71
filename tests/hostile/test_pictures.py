"""Pictures that hold the converter, and pictures it cannot use, through dacpal-convert.

A PNG whose IDAT data inflates far past the rows its header declares (a few
megabytes of file, gigabytes of zeros) is refused at once by --info, --remap
and --apply, and its palette still reads. Pictures dacpal does not take say
what they are and what to do: a GIF whose LZW code size no decoder starts
from, a true-colour ILBM, PNG, JPEG, TIFF or WebP, the last pointing to
--remap. A damaged PNG is refused with the same words whether its palette,
its indices or its colours are read, and one with chunks no reader needs is
taken by all three.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "pictures")

# Far above what a refusal costs on a loaded machine under the sanitizers,
# far below what inflating the bombs would (the smallest is a gigabyte).
QUICKLY = 10.0


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def zeros_deflated(count):
    """A zlib stream of `count` zero bytes (a multiple of a MiB), made a MiB at a time: after a full flush
    each MiB compresses to the same bytes, so a stream of gigabytes costs no more than its own size."""
    mib = 1 << 20
    c = zlib.compressobj(9)
    first = c.compress(bytes(mib)) + c.flush(zlib.Z_FULL_FLUSH)
    again = c.compress(bytes(mib)) + c.flush(zlib.Z_FULL_FLUSH)
    adler = (count % 65521) << 16 | 1  # of zeros alone
    return first + again * (count // mib - 1) + b"\x03\x00" + struct.pack(">I", adler)  # an empty last block


def png(width, height, colour_type, idat):
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    palette = chunk(b"PLTE", bytes(range(0, 256, 4)) * 12) if colour_type == 3 else b""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + palette + chunk(b"IDAT", idat) +
            chunk(b"IEND", b""))


def small_palette():
    return b"".join(b"%d,%d,%d\r\n" % (i % 64, i // 4, 63 - i % 64) for i in range(256))


GIB = 1 << 30
FAR_MORE = "bytes of IDAT data, far more than the"
FAR_PAST = "the IDAT data goes on far past the picture's rows"

# What it is, width, height, colour type, what the IDAT inflates to, and the
# message: far more compressed data than the rows need is refused unread; a
# stream small enough for its rows is cut off once it runs past them.
BOMBS = [
    ("1 x 1, 1 GiB", 1, 1, 3, GIB, FAR_MORE),
    ("1 x 1, 8 GiB", 1, 1, 3, 8 * GIB, FAR_MORE),
    ("1 x 1, 60 GiB", 1, 1, 3, 60 * GIB, FAR_MORE),
    ("1 x 1 true colour, 8 GiB", 1, 1, 2, 8 * GIB, FAR_MORE),
    ("1 x 1, 48 MiB in 50 KB", 1, 1, 3, 48 << 20, FAR_PAST),
    ("4096 x 4096, 8 GiB", 4096, 4096, 3, 8 * GIB, FAR_PAST),
    ("2048 x 2048 true colour, 8 GiB", 2048, 2048, 6, 8 * GIB, FAR_PAST),
]


def gif_with_code_size(code_size):
    """A 1 x 1 GIF with a local table of two colours and the given LZW code size; its code size byte is 29."""
    return (b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0, 0, 0) + b"," + struct.pack("<HHHHB", 0, 0, 1, 1, 0x80) +
            b"\x00\x00\x00\xff\xff\xff" + bytes([code_size]) + b"\x02\x4c\x01\x00;")


def jpeg():
    app0 = b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    return b"\xff\xd8\xff\xe0" + struct.pack(">H", len(app0) + 2) + app0 + b"\xff\xd9"


def tiff(order):
    """An uncompressed 1 x 1 RGB TIFF, either byte order."""
    e = "<" if order == b"II" else ">"
    entries = [(256, 3, 1, 1), (257, 3, 1, 1), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, 1, 8),
               (277, 3, 1, 3), (278, 3, 1, 1), (279, 4, 1, 3)]
    ifd = struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        ifd += struct.pack(e + "HHI", tag, kind, count) + (struct.pack(e + "HH", value, 0) if kind == 3 else
                                                             struct.pack(e + "I", value))
    return order + struct.pack(e + "HI", 42, 11) + b"\x10\x20\x30" + ifd + b"\0\0\0\0"


def webp():
    vp8l = b"\x2f\x00\x00\x00\x00\x88\x88\x08\x00"  # 1 x 1, lossless
    body = b"WEBP" + b"VP8L" + struct.pack("<I", len(vp8l)) + vp8l + b"\0"
    return b"RIFF" + struct.pack("<I", len(body)) + body


REMAP_POINTER = "dacpal-convert --remap PALETTE PICTURE OUTPUT fits it to"
CONVERT_FIRST = "convert it to PNG, and " + REMAP_POINTER + " a palette"
GIF_CODE_SIZE = "byte 29: an LZW code size of %d bits, where GIF's codes grow to 12 bits at most"

# What it is, the file, then what reading its palette (dacpal-convert IN
# out.pal) and applying a palette to it (--apply) say, each in full after
# "dacpal-convert: in.X: ".
MESSAGES = [
    ("GIF, LZW code size 12", "gif", gif_with_code_size(12), GIF_CODE_SIZE % 12, "GIF, " + GIF_CODE_SIZE % 12),
    ("GIF, LZW code size 15", "gif", gif_with_code_size(15), GIF_CODE_SIZE % 15, "GIF, " + GIF_CODE_SIZE % 15),
    ("ILBM of 24 planes", "ilbm", fixture("ppmtoilbm-24bit.ilbm"),
     "byte 28: 24 planes: a true-colour ILBM, without palette indices; " + CONVERT_FIRST,
     "IFF, byte 28: 24 planes: a true-colour ILBM, without a palette; " + CONVERT_FIRST),
    ("true-colour PNG", "png", fixture("imagemagick-rgb.png"),
     "byte 25: colour type 2: a true-colour PNG, without palette indices; " + REMAP_POINTER + " a palette",
     "PNG, byte 25: colour type 2, expected 3 (indexed colour): a true-colour PNG, without a palette; " +
     REMAP_POINTER + " one"),
    ("JPEG", "jpg", jpeg(), "byte 0: a JPEG picture: true colour, which dacpal does not read; " + CONVERT_FIRST,
     "not a palette file of any known format (a JPEG picture: true colour, without a palette; " + CONVERT_FIRST +
     ")"),
    ("TIFF, Intel order", "tif", tiff(b"II"),
     "byte 0: a TIFF picture: true colour, which dacpal does not read; " + CONVERT_FIRST,
     "not a palette file of any known format (a TIFF picture: true colour, without a palette; " + CONVERT_FIRST +
     ")"),
    ("TIFF, Motorola order", "tif", tiff(b"MM"),
     "byte 0: a TIFF picture: true colour, which dacpal does not read; " + CONVERT_FIRST,
     "not a palette file of any known format (a TIFF picture: true colour, without a palette; " + CONVERT_FIRST +
     ")"),
    ("WebP", "webp", webp(), "byte 0: a WebP picture: true colour, which dacpal does not read; " + CONVERT_FIRST,
     "not a palette file of any known format (a WebP picture: true colour, without a palette; " + CONVERT_FIRST +
     ")"),
]


class PictureBombs(hostile.HostileCase):
    def test_a_bomb_is_refused_at_once_and_nothing_is_written(self):
        self.write("pal.pal", small_palette())
        for what, width, height, colour, inflated, message in BOMBS:
            with self.subTest(what):
                data = png(width, height, colour, zeros_deflated(inflated))
                self.write("bomb.png", data)
                before = self.snapshot()
                for args in (["--info", "bomb.png"], ["--remap", "pal.pal", "bomb.png", "out.pcx"],
                             ["--remap", "--info", "pal.pal", "bomb.png", "out.bmp"],
                             ["--apply", "pal.pal", "bomb.png", "out.png"]):
                    if colour != 3 and args[0] in ("--apply", "--info"):
                        continue  # no palette, no indices: refused for that before the data is looked at
                    ran = self.convert(*args)
                    if args[0] == "--info":  # the palette's lines, then what the picture is
                        self.assertEqual(ran.status, 0, ran.stderr)
                        self.assertIn("  picture: none: byte ", ran.stdout)
                        self.assertIn(message, ran.stdout)
                    else:
                        self.assertEqual(ran.status, 1, "%s: %s" % (args, ran.stderr))
                        self.assertIn(message, ran.stderr, args)
                    self.assertLess(ran.seconds, QUICKLY, args)
                    self.assertEqual(self.snapshot(), before, args)

    def test_the_palette_of_a_bomb_reads_without_inflating_it(self):
        self.write("bomb.png", png(1, 1, 3, zeros_deflated(8 * GIB)))
        ran = self.convert("bomb.png", "out.hex")
        self.assertEqual(ran.status, 0, ran.stderr)
        self.assertLess(ran.seconds, QUICKLY)
        self.assertEqual(self.read("out.hex").split(b"\n")[1], b"0c1014")  # PLTE's second entry: 12, 16, 20

    def test_a_picture_that_inflates_to_its_rows_still_reads(self):
        # The same streams, cut to what the rows need, are ordinary pictures.
        self.write("pal.pal", small_palette())
        for width, height, colour in ((1024, 1024, 3), (512, 512, 6)):
            with self.subTest("%d x %d, colour type %d" % (width, height, colour)):
                row = 1 + width * (4 if colour == 6 else 1)
                data = png(width, height, colour, zlib.compress(bytes(row * height), 9))
                self.write("fine.png", data)
                ran = self.convert("--remap", "pal.pal", "fine.png", "out.pcx")
                self.assertEqual(ran.status, 0, ran.stderr)
                self.assertTrue(os.path.exists(self.path("out.pcx")))
                os.unlink(self.path("out.pcx"))


def damaged_pngs():
    """What it is, the file, and the refusal after "byte N: " ("" where every reader takes it): a 2 x 2 indexed
    PNG with a chunk put in before its IDAT, or cut, or with a byte changed."""
    good = png(2, 2, 3, zlib.compress(bytes(2 * 3)))
    plte, idat, iend = good.find(b"PLTE") - 4, good.find(b"IDAT") - 4, good.find(b"IEND") - 4

    def before_idat(kind, data):
        return good[:idat] + chunk(kind, data) + good[idat:]

    return [
        ("a tRNS longer than the palette", before_idat(b"tRNS", bytes(300)), ""),
        ("a stereo sTER chunk", before_idat(b"sTER", b"\0"), ""),
        ("a megabyte of text", before_idat(b"tEXt", b"Comment\0" + b"x" * (1 << 20)), ""),
        ("no IEND", good[:iend], "byte %d: the file ends before the IEND chunk" % iend),
        ("cut inside PLTE", good[:plte + 20],
         'byte %d: the "PLTE" chunk of 768 bytes runs past the end of the file' % plte),
        ("a damaged PLTE", good[:plte + 8] + b"\xff" + good[plte + 9:], "byte %d: PLTE: CRC error" % idat),
        ("an unknown critical chunk", before_idat(b"CrIt", bytes(4)),
         "byte %d: CrIt: unhandled critical chunk" % (idat + 16)),
    ]


class PngsReadAlike(hostile.HostileCase):
    def test_the_palette_the_picture_and_its_colours_take_or_refuse_a_png_alike(self):
        self.write("pal.pal", small_palette())
        for what, data, refusal in damaged_pngs():
            with self.subTest(what):
                self.write("in.png", data)
                before = self.snapshot()
                runs = {"palette": self.convert("in.png", "out.hex"),
                        "picture": self.convert("--apply", "pal.pal", "in.png", "out.pcx"),
                        "colours": self.convert("--remap", "pal.pal", "in.png", "out.bmp")}
                for reader, ran in runs.items():
                    if not refusal:
                        self.assertEqual(ran.status, 0, "%s: %s" % (reader, ran.stderr))
                        continue
                    self.assertRefused(ran, 1)
                    prefix = "PNG, " if reader == "palette" else ""
                    self.assertEqual(ran.stderr, "dacpal-convert: in.png: %s%s\n" % (prefix, refusal), reader)
                if refusal:
                    self.assertEqual(self.snapshot(), before)
                for out in ("out.hex", "out.pcx", "out.bmp"):
                    if os.path.exists(self.path(out)):
                        os.unlink(self.path(out))


class PicturesDacpalDoesNotTake(hostile.HostileCase):
    def test_each_says_what_it_is_and_what_to_do(self):
        self.write("pal.pal", small_palette())
        for what, extension, data, as_picture, as_palette in MESSAGES:
            with self.subTest(what):
                name = "in." + extension
                self.write(name, data)
                before = self.snapshot()
                ran = self.convert("--apply", "pal.pal", name, "out.pcx")
                self.assertRefused(ran, 1)
                self.assertEqual(ran.stderr, "dacpal-convert: %s: %s\n" % (name, as_picture))
                ran = self.convert(name, "out.pal")
                self.assertRefused(ran, 1)
                self.assertEqual(ran.stderr, "dacpal-convert: %s: %s\n" % (name, as_palette))
                self.assertEqual(self.snapshot(), before)
                os.unlink(self.path(name))

    def test_remap_says_what_a_picture_it_cannot_read_is(self):
        self.write("pal.pal", small_palette())
        for what, extension, data in (("JPEG", "jpg", jpeg()), ("TIFF", "tif", tiff(b"II")), ("WebP", "webp", webp())):
            with self.subTest(what):
                self.write("in." + extension, data)
                ran = self.convert("--remap", "pal.pal", "in." + extension, "out.pcx")
                self.assertRefused(ran, 1)
                self.assertIn("a %s picture: true colour, which dacpal does not read; %s" % (what, CONVERT_FIRST),
                              ran.stderr)
                self.assertFalse(os.path.exists(self.path("out.pcx")))


if __name__ == "__main__":
    sys.exit(hostile.main())
