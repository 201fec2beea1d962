"""Files that are not what they seem: a full disk under the log, a picture that is
no regular file, and settings that are not plain files of the program's own."""

import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, settings_bytes
from program import MARKER_SKY


class OddFiles(program.DesktopTestCase):
    def test_a_full_disk_under_the_log_is_reported_once_and_the_settings_still_saved(self):
        prog = self.program({SKY_FILE: MARKER_SKY,
                             SETTINGS_FILE: settings_bytes(FrPerSec=20, Dfi=33)})
        os.symlink("/dev/full", prog.path(LOG_FILE))
        prog.start()
        box = wait_for(prog.reports, 10, "the report of the full disk")[0]
        prog.read_report(box)
        prog.main_window()
        time.sleep(1.5)  # thirty ticks, each with a line for the log
        self.assertEqual(prog.reports(), [], "the full disk was reported again")
        self.assertEqual(prog.close_with_key("q"), [], "reports on the way out")
        self.assertEqual(prog.settings()["Dfi"], 33)
        self.assertEqual(os.readlink(prog.path(LOG_FILE)), "/dev/full")

    def test_a_picture_that_is_a_fifo_is_reported_at_once(self):
        prog = self.program({})
        os.mkfifo(prog.path(SKY_FILE))
        prog.start()
        wait_for(prog.reports, 10, "the report of the picture")
        prog.proc.terminate()  # closes the report, and the program with it
        self.assertEqual(prog.proc.wait(10), 0)
        self.running.remove(prog)


if __name__ == "__main__":
    program.main()
