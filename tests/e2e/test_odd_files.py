"""Files that are not what they seem: a full disk, a picture, settings or log that is
no regular file, and settings that are not plain files of the program's own."""

import errno
import os
import signal
import stat
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, settings_bytes
from program import MARKER_SKY


def _fill(folder):
    """Takes up all the space left on the disk that holds the folder."""
    fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        while True:
            os.write(fd, bytes(4096))
    except OSError as error:
        if error.errno != errno.ENOSPC:
            raise
    finally:
        os.close(fd)


class OddFiles(program.DesktopTestCase):
    def program_on_a_small_disk(self, files):
        """A copy of the program on a tmpfs of its own, the picture a link to one outside
        it; the disk is not full yet."""
        if os.geteuid() != 0:
            self.skipTest("mounting a small disk needs root")
        prog = self.program({})
        outside = prog.dir + ".sky"
        with open(outside, "wb") as f:
            f.write(MARKER_SKY)
        binary = prog.read(prog.name)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={len(binary) + (1 << 20)}",
                        "skyturn-test", prog.dir], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", prog.dir])
        with open(prog.path(prog.name), "wb") as f:
            f.write(binary)
        os.chmod(prog.path(prog.name), 0o755)
        for name, data in files.items():
            with open(prog.path(name), "wb") as f:
                f.write(data)
        os.symlink(outside, prog.path(SKY_FILE))
        return prog

    # With the disk full the log takes no line, and the new settings file has no
    # room: the old one, as long as the new, takes it in place.
    def test_a_full_disk_is_reported_once_for_the_log_and_the_settings_still_saved(self):
        prog = self.program_on_a_small_disk(
            {SETTINGS_FILE: settings_bytes(FrPerSec=20, Dfi=33, Border=1)})
        _fill(prog.dir)
        prog.start()
        box = wait_for(prog.reports, 10, "the report of the full disk")[0]
        prog.read_report(box)
        prog.main_window()
        time.sleep(1.5)  # thirty ticks, each with a line for the log
        self.assertEqual(prog.reports(), [], "the full disk was reported again")
        self.assertEqual(prog.close_with_key("q"), [], "reports on the way out")
        # The frame flag is cleared at every start: the saved file has it cleared.
        self.assertEqual((prog.settings()["Dfi"], prog.settings()["Border"]), (33, 0))
        self.assertEqual(prog.error_text().splitlines(),
                         [f"skyturn: {prog.path(LOG_FILE)}: Disk full."])
        self.assertFalse([n for n in os.listdir(prog.dir) if n.startswith(".~")],
                         "a temporary file is left")

    # A FIFO held the program before its window for ever, deaf to SIGTERM; in the
    # saver mode too.
    def test_settings_or_log_that_is_a_fifo_is_reported_at_once(self):
        for name in (SETTINGS_FILE, LOG_FILE):
            for args in ((), ("--root",)):
                with self.subTest(file=name, args=args):
                    prog = self.program({SKY_FILE: MARKER_SKY})
                    os.mkfifo(prog.path(name))
                    prog.start(args)
                    wait_for(prog.reports, 10, "the report of the FIFO")
                    prog.proc.terminate()  # closes the report, and the program with it
                    self.assertEqual(prog.proc.wait(10), -signal.SIGTERM)
                    self.running.remove(prog)
                    self.assertTrue(stat.S_ISFIFO(os.lstat(prog.path(name)).st_mode))
                    self.assertEqual(prog.error_text().splitlines()[0],
                                     f"skyturn: {prog.path(name)}: File access denied.")

    # A link loop is reported as its number; the line on standard error says what
    # that is.
    def test_a_settings_link_loop_is_named_on_standard_error(self):
        prog = self.program({SKY_FILE: MARKER_SKY})
        os.symlink(SETTINGS_FILE, prog.path(SETTINGS_FILE))
        prog.start()
        prog.main_window()
        self.assertEqual(len(prog.close_with_key("q")), 1, "one report at the end")
        self.assertEqual(prog.error_text().splitlines(),
                         [f"skyturn: {prog.path(SETTINGS_FILE)}: I/O error 40. "
                          f"({os.strerror(errno.ELOOP)})"])
        self.assertEqual(os.readlink(prog.path(SETTINGS_FILE)), SETTINGS_FILE)

    def test_a_picture_that_is_a_fifo_is_reported_at_once(self):
        prog = self.program({})
        os.mkfifo(prog.path(SKY_FILE))
        prog.start()
        wait_for(prog.reports, 10, "the report of the picture")
        prog.proc.terminate()  # closes the report, and the program with it
        self.assertEqual(prog.proc.wait(10), -signal.SIGTERM)
        self.running.remove(prog)


if __name__ == "__main__":
    program.main()
