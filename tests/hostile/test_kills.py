"""Kills: SIGKILL at each system call of a save, then the next save.

strace kills dacpal-convert at one system call of its save, as the fault
walk fails each call in turn: the output is then the old file or the new
one whole, and the next save into that directory leaves nothing but the
output (a temporary file named in the instant before the rename, or a named
one where the file system has no unnamed files, is removed by it).  A save
in place cannot be whole when killed in the middle of its writes; for it the
next save must still leave both names whole and nothing else.

Skipped where strace is missing or may not trace (no ptrace).
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402

OLD = b"the old output, which only a whole new one may replace\n"
CALL = re.compile(r"^\d+\s+([a-z_0-9]+)\(")
# A leak check at exit cannot run under a tracer; nothing else changes.
TRACED_ENV = {"ASAN_OPTIONS": (os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")}


def palette_text():
    return b"".join(b"%d,%d,%d\r\n" % (i % 64, (i * 3) % 64, (i * 7) % 64) for i in range(256))


def strace_works():
    if shutil.which("strace") is None:
        return False
    try:
        done = subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, "true"], capture_output=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return done.returncode == 0


@unittest.skipUnless(hostile.CONVERT and strace_works(), "strace cannot trace here (missing, or no ptrace)")
class KilledSaves(hostile.HostileCase):
    # name, the output has a second name (so the save goes in place), the
    # directory has no unnamed files (O_TMPFILE refused)
    CASES = [
        ("over a file", False, False),
        ("over a file, named temporary", False, True),
        ("in place", True, False),
    ]
    NAMES = {False: ["in.pal", "out.gpl"], True: ["in.pal", "other.gpl", "out.gpl"]}

    def put_back(self, linked):
        for name in ("out.gpl", "other.gpl"):
            if os.path.lexists(self.path(name)):
                os.unlink(self.path(name))
        self.write("out.gpl", OLD)
        if linked:
            os.link(self.path("out.gpl"), self.path("other.gpl"))

    def setUp(self):
        super().setUp()
        self.log = self.dir + ".trace"

    def tearDown(self):
        if os.path.exists(self.log):
            os.unlink(self.log)
        super().tearDown()

    def traced(self, *injections):
        args = ["strace", "-f", "-qq", "-o", self.log]
        for i in injections:
            args += ["-e", "inject=" + i]
        return self.run_program(args[0], *(args[1:] + [hostile.CONVERT, "in.pal", "out.gpl"]), env=TRACED_ENV)

    def calls_of(self):
        """The system calls of the last traced run, in order, with their lines."""
        with open(self.log) as f:
            lines = f.read().splitlines()
        calls = []
        for line in lines:
            m = CALL.match(line)
            if m:
                calls.append((m.group(1), line))
        return calls

    def left(self):
        return sorted(os.listdir(self.dir))

    def test_a_kill_at_any_call_of_a_save_leaves_a_whole_file_and_the_next_save_nothing_else(self):
        self.write("in.pal", palette_text())
        for what, linked, named in self.CASES:
            with self.subTest(what):
                self.put_back(linked)
                no_tmpfile = []
                if named:
                    # The O_TMPFILE open, refused as a file system without unnamed files refuses it.
                    ran = self.traced()
                    opens = [line for name, line in self.calls_of() if name == "openat"]
                    at = [k for k, line in enumerate(opens, 1) if "O_TMPFILE" in line]
                    self.assertEqual(len(at), 1, "one unnamed file made")
                    no_tmpfile = ["openat:error=EOPNOTSUPP:when=%d" % at[0]]
                    self.put_back(linked)
                ran = self.traced(*no_tmpfile)
                self.assertEqual(ran.status, 0, ran.stderr)
                new = self.read("out.gpl")
                self.assertNotEqual(new, OLD)
                calls = self.calls_of()
                if named:
                    self.assertTrue(any(n == "openat" and "O_EXCL" in line and ".dacpal-" in line
                                        for n, line in calls), "a named temporary file")
                made = [n for n, _ in calls]
                # Replaced by a rename, or rewritten in place after its room was reserved.
                self.assertEqual(("rename" in made, "fallocate" in made), (not linked, linked))
                self.assertEqual(self.left(), self.NAMES[linked])
                # From the first look at the output on: the save.
                start = next(k for k, (name, line) in enumerate(calls) if name != "execve" and '"out.gpl"' in line)
                seen = {}
                for name, _ in calls[:start]:
                    seen[name] = seen.get(name, 0) + 1
                kills = 0
                for name, line in calls[start:]:
                    seen[name] = seen.get(name, 0) + 1
                    if name in ("exit_group", "exit") or (named and name == "openat"):
                        continue
                    point = "%s #%d" % (name, seen[name])
                    self.put_back(linked)
                    killed = self.traced("%s:signal=KILL:when=%d" % (name, seen[name]), *no_tmpfile)
                    self.assertNotEqual(killed.status, 0, point + ": not killed")
                    kills += 1
                    now = self.read("out.gpl")
                    if not linked:
                        self.assertIn(now, (OLD, new), point + ": a mixed output")
                    stray = [n for n in self.left() if n not in self.NAMES[linked]]
                    self.assertTrue(all(n.startswith(".dacpal-") for n in stray), point + ": %s" % stray)
                    again = self.convert("in.pal", "out.gpl")
                    self.assertEqual(again.status, 0, point + ": " + again.stderr)
                    self.assertEqual(self.left(), self.NAMES[linked], point + ": left behind")
                    self.assertEqual(self.read("out.gpl"), new, point)
                    if linked:
                        self.assertEqual(self.read("other.gpl"), new, point)
                self.assertGreater(kills, 10)


if __name__ == "__main__":
    sys.exit(hostile.main())
