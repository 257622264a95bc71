"""Saving in the real window, run as an unprivileged user: in place where the
directory refuses a new file or the file has other names, refusals that leave
FIFOs and devices alone, a full disk on both save paths, and the rescue file
a failed save keeps the palette in."""
import os
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import WindowTestCase, palette_bytes, wait_for  # noqa: E402


def one_per_line(entries):
    """The same palette written another way: one number a line."""
    return b"".join(b"%d\r\n%d\r\n%d\r\n" % e for e in entries)


GREYS = [(i // 4, i // 4, i // 4) for i in range(256)]


class FilesWindowTest(WindowTestCase):
    def save_and_wait(self, run, name, expected):
        # The text colour is the loaded palette's entry 15: watch the file.
        run.keys("F5")
        wait_for(lambda: run.file(name) == expected, what="the save")
        run.keys("space")

    def load_and_show(self, run, name):
        self.load_palette(run, name)
        run.wait_colour(4, 4 + 8 * 15, harness.rgb(GREYS[240]))

    def test_a_writable_file_in_a_read_only_directory_is_saved_in_place(self):
        def prepare(work):
            os.chmod(os.path.join(work, "mine.pal"), 0o640)
            os.chmod(work, 0o555)

        run = self.start({"mine.pal": one_per_line(GREYS)}, prepare=prepare)
        before = os.stat(os.path.join(run.work, "mine.pal"))
        self.load_and_show(run, "mine.pal")
        self.save_and_wait(run, "mine.pal", palette_bytes(GREYS))
        after = os.stat(os.path.join(run.work, "mine.pal"))
        self.assertEqual(after.st_ino, before.st_ino)
        self.assertEqual(stat.S_IMODE(after.st_mode), 0o640)
        self.assertEqual(sorted(os.listdir(run.work)), ["mine.pal"])
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_a_hard_linked_palette_shows_the_save_through_its_other_name(self):
        def prepare(work):
            os.link(os.path.join(work, "a.pal"), os.path.join(work, "b.pal"))

        run = self.start({"a.pal": one_per_line(GREYS)}, prepare=prepare)
        self.load_and_show(run, "a.pal")
        self.save_and_wait(run, "b.pal", palette_bytes(GREYS))
        self.assertEqual(os.stat(os.path.join(run.work, "a.pal")).st_nlink, 2)
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_a_fifo_or_a_device_as_the_target_is_refused_and_left_alone(self):
        def prepare(work):
            os.mkfifo(os.path.join(work, "fifo.pal"))
            os.symlink("/dev/null", os.path.join(work, "null.pal"))

        for name in ("fifo", "null"):
            with self.subTest(name):
                run = self.start(prepare=prepare)
                self.new_palette(run, name)
                run.keys("F5")
                self.answer_error(run, 75)
                self.assertIn("dacpal: %s.pal: Path/File access error (75)" % name, run.errors())
                self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(run.work, "fifo.pal")).st_mode))
                self.assertTrue(stat.S_ISLNK(os.lstat(os.path.join(run.work, "null.pal")).st_mode))
                self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
                self.assertEqual(sorted(os.listdir(run.work)), sorted(["fifo.pal", "null.pal", name + ".rescue.pal"]))

    def test_loading_a_fifo_or_dev_zero_never_hangs(self):
        def prepare(work):
            os.mkfifo(os.path.join(work, "fifo.pal"))
            os.symlink("/dev/zero", os.path.join(work, "zero.pal"))

        for name in ("fifo.pal", "zero.pal"):
            with self.subTest(name):
                run = self.start(prepare=prepare)
                self.load_palette(run, name)
                self.answer_error(run, 75)

    def test_a_full_disk_refuses_both_saves_and_keeps_the_old_files(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        mounted = []

        def prepare(work):
            result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,uid=65534,gid=65534,mode=0755",
                                     "tmpfs", work], capture_output=True)
            if result.returncode != 0:
                return
            mounted.append(work)
            with open(os.path.join(work, "keep.pal"), "wb") as f:
                f.write(b"0,0,0\r\n")
            open(os.path.join(work, "linked.pal"), "wb").close()
            os.link(os.path.join(work, "linked.pal"), os.path.join(work, "other.pal"))
            for n in ("keep.pal", "linked.pal"):
                os.chown(os.path.join(work, n), 65534, 65534)
            with open(os.path.join(work, "filler"), "wb", buffering=0) as f:
                try:
                    while True:
                        f.write(b"x" * 512)
                        f.flush()
                except OSError:
                    pass

        try:
            for name in ("keep", "new", "linked"):  # atomic over a file, atomic new, in place
                with self.subTest(name):
                    run = self.start(prepare=prepare)
                    if run.work not in mounted:
                        self.skipTest("this machine does not allow mounting a tmpfs")
                    self.new_palette(run, name)
                    run.keys("F5")
                    self.answer_error(run, 61)
                    self.assertIn("dacpal: %s.pal: Disk full (61)" % name, run.errors())
                    self.assertEqual(sorted(os.listdir(run.work)), ["filler", "keep.pal", "linked.pal", "other.pal"])
                    self.assertEqual(run.file("keep.pal"), b"0,0,0\r\n")
                    self.assertEqual(run.file("linked.pal"), b"")
                    kept = os.path.join(run.home, ".local", "state", "dacpal", name + ".rescue.pal")
                    self.assertIn("dacpal: %s.pal: the palette is kept in %s\n" % (name, kept), run.errors())
        finally:
            for work in mounted:
                subprocess.run(["umount", "-l", work])

    def test_a_failed_save_keeps_the_palette_beside_the_file_or_in_the_state_directory(self):
        def read_only(work):
            os.chmod(os.path.join(work, "mine.pal"), 0o444)

        def read_only_here_too(work):
            read_only(work)
            os.chmod(work, 0o555)

        for label, prepare, place in (("beside", read_only, lambda run: run.work),
                                      ("state directory", read_only_here_too,
                                       lambda run: os.path.join(run.home, ".local", "state", "dacpal"))):
            with self.subTest(label):
                run = self.start({"mine.pal": one_per_line(GREYS)}, prepare=prepare)
                self.load_and_show(run, "mine.pal")
                kept = os.path.join(place(run), "mine.rescue.pal")
                run.keys("F5")
                self.answer_error(run, 75)
                self.assertIn("dacpal: mine.pal: the palette is kept in %s\n"
                              "dacpal: mine.pal: Path/File access error (75); a read-only file\n" % kept, run.errors())
                with open(kept, "rb") as f:
                    self.assertEqual(f.read(), palette_bytes(GREYS))  # what the save would have written
                self.assertEqual(run.file("mine.pal"), one_per_line(GREYS))
                expected = ["mine.pal", "mine.rescue.pal"] if label == "beside" else ["mine.pal"]
                self.assertEqual(sorted(os.listdir(run.work)), expected)

    def test_a_text_palette_another_program_changed_is_not_written_over(self):
        grey = [(i % 64 * 255 + 31) // 63 for i in range(256)]  # 6-bit greys, as GIMP would widen them
        gpl = b"GIMP Palette\nName: mine\nColumns: 16\n#\n" + b"".join(
            b"%d %d %d\tGrey %d\n" % (v, v, v, i) for i, v in enumerate(grey))
        appended = b"1 2 3\tAdded elsewhere\n"
        run = self.start({"g.gpl": gpl}, args=["g.gpl"])
        run.wait_colour(4 + 8 * 1, 4, harness.rgb((1, 1, 1)))  # the editor on the file's entries
        run.keys("Return", "period", "Return")                # entry 0: red 0 -> 5
        run.wait_colour(4, 4, harness.rgb((5, 0, 0)))
        with open(os.path.join(run.work, "g.gpl"), "ab") as f:  # another program, meanwhile
            f.write(appended)
        run.keys("F5")
        self.answer_error(run, 75)
        self.assertIn("dacpal: g.gpl changed since it was opened; the palette is kept in g.rescue.pal\n"
                      "dacpal: g.gpl: Path/File access error (75); changed since it was opened; "
                      "it is not written over\n", run.errors())
        self.assertEqual(run.file("g.gpl"), gpl + appended)
        # The rescue is what F5 would have written: the file as read, entry 0 edited.
        self.assertEqual(run.file("g.rescue.pal"), gpl.replace(b"\n0 0 0\tGrey 0\n", b"\n20 0 0\tGrey 0\n", 1))
        self.assertEqual(sorted(os.listdir(run.work)), ["g.gpl", "g.rescue.pal"])


if __name__ == "__main__":
    sys.exit(harness.main())
