"""skyturn --idle under GNOME Shell, headless: the idle time from Mutter's
org.gnome.Mutter.IdleMonitor on the session bus (GNOME offers no Wayland idle
protocol to clients). One of the large desktops: make test-desktops runs it."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import ToolError
import wayland
from idle_session import IdleOnWayland


class GnomeWithSystemBus(wayland.Gnome):
    """NOTE: GNOME Shell 43 stops as it starts where there is no system bus (its power
    indicator connects to one), as in a container: the session gets one of its own,
    a second dbus-run-session's bus taken as the system bus."""

    def command(self):
        return ["dbus-run-session", "--", "sh", "-c",
                'DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" exec "$@"', "sh",
                *super().command()]

    def bus_address(self):
        """The shell's own session bus, the inner one."""
        for pid in wayland._descendants(self.session.pid):
            if os.path.basename((wayland._cmdline(pid) or [""])[0]) == "gnome-shell":
                return wayland._environ(pid)["DBUS_SESSION_BUS_ADDRESS"]
        raise ToolError("no gnome-shell in the session")


@unittest.skipUnless(os.environ.get("SKYTURN_DESKTOPS"), "make test-desktops runs it")
class IdleGnome(IdleOnWayland, program.DesktopTestCase):
    desktop_class = GnomeWithSystemBus
    source = "org.gnome.Mutter.IdleMonitor"
    on_session_bus = True


if __name__ == "__main__":
    program.main()
