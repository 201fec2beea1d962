"""The sky in the large Wayland desktops: KWin with two outputs, where the program is a
Wayland client of its own on the overlay layer, and GNOME Shell with two monitors of
different sizes, where it runs through Xwayland (wayland_table.py has the cases).
make test-desktops runs it (SKYTURN_DESKTOPS=1, the install script's desktops group);
elsewhere it is skipped."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
import wayland
from wayland_table import NATIVE, session_case


class _OnRequest:
    """Starts the session only in make test-desktops."""

    def start(self):
        if not os.environ.get("SKYTURN_DESKTOPS"):
            raise unittest.SkipTest("run by make test-desktops")
        super().start()


# KWin hands the keyboard to a window that opens later, over the full-screen sky.
KWin = session_case(type("KWin", (_OnRequest, wayland.KWin), {}), mode=NATIVE,
                    expected_failures=(
    "test_a_window_that_opens_later_does_not_take_the_keys",))
Gnome = session_case(type("Gnome", (_OnRequest, wayland.Gnome), {}))

if __name__ == "__main__":
    program.main()
