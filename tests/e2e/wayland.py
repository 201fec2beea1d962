"""Headless Wayland sessions with Xwayland, for the end-to-end suite.

Four compositors, each run headless as the unprivileged user nobody, with a home and
an XDG_RUNTIME_DIR of its own in the work folder, in a private mount namespace whose
/tmp/.X11-unix is its own (so its Xwayland's socket files stay out of everyone
else's); Xwayland's lock file and abstract socket are the machine's, so its display
number never clashes with another X server's:

    Sway     2 outputs, 1920x1080 and 1280x1024 beside it (WLR headless backend)
    Weston   1 output, 1280x1024 (headless backend, pixman renderer; no seat)
    WestonSeat  the same on Weston's X11 backend in an Xvfb of its own, with a seat
    KWin     2 outputs, 1920x1080 each (--virtual)
    Gnome    2 virtual monitors, 1920x1080 and 1280x1024 (gnome-shell --headless)

Each is a desktop.Desktop, so a module uses it as any other desktop:

    class Sky(program.DesktopTestCase):
        desktop_class = wayland.Sway        # skipped where sway is not installed

        def test_covers(self):
            self.desk.white_windows()       # a white full-output window on every output
            prog = self.start(files, as_nobody=True)   # the session's user, its environment
            shot = self.desk.shot()         # the whole layout, read back from the compositor
            self.desk.key("q")              # through the compositor's own input
            self.desk.click(x, y, button=3)

What a session gives:
    outputs            [Output], layout pixels (the X screen's too), the primary first
    program_env        WAYLAND_DISPLAY, DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR (HOME too)
    nobody_env         what a program run as nobody keeps (XDG_RUNTIME_DIR)
    shot(cursor=False) desktop.Shot of the whole layout as the compositor shows it
    key(name)          a character, or Escape, Return, space, Tab
    click(x, y, button=1), move_pointer(x, y)
    white_windows()    the fixture; returns the X windows (close_white_windows() ends them)
    set_outputs(names) only these outputs on, in this order (where outputs_can_go: Gnome)
    add_output()       one output more, beside the others (where outputs_can_be_added: Sway)
    supports_pointer    False on headless Weston (an XTEST click crashes its Xwayland)
    input_reaches_wayland_clients  False where input goes through Xwayland's XTEST
    x_windows_of(pid)  a process's visible X windows (none for a Wayland client)
    stop()             ends the compositor, Xwayland and every helper

The harness itself (root) reaches the Xwayland display through `xhost
+si:localuser:root`, so xdotool, xprop and the Xlib screenshots of desktop.py work on
it as on Xvfb; but shot() reads what the compositor shows, not the X server.
"""

import ctypes
import json
import os
import re
import shutil
import subprocess
import time
import unittest

from desktop import Area, Desktop, Shot, ToolError, Xlib, require_tools, wait_for
from kwin_input import SessionFakeInput
from wayland_wire import BUTTONS, VirtualKeyboard, VirtualPointer, WireClient

_HERE = os.path.dirname(os.path.abspath(__file__))
NOBODY = (65534, 65534)
# Debian's own interpreter, which has python3-dbus (the suite's may be another).
_SYSTEM_PYTHON = "/usr/bin/python3"

# X keysyms and Linux key codes of the keys the suite sends.
_KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D, "Tab": 0xFF09, "space": 0x20, "Home": 0xFF50,
            "ctrl": 0xFFE3, "shift": 0xFFE1}
_EVDEV = {"Escape": 1, "Return": 28, "Tab": 15, "space": 57, "Home": 102, "ctrl": 29,
          "shift": 42, "-": 12, ".": 52,
          **{c: code for row, first in (("1234567890", 2), ("qwertyuiop", 16),
                                        ("asdfghjkl", 30), ("zxcvbnm", 44))
             for code, c in enumerate(row, first)}}


def press_keys(key, name):
    """Sends a key by evdev code through key(code, pressed): a character (upper case
    with shift), a key name, or modifiers and a key ("ctrl+a")."""
    *modifiers, last = name.split("+") if len(name) > 1 else [name]
    if last.isupper() and len(last) == 1:
        modifiers.append("shift")
    codes = [_EVDEV[m] for m in modifiers] + [_EVDEV[last if len(last) > 1 else last.lower()]]
    for code in codes:
        key(code, True)
    for code in reversed(codes):
        key(code, False)


