#!/usr/bin/env python3
"""make web-bench: dacpal's page against the web floor (build-web/floor.html,
one 320 x 200 frame put on a canvas, and again for each key), in the same
headless Chromium, visit by visit in turn, each a first visit.  The page
runs the JSPI build, as Chromium has it; the Asyncify build that browsers
without JSPI get (dacpal.html?wait=asyncify) is timed beside them.

  first frame: from navigation to the browser's first paint after the
               title screen (the floor: its frame) went to the canvas
  first drawn: from navigation to the title screen (the floor's frame)
               going to the canvas: the paint waits for the display's next
               refresh after it, up to 16.7 ms that neither page controls
  key:         from a key's event to the first paint after the canvas
               changed for it

Prints the median of each, the spread, and the median of the pair-by-pair
ratios dacpal / floor.  Then where dacpal's first frame goes, from the marks
web/host.js puts on the page's timeline: navigation to the program's script
starting, that to main, main to the frame drawn; and the same program
started a second time in the same page (Exit, then a key), its code already
compiled.  Usage: bench_web.py PATH/TO/build-web [VISITS]
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_harness  # noqa: E402
from web_harness import Site, WebRun, wait_for  # noqa: E402

KEYS_A_VISIT = 10


MARKS = ("dacpal script", "dacpal main", "dacpal first frame")
# The marks of each start so far, in order: {name: [time, ...]}.
READ_MARKS = "Object.fromEntries(%r.map(n => [n, performance.getEntriesByName(n).map(e => e.startTime)]))" % (list(MARKS),)


def steps(marks, start, at):
    """navigation or the previous step to each mark of one start, in ms."""
    times = [start] + [marks[name][at] for name in MARKS]
    return [b - a for a, b in zip(times, times[1:])]


def visit(site, page, keys, again=False):
    run = WebRun(site, page)
    try:
        run.wait_frame()
        first = run.eval("window.dacpalTiming.firstFrame")
        drawn = run.eval("window.dacpalTiming.firstDrawn")
        for i in range(KEYS_A_VISIT):
            run.keys(keys[i % len(keys)])
            wait_for(lambda: len(run.eval("window.dacpalTiming.keyToFrame")) > i, what="the key's frame")
        result = [first, statistics.median(run.eval("window.dacpalTiming.keyToFrame")), drawn]
        if again:  # the marker is back on New palette: Up to Exit, then a key starts it again
            run.keys("ArrowUp", "Enter")
            wait_for(lambda: "dacpal ended" in run.status(), what="the program's end")
            run.keys("Space")
            wait_for(lambda: len(run.eval(READ_MARKS)["dacpal first frame"]) > 1, what="the second start's frame")
            marks = run.eval(READ_MARKS)
            result += [steps(marks, 0.0, 0), steps(marks, marks["dacpal script"][1], 1)[1:]]
        return result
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
        visit(site, "dacpal.html?wait=asyncify", ["ArrowDown", "ArrowUp"])
        rows = {"dacpal": [], "floor": [], "asyncify": []}
        for _ in range(visits):
            # The title's marker moves.
            rows["dacpal"].append(visit(site, "dacpal.html", ["ArrowDown", "ArrowUp"], again=True))
            rows["floor"].append(visit(site, "floor.html", ["a"]))
            rows["asyncify"].append(visit(site, "dacpal.html?wait=asyncify", ["ArrowDown", "ArrowUp"]))
    finally:
        site.close()
    print("%d visits of each page, in turn; %d keys a visit" % (visits, KEYS_A_VISIT))
    for what, i in (("first frame", 0), ("first drawn", 2), ("key to frame", 1)):
        a = [r[i] for r in rows["dacpal"]]
        b = [r[i] for r in rows["floor"]]
        print(describe("dacpal " + what, a))
        print(describe("floor " + what, b))
        ratios = [x / y for x, y in zip(a, b)]
        print("%-22s median %7.2fx  min %7.2fx  max %7.2fx" % ("ratio " + what, statistics.median(ratios), min(ratios),
                                                              max(ratios)))
    for what, i in (("first frame", 0), ("first drawn", 2)):
        a = [r[i] for r in rows["asyncify"]]
        print(describe("asyncify " + what, a))
        ratios = [x / r[i] for x, r in zip(a, rows["floor"])]
        print("%-22s median %7.2fx  min %7.2fx  max %7.2fx" % ("ratio asyncify " + what.split()[1], statistics.median(ratios),
                                                              min(ratios), max(ratios)))
    print("dacpal's first frame, step by step (medians, ms):")
    names = ("navigation to script", "script to main", "main to frame drawn")
    for i, name in enumerate(names):
        print("  %-22s %7.2f" % (name, statistics.median(r[3][i] for r in rows["dacpal"])))
    print("started again in the same page, its code compiled:")
    for i, name in enumerate(names[1:]):
        print("  %-22s %7.2f" % (name, statistics.median(r[4][i] for r in rows["dacpal"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
