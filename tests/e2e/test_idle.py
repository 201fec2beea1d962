"""skyturn --idle on X11: the watcher shows the sky, a run of the program of its own,
once the session has had no input for the delay, and goes back to watching when it
ends; what asks the screen to stay on keeps it away; one watcher a session. Also the
program started while the X screen saver blanks the screen, as a watcher that fires
late starts it."""

import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import Desktop, ToolError, wait_for
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, settings_bytes
from idle_session import sky_runs
from program import MARKER_SKY, SHUTDOWN_LINES, Failure, expect

DELAY = 3
FILES = {SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(FrPerSec=20)}
# When the sky counts as shown "after about the delay": the watcher asks the X server
# when the delay can be reached at the earliest, and a new run needs a moment to map.
EARLIEST, LATEST = DELAY - 0.5, DELAY + 4


class _ScreenSaverInfo(ctypes.Structure):
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong),
                ("event_mask", ctypes.c_ulong)]


_SCREEN_SAVER_ON = 1


class ScreenSaverClient:
    """A connection of its own to the X server's screen saver extension: it suspends the
    screen saver as a video player does, and reads the screen saver's state."""

    def __init__(self, display):
        x = self._x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xss = self._xss = ctypes.CDLL(ctypes.util.find_library("Xss") or "libXss.so.1")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xss.XScreenSaverSuspend.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                              ctypes.POINTER(_ScreenSaverInfo)]
        self._dpy = x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise ToolError(f"cannot open display {display}")

    def suspend(self, suspended):
        self._xss.XScreenSaverSuspend(self._dpy, 1 if suspended else 0)
        self._x.XSync(self._dpy, 0)

    def blanking(self):
        info = _ScreenSaverInfo()
        self._xss.XScreenSaverQueryInfo(self._dpy, self._x.XDefaultRootWindow(self._dpy),
                                        ctypes.byref(info))
        return info.state == _SCREEN_SAVER_ON

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None


class SessionBus:
    """A session bus of the test's own (dbus-daemon), and a client of it that holds an
    org.freedesktop.ScreenSaver inhibition for as long as it stays connected, as a video
    player does (through libdbus, which Python has no module for here)."""

    _TYPE_STRING = ord("s")
    _TYPE_UINT32 = ord("u")
    _TYPE_INVALID = 0

    def __init__(self, workdir):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                       stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, cwd=workdir)
        self.address = self.daemon.stdout.readline().decode().strip()
        d = self._dbus = ctypes.CDLL(ctypes.util.find_library("dbus-1") or "libdbus-1.so.3")
        d.dbus_connection_open_private.restype = ctypes.c_void_p
        d.dbus_connection_open_private.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        d.dbus_bus_register.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        d.dbus_message_new_method_call.restype = ctypes.c_void_p
        d.dbus_message_new_method_call.argtypes = [ctypes.c_char_p] * 4
        d.dbus_connection_send_with_reply_and_block.restype = ctypes.c_void_p
        d.dbus_connection_send_with_reply_and_block.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                                                ctypes.c_int, ctypes.c_void_p]
        d.dbus_message_get_args.restype = ctypes.c_uint
        d.dbus_connection_close.argtypes = [ctypes.c_void_p]
        d.dbus_connection_unref.argtypes = [ctypes.c_void_p]
        d.dbus_message_unref.argtypes = [ctypes.c_void_p]
        self._player = None
        self._desktop = None
        self._cookie = None

    def _call(self, method, *args):
        d = self._dbus
        message = d.dbus_message_new_method_call(b"org.freedesktop.ScreenSaver",
                                                 b"/org/freedesktop/ScreenSaver",
                                                 b"org.freedesktop.ScreenSaver", method)
        d.dbus_message_append_args(ctypes.c_void_p(message), *args, self._TYPE_INVALID)
        reply = d.dbus_connection_send_with_reply_and_block(self._player, message, 5000, None)
        d.dbus_message_unref(message)
        expect(reply, f"org.freedesktop.ScreenSaver.{method.decode()} got no answer")
        return reply

    def inhibit(self):
        d = self._dbus
        self._player = d.dbus_connection_open_private(self.address.encode(), None)
        expect(self._player and d.dbus_bus_register(self._player, None), "no session bus")
        name, reason = ctypes.c_char_p(b"player"), ctypes.c_char_p(b"a video")
        reply = self._call(b"Inhibit", self._TYPE_STRING, ctypes.byref(name), self._TYPE_STRING,
                           ctypes.byref(reason))
        cookie = ctypes.c_uint32()
        d.dbus_message_get_args(ctypes.c_void_p(reply), None, self._TYPE_UINT32,
                                ctypes.byref(cookie), self._TYPE_INVALID)
        d.dbus_message_unref(reply)
        self._cookie = cookie.value

    def uninhibit(self):
        cookie = ctypes.c_uint32(self._cookie)
        self._dbus.dbus_message_unref(self._call(b"UnInhibit", self._TYPE_UINT32,
                                                 ctypes.byref(cookie)))

    def take_over(self):
        """Another connection, a desktop's screen saver started later, takes the name
        from its owner; True when it got it."""
        d = self._dbus
        d.dbus_bus_request_name.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint,
                                            ctypes.c_void_p]
        self._desktop = d.dbus_connection_open_private(self.address.encode(), None)
        expect(self._desktop and d.dbus_bus_register(self._desktop, None), "no session bus")
        replace_existing, primary_owner = 2, 1
        return d.dbus_bus_request_name(self._desktop, b"org.freedesktop.ScreenSaver",
                                       replace_existing, None) == primary_owner

    def leave(self):
        """The player's connection closes, as when it crashes."""
        if self._player:
            self._dbus.dbus_connection_close(self._player)
            self._dbus.dbus_connection_unref(self._player)
            self._player = None

    def stop(self):
        self.leave()
        if self._desktop:
            self._dbus.dbus_connection_close(self._desktop)
            self._dbus.dbus_connection_unref(self._desktop)
        self.daemon.terminate()
        self.daemon.wait(5)
        self.daemon.stdout.close()


