"""File names with control characters in the messages of both programs.

A name holding a newline could break an error line in two and fake a second
message; an ESC could drive the terminal.  Every message must show such a
name escaped (\\n, \\t, \\xNN) on the one line it belongs to, and nothing the
terminal would obey may reach standard error.  Each command of
dacpal-convert that names a file in its message is run with each name; the
editor's own command line errors need no window (its fatal errors with such
names are in tests/e2e/test_names_window.py and tests/message_line_test.cpp).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402

# The names, and how a message shows them.
NAMES = [
    ("newline", "new\nline", "new\\nline"),
    ("tab", "tab\there", "tab\\there"),
    ("ESC", "esc\x1b[31mape", "esc\\x1B[31mape"),
    ("DEL", "del\x7f", "del\\x7F"),
    ("a faked second message", "x\ndacpal-convert: y.pal: fine", "x\\ndacpal-convert: y.pal: fine"),
]

GOOD = "".join("%d,%d,%d\r\n" % (i % 64, i // 4, 63 - i % 64) for i in range(256)).encode()

# Each case: what it does, the arguments with {name} for the file (made by
# `make` in the directory first, or not at all), the exit status, and the
# message with {shown} for the escaped name.
CASES = [
    ("a missing input", lambda n: None, ["{name}.pal", "out.gpl"], 1,
     "dacpal-convert: {shown}.pal: No such file or directory\n"),
    ("a text that is no palette", lambda n: ("{name}.pal", b"hello\n"), ["{name}.pal", "out.gpl"], 1,
     "dacpal-convert: {shown}.pal: not a palette file of any known format (text with words where numbers stand)\n"),
    ("a classic file cut short", lambda n: ("{name}.pal", b"1,2,3\r\n"), ["{name}.pal", "out.gpl"], 1,
     "dacpal-convert: {shown}.pal: not a palette file of any known format; as a dacpal text palette, line 2: "
     "Input past end of file (after 3 of 768 numbers)\n"),
    ("an output of no known kind", lambda n: ("good.pal", GOOD), ["good.pal", "{name}.xyz"], 2,
     "dacpal-convert: cannot tell the output format from the name '{shown}.xyz'; give --to\n"
     "Try 'dacpal-convert --help'.\n"),
    ("an output in a missing directory", lambda n: ("good.pal", GOOD), ["good.pal", "{name}/out.gpl"], 1, None),
    ("--info of a missing file", lambda n: None, ["--info", "{name}.pal"], 1,
     "dacpal-convert: {shown}.pal: No such file or directory\n"),
]


def control_characters(text):
    return [c for c in text if (ord(c) < 0x20 and c != "\n") or ord(c) == 0x7F]


class NamesInMessages(hostile.HostileCase):
    def test_the_converter_shows_each_name_escaped_on_its_line(self):
        for what, make, args, status, message in CASES:
            for kind, name, shown in NAMES:
                with self.subTest(case=what, name=kind):
                    made = make(name)
                    if made:
                        self.write(made[0].format(name=name), made[1])
                    before = self.snapshot()
                    ran = self.convert(*[a.format(name=name) for a in args])
                    self.assertRefused(ran, status)
                    self.assertEqual(control_characters(ran.stderr), [], repr(ran.stderr))
                    if message is not None:
                        self.assertEqual(ran.stderr, message.format(shown=shown))
                    else:
                        # Its message is the saver's: one line, naming the output.
                        self.assertEqual(ran.stderr.count("\n"), 1, repr(ran.stderr))
                        self.assertIn(shown + "/out.gpl", ran.stderr)
                    self.assertEqual(self.snapshot(), before)  # nothing written
                    for entry in os.listdir(self.dir):
                        os.unlink(self.path(entry))

    def test_info_names_each_file_escaped_on_its_line(self):
        for kind, name, shown in NAMES:
            with self.subTest(name=kind):
                self.write(name + ".pal", GOOD)
                ran = self.convert("--info", name + ".pal")
                self.assertEqual(ran.status, 0, ran.stderr)
                self.assertEqual(control_characters(ran.stdout), [], repr(ran.stdout))
                self.assertTrue(ran.stdout.startswith(shown + ".pal: dacpal"), repr(ran.stdout))
                os.unlink(self.path(name + ".pal"))

    def test_the_editor_shows_command_line_values_escaped(self):
        if hostile.EDITOR is None:
            self.skipTest("no editor in this build")
        for kind, name, shown in NAMES:
            with self.subTest(name=kind):
                ran = self.run_program(hostile.EDITOR, "--index", name, "x.pal")
                self.assertEqual(ran.status, 2, ran.stderr)
                first = ran.stderr.split("\n")[0]
                self.assertEqual(first, "dacpal: --index takes a palette number, 0 or more, not '%s'" % shown)
                self.assertEqual(control_characters(ran.stderr), [], repr(ran.stderr))
                self.assertTrue(ran.stderr.split("\n", 1)[1].startswith("Usage: dacpal"), ran.stderr)


if __name__ == "__main__":
    sys.exit(hostile.main())
