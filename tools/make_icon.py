#!/usr/bin/env python3
"""Draw the desktop icon, data/dacpal.svg: four rows of four swatches from the
default palette's colour wheel in a white grid, as the window icon is drawn.

Usage: tools/make_icon.py data/dacpal.svg
"""
import sys


def widen(v):
    return (v * 255 + 31) // 63


# Entries 32, 33, 35, 36, ... of the default palette: block 0's 24 hues, every 1.5th.
LEVELS = (0, 16, 31, 47, 63)
WHEEL = ["004", "104", "204", "304", "404", "403", "402", "401", "400", "410", "420", "430", "440", "340",
         "240", "140", "040", "041", "042", "043", "044", "034", "024", "014"]


def hue(k):
    return tuple(widen(LEVELS[int(d)]) for d in WHEEL[k * 3 // 2])


def main():
    # 32 x 32 cells: a white grid line every 8 cells, a hue in each of the 16 swatches.
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 32 32" '
             'shape-rendering="crispEdges">', '<rect width="32" height="32" fill="#fff"/>']
    for sy in range(4):
        for sx in range(4):
            r, g, b = hue(sy * 4 + sx)
            w = 7 if sx < 3 else 6
            h = 7 if sy < 3 else 6
            parts.append(f'<rect x="{sx * 8 + 1}" y="{sy * 8 + 1}" width="{w}" height="{h}" fill="#{r:02x}{g:02x}{b:02x}"/>')
    parts.append("</svg>")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(parts) + "\n")


main()
