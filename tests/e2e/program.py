"""The built program on a shared desktop, for end-to-end test modules.

A module is a standard unittest module named test_<behaviour>.py beside this file;
CMake runs each as its own CTest entry. A case copies the program into a fresh
folder of its own with the files it needs, starts it, drives it through the window
system and checks the screen, the windows and what is left in the folder:

    import sys
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    import program
    from fixtures import SKY_FILE, settings_bytes

    class Keys(program.DesktopTestCase):
        def test_q_ends_it(self):
            prog = self.start({SKY_FILE: program.MARKER_SKY,
                               program.SETTINGS_FILE: settings_bytes(FrPerSec=20)})
            self.assertEqual(prog.close_with_key("q"), [])  # no error reports

    if __name__ == "__main__":
        program.main()

The desktop (Xvfb, openbox, xcompmgr; Xvfb alone when the class sets window_manager =
False; Xorg with several monitors when it sets desktop_class = monitors.MonitorDesktop)
starts in setUpClass, so a module holds one
DesktopTestCase class and its cases share one desktop; a
program still running when its case ends is killed in tearDown. self.desk is the
desktop (desktop.Desktop), self.real_sky the real Sky.bmp's bytes.

By hand: SKYTURN_PROGRAM=build/skyturn SKYTURN_SKY=build/Sky.bmp python3 -B
tests/e2e/test_keys.py [-v] [Class.test_name...]; without the variables the program
and picture are looked for in <source>/build. SKYTURN_KEEP=1 keeps the work folder.
main() exits 77 when every case was skipped, which CTest shows as skipped.
"""

import datetime
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from desktop import Desktop, wait_for
from fixtures import (DESIGNED_BOUNDS, LOG_FILE, SETTINGS_FILE, SKY_FILE, marker_sky,
                      parse_settings, read_log, read_png)

_HERE = os.path.dirname(os.path.abspath(__file__))
_SOURCE = os.path.dirname(os.path.dirname(_HERE))

PANEL_SIZE = (313, 217)
OPAQUE = 0xFFFFFFFF
SKIPPED_EXIT = 77

# A 512-pixel picture, black but for two squares a quarter of the way in from the
# centre: red up and to the right (45 degrees), green up and to the left (135).
MARKER_OFFSET = 64
MARKER_SIDE = 16
MARKER_SKY = marker_sky(512, [(256 + MARKER_OFFSET, 256 - MARKER_OFFSET, MARKER_SIDE, (255, 0, 0)),
                              (256 - MARKER_OFFSET, 256 - MARKER_OFFSET, MARKER_SIDE, (0, 255, 0))])


STARTUP_LINES = ["form create. настройка OGL", "текстура {width}",
                 "=====================================xmax 1.281",
                 "form create. загружено, нач значения"]
SHUTDOWN_LINES = ["form destroy. начало", "form destroy. все"]
TICK = "сработал таймер"
XMAX_PREFIX = "=====================================xmax "


def _pixel_format_report():
    path = os.path.join(_SOURCE, "tests", "fixtures", "pixel-format-report.txt")
    with open(path, encoding="ascii", newline="") as f:
        lines = f.read().split("\n")[:-1]
    assert len(lines) == 57, f"{path} holds {len(lines)} lines"
    return lines


# The pixel-format report after its first line (the chosen format's number): it
# describes the request, the same on every machine.
PIXEL_FORMAT_REPORT = _pixel_format_report()


class Failure(AssertionError):
    """A check on the program failed (unittest counts it as a failure, not an error)."""


def expect(condition, message):
    if not condition:
        raise Failure(message)


def ms_of_day(timestamp):
    t = datetime.datetime.fromtimestamp(timestamp)
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.microsecond // 1000


def opacity(desk, window):
    values = desk.prop_ints(window, "_NET_WM_WINDOW_OPACITY")
    return values[0] if values else OPAQUE


def _built(variable, name):
    path = os.environ.get(variable) or os.path.join(_SOURCE, "build", name)
    if not os.path.isfile(path):
        raise RuntimeError(f"no {path}: build the program, or set {variable}")
    return os.path.abspath(path)