class Output(Area):
    """One output's bounds in layout pixels, and its name as the compositor calls it."""

    def __init__(self, name, left, top, width, height):
        super().__init__(left, top, width, height)
        self.name = name

    def __repr__(self):
        return f"{self.name} {self.width}x{self.height}+{self.left}+{self.top}"


def _rgb_shot(rgb, width, height, taken_at):
    shot = Shot.__new__(Shot)
    shot.width, shot.height, shot.taken_at = width, height, taken_at
    shot.red, shot.green, shot.blue = rgb[0::3], rgb[1::3], rgb[2::3]
    return shot


def read_ppm(path):
    """(rgb bytes, width, height) of a binary PPM file of 8-bit channels."""
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    width, height = int(m.group(1)), int(m.group(2))
    return data[m.end():m.end() + width * height * 3], width, height


def _descendants(pid):
    """pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat", "rb") as f:  # a name may be any bytes
                    parent = int(f.read().rsplit(b")", 1)[1].split()[1])
            except (OSError, IndexError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def _cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0")[:-1]]
    except OSError:
        return []


def _environ(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return dict(e.decode(errors="replace").split("=", 1)
                        for e in f.read().split(b"\0") if b"=" in e)
    except OSError:
        return {}


class _Namespace:
    """This process's own mount and network namespaces while a session runs, with a
    /tmp/.X11-unix of their own: the session's Xwayland sockets, abstract ones too,
    meet no other X server's (not every X server here leaves a lock file in /tmp), and
    the harness, the program and the tools started meanwhile are all inside."""

    _CLONE_NEWNS = 0x00020000
    _CLONE_NEWNET = 0x40000000

    def __init__(self):
        self._libc = ctypes.CDLL(None, use_errno=True)
        self._saved = None  # (mount, network) namespace descriptors, and the folder

    def enter(self, hidden=()):
        """hidden: folders that look empty inside."""
        self._saved = ([os.open(f"/proc/self/ns/{n}", os.O_RDONLY) for n in ("mnt", "net")],
                       os.getcwd())
        if self._libc.unshare(self._CLONE_NEWNS | self._CLONE_NEWNET) != 0:
            raise ToolError(f"unshare: {os.strerror(ctypes.get_errno())}")
        os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
        # Private first: a mount must not reach the machine's own namespace.
        subprocess.run(["mount", "--make-rprivate", "/"], check=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp/.X11-unix"],
                       check=True)
        for folder in hidden:
            subprocess.run(["mount", "-t", "tmpfs", "tmpfs", folder], check=True)

    def leave(self):
        if not self._saved:
            return
        (mount, network), folder = self._saved
        self._saved = None
        for fd, kind in ((mount, self._CLONE_NEWNS), (network, self._CLONE_NEWNET)):
            if self._libc.setns(fd, kind) != 0:
                raise ToolError(f"setns: {os.strerror(ctypes.get_errno())}")
            os.close(fd)
        os.chdir(folder)


class WaylandSession(Desktop):
    """One compositor with Xwayland; subclasses say how to start, read and drive it."""

    name = "wayland"
    tools = ()  # programs the session needs; the class is skipped without them
    supports_pointer = True
    input_reaches_wayland_clients = True
    outputs_can_go = False
    outputs_can_be_added = False
    # Started anew for every case: what a compositor keeps between cases (sway: the
    # focus, where windows went) must not decide the next.
    fresh_per_case = False
    composites = False
    hidden = ()  # folders the compositor must find empty

    def __init__(self, workdir, window_manager=True):
        super().__init__(workdir, window_manager)
        self.home = os.path.join(workdir, "session-home")
        self.runtime = os.path.join(workdir, "session-runtime")
        self.session = None  # the namespace's first process
        self.socket = None  # WAYLAND_DISPLAY
        self.xauthority = None
        self.outputs = []
        self.nobody_env = {}
        self.fixture = []  # the white windows
        self._bus = None  # wayland_bus.py, where the session needs it
        self._clients = []  # wire clients (wayland_wire.py)
        self._namespace = _Namespace()

    # Starting and stopping -----------------------------------------------------------

    def start(self):
        require_tools(self.tools)
        if os.geteuid() != 0:
            raise unittest.SkipTest("the Wayland sessions need root to start them as nobody")
        for d in (self.home, self.runtime):
            shutil.rmtree(d, ignore_errors=True)  # nothing of a session before
            os.makedirs(d, mode=0o700)
            os.chown(d, *NOBODY)
        os.chmod(self.workdir, 0o755)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8",
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config")}
        self._namespace.enter(self.hidden)
        self.before_compositor()
        self.session = self._spawn(["setpriv", "--reuid=65534", "--regid=65534",
                                    "--clear-groups", "--", *self.command()], self.name,
                                   env=dict(self.env, **self.compositor_env()))
        try:
            self.socket = wait_for(self._find_socket, 30, f"{self.name}'s Wayland socket")
            self.display = wait_for(self._find_display, 30, f"{self.name}'s Xwayland display")
            wait_for(self._admit_root, 30, f"{self.name}'s Xwayland to take clients")
            self.xlib = Xlib(self.display)
            self.env = dict(self.env, DISPLAY=self.display, WAYLAND_DISPLAY=self.socket)
            self.env.pop("XAUTHORITY", None)  # root is let in by name
            self.program_env = dict(self.env, XDG_RUNTIME_DIR=self.runtime)
            if self.xauthority:
                self.program_env["XAUTHORITY"] = self.xauthority
            self.nobody_env = {k: self.program_env[k] for k in ("XDG_RUNTIME_DIR",)}
            self.ready()
            self.outputs = wait_for(self._read_outputs, 10, f"{self.name}'s outputs")
        except BaseException as e:
            raise ToolError(f"{self.name} did not start: {e}\n{self._log_tail(self.name)}") from e

    def _find_socket(self):
        sockets = [n for n in os.listdir(self.runtime)
                   if n.startswith("wayland-") and not n.endswith(".lock")]
        self.session.poll() is None or self._died()
        return sockets[0] if sockets else None

    def _died(self):
        raise ToolError(f"{self.name} ended ({self.session.returncode})")

    def _find_display(self):
        """The display whose lock file names a process of the session."""
        self.session.poll() is None or self._died()
        pids = set(_descendants(self.session.pid))
        for entry in os.listdir("/tmp"):
            m = re.fullmatch(r"\.X(\d+)-lock", entry)
            if m:
                try:
                    with open(os.path.join("/tmp", entry)) as f:
                        if int(f.read().strip("\0\n ") or 0) in pids:
                            return ":" + m.group(1)
                except (OSError, ValueError):
                    continue
        return None

    def _xwayland_auth(self):
        for pid in _descendants(self.session.pid):
            argv = _cmdline(pid)
            if argv and os.path.basename(argv[0]) == "Xwayland" and "-auth" in argv:
                return argv[argv.index("-auth") + 1]
        return None

    def _admit_root(self):
        """Lets root (this harness) in; the first client starts a lazy Xwayland."""
        self.xauthority = self._xwayland_auth()
        env = dict(self.env, DISPLAY=self.display)
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        result = self.as_user(["xhost", "+si:localuser:root"], env=env, timeout=20)
        return result.returncode == 0

    def as_user(self, argv, env=None, timeout=10):
        """Runs a command as the session's user; returns the finished process."""
        return subprocess.run(argv, env=env or self.env, capture_output=True, timeout=timeout,
                              user=NOBODY[0], group=NOBODY[1], extra_groups=[])

    def stop(self):
        self.close_white_windows()
        for client in self._clients:
            client.sock.close()
        self._clients = []
        if self._bus:
            self._bus.stdin.close()
            self._bus.wait(5)
            self._bus = None
        if self.xlib:
            self.xlib.close()
            self.xlib = None
        if self.session and self.session.poll() is None:
            # The whole tree: a compositor's own children (Xwayland, its shell's
            # helpers, dbus-daemon) go with it.
            pids = _descendants(self.session.pid)
            for pid in reversed(pids):
                try:
                    os.kill(pid, 15)
                except ProcessLookupError:
                    pass
            try:
                self.session.wait(10)
            except subprocess.TimeoutExpired:
                for pid in pids:
                    try:
                        os.kill(pid, 9)
                    except ProcessLookupError:
                        pass
        super().stop()
        self._namespace.leave()

    # What each compositor says ---------------------------------------------------------

    def command(self):
        raise NotImplementedError

    def compositor_env(self):
        return {}

    def before_compositor(self):
        """Called inside the namespaces, before the compositor starts."""

    def ready(self):
        """Called once Xwayland takes clients: the session's input and helpers."""

    def _read_outputs(self):
        """The outputs as the X screen lists them (RandR), the primary first."""
        out = self.run(["xrandr", "--listmonitors"])
        found = [Output(name, int(x), int(y), int(w), int(h)) for w, h, x, y, name in
                 re.findall(r"(\d+)/-?\d+x(\d+)/-?\d+\+(\d+)\+(\d+)\s+(\S+)", out)]
        found.sort(key=lambda o: (o.left, o.top))
        return found if len(found) == self.output_count else None

    output_count = 1

    @property
    def extent(self):
        return (max(o.left + o.width for o in self.outputs),
                max(o.top + o.height for o in self.outputs))

    def _bus_command(self, *words):
        if self._bus is None:
            bus_env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=self.bus_address())
            self._bus = subprocess.Popen([_SYSTEM_PYTHON, os.path.join(_HERE, "wayland_bus.py")],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         env=bus_env, text=True, user=NOBODY[0],
                                         group=NOBODY[1], extra_groups=[])
        self._bus.stdin.write(" ".join(str(w) for w in words) + "\n")
        self._bus.stdin.flush()
        answer = self._bus.stdout.readline().strip()
        if answer != "ok":
            raise ToolError(f"{words[0]}: {answer or 'the D-Bus helper ended'}")

    def bus_address(self):
        """The session bus of dbus-run-session, read from the compositor's environment."""
        for pid in _descendants(self.session.pid):
            address = _environ(pid).get("DBUS_SESSION_BUS_ADDRESS")
            if address:
                return address
        raise ToolError("the session has no D-Bus")

    def wayland_client(self):
        """A wire client of the compositor's, closed as the session stops."""
        client = WireClient(os.path.join(self.runtime, self.socket))
        self._clients.append(client)
        return client

    # Looking and driving ------------------------------------------------------------------

    def shot(self, window=None, cursor=False):
        """The whole layout as the compositor shows it (window: the X server's picture of
        one window, as on any desktop)."""
        if window is not None:
            return super().shot(window)
        path = os.path.join(self.runtime, "shot")  # the session's user writes some
        before = time.time()
        self.take_shot(path, cursor)
        taken_at = (before + time.time()) / 2
        return _rgb_shot(*read_ppm(path + ".ppm"), taken_at)

    def take_shot(self, path, cursor):
        """Writes path.ppm."""
        raise NotImplementedError

    def _png_to_ppm(self, png, path):
        self.run(["convert", png, path + ".ppm"], timeout=30)

    def activate(self, window):
        """Nothing: under Wayland no program hands another the keyboard."""

    def x_windows_of(self, pid):
        """The visible X windows of one process: none for a Wayland client of its own."""
        return self._search("--pid", str(pid))

    def keys(self, *keys):
        for key in keys:
            self.key(key)

    def type_text(self, text):
        for c in text:
            self.key(c)

    def key(self, name):
        raise NotImplementedError

    def click(self, x, y, button=1):
        self.move_pointer(x, y)
        self.press(button, True)
        self.press(button, False)

    def move_pointer(self, x, y):
        raise NotImplementedError

    def press(self, button, pressed):
        raise NotImplementedError

    # The fixture ------------------------------------------------------------------------

    def white_windows(self):
        """A white window over each output, full screen there as the compositor allows;
        returns them once the compositor shows white at every output's centre."""
        for output in self.outputs:
            window = self._full_screen_window(output)
            self.fixture.append(window)
            self.place_full_screen(window, output)
        # NOTE: now and then sway shows a window moved to another output without its
        # content until the X server paints it again.
        for _ in range(4):
            try:
                wait_for(self._all_white, 3, "white windows on every output")
                return list(self.fixture)
            except TimeoutError:
                for window in self.fixture:
                    self._repaint(window)
        wait_for(self._all_white, 3, "white windows on every output")
        return list(self.fixture)

    def _full_screen_window(self, output):
        """A white window that asks, as it maps, for full screen where it is placed (its
        position the user's, so the window manager keeps it)."""
        x, dpy = self.xlib._x, self.xlib._dpy
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_void_p, ctypes.c_int]
        window = x.XCreateSimpleWindow(dpy, self.xlib._root, output.left, output.top,
                                       output.width, output.height, 0, 0, 0xFFFFFF)
        # WM_NORMAL_HINTS: USPosition | USSize, then x, y, width, height.
        hints = (ctypes.c_long * 18)(3, output.left, output.top, output.width, output.height)
        x.XChangeProperty(dpy, window, 40, 41, 32, 0, hints, 18)  # WM_SIZE_HINTS
        state = x.XInternAtom(dpy, b"_NET_WM_STATE", 0)
        full = (ctypes.c_long * 1)(x.XInternAtom(dpy, b"_NET_WM_STATE_FULLSCREEN", 0))
        x.XChangeProperty(dpy, window, state, 4, 32, 0, full, 1)  # ATOM
        x.XMapWindow(dpy, window)
        x.XSync(dpy, 0)
        return window

    def _repaint(self, window):
        x = self.xlib._x
        x.XClearArea.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_uint, ctypes.c_uint, ctypes.c_int]
        x.XClearArea(self.xlib._dpy, window, 0, 0, 0, 0, 1)
        x.XSync(self.xlib._dpy, 0)

    def _all_white(self):
        # Points about each centre: a software pointer is drawn into the picture.
        shot = self.shot()
        return all(_pixel(shot, x + dx, y + dy) == (255, 255, 255) for x, y in
                   (o.centre for o in self.outputs) for dx, dy in ((-60, -60), (60, 60)))

    def place_full_screen(self, window, output):
        """What the window manager needs beyond the window's own request."""

    def close_white_windows(self):
        if self.xlib:
            for window in self.fixture:
                self.xlib.destroy_window(window)
        self.fixture.clear()


