#!/usr/bin/python3
"""dacpal-convert --remap beside Pillow's quantize(palette=...), as whole commands.

    bench/remap_vs_pillow.py build/dacpal-convert [--rounds 21] [--cpu 0] [--dir DIR]

remaps GIMP's 1920 x 1080 splash (gimp-data's gimp-splash.png, a photo of
403,112 distinct colours, opaque) to a palette made in DIR (a temporary
directory by default): photo.pal, the 256 colours Pillow's median cut finds
in the splash, on the 6-bit grid, and photo-pal.png, the same colours as the
DAC shows them, for Pillow. Then each dither (none, floyd-steinberg) runs in turn, dacpal then
Pillow, each pinned to one core with taskset, and the medians of the wall
time, of the CPU time (user + system, the kernel's own accounting of the
finished child) and of the pair-by-pair ratio are printed.

Pillow's side is this script again, `--pillow PALETTE_PNG PICTURE OUTPUT
DITHER`: open, quantize to the palette, save as PNG, as a user's script
would. /usr/bin/python3 is Debian's, whose python3-pil the Makefile's
BENCH_PACKAGES installs, with gimp-data.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

PHOTO = "/usr/share/gimp/2.0/images/gimp-splash.png"


def widen(v):
    # The DAC's 6-bit to 8-bit rule (platform/dac_ports.h).
    return (v * 255 + 31) // 63


def make_fixtures(directory):
    from PIL import Image

    photo = Image.open(PHOTO).convert("RGB")
    fitted = photo.quantize(256, method=Image.Quantize.MEDIANCUT).getpalette()[: 3 * 256]
    fitted += [0] * (3 * 256 - len(fitted))
    six = [min(63, (v * 63 + 127) // 255) for v in fitted]
    palette = os.path.join(directory, "photo.pal")
    with open(palette, "wb") as out:
        for i in range(256):
            out.write(("%d,%d,%d\r\n" % tuple(six[3 * i : 3 * i + 3])).encode())
    shown = Image.new("P", (1, 1))
    shown.putpalette([widen(v) for v in six])
    palette_png = os.path.join(directory, "photo-pal.png")
    shown.save(palette_png)
    return PHOTO, palette, palette_png


def pillow_remap(palette_png, picture, output, dither):
    from PIL import Image

    modes = {"none": Image.Dither.NONE, "floyd-steinberg": Image.Dither.FLOYDSTEINBERG}
    palette = Image.open(palette_png)
    palette.load()
    Image.open(picture).convert("RGB").quantize(palette=palette, dither=modes[dither]).save(output)


def timed(command):
    start = time.monotonic()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit("failed (%d): %s" % (status, " ".join(command)))
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("converter", nargs="?")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--cpu", default="0")
    parser.add_argument("--dir")
    parser.add_argument("--fixtures", metavar="DIR", help="make the fixtures in DIR and stop")
    parser.add_argument("--pillow", nargs=4, metavar=("PALETTE_PNG", "PICTURE", "OUTPUT", "DITHER"))
    args = parser.parse_args()
    if args.pillow:
        pillow_remap(*args.pillow)
        return
    if args.fixtures:
        os.makedirs(args.fixtures, exist_ok=True)
        print("\n".join(make_fixtures(args.fixtures)))
        return
    if not args.converter:
        parser.error("the dacpal-convert to time is missing")
    directory = args.dir or tempfile.mkdtemp(prefix="remap-bench-")
    os.makedirs(directory, exist_ok=True)
    picture, palette, palette_png = make_fixtures(directory)
    pin = ["taskset", "-c", args.cpu]
    for dither in ("none", "floyd-steinberg"):
        ours = pin + [args.converter, "--remap", "--dither", dither, palette, picture,
                      os.path.join(directory, "dacpal-%s.png" % dither)]
        theirs = pin + [sys.executable, os.path.abspath(__file__), "--pillow", palette_png, picture,
                        os.path.join(directory, "pillow-%s.png" % dither), dither]
        timed(ours), timed(theirs)  # a warm-up of each, not counted
        rows = []
        for _ in range(args.rounds):
            rows.append(timed(ours) + timed(theirs))
        wall_ratio = statistics.median(a / b for a, _, b, _ in rows)
        print("%-15s dacpal %6.1f ms (cpu %6.1f)   Pillow %6.1f ms (cpu %6.1f)   dacpal/Pillow %.2f (median of %d pairs)"
              % (dither, 1000 * statistics.median(r[0] for r in rows), 1000 * statistics.median(r[1] for r in rows),
                 1000 * statistics.median(r[2] for r in rows), 1000 * statistics.median(r[3] for r in rows),
                 wall_ratio, len(rows)))
        for name in ("dacpal", "pillow"):
            path = os.path.join(directory, "%s-%s.png" % (name, dither))
            print("    %s output %s: %d bytes" % (name, os.path.basename(path), os.path.getsize(path)))


if __name__ == "__main__":
    main()