# The sizes the icon on the program's windows comes in, those task bars ask for.
WINDOW_ICON_SIZES = [16, 22, 24, 32, 48, 64, 128]


def built_icon(size):
    """The pixels of the icon the build draws for the installed program at this size,
    as _NET_WM_ICON holds them: one number each, alpha, red, green, blue from the top."""
    build = os.environ.get("SKYTURN_BUILD") or os.path.join(_SOURCE, "build")
    with open(os.path.join(build, "data", "icons", f"{size}x{size}",
                           "org.skyturn.skyturn.png"), "rb") as f:
        _, _, _, rows = read_png(f.read())
    return [a << 24 | r << 16 | g << 8 | b for row in rows
            for r, g, b, a in zip(row[0::4], row[1::4], row[2::4], row[3::4])]


def same_pixels(shown, drawn):
    """Whether two lists of ARGB pixels show the same, as a window system that keeps
    them premultiplied by their alpha gives them back (a clear pixel has no colour)."""

    def premultiplied(pixel):
        alpha = pixel >> 24
        return [alpha] + [(pixel >> shift & 0xFF) * alpha / 255 for shift in (16, 8, 0)]

    return len(shown) == len(drawn) and all(
        all(abs(a - b) <= 1 for a, b in zip(premultiplied(p), premultiplied(q)))
        for p, q in zip(shown, drawn))


def window_icons(desk, window):
    """The icons of a window's _NET_WM_ICON: {(width, height): pixels}."""
    values = desk.xlib.cardinals(window, "_NET_WM_ICON") or []
    icons = {}
    while len(values) >= 2:
        width, height = values[:2]
        icons[width, height] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def built_program():
    """The built program's path (SKYTURN_PROGRAM, else <source>/build/skyturn)."""
    return _built("SKYTURN_PROGRAM", "skyturn")


def title_of(file_name):
    """The application title the program takes from its file name: up to the first dot,
    the first letter as it is and the rest in lower case."""
    name = file_name.split(".")[0]
    return name[:1] + name[1:].lower()


