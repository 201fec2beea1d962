"""The fade-in where no compositing manager blends the windows: the program blends
its frames over the desktop itself, and follows a compositing manager that starts or
stops meanwhile."""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from fade import (Stage, bright_area, bright_desktop, check_blend, check_sky_alone, end, files,
                  step_of, watch_the_fade)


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


if __name__ == "__main__":
    program.main()