def _pixel(shot, x, y):
    i = y * shot.width + x
    return shot.red[i], shot.green[i], shot.blue[i]


class Sway(WaylandSession):
    name = "sway"
    fresh_per_case = True
    outputs_can_be_added = True
    tools = ("sway", "swaymsg", "grim", "xkbcomp", "Xwayland")
    output_count = 2
    OUTPUTS = [("HEADLESS-1", 1920, 1080, 0), ("HEADLESS-2", 1280, 1024, 1920)]

    def command(self):
        config = os.path.join(self.workdir, "sway.conf")
        with open(config, "w") as f:
            f.write("xwayland enable\n")
            for name, width, height, left in self.OUTPUTS:
                f.write(f"output {name} mode {width}x{height} position {left} 0\n")
        os.chmod(config, 0o644)
        return ["sway", "-c", config]

    def compositor_env(self):
        return {"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                "WLR_HEADLESS_OUTPUTS": str(len(self.OUTPUTS)), "WLR_RENDERER": "pixman"}

    def ready(self):
        socks = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        self.env["SWAYSOCK"] = os.path.join(self.runtime, socks[0])
        self._pointer = VirtualPointer(self.wayland_client(), (3200, 1080))
        # The X server's own keymap, whose key codes are evdev's plus 8.
        keymap = self.run(["xkbcomp", "-xkb", self.display, "-"])
        self._keyboard = VirtualKeyboard(self.wayland_client(), keymap)

    def _read_outputs(self):
        """The active outputs by sway's names, once the X screen lists as many."""
        found = [Output(o["name"], o["rect"]["x"], o["rect"]["y"], o["rect"]["width"],
                        o["rect"]["height"])
                 for o in json.loads(self.swaymsg("-t", "get_outputs")) if o["active"]]
        found.sort(key=lambda o: (o.left, o.top))
        if len(found) != self.output_count or not super()._read_outputs():
            return None
        self._pointer.extent = (max(o.left + o.width for o in found),
                                max(o.top + o.height for o in found))
        return found

    def swaymsg(self, *args):
        return self.run(["swaymsg", *args])

    def take_shot(self, path, cursor):
        self.run(["grim", "-t", "ppm", *(["-c"] if cursor else []), path + ".ppm"], timeout=30)

    def key(self, name):
        press_keys(self._keyboard.key, name)

    def move_pointer(self, x, y):
        self._pointer.move(x, y)

    def press(self, button, pressed):
        self._pointer.button(button, pressed)

    def place_full_screen(self, window, output):
        # Sway puts a new window on the focused workspace: it is moved to its output's.
        con = f"[id={window}]"
        wait_for(lambda: f'"window": {window},' in self.swaymsg("-t", "get_tree"), 5,
                 "sway to manage the white window")
        self.swaymsg(con, "move", "container", "to", "output", output.name)
        self.swaymsg(con, "fullscreen", "enable")

    def before_compositor(self):
        self.output_count = len(self.OUTPUTS)  # those added went with the last session

    def add_output(self):
        """A headless output more, at sway's own size and beside the others. None can
        be taken away: sway 1.7 keeps a disabled headless output on (it says it did), and
        it has no command to unplug one."""
        self.swaymsg("create_output")
        self.output_count += 1
        self.outputs = wait_for(self._read_outputs, 10, f"{self.output_count} outputs")


class Weston(WaylandSession):
    name = "weston"
    tools = ("weston", "weston-screenshooter", "Xwayland", "xdotool")
    supports_pointer = False
    input_reaches_wayland_clients = False

    def command(self):
        return ["weston", "--backend=headless-backend.so", "--use-pixman", "--xwayland",
                "--debug", "--no-config", "--width=1280", "--height=1024", "--idle-time=0",
                "--socket=wayland-skyturn"]

    def take_shot(self, path, cursor):
        folder = path + ".d"
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env, capture_output=True,
                       timeout=30, check=True)
        self._png_to_ppm(os.path.join(folder, os.listdir(folder)[0]), path)

    def key(self, name):
        # Weston's headless backend has no input devices and no protocol to make one:
        # the key goes through Xwayland's own XTEST, to the X focus.
        self.run(["xdotool", "key", name])

    def move_pointer(self, x, y):
        raise unittest.SkipTest("no pointer input on Weston's headless backend")

    press = move_pointer


