"""skyturn --idle under sway, headless: the idle time from the compositor's Wayland
idle notifications (sway 1.7 offers org_kde_kwin_idle)."""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
import wayland
from idle_session import IdleOnWayland


class IdleSway(IdleOnWayland, program.DesktopTestCase):
    desktop_class = wayland.Sway
    source = "org_kde_kwin_idle"


if __name__ == "__main__":
    program.main()
