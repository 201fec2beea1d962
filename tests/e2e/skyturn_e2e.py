#!/usr/bin/env python3
"""End-to-end tests of skyturn as a user meets it on a desktop.

Every case copies the built program into a fresh folder with the pictures and
settings files it needs, starts it on one shared desktop (Xvfb, openbox,
xcompmgr), drives it only through the window system (xdotool) and checks what
shows on the screen, the windows' state and what is left in the folder.

Usage: skyturn_e2e.py --program PATH/skyturn --sky PATH/Sky.bmp [--keep] [CASE...]
Prints one line per case and ends with "N passed, M failed[, K skipped]".
"""

import argparse
import datetime
import hashlib
import math
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, Desktop, wait_for
from fixtures import (DEFAULT_SETTINGS, LOG_FILE, SETTINGS_FILE, SKY_FILE, bmp_bytes, marker_sky,
                      parse_settings, png_bytes, read_bmp24, read_log, settings_bytes)

DESIGNED_BOUNDS = dict(WinLeft=386, WinTop=269, WinWidth=600, WinHeight=400)
PANEL_SIZE = (313, 217)
OPAQUE = 0xFFFFFFFF

# A 512-pixel picture, black but for two squares a quarter of the way in from the
# centre: red up and to the right (45 degrees), green up and to the left (135).
MARKER_OFFSET = 64
MARKER_SIDE = 16
MARKER_SKY = marker_sky(512, [(256 + MARKER_OFFSET, 256 - MARKER_OFFSET, MARKER_SIDE, (255, 0, 0)),
                              (256 - MARKER_OFFSET, 256 - MARKER_OFFSET, MARKER_SIDE, (0, 255, 0))])
# The squares' distance from the picture's centre, as a share of the sky square's half-size.
MARKER_REACH = MARKER_OFFSET * math.sqrt(2) / 256

STARTUP_LINES = ["form create. настройка OGL", "текстура {width}",
                 "=====================================xmax 1.174",
                 "form create. загружено, нач значения"]
SHUTDOWN_LINES = ["form destroy. начало", "form destroy. все"]
TICK = "сработал таймер"
# The pixel-format report after its first line (the chosen format's number): it
# describes the request, the same on every machine.
PIXEL_FORMAT_REPORT = (
    ["nSize ......................... = 0", "nVersion ...................... = 0", "",
     "PFD_TYPE_RGBA.................. = 0", "PFD_TYPE_COLORINDEX ........... = 1",
     "iPixelType .................... = 0", ""] +
    [f"{name} {'.' * (30 - len(name))} = 0" for name in (
        "cColorBits", "cRedBits", "cRedShift", "cGreenBits", "cGreenShift", "cBlueBits",
        "cBlueShift", "cAlphaBits", "cAlphaShift", "cAccumBits", "cAccumRedBits",
        "cAccumGreenBits", "cAccumBlueBits", "cAccumAlphaBits", "cDepthBits", "cStencilBits",
        "cAuxBuffers")] +
    ["", "PFD_MAIN_PLANE ................ = 0", "PFD_OVERLAY_PLANE ............. = 1",
     "PFD_UNDERLAY_PLANE ............ = 4294967295", "iLayerType .................... = 0", "",
     "bReserved ..................... = 0", "dwLayerMask ................... = 0",
     "dwVisibleMask ................. = 0", "dwDamageMask .................. = 0",
     "dwFlags ....................... = 37", "",
     "dwFlags.PFD_DRAW_TO_WINDOW .... = 4", "dwFlags.PFD_DRAW_TO_BITMAP .... = 0",
     "dwFlags.PFD_SUPPORT_GDI........ = 0", "dwFlags.PFD_SUPPORT_OPENGL .... = 32",
     "dwFlags.PFD_GENERIC_FORMAT .... = 0", "dwFlags.PFD_GENERIC_ACCELERATED = 0",
     "dwFlags.PFD_NEED_PALETTE ...... = 0", "dwFlags.PFD_NEED_SYSTEM_PALETTE = 0",
     "dwFlags.PFD_DOUBLEBUFFER ...... = 1", "dwFlags.PFD_STEREO ............ = 0", "",
     "dwFlags.PFD_DOUBLEBUFFER_DONTCARE = 0", "dwFlags.PFD_STEREO_DONTCARE ... = 0", "",
     "dwFlags.PFD_SWAP_COPY ......... = 0", "dwFlags.PFD_SWAP_EXCHANGE ..... = 0", "",
     "Full accelerated .............. = true", "Partial accelerated ........... = false",
     "No accelerator ", ""])
assert len(PIXEL_FORMAT_REPORT) == 57
XMAX_PREFIX = "=====================================xmax "


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def quad_half_size(x0, y0):
    """Half the side of the turning square for a rotation centre: it reaches 0.83 of the
    way to the farthest corner of the -1..1 square."""
    corners = ((-1, -1), (1, 1), (1, -1), (-1, 1))
    return 0.83 * max(math.hypot(cx - x0, cy - y0) for cx, cy in corners)


def ms_of_day(timestamp):
    t = datetime.datetime.fromtimestamp(timestamp)
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.microsecond // 1000


def tick_spacings(lines):
    times = [line.ms for line in lines if line.text == TICK]
    return [(b - a) % 86_400_000 for a, b in zip(times, times[1:])]


def check_tick_period(lines, period, what):
    gaps = tick_spacings(lines)
    expect(len(gaps) >= 4, f"{what}: only {len(gaps) + 1} ticks logged")
    median = statistics.median(gaps)
    expect(abs(median - period) <= max(4, period * 0.1),
           f"{what}: ticks {median} ms apart (median of {gaps}), expected {period}")


