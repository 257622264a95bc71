#!/usr/bin/env python3
"""Other programs' palettes in the real window: through the Load dialog and
as `dacpal FILE`, shown in their colours and written back by F5 in their own
format.

Usage: test_formats_window.py PATH/TO/dacpal PATH/TO/title.lcd
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WHITE, WindowTestCase, palette_bytes, rgb, wait_for  # noqa: E402
import harness  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")


def fixture(name, folder="formats"):
    with open(os.path.join(FIXTURES, folder, name), "rb") as f:
        return f.read()


def swatch(entry):
    """The centre pixel of an entry's swatch."""
    return 4 + 8 * (entry % 16), 4 + 8 * (entry // 16)


def jasc_entries(data):
    lines = data.decode().split("\r\n")
    assert lines[0] == "JASC-PAL" and lines[1] == "0100", lines[:2]
    return [tuple(int(v) for v in line.split()[:3]) for line in lines[3:3 + int(lines[2])]]


class FormatsWindowTest(WindowTestCase):
    def save(self, run):
        run.keys("F5")
        wait_for(lambda: run.cell_has_text(run.screen(), 21, 6, WHITE), what="the save message")
        run.keys("space")
        wait_for(lambda: not run.cell_has_text(run.screen(), 21, 6, WHITE), what="the message to go")

    def test_jasc_file_through_the_dialog_and_back(self):
        psp = fixture("psp.pal")
        run = self.start({"psp.pal": psp})
        self.load_palette(run, "psp.pal")
        entries = jasc_entries(psp)  # 8-bit values, four times the 6-bit ones
        for entry in (1, 14, 200, 255):
            run.wait_colour(*swatch(entry), rgb(tuple(v // 4 for v in entries[entry])))
        # Entry 1 (0, 0, 168) loses 5 of its blue in the colour editor.
        run.keys("Right", "Return", "Down", "Down", "comma", "Return")
        run.wait_colour(*swatch(1), rgb((0, 0, 37)))
        self.save(run)
        written = run.file("psp.pal")
        expected = list(entries)
        expected[1] = (0, 0, 148)
        self.assertEqual(jasc_entries(written), expected)
        self.assertEqual(written.replace(b"0 0 148\r\n", b"0 0 168\r\n", 1), psp)
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_gimp_palette_on_the_command_line(self):
        gpl = fixture("gimp.gpl")
        run = self.start({"ocean.night.gpl": gpl}, args=["ocean.night.gpl"])
        # The editor at once, no start screen (its frame is entry 15, black here).
        run.wait_colour(*swatch(1), rgb((63, 63, 63)))
        run.wait_colour(*swatch(2), rgb((21, 42, 11)))   # 85 170 45, the nearest 6-bit values
        run.wait_colour(*swatch(6), rgb((0, 0, 0)))      # past the file's six colours: black
        run.keys("Return", "period", "Return")           # entry 0: red 0 -> 5
        run.wait_colour(*swatch(0), rgb((5, 0, 0)))
        # Entry 15, the text colour, is black in this palette: the message is
        # there but unseen, so wait for the file instead.
        run.keys("F5")
        wait_for(lambda: run.file("ocean.night.gpl") != gpl, what="the save")
        run.keys("space")
        written = run.file("ocean.night.gpl").decode()
        # The file as it came, its six colours, header and comments, with
        # entry 0's line alone changed.
        self.assertEqual(written, gpl.decode().replace("  0   0   0\tBlack", " 20   0   0\tBlack", 1))
        lines = [line for line in written.split("\n") if line and line[0] in " 0123456789"]
        self.assertEqual(len(lines), 6)
        self.assertEqual(lines[0].split()[:4], ["20", "0", "0", "Black"])
        self.assertEqual(lines[2].split("\t")[1], "Leaf green")
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_a_pictures_palette_never_replaces_the_file_shipped_beside_it(self):
        # DOS games ship TITLE.PAL beside the picture; F5 must leave it alone.
        pcx = fixture("six.pcx")
        shipped = bytes(range(64)) * 12
        run = self.start({"title.pcx": pcx, "TITLE.PAL": shipped}, args=["title.pcx"])
        run.wait_colour(*swatch(1), rgb((32, 16, 1)))
        run.keys("Return", "period", "Return")  # entry 0: red 0 -> 5
        run.wait_colour(*swatch(0), rgb((5, 0, 0)))
        # Entry 15, the text colour, is black in this palette: wait for the file.
        run.keys("F5")
        wait_for(lambda: os.path.exists(os.path.join(run.work, "title-1.pal")), what="the save")
        run.keys("space")
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(run.file("TITLE.PAL"), shipped)
        self.assertEqual(run.file("title.pcx"), pcx)
        written = run.file("title-1.pal").decode()
        self.assertEqual(written.split("\r\n")[0], "5,0,0")
        self.assertEqual(written.count("\r\n"), 256)
        self.assertIn("dacpal: title.pcx: title.pal is another file: the palette is saved as title-1.pal\n",
                      run.errors())

    def test_a_file_that_cannot_be_loaded_gives_its_error(self):
        run = self.start(args=["nosuch.gpl"])
        self.answer_error(run, 53)
        self.assertIn("dacpal: nosuch.gpl: File not found (53)", run.errors())

    def test_another_programs_text_is_refused_and_left_alone(self):
        # XML that is no colour table is words and tags to the classic
        # reader: it must not open, nor be touched.
        svg = b'<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg"><rect fill="#ff0000"/></svg>\n'
        run = self.start({"swatch.svg": svg}, args=["swatch.svg"])
        self.answer_error(run, 13)
        self.assertIn("dacpal: swatch.svg: Type mismatch (13); not a palette file of any known format (XML)\n",
                      run.errors())
        self.assertEqual(run.file("swatch.svg"), svg)

    def test_a_libreoffice_colour_table_opens_and_f5_writes_it_back_byte_for_byte(self):
        soc = fixture("libreoffice-html.soc", "programs")
        colours = re.findall(rb'draw:color="#([0-9a-fA-F]{6})"', soc)
        def shown(entry):  # the nearest 6-bit colour, as the window shows it
            return rgb(tuple((v * 63 + 127) // 255 for v in bytes.fromhex(colours[entry].decode())))
        run = self.start({"html.soc": soc}, args=["html.soc"])
        for entry in (0, 1, 138):  # white, snow and the last, rebecca purple
            run.wait_colour(*swatch(entry), shown(entry))
        # The message is in entry 15's colour, whatever this palette has there.
        run.keys("F5")
        wait_for(lambda: run.cell_has_text(run.screen(), 21, 6, shown(15)), what="the save message")
        run.keys("space")
        wait_for(lambda: not run.cell_has_text(run.screen(), 21, 6, shown(15)), what="the message to go")
        self.assertEqual(run.file("html.soc"), soc)
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_a_jasc_file_with_a_byte_order_mark_is_written_back_byte_for_byte(self):
        bom = b"\xef\xbb\xbf" + fixture("psp.pal")
        run = self.start({"bom.pal": bom}, args=["bom.pal"])
        entries = jasc_entries(fixture("psp.pal"))
        for entry in (1, 14, 200, 255):  # as JASC, not shifted by one as a classic reading was
            run.wait_colour(*swatch(entry), rgb(tuple(v // 4 for v in entries[entry])))
        self.save(run)
        self.assertEqual(run.file("bom.pal"), bom)
        run.keys("Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_help_and_version_need_no_window(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        binary = os.path.abspath(harness.BINARY)
        for flag, text in (("--help", "Usage: dacpal [--index N] [FILE]"), ("--version", "dacpal " + os.environ["DACPAL_VERSION"] + "\n")):
            done = subprocess.run([binary, flag], env=env, capture_output=True, text=True, timeout=10)
            self.assertEqual(done.returncode, 0, flag)
            self.assertIn(text, done.stdout)
        done = subprocess.run([binary, "--frobnicate"], env=env, capture_output=True, text=True, timeout=10)
        self.assertEqual(done.returncode, 2)
        self.assertIn("Usage: dacpal [--index N] [FILE]", done.stderr)

    def test_cycles_without_a_picture_are_bad_usage(self):
        # A palette as FILE is no picture to cycle: the usage error comes once the file is read.
        run_env = dict(os.environ, DISPLAY=harness.DISPLAY, SDL_AUDIODRIVER="dummy")
        binary = os.path.abspath(harness.BINARY)
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "game.pal"), "wb") as f:
                f.write(palette_bytes([(i % 64, 0, 0) for i in range(256)]))
            for args, message in ((["--cycle", "1-2@5"], "dacpal: --cycle goes with a picture"),
                                  (["--cycle-blend"], "dacpal: --cycle-blend goes with a picture"),
                                  (["--cycle", "1-2@5", "game.pal"],
                                   "dacpal: game.pal is no picture: --cycle and --cycle-blend go with one")):
                with self.subTest(args=args):
                    done = subprocess.run([binary] + args, env=run_env, cwd=work, capture_output=True, text=True,
                                          timeout=harness.PATIENCE, stdin=subprocess.DEVNULL)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertTrue(done.stderr.startswith(message), done.stderr)
                    self.assertTrue(done.stderr.endswith("Try 'dacpal --help'.\n"), done.stderr)


if __name__ == "__main__":
    sys.exit(harness.main())
