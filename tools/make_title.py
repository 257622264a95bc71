#!/usr/bin/env python3
"""Draw the start screen's title picture and write it as data/title.lcd.

The picture is the word "dacpal" in the program's own 8x8 font, doubled,
shaded from yellow to red with a black drop shadow, over a strip of sixteen
colour swatches; its background is entry 54, the start screen's own blue, so
the picture sits on the screen without a visible box.  Colours are indices
into the default VGA palette.

The file: two numbers the reader skips, n (the index of the last word),
then words 0..n: the width in bits (8 per pixel), the height, and the pixel
bytes two to a word, the low byte first, written as signed 16-bit numbers.

Usage: tools/make_title.py data/title.lcd   (or no argument: to standard output)

The named file is replaced only once the whole picture is made, through a
temporary file beside it, so a failing run leaves the old picture whole.  A
shell redirection to the file would empty it before the script starts.
"""
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 100, 32
BACKGROUND, SHADOW = 54, 0
SHADES = [44, 44, 44, 43, 43, 43, 42, 42, 42, 41, 41, 41, 40, 40, 40, 40]  # yellow to red
STRIP = [32 + (k * 3) // 2 for k in range(16)]  # round the colour wheel


def load_font():
    with open(os.path.join(HERE, "..", "display", "font_cp437.cpp")) as f:
        source = f.read()
    rows = re.findall(r"\{(0x[0-9A-F]{2}(?:, 0x[0-9A-F]{2}){7})\},", source)
    if len(rows) != 256:
        sys.exit("make_title.py: display/font_cp437.cpp: %d glyphs, not 256" % len(rows))
    return [[int(b, 16) for b in row.split(", ")] for row in rows]


def draw():
    font = load_font()
    pixels = [[BACKGROUND] * WIDTH for _ in range(HEIGHT)]
    text = "dacpal"
    left, top = 1, 1
    for layer, (dx, dy) in (("shadow", (1, 1)), ("face", (0, 0))):
        for n, ch in enumerate(text):
            glyph = font[ord(ch)]
            for gy in range(8):
                for gx in range(8):
                    if not glyph[gy] & (0x80 >> gx):
                        continue
                    for sy in range(2):
                        for sx in range(2):
                            x = left + dx + 16 * n + 2 * gx + sx
                            y = top + dy + 2 * gy + sy
                            pixels[y][x] = SHADOW if layer == "shadow" else SHADES[2 * gy + sy]
    for k, colour in enumerate(STRIP):
        for y in range(22, 30):
            for x in range(2 + 6 * k, 2 + 6 * k + 5):
                pixels[y][x] = colour
    return pixels


def words_of(pixels):
    flat = [p for row in pixels for p in row]
    if len(flat) % 2:
        flat.append(0)
    words = [8 * WIDTH, HEIGHT]
    for lo, hi in zip(flat[0::2], flat[1::2]):
        w = lo | hi << 8
        words.append(w - 65536 if w >= 32768 else w)
    return words


def main():
    words = words_of(draw())
    text = b"0,0,%d\r\n" % (len(words) - 1)
    for i in range(0, len(words), 16):
        text += ",".join(str(w) for w in words[i:i + 16]).encode() + b"\r\n"
    if len(sys.argv) < 2:
        sys.stdout.buffer.write(text)
        return
    target = sys.argv[1]
    temporary = tempfile.NamedTemporaryFile(dir=os.path.dirname(os.path.abspath(target)), prefix=".make_title-",
                                            delete=False)
    try:
        try:
            mode = os.stat(target).st_mode & 0o7777
        except FileNotFoundError:
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        os.chmod(temporary.name, mode)
        with temporary:
            temporary.write(text)
            temporary.flush()
            os.fsync(temporary.fileno())
        os.replace(temporary.name, target)
    except BaseException:
        os.unlink(temporary.name)
        raise


main()
