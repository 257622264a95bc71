#!/usr/bin/python3
"""How well each program's palette of 256 colours serves real pictures, on the VGA's 6-bit grid.

Run as palette_quality.py PATH/TO/dacpal-convert [WORK_DIR]; `make bench` runs it.  The pictures are ones
Debian ships: GIMP's splash (gimp-data), desktop backgrounds (gnome-backgrounds, WebP, converted to PNG at
1920 pixels wide) and large icons (adwaita-icon-theme), each flattened on black to an opaque true-colour PNG
first, so every program sees the same pixels.  Each program makes a palette of 256 colours for each picture:

  dacpal              dacpal-convert --make-palette (6-bit colours by its own making)
  pngquant-posterize  pngquant --speed 1 --posterize 2 256 (its best effort, the colours' two low bits dropped)
  pngquant            pngquant --speed 1 256
  imagemagick         convert -dither None -colors 256
  pillow-*            Pillow's Image.quantize(256) with each method it has
  gimp                GIMP's optimum palette (gimp-image-convert-indexed), in batch mode

Every palette is rounded to the 6-bit grid as the VGA DAC takes it (dacpal's is on it already), every
picture remapped by the exact nearest colour in OKLab (dacpal-convert --remap, whose search is exact), and
the mean OKLab distance of its pixels from the original's is printed, per picture and over every pixel of
the set, with each program's time over the set (its whole commands, one after another).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image, features

GIMP_SPLASH = "/usr/share/gimp/2.0/images/gimp-splash.png"
BACKGROUNDS = "/usr/share/backgrounds/gnome"
ICONS = "/usr/share/icons/Adwaita/512x512"
SOURCES = [
    ("gimp-splash", GIMP_SPLASH),
    ("adwaita-l", BACKGROUNDS + "/adwaita-l.webp"),
    ("adwaita-d", BACKGROUNDS + "/adwaita-d.webp"),
    ("wood-l", BACKGROUNDS + "/wood-l.webp"),
    ("pixels-l", BACKGROUNDS + "/pixels-l.webp"),
    ("truchet-d", BACKGROUNDS + "/truchet-d.webp"),
    ("licorice-l", BACKGROUNDS + "/licorice-l.webp"),
    ("vnc-l", BACKGROUNDS + "/vnc-l.webp"),
    ("computer", ICONS + "/devices/computer.png"),
    ("input-gaming", ICONS + "/devices/input-gaming.png"),
    ("media-floppy", ICONS + "/devices/media-floppy.png"),
    ("folder-pictures", ICONS + "/places/folder-pictures.png"),
    ("x-office-document", ICONS + "/mimetypes/x-office-document.png"),
    ("image-x-generic", ICONS + "/mimetypes/image-x-generic.png"),
]
IMAGEMAGICK = shutil.which("convert-im6.q16") or "/usr/bin/convert"
WIDEST = 1920
RUNS_TIMED = 3  # the single 1920 x 1080 picture, each program's median of this many


def run(args, **kwargs):
    done = subprocess.run(args, capture_output=True, stdin=subprocess.DEVNULL, **kwargs)
    if done.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(map(str, args)), done.stderr.decode(errors="replace")))
    return done


def prepare(work):
    """The pictures, opaque true-colour PNGs: (name, path, pixels)."""
    pictures = []
    for name, source in SOURCES:
        if not os.path.exists(source):
            print("(no %s: its package is not installed)" % source)
            continue
        out = os.path.join(work, name + ".png")
        run([IMAGEMAGICK, source, "-resize", "%dx>" % WIDEST, "-background", "black", "-alpha", "remove",
             "-alpha", "off", "PNG24:" + out])
        with Image.open(out) as im:
            pictures.append((name, out, im.width * im.height))
    return pictures


def palette_of_picture(path):
    """The colours of an indexed PNG's palette, (r, g, b) 8-bit."""
    with Image.open(path) as im:
        if im.mode != "P":
            return sorted(set(im.convert("RGB").getdata()))
        raw = im.getpalette("RGB")
        used = max(i for _, i in im.getcolors(256)) + 1  # entries past the last one used are padding
        return [tuple(raw[3 * i:3 * i + 3]) for i in range(min(used, len(raw) // 3))]


def gpl_colours(path):
    colours = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and all(p.isdigit() for p in parts[:3]):
                colours.append(tuple(int(p) for p in parts[:3]))
    return colours


def dacpal(convert, picture, work):
    out = os.path.join(work, "dacpal.gpl")
    run([convert, "--make-palette", picture, out])
    return gpl_colours(out)


def pngquant(extra):
    def make(convert, picture, work):
        out = os.path.join(work, "pngquant.png")
        run(["pngquant", "--force", "--speed", "1"] + extra + ["--output", out, "256", picture])
        return palette_of_picture(out)
    return make


def imagemagick(convert, picture, work):
    out = os.path.join(work, "imagemagick.png")
    run([IMAGEMAGICK, picture, "-dither", "None", "-colors", "256", "-unique-colors", "PNG24:" + out])
    return palette_of_picture(out)


def pillow(method):
    def make(convert, picture, work):
        with Image.open(picture) as im:
            q = im.convert("RGB").quantize(256, method=method, dither=Image.Dither.NONE)
            raw = q.getpalette("RGB")
            used = sorted(i for _, i in q.getcolors(256))
            return [tuple(raw[3 * i:3 * i + 3]) for i in used]
    return make


def gimp(convert, picture, work):
    out = os.path.join(work, "gimp.png")
    script = ('(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "%s" "%s")))'
              ' (drawable (car (gimp-image-get-active-layer image))))'
              ' (gimp-image-convert-indexed image 0 0 256 FALSE FALSE "")'
              ' (file-png-save RUN-NONINTERACTIVE image drawable "%s" "%s" 0 9 0 0 0 0 0)'
              ' (gimp-image-delete image))' % (picture, picture, out, out))
    run(["gimp", "-i", "-n", "-d", "-f", "--batch-interpreter=plug-in-script-fu-eval", "-b", script,
         "-b", "(gimp-quit 0)"], env=dict(os.environ, HOME=work))
    return palette_of_picture(out)


def six_bit(colours):
    """As the VGA DAC takes them: each 8-bit component to the nearest 6-bit value, shown widened back."""
    return [tuple(((v * 63 + 127) // 255 * 255 + 31) // 63 for v in c) for c in colours]


def oklab(rgb):
    """OKLab of 8-bit sRGB colours, an array of shape (..., 3)."""
    c = rgb.astype(numpy.float64) / 255.0
    linear = numpy.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    lms = linear @ numpy.array([[0.4122214708, 0.5363325363, 0.0514459929],
                                [0.2119034982, 0.6806995451, 0.1073969566],
                                [0.0883024619, 0.2817188376, 0.6299787005]]).T
    lms = numpy.cbrt(lms)
    return lms @ numpy.array([[0.2104542553, 0.7936177850, -0.0040720468],
                              [1.9779984951, -2.4285922050, 0.4505937099],
                              [0.0259040371, 0.7827717662, -0.8086757660]]).T


def remapped_error(convert, picture, colours, work):
    """The sum of the OKLab distances of the exact nearest remap's pixels from the picture's, and the count."""
    pal = os.path.join(work, "palette.gpl")
    with open(pal, "w") as f:
        f.write("GIMP Palette\nName: measured\n#\n")
        for r, g, b in colours:
            f.write("%3d %3d %3d\tc\n" % (r, g, b))
    out = os.path.join(work, "remapped.png")
    args = [convert, "--remap"]
    if len(colours) < 256:  # the entries the palette lacks are not colours of it
        args += ["--exclude", "%d-255" % len(colours)]
    run(args + [pal, picture, out])
    with Image.open(picture) as im:
        original = numpy.asarray(im.convert("RGB")).reshape(-1, 3)
    with Image.open(out) as im:
        result = numpy.asarray(im.convert("RGB")).reshape(-1, 3)
    distance = numpy.sqrt(((oklab(original) - oklab(result)) ** 2).sum(axis=1))
    return float(distance.sum()), distance.size


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    convert = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="dacpal-palette-quality-")
    os.makedirs(work, exist_ok=True)
    tools = [("dacpal", dacpal), ("pngquant-posterize", pngquant(["--posterize", "2"])), ("pngquant", pngquant([])),
             ("imagemagick", imagemagick), ("pillow-mediancut", pillow(Image.Quantize.MEDIANCUT)),
             ("pillow-maxcoverage", pillow(Image.Quantize.MAXCOVERAGE)),
             ("pillow-octree", pillow(Image.Quantize.FASTOCTREE))]
    if features.check_feature("libimagequant"):
        tools.append(("pillow-libimagequant", pillow(Image.Quantize.LIBIMAGEQUANT)))
    if shutil.which("gimp"):
        tools.append(("gimp", gimp))
    pictures = prepare(work)
    errors = {}  # (tool, picture) -> mean distance
    totals = {tool: [0.0, 0, 0.0] for tool, _ in tools}  # sum, pixels, seconds
    for name, picture, _ in pictures:
        for tool, make in tools:
            began = time.monotonic()
            colours = six_bit(make(convert, picture, work))
            totals[tool][2] += time.monotonic() - began
            total, count = remapped_error(convert, picture, colours, work)
            errors[tool, name] = total / count
            totals[tool][0] += total
            totals[tool][1] += count
    header = "| picture | pixels | " + " | ".join(tool for tool, _ in tools) + " |"
    print(header)
    print("|" + "---|" * (len(tools) + 2))
    wins = {tool: 0 for tool, _ in tools}
    for name, _, pixels in pictures:
        row = [errors[tool, name] for tool, _ in tools]
        wins[tools[row.index(min(row))][0]] += 1
        print("| %s | %s | " % (name, format(pixels, ",")) + " | ".join("%.5f" % e for e in row) + " |")
    print("| every pixel | %s | " % format(sum(p for _, _, p in pictures), ",") +
          " | ".join("%.5f" % (totals[tool][0] / totals[tool][1]) for tool, _ in tools) + " |")
    dacpal_mean = totals["dacpal"][0] / totals["dacpal"][1]
    print("| against dacpal | | " + " | ".join("%.2fx" % (totals[tool][0] / totals[tool][1] / dacpal_mean)
                                            for tool, _ in tools) + " |")
    print("| pictures won | | " + " | ".join(str(wins[tool]) for tool, _ in tools) + " |")
    print("| seconds for the set | | " + " | ".join("%.1f" % totals[tool][2] for tool, _ in tools) + " |")
    # One 1920 x 1080 picture as a user makes it: the palette and the remapped picture, whole commands.
    splash = next((p for n, p, _ in pictures if n == "gimp-splash"), None)
    if splash:
        commands = {
            "dacpal": [convert, "--make-palette", "--remap", os.path.join(work, "out"), splash,
                       os.path.join(work, "splash.pal")],
            "pngquant": ["pngquant", "--force", "--output", os.path.join(work, "splash-pq.png"), "256", splash],
            "pngquant-posterize": ["pngquant", "--force", "--posterize", "2", "--output",
                                   os.path.join(work, "splash-pq2.png"), "256", splash],
        }
        seconds = {tool: [] for tool in commands}
        for _ in range(RUNS_TIMED):
            for tool, args in commands.items():  # in turns, so a drift of the machine's speed hits all alike
                began = time.monotonic()
                run(args)
                seconds[tool].append(time.monotonic() - began)
        print()
        print("1920 x 1080 (gimp-splash), palette and remapped picture, median of %d:" % RUNS_TIMED)
        for tool, times in seconds.items():
            print("  %-20s %.3f s" % (tool, statistics.median(times)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
