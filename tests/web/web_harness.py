"""The harness of the browser tests: build-web/ served on 127.0.0.1, Debian's
chromium driven through tests/web/driver.js (puppeteer-core), one fresh
browser profile a test, so each is a first visit.

A test reads the 320 x 200 canvas exactly as the program drew it (no scaling
in between), types keys by their names, drops files on the page and reads
what the page downloaded.  Every wait is bounded; only the processes and the
server this module started are stopped.

A test file imports this module and ends with web_harness.main(); it runs as
TEST_FILE.py PATH/TO/build-web.
"""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
# The window tests' independent facts: the default palette, the .pal bytes, the font.
from harness import ERROR_PROMPT, FATAL_PAUSE, FONT, PATIENCE, default_palette_text, palette_bytes, rgb, wait_for, widen  # noqa: E402,F401,E501
from xwd import decode_png  # noqa: E402,F401

SITE = None
WHITE = rgb((63, 63, 63))
# The build of the program the page runs: with DACPAL_WEB_WAIT=asyncify
# every page opens in a browser without JSPI, which the page gives the
# Asyncify build (web/dacpal.html).
WAIT = os.environ.get("DACPAL_WEB_WAIT", "jspi")
PROGRAM = {"jspi": "dacpal", "asyncify": "dacpal-asyncify"}[WAIT]


