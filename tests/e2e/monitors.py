"""A desktop of several monitors: a real Xorg server with the dummy video driver.

Xvfb has one RandR output and no way to add monitors. Xorg's dummy driver has
sixteen outputs (DUMMY0..DUMMY15) that RandR switches on, off and moves like real
monitors, and Mesa draws on it with GLX as on Xvfb. Xorg must run as root; where it
cannot start, the module's cases are skipped with the reason.

The monitors are laid out with xrandr: a mode made with gtf for each size, given
to an output and placed. Openbox manages the windows; there is no compositor, so
window opacity is only a property and the sky shows at full strength at once.
"""

import os
import re
import unittest

from desktop import Area, Desktop, ToolError, require_tools, wait_for

_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                       "xorg-dummy.conf")

OUTPUTS = [f"DUMMY{i}" for i in range(16)]


class Monitor(Area):
    """One monitor's bounds in screen pixels."""

    def __init__(self, width, height, left, top):
        super().__init__(left, top, width, height)

    def __repr__(self):
        return f"{self.width}x{self.height}+{self.left}+{self.top}"


class MonitorDesktop(Desktop):
    """Xorg with the dummy driver and openbox; monitors laid out with set_layout."""

    composites = False

    def __init__(self, workdir, window_manager=True):
        super().__init__(workdir, window_manager)
        self.modes = set()
        self.layout = []

    def _start_server(self):
        if os.geteuid() != 0:
            raise unittest.SkipTest("Xorg with the dummy driver needs root")
        require_tools(("Xorg", "xrandr", "gtf"))
        try:
            # -config: a file of its own; the server reads xorg.conf.d too, which
            # holds input classes only, and AutoAddDevices keeps real devices out.
            return self._serve(["Xorg", "-config", _CONFIG, "-noreset", "-nolisten", "tcp",
                                "-logfile", os.path.join(self.workdir, "Xorg.log")], "xorg")
        except ToolError as e:
            raise unittest.SkipTest(f"Xorg with the dummy driver did not start: {e}")

    def set_layout(self, monitors):
        """Switches on one output a monitor, in order (the first is the primary), and
        every other output off; waits until RandR reports the new layout."""
        argv = ["xrandr"]
        right = max(m.left + m.width for m in monitors)
        bottom = max(m.top + m.height for m in monitors)
        for output, monitor in zip(OUTPUTS, monitors):
            mode = self._mode(monitor.width, monitor.height)
            self.run(["xrandr", "--addmode", output, mode])
            argv += ["--output", output, "--mode", mode, "--pos", f"{monitor.left}x{monitor.top}"]
            if output == OUTPUTS[0]:
                argv.append("--primary")
        for output in OUTPUTS[len(monitors):]:
            argv += ["--output", output, "--off"]
        self.run(argv + ["--fb", f"{right}x{bottom}"])
        self.layout = list(monitors)
        wanted = sorted(repr(m) for m in monitors)
        wait_for(lambda: sorted(self.monitors()) == wanted, 5, f"the monitors {wanted}")

    def switch_off(self, index):
        """Switches one monitor of the layout off; xrandr may move the others."""
        self.run(["xrandr", "--output", OUTPUTS[index], "--off"])
        count = len(self.layout) - 1
        wait_for(lambda: len(self.current()) == count, 5, f"{count} monitors")

    def monitors(self):
        """The monitors RandR reports now, as WxH+X+Y (xrandr may move the others when
        one is switched off)."""
        return [repr(m) for m in self.current()]

    def current(self):
        """The monitors RandR reports now."""
        out = self.run(["xrandr", "--listmonitors"])
        return [Monitor(int(w), int(h), int(x), int(y)) for w, h, x, y in
                re.findall(r"(\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", out)]

    def _mode(self, width, height):
        name = f"skyturn-{width}x{height}"
        if name not in self.modes:
            out = self.run(["gtf", str(width), str(height), "60"])
            line = re.search(r'Modeline\s+"[^"]+"\s+(.*)', out).group(1).split()
            self.run(["xrandr", "--newmode", name, *line])
            self.modes.add(name)
        return name

    def click_until(self, x, y, button, done, what, tries=3):
        """Clicks at a screen point until done() is true. On this server (XTEST with no
        real pointer behind it) a client's first press may never reach it; Xvfb
        delivers every one."""
        for _ in range(tries):
            self.click(x, y, button)
            try:
                return wait_for(done, 1, what)
            except TimeoutError:
                continue
        raise TimeoutError(f"{what}: nothing after {tries} clicks at {x},{y}")
