#!/usr/bin/env python3
"""dacpal in a web page, in a real (headless) Chromium: the journeys a person
makes there, the folder kept between visits, the page's own keys, an idle
page's cost, and what the page weighs.

Usage: test_web.py PATH/TO/build-web
"""
import gzip
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_harness  # noqa: E402
from web_harness import (ERROR_PROMPT, PROGRAM, WHITE, WebTestCase, decode_png, default_palette_text,  # noqa: E402
                         palette_bytes, rgb, wait_for)

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")


def fixture(*path):
    with open(os.path.join(FIXTURES, *path), "rb") as f:
        return f.read()


def broken_png():
    """A GrafX2 PNG whose compressed pixels are scrambled, every chunk's CRC still right."""
    data = fixture("pictures", "grafx2-cycles.png")
    out, at = bytearray(data[:8]), 8
    while at < len(data):
        size, kind = struct.unpack(">I", data[at:at + 4])[0], data[at + 4:at + 8]
        body = bytearray(data[at + 8:at + 8 + size])
        if kind == b"IDAT":
            for k in range(2, min(size, 40)):
                body[k] ^= 0x5A
        out += struct.pack(">I", size) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        at += 12 + size
    return bytes(out)


def picture_colour(px, py, colours=40):
    """The 6-bit colour of pixel (px, py) of the 13 x 7 pictures of fixtures/pictures (make_pictures.sh)."""
    i = (3 * px + 5 * py + px * py) % colours
    return (i % 64, (i * 5 + 17) % 64, (i * 11 + 40) % 64)