class Pixels:
    """A canvas read back: width x height RGB triples."""

    def __init__(self, answer):
        self.width, self.height = answer["width"], answer["height"]
        self.data = base64.b64decode(answer["rgb"])

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def cell_has_text(self, row, column, colour):
        """Whether the text cell (1-based, 40 x 25) shows pixels of this colour."""
        return any(self.at(8 * (column - 1) + i, 8 * (row - 1) + j) == colour for i in range(8) for j in range(8))

    def text_at(self, row, column, text):
        """Whether this text is drawn from the cell at row, column, in one colour on another."""
        ink, paper = set(), set()
        for n, ch in enumerate(text):
            glyph = FONT[ord(ch)]
            for j in range(8):
                for i in range(8):
                    colour = self.at(8 * (column - 1 + n) + i, 8 * (row - 1) + j)
                    (ink if glyph[j] & (0x80 >> i) else paper).add(colour)
                    if len(ink) > 1 or len(paper) > 1:
                        return False
        return ink != paper

    def text_row(self, text, column=1):
        return next((row for row in range(1, 26) if self.text_at(row, column, text)), None)

    def find_text(self, text):
        """Where this text is drawn (row, column), or None."""
        return next(((row, column) for row in range(1, 26) for column in range(1, 42 - len(text))
                     if self.text_at(row, column, text)), None)


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Site:
    """build-web/ on 127.0.0.1, on a port the system picks, and one browser."""

    def __init__(self, root):
        self.root = root
        handler = functools.partial(Quiet, directory=root)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.driver = subprocess.Popen(["node", os.path.join(HERE, "driver.js")], cwd=HERE, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        self.call("launch")

    def call(self, op, **fields):
        self.driver.stdin.write(json.dumps(dict(op=op, **fields)) + "\n")
        self.driver.stdin.flush()
        line = self.driver.stdout.readline()
        if not line:
            raise AssertionError("the browser driver ended (status %s)" % self.driver.wait())
        answer = json.loads(line)
        if not answer.pop("ok"):
            raise AssertionError("the browser driver failed on %s: %s" % (op, answer["error"]))
        return answer

    def close(self):
        try:
            self.call("close")
            self.driver.stdin.close()
            self.driver.wait(timeout=PATIENCE)
        except Exception:
            self.driver.kill()
            self.driver.wait()
        self.server.shutdown()
        self.server.server_close()


class WebRun:
    """One visit to a page of the site, with its own profile and download folder."""

    def __init__(self, site, page, counters=False, picker=False):
        self.site = site
        self.downloads = tempfile.mkdtemp(prefix="dacpal-web-")
        site.call("open", url=site.base + page, downloadDir=self.downloads, counters=counters, picker=picker,
                  withoutJspi=WAIT == "asyncify")

    def close(self):
        shutil.rmtree(self.downloads, ignore_errors=True)

    def keys(self, *names):
        self.site.call("keys", keys=list(names))

    def type(self, text):
        self.site.call("type", text=text)

    def eval(self, js):
        return self.site.call("eval", js=js).get("value")

    def screen(self):
        return Pixels(self.site.call("screen"))

    def picture(self):
        answer = self.site.call("picture")
        return Pixels(answer) if answer.get("width") else None

    def wait_frame(self):
        wait_for(lambda: (self.eval("window.dacpalTiming.firstFrame") or 0) > 0, what="the first frame")

    def wait_colour(self, x, y, colour, what=None):
        wait_for(lambda: self.screen().at(x, y) == colour, what=what or "%s at %d,%d" % (colour, x, y))

    def wait_text(self, row, column, text):
        wait_for(lambda: self.screen().text_at(row, column, text), what='"%s"' % text)

    def status(self):
        return self.eval("document.getElementById('status').textContent")

    def caption(self):
        return self.eval("document.getElementById('caption').textContent")

    def drop(self, files):
        self.site.call("drop", files=[{"name": n, "base64": base64.b64encode(b).decode()} for n, b in files.items()])

    def pick(self, button, files):
        """A button's file picker (the test's stand-in for it) answered with these files."""
        self.site.call("pick", button=button,
                       files=[{"name": n, "base64": base64.b64encode(b).decode()} for n, b in files.items()])

    def written_back(self):
        """What the page wrote through the picked files' handles: (name, bytes), in order."""
        return [(w["name"], base64.b64decode(w["bytes"])) for w in self.eval("window.testWritten")]

    def point_at(self, x, y, click=False, button="left"):
        self.site.call("pointAt", x=x, y=y, click=click, button=button)

    def downloaded(self, name, differs_from=None):
        """The bytes of a finished download of this name (waited for)."""
        path = os.path.join(self.downloads, name)

        def done():
            if not os.path.exists(path) or any(f.endswith(".crdownload") for f in os.listdir(self.downloads)):
                return None
            with open(path, "rb") as f:
                data = f.read()
            return data if differs_from is None or data != differs_from else None

        return wait_for(done, what="the download of " + name)

    def screenshot(self, name):
        docs = os.path.join(HERE, "..", "..", "docs")
        self.site.call("screenshot", file=os.path.abspath(os.path.join(docs, name)))


class WebTestCase(unittest.TestCase):
    def setUp(self):
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.close()
        errors = SITE.call("errors")["errors"]
        self.assertEqual(errors, [], "the page threw")

    def start(self, page="dacpal.html", counters=False, picker=False):
        run = WebRun(SITE, page, counters, picker)
        self.runs.append(run)
        run.wait_frame()
        return run

    def new_palette(self, run, name):
        run.keys("Enter")
        run.type(name)
        run.keys("Enter", "Space")
        run.wait_colour(0, 0, WHITE, "the editor's frame")

    def answer_error(self, run, status):
        """Ends an error with a key once its prompt shows and its pause is over, as a person would."""
        wait_for(lambda: run.screen().text_row(ERROR_PROMPT), what='"%s"' % ERROR_PROMPT)
        time.sleep(FATAL_PAUSE + 0.05)  # the pause began before the prompt showed: past it now
        run.keys("Space")
        expected = "dacpal ended" + (" with status %d." % status if status else ".")
        wait_for(lambda: expected in run.status(), what='"%s"' % expected)


def main():
    global SITE
    if len(sys.argv) < 2:
        print("usage: %s PATH/TO/build-web [TEST...]" % sys.argv[0])
        return 2
    root = os.path.abspath(sys.argv[1])
    SITE = Site(root)
    try:
        program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    finally:
        SITE.close()
    return 0 if program.result.wasSuccessful() else 1
