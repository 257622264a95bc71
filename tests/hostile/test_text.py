"""Text that is a classic palette and text that is not, through dacpal-convert.

A classic file with a few odd items among its numbers converts as the
classic reader reads it; other programs' text and prose are refused and
nothing is written; a classic file with LF-only line ends says that its
numbers joined, naming a line the file has.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402


def lines(first=0, end=b"\r\n"):
    return b"".join(b"%d,%d,%d" % (i % 64, i // 4, 63 - i % 64) + end for i in range(first, 256))


NOT_ANY = "not a palette file of any known format"

# What it is, the file, and either an entry and its line of the output's hex
# list (the classic reader's 6-bit values, rounded to 8 bits) or the message.
CASES = [
    ("12abc,,abc", b"12abc,,abc\r\n" + lines(1), (0, "%02x0000" % ((12 * 255 + 31) // 63)), None),
    ("a word among the numbers", lines(0).replace(b"5,1,58", b"red,1,58", 1), (5, "00%02x%02x" % (
        (1 * 255 + 31) // 63, (58 * 255 + 31) // 63)), None),
    ("hello", b"hello", None, NOT_ANY + " (text with words where numbers stand)"),
    ("a shopping list", b"Shopping list\nmilk 2\neggs 12\nbread\n", None,
     NOT_ANY + " (text with words where numbers stand)"),
    ("XML of another root than a colour table", b'<?xml version="1.0"?>\n<colours><colour/></colours>\n', None,
     NOT_ANY + " (XML)"),
    ("LF line ends", lines(0, b"\n"), None,
     NOT_ANY + "; as a dacpal text palette, line 256: Input past end of file (after 513 of 768 numbers); the "
     "lines end in LF alone, which joins the last number of each line to the first of the next: a dacpal "
     "palette's lines end in CR LF"),
]


class ClassicTextOrNot(hostile.HostileCase):
    def test_the_line_between_a_palette_and_other_text(self):
        for what, data, first, message in CASES:
            with self.subTest(what):
                for name in os.listdir(self.dir):
                    os.unlink(self.path(name))
                self.write("in.pal", data)
                ran = self.convert("in.pal", "out.hex")
                if message is None:
                    self.assertEqual(ran.status, 0, ran.stderr)
                    self.assertEqual(ran.stderr, "")
                    entry, line = first
                    self.assertEqual(self.read("out.hex").split(b"\n")[entry].decode(), line)
                else:
                    self.assertRefused(ran, 1)
                    self.assertEqual(ran.stderr, "dacpal-convert: in.pal: %s\n" % message)
                    self.assertEqual(sorted(os.listdir(self.dir)), ["in.pal"])
                self.assertEqual(self.read("in.pal"), data)


if __name__ == "__main__":
    sys.exit(hostile.main())
