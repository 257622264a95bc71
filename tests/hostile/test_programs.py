"""The two programs speak alike: the same version flags, the same usage line, the same pointer to the help
after a usage error, and an output name the MIME package knows (.vga) taken as what it names.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402

GOOD = "".join("%d,%d,%d\r\n" % (i % 64, i // 4, 63 - i % 64) for i in range(256)).encode()


class ProgramsSpeakAlike(hostile.HostileCase):
    def programs(self):
        found = [("dacpal-convert", hostile.CONVERT)]
        if hostile.EDITOR:
            found.append(("dacpal", hostile.EDITOR))
        return found

    def test_version_help_and_a_usage_error_read_the_same_in_both(self):
        # No display: none of these may need one.
        env = {"DISPLAY": "", "WAYLAND_DISPLAY": ""}
        for name, program in self.programs():
            with self.subTest(program=name):
                versions = {flag: self.run_program(program, flag, env=env) for flag in ("-V", "--version")}
                for flag, ran in versions.items():
                    self.assertEqual(ran.status, 0, flag + ": " + ran.stderr)
                    self.assertRegex(ran.stdout, r"^%s \d+\.\d+\n$" % name, flag)
                helped = self.run_program(program, "--help", env=env)
                self.assertEqual(helped.status, 0)
                self.assertTrue(helped.stdout.startswith("Usage: %s " % name), helped.stdout[:40])
                for args in (["--frobnicate"], ["-Q"]):
                    ran = self.run_program(program, *args, env=env)
                    self.assertEqual(ran.status, 2, ran.stderr)
                    self.assertTrue(ran.stderr.startswith("%s: unknown option" % name), ran.stderr)
                    self.assertTrue(ran.stderr.endswith("Try '%s --help'.\n" % name), ran.stderr)

    def test_a_vga_output_is_raw_vga(self):
        self.write("game.pal", GOOD)
        ran = self.convert("game.pal", "game.vga")
        self.assertEqual(ran.status, 0, ran.stderr)
        expected = bytes(int(v) for line in GOOD.decode().split("\r\n") if line for v in line.split(","))
        self.assertEqual(self.read("game.vga"), expected)  # 768 bytes, the 6-bit values as they are

    def test_info_names_a_table_once(self):
        self.write("game.pal", GOOD)
        made = self.convert("--make", "tranmap", "game.pal", "TRANMAP")
        self.assertEqual(made.status, 0, made.stderr)
        ran = self.convert("--info", "TRANMAP")
        self.assertEqual(ran.stdout, "TRANMAP: tranmap, Boom TRANMAP: 256 x 256\n")


if __name__ == "__main__":
    sys.exit(hostile.main())
