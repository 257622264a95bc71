#!/usr/bin/env python3
"""Draw the desktop icon, data/dacpal.png: four rows of four swatches from the
default palette's colour wheel in a white grid, as the window icon is drawn.

Usage: tools/make_icon.py data/dacpal.png
"""
import struct
import sys
import zlib


def widen(v):
    return (v * 255 + 31) // 63


# Entries 32, 33, 35, 36, ... of the default palette: block 0's 24 hues, every 1.5th.
LEVELS = (0, 16, 31, 47, 63)
WHEEL = ["004", "104", "204", "304", "404", "403", "402", "401", "400", "410", "420", "430", "440", "340",
         "240", "140", "040", "041", "042", "043", "044", "034", "024", "014"]


def hue(k):
    return tuple(widen(LEVELS[int(d)]) for d in WHEEL[k * 3 // 2])


def main():
    size, scale = 64, 2
    rows = []
    for y in range(size):
        row = b"\0"
        for x in range(size):
            sx, sy = x // scale, y // scale
            edge = sx % 8 == 0 or sy % 8 == 0 or sx == 31 or sy == 31
            row += bytes((255, 255, 255) if edge else hue((sy // 8) * 4 + sx // 8))
        rows.append(row)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(sys.argv[1], "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


main()
