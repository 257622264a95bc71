"""The documents agree with the programs: every option --help lists is in the man page and the README, and
no document lists an option the program does not have.

Run as test_documents.py PATH/TO/dacpal-convert [PATH/TO/dacpal].
"""
import os
import re
import subprocess
import sys
import unittest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PROGRAMS = sys.argv[1:3]
OPTION = re.compile(r"--[a-z][a-z-]*[a-z]")


def read(path):
    with open(os.path.join(SOURCE, path)) as f:
        return f.read()


def help_options(binary):
    done = subprocess.run([binary, "--help"], capture_output=True, text=True, timeout=30, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stderr
    return set(OPTION.findall(done.stdout))


def man_options(page):
    return set(OPTION.findall(read(page).replace("\\-", "-")))


def readme_block(first_line):
    """The indented example block of the README that starts with this line."""
    lines = read("README.md").split("\n")
    start = lines.index(first_line)
    block = []
    for line in lines[start:]:
        if not line.startswith("    "):
            break
        block.append(line)
    return "\n".join(block)


class DocumentsTest(unittest.TestCase):
    def program(self, name):
        binary = next((p for p in PROGRAMS if os.path.basename(p) == name), None)
        if binary is None:
            self.skipTest(name + " is not built")
        return binary

    def test_the_editors_options(self):
        options = help_options(self.program("dacpal"))
        self.assertIn("--picture", options)
        self.assertEqual(man_options("docs/dacpal.1.in"), options, "dacpal.1")
        self.assertEqual(set(OPTION.findall(readme_block("    dacpal              # the title screen and its menu"))),
                         options, "the README's synopsis")

    def test_the_converters_options(self):
        options = help_options(self.program("dacpal-convert"))
        self.assertIn("--remap", options)
        self.assertEqual(man_options("docs/dacpal-convert.1.in"), options, "dacpal-convert.1")
        readme = read("README.md")
        self.assertEqual({o for o in options if not re.search(re.escape(o) + r"(?![a-z-])", readme)}, set(),
                         "options the README never shows")

    def test_every_format_the_converter_names_has_its_entry_in_the_man_page(self):
        done = subprocess.run([self.program("dacpal-convert"), "--help"], capture_output=True, text=True, timeout=30,
                              stdin=subprocess.DEVNULL)
        listed = done.stdout[done.stdout.index("Formats:"):done.stdout.index("Into the input's own format")]
        listed = re.sub(r"\([^)]*\)", "", listed).replace("Formats:", "").replace("for input only", ",")
        names = {name.strip() for name in re.split(r"[,;.]", listed) if name.strip()}
        self.assertTrue({"dacpal", "soc", "tga", "lookup-dat"} <= names, names)
        # The help names every format the program reads, as its own error lists them.
        refused = subprocess.run([self.program("dacpal-convert"), "--from", "none-such", "a", "b"], capture_output=True,
                                 text=True, timeout=30, stdin=subprocess.DEVNULL)
        known = re.search(r"unknown format 'none-such' \(([^)]*)\)", refused.stderr)
        self.assertIsNotNone(known, refused.stderr)
        self.assertEqual(names, set(known.group(1).split(", ")), "the help's list of formats")
        page = read("docs/dacpal-convert.1.in").replace("\\-", "-")
        formats = page[page.index(".SH FORMATS"):]
        entries = set(re.findall(r"^\.BR? (.*)$", formats, re.M))
        words = set(w for entry in entries for w in re.findall(r"[a-z][a-z0-9-]*", entry))
        self.assertEqual({n for n in names if n not in words}, set(), "formats the man page has no entry for")

    def test_the_desktop_entry_opens_every_type_of_the_mime_package(self):
        package = set(re.findall(r'<mime-type type="([^"]+)"', read("data/dacpal-mime.xml")))
        self.assertIn("application/x-libreoffice-color-table", package)
        line = next(l for l in read("data/dacpal.desktop").split("\n") if l.startswith("MimeType="))
        opened = set(t for t in line[len("MimeType="):].split(";") if t)
        self.assertEqual(package - opened, set(), "types of the MIME package the desktop entry does not open")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
