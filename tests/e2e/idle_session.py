"""The idle watcher's cases on a headless Wayland session (wayland.py), for the modules
that run them on one compositor each: the sky shows after the idle time, input through
the compositor keeps it away, and the watcher names the idle source it found."""

import time

from desktop import wait_for
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, settings_bytes
from program import MARKER_SKY, TICK, expect

DELAY = 3
FILES = {SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(FrPerSec=20)}
# The compositor counts the delay from the last input it saw; Xwayland's window needs
# a moment to map.
EARLIEST, LATEST = DELAY - 0.5, DELAY + 6


def _log_of(pid):
    """The log a run keeps beside its program, in its own folder."""
    try:
        with open(f"/proc/{pid}/cwd/{LOG_FILE}", "rb") as f:
            return f.read()
    except OSError:
        return b""


def sky_runs(watcher):
    """The pids of the watcher's runs of the sky."""
    pid = watcher.proc.pid
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


class IdleOnWayland:
    """Mixed into a program.DesktopTestCase whose desktop_class is a Wayland session;
    source is the idle source the session is expected to offer."""

    source = None
    on_session_bus = False  # whether the source is on the session's bus

    def watcher(self):
        prog = self.program(FILES, as_nobody=True)
        bus = {"DBUS_SESSION_BUS_ADDRESS": self.desk.bus_address()} if self.on_session_bus else {}
        prog.start(["--idle", f"{DELAY}s"], env=bus)
        line = wait_for(lambda: prog.error_text() or not prog.alive(), 20, "the watcher's line")
        prog.check_alive()
        expect(f"(idle time from {self.source})" in line, f"the watcher said: {line}")
        return prog

    def sky_window(self, watcher, timeout):
        def shown():
            watcher.check_alive()
            for pid in sky_runs(watcher):
                windows = self.desk.windows(pid, watcher.title)
                if windows:
                    return windows[0]
                # A Wayland client of its own has no X window: its frames show.
                if TICK.encode("cp1251") in _log_of(pid):
                    return pid
            return None

        return wait_for(shown, timeout, "the sky to show")

    def test_the_sky_shows_after_the_idle_time_and_input_keeps_it_away(self):
        watcher = self.watcher()
        deadline = time.monotonic() + DELAY + 3
        x = 100
        while True:
            x = 400 if x == 100 else 100
            self.desk.move_pointer(x, 300)
            quiet = time.monotonic()
            expect(not sky_runs(watcher), "the sky was started while the pointer kept moving")
            if quiet > deadline:
                break
            time.sleep(1)
        self.sky_window(watcher, LATEST + 2)
        after = time.monotonic() - quiet
        expect(EARLIEST <= after <= LATEST, f"the sky showed {after:.1f} s after the last input")
