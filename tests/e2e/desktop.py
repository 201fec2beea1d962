"""A real desktop for the end-to-end suite, and the means to look at it from outside.

One Xvfb (1280x1024, 24 bits) with openbox as the window manager and xcompmgr as
the compositor, so that window opacity, frames and stacking behave as on a user's
desktop. Windows are driven with xdotool and read with xprop and xwininfo. Two
things come straight from Xlib through ctypes: the pointer's current image
(XFixes), which no command-line tool shows, and screenshots (XGetImage), because
xwd reads the windows one by one once they differ in depth and so misses what the
compositor shows.
"""

import ctypes
import ctypes.util
import os
import re
import select
import shutil
import subprocess
import time
import unittest

SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 1024


class ToolError(RuntimeError):
    """A tool or an X request failed, often because a window went meanwhile."""


def wait_for(condition, timeout, what, interval=0.02):
    """Polls condition() until it returns something true; returns that value.

    A ToolError counts as "not yet" (the window asked about may be in the middle of
    being made anew); the last one is reported if the wait times out."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except ToolError as e:
            last_error = e
        if time.monotonic() > deadline:
            detail = f" (last: {last_error})" if last_error else ""
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}{detail}")
        time.sleep(interval)


def require_tools(tools):
    """Skips the calling desktop's cases where one of these programs is missing."""
    for tool in tools:
        if not shutil.which(tool):
            raise unittest.SkipTest(f"no {tool} (scripts/install-deps.sh installs it)")


class Area:
    """A monitor's or an output's bounds in screen pixels."""

    def __init__(self, left, top, width, height):
        self.left, self.top, self.width, self.height = left, top, width, height

    @property
    def rect(self):
        return (self.left, self.top, self.width, self.height)

    @property
    def centre(self):
        return (self.left + self.width // 2, self.top + self.height // 2)


class _XFixesCursorImage(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short),
        ("y", ctypes.c_short),
        ("width", ctypes.c_ushort),
        ("height", ctypes.c_ushort),
        ("xhot", ctypes.c_ushort),
        ("yhot", ctypes.c_ushort),
        ("cursor_serial", ctypes.c_ulong),
        ("pixels", ctypes.POINTER(ctypes.c_ulong)),
        ("atom", ctypes.c_ulong),
        ("name", ctypes.c_char_p),
    ]


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
        ("obdata", ctypes.c_void_p),
        # create, destroy, get_pixel, put_pixel, sub_image, add_pixel
        ("funcs", ctypes.c_void_p * 6),
    ]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


_DESTROY_IMAGE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_XImage))
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_Z_PIXMAP = 2
_STRUCTURE_NOTIFY_MASK = 1 << 17
_CLIENT_MESSAGE = 33


