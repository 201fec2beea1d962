"""The sky in the large Wayland desktops, through Xwayland: KWin with two outputs and
GNOME Shell with two monitors of different sizes (wayland_table.py has the cases).
make test-desktops runs it (SKYTURN_DESKTOPS=1, the install script's desktops group);
elsewhere it is skipped."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
import wayland
from wayland_table import XWAYLAND, session_case


class _OnRequest:
    """Starts the session only in make test-desktops."""

    def start(self):
        if not os.environ.get("SKYTURN_DESKTOPS"):
            raise unittest.SkipTest("run by make test-desktops")
        super().start()


# Both window managers cover each output with a full-screen X window and blend it by
# its opacity, and the keyboard grab keeps the keys there: the program stays an X
# client of Xwayland.
KWin = session_case(type("KWin", (_OnRequest, wayland.KWin), {}), mode=XWAYLAND)
Gnome = session_case(type("Gnome", (_OnRequest, wayland.Gnome), {}), mode=XWAYLAND)

if __name__ == "__main__":
    program.main()