class WestonSeat(Weston):
    """Weston with a seat: its X11 backend, in an Xvfb of its own, takes that server's
    keyboard and pointer (XTEST there), and draws its output into a window there,
    read back as the screenshot."""

    name = "weston-seat"
    tools = ("weston", "Xwayland", "Xvfb", "xdotool", "import")
    supports_pointer = True
    input_reaches_wayland_clients = True
    host = None  # the Xvfb display Weston runs in

    def before_compositor(self):
        read, write = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-ac",
                     "-nolisten", "tcp"], "xvfb", pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as f:
            self.host = ":" + f.readline().strip()

    def compositor_env(self):
        return {"DISPLAY": self.host}

    def command(self):
        return ["weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland", "--no-config",
                "--width=1280", "--height=1024", "--idle-time=0", "--socket=wayland-skyturn"]

    def _host(self, *argv):
        subprocess.run(list(argv), env=dict(self.env, DISPLAY=self.host), capture_output=True,
                       timeout=20, check=True)

    def take_shot(self, path, cursor):
        # Weston draws the pointer into its output.
        self._host("import", "-window", "root", "-depth", "8", path + ".ppm")

    def key(self, name):
        self._host("xdotool", "key", name)

    def move_pointer(self, x, y):
        # NOTE: Weston's X11 backend moves its pointer by the X pointer's moves, not to
        # where it is: from the far corner to the near one first pins it at 0,0.
        for at in ((1279, 1023), (0, 0), (x, y)):
            self._host("xdotool", "mousemove", "--sync", str(at[0]), str(at[1]))
        time.sleep(0.1)

    def press(self, button, pressed):
        self._host("xdotool", "mousedown" if pressed else "mouseup", str(button))