class JourneyTest(WebTestCase):
    def test_title_screen_and_menu(self):
        run = self.start()
        screen = run.screen()
        self.assertEqual((screen.width, screen.height), (320, 200))
        self.assertEqual(screen.at(70, 45), rgb((63, 63, 21)))    # the menu box's frame
        self.assertEqual(screen.at(100, 60), rgb((0, 0, 0)))
        self.assertTrue(screen.cell_has_text(12, 12, WHITE))      # the marker on "New palette"
        run.screenshot("web-title.png")
        # 4:3, scaled by whole pixels.
        shown = run.eval("[document.getElementById('screen').clientWidth, document.getElementById('screen').clientHeight]")
        self.assertEqual(shown[0] * 3, shown[1] * 4)
        self.assertEqual(shown[0] % 320, 0)
        run.keys("ArrowUp")
        wait_for(lambda: run.screen().cell_has_text(16, 12, WHITE), what="the marker on Exit")
        self.assertFalse(run.screen().cell_has_text(12, 12, WHITE))
        run.keys("Enter")
        wait_for(lambda: run.status().startswith("dacpal ended."), what="the program to end with status 0")

    def test_new_palette_edit_save_and_the_folder_kept(self):
        run = self.start()
        self.new_palette(run, "blue")
        run.keys("Enter", "ArrowRight", "ArrowRight", "ArrowRight", "ArrowDown", ".")  # colour 0: red 3, green 5
        run.wait_colour(4, 4, rgb((3, 5, 0)))      # the swatch recolours at once
        run.wait_colour(150, 1, rgb((3, 5, 0)))    # and the background, also index 0
        run.keys("Enter", "F5")
        wait_for(lambda: run.screen().cell_has_text(21, 6, WHITE), what="the save message")
        expected = default_palette_text()
        expected[0] = (3, 5, 0)
        self.assertEqual(run.downloaded("blue.pal"), palette_bytes(expected))
        run.keys("Space")
        run.screenshot("web-editor.png")
        # The next visit finds the file in the folder: Load Palette opens it.
        SITE().call("reload")
        run.wait_frame()
        wait_for(lambda: run.screen().cell_has_text(12, 12, WHITE), what="the title's menu")
        run.keys("ArrowDown", "Enter")
        run.type("blue.pal")
        run.keys("Enter", "Enter")
        run.wait_colour(4, 4, rgb((3, 5, 0)), "blue.pal's colour 0 after a reload")
        run.wait_colour(4 + 8, 4, rgb(default_palette_text()[1]))

    def test_the_folder_is_read_through_the_database_the_page_opened_first(self):
        # The page opens the folder's database while the code loads; every
        # start of the program reads the folder through it, none opens another.
        run = self.start(counters=True)
        gimp = fixture("formats", "gimp.gpl")
        run.drop({"early.gpl": gimp})
        run.wait_colour(4 + 8, 4, rgb((63, 63, 63)), "the editor on the dropped file")
        self.assertEqual(run.eval("window.dacpalCounts.databaseOpens"), 1)
        # The next visit opens it once too, and finds the dropped file in it.
        SITE().call("reload")
        run.wait_frame()
        self.assertEqual(run.eval("window.dacpalCounts.databaseOpens"), 1)
        wait_for(lambda: run.screen().cell_has_text(12, 12, WHITE), what="the title's menu")
        run.keys("ArrowDown", "Enter")
        run.type("early.gpl")
        run.keys("Enter", "Enter")
        run.wait_colour(4 + 8, 4, rgb((63, 63, 63)), "early.gpl's entry 1 after a reload")

    def test_a_dropped_gimp_palette_opens_and_saves_back_byte_for_byte(self):
        gimp = fixture("formats", "gimp.gpl")
        run = self.start()
        run.drop({"six colours.gpl": gimp})
        run.wait_colour(4 + 8, 4, rgb((63, 63, 63)), "the editor on the dropped file: entry 1, White")
        self.assertEqual(run.screen().at(4, 4), (0, 0, 0))  # entry 0, Black
        run.keys("F5")  # its message is drawn in entry 15, black here
        self.assertEqual(run.downloaded("six colours.gpl"), gimp)
        # Opening it offered nothing; the save offered it once.
        self.assertEqual(run.eval("window.dacpalTiming.downloads"), ["six colours.gpl"])

    def test_a_drop_on_a_palette_being_edited_asks_first(self):
        gimp = fixture("formats", "gimp.gpl")
        run = self.start()
        self.new_palette(run, "mine")
        run.keys("Enter", ".", "Enter")  # colour 0 gets red 5, not saved
        run.wait_colour(4, 4, rgb((5, 0, 0)))
        SITE().call("dialogs", accept=False)
        run.drop({"six.gpl": gimp})
        wait_for(lambda: SITE().call("dialogsSeen")["seen"], what="the question")
        self.assertEqual(SITE().call("dialogsSeen")["seen"], ["Open six.gpl? Changes not saved with F5 are lost."])
        run.keys("ArrowRight")  # still the same program, its edit kept
        run.wait_colour(4, 4, rgb((5, 0, 0)))
        SITE().call("dialogs", accept=True)
        run.drop({"six.gpl": gimp})
        run.wait_colour(4 + 8, 4, rgb((63, 63, 63)), "the editor on the dropped file once accepted")

    def test_a_dropped_file_too_large_for_the_folder_is_refused_by_name(self):
        run = self.start()
        run.eval("""(() => {
            const chunk = new Uint8Array(1 << 20), transfer = new DataTransfer();
            transfer.items.add(new File(new Array(257).fill(chunk), 'huge.pal'));
            document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
        })()""")
        wait_for(lambda: run.status(), what="the refusal")
        self.assertEqual(run.status(), "dacpal: huge.pal: too large for the page's folder (257 MiB; at most 256 MiB)")
        # The program runs on as it was: the title's menu takes its keys.
        run.keys("ArrowUp")
        wait_for(lambda: run.screen().cell_has_text(16, 12, WHITE), what="the marker on Exit")

    def test_a_dropped_file_of_any_name_opens_as_itself(self):
        gimp = fixture("formats", "gimp.gpl")
        for name in ["--help.gpl", "-i 3.gpl", "a b;c'd.gpl", "\u00e9t\u00e9.gpl"]:
            with self.subTest(name=name):
                run = self.start()
                run.drop({name: gimp})
                run.wait_colour(4 + 8, 4, rgb((63, 63, 63)), "the editor on " + name)
                # The program's note on the file names it as the folder has it.
                self.assertEqual(run.status(), "dacpal: ./%s: only 6 entries; the rest are black" % name)
                run.keys("F5")
                self.assertEqual(run.downloaded(name), gimp)

    def test_a_dropped_pcx_shows_is_picked_from_and_recolours(self):
        run = self.start()
        run.drop({"art.pcx": fixture("pictures", "ppmtopcx-8bit.pcx")})
        picture = wait_for(run.picture, what="the picture canvas")
        self.assertEqual((picture.width, picture.height), (13, 7))
        for py in range(7):
            for px in range(13):
                self.assertEqual(picture.at(px, py), rgb(picture_colour(px, py)), (px, py))
        run.point_at(5, 3)
        wait_for(lambda: run.caption().endswith(" at 5,3"), what="the caption naming the entry under the pointer")
        red, green, blue = picture_colour(5, 3)
        self.assertRegex(run.caption(), r"^dacpal: art\.pcx \(13 x 7\): entry \d+ \(%d,%d,%d\) at 5,3$" % (red, green, blue))
        entry = int(run.caption().split("entry ")[1].split()[0])
        run.point_at(5, 3, click=True)
        # The cursor is on that entry now: the colour editor raises its red by 5.
        run.keys("Enter", ".", "Enter")
        raised = rgb((min(63, red + 5), green, blue))
        wait_for(lambda: run.picture().at(5, 3) == raised, what="the picture to recolour")
        picture = run.picture()
        for py in range(7):
            for px in range(13):
                shared = picture_colour(px, py) == (red, green, blue)
                self.assertEqual(picture.at(px, py), raised if shared else rgb(picture_colour(px, py)), (px, py))
        self.assertIn("entry %d (%d,%d,%d)" % (entry, min(63, red + 5), green, blue), run.caption())
        # The wheel zooms by whole steps, the picture's pixels kept whole.
        width = lambda: run.eval("document.getElementById('picture').clientWidth")  # noqa: E731
        zoom = width() // 13
        self.assertEqual(width(), 13 * zoom)
        SITE().call("wheel", deltaY=100)
        wait_for(lambda: width() == 13 * (zoom - 1), what="one step out")
        SITE().call("wheel", deltaY=-100)
        wait_for(lambda: width() == 13 * zoom, what="one step in")
        run.screenshot("web-picture.png")

    def test_a_file_opened_through_the_picker_is_written_back_in_place(self):
        gimp = fixture("formats", "gimp.gpl")
        run = self.start(picker=True)
        run.pick("open", {"six.gpl": gimp})
        run.wait_colour(4 + 8, 4, rgb((63, 63, 63)), "the editor on the picked file")
        run.keys("ArrowRight", "ArrowRight", "Enter", ",", "Enter", "F5")  # entry 2 loses 5 of its red
        saved = run.downloaded("six.gpl")
        self.assertNotEqual(saved, gimp)
        wait_for(run.written_back, what="the write back")
        self.assertEqual(run.written_back(), [("six.gpl", saved)])
        # Only the red of entry 2 changed (85 is 21 in six bits; 16 is 65).
        self.assertEqual(saved, gimp.replace(b" 85 170  45\tLeaf green", b" 65 170  45\tLeaf green"))

    def test_the_picture_button_shows_a_picture_beside_the_open_palette(self):
        gimp = fixture("formats", "gimp.gpl")
        run = self.start(picker=True)
        run.drop({"six.gpl": gimp})
        run.wait_colour(4 + 8, 4, rgb((63, 63, 63)), "the editor on the dropped file")
        run.pick("openPicture", {"art.pcx": fixture("pictures", "ppmtopcx-8bit.pcx")})
        picture = wait_for(run.picture, what="the picture canvas")
        run.wait_colour(4 + 8, 4, rgb((63, 63, 63)), "the editor on the same palette")
        six = [run.screen().at(4 + 8 * k, 4) for k in range(16)]  # the palette's first row of swatches
        for px, py in [(0, 0), (5, 3), (12, 6)]:
            run.point_at(px, py)
            wait_for(lambda: run.caption().endswith(" at %d,%d" % (px, py)), what="the caption")
            entry = int(run.caption().split("entry ")[1].split()[0])
            expected = six[entry] if entry < 16 else (0, 0, 0)  # past the six: black
            self.assertEqual(run.picture().at(px, py), expected, (px, py, entry))
        self.assertTrue(run.caption().startswith("dacpal: art.pcx (13 x 7): entry "))

    def test_a_picture_with_colour_cycles_cycles_and_a_middle_click_pauses_it(self):
        run = self.start()
        run.drop({"cycles.lbm": fixture("pictures", "grafx2-cycles.lbm")})
        first = wait_for(run.picture, what="the picture canvas").data
        wait_for(lambda: run.picture().data != first, what="the colours to cycle, with no key pressed")
        run.point_at(0, 0, click=True, button="middle")

        def paused():  # still over 0.3 s: several steps of its fastest range
            before = run.picture().data
            time.sleep(0.3)
            return before if run.picture().data == before else None

        still = wait_for(paused, what="the cycle to pause")
        time.sleep(0.6)
        self.assertEqual(run.picture().data, still)
        run.point_at(0, 0, click=True, button="middle")
        wait_for(lambda: run.picture().data != still, what="the cycle to resume")

    def test_a_fatal_error_shows_its_message_and_waits_for_a_key(self):
        run = self.start()
        run.keys("ArrowDown", "Enter")
        run.type("nosuch.pal")
        run.keys("Enter", "Enter")
        wait_for(lambda: run.screen().text_row(ERROR_PROMPT) == 17, what="the prompt on row 17")
        self.assertTrue(run.screen().text_at(14, 1, "File not found in module DACPAL   at add"))
        self.assertEqual(run.status(), "dacpal: nosuch.pal: File not found (53)")  # and not ended: it waits
        self.answer_error(run, 53)

    def test_a_dropped_file_that_cannot_be_read_names_it(self):
        run = self.start()
        run.drop({"broken.pal": b"\x00\x01 not a palette"})
        wait_for(lambda: run.screen().text_row(ERROR_PROMPT), what="the error")
        self.assertTrue(run.screen().text_at(2, 1, "Type mismatch in module DACPAL"))
        # The reason, with the file's name, where a web user sees it.
        self.assertEqual(run.status(), "dacpal: ./broken.pal: Type mismatch (13); not a palette file of any known "
                                       "format (16 bytes, binary)")
        self.answer_error(run, 13)
        # A key starts the program again, on its title screen.
        run.keys("Space")
        wait_for(lambda: run.screen().cell_has_text(12, 12, WHITE), what="the title's menu again")


    def test_a_picture_whose_data_is_broken_names_it_and_the_fault(self):
        # libpng finds the fault inside its own reading and leaves it by
        # longjmp, through a call of the glue: the program reports it there.
        run = self.start(picker=True)
        run.drop({"six.gpl": fixture("formats", "gimp.gpl")})
        run.wait_colour(4 + 8, 4, rgb((63, 63, 63)), "the editor on the dropped file")
        run.pick("openPicture", {"broken.png": broken_png()})
        wait_for(lambda: run.screen().text_row(ERROR_PROMPT), what="the error")
        self.assertTrue(run.screen().text_at(2, 1, "Type mismatch in module DACPAL"))
        self.assertEqual(run.status(), "dacpal: ./broken.png: Type mismatch (13); byte 964: IDAT: invalid block type")
        self.answer_error(run, 13)


