"""The sky in a window that another program owns: under the real XScreenSaver daemon,
in a plain window the test makes (as the daemon's preview is), and on the root window.
The screen is bare, as a screen saver finds it: no window manager, no compositor."""

import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from xml.etree import ElementTree

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from apt_root import AptRoot, build_package
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, ToolError, Xlib, wait_for
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, read_bmp24, read_log, settings_bytes
from program import MARKER_SKY, SHUTDOWN_LINES, TICK, Failure, expect
from sky import (MARKER_REACH, SkyPosition, correlation, luminance_blocks, quad_half_size, turn,
                 view_units)

# Settings that a run in a host's window must neither apply (a small framed window at
# the top left) nor write back. The step is small, so the squares stay near their
# places: red up and to the right, green up and to the left.
HOSTED_SETTINGS = settings_bytes(FrPerSec=20, Dfi=1, FullScr=0, Border=1, WinLeft=10, WinTop=20,
                                 WinWidth=300, WinHeight=200)
MARKER_ANGLES = {"red": 45, "green": 135}
# The hosts' own background, which the sky never shows.
HOST_COLOUR = 0xFF00FF
NO_WINDOW = "0x7ffffff0"
README = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
    __file__)))), "README.md")
INSTALLED_PROGRAM = "/usr/bin/skyturn"
INSTALLED_DESCRIPTION = "/usr/share/xscreensaver/config/skyturn.xml"


def readme_saver_example():
    """The ~/.xscreensaver that README gives as complete: the block after its marker."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    marker = "<!-- the saver example: tests/e2e/test_screensaver.py runs it -->\n```\n"
    expect(marker in text, "README has no saver example")
    return text.split(marker, 1)[1].split("```", 1)[0]


class _XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong)]


class HostWindow:
    """A plain window for the program to draw into, on a connection of its own, filled
    with HOST_COLOUR; destroying it is what a host's going away looks like."""

    def __init__(self, display, left, top, width, height):
        x = self._x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_void_p, ctypes.c_int]
        for name in ("XMapWindow", "XUnmapWindow", "XDestroyWindow"):
            getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._dpy = x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise ToolError(f"cannot open display {display}")
        self.left, self.top, self.width, self.height = left, top, width, height
        self.id = x.XCreateSimpleWindow(self._dpy, x.XDefaultRootWindow(self._dpy), left, top,
                                        width, height, 0, 0, HOST_COLOUR)
        x.XMapWindow(self._dpy, self.id)
        x.XSync(self._dpy, 0)

    def client(self):
        return self.left, self.top, self.width, self.height

    def resize(self, width, height):
        self.width, self.height = width, height
        self._x.XResizeWindow(self._dpy, self.id, width, height)
        self._x.XSync(self._dpy, 0)

    def name_as_virtual_root(self, named=None):
        """Puts __SWM_VROOT on the window, naming itself (or the window named), as a
        virtual-root window manager does."""
        x = self._x
        value = ctypes.c_ulong(named or self.id)
        xa_window = 33
        x.XChangeProperty(self._dpy, self.id, x.XInternAtom(self._dpy, b"__SWM_VROOT", 0),
                          xa_window, 32, 0, ctypes.byref(value), 1)
        x.XSync(self._dpy, 0)

    def unmap(self):
        self._x.XUnmapWindow(self._dpy, self.id)
        self._x.XSync(self._dpy, 0)

    def destroy(self):
        if self._dpy:
            self._x.XDestroyWindow(self._dpy, self.id)
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None


def _stat_fields(pid):
    """The fields of /proc/<pid>/stat after the command's name: state, parent, process
    group, session..."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()


def process_ended(pid):
    """Whether a process that is not ours has ended: gone, or a zombie its parent has
    not collected yet."""
    try:
        return _stat_fields(pid)[0] in "ZX"
    # Reaped between the open and the read, its file reads as "no such process".
    except (FileNotFoundError, ProcessLookupError):
        return True


def parent_of(pid):
    return int(_stat_fields(pid)[1])


def session_members(session):
    """The live processes in a session."""
    members = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = _stat_fields(entry)
            except (FileNotFoundError, ProcessLookupError):
                continue
            if int(fields[3]) == session and fields[0] not in "ZX":
                members.append(int(entry))
    return members


def signal_session(session, sig):
    for member in session_members(session):
        try:
            os.kill(member, sig)
        except ProcessLookupError:
            pass


def pid_of(path):
    """The process running this program file, if one does."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == path:
                    return int(entry)
            except OSError:
                continue
    return None