class Xlib:
    """The few Xlib and XFixes calls the command-line tools do not cover."""

    def __init__(self, display_name):
        self._x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self._xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
        x = self._x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetSelectionOwner.restype = ctypes.c_ulong
        x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                         ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                         ctypes.c_ulong] + [ctypes.c_void_p] * 5
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        x.XGetAtomName.restype = ctypes.c_void_p
        x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_XFixesCursorImage)
        self._xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        # Xlib's default handler ends the process on any error, such as asking for
        # the picture of a window that has just gone; the failed call says so instead.
        self._on_error = _ERROR_HANDLER(lambda _display, _event: 0)
        x.XSetErrorHandler(self._on_error)
        self._dpy = x.XOpenDisplay(display_name.encode())
        if not self._dpy:
            raise ToolError(f"cannot open display {display_name}")
        self._root = x.XDefaultRootWindow(self._dpy)

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None

    def selection_owner(self, name):
        atom = self._x.XInternAtom(self._dpy, name.encode(), 0)
        return self._x.XGetSelectionOwner(self._dpy, atom)

    def cardinals(self, window, name):
        """The numbers of a window's 32-bit property, or None when it has none."""
        x = self._x
        kind, size, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), \
            ctypes.c_ulong()
        data = ctypes.c_void_p()
        atom = x.XInternAtom(self._dpy, name.encode(), 0)
        if x.XGetWindowProperty(self._dpy, window, atom, 0, 1 << 24, 0, 0, ctypes.byref(kind),
                                ctypes.byref(size), ctypes.byref(count), ctypes.byref(after),
                                ctypes.byref(data)) != 0:
            raise ToolError(f"no window {window:#x}")
        try:
            if not data.value or size.value != 32:
                return None
            # Xlib hands 32-bit items over as longs.
            return [v & 0xFFFFFFFF for v in ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[
                :count.value]]
        finally:
            if data.value:
                x.XFree(data)

    def watch_root_messages(self):
        """From now on keeps the client messages sent to the root window as to a
        window manager, for root_messages(); on a connection of its own."""
        self._x.XSelectInput(self._dpy, self._root, _STRUCTURE_NOTIFY_MASK)
        self._x.XSync(self._dpy, 0)

    def root_messages(self):
        """(window named, message type) of each client message sent to the root since
        watch_root_messages."""
        x = self._x
        x.XSync(self._dpy, 0)
        messages = []
        event = _XEvent()
        while x.XPending(self._dpy):
            x.XNextEvent(self._dpy, ctypes.byref(event))
            if event.type == _CLIENT_MESSAGE:
                name = x.XGetAtomName(self._dpy, event.xclient.message_type)
                messages.append((event.xclient.window, ctypes.string_at(name).decode()))
                x.XFree(name)
        return messages

    def solid_window(self, left, top, width, height, rgb):
        """Maps a window of one colour, which the X server itself paints; it lasts until
        destroy_window or the end of this connection. A window manager frames it and
        places it where it likes (move it with xdotool windowmove)."""
        r, g, b = rgb
        window = self._x.XCreateSimpleWindow(self._dpy, self._root, left, top, width, height, 0,
                                             0, (r << 16) | (g << 8) | b)
        self._x.XMapWindow(self._dpy, window)
        self._x.XSync(self._dpy, 0)
        return window

    def destroy_window(self, window):
        self._x.XDestroyWindow(self._dpy, window)
        self._x.XSync(self._dpy, 0)

    def image(self, window=None):
        """(pixels, width, height, bytes a line, bits a pixel, masks, byte order) of what a
        window shows, inferiors included; the root's is the screen as composited."""
        drawable = window or self._root
        return self._read(drawable, 0, 0, *self._size(drawable))

    def area(self, left, top, width, height):
        """The screen's pixels in a rectangle as composited, (red, green, blue) row by row:
        a small one reads in well under a millisecond."""
        data, width, height, line, _, masks, order = self._read(self._root, left, top,
                                                                 width, height)
        shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
        words = [int.from_bytes(data[y * line + i * 4:][:4], "little" if order == 0 else "big")
                 for y in range(height) for i in range(width)]
        return [tuple((w & m) >> s for m, s in zip(masks, shifts)) for w in words]

    def _read(self, drawable, left, top, width, height):
        """A drawable's rectangle as image() gives it."""
        x = self._x
        image = x.XGetImage(self._dpy, drawable, left, top, width, height, 0xFFFFFFFF,
                            _Z_PIXMAP)
        if not image:
            x.XSync(self._dpy, 0)
            raise ToolError(f"XGetImage of {drawable:#x}'s {width}x{height}+{left}+{top} failed")
        try:
            c = image.contents
            data = ctypes.string_at(c.data, c.bytes_per_line * c.height)
            return (data, c.width, c.height, c.bytes_per_line, c.bits_per_pixel,
                    (c.red_mask, c.green_mask, c.blue_mask), c.byte_order)
        finally:
            _DESTROY_IMAGE(image.contents.funcs[1])(image)

    def _size(self, window):
        root, left, top = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not self._x.XGetGeometry(self._dpy, window, ctypes.byref(root), ctypes.byref(left),
                                    ctypes.byref(top), ctypes.byref(width), ctypes.byref(height),
                                    ctypes.byref(border), ctypes.byref(depth)):
            raise ToolError(f"no window {window:#x}")
        return width.value, height.value

    def pointer_is_blank(self):
        """True when the pointer as now shown has no visible pixel."""
        image = self._xfixes.XFixesGetCursorImage(self._dpy)
        if not image:
            raise ToolError("XFixesGetCursorImage failed")
        try:
            c = image.contents
            return all((c.pixels[i] >> 24) & 0xFF == 0 for i in range(c.width * c.height))
        finally:
            self._x.XFree(image)