class Idle(program.DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.saver = ScreenSaverClient(self.desk.display)
        self.addCleanup(self.saver.close)

    def watcher(self, files=FILES, env=None):
        prog = self.program(files)
        prog.start(["--idle", f"{DELAY}s"], env=env)
        wait_for(lambda: "idle time from" in prog.error_text() or not prog.alive() or None, 10,
                 "the watcher to start")
        prog.check_alive()
        return prog

    def keep_busy(self, seconds):
        """Moves the pointer every second for so long, as a user does; returns when it
        last moved."""
        deadline = time.monotonic() + seconds
        x = 100
        while True:
            x = 300 if x == 100 else 100
            self.desk.run(["xdotool", "mousemove", str(x), "200"])
            moved = time.monotonic()
            if moved > deadline:
                return moved
            time.sleep(1)

    def sky_window(self, watcher, timeout):
        """The sky's main window, once it shows; (its run's pid, the window)."""

        def shown():
            watcher.check_alive()
            for pid in sky_runs(watcher):
                windows = self.desk.windows(pid, watcher.title)
                if windows:
                    return pid, windows[0]
            return None

        return wait_for(shown, timeout, "the sky to show")

    def expect_no_sky(self, watcher, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            watcher.check_alive()
            expect(not sky_runs(watcher), "the sky was started")
            time.sleep(0.1)

    def shown_after_quiet(self, watcher, quiet_since):
        """Waits for the sky; checks it came about the delay after the last input."""
        pid, window = self.sky_window(watcher, LATEST + 2)
        after = time.monotonic() - quiet_since
        expect(EARLIEST <= after <= LATEST, f"the sky showed {after:.1f} s after the last input")
        return pid, window

    def end_sky_with_key(self, watcher, pid, window):
        self.desk.activate(window)
        self.desk.keys("q")
        wait_for(lambda: pid not in sky_runs(watcher), 10, "the sky to end")
        return time.monotonic()

    def test_shows_the_sky_after_the_delay_without_input_and_again_after_a_key_ends_it(self):
        watcher = self.watcher()
        quiet = self.keep_busy(DELAY + 3)
        expect(not sky_runs(watcher), "the sky showed while the pointer kept moving")
        pid, window = self.shown_after_quiet(watcher, quiet)
        # The run is the program as started by hand, with its log (written 128 bytes at
        # a time) in the program's folder.
        wait_for(lambda: "form create. все" in watcher.log_texts(), 5, "the sky's log")
        ended = self.end_sky_with_key(watcher, pid, window)
        self.assertEqual(watcher.log_texts()[-2:], SHUTDOWN_LINES)
        watcher.check_alive()
        second, _ = self.shown_after_quiet(watcher, ended)
        self.assertNotEqual(second, pid)

    def test_a_suspended_screen_saver_keeps_the_sky_away_until_it_resumes(self):
        self.saver.suspend(True)
        watcher = self.watcher()
        self.expect_no_sky(watcher, DELAY + 3)
        self.saver.suspend(False)
        self.shown_after_quiet(watcher, time.monotonic())

    def test_an_inhibition_on_the_session_bus_keeps_the_sky_away_until_it_ends(self):
        bus = SessionBus(self.folder)
        self.addCleanup(bus.stop)
        watcher = self.watcher(env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        # The watcher owns org.freedesktop.ScreenSaver, where no desktop does.
        wait_for(lambda: self._owned(bus), 10, "the watcher to own org.freedesktop.ScreenSaver")
        for release in ("uninhibit", "leave", "take_over"):
            with self.subTest(release=release):
                bus.inhibit()
                self.expect_no_sky(watcher, DELAY + 2)
                getattr(bus, release)()
                pid, window = self.shown_after_quiet(watcher, time.monotonic())
                self.end_sky_with_key(watcher, pid, window)

    def _owned(self, bus):
        done = subprocess.run(["dbus-send", f"--bus={bus.address}", "--print-reply",
                               "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.NameHasOwner",
                               "string:org.freedesktop.ScreenSaver"],
                              capture_output=True, timeout=10)
        return b"boolean true" in done.stdout

    def test_a_second_watcher_says_so_and_exits_with_1(self):
        first = self.watcher()
        second = self.program(FILES).start(["--idle", "90s"])
        self.assertEqual(second.proc.wait(10), 1)
        self.case_line(second, "an idle watcher already runs in this session "
                               f"({self.desk.display})")
        first.check_alive()

    def case_line(self, prog, text):
        self.assertEqual(prog.error_text(), f"skyturn: {text}\n")

    def test_sigterm_during_the_sky_ends_both_with_the_settings_saved(self):
        watcher = self.watcher(files={SKY_FILE: MARKER_SKY})
        pid, _ = self.sky_window(watcher, LATEST + 2)
        expect(not os.path.exists(watcher.path(SETTINGS_FILE)), "settings before the end")
        watcher.proc.send_signal(signal.SIGTERM)
        self.assertEqual(watcher.proc.wait(15), -signal.SIGTERM)
        self.running.remove(watcher)
        expect(not os.path.exists(f"/proc/{pid}"), "the sky outlived its watcher")
        self.assertEqual(len(watcher.read(SETTINGS_FILE)), 48)
        self.assertEqual(watcher.log_texts()[-2:], SHUTDOWN_LINES)

    def test_the_end_of_the_session_ends_both_with_the_settings_saved(self):
        # A session of its own, a bare X server, that the case can end.
        session = Desktop(self.folder, window_manager=False)
        session.start()
        self.addCleanup(session.stop)
        prog = self.program({SKY_FILE: MARKER_SKY})
        prog.start(["--idle", f"{DELAY}s"], env=dict(session.program_env, **prog.xdg_folders()))
        pid = wait_for(lambda: [p for p in sky_runs(prog) if session.windows(p, prog.title)],
                       LATEST + 5, "the sky to show")[0]
        session.stop()
        self.assertEqual(prog.proc.wait(15), 0)
        self.running.remove(prog)
        expect(not os.path.exists(f"/proc/{pid}"), "the sky outlived its watcher")
        self.assertEqual(len(prog.read(SETTINGS_FILE)), 48)

    def test_the_program_started_while_the_screen_saver_blanks_ends_the_blanking(self):
        self.desk.run(["xset", "s", "activate"])
        wait_for(self.saver.blanking, 5, "the screen saver to blank the screen")
        prog = self.start(FILES)
        prog.main_window()
        wait_for(lambda: not self.saver.blanking(), 5, "the screen saver to stop blanking")
        self.assertEqual(prog.close_with_key(), [])


if __name__ == "__main__":
    program.main()