def arguments_of(pid):
    """A process's arguments after its program's name; None while the kernel has yet
    to set them up, as for a moment after the program is exec'd."""
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        words = f.read().decode().split("\0")
    return words[1:-1] if words != [""] else None


def host_colour_pixels(shot, client):
    left, top, width, height = client
    count = 0
    for y in range(top, top + height):
        row = slice(y * shot.width + left, y * shot.width + left + width)
        count += sum(1 for r, g, b in zip(shot.red[row], shot.green[row], shot.blue[row])
                     if r > 200 and b > 200 and g < 60)
    return count


class ScreenSaver(program.DesktopTestCase):
    window_manager = False

    def host(self, left, top, width, height):
        window = HostWindow(self.desk.display, left, top, width, height)
        self.addCleanup(window.destroy)
        return window

    def wait_sky_fills(self, client, what):
        """Waits until the marker sky fills client (left, top, width, height): both
        squares upright at their places about its centre, and none of the host's own
        colour showing."""
        radius = MARKER_REACH * quad_half_size(0, 0, client[2:])
        seen = []

        def placed():
            shot = self.desk.shot()
            found = SkyPosition(shot, client, (0, 0)).found
            seen[:] = [found]
            return (len(found) == 2 and
                    all(abs(square["radius"] - radius) < 0.04 and
                        abs(turn(MARKER_ANGLES[name], square["angle"])) < 8
                        for name, square in found.items()) and
                    host_colour_pixels(shot, client) == 0)

        try:
            wait_for(placed, 10, what, interval=0.1)
        except TimeoutError:
            raise Failure(f"{what}: the sky does not fill {client}; squares seen: {seen}")

    def wait_ticks(self, prog, count):
        start = prog.log_texts().count(TICK)

        def ticked():
            prog.check_alive()
            return prog.log_texts().count(TICK) >= start + count

        wait_for(ticked, 10, f"{count} ticks")

    def stop_with_sigterm(self, prog):
        """SIGTERM, as a host sends it: the program ends within half a second, by that
        signal, with the log's shutdown lines."""
        prog.proc.send_signal(signal.SIGTERM)
        try:
            prog.proc.wait(0.5)
        except subprocess.TimeoutExpired:
            raise Failure("the program was still running half a second after SIGTERM")
        prog.wait_exit(status=-signal.SIGTERM)
        self.assertEqual(prog.log_texts()[-2:], SHUTDOWN_LINES)

    def own_top_levels(self):
        """The program's windows straight below the root: with no window manager, its
        top-level windows."""
        out = self.desk.run(["xwininfo", "-root", "-children"])
        return [line.strip() for line in out.splitlines() if '("skyturn"' in line]

    def test_a_window_it_is_given_is_filled_followed_and_left_as_the_host_owns_it(self):
        host = self.host(100, 80, 400, 300)
        # A host that watches the root window (xsecurelock) hears what is asked of
        # the window manager there.
        root = Xlib(self.desk.display)
        self.addCleanup(root.close)
        root.watch_root_messages()
        prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: HOSTED_SETTINGS})
        prog.start(["--window-id", hex(host.id)])
        self.wait_sky_fills(host.client(), "in the given window")
        self.assertEqual(self.own_top_levels(), [],
                         "the program made a window of its own beside the host's")
        self.assertEqual(root.root_messages(), [],
                         "the program asked the window manager for its windows' states")
        inside = self.desk.children(host.id)
        self.assertTrue(inside, "nothing inside the host's window")
        for window, *_ in inside:
            self.assertIsNone(self.desk.prop(window, "_NET_WM_WINDOW_OPACITY"),
                              f"window {window:#x} has an opacity of its own")
        self.desk.move_pointer(300, 230)
        self.assertFalse(self.desk.xlib.pointer_is_blank(), "the pointer was hidden")

        # Keys and clicks are the host's: they end nothing.
        self.desk.click(300, 230)
        self.desk.keys("q", "Return")
        self.wait_ticks(prog, 5)
        prog.check_alive()

        host.resize(240, 180)
        self.wait_sky_fills(host.client(), "after the host window shrank")
        host.resize(520, 390)
        self.wait_sky_fills(host.client(), "after the host window grew")

        self.stop_with_sigterm(prog)
        self.assertEqual(prog.read(SETTINGS_FILE), HOSTED_SETTINGS,
                         "the settings file was written")
        self.assertEqual(sorted(os.listdir(prog.dir)),
                         sorted([LOG_FILE, SETTINGS_FILE, SKY_FILE, "skyturn"]))

    def test_every_way_of_naming_the_window_draws_there(self):
        # The small window stands for the daemon's preview.
        preview, other = self.host(40, 40, 200, 150), self.host(700, 500, 320, 240)
        cases = [
            ("--window-id in hex", ["--window-id", hex(preview.id)], {}),
            ("-window-id in decimal", ["-window-id", str(preview.id)], {}),
            ("XSCREENSAVER_WINDOW", [], {"XSCREENSAVER_WINDOW": hex(preview.id)}),
            ("--window-id before the environment", ["--window-id", hex(preview.id)],
             {"XSCREENSAVER_WINDOW": hex(other.id)}),
            ("the environment before --root", ["-root"], {"XSCREENSAVER_WINDOW": str(preview.id)}),
        ]
        for what, args, env in cases:
            with self.subTest(what):
                prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: HOSTED_SETTINGS})
                prog.start(args, env)
                self.wait_sky_fills(preview.client(), what)
                self.assertEqual(host_colour_pixels(self.desk.shot(), other.client()),
                                 other.width * other.height, "the other window was drawn in")
                self.stop_with_sigterm(prog)

    def test_the_root_window_or_the_virtual_root_it_names(self):
        prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: HOSTED_SETTINGS})
        prog.start(["--root"])
        self.wait_sky_fills((0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), "on the root window")
        self.stop_with_sigterm(prog)

        vroot = self.host(200, 150, 480, 360)
        vroot.name_as_virtual_root()
        prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: HOSTED_SETTINGS})
        prog.start(["-root"])
        self.wait_sky_fills(vroot.client(), "on the virtual root")
        self.stop_with_sigterm(prog)

    def test_a_virtual_root_that_is_gone_leaves_it_on_the_root_window_with_a_line(self):
        named_by = self.host(200, 150, 480, 360)
        named_by.name_as_virtual_root(named=int(NO_WINDOW, 16))
        named_by.unmap()
        prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: HOSTED_SETTINGS})
        prog.start(["--root"])
        self.wait_sky_fills((0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), "on the root window")
        lines = prog.error_text().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(NO_WINDOW, lines[0])
        self.assertIn("__SWM_VROOT", lines[0])
        self.stop_with_sigterm(prog)

    def test_a_host_window_grown_past_the_screen_is_drawn_as_far_as_the_screen_goes(self):
        host = self.host(100, 80, 400, 300)
        prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: HOSTED_SETTINGS})
        prog.start(["--window-id", hex(host.id)])
        self.wait_sky_fills(host.client(), "in the given window")
        host.resize(32767, 32767)
        on_screen = (100, 80, SCREEN_WIDTH - 100, SCREEN_HEIGHT - 80)
        self.wait_sky_fills(on_screen, "in the part of the host on the screen")
        for window, width, height, *_ in self.desk.children(host.id):
            self.assertTrue(width <= SCREEN_WIDTH and height <= SCREEN_HEIGHT,
                            f"window {window:#x} inside the host is {width}x{height}")
        self.stop_with_sigterm(prog)

    def test_the_host_window_going_ends_it(self):
        host = self.host(100, 80, 400, 300)
        prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: HOSTED_SETTINGS})
        prog.start(["--window-id", str(host.id)])
        self.wait_sky_fills(host.client(), "in the given window")
        host.destroy()
        prog.wait_exit(5)
        self.assertEqual(prog.log_texts()[-2:], SHUTDOWN_LINES)
        self.assertEqual(prog.read(SETTINGS_FILE), HOSTED_SETTINGS)

    def test_an_id_that_names_no_window_is_one_line_and_status_1(self):
        # A window that does exist, named with more than the 32 bits of an X id.
        host = self.host(100, 80, 400, 300)
        too_long = hex(host.id + (1 << 32))
        cases = [
            (["--window-id", ""], {}, ""),
            (["--window-id", ""], {"XSCREENSAVER_WINDOW": hex(host.id)}, ""),
            (["--window-id", too_long], {}, too_long),
            ([], {"XSCREENSAVER_WINDOW": str(host.id + (1 << 32))}, str(host.id + (1 << 32))),
            (["--window-id", NO_WINDOW], {}, NO_WINDOW),
            (["-window-id", "junk"], {}, "junk"),
            (["--window-id", "0"], {}, "0"),
            (["--window-id", "0x12z"], {}, "0x12z"),
            ([], {"XSCREENSAVER_WINDOW": NO_WINDOW}, NO_WINDOW),
            (["--root"], {"XSCREENSAVER_WINDOW": "-1"}, "-1"),
        ]
        for args, env, named in cases:
            with self.subTest(args=args, env=env):
                prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: HOSTED_SETTINGS})
                prog.start(args, env)
                self.assertEqual(prog.proc.wait(10), 1)
                self.running.remove(prog)
                errors = prog.error_text()
                self.assertEqual(len(errors.splitlines()), 1, errors)
                self.assertIn(f"'{named}'", errors)
                with open(prog.output, "rb") as f:
                    self.assertEqual(f.read(), b"")
                self.assertEqual(sorted(os.listdir(prog.dir)),
                                 sorted([SETTINGS_FILE, SKY_FILE, "skyturn"]))
        self.assertEqual(host_colour_pixels(self.desk.shot(), host.client()),
                         host.width * host.height, "the host's window was drawn in")

    # Under the real daemon ------------------------------------------------------------

    def as_nobody(self, argv, home, log_name):
        """One of XScreenSaver's programs, run as nobody with this home, in a session of
        its own. Stopping it stops the whole session: the daemon's helper (in a process
        group of its own) and the programs the helper runs would otherwise outlive the
        case and cover the screen of the next one."""
        env = dict(self.desk.env, HOME=home)
        env.pop("XDG_RUNTIME_DIR", None)
        with open(os.path.join(self.folder, log_name), "wb") as log:
            started = subprocess.Popen(
                ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", *argv],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True)

        def stop():
            signal_session(started.pid, signal.SIGTERM)
            started.wait(10)
            try:
                wait_for(lambda: not session_members(started.pid), 10,
                         f"the processes {argv[0]} started to end")
            except TimeoutError:
                left = session_members(started.pid)
                signal_session(started.pid, signal.SIGKILL)
                raise Failure(f"{left} outlived {argv[0]} by ten seconds")

        self.addCleanup(stop)
        return started

    def start_daemon(self, prog):
        """XScreenSaver as nobody (it starts no programs as root), with a home of its
        own whose settings name only this program; returns the home."""
        if not shutil.which("xscreensaver"):
            self.skipTest("no xscreensaver (scripts/install-deps.sh installs it)")
        home = tempfile.mkdtemp(prefix="home-", dir=self.folder)
        with open(os.path.join(home, ".xscreensaver"), "w") as f:
            f.write("mode:\t\tone\nselected:\t0\nlock:\t\tFalse\nfade:\t\tFalse\n"
                    "unfade:\t\tFalse\nsplash:\t\tFalse\ndpmsEnabled:\tFalse\n"
                    f"programs:\t{prog.path('skyturn')}\n")
        for entry in (home, os.path.join(home, ".xscreensaver")):
            os.chown(entry, *self.nobody)
        self.as_nobody(["xscreensaver", "-no-splash", "-verbose"], home, "xscreensaver.log")
        wait_for(lambda: self.desk.run(["xscreensaver-command", "-time"]), 10,
                 "the daemon to answer")
        return home

    def screen_fit(self, shot, picture=None):
        """How well the screen matches the picture (by default the real sky) mapped as
        an upright square about the centre, and how well its mirror image does."""
        width, height, rows = read_bmp24(picture or self.real_sky)
        half = quad_half_size(0, 0, (shot.width, shot.height))
        client = (0, 0, shot.width, shot.height)

        def expected(x, y):
            ux, uy = view_units(x, y, client)
            px = min(width - 1, max(0, int((ux + half) / (2 * half) * width)))
            py = min(height - 1, max(0, int((half - uy) / (2 * half) * height)))
            return rows[py][px * 3 + 1]

        drawn = luminance_blocks(lambda x, y: shot.green[y * shot.width + x], shot.width,
                                 shot.height)
        return (correlation(drawn, luminance_blocks(expected, shot.width, shot.height)),
                correlation(drawn, luminance_blocks(lambda x, y: expected(shot.width - 1 - x, y),
                                                    shot.width, shot.height)))

    def test_the_daemon_starts_it_on_activate_and_ends_it_on_deactivate(self):
        prog = self.program({SKY_FILE: self.real_sky, SETTINGS_FILE: HOSTED_SETTINGS},
                            as_nobody=True)
        self.start_daemon(prog)
        self.desk.run(["xscreensaver-command", "-activate"])
        pid = wait_for(lambda: pid_of(prog.path("skyturn")), 10, "the daemon to start it")
        wait_for(lambda: os.path.exists(prog.path(LOG_FILE)) and
                 prog.log_texts().count(TICK) >= 10, 10, "ten frames")
        fit, mirror_fit = self.screen_fit(self.desk.shot())
        self.assertTrue(fit > 0.9 and fit > mirror_fit + 0.2,
                        f"the screen does not show the sky upright (fit {fit:.2f}, "
                        f"mirrored {mirror_fit:.2f})")

        # The daemon passes -deactivate on to its helper, the program's parent, as a
        # SIGTERM; the helper acts on it when its own event loop next wakes, seconds
        # later at times, and then sends the program its SIGTERM and ends.
        helper = parent_of(pid)
        self.desk.run(["xscreensaver-command", "-deactivate"])
        wait_for(lambda: process_ended(helper), 10, "the daemon's helper to end")
        try:
            wait_for(lambda: process_ended(pid), 1, "the program to end")
        except TimeoutError:
            raise Failure("the program was still running a second after its host ended")
        self.assertEqual(prog.log_texts()[-2:], SHUTDOWN_LINES)
        self.assertEqual(prog.read(SETTINGS_FILE), HOSTED_SETTINGS,
                         "the settings file was written")
        self.assertEqual(sorted(os.listdir(prog.dir)),
                         sorted([LOG_FILE, SETTINGS_FILE, SKY_FILE, "skyturn"]))

    def test_the_settings_dialogue_shows_it_in_its_preview(self):
        prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: HOSTED_SETTINGS},
                            as_nobody=True)
        home = self.start_daemon(prog)
        dialogue = self.as_nobody(["xscreensaver-settings"], home, "settings.log")
        pid = wait_for(lambda: pid_of(prog.path("skyturn")), 15,
                       "the dialogue to start the program in its preview")
        args = wait_for(lambda: arguments_of(pid), 5, "the program's arguments")
        # The description of an installed package, when the machine has one, adds
        # its --root in front: the window's id comes after it.
        self.assertIn(args[:-2], [[], ["--root"]], args)
        self.assertEqual(args[-2], "--window-id", args)
        preview = self.desk.geometry(int(args[-1], 0))[:4]
        self.assertLess(preview[2] * preview[3], SCREEN_WIDTH * SCREEN_HEIGHT / 4,
                        f"a preview of {preview}")
        self.wait_sky_fills(preview, "in the preview")

        dialogue.terminate()
        dialogue.wait(10)
        wait_for(lambda: process_ended(pid), 5, "the program to end with the dialogue")
        self.assertEqual(prog.log_texts()[-2:], SHUTDOWN_LINES)
        self.assertEqual(prog.read(SETTINGS_FILE), HOSTED_SETTINGS)

    # Installed with apt, chosen by README's example -----------------------------------

    package = None

    def installed(self):
        """The built package installed with apt in an overlaid root, and a home for
        nobody holding README's saver example alone as its ~/.xscreensaver; the root,
        the home, and the environment to run XScreenSaver's programs in."""
        if not self.nobody:
            self.skipTest("cannot run as nobody (needs root and setpriv)")
        if not shutil.which("xscreensaver"):
            self.skipTest("no xscreensaver (scripts/install-deps.sh installs it)")
        root = AptRoot(self, self.folder)
        if not ScreenSaver.package:
            ScreenSaver.package = build_package(os.path.join(self.workdir, "package"))
        root.install(ScreenSaver.package)
        home = os.path.join(self.folder, "home")
        os.mkdir(home, 0o700)
        with open(os.path.join(home, ".xscreensaver"), "w") as f:
            f.write(readme_saver_example())
        for entry in (home, os.path.join(home, ".xscreensaver")):
            os.chown(entry, *self.nobody)
        env = dict(self.desk.env, HOME=home)
        env.pop("XDG_RUNTIME_DIR", None)
        env.pop("LD_PRELOAD", None)
        root.spawn(["xscreensaver", "-no-splash", "-verbose"], env,
                   os.path.join(self.folder, "xscreensaver.log"), as_nobody=True)
        wait_for(lambda: self.desk.run(["xscreensaver-command", "-time"]), 10,
                 "the daemon to answer")
        return root, home, env

    def test_readmes_example_alone_makes_the_daemon_run_the_installed_program(self):
        root, home, _ = self.installed()
        self.desk.run(["xscreensaver-command", "-activate"])
        # The daemon fades the screen out first (README's file leaves its fade on).
        pid = wait_for(lambda: pid_of(root.path(INSTALLED_PROGRAM)), 20,
                       "the daemon to start the installed program")
        log = os.path.join(home, ".local/state/skyturn", LOG_FILE)
        wait_for(lambda: os.path.exists(log) and
                 [line.text for line in read_log(log)].count(TICK) >= 10, 10, "ten frames")
        with open(root.written("/usr/share/skyturn/Sky.bmp"), "rb") as f:
            fit, mirror_fit = self.screen_fit(self.desk.shot(), f.read())
        self.assertTrue(fit > 0.9 and fit > mirror_fit + 0.2,
                        f"the screen does not show the installed sky upright (fit {fit:.2f}, "
                        f"mirrored {mirror_fit:.2f})")
        self.desk.run(["xscreensaver-command", "-deactivate"])
        wait_for(lambda: process_ended(pid), 5, "the program to end")
        self.assertEqual([line.text for line in read_log(log)][-2:], SHUTDOWN_LINES)
        self.assertFalse(os.path.exists(os.path.join(home, ".config/skyturn", SETTINGS_FILE)),
                         "the settings file was written")

    def test_the_settings_dialogue_reads_the_installed_description(self):
        root, home, env = self.installed()
        with open(root.written(INSTALLED_DESCRIPTION), "rb") as f:
            description = ElementTree.fromstring(f.read())
        self.assertEqual((description.tag, description.get("name"), description.get("_label")),
                         ("screensaver", "skyturn", "Skyturn"))
        self.assertEqual(description.find("command").get("arg"), "--root")
        self.assertIn("night sky", " ".join(description.findtext("_description").split()))

        trace = os.path.join(home, "settings.trace")
        output = os.path.join(self.folder, "settings.log")
        root.spawn(["strace", "-e", "trace=openat", "-o", trace, "xscreensaver-settings"], env,
                   output, as_nobody=True)
        wait_for(lambda: pid_of(root.path(INSTALLED_PROGRAM)), 20,
                 "the dialogue to start the installed program in its preview")
        with open(trace) as f:
            opened = [line for line in f if INSTALLED_DESCRIPTION in line]
        self.assertTrue(opened and all(re.search(r"\) = [0-9]+$", line.rstrip())
                                       for line in opened), opened)
        with open(output, errors="replace") as f:
            complaints = [line for line in f if "skyturn.xml" in line]
        self.assertEqual(complaints, [], "the dialogue could not read the description")


if __name__ == "__main__":
    program.main()
