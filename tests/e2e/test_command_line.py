"""The command line, answered by a copy of the program run with no display at all:
a program that tried to open a window would fail."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program

USAGE_START = "Usage: skyturn [OPTION]\n"

# (arguments, exit status, what standard output begins with, and standard error)
CASES = [
    (["--help"], 0, USAGE_START, ""),
    (["-h"], 0, USAGE_START, ""),
    (["-h", "--no-such"], 0, USAGE_START, ""),
    (["--version"], 0, "skyturn 2.06\n", ""),
    # The first that answers wins; the arguments after it are not read.
    (["--version", "--help"], 0, "skyturn 2.06\n", ""),
    (["--help", "--no-such"], 0, USAGE_START, ""),
    (["--no-such"], 2, "", "skyturn: unknown argument '--no-such'\n" + USAGE_START),
    (["--no-such", "--help"], 2, "", "skyturn: unknown argument '--no-such'\n"),
    (["-help"], 2, "", "skyturn: unknown argument '-help'\n"),
    (["-H"], 2, "", "skyturn: unknown argument '-H'\n"),
    (["--h"], 2, "", "skyturn: unknown argument '--h'\n"),
    (["--HELP"], 2, "", "skyturn: unknown argument '--HELP'\n"),
    ([""], 2, "", "skyturn: unknown argument ''\n"),
    (["Sky.bmp"], 2, "", "skyturn: unknown argument 'Sky.bmp'\n"),
    (["--window-id"], 2, "", "skyturn: option '--window-id' needs a value\n" + USAGE_START),
    (["-window-id", "junk"], 1, "", "skyturn: no window 'junk' to draw into\n"),
    (["--root", "--window-id", "0x"], 1, "", "skyturn: no window '0x' to draw into\n"),
    # Given, if empty, an id names no window; nor does one of more than 32 bits.
    (["--window-id", ""], 1, "", "skyturn: no window '' to draw into\n"),
    (["--window-id", "0x100200001"], 1, "", "skyturn: no window '0x100200001' to draw into\n"),
    # The idle watcher's delay: seconds, with s or without, or minutes with m; at least
    # a second and at most what 32 bits of milliseconds hold.
    (["--idle"], 2, "", "skyturn: option '--idle' needs a value\n" + USAGE_START),
    *[(["--idle", delay], 2, "",
       f"skyturn: --idle takes seconds or minutes, such as 90s or 10m, not '{delay}'\n" +
       USAGE_START)
      for delay in ["", "0", "0s", "0m", "s", "m", "1.5m", "-3", "+3", " 3", "3 s", "10M", "2h",
                    "4294968", "71583m", "99999999999"]],
    # A good delay, and no session to watch: no display, no Wayland, no bus.
    *[(["--idle", delay], 1, "", "skyturn: this session tells no idle time: it offers no "
       "ext_idle_notifier_v1, org_kde_kwin_idle, MIT-SCREEN-SAVER or "
       "org.gnome.Mutter.IdleMonitor\n") for delay in ["1", "90", "90s", "10m", "4294967",
                                                       "71582m"]],
]


class CommandLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program_path = program.built_program()

    def run_program(self, args):
        """Runs a copy in a fresh folder; returns (status, stdout, stderr, the folder's names)."""
        folder = tempfile.mkdtemp(prefix="command-line-")
        self.addCleanup(shutil.rmtree, folder, True)
        copy = os.path.join(folder, "skyturn")
        shutil.copy2(self.program_path, copy)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        done = subprocess.run([copy] + args, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=20)
        return (done.returncode, done.stdout.decode(), done.stderr.decode(),
                sorted(os.listdir(folder)))

    def test_answers_without_a_display_and_leaves_no_files(self):
        for args, status, out_start, err_start in CASES:
            with self.subTest(args=args):
                got_status, out, err, names = self.run_program(args)
                self.assertEqual(got_status, status, err)
                self.assertTrue(out.startswith(out_start), out)
                self.assertTrue(err.startswith(err_start), err)
                if not out_start:
                    self.assertEqual(out, "")
                if not err_start:
                    self.assertEqual(err, "")
                self.assertEqual(names, ["skyturn"])

    def test_usage_lists_every_option_and_a_refusal_shows_the_same_usage(self):
        _, usage, _, _ = self.run_program(["--help"])
        self.assertEqual(self.run_program(["-h"])[1], usage)
        for option in ["--help", "--version", "--idle"]:
            self.assertIn("\n  " + option + " ", usage)
        _, _, refused, _ = self.run_program(["-x"])
        self.assertEqual(refused, "skyturn: unknown argument '-x'\n" + usage)


if __name__ == "__main__":
    program.main()