class PageTest(WebTestCase):
    def test_the_page_keeps_alt_enter_and_ctrl_f5(self):
        run = self.start()
        run.keys("Control+F5")
        shot = run.downloaded("dacpal-0001.png")
        width, height, pixels = decode_png(shot)
        screen = run.screen()
        self.assertEqual((width, height), (320, 200))
        self.assertEqual(pixels, [screen.at(x, y) for y in range(200) for x in range(320)])
        run.keys("Alt+Enter")
        wait_for(lambda: run.eval("document.fullscreenElement !== null"), what="full screen")
        run.keys("Alt+Enter")
        wait_for(lambda: run.eval("document.fullscreenElement === null"), what="full screen to end")
        # Neither reached the program: still the title's menu, the marker where it was.
        self.assertTrue(run.screen().cell_has_text(12, 12, WHITE))
        self.assertEqual(run.status(), "")

    def test_an_idle_editor_draws_nothing_and_sets_no_timer(self):
        run = self.start(counters=True)
        self.new_palette(run, "idle")
        frames = run.eval("window.dacpal.current().webFrames")
        wait_for(lambda: run.eval("window.dacpal.current().webFrames") == frames, what="the last frame")
        counts = run.eval("JSON.stringify(window.dacpalCounts)")
        before, ticks = SITE().call("metrics"), SITE().call("ticks")["ticks"]
        start = time.monotonic()
        time.sleep(2.0)  # the idle time measured, not a wait for the program
        elapsed = time.monotonic() - start
        after, used = SITE().call("metrics"), SITE().call("ticks")["ticks"] - ticks
        self.assertEqual(run.eval("window.dacpal.current().webFrames"), frames, "frames drawn while idle")
        self.assertEqual(run.eval("JSON.stringify(window.dacpalCounts)"), counts, "timers set while idle")
        # The page's main thread ran no script and next to no tasks.  (The
        # browser around it, all its processes, is printed: headless
        # Chromium's own upkeep, whatever the page.)
        task, script = after["task"] - before["task"], after["script"] - before["script"]
        self.assertLess(script, 0.005, "script run while idle")
        self.assertLess(task, 0.02, "tasks run while idle")
        print("\nidle %.1f s: 0 frames, no timer, page tasks %.4f s, script %.4f s; the whole browser %.2f s CPU" %
              (elapsed, task, script, used / os.sysconf("SC_CLK_TCK")), file=sys.stderr)
        # A key still wakes it at once.
        run.keys("ArrowRight")
        wait_for(lambda: run.eval("window.dacpal.current().webFrames") > frames, what="a frame after the key")

    def test_the_page_runs_the_build_for_its_way_of_waiting(self):
        # The browser's own (JSPI, or none: DACPAL_WEB_WAIT=asyncify), and
        # where JSPI is there, the Asyncify build asked for by the address.
        cases = [("dacpal.html", PROGRAM)]
        if PROGRAM == "dacpal":
            cases.append(("dacpal.html?wait=asyncify", "dacpal-asyncify"))
        for page, program in cases:
            run = self.start(page)
            self.assertEqual(run.eval("window.dacpalProgram"), program, page)
            self.assertTrue(run.screen().cell_has_text(12, 12, WHITE), page)  # its title screen's menu
            loaded = run.eval("performance.getEntriesByType('resource').map(e => e.name.split('/').pop())")
            other = "dacpal-asyncify" if program == "dacpal" else "dacpal"
            for name in (program + ".wasm", program + ".js"):
                self.assertIn(name, loaded, page)
            for name in (other + ".wasm", other + ".js"):
                self.assertNotIn(name, loaded, page)

    def test_the_page_weighs_under_one_and_a_half_megabytes(self):
        total = 0
        for name in (PROGRAM + ".wasm", PROGRAM + ".js"):
            with open(os.path.join(SITE().root, name), "rb") as f:
                total += len(gzip.compress(f.read(), 9))
        print("\nweight of %s: %d bytes gzipped" % (PROGRAM, total), file=sys.stderr)
        self.assertLess(total, 1.5 * 1024 * 1024)

    def test_the_script_keeps_its_compile_hint_and_makes_no_error_while_starting(self):
        # Chromium reads the hint on the first line only; and the glue's FS
        # errors no longer take a stack trace as their prototype at start.
        with open(os.path.join(SITE().root, PROGRAM + ".js"), encoding="utf-8") as f:
            script = f.read()
        self.assertTrue(script.startswith("//# allFunctionsCalledOnLoad\n"))
        self.assertIn(".ErrnoError.prototype=Object.create(Error.prototype)", script)
        self.assertNotIn("prototype=new Error", script)



def SITE():
    return web_harness.SITE


if __name__ == "__main__":
    sys.exit(web_harness.main())
