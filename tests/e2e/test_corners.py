"""The corners: the turning square reaches every corner of the window at every angle,
on windows of every shape and with the rotation centre moved, and the log gives the
size it is drawn at."""

import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, wait_for
from fixtures import SETTINGS_FILE, SKY_FILE, settings_bytes
from program import TICK, XMAX_PREFIX, expect
from sky import GREY, GREY_SKY, darkest_corner, quad_half_size

SHOTS = 12

# (what, full screen, window bounds, centre); the screen is 1280x1024 (5:4).
CASES = [
    ("5:4 full screen", 1, (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), (0, 0)),
    ("4:3", 0, (0, 0, 1024, 768), (0, 0)),
    ("16:9", 0, (0, 0, 1280, 720), (0, 0)),
    ("16:9, centre moved", 0, (0, 0, 1280, 720), (0.5, -0.4)),
    ("16:9, centre in a corner", 0, (0, 0, 1280, 720), (-1, 1)),
    ("portrait", 0, (0, 0, 576, 1024), (0, 0)),
    ("portrait, centre moved", 0, (0, 0, 576, 1024), (0.3, 0.6)),
]


class Corners(program.DesktopTestCase):
    def test_no_corner_is_ever_dark_as_the_sky_turns_fast(self):
        for what, full_screen, (left, top, width, height), centre in CASES:
            with self.subTest(what):
                self.check_corners(what, full_screen, (left, top, width, height), centre)

    def check_corners(self, what, full_screen, bounds, centre):
        left, top, width, height = bounds
        # 3 degrees a frame at 40 frames a second: a quarter turn in under a second.
        settings = settings_bytes(FrPerSec=40, Dfi=300, FullScr=full_screen, Border=0,
                                  WinLeft=left, WinTop=top, WinWidth=width, WinHeight=height,
                                  X0=centre[0], Y0=centre[1])
        prog = self.start({SKY_FILE: GREY_SKY, SETTINGS_FILE: settings})
        window = prog.main_window()
        wait_for(lambda: self.desk.geometry(window)[2:4] == (width, height), 5,
                 f"{what}: the window at {width}x{height}")
        wait_for(lambda: sum(t == TICK for t in prog.log_texts()) >= 4, 5, f"{what}: frames")
        # The window's own drawing, not the compositing manager's blend of the fade.
        darkest = []
        for _ in range(SHOTS):
            shot = self.desk.shot(window)
            darkest.append(darkest_corner(shot, (0, 0, shot.width, shot.height)))
            time.sleep(0.07)
        sizes = [t[len(XMAX_PREFIX):] for t in prog.log_texts() if t.startswith(XMAX_PREFIX)]
        prog.close_with_key("q")
        expect(min(darkest) > GREY - 30,
               f"{what}: a corner as dark as {min(darkest):.0f} (of {GREY}) as the sky turns: "
               f"{[round(d) for d in darkest]}")
        expected = f"{quad_half_size(*centre, (width, height)):.3f}"
        expect(sizes and sizes[-1] == expected,
               f"{what}: the log gives the square's size as {sizes}, drawn at {expected}")


if __name__ == "__main__":
    program.main()
