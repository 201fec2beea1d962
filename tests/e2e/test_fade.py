"""The fade-in where no compositing manager blends the windows: the program blends
its frames over the desktop itself, and follows a compositing manager that starts or
stops meanwhile."""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from fade import watch_the_fade


class Fade(program.DesktopTestCase):
    window_manager = False  # a bare X server: nothing blends the windows

    def test_the_sky_fades_in_over_the_desktop_without_a_compositing_manager(self):
        watch_the_fade(self, self.desk)


if __name__ == "__main__":
    program.main()
