#!/usr/bin/env python3
"""A PNG bomb given to the picture window: a 1 x 1 picture whose IDAT data
inflates to 60 GiB. The window stays closable while it is read, and closing
it ends the program with the picture's error, as for any picture that
cannot be shown.

Usage: test_picture_bomb_window.py PATH/TO/dacpal PATH/TO/title.lcd
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WindowTestCase, close_window  # noqa: E402
import harness  # noqa: E402

# Far above a close on a loaded machine under the sanitizers; inflating
# the bomb would take minutes.
PROMPTLY = 10.0
TYPE_MISMATCH = 13  # a picture dacpal does not read


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def bomb(gib):
    """1 x 1, indexed, its IDAT a valid zlib stream of `gib` GiB of zeros: a MiB compressed once after a full
    flush, repeated."""
    mib = 1 << 20
    c = zlib.compressobj(9)
    first = c.compress(bytes(mib)) + c.flush(zlib.Z_FULL_FLUSH)
    again = c.compress(bytes(mib)) + c.flush(zlib.Z_FULL_FLUSH)
    count = gib << 30
    stream = first + again * (count // mib - 1) + b"\x03\x00" + struct.pack(">I", (count % 65521) << 16 | 1)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 3, 0, 0, 0)) +
            chunk(b"PLTE", bytes(768)) + chunk(b"IDAT", stream) + chunk(b"IEND", b""))


class PictureBombWindow(WindowTestCase):
    def test_the_window_closes_while_a_bomb_is_read(self):
        run = self.start({"bomb.png": bomb(60)}, args=("--picture", "bomb.png"))
        close_window(run.wid)
        self.assertEqual(run.wait_exit(timeout=PROMPTLY), TYPE_MISMATCH)
        self.assertIn("bomb.png", run.errors())
        self.assertIn("IDAT data", run.errors())


if __name__ == "__main__":
    sys.exit(harness.main())
