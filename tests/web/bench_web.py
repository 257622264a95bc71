#!/usr/bin/env python3
"""make web-bench: dacpal's page against the web floor (build-web/floor.html,
one 320 x 200 frame put on a canvas, and again for each key), in the same
headless Chromium, visit by visit in turn, each a first visit.

  first frame: from navigation to the browser's first paint after the
               title screen (the floor: its frame) went to the canvas
  key:         from a key's event to the first paint after the canvas
               changed for it

Prints the median of each, the spread, and the median of the pair-by-pair
ratios dacpal / floor.  Usage: bench_web.py PATH/TO/build-web [VISITS]
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_harness  # noqa: E402
from web_harness import Site, WebRun, wait_for  # noqa: E402

KEYS_A_VISIT = 10


def visit(site, page, keys):
    run = WebRun(site, page)
    try:
        run.wait_frame()
        first = run.eval("window.dacpalTiming.firstFrame")
        for i in range(KEYS_A_VISIT):
            run.keys(keys[i % len(keys)])
            wait_for(lambda: len(run.eval("window.dacpalTiming.keyToFrame")) > i, what="the key's frame")
        return first, statistics.median(run.eval("window.dacpalTiming.keyToFrame"))
    finally:
        run.close()


def describe(name, values):
    return "%-22s median %7.2f ms   min %7.2f   max %7.2f" % (name, statistics.median(values), min(values), max(values))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    visits = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    site = Site(os.path.abspath(sys.argv[1]))
    web_harness.SITE = site
    try:
        visit(site, "floor.html", ["a"])  # a warm-up of each, not counted
        visit(site, "dacpal.html", ["ArrowDown", "ArrowUp"])
        rows = {"dacpal": [], "floor": []}
        for _ in range(visits):
            rows["dacpal"].append(visit(site, "dacpal.html", ["ArrowDown", "ArrowUp"]))  # the title's marker moves
            rows["floor"].append(visit(site, "floor.html", ["a"]))
    finally:
        site.close()
    print("%d visits of each page, in turn; %d keys a visit" % (visits, KEYS_A_VISIT))
    for what, i in (("first frame", 0), ("key to frame", 1)):
        a = [r[i] for r in rows["dacpal"]]
        b = [r[i] for r in rows["floor"]]
        print(describe("dacpal " + what, a))
        print(describe("floor " + what, b))
        ratios = [x / y for x, y in zip(a, b)]
        print("%-22s median %7.2fx  min %7.2fx  max %7.2fx" % ("ratio " + what, statistics.median(ratios), min(ratios),
                                                              max(ratios)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
