"""Outputs that name an input: every command of dacpal-convert, every input it
reads, every way of naming that input again as OUTPUT.

Each refusal must exit 1, name both the output and the input, and leave the
directory byte for byte as it was (links still links).  A fresh name for
OUTPUT is the control row: the same command writes it and exits 0, so a
refusal is the rule's and not the command's.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402

# The colours of entry i: far from any rule's 8-bit values, so nothing
# about the palette is special.
PALETTE = [((i * 5) % 256, (i * 11 + 7) % 256, (255 - i) % 256) for i in range(256)]


def gimp_palette():
    lines = ["GIMP Palette", "Name: hostile", "Columns: 16", "#"]
    lines += ["%3d %3d %3d\tc%d" % (r, g, b, i) for i, (r, g, b) in enumerate(PALETTE)]
    return ("\n".join(lines) + "\n").encode()


def bmp_picture(width=5, height=3):
    """An 8-bit uncompressed BMP, bottom-up, its rows padded to 4 bytes."""
    stride = (width + 3) & ~3
    pixels = b"".join(bytes((x * 7 + y * 13) % 256 for x in range(width)) + b"\0" * (stride - width)
                      for y in range(height))
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    return header + info + colours + pixels


# Each command: its arguments with {input names} to fill, the inputs it
# reads (position name, file, role in the message), and OUTPUT's extension.
# The palette is a GIMP palette for a conversion and a table, an indexed PNG
# palette elsewhere so OUTPUT may have a picture's extension and still be it.
COMMANDS = [
    ("conversion", ["{input}", "{output}"], [("input", "pal.gpl", "input")], ".gpl"),
    ("conversion into PNG", ["{input}", "{output}"], [("input", "pal.png", "input")], ".png"),
    ("--make colormap", ["--make", "colormap", "{palette}", "{output}"], [("palette", "pal.gpl", "palette")], ".gpl"),
    ("--make tranmap", ["--make", "tranmap", "{palette}", "{output}"], [("palette", "pal.png", "palette")], ".png"),
    ("--make fog, perceptual", ["--light", "linear", "--match", "oklab", "--make", "build-shades:8:toward=FF0000",
                                "{palette}", "{output}"], [("palette", "pal.gpl", "palette")], ".gpl"),
    ("--apply", ["--apply", "{palette}", "{picture}", "{output}"],
     [("palette", "pal.png", "palette"), ("picture", "art.bmp", "picture")], None),
    ("--remap", ["--remap", "{palette}", "{picture}", "{output}"],
     [("palette", "pal.png", "palette"), ("picture", "art.bmp", "picture")], None),
    ("--in-place --apply", ["--in-place", "--apply", "{palette}", "{picture}", "{output}"],
     [("palette", "pal.png", "palette")], None),
    ("--in-place --remap", ["--in-place", "--remap", "{palette}", "{picture}", "{output}"],
     [("palette", "pal.png", "palette")], None),
]

# How OUTPUT names the input again (it is given as `input`): the same
# path, ./path, a symbolic link, a hard link, and a path through a
# directory and back; the last, the input named through a link instead.
SPELLINGS = [
    ("same path", lambda name, ext: (name, name)),
    ("./path", lambda name, ext: (name, "./" + name)),
    ("symbolic link", lambda name, ext: (name, "soft" + ext)),
    ("hard link", lambda name, ext: (name, "hard" + ext)),
    ("dir/..", lambda name, ext: (name, "sub/../" + name)),
    ("input through a link", lambda name, ext: ("soft" + ext, name)),
]


class OutputsNeverNameAnInput(hostile.HostileCase):
    def prepare(self, case_dir, target):
        """The inputs, and every other name of `target` the spellings use."""
        os.makedirs(os.path.join(case_dir, "sub"))
        with open(os.path.join(case_dir, "pal.gpl"), "wb") as f:
            f.write(gimp_palette())
        with open(os.path.join(case_dir, "art.bmp"), "wb") as f:
            f.write(bmp_picture())
        ran = self.run_program(hostile.CONVERT, os.path.join(case_dir, "pal.gpl"), os.path.join(case_dir, "pal.png"))
        self.assertEqual(ran.status, 0, ran.stderr)
        ext = os.path.splitext(target)[1]
        os.symlink(target, os.path.join(case_dir, "soft" + ext))
        os.link(os.path.join(case_dir, target), os.path.join(case_dir, "hard" + ext))

    def run_in(self, case_dir, template, names):
        args = [a.format(**names) for a in template]
        began = self.dir
        self.dir = case_dir
        try:
            return self.convert(*args)
        finally:
            self.dir = began

    def in_case_dir(self, label):
        case_dir = os.path.join(self.dir, label.replace(" ", "_").replace("/", "_").replace(".", "_"))
        os.makedirs(case_dir)
        return case_dir

    def snapshot_of(self, case_dir):
        began = self.dir
        self.dir = case_dir
        try:
            return self.snapshot()
        finally:
            self.dir = began

    def test_every_command_every_input_every_name(self):
        for command, template, inputs, output_ext in COMMANDS:
            for position, name, role in inputs:
                ext = output_ext or os.path.splitext(name)[1]
                for spelling, spell in SPELLINGS:
                    label = "%s %s %s" % (command, position, spelling)
                    with self.subTest(label):
                        case_dir = self.in_case_dir(label)
                        self.prepare(case_dir, name)
                        given, output = spell(name, ext)
                        names = {"input": "pal.gpl", "palette": "pal.png", "picture": "art.bmp"}
                        names[position] = given
                        names["output"] = output
                        before = self.snapshot_of(case_dir)
                        ran = self.run_in(case_dir, template, names)
                        self.assertRefused(ran, 1, "dacpal-convert: %s: the output is the %s '%s' itself;"
                                           % (output, role, given))
                        self.assertEqual(ran.stdout, "")
                        self.assertEqual(self.snapshot_of(case_dir), before, ran.stderr)

    def test_a_fresh_output_is_written_by_each_command(self):
        for command, template, inputs, output_ext in COMMANDS:
            with self.subTest(command):
                case_dir = self.in_case_dir(command)
                self.prepare(case_dir, "pal.png")
                ext = output_ext or ".bmp"
                names = {"input": inputs[0][1], "palette": "pal.png", "picture": "art.bmp", "output": "fresh" + ext}
                if "--make" in template:
                    names["palette"] = inputs[0][1]
                ran = self.run_in(case_dir, template, names)
                self.assertEqual(ran.status, 0, ran.stderr)
                self.assertTrue(os.path.getsize(os.path.join(case_dir, "fresh" + ext)) > 0)

    def test_in_place_replaces_only_the_picture(self):
        for command in ("--apply", "--remap"):
            for spelling, output in (("same path", "art.bmp"), ("./path", "./art.bmp"), ("symbolic link", "soft.bmp"),
                                     ("hard link", "hard.bmp")):
                with self.subTest("%s %s" % (command, spelling)):
                    case_dir = self.in_case_dir("in-place %s %s" % (command, spelling))
                    self.prepare(case_dir, "art.bmp")
                    with open(os.path.join(case_dir, "art.bmp"), "rb") as f:
                        old = f.read()
                    ran = self.run_in(case_dir, ["--in-place", command, "pal.png", "art.bmp", output], {})
                    self.assertEqual(ran.status, 0, ran.stderr)
                    with open(os.path.join(case_dir, "art.bmp"), "rb") as f:
                        self.assertNotEqual(f.read(), old)
                    self.assertTrue(os.path.islink(os.path.join(case_dir, "soft.bmp")))
                    self.assertEqual(os.stat(os.path.join(case_dir, "hard.bmp")).st_ino,
                                     os.stat(os.path.join(case_dir, "art.bmp")).st_ino)

    def test_the_reported_cases(self):
        """The three commands of the report, each over its palette, as typed."""
        case_dir = self.in_case_dir("reported")
        self.prepare(case_dir, "pal.png")
        with open(os.path.join(case_dir, "p.bmp"), "wb") as f:
            f.write(bmp_picture(7, 4))
        ran = self.run_in(case_dir, ["pal.gpl", "mk.pal"], {})
        self.assertEqual(ran.status, 0, ran.stderr)
        for args, output, given in ((["--remap", "pal.png", "p.bmp", "pal.png"], "pal.png", "pal.png"),
                                    (["--apply", "pal.png", "p.bmp", "pal.png"], "pal.png", "pal.png"),
                                    (["--make", "colormap", "mk.pal", "mk.pal"], "mk.pal", "mk.pal")):
            with self.subTest(" ".join(args)):
                before = self.snapshot_of(case_dir)
                ran = self.run_in(case_dir, args, {})
                self.assertRefused(ran, 1, "%s: the output is the palette '%s' itself" % (output, given))
                self.assertEqual(self.snapshot_of(case_dir), before)


if __name__ == "__main__":
    sys.exit(hostile.main())
