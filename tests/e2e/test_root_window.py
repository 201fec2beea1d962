"""The sky on the root window of a managed desktop (openbox, xcompmgr), as --root
asks: it stays out of the window manager's hands and below every other window, as
a desktop's background does."""

import os
import signal
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, wait_for
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, settings_bytes
from program import MARKER_SKY, TICK
from sky import SkyPosition


class RootWindow(program.DesktopTestCase):
    def bottom_child_of_the_root(self):
        # xwininfo lists the root's children top first.
        out = self.desk.run(["xwininfo", "-root", "-children"])
        ids = [int(line.split()[0], 16) for line in out.splitlines()
               if line.strip().startswith("0x")]
        return ids[-1]

    def test_root_draws_under_every_window_and_no_manager_takes_it(self):
        desk = self.desk
        prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(Dfi=1)})
        prog.start(["--root"])
        wait_for(lambda: os.path.exists(prog.path(LOG_FILE)) and
                 prog.log_texts().count(TICK) >= 3, 10, "frames to be drawn")
        window = wait_for(prog.main_windows, 5, "its window")[0]
        self.assertNotIn(window, desk.stacking(), "the window manager took the window")
        self.assertIn("Override Redirect State: yes", desk.run(["xwininfo", "-id", str(window)]))
        self.assertEqual(self.bottom_child_of_the_root(), window)
        screen = (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT)
        wait_for(lambda: len(SkyPosition(desk.shot(), screen, (0, 0)).found) == 2, 5,
                 "both squares of the sky on the screen")

        other = desk.spawn_client(["xmessage", "-geometry", "+300+300", "another window"])
        try:
            wait_for(lambda: desk.windows_of_class("xmessage"), 10, "the other window")
            self.assertEqual(self.bottom_child_of_the_root(), window,
                             "another window went below the sky")
        finally:
            other.terminate()
            other.wait()
        self.assertEqual(prog.end_with(signal.SIGTERM), [])
        self.assertEqual(prog.read(SETTINGS_FILE), settings_bytes(Dfi=1))


if __name__ == "__main__":
    program.main()
