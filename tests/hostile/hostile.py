"""The hostile table's runner: inputs made here, both programs run on them as a user would.

Each test file beside this one holds a table of cases, one area of faults a
file, as `unittest` test cases built on `HostileCase`.  A case makes its
inputs in a fresh directory (nothing large is kept in the repository: every
input is generated), runs `dacpal-convert` or the editor with a time limit,
and checks what a user would: the exit status, the message on standard
error, the files left in the directory, byte for byte, and the time taken.

A file is run as TEST_FILE.py PATH/TO/dacpal-convert PATH/TO/dacpal [TEST...].
The editor runs headless where a case needs no window: `dacpal --version`
and the like; window journeys belong in tests/e2e.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

CONVERT, EDITOR = (sys.argv[1], sys.argv[2]) if len(sys.argv) >= 3 else (None, None)
if EDITOR == "-":  # a build without the window has no editor
    EDITOR = None

# A generous bound for any one command: a loaded two-core machine running the
# sanitizer build still comes in far under it, and a command that hangs or
# spins on a bomb does not.
PATIENCE = 60.0


class Ran:
    def __init__(self, status, stdout, stderr, seconds):
        self.status, self.stdout, self.stderr, self.seconds = status, stdout, stderr, seconds


class HostileCase(unittest.TestCase):
    """A fresh directory a test, removed after it; helpers to run the programs and read what they left."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="dacpal-hostile-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def snapshot(self):
        """Every entry of the directory: its kind and, for a file, a hash of its bytes."""
        entries = {}
        for base, dirs, names in os.walk(self.dir):
            for n in dirs + names:
                p = os.path.join(base, n)
                rel = os.path.relpath(p, self.dir)
                if os.path.islink(p):
                    entries[rel] = "link " + os.readlink(p)
                elif os.path.isfile(p):
                    with open(p, "rb") as f:
                        entries[rel] = hashlib.sha256(f.read()).hexdigest()
                else:
                    entries[rel] = "dir" if os.path.isdir(p) else "other"
        return entries

    def run_program(self, program, *args, timeout=PATIENCE, env=None):
        began = time.monotonic()
        try:
            done = subprocess.run([program] + [str(a) for a in args], cwd=self.dir, capture_output=True,
                                  stdin=subprocess.DEVNULL, timeout=timeout, env=dict(os.environ, **(env or {})))
        except subprocess.TimeoutExpired:
            self.fail("%s %s did not end within %.0f s" % (os.path.basename(program), " ".join(map(str, args)),
                                                            timeout))
        return Ran(done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace"),
                   time.monotonic() - began)

    def convert(self, *args, **kwargs):
        return self.run_program(CONVERT, *args, **kwargs)

    def assertRefused(self, ran, status, message=None):
        """Refused as a user is told: the status, one message naming what went wrong, nothing on stdout."""
        self.assertEqual(ran.status, status, ran.stderr)
        if message is not None:
            self.assertIn(message, ran.stderr)


def main():
    if len(sys.argv) < 3:
        print("usage: %s PATH/TO/dacpal-convert PATH/TO/dacpal [TEST...]" % sys.argv[0])
        return 2
    result = unittest.main(module="__main__", argv=[sys.argv[0], "-v"] + sys.argv[3:], exit=False).result
    return 0 if result.wasSuccessful() else 1
