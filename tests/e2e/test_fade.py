"""The fade-in where no compositing manager blends the windows: the program blends
its frames over the desktop itself, and follows a compositing manager that starts or
stops meanwhile."""

import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fade import (BRIGHT, BRIGHT_MIDDLE, SKY, Stage, bright_area, bright_desktop, check_blend,
                  check_sky_alone, end, files, step_of, watch_the_fade)

# How long after a compositing manager is killed the frame may show unblended: the X
# server shows what was last drawn in the window at once, and a window can only be
# drawn again, which takes about 10 ms here; the rest is room for a busy machine. A
# frame's tick at 5 frames a second is 200 ms away.
FLASH_MS = 80


class Fade(program.DesktopTestCase):
    window_manager = False  # a bare X server: nothing blends the windows

    def test_the_sky_fades_in_over_the_desktop_without_a_compositing_manager(self):
        watch_the_fade(self, self.desk)

    def test_a_compositing_manager_that_starts_or_stops_during_the_fade_is_followed(self):
        desk = self.desk
        desktop = bright_desktop(self, desk)
        # 20 frames a second: the fade lasts about 13 s, time for the compositor to come
        # and go.
        prog = self.start(files(fps=20))
        window = prog.main_window()
        check_blend(desktop, Stage(desk, window, 20), "before a compositing manager starts")
        desk.start_compositor()
        self.addCleanup(lambda: desk.compositor and desk.stop_compositor())
        # It paints the root grey; the bright window under the program stays as it was.
        check_blend(desktop, Stage(desk, window, step_of(desk, window) + 10),
                    "while a compositing manager blends the window", bright_area())
        desk.stop_compositor()
        check_blend(desktop, Stage(desk, window, step_of(desk, window) + 10),
                    "once the compositing manager has gone", bright_area())
        check_sky_alone(Stage(desk, window, 255, settle=0.3), "after the last step")
        end(prog)

    def test_a_compositing_manager_killed_during_the_fade_shows_no_unblended_frame_for_long(self):
        desk = self.desk
        bright_desktop(self, desk)
        desk.start_compositor()
        self.addCleanup(lambda: desk.compositor and desk.stop_compositor())
        # 5 frames a second, killed right after a step: the next tick is 200 ms away.
        prog = self.start(files(fps=5))
        window = prog.main_window()
        wait_for(lambda: step_of(desk, window) >= 8, 20, "step 8 of the fade")
        step = step_of(desk, window)
        wait_for(lambda: step_of(desk, window) > step, 2, "the next step", interval=0.002)
        killed = time.monotonic()
        desk.compositor.kill()
        seen = []  # (ms since the kill, the step the pixel shows the sky at)
        while time.monotonic() - killed < 0.4:
            red = desk.xlib.area(*BRIGHT_MIDDLE, 1, 1)[0][0]
            seen.append(((time.monotonic() - killed) * 1000,
                         255 * (BRIGHT[0] - red) / (BRIGHT[0] - SKY[0])))
        desk.stop_compositor()
        # The opacity of the frame shown, read from the screen: the blend's rounding is
        # about a step, a repaint at once adds one, the ticks meanwhile two more.
        allowed = step_of(desk, window) + 4
        flashes = [at for at, shown in seen if shown > allowed]
        self.assertLessEqual(max(flashes, default=0), FLASH_MS,
                             f"the sky shown beyond step {allowed}, up to step "
                             f"{max(shown for _, shown in seen):.0f}, at "
                             f"{', '.join(f'{at:.1f}' for at in flashes[:3])}... ms after the "
                             "compositing manager was killed")
        self.assertLessEqual(abs(seen[-1][1] - step_of(desk, window)), 3,
                             "the blend once the compositing manager has gone")
        end(prog)


if __name__ == "__main__":
    program.main()