class Program:
    """A copy of the program in a fresh folder of its own, with the files given; it
    may be started again in the same folder once it has ended. `folder` puts it in a
    folder of that name (a relative path) inside the fresh one; `name` is the program
    file's name, the report caption is the title made of it."""

    def __init__(self, case, files, as_nobody=False, folder=None, name="skyturn",
                 user_folders=False):
        self.case = case
        self.desk = case.desk
        self.dir = tempfile.mkdtemp(prefix="run-", dir=case.folder)
        if folder:
            self.dir = os.path.join(self.dir, folder)
            os.makedirs(self.dir)
        self.name = name
        self.title = title_of(name)
        self.output = self.dir + ".out"
        self.errors = self.dir + ".err"
        self.as_nobody = as_nobody
        # The run's own XDG folders, beside its folder (and the user's own with
        # user_folders; for nobody otherwise none can be made).
        self.home = self.dir + ".home"
        if user_folders:
            os.mkdir(self.home, 0o700)
            if as_nobody:
                os.chown(self.home, *case.nobody)
        self.proc = None
        shutil.copy2(case.program_path, os.path.join(self.dir, name))
        for file_name, data in files.items():
            with open(os.path.join(self.dir, file_name), "wb") as f:
                f.write(data)
        if as_nobody:
            nobody = case.nobody
            for entry in [self.dir] + [os.path.join(self.dir, n) for n in os.listdir(self.dir)]:
                os.chown(entry, *nobody)

    def path(self, name):
        return os.path.join(self.dir, name)

    def xdg_folders(self):
        """The XDG variables the run has, each naming a folder of its own."""
        return {"XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                "XDG_STATE_HOME": os.path.join(self.home, "state"),
                "XDG_DATA_HOME": os.path.join(self.home, "data"),
                "XDG_DATA_DIRS": os.path.join(self.home, "share")}

    def user_path(self, variable, name):
        """A file of the program's in the folder one of the XDG variables names."""
        return os.path.join(self.xdg_folders()[variable], "skyturn", name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def start(self, args=(), env=None, closed=()):
        """Runs the copy with these arguments, its environment the desktop's with the run's
        own XDG folders and env added (a variable given as None is taken out); closed:
        standard descriptors (0, 1, 2) it starts without, as some launchers leave them."""
        argv = [self.path(self.name), *args]
        env = {k: v for k, v in {**self.desk.program_env, **self.xdg_folders(),
                                 **(env or {})}.items() if v is not None}
        if self.as_nobody:
            argv = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"] + argv
            env = dict(env, HOME=self.dir)
            env.pop("XDG_RUNTIME_DIR", None)
            env.update(self.desk.nobody_env)
        with open(self.output, "wb") as out, open(self.errors, "wb") as errors:
            self.proc = subprocess.Popen(argv, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=errors,
                                         preexec_fn=(lambda: [os.close(fd) for fd in closed])
                                         if closed else None)
        self.case.running.append(self)
        return self

    def alive(self):
        return self.proc.poll() is None

    def _windows_named(self, name, dialogs):
        """The program's visible windows of this name that window lists show (not the
        other monitors' surfaces), the dialogues or the others."""
        desk = self.desk
        return [w for w in desk.windows(self.proc.pid, name)
                if ("_NET_WM_WINDOW_TYPE_DIALOG" in (desk.prop(w, "_NET_WM_WINDOW_TYPE") or ""))
                == dialogs and "SKIP_TASKBAR" not in (desk.prop(w, "_NET_WM_STATE") or "")]

    def main_windows(self):
        """The main window, named by the title, or "Form1" while a frame shows that
        caption; as a list, empty while it is not shown."""
        return self._windows_named(self.title, False) + self._windows_named("Form1", False)

    def main_window(self, timeout=10):
        def found():
            self.check_alive()
            windows = self.main_windows()
            if not windows and self.reports():
                raise Failure("an error report came up")
            return windows[0] if windows else None

        return wait_for(found, timeout, "the main window")

    def framed_window(self, timeout=5):
        """The main window once the window manager has framed it."""
        desk = self.desk

        def framed():
            return next((w for w in self._windows_named("Form1", False)
                         if sum(desk.prop_ints(w, "_NET_FRAME_EXTENTS") or []) > 0), None)

        return wait_for(framed, timeout, "a window frame")

    def check_alive(self):
        if not self.alive():
            raise Failure(f"the program ended unexpectedly (exit {self.proc.returncode}): "
                          f"{self.output_text()}")

    def output_text(self):
        """The end of what the program wrote to its standard output and error."""
        return (self._text(self.output) + "\n" + self._text(self.errors)).strip()[-800:]

    def error_text(self):
        """What the program wrote to its standard error, without the lines that the
        runtime of a sanitizer build adds ("==PID==WARNING: ...")."""
        return "".join(line for line in self._text(self.errors).splitlines(keepends=True)
                       if not re.match(r"==\d+==", line))

    @staticmethod
    def _text(path):
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def reports(self):
        return self._windows_named(self.title, True)

    def read_report(self, box):
        """Checks an error report and closes it with Return; returns its picture.

        A report is a dialog captioned with the program's name and showing a stop
        icon. Its text is drawn, not readable from outside (Qt copies a message box's
        text to the clipboard on Windows only), so its picture stands for it: the
        same text gives the same picture, another text another one."""
        desk = self.desk
        caption = f'"{self.title}"'
        expect(desk.prop(box, "WM_NAME") == caption and desk.prop(box, "_NET_WM_NAME") == caption,
               f"an error report captioned {desk.prop(box, 'WM_NAME')}")
        shots = [desk.shot(box)]

        def painted():
            shots.append(desk.shot(box))
            a, b = shots[-2], shots[-1]
            return (a.width, a.height, a.red, a.green, a.blue) == (b.width, b.height, b.red,
                                                                   b.green, b.blue)

        wait_for(painted, 5, "the error report to be drawn", interval=0.05)
        shot = shots[-1]
        stop_red = sum(1 for r, g, b in zip(shot.red, shot.green, shot.blue)
                       if r > 150 and g < 90 and b < 90)
        expect(stop_red > 150, "the error report shows no stop icon")
        desk.activate(box)
        desk.keys("Return")
        wait_for(lambda: box not in self.reports(), 10, "the error report to close")
        return hashlib.sha1(bytes([shot.width % 256, shot.height % 256]) + shot.red + shot.green +
                            shot.blue).hexdigest()

    def collect_reports(self, until, timeout=10):
        """Checks and dismisses error reports until until() gives something true;
        returns the reports' pictures and that."""
        pictures = []
        deadline = time.monotonic() + timeout
        while True:
            boxes = self.reports()
            if boxes:
                pictures.append(self.read_report(boxes[0]))
                deadline = time.monotonic() + timeout
                continue
            result = until()
            if result:
                return pictures, result
            self.check_alive()
            expect(time.monotonic() < deadline, f"timed out after {timeout} s: the program goes on")
            time.sleep(0.02)

    def close_with_key(self, key="q"):
        """Closes the program with a key; returns the reports shown on the way out."""
        window = self.main_window()
        self.desk.activate(window)
        self.desk.keys(key)
        return self.wait_exit()

    def wait_exit(self, timeout=10, status=0):
        """Waits for the program to end with this status (-N: by signal N); returns the
        reports shown on the way."""
        pictures, _ = self.collect_reports(lambda: self.proc.poll() is not None, timeout)
        self.case.running.remove(self)
        expect(self.proc.returncode == status,
               f"the program exited with {self.proc.returncode}: {self.output_text()}")
        return pictures

    def end_with(self, sig=signal.SIGTERM, timeout=10):
        """Sends a termination signal; once the shutdown is over the program ends by that
        signal. Returns the reports shown on the way."""
        self.proc.send_signal(sig)
        return self.wait_exit(timeout, status=-sig)

    def log(self):
        return read_log(self.path(LOG_FILE))

    def log_texts(self):
        return [line.text for line in self.log()]

    def log_through(self, timestamp):
        """The log, once it holds every line written up to a moment of the run."""
        moment = ms_of_day(timestamp)

        def caught_up():
            lines = self.log()
            if not self.alive():
                return lines
            later = sum(1 for line in lines if 0 < (line.ms - moment) % 86_400_000 < 3_600_000)
            return lines if later >= 5 else None

        return wait_for(caught_up, 5, "the log to catch up")

    def applied(self):
        """How often the settings were applied so far (each time logs the square's size),
        once the log has caught up: its lines reach the disk 128 bytes at a time, so
        five ticks after the last one nothing of it is held back."""

        def caught_up():
            texts = self.log_texts()
            applied = [i for i, t in enumerate(texts) if t.startswith(XMAX_PREFIX)]
            return applied and texts[applied[-1] + 1:].count(TICK) >= 5 and len(applied)

        return wait_for(caught_up, 5, "the log to catch up")

    def wait_applied(self, count):
        """Waits until the settings were applied count times in all, and two frames drawn
        since: what shows from then on comes from the new settings."""

        def done():
            texts = self.log_texts()
            applied = [i for i, t in enumerate(texts) if t.startswith(XMAX_PREFIX)]
            return len(applied) >= count and texts[applied[-1] + 1:].count(TICK) >= 2

        wait_for(done, 5, f"the settings to be applied {count} times")

    def settings(self):
        data = self.read(SETTINGS_FILE)
        expect(len(data) == 48, f"the settings file holds {len(data)} bytes")
        return parse_settings(data)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Panel:
    """The preferences panel as a native child window of the main window."""

    def __init__(self, desk, window):
        self.desk = desk
        self.window = window
        children = [c for c in desk.children(window) if (c[1], c[2]) == PANEL_SIZE]
        expect(len(children) == 1, f"no single {PANEL_SIZE} child window: {children}")
        self.id = children[0][0]

    def shown(self):
        return self.desk.geometry(self.id)[4]

    def origin(self):
        left, top, _, _, _ = self.desk.geometry(self.id)
        return left, top

    def click(self, x, y, button=1):
        left, top = self.origin()
        self.desk.click(left + x, top + y, button)

    def click_ok(self):
        """Clicks OK and waits for the panel to close."""
        self.click(256 + 30, 184 + 8)
        wait_for(lambda: not self.shown(), 5, "the panel to close")

    def edit(self, field_top, typing):
        """Clicks into the number field at this top (panel pixels), selects its text and
        types over it; "<Name>" in typing is the key of that name."""
        self.click(224 + 20, field_top + 11)
        self.desk.keys("ctrl+a")
        for part in typing:
            if part.startswith("<"):
                self.desk.keys(part.strip("<>"))
            else:
                self.desk.type_text(part)


def open_panel(desk, window, at):
    """Opens the panel with a right click at a screen point; returns it once shown."""
    desk.click(*at, button=3)
    panel = Panel(desk, window)
    wait_for(panel.shown, 5, "the preferences panel to show")
    return panel


def _nobody():
    """(uid, gid) of nobody when this process may run programs as nobody, else None."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        return None
    import grp
    import pwd
    try:
        return pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid
    except KeyError:
        return None


class DesktopTestCase(unittest.TestCase):
    """One desktop for a module's cases; a folder of its own for every case."""

    desk = None
    workdir = None
    program_path = None
    real_sky = None
    nobody = None  # (uid, gid) when cases may run the program as nobody
    window_manager = True  # False: a bare X server, no window manager or compositor
    desktop_class = Desktop  # or one with an X server of another kind

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.program_path = built_program()
        with open(_built("SKYTURN_SKY", SKY_FILE), "rb") as f:
            cls.real_sky = f.read()
        cls.nobody = _nobody()
        cls.workdir = tempfile.mkdtemp(prefix="skyturn-e2e-")
        if cls.nobody:
            os.chmod(cls.workdir, 0o755)  # nobody must reach its copies of the program
        cls.desk = cls.desktop_class(cls.workdir, cls.window_manager)
        try:
            cls.desk.start()
            expect(not cls.desk.xlib.pointer_is_blank(), "the desktop's own pointer reads as "
                   "blank: the pointer checks would prove nothing")
        except BaseException:
            cls._stop_desktop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls._stop_desktop()
        super().tearDownClass()

    def check_icon(self, window, what):
        """The window carries the program's own icon at each size task bars ask for."""
        icons = window_icons(self.desk, window)
        self.assertEqual(sorted(icons), [(size, size) for size in WINDOW_ICON_SIZES],
                         f"{what}: the icon's sizes")
        for size in WINDOW_ICON_SIZES:
            self.assertTrue(same_pixels(icons[size, size], built_icon(size)),
                            f"{what}: the {size}-pixel icon is not the program's")

    @classmethod
    def _stop_desktop(cls):
        cls.desk.stop()
        if os.environ.get("SKYTURN_KEEP"):
            print(f"\nwork folder kept: {cls.workdir}", file=sys.stderr)
        else:
            shutil.rmtree(cls.workdir, ignore_errors=True)

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix=self._testMethodName + "-", dir=self.workdir)
        if self.nobody:
            os.chmod(self.folder, 0o755)
        self.running = []
        self.addCleanup(self._stop_running)

    def _stop_running(self):
        for prog in self.running:
            prog.stop()
        self.running.clear()

    def program(self, files, as_nobody=False, **where):
        """A copy of the program in a fresh folder with these files, not yet started;
        where: Program's folder and name."""
        if as_nobody and not self.nobody:
            self.skipTest("cannot run as nobody (needs root and setpriv)")
        return Program(self, files, as_nobody, **where)

    def start(self, files, as_nobody=False):
        """A copy of the program in a fresh folder with these files, started."""
        return self.program(files, as_nobody).start()


def main():
    """Runs the calling module's cases, one line each; exits 0 when all passed, 1 when
    one failed or none ran, 77 when every case (or the whole class) was skipped."""
    # A timeout's SIGTERM still runs tearDownClass: no X server is left behind.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    run = unittest.main(module="__main__", verbosity=2, exit=False)
    result = run.result
    if not result.wasSuccessful():
        sys.exit(1)
    # A class whose desktop cannot start is skipped as a whole: no case runs.
    if result.skipped and len(result.skipped) >= result.testsRun:
        sys.exit(SKIPPED_EXIT)
    sys.exit(0 if result.testsRun else 1)