def wait_tick_period(prog, period, what, timeout=5):
    """Waits until the ticks since the settings were last applied come period ms apart."""
    seen = []

    def settled():
        lines = prog.log()
        applied = [i for i, line in enumerate(lines) if line.text.startswith(XMAX_PREFIX)]
        gaps = tick_spacings(lines[applied[-1] + 1:] if applied else lines)
        seen[:] = gaps
        return len(gaps) >= 6 and abs(statistics.median(gaps) - period) <= max(4, period * 0.1)

    try:
        wait_for(settled, timeout, what)
    except TimeoutError:
        raise Failure(f"{what}: ticks since the last change {seen} ms apart, expected {period}")


def opacity(desk, window):
    values = desk.prop_ints(window, "_NET_WM_WINDOW_OPACITY")
    return values[0] if values else OPAQUE


class Program:
    """One run of a copy of the program in its own folder."""

    def __init__(self, suite, name, files, as_nobody=False):
        self.suite = suite
        self.desk = suite.desk
        self.dir = os.path.join(suite.cases_dir, name)
        self.output = self.dir + ".out"
        self.as_nobody = as_nobody
        self.proc = None
        if not os.path.isdir(self.dir):
            os.makedirs(self.dir)
            shutil.copy2(suite.program, os.path.join(self.dir, "skyturn"))
            for file_name, data in files.items():
                with open(os.path.join(self.dir, file_name), "wb") as f:
                    f.write(data)
        if as_nobody:
            for entry in [self.dir] + [os.path.join(self.dir, n) for n in os.listdir(self.dir)]:
                os.chown(entry, suite.nobody_uid, suite.nobody_gid)

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def start(self):
        argv = [self.path("skyturn")]
        env = self.desk.program_env
        if self.as_nobody:
            argv = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"] + argv
            env = dict(env, HOME=self.dir)
            env.pop("XDG_RUNTIME_DIR", None)
        with open(self.output, "wb") as out:
            self.proc = subprocess.Popen(argv, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=subprocess.STDOUT)
        self.suite.running.append(self)
        return self

    def alive(self):
        return self.proc.poll() is None

    def main_window(self, timeout=10):
        def found():
            self.check_alive()
            windows = self.desk.windows(self.proc.pid, "Form1")
            if not windows and self.reports():
                raise Failure("an error report came up")
            return windows[0] if windows else None

        return wait_for(found, timeout, "the main window")

    def check_alive(self):
        if not self.alive():
            raise Failure(f"the program ended unexpectedly (exit {self.proc.returncode}): "
                          f"{self.output_text()}")

    def output_text(self):
        with open(self.output, "rb") as f:
            return f.read().decode("utf-8", "replace").strip()[-800:]

    def reports(self):
        return self.desk.windows(self.proc.pid, "skyturn")

    def read_report(self, box):
        """Checks an error report and closes it with Return; returns its picture.

        A report is a dialog captioned with the program's name and showing a stop
        icon. Its text is drawn, not readable from outside (Qt copies a message box's
        text to the clipboard on Windows only), so its picture stands for it: the
        same text gives the same picture, another text another one."""
        desk = self.desk
        expect(desk.prop(box, "WM_NAME") == '"skyturn"' and
               desk.prop(box, "_NET_WM_NAME") == '"skyturn"',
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

    def wait_exit(self, timeout=10):
        """Waits for the program to end; returns the reports shown on the way."""
        pictures, _ = self.collect_reports(lambda: self.proc.poll() is not None, timeout)
        expect(self.proc.returncode == 0,
               f"the program exited with {self.proc.returncode}: {self.output_text()}")
        self.suite.running.remove(self)
        return pictures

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
    desk.click(*at, button=3)
    panel = Panel(desk, window)
    wait_for(panel.shown, 5, "the preferences panel to show")
    return panel


# Looking at the sky -------------------------------------------------------------------------


def find_square(shot, channel, area, hole=None):
    """Centre (x, y) and size in pixels of the brightest patch of one colour channel.

    area and hole are (left, top, right, bottom) in screen pixels; the patch is looked
    for in area outside hole. The picture's other colour and the grey that shows
    through the translucent window are equally bright in this channel, so the
    darkest value there is the background."""
    values = getattr(shot, channel)
    width = shot.width
    left, top, right, bottom = area

    def segments(y):
        if hole and hole[1] <= y < hole[3]:
            return [(left, min(right, hole[0])), (max(left, hole[2]), right)]
        return [(left, right)]

    low, high = 255, 0
    for y in range(top, bottom):
        for x0, x1 in segments(y):
            if x0 < x1:
                row = values[y * width + x0:y * width + x1]
                low, high = min(low, min(row)), max(high, max(row))
    if high - low < 4:
        return None
    threshold = (low + high + 1) // 2
    table = bytes(1 if v >= threshold else 0 for v in range(256))
    count = sum_x = sum_y = 0
    for y in range(top, bottom):
        for x0, x1 in segments(y):
            if x0 < x1:
                row = values[y * width + x0:y * width + x1].translate(table)
                for m in re.finditer(b"\x01+", row):
                    n = m.end() - m.start()
                    count += n
                    sum_x += n * (x0 + (m.start() + m.end() - 1) / 2)
                    sum_y += n * y
    return (sum_x / count, sum_y / count, count, high - low)


def viewport_side(client):
    """The viewport is a square as large as the window's longer side, centred on it."""
    return max(client[2], client[3])


def view_units(x, y, client):
    """Screen pixel to the drawing's units, y up: -1..1 along the window's longer side,
    a unit as many pixels down as across."""
    left, top, width, height = client
    side = viewport_side(client)
    ux = ((x - left + 0.5) - int((width - side) / 2)) / side * 2 - 1
    uy = ((height - (y - top + 0.5)) - int((height - side) / 2)) / side * 2 - 1
    return ux, uy


class SkyPosition:
    """Where the marker sky's red and green squares are on one screenshot, as angle and
    distance about the rotation centre. A square mostly out of sight is left out."""

    def __init__(self, shot, client, centre, hole=None):
        area = (client[0], client[1], client[0] + client[2], client[1] + client[3])
        side = MARKER_SIDE / 512 * 2 * quad_half_size(*centre)  # in view units
        full_size = (side * viewport_side(client) / 2) ** 2
        self.taken_at = shot.taken_at
        self.found = {}
        for name in ("red", "green"):
            patch = find_square(shot, name, area, hole)
            if patch and patch[2] >= 0.6 * full_size:
                ux, uy = view_units(patch[0], patch[1], client)
                dx, dy = ux - centre[0], uy - centre[1]
                self.found[name] = dict(angle=math.degrees(math.atan2(dy, dx)),
                                        radius=math.hypot(dx, dy), brightness=patch[3])


def turn(a, b):
    """Signed angle from a to b in degrees, -180..180; negative is clockwise."""
    return (b - a + 180) % 360 - 180


def watch_sky(desk, client, centre, count, spacing, hole=None):
    positions = []
    for i in range(count):
        if i:
            time.sleep(spacing)
        positions.append(SkyPosition(desk.shot(), client, centre, hole))
    return positions


def check_turning(positions, prog, step, centre, what):
    """The squares stay at their distance from the centre, upright, and turn by step
    degrees (clockwise when positive) for every render tick between two screenshots."""
    radius = MARKER_REACH * quad_half_size(*centre)
    ticks = [line.ms for line in prog.log_through(positions[-1].taken_at) if line.text == TICK]
    both = 0
    for p in positions:
        for name, square in p.found.items():
            expect(abs(square["radius"] - radius) < 0.04,
                   f"{what}: the {name} square is {square['radius']:.3f} from the centre "
                   f"{centre}, expected {radius:.3f}")
        if len(p.found) == 2:
            both += 1
            apart = turn(p.found["red"]["angle"], p.found["green"]["angle"])
            expect(abs(apart - 90) < 8,
                   f"{what}: green is {apart:.1f} degrees from red, expected 90 anticlockwise "
                   "(the picture is not upright)")
    expect(both >= 1, f"{what}: the two squares were never seen together")
    pairs = 0
    for a, b in zip(positions, positions[1:]):
        name = next((n for n in ("red", "green") if n in a.found and n in b.found), None)
        if not name:
            continue
        pairs += 1
        frames = (sum(1 for t in ticks if t <= ms_of_day(b.taken_at)) -
                  sum(1 for t in ticks if t <= ms_of_day(a.taken_at)))
        turned = -turn(a.found[name]["angle"], b.found[name]["angle"])  # clockwise positive
        expected = frames * step
        expect(frames > 0, f"{what}: no render tick between two screenshots")
        expect(abs(turned - expected) <= 2 * abs(step) + 2,
               f"{what}: turned {turned:.1f} degrees clockwise over {frames} ticks, "
               f"expected {expected:.1f}")
    expect(pairs >= 2, f"{what}: the sky was followed across only {pairs} pairs of screenshots")


def outer_bounds(desk, window, extents):
    """A framed window's bounds, frame included."""
    left, top, width, height, _ = desk.geometry(window)
    return (left - extents[0], top - extents[2], width + extents[0] + extents[1],
            height + extents[2] + extents[3])


def window_client(desk, window):
    left, top, width, height, _ = desk.geometry(window)
    return left, top, width, height


def luminance_blocks(sample, width, height, block=64, step=4):
    """Mean of sample(x, y) over square blocks of the screen."""
    means = []
    for by in range(0, height - block + 1, block):
        for bx in range(0, width - block + 1, block):
            total = 0
            for y in range(by, by + block, step):
                for x in range(bx, bx + block, step):
                    total += sample(x, y)
            means.append(total / (block // step) ** 2)
    return means


def correlation(a, b):
    ma, mb = statistics.fmean(a), statistics.fmean(b)
    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    saa = sum((x - ma) ** 2 for x in a)
    sbb = sum((y - mb) ** 2 for y in b)
    return sab / math.sqrt(saa * sbb) if saa and sbb else 0.0


# The cases ----------------------------------------------------------------------------------

CASES = []


def case(name):
    def register(fn):
        CASES.append((name, fn))
        return fn

    return register


@case("default start: full screen above other windows, no frame, pointer hidden, sky fading in")
def default_start(suite):
    desk = suite.desk
    prog = Program(suite, "default", {SKY_FILE: suite.real_sky}).start()
    window = prog.main_window()
    first_opacity = opacity(desk, window)
    expect(first_opacity <= OPAQUE * 12 // 255,
           f"opacity {first_opacity / OPAQUE:.3f} soon after start, expected near 0")

    expect(desk.geometry(window) == (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, True),
           f"geometry {desk.geometry(window)}, expected the whole screen")
    state = desk.prop(window, "_NET_WM_STATE") or ""
    expect("_NET_WM_STATE_FULLSCREEN" in state and "_NET_WM_STATE_ABOVE" in state,
           f"_NET_WM_STATE is {state!r}")
    hints = desk.prop_ints(window, "_MOTIF_WM_HINTS")
    expect(hints and hints[0] & 2 and hints[2] == 0, f"_MOTIF_WM_HINTS {hints}: decorations asked")
    frame = desk.prop_ints(window, "_NET_FRAME_EXTENTS")
    expect(frame == [0, 0, 0, 0], f"the window manager drew a frame: {frame}")

    desk.move_pointer(900, 700)
    wait_for(desk.xlib.pointer_is_blank, 3, "the pointer to vanish over the window")

    other = desk.spawn_client(["xmessage", "-geometry", "+300+300", "another window"])
    try:
        other_window = wait_for(lambda: desk.windows_of_class("xmessage"), 10,
                                "the other window")[0]
        desk.activate(other_window)
        stack = desk.stacking()
        expect(other_window in stack and window in stack, f"stacking {stack}")
        expect(stack.index(window) > stack.index(other_window),
               "the other window, once active, went above the program's")
    finally:
        other.terminate()
        other.wait()

    wait_for(lambda: opacity(desk, window) > first_opacity, 3, "the opacity to rise")
    steps, steps_at = round(opacity(desk, window) * 255 / OPAQUE), time.time()
    # The drawing itself, read from the window (not through the compositor's blend),
    # against the picture mapped as an upright square 1.174 units across the centre.
    shot = desk.shot(window)
    width, height, rows = read_bmp24(suite.real_sky)
    half = quad_half_size(0, 0)

    def expected(x, y):
        ux, uy = view_units(x, y, (0, 0, shot.width, shot.height))
        px = int((ux + half) / (2 * half) * width)
        py = int((half - uy) / (2 * half) * height)
        return rows[py][px * 3 + 1]

    drawn = luminance_blocks(lambda x, y: shot.green[y * shot.width + x], shot.width, shot.height)
    upright = luminance_blocks(expected, shot.width, shot.height)
    mirrored = luminance_blocks(lambda x, y: expected(shot.width - 1 - x, y), shot.width,
                                shot.height)
    fit, mirror_fit = correlation(drawn, upright), correlation(drawn, mirrored)
    expect(fit > 0.9 and fit > mirror_fit + 0.2,
           f"the window does not show the sky upright (fit {fit:.2f}, mirrored {mirror_fit:.2f})")

    wait_for(lambda: prog.log_texts().count(TICK) >= 6, 5, "ticks")
    expect(prog.close_with_key("q") == [], "error reports on the way out")
    expect(prog.settings() == dict(DEFAULT_SETTINGS),
           f"settings after a default run: {prog.settings()}")
    lines = prog.log()
    check_tick_period(lines, 200, "5 frames a second")
    # One step of 1/255 a frame: a frame for each tick, and one for each time the
    # window was shown or uncovered.
    ticks = sum(1 for line in lines if line.text == TICK and line.ms <= ms_of_day(steps_at))
    expect(-1 <= steps - ticks <= 3, f"opacity {steps}/255 after {ticks} ticks")


@case("log: start-up, pixel-format report, ticks at the set period, shutdown, in windows-1251")
def log_of_a_run(suite):
    prog = Program(suite, "log", {SKY_FILE: suite.real_sky,
                                  SETTINGS_FILE: settings_bytes(FrPerSec=20)}).start()
    prog.main_window()
    wait_for(lambda: sum(t == TICK for t in prog.log_texts()) >= 12, 10, "a dozen ticks")
    prog.close_with_key("q")
    raw = prog.read(LOG_FILE)
    expect(raw.endswith(b"\r\n") and b"\n" not in raw.replace(b"\r\n", b""),
           "lines are not ended by CR LF alone")
    for text in STARTUP_LINES + SHUTDOWN_LINES + [TICK]:
        encoded = text.format(width=1024).encode("cp1251")
        expect(b" : " + encoded + b"\r\n" in raw, f"no line {text!r} in windows-1251")
    lines = prog.log()
    texts = [line.text for line in lines]
    expect(texts[:4] == [t.format(width=1024) for t in STARTUP_LINES],
           f"start-up lines: {texts[:4]}")
    report = texts[4:62]
    expect(re.fullmatch(r"nPixelFormat \.{18} = \d+", report[0]),
           f"the pixel-format report starts with {report[0]!r}")
    expect(report[1:] == PIXEL_FORMAT_REPORT, "the pixel-format report differs: " + "; ".join(
        f"line {i + 2} {a!r}, expected {b!r}"
        for i, (a, b) in enumerate(zip(report[1:], PIXEL_FORMAT_REPORT)) if a != b))
    expect(texts[62:64] == ["form create. настроено, загрузка текстуры",
                            "form create. все"],
           f"after the report: {texts[62:64]}")
    expect(texts[-2:] == SHUTDOWN_LINES, f"the log ends with {texts[-2:]}")
    expect(set(texts[64:-2]) == {TICK}, f"between start-up and shutdown: {set(texts[64:-2])}")
    check_tick_period(lines, 50, "20 frames a second")


@case("the sky turns clockwise about the centre, upright, one step a tick, fading in")
def turning(suite):
    desk = suite.desk
    prog = Program(suite, "turning", {SKY_FILE: MARKER_SKY,
                                      SETTINGS_FILE: settings_bytes(FrPerSec=40, Dfi=100)}).start()
    window = prog.main_window()
    client = window_client(desk, window)
    wait_for(lambda: sum(t == TICK for t in prog.log_texts()) >= 8, 5, "the first frames")
    positions = watch_sky(desk, client, (0, 0), 4, 0.3)
    prog.close_with_key("q")
    check_turning(positions, prog, 1.0, (0, 0), "40 frames a second, 1 degree a frame")
    brightness = [p.found["red"]["brightness"] for p in positions if "red" in p.found]
    expect(brightness == sorted(brightness) and brightness[-1] > brightness[0],
           f"the sky does not fade in: red square's brightness over time {brightness}")


@case("settings: a longer file is read as its first 48 bytes and saved back as 48")
def settings_round_trip(suite):
    desk = suite.desk
    # 252 is what a typed -4 leaves; the unsigned ceiling makes it 40 for a 512 sky.
    record = bytearray(settings_bytes(FrPerSec=252, Dfi=150, Border=1, X0=-0.2, Y0=0.3))
    record[1:4], record[10:12], record[28:32] = b"\x01\x02\x03", b"\x04\x05", b"\x06\x07\x08\x09"
    prog = Program(suite, "settings", {SKY_FILE: MARKER_SKY,
                                       SETTINGS_FILE: bytes(record) + b"tail" * 5}).start()
    window = prog.main_window()
    expect(desk.prop_ints(window, "_NET_FRAME_EXTENTS") in (None, [0, 0, 0, 0]),
           "a saved frame came back")
    wait_for(lambda: prog.log_texts().count(TICK) >= 12, 5, "ticks")
    desk.activate(window)
    desk.keys("q")
    expect(prog.wait_exit() == [], "error reports on the way out")
    check_tick_period(prog.log(), 25, "a saved frame rate of 252 with a 512 sky")
    data = prog.read(SETTINGS_FILE)
    expected = bytearray(record)
    expected[0], expected[9] = 40, 0
    expect(data == bytes(expected), f"saved {len(data)} bytes {data.hex()}, "
           f"expected {expected.hex()}")


@case("panel: opens centred; each field takes effect at once; frame; OK; saved on exit")
def panel(suite):
    desk = suite.desk
    prog = Program(suite, "panel", {
        SKY_FILE: MARKER_SKY,
        SETTINGS_FILE: settings_bytes(FrPerSec=20, Dfi=100, WinLeft=100, WinTop=80, WinWidth=640,
                                      WinHeight=480)}).start()
    window = prog.main_window()
    desk.activate(window)
    client = window_client(desk, window)
    panel = open_panel(desk, window, (100, 100))
    left, top = panel.origin()
    expect((left, top) == ((SCREEN_WIDTH - 313) // 2, (SCREEN_HEIGHT - 217) // 2),
           f"the panel is at {left},{top}, not centred")
    hole = (left - 4, top - 4, left + 313 + 4, top + 217 + 4)
    wait_for(lambda: not desk.xlib.pointer_is_blank(), 3, "the pointer to show with the panel")

    # Rotation step: -300 turns 3 degrees a frame anticlockwise. A lone "-" reads as
    # the field's minimum and becomes 0, so the sign goes in front last.
    applied = prog.applied()
    panel.edit(72, ["300", "<Home>", "-"])
    prog.wait_applied(applied + 4)
    positions = watch_sky(desk, client, (0, 0), 4, 0.3, hole)
    check_turning(positions, prog, -3.0, (0, 0), "step -300")

    # Frame rate 10: the ticks come 100 ms apart from the last settings change on.
    panel.edit(48, ["10"])
    wait_tick_period(prog, 100, "frame rate typed as 10")

    # Centre (0.3, 0.1): logged, and the sky turns about the new point.
    applied = prog.applied()
    panel.edit(96, ["3"])
    panel.edit(120, ["1"])
    prog.wait_applied(applied + 2)
    texts = prog.log_texts()
    x_line = "===================================================x0  0.300"
    y_lines = ["===================================================y0  1.000",
               "===================================================y0  0.100"]
    expect(x_line in texts and y_lines[0] in texts, "no x0 and y0 lines for the centre typed")
    at = texts.index(y_lines[0])
    expect(texts[at + 1] == y_lines[1] and
           texts[at + 2] == "=====================================xmax 1.413",
           f"after the y0 line: {texts[at + 1:at + 3]}")
    centre = (0.3, 0.1)
    # The panel hides part of the squares' circle: enough shots to see past it.
    positions = watch_sky(desk, client, centre, 7, 0.3, hole)
    check_turning(positions, prog, -3.0, centre, "centre (0.3, 0.1)")

    # The about text scrolls along the panel's foot.
    left, top = panel.origin()
    strips = []
    for _ in range(2):
        shot = desk.shot()
        strips.append([shot.green[y * shot.width + left + 1:y * shot.width + left + 312]
                       for y in range(top + 202, top + 216)])
        time.sleep(0.25)
    expect(strips[0] != strips[1], "the about text stands still")

    # Left clicks on the panel's background and on a label keep the program.
    panel.click(300, 100)
    panel.click(40, 52)
    prog.check_alive()

    # Full screen off: the window takes the saved bounds.
    panel.click(100, 154)
    wait_for(lambda: desk.geometry(prog.main_window())[:4] == (100, 80, 640, 480), 5,
             "the window at its saved bounds")
    window = prog.main_window()
    state = desk.prop(window, "_NET_WM_STATE") or ""
    expect("FULLSCREEN" not in state and "_NET_WM_STATE_ABOVE" in state, f"state {state!r}")
    panel = Panel(desk, window)
    wait_for(lambda: panel.shown() and panel.origin() == (100 + (640 - 313) // 2,
                                                          80 + (480 - 217) // 2), 5,
             "the panel centred in the window")

    # Frame on: the window manager frames the window, and the sky goes on turning.
    panel.click(100, 170)
    window = wait_for(lambda: next((w for w in desk.windows(prog.proc.pid, "Form1")
                                    if sum(desk.prop_ints(w, "_NET_FRAME_EXTENTS") or []) > 0),
                                   None), 5, "a window frame")
    extents = desk.prop_ints(window, "_NET_FRAME_EXTENTS")
    # The frame goes inside the bounds the window had: they are its outer bounds.
    try:
        wait_for(lambda: outer_bounds(desk, window, extents) == (100, 80, 640, 480), 5, "")
    except TimeoutError:
        raise Failure(f"the framed window's outer bounds are {outer_bounds(desk, window, extents)}"
                      ", not 100,80 640x480")
    panel = Panel(desk, window)
    wait_for(panel.shown, 5, "the panel after the frame came")

    # OK closes the panel and hides the pointer again.
    panel.click(256 + 30, 184 + 8)
    wait_for(lambda: not panel.shown(), 5, "the panel to close")
    client = window_client(desk, window)
    desk.move_pointer(client[0] + 40, client[1] + 40)
    wait_for(desk.xlib.pointer_is_blank, 3, "the pointer to vanish again")
    # The frame made the window anew; the sky goes on turning in it.
    positions = watch_sky(desk, client, centre, 4, 0.3)
    check_turning(positions, prog, -3.0, centre, "in the framed window")

    # Closing the panel gave the keyboard back to the window: a letter ends it.
    desk.keys("x")
    expect(prog.wait_exit() == [], "error reports on the way out")
    saved = prog.settings()
    expected = dict(FrPerSec=10, Dfi=-300, FullScr=0, Border=1, X0=0.3, Y0=0.1, WinLeft=100,
                    WinTop=80, WinWidth=640, WinHeight=480)
    expect(saved == expected, f"saved {saved}, expected {expected}")


@case("next start: the saved settings, at the saved bounds, without the frame")
def next_start(suite):
    desk = suite.desk
    prog = Program(suite, "panel", {})
    if not os.path.exists(prog.path(SETTINGS_FILE)):
        raise Skip("the panel case left no settings")
    saved = prog.settings()
    prog.start()
    window = prog.main_window()
    wait_for(lambda: desk.geometry(window)[:4] == (saved["WinLeft"], saved["WinTop"],
                                                   saved["WinWidth"], saved["WinHeight"]), 5,
             f"the window at the saved bounds {saved}")
    expect(desk.prop_ints(window, "_NET_FRAME_EXTENTS") in (None, [0, 0, 0, 0]),
           f"a frame came back: {desk.prop_ints(window, '_NET_FRAME_EXTENTS')}")
    hints = desk.prop_ints(window, "_MOTIF_WM_HINTS")
    expect(hints and hints[2] == 0, f"_MOTIF_WM_HINTS {hints}")
    state = desk.prop(window, "_NET_WM_STATE") or ""
    expect("FULLSCREEN" not in state and "_NET_WM_STATE_ABOVE" in state, f"state {state!r}")
    centre = (saved["X0"], saved["Y0"])
    positions = watch_sky(desk, window_client(desk, window), centre, 4, 0.3)
    prog.close_with_key("q")
    check_turning(positions, prog, saved["Dfi"] / 100, centre, "the saved step and centre")
    check_tick_period(prog.log(), 100, "the saved 10 frames a second")
    texts = prog.log_texts()
    expect(texts.count(STARTUP_LINES[0]) == 1 and texts[0] == STARTUP_LINES[0],
           "the log still holds lines of the run before")


@case("panel: full screen again from a framed window drops the frame for good")
def full_screen_from_framed(suite):
    desk = suite.desk
    prog = Program(suite, "refullscreen", {
        SKY_FILE: MARKER_SKY,
        SETTINGS_FILE: settings_bytes(FrPerSec=20, Dfi=-200, FullScr=0, WinLeft=100, WinTop=80,
                                      WinWidth=640, WinHeight=480)}).start()
    window = prog.main_window()
    panel = open_panel(desk, window, (150, 150))
    panel.click(100, 170)
    window = wait_for(lambda: next((w for w in desk.windows(prog.proc.pid, "Form1")
                                    if sum(desk.prop_ints(w, "_NET_FRAME_EXTENTS") or []) > 0),
                                   None), 5, "a window frame")
    panel = Panel(desk, window)
    wait_for(panel.shown, 5, "the panel after the frame came")
    panel.click(100, 154)
    wait_for(lambda: desk.geometry(prog.main_window()) == (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, True),
             5, "the window over the whole screen")
    window = prog.main_window()
    expect(desk.prop_ints(window, "_NET_FRAME_EXTENTS") in (None, [0, 0, 0, 0]),
           f"the frame stayed: {desk.prop_ints(window, '_NET_FRAME_EXTENTS')}")
    hints = desk.prop_ints(window, "_MOTIF_WM_HINTS")
    expect(hints and hints[2] == 0, f"_MOTIF_WM_HINTS {hints}")
    panel = Panel(desk, window)
    wait_for(panel.shown, 5, "the panel in the full-screen window")
    # The frame's check box is now off and disabled: clicking it changes nothing.
    applied = prog.applied()
    panel.click(100, 170)
    panel.click(256 + 30, 184 + 8)
    wait_for(lambda: not panel.shown(), 5, "the panel to close")
    expect(prog.applied() == applied, "the disabled frame check box applied the settings")
    positions = watch_sky(desk, window_client(desk, window), (0, 0), 4, 0.3)
    check_turning(positions, prog, -2.0, (0, 0), "full screen again")
    desk.keys("z")
    expect(prog.wait_exit() == [], "error reports on the way out")
    # It ended maximized: the bounds are those captured when the frame came.
    expected = dict(DEFAULT_SETTINGS, FrPerSec=20, Dfi=-200, WinLeft=100, WinTop=80,
                    WinWidth=640, WinHeight=480)
    expect(prog.settings() == expected, f"saved {prog.settings()}, expected {expected}")


@case("keys: Tab, arrows, function keys, Alt with a letter, modifiers and the mouse keep it")
def keys_that_keep_it(suite):
    desk = suite.desk
    prog = Program(suite, "keys", {SKY_FILE: MARKER_SKY}).start()
    window = prog.main_window()
    desk.activate(window)
    desk.keys("Tab", "Right", "Down", "F5", "alt+x", "shift", "ctrl")
    desk.move_pointer(200, 200)
    desk.move_pointer(1000, 800)
    # The panel opening after them shows the keys were handled and did not end it.
    panel = open_panel(desk, window, (1000, 800))
    prog.check_alive()
    panel.click(256 + 30, 184 + 8)
    wait_for(lambda: not panel.shown(), 5, "the panel to close")
    desk.keys("a")
    prog.wait_exit()


@case("keys: a letter, a digit, Space, Enter, Esc, Backspace and Ctrl with a letter end it")
def keys_that_end_it(suite):
    for key in ("q", "5", "space", "Return", "Escape", "BackSpace", "ctrl+w"):
        prog = Program(suite, "key-" + key.replace("+", "-"), {SKY_FILE: MARKER_SKY}).start()
        prog.main_window()
        try:
            prog.close_with_key(key)
        except Failure as e:
            raise Failure(f"{key}: {e}")


@case("a left click ends it, on the sky and outside the open panel")
def left_click(suite):
    desk = suite.desk
    prog = Program(suite, "click", {SKY_FILE: MARKER_SKY}).start()
    prog.main_window()
    desk.click(700, 300, 1)
    expect(prog.wait_exit() == [], "error reports on the way out")
    prog = Program(suite, "click-panel", {SKY_FILE: MARKER_SKY}).start()
    open_panel(desk, prog.main_window(), (200, 150))
    desk.click(100, 900, 1)
    expect(prog.wait_exit() == [], "error reports on the way out")


def _truncated_sky():
    return MARKER_SKY[:len(MARKER_SKY) // 2]


def _huge_sky():
    data = bytearray(bmp_bytes(4, 4, lambda y: b"\x10\x20\x30" * 4))
    data[18:26] = (100000).to_bytes(4, "little") + (100000).to_bytes(4, "little")
    return bytes(data)


def _garbage():
    return bytes((i * 7919 + 13) % 251 for i in range(5000))


SHORT_SETTINGS = bytearray(settings_bytes(FrPerSec=12, Dfi=250, Border=1, WinLeft=10, WinTop=20,
                                          WinWidth=300, WinHeight=200, X0=0.5, Y0=-0.7))
SHORT_SETTINGS[1:4] = b"\xaa\xbb\xcc"  # reserved bytes go back as they came
SHORT_SETTINGS = bytes(SHORT_SETTINGS[:47])


def _with_designed_bounds(record):
    """A settings record with the window's designed bounds in place of its own."""
    return record[:12] + struct.pack("<iiii", 386, 269, 600, 400) + record[28:]


class BadFiles:
    """A start with a file beside the program that is missing, broken or protected."""

    def __init__(self, name, files, start_reports, end_reports=(), log=None, settings=None,
                 protect=None, pointer_hidden=False):
        self.name = name
        self.files = files
        self.start_reports = list(start_reports)  # their texts, in order
        self.end_reports = list(end_reports)
        self.log = ["form create. настройка OGL"] + SHUTDOWN_LINES if log is None else log
        self.settings = settings  # the settings file's bytes afterwards
        self.protect = protect  # "file" or "folder": read-only for the program, run as nobody
        self.pointer_hidden = pointer_hidden  # start-up went as far as hiding the pointer


# Without a settings file the defaults are saved, with the bounds the window was
# designed with: start-up stopped before the settings were applied, so it was never
# maximized.
_DEFAULTS_SAVED = settings_bytes(**DESIGNED_BOUNDS)
_NOT_A_BITMAP = "Bitmap image is not valid."

BAD_FILES = [
    BadFiles("no Sky.bmp", {}, ["Cannot open file {dir}/Sky.bmp."], settings=_DEFAULTS_SAVED,
             pointer_hidden=True),
    BadFiles("a truncated Sky.bmp", {SKY_FILE: _truncated_sky()}, [_NOT_A_BITMAP],
             settings=_DEFAULTS_SAVED, pointer_hidden=True),
    BadFiles("garbage in Sky.bmp", {SKY_FILE: _garbage()}, [_NOT_A_BITMAP],
             settings=_DEFAULTS_SAVED, pointer_hidden=True),
    BadFiles("a PNG named Sky.bmp", {SKY_FILE: png_bytes()}, [_NOT_A_BITMAP],
             settings=_DEFAULTS_SAVED, pointer_hidden=True),
    BadFiles("a Sky.bmp declaring 100000 x 100000", {SKY_FILE: _huge_sky()}, [_NOT_A_BITMAP],
             settings=_DEFAULTS_SAVED, pointer_hidden=True),
    # A short record is read as far as it goes; the shutdown then saves a whole one.
    BadFiles("an empty settings file", {SKY_FILE: MARKER_SKY, SETTINGS_FILE: b""},
             ["Read beyond end of file."], settings=_with_designed_bounds(bytes(48))),
    BadFiles("a 47-byte settings file", {SKY_FILE: MARKER_SKY, SETTINGS_FILE: SHORT_SETTINGS},
             ["Read beyond end of file."], settings=_with_designed_bounds(SHORT_SETTINGS + b"\0")),
    BadFiles("a read-only settings file",
             {SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(Dfi=77)},
             ["File access denied."], ["File access denied."], settings=settings_bytes(Dfi=77),
             protect="file"),
    # No log: every later log line fails, the first one of the shutdown included,
    # which then stops before the settings are saved.
    BadFiles("a read-only folder", {SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(Dfi=77)},
             ["File access denied."], ["I/O error 105."], log=[], settings=settings_bytes(Dfi=77),
             protect="folder"),
]


def bad_files_case(bad):
    def run(suite):
        if bad.protect and not suite.can_drop:
            raise Skip("cannot run as nobody (needs root and setpriv)")
        desk = suite.desk
        prog = Program(suite, "bad-" + re.sub(r"\W+", "-", bad.name).strip("-"), bad.files,
                       as_nobody=bool(bad.protect))
        if bad.protect == "file":
            os.chmod(prog.path(SETTINGS_FILE), 0o444)
        if bad.protect == "folder":
            os.chmod(prog.dir, 0o555)
        before = {n: prog.read(n) for n in os.listdir(prog.dir)}
        prog.start()
        pictures, window = prog.collect_reports(
            lambda: (desk.windows(prog.proc.pid, "Form1") or [None])[0])
        expect(len(pictures) == len(bad.start_reports),
               f"{len(pictures)} error reports at start, expected {bad.start_reports}")
        expect(desk.geometry(window)[:4] == (386, 269, 600, 400),
               f"the window is at {desk.geometry(window)[:4]}, not where it was designed")
        expect(opacity(desk, window) == 0, "the window is not fully transparent")
        desk.move_pointer(386 + 300, 269 + 200)
        wait_for(lambda: desk.xlib.pointer_is_blank() == bad.pointer_hidden, 3,
                 "the pointer " + ("to vanish" if bad.pointer_hidden else "to show"))
        end_pictures = prog.close_with_key("q")
        expect(len(end_pictures) == len(bad.end_reports),
               f"{len(end_pictures)} error reports at the end, expected {bad.end_reports}")
        real_dir = os.path.realpath(prog.dir)
        for text, picture in zip(bad.start_reports + bad.end_reports, pictures + end_pictures):
            suite.report_pictures.setdefault(text.format(dir=real_dir), set()).add(picture)

        left = set(os.listdir(prog.dir))
        if bad.protect == "folder":
            expect(left == set(before), f"files appeared in a read-only folder: {sorted(left)}")
        else:
            expect(left == set(before) | {LOG_FILE, SETTINGS_FILE}, f"files left: {sorted(left)}")
            expect(prog.log_texts() == bad.log, f"log {prog.log_texts()}")
        saved = prog.read(SETTINGS_FILE)
        shown = parse_settings(saved) if len(saved) == 48 else saved
        expect(saved == bad.settings,
               f"settings file afterwards {shown!r}, expected {parse_settings(bad.settings)}")
        if bad.protect == "file":
            mode = os.stat(prog.path(SETTINGS_FILE)).st_mode & 0o777
            expect(mode == 0o444, f"the read-only settings file is now mode {mode:o}")

    return run


for _bad in BAD_FILES:
    case("bad files: " + _bad.name)(bad_files_case(_bad))


@case("error reports: one picture for each text, a different one for each other text")
def report_pictures(suite):
    texts = suite.report_pictures
    if len(texts) < 2:
        raise Skip("fewer than two kinds of error report were seen")
    for text, pictures in texts.items():
        expect(len(pictures) == 1, f"the report {text!r} looked {len(pictures)} ways")
    distinct = {next(iter(p)) for p in texts.values()}
    expect(len(distinct) == len(texts), f"different reports look the same: {sorted(texts)}")


# The runner ---------------------------------------------------------------------------------


class Suite:
    def __init__(self, program, sky, workdir):
        self.program = program
        with open(sky, "rb") as f:
            self.real_sky = f.read()
        self.workdir = workdir
        self.cases_dir = os.path.join(workdir, "cases")
        os.makedirs(self.cases_dir)
        self.desk = Desktop(workdir)
        self.running = []
        self.report_pictures = {}  # an error report's text: the pictures it was shown as
        self.can_drop = False
        self.nobody_uid = self.nobody_gid = None
        if os.geteuid() == 0 and shutil.which("setpriv"):
            import grp
            import pwd
            try:
                self.nobody_uid = pwd.getpwnam("nobody").pw_uid
                self.nobody_gid = grp.getgrnam("nogroup").gr_gid
                self.can_drop = True
            except KeyError:
                pass
        if self.can_drop:
            # nobody must reach the copies of the program below here.
            for d in (workdir, self.cases_dir):
                os.chmod(d, 0o755)

    def stop_running(self):
        for prog in list(self.running):
            prog.stop()
        self.running.clear()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--sky", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("cases", nargs="*", help="run only cases whose name contains one of these")
    args = parser.parse_args()

    # A timeout's SIGTERM still runs the clean-up below: no X server is left behind.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    workdir = tempfile.mkdtemp(prefix="skyturn-e2e-")
    suite = Suite(os.path.abspath(args.program), args.sky, workdir)
    passed = failed = skipped = 0
    started = time.monotonic()
    try:
        suite.desk.start()
        expect(not suite.desk.xlib.pointer_is_blank(),
               "the desktop's own pointer reads as blank: the pointer checks would prove nothing")
    except Exception as e:
        failed += 1
        print(f"FAIL the desktop (Xvfb, openbox, xcompmgr): {e}", flush=True)
    try:
        for name, fn in CASES if not failed else []:
            if args.cases and not any(c in name for c in args.cases):
                continue
            t0 = time.monotonic()
            try:
                fn(suite)
                passed += 1
                print(f"PASS {name} ({time.monotonic() - t0:.1f} s)", flush=True)
            except Skip as e:
                skipped += 1
                print(f"SKIP {name}: {e}", flush=True)
            except Exception as e:  # a failed check, a timeout or a broken tool alike
                failed += 1
                known = isinstance(e, (Failure, TimeoutError))
                print(f"FAIL {name}: {e if known else traceback.format_exc()}", flush=True)
            finally:
                suite.stop_running()
    finally:
        suite.stop_running()
        suite.desk.stop()
        if args.keep or failed:
            print(f"work folder kept: {workdir}")
        else:
            shutil.rmtree(workdir, ignore_errors=True)
    summary = f"{passed} passed, {failed} failed"
    if skipped:
        summary += f", {skipped} skipped"
    print(f"({time.monotonic() - started:.0f} s)")
    print(summary)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
