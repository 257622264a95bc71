"""tools/make_title.py: it draws the shipped title picture, and a run that fails leaves the old one whole."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(SOURCE, "tools", "make_title.py")


def shipped():
    with open(os.path.join(SOURCE, "data", "title.lcd"), "rb") as f:
        return f.read()


class MakeTitleTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="make-title-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_it_draws_the_shipped_picture_to_a_file_and_to_standard_output(self):
        target = os.path.join(self.dir, "title.lcd")
        with open(target, "wb") as f:
            f.write(b"old")
        os.chmod(target, 0o640)
        subprocess.run([sys.executable, SCRIPT, target], check=True)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), shipped())
        self.assertEqual(os.stat(target).st_mode & 0o777, 0o640, "the file keeps its permissions")
        self.assertEqual(os.listdir(self.dir), ["title.lcd"], "no temporary file left")
        out = subprocess.run([sys.executable, SCRIPT], check=True, capture_output=True).stdout
        self.assertEqual(out, shipped())

    def test_a_run_that_cannot_draw_leaves_the_old_picture(self):
        # A copy of the script with no font beside it fails before it writes.
        os.makedirs(os.path.join(self.dir, "tools"))
        os.makedirs(os.path.join(self.dir, "display"))
        shutil.copy(SCRIPT, os.path.join(self.dir, "tools"))
        with open(os.path.join(self.dir, "display", "font_cp437.cpp"), "w") as f:
            f.write("// cut short\n")
        target = os.path.join(self.dir, "title.lcd")
        with open(target, "wb") as f:
            f.write(b"old")
        done = subprocess.run([sys.executable, os.path.join(self.dir, "tools", "make_title.py"), target],
                              capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("font_cp437.cpp", done.stderr)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"old")
        self.assertEqual(sorted(os.listdir(self.dir)), ["display", "title.lcd", "tools"])


if __name__ == "__main__":
    unittest.main()