class KWin(WaylandSession):
    name = "kwin"
    tools = ("kwin_wayland", "dbus-run-session", "Xwayland")
    output_count = 2
    _input = None  # kwin_input.py's helper, while the session runs

    def command(self):
        # The packaged binary carries a file capability that stops it for nobody in a
        # container; a copy has none.
        binary = os.path.join(self.workdir, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), binary)
        os.chmod(binary, 0o755)
        return ["dbus-run-session", "--", binary, "--virtual", "--xwayland", "--width", "1920",
                "--height", "1080", "--output-count", "2", "--socket", "wayland-skyturn",
                "--no-lockscreen"]

    def compositor_env(self):
        return {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "QT_QPA_PLATFORM": "wayland"}

    def ready(self):
        # NOTE: KWin 5.27 offers org_kde_kwin_fake_input (with its permission checks off)
        # only to a client whose executable it can read, one of the session's user;
        # where it offers none, input goes through Xwayland's own XTEST.
        try:
            self._input = SessionFakeInput(os.path.join(self.runtime, self.socket), self.env,
                                           NOBODY, _SYSTEM_PYTHON)
        except ConnectionError:
            self._input = None

    def stop(self):
        if self._input:
            self._input.close()
            self._input = None
        super().stop()

    def take_shot(self, path, cursor):
        self._bus_command("kwin-shot", path + ".ppm", int(cursor))

    @property
    def input_reaches_wayland_clients(self):
        return self._input is not None  # XTEST's input reaches X clients alone

    def key(self, name):
        if self._input is None:
            return self.run(["xdotool", "key", name])
        press_keys(self._input.key, name)

    def move_pointer(self, x, y):
        if self._input is None:
            return self.run(["xdotool", "mousemove", str(x), str(y)])
        self._input.move(x, y)

    def press(self, button, pressed):
        if self._input is None:
            return self.run(["xdotool", "mousedown" if pressed else "mouseup", str(button)])
        self._input.button(button, pressed)


