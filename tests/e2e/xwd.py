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


def decode_png(data):
    """An 8-bit indexed or RGB PNG's pixels as RGB triples, row by row (what the screenshots are)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, palette = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    assert depth == 8 and colour in (2, 3), "depth %d colour type %d" % (depth, colour)
    bpp = 3 if colour == 2 else 1
    raw, rows, prior = zlib.decompress(idat), [], bytearray(width * bpp)
    stride = width * bpp
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prior[i], prior[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prior = line
    if colour == 3:
        return width, height, [palette[v] for line in rows for v in line]
    return width, height, [tuple(line[i:i + 3]) for line in rows for i in range(0, stride, 3)]


def read_png(path):
    """Decodes an 8-bit RGB or indexed, non-interlaced PNG (what the program writes) into a Screen."""
    with open(path, "rb") as f:
        width, height, pixels = decode_png(f.read())
    return Screen(width, height, [pixels[y * width:(y + 1) * width] for y in range(height)])
