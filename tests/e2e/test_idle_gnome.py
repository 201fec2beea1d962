"""skyturn --idle under GNOME Shell, headless: the idle time from Mutter's
org.gnome.Mutter.IdleMonitor on the session bus (GNOME offers no Wayland idle
protocol to clients). One of the large desktops: make test-desktops runs it."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
import wayland
from idle_session import IdleOnWayland


@unittest.skipUnless(os.environ.get("SKYTURN_DESKTOPS"), "make test-desktops runs it")
class IdleGnome(IdleOnWayland, program.DesktopTestCase):
    desktop_class = wayland.Gnome
    source = "org.gnome.Mutter.IdleMonitor"
    on_session_bus = True


if __name__ == "__main__":
    program.main()