class Shot:
    """A screenshot: its red, green and blue values, one byte a pixel each, row by row."""

    def __init__(self, image, taken_at):
        pixels, self.width, self.height, bytes_per_line, bits_per_pixel, masks, byte_order = image
        if bits_per_pixel != 32:
            raise ToolError(f"a screen of {bits_per_pixel} bits a pixel")
        if bytes_per_line != self.width * 4:
            pixels = b"".join(pixels[y * bytes_per_line:y * bytes_per_line + self.width * 4]
                              for y in range(self.height))

        def channel(mask):
            shift = (mask & -mask).bit_length() - 1
            index = shift // 8 if byte_order == 0 else 3 - shift // 8
            return pixels[index::4]

        self.red, self.green, self.blue = (channel(m) for m in masks)
        self.taken_at = taken_at  # time.time() halfway through taking it


class Desktop:
    """Xvfb + openbox + xcompmgr, shared by every case; or Xvfb alone, without a window
    manager, as a screen saver finds the screen."""

    composites = True  # xcompmgr beside the window manager
    nobody_env = {}  # what a program run as nobody keeps of program_env

    def __init__(self, workdir, window_manager=True):
        self.workdir = workdir
        self.window_manager = window_manager
        self.processes = []
        self.display = None
        self.env = None  # for the desktop and the tools
        self.program_env = None  # for the program under test: the suite's own, on this display
        self.xlib = None
        self.compositor = None  # xcompmgr, while it runs

    def start(self):
        home = os.path.join(self.workdir, "home")
        runtime = os.path.join(self.workdir, "runtime")
        for d in (home, runtime):
            os.makedirs(d, mode=0o700, exist_ok=True)
        self.display = self._start_server()
        # A home of its own, so that no user's openbox or Qt settings come in.
        base = dict(os.environ, DISPLAY=self.display, HOME=home, XDG_CONFIG_HOME=home,
                    XDG_RUNTIME_DIR=runtime)
        base.pop("XAUTHORITY", None)
        # What a sanitizer build preloads for the program is not for the tools.
        self.env = dict(base)
        self.env.pop("LD_PRELOAD", None)
        # Every XDG folder of the program's the suite's own, so that an installed
        # program's picture never comes in (openbox still finds its themes).
        self.program_env = dict(base, XDG_DATA_HOME=os.path.join(home, "data"),
                                XDG_STATE_HOME=os.path.join(home, "state"),
                                XDG_DATA_DIRS=os.path.join(home, "share"))
        self.xlib = Xlib(self.display)
        if not self.window_manager:
            return
        self._spawn(["openbox", "--sm-disable"], "openbox")
        wait_for(lambda: "window id" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"), 10,
                 "openbox to manage the screen")
        if self.composites:
            self.start_compositor()

    def start_compositor(self):
        """Starts xcompmgr and waits until it composites the screen. With no background
        picture set, it paints the root mid grey: that is what shows through a
        translucent window."""
        self.compositor = self._spawn(["xcompmgr"], "xcompmgr")
        wait_for(lambda: self.xlib.selection_owner("_NET_WM_CM_S0"), 10,
                 "xcompmgr to composite the screen")

    def stop_compositor(self):
        """Ends xcompmgr and waits until the screen has no compositing manager."""
        self.compositor.terminate()
        self.compositor.wait(5)
        self.processes.remove(self.compositor)
        self.compositor = None
        wait_for(lambda: not self.xlib.selection_owner("_NET_WM_CM_S0"), 10,
                 "the compositing manager to go")

    def _start_server(self):
        """Starts the X server; returns its display name."""
        # No -auth: the server takes any local client, the program run as nobody too.
        return self._serve(["Xvfb", "-screen", "0", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24",
                            "-nolisten", "tcp", "-noreset"], "xvfb")

    def _serve(self, argv, name, timeout=15):
        """Runs an X server that takes -displayfd; returns the display it chose."""
        read_end, write_end = os.pipe()
        server_env = dict(os.environ)
        server_env.pop("LD_PRELOAD", None)
        self._spawn([argv[0], "-displayfd", str(write_end), *argv[1:]], name,
                    pass_fds=(write_end,), env=server_env)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                raise ToolError(f"{argv[0]} did not start: " + self._log_tail(name))
            number += chunk
        os.close(read_end)
        return ":" + number.decode().strip()

    def stop(self):
        if self.xlib:
            self.xlib.close()
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.processes.clear()

    def _spawn(self, argv, name, pass_fds=(), env=None):
        with open(os.path.join(self.workdir, name + ".log"), "wb") as log:
            p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=subprocess.STDOUT, pass_fds=pass_fds, env=env or self.env)
        self.processes.append(p)
        return p

    def _log_tail(self, name):
        try:
            with open(os.path.join(self.workdir, name + ".log"), "rb") as f:
                return f.read()[-2000:].decode("utf-8", "replace")
        except OSError:
            return ""

    def spawn_client(self, argv):
        """Another program on the desktop (a window to stack against)."""
        return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=self.env)

    # Tools ---------------------------------------------------------------------------------

    def run(self, argv, timeout=10):
        result = subprocess.run(argv, env=self.env, capture_output=True, timeout=timeout)
        if result.returncode != 0:
            raise ToolError(f"{' '.join(argv)} failed ({result.returncode}): "
                            f"{result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode("utf-8", "replace")

    def xprop(self, *args):
        result = subprocess.run(["xprop", *args], env=self.env, capture_output=True, timeout=10)
        return result.stdout.decode("utf-8", "replace")

    def prop(self, window, name):
        """The text after '=' of one property, or None when the window lacks it."""
        out = self.xprop("-id", str(window), name)
        m = re.match(r"^[^\s(]+\([^)]*\)\s*(?:=|:)\s*(.*)$", out.strip(), re.S)
        return m.group(1) if m else None

    def prop_ints(self, window, name):
        value = self.prop(window, name)
        if value is None:
            return None
        return [int(v, 0) for v in re.findall(r"0x[0-9a-fA-F]+|\d+", value)]

    def stacking(self):
        """Managed top-level windows, bottom to top."""
        value = self.xprop("-root", "_NET_CLIENT_LIST_STACKING")
        return [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]+", value)]

    def geometry(self, window):
        """(left, top, width, height, mapped) of a window, in screen pixels."""
        out = self.run(["xwininfo", "-id", str(window)])

        def field(name):
            return int(re.search(rf"{name}:\s*(-?\d+)", out).group(1))

        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                field("Height"), "IsViewable" in out)

    def children(self, window):
        """(id, width, height, absolute left, absolute top) of every window below one."""
        out = self.run(["xwininfo", "-tree", "-id", str(window)])
        # "  0x80000b "skyturn": ("skyturn" "skyturn")  313x217+483+403  +483+403"
        line = re.compile(r"^\s+(0x[0-9a-f]+) .*?\s(\d+)x(\d+)\+-?\d+\+-?\d+"
                          r"\s+\+(-?\d+)\+(-?\d+)\s*$", re.M)
        return [(int(m.group(1), 16), int(m.group(2)), int(m.group(3)), int(m.group(4)),
                 int(m.group(5))) for m in line.finditer(out)]

    def _search(self, *conditions):
        # --all: xdotool's default is to match any one condition.
        result = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", *conditions],
                                env=self.env, capture_output=True, timeout=10)
        return [int(w) for w in result.stdout.split()]

    def windows(self, pid, name):
        """Visible windows of one process with exactly this title."""
        return self._search("--pid", str(pid), "--name", f"^{re.escape(name)}$")

    def windows_of_class(self, name):
        return self._search("--class", f"^{re.escape(name)}$")

    def activate(self, window):
        self.run(["xdotool", "windowactivate", "--sync", str(window)])

    def keys(self, *keys):
        self.run(["xdotool", "key", "--delay", "20", *keys])

    def type_text(self, text):
        self.run(["xdotool", "type", "--delay", "30", text])

    def pointer(self):
        out = self.run(["xdotool", "getmouselocation", "--shell"])
        return int(re.search(r"X=(\d+)", out).group(1)), int(re.search(r"Y=(\d+)", out).group(1))

    def move_pointer(self, x, y):
        # --sync waits for the pointer to move, forever when it is already there.
        if self.pointer() != (x, y):
            self.run(["xdotool", "mousemove", "--sync", str(x), str(y)])

    def click(self, x, y, button=1):
        self.move_pointer(x, y)
        self.run(["xdotool", "click", str(button)])

    def shot(self, window=None):
        """The screen as composited, or one window's own content without the blend."""
        before = time.time()
        image = self.xlib.image(window)
        return Shot(image, (before + time.time()) / 2)
