"""The tables dacpal-convert --make makes from Freedoom's PLAYPAL, against the games' own.

COLORMAP against the one Freedoom ships in its IWADs; TRANMAP against the
one dsda-doom (Debian's prboom-plus) computes at start-up and caches in
~/.dsda-doom/tranmap.dat: a byte for the percentage, the PLAYPAL's 768
bytes, then the 65,536-byte table.
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402
from engines import FREEDOOM1, FREEDOOM2, DSDA_DOOM  # noqa: E402

ROW = 256
TRANMAP_CACHE = 1 + 768 + 65536


class ShippedTables(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="dacpal-tables-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_colormap_is_freedooms_row_for_row(self):
        engines.need(FREEDOOM1, FREEDOOM2)
        for iwad in (FREEDOOM1, FREEDOOM2):
            with self.subTest(iwad=os.path.basename(iwad)):
                theirs = engines.lump(iwad, "COLORMAP")
                ours = engines.make_table("colormap", iwad, self.dir)
                self.assertEqual(len(ours), len(theirs))
                for row in range(32):
                    self.assertEqual(ours[row * ROW:(row + 1) * ROW], theirs[row * ROW:(row + 1) * ROW],
                                     "row %d: %d of 256 entries agree" % (
                                         row, engines.agreement(ours[row * ROW:(row + 1) * ROW],
                                                                theirs[row * ROW:(row + 1) * ROW])))
                invulnerability = engines.agreement(ours[32 * ROW:33 * ROW], theirs[32 * ROW:33 * ROW])
                print("%s: COLORMAP rows 0-31 byte for byte; row 32 (invulnerability) %d of 256"
                      % (os.path.basename(iwad), invulnerability))
                # Rec. 709 weights, rounded: the best rule found for row 32.
                self.assertEqual(invulnerability, 256)
                self.assertEqual(ours[33 * ROW:], bytes(ROW))

                # The perceptual choice, for the README's figure: far from the game's.
                perceptual = engines.make_table("colormap", iwad, self.dir, "--light", "linear", "--match", "oklab")
                rows = [engines.agreement(perceptual[r * ROW:(r + 1) * ROW], theirs[r * ROW:(r + 1) * ROW])
                        for r in range(32)]
                print("  --light linear --match oklab: rows 0-31 agree on %.1f%% (row %d: %d of 256)"
                      % (100.0 * sum(rows) / (32 * ROW), rows.index(min(rows)), min(rows)))
                self.assertLess(sum(rows), 32 * ROW // 2)

    def dsda_tranmap(self):
        """dsda-doom's cached TRANMAP for Freedoom: Phase 2, made afresh in an empty HOME."""
        engine = engines.Engine(self)
        engine.start([DSDA_DOOM, "-iwad", FREEDOOM2, "-nosound", "-nomusic"])
        cache = os.path.join(engine.home, ".dsda-doom", "tranmap.dat")

        def whole():
            if not engine.alive() and not os.path.exists(cache):
                raise AssertionError("dsda-doom ended before it made its TRANMAP:\n" + engine.output())
            return os.path.exists(cache) and os.path.getsize(cache) == TRANMAP_CACHE

        engines.wait_for(whole, "dsda-doom's tranmap.dat")
        engine.stop()
        with open(cache, "rb") as f:
            return f.read()

    def test_tranmap_is_dsda_dooms_byte_for_byte(self):
        engines.need(FREEDOOM2, DSDA_DOOM)
        cached = self.dsda_tranmap()
        playpal = engines.lump(FREEDOOM2, "PLAYPAL")[:768]
        self.assertEqual(cached[0], 66)  # Boom's default percentage
        self.assertEqual(cached[1:769], playpal)
        theirs = cached[769:]
        for table in ("tranmap", "tranmap:66"):
            with self.subTest(table=table):
                ours = engines.make_table(table, FREEDOOM2, self.dir)
                self.assertEqual(len(ours), 65536)
                same = engines.agreement(ours, theirs)
                self.assertEqual(ours, theirs, "%d of 65536 bytes agree" % same)
        print("TRANMAP: 65536 of 65536 bytes as dsda-doom's")
        # [background][foreground], the foreground with 66%: black over white
        # is dark, white over black light.
        white, black = playpal.index(b"\xff\xff\xff") // 3, playpal.index(b"\0\0\0") // 3
        dark, light = theirs[white * 256 + black], theirs[black * 256 + white]
        self.assertLess(sum(playpal[3 * dark:3 * dark + 3]), sum(playpal[3 * light:3 * light + 3]))
        perceptual = engines.make_table("tranmap", FREEDOOM2, self.dir, "--light", "linear", "--match", "oklab")
        share = engines.agreement(perceptual, theirs) / 65536.0
        print("  --light linear --match oklab: %.1f%% of its bytes agree" % (100 * share))
        self.assertLess(share, 0.5)


if __name__ == "__main__":
    sys.exit(engines.main())