class Gnome(WaylandSession):
    name = "gnome"
    tools = ("gnome-shell", "dbus-run-session", "Xwayland")
    output_count = 2
    outputs_can_go = True
    # The shell stops without a system bus (it asks UPower there): the namespace
    # gets one of its own. With /run/systemd/seats there it would also ask for
    # logind, which that bus has not got; without it, it runs without logind.
    hidden = ("/run/systemd", "/run/dbus")

    # A bus that starts no service: asked for one, it says there is none.
    SYSTEM_BUS = """<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/> <allow own="*"/> <allow send_destination="*"/> <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

    def before_compositor(self):
        config = os.path.join(self.workdir, "system-bus.conf")
        with open(config, "w") as f:
            f.write(self.SYSTEM_BUS)
        self._spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile"],
                    "system-bus")
        wait_for(lambda: os.path.exists("/run/dbus/system_bus_socket"), 10, "a system bus")

    def command(self):
        return ["dbus-run-session", "--", "gnome-shell", "--headless", "--wayland",
                "--wayland-display", "wayland-skyturn", "--virtual-monitor", "1920x1080",
                "--virtual-monitor", "1280x1024"]

    def compositor_env(self):
        return {"XDG_SESSION_TYPE": "wayland", "GSETTINGS_BACKEND": "memory"}

    def ready(self):
        self._at = None
        # The remote-desktop session drops what comes as it starts: a shift first.
        self._bus_command("gnome-key", _KEYSYMS["shift"], 1)
        self._bus_command("gnome-key", _KEYSYMS["shift"], 0)
        time.sleep(0.5)

    def _read_outputs(self):
        """The outputs by the shell's names for its virtual monitors (Meta-0...)."""
        found = super()._read_outputs()
        for index, output in enumerate(found or []):
            output.name = f"Meta-{index}"
        return found

    def take_shot(self, path, cursor):
        png = path + ".png"
        if os.path.exists(png):
            os.unlink(png)
        self._bus_command("gnome-shot", png, int(cursor))
        self._png_to_ppm(png, path)

    def key(self, name):
        *modifiers, key = name.split("+") if len(name) > 1 else [name]
        keysyms = [_KEYSYMS[m] for m in modifiers] + [_KEYSYMS.get(key, ord(key[0]))]
        for keysym in keysyms:
            self._bus_command("gnome-key", keysym, 1)
        for keysym in reversed(keysyms):
            self._bus_command("gnome-key", keysym, 0)

    def move_pointer(self, x, y):
        # Only relative motion without a screen cast: first to the layout's corner.
        if self._at is None:
            self._bus_command("gnome-move", -20000, -20000)
            self._at = (0, 0)
        self._bus_command("gnome-move", x - self._at[0], y - self._at[1])
        self._at = (x, y)

    def press(self, button, pressed):
        self._bus_command("gnome-button", BUTTONS[button], int(pressed))

    def set_outputs(self, names):
        self._bus_command("gnome-monitors", *names)
        self.output_count = len(names)
        self.outputs = wait_for(self._read_outputs, 10, f"{len(names)} outputs")


SESSIONS = {"sway": Sway, "weston": Weston, "weston-seat": WestonSeat, "kwin": KWin, "gnome": Gnome}
