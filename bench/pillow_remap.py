#!/usr/bin/python3
"""Pillow's remap to a given palette, as a user runs it: the peer of dacpal-convert --remap in the README.

Run as pillow_remap.py PALETTE.gpl PICTURE OUTPUT.png [none|floyd-steinberg]: the picture quantized to the
palette's colours with Image.quantize(palette=..., dither=...) and saved as an indexed PNG.
"""
import sys

from PIL import Image


def main():
    palette_path, picture, output = sys.argv[1:4]
    dither = Image.Dither.FLOYDSTEINBERG if sys.argv[4:] == ["floyd-steinberg"] else Image.Dither.NONE
    colours = []
    with open(palette_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and all(p.isdigit() for p in parts[:3]):
                colours += [int(p) for p in parts[:3]]
    palette = Image.new("P", (1, 1))
    palette.putpalette(colours)
    with Image.open(picture) as im:
        im.convert("RGB").quantize(palette=palette, dither=dither).save(output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
