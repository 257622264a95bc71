"""A small reader for the X window dumps that xwd writes, and a PNG writer."""
import struct
import zlib


class Screen:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def rgb(self, x, y):
        return self.rows[y][x]


def read_xwd(data):
    header = struct.unpack(">25I", data[:100])
    header_size, _version, _format, _depth, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask = header[14], header[15], header[16]
    ncolors = header[19]
    start = header_size + ncolors * 12
    bpp = bits_per_pixel // 8

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line: start + y * bytes_per_line + width * bpp]
        row = []
        for x in range(width):
            chunk = line[x * bpp:(x + 1) * bpp]
            v = int.from_bytes(chunk, "little" if byte_order == 0 else "big")
            row.append(((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs))
        rows.append(row)
    return Screen(width, height, rows)


def write_png(path, screen, box=None):
    x0, y0, w, h = box or (0, 0, screen.width, screen.height)
    raw = b"".join(b"\0" + bytes(c for p in screen.rows[y][x0:x0 + w] for c in p) for y in range(y0, y0 + h))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
