"""The games' own tables and engines, as the tests of the lookup tables meet them.

Everything here comes from Debian's packages: Freedoom's IWADs (`freedoom`),
chocolate-doom (`chocolate-doom`) and dsda-doom (`prboom-plus` installs it).
An engine runs under its own Xvfb, with HOME in a temporary directory, so
nothing of the user's is read or written; every wait ends as soon as what it
waits for is there, and gives up after PATIENCE seconds.  Only the processes
started here are stopped.

A test script is run as SCRIPT.py PATH/TO/dacpal-convert.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

CONVERT = sys.argv[1] if len(sys.argv) >= 2 else None
IWAD_DIR = "/usr/share/games/doom"
FREEDOOM1 = os.path.join(IWAD_DIR, "freedoom1.wad")
FREEDOOM2 = os.path.join(IWAD_DIR, "freedoom2.wad")
CHOCOLATE_DOOM = "/usr/games/chocolate-doom"
DSDA_DOOM = "/usr/games/dsda-doom"

# Long enough for a two-core machine running the sanitizer build; a wait
# that is met ends at once.
PATIENCE = 60.0


def need(*paths):
    """Skips the test, naming the package, when one of the files is not installed."""
    packages = {FREEDOOM1: "freedoom", FREEDOOM2: "freedoom", CHOCOLATE_DOOM: "chocolate-doom",
                DSDA_DOOM: "prboom-plus"}
    missing = [p for p in paths if not os.path.exists(p)]
    if missing:
        raise unittest.SkipTest("not installed: %s (Debian's %s; `make setup` installs it)"
                                % (", ".join(missing), ", ".join(sorted({packages[p] for p in missing}))))


def wait_for(predicate, what, timeout=PATIENCE, step=0.05):
    """The window tests' wait, with the engines' longer patience."""
    return harness.wait_for(predicate, timeout=timeout, step=step, what=what)


# ---- WADs ----------------------------------------------------------------------------------------

def read_lumps(path):
    """The lumps of a WAD as (name, bytes), in directory order."""
    with open(path, "rb") as f:
        data = f.read()
    kind, count, offset = struct.unpack_from("<4sii", data, 0)
    if kind not in (b"IWAD", b"PWAD"):
        raise ValueError("%s: not a WAD" % path)
    lumps = []
    for i in range(count):
        start, size, name = struct.unpack_from("<ii8s", data, offset + 16 * i)
        lumps.append((name.rstrip(b"\0").decode("ascii"), data[start:start + size]))
    return lumps


def lump(path, name):
    """The last lump of that name, as an engine finds it."""
    found = [body for n, body in read_lumps(path) if n == name]
    if not found:
        raise KeyError("%s has no %s" % (path, name))
    return found[-1]


def pwad(lumps):
    """A PWAD holding the lumps: the header, the lumps' bytes, then the directory."""
    body = b"".join(data for _, data in lumps)
    directory, at = b"", 12
    for name, data in lumps:
        directory += struct.pack("<ii8s", at, len(data), name.encode("ascii"))
        at += len(data)
    return struct.pack("<4sii", b"PWAD", len(lumps), 12 + len(body)) + body + directory


def make_table(table, palette_file, directory, *options):
    """Runs dacpal-convert --make and gives the table's bytes."""
    out = os.path.join(directory, table.split(":")[0] + ".lmp")
    result = subprocess.run([CONVERT, "--make", table, *options, palette_file, out], capture_output=True, text=True,
                            timeout=PATIENCE)
    if result.returncode != 0:
        raise AssertionError("dacpal-convert --make %s failed: %s" % (table, result.stderr))
    with open(out, "rb") as f:
        return f.read()


def run_convert(args):
    """Runs dacpal-convert with these arguments; it must succeed."""
    result = subprocess.run([CONVERT, *args], capture_output=True, text=True, timeout=PATIENCE)
    if result.returncode != 0:
        raise AssertionError("dacpal-convert %s failed: %s" % (" ".join(args), result.stderr))


def agreement(ours, theirs):
    return sum(a == b for a, b in zip(ours, theirs))


# ---- pictures ------------------------------------------------------------------------------------

def read_pcx(data):
    """A 256-colour PCX as (width, height, indices, palette bytes); ValueError if cut short."""
    if len(data) < 128 + 769 or data[0] != 10 or data[3] != 8 or data[-769] != 12:
        raise ValueError("not a whole 256-colour PCX")
    x0, y0, x1, y1 = struct.unpack_from("<4H", data, 4)
    planes, per_line = data[65], struct.unpack_from("<H", data, 66)[0]
    width, height = x1 - x0 + 1, y1 - y0 + 1
    if planes != 1:
        raise ValueError("not one plane")
    pixels, at, end = bytearray(), 128, len(data) - 769
    while len(pixels) < per_line * height and at < end:
        byte = data[at]
        at += 1
        if byte >= 0xC0:
            if at >= end:
                break
            pixels += bytes([data[at]]) * (byte & 0x3F)
            at += 1
        else:
            pixels.append(byte)
    if len(pixels) < per_line * height:
        raise ValueError("cut short")
    rows = [bytes(pixels[y * per_line:y * per_line + width]) for y in range(height)]
    return width, height, rows, data[-768:]


def patch_pixels(data):
    """A Doom picture (patch) as (width, height, left, top, {(x, y): index})."""
    width, height, left, top = struct.unpack_from("<HHhh", data, 0)
    pixels = {}
    for x in range(width):
        at = struct.unpack_from("<I", data, 8 + 4 * x)[0]
        while data[at] != 0xFF:
            row, length = data[at], data[at + 1]
            for i in range(length):
                pixels[(x, row + i)] = data[at + 3 + i]
            at += length + 4
    return width, height, left, top, pixels


# ---- engines -------------------------------------------------------------------------------------

class Engine:
    """An engine under its own Xvfb, HOME in a temporary directory."""

    def __init__(self, test):
        self.test = test
        self.home = tempfile.mkdtemp(prefix="dacpal-engine-")
        test.addCleanup(shutil.rmtree, self.home, True)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24",
                                      "-nolisten", "tcp", "-ac", "-noreset"], pass_fds=[write_end],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        test.addCleanup(self._stop, self.xvfb)
        if not number:
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number
        self.process = None

    def env(self):
        return dict(os.environ, HOME=self.home, DISPLAY=self.display, SDL_AUDIODRIVER="dummy",
                    XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                    XDG_DATA_HOME=os.path.join(self.home, ".local", "share"))

    def start(self, args, cwd=None):
        self.log = open(os.path.join(self.home, "engine.log"), "wb")
        self.test.addCleanup(self.log.close)
        self.process = subprocess.Popen(args, env=self.env(), cwd=cwd or self.home, stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.test.addCleanup(self._stop, self.process)

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def output(self):
        """What the engine printed, and how it ended if it has."""
        self.log.flush()
        with open(self.log.name, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        status = self.process.poll() if self.process else None
        return text + ("" if status is None else "\n(exit status %d)" % status)

    def x(self, *args):
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True, timeout=15)

    def x_bytes(self, *args):
        return subprocess.run(list(args), env=self.env(), capture_output=True, timeout=15).stdout

    def stop(self):
        self._stop(self.process)

    @staticmethod
    def _stop(process):
        if process is not None and process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=10)


def main():
    if len(sys.argv) < 2:
        print("usage: %s PATH/TO/dacpal-convert [TEST...]" % sys.argv[0])
        return 2
    result = unittest.main(module="__main__", argv=[sys.argv[0], "-v"] + sys.argv[2:], exit=False).result
    return 0 if result.wasSuccessful() else 1
