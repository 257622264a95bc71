"""The editor's error line in the real window: a file name with control
characters is shown escaped on its one line, and the file is left alone."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import WindowTestCase  # noqa: E402


def control_characters(text):
    return [c for c in text if (ord(c) < 0x20 and c != "\n") or ord(c) == 0x7F]


class ErrorLines(WindowTestCase):
    def test_a_name_with_control_characters_is_shown_escaped(self):
        name = "new\nline\ttab\x1b[31mesc\x7fdel.gpl"
        shown = "new\\nline\\ttab\\x1B[31mesc\\x7Fdel.gpl"
        damaged = b"GIMP Palette\n1 2\n"
        run = self.start({name: damaged}, args=[name])
        self.answer_error(run, 13)
        errors = run.errors()
        self.assertEqual(control_characters(errors), [], repr(errors))
        self.assertEqual(errors.count("\n"), 1, repr(errors))
        self.assertTrue(errors.startswith("dacpal: %s: Type mismatch (13); GIMP palette, line 2: " % shown),
                        repr(errors))
        self.assertEqual(run.file(name), damaged)


if __name__ == "__main__":
    sys.exit(harness.main())
