"""Full screen on several monitors: the sky on each, round on each whatever its shape,
the same frame on all, no pointer over any, one entry in task bars, clicks on any,
monitors that come and go; and a window, with full screen off, stays one window.
Without a window manager, the main window leaves a monitor that goes for one that
remains on its own.

Runs on Xorg with the dummy driver (monitors.py); skipped where that cannot start."""

import math
import re
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fade import SKY, Stage, bright_desktop, check_blend, desktop_back, step_of
from fade import files as fading_files
from fixtures import SETTINGS_FILE, SKY_FILE, marker_sky, settings_bytes
from monitors import Monitor, MonitorDesktop
from program import PANEL_SIZE, Panel, expect, opacity, open_panel
from sky import GREY, GREY_SKY, darkest_corner, quad_half_size

# A 512-pixel picture, black but for a white ring about its centre and a red square
# outside the ring, to the right: the ring is round on the screen only where a unit
# spans as many pixels down as across; the square shows the angle.
RING_RADIUS = 100  # texels
RING_WIDTH = 8
MARK_OFFSET = 124
MARK_SIDE = 16


def _ring_sky():
    sky = bytearray(marker_sky(512, [(256 + MARK_OFFSET, 256, MARK_SIDE, (255, 0, 0))]))
    offset = int.from_bytes(sky[10:14], "little")
    row_size = 512 * 3
    for y in range(512):
        for x in range(512):
            if abs(math.hypot(x + 0.5 - 256, y + 0.5 - 256) - RING_RADIUS) < RING_WIDTH / 2:
                at = offset + (511 - y) * row_size + x * 3
                sky[at:at + 3] = b"\xff\xff\xff"
    return bytes(sky)


RING_SKY = _ring_sky()

TWO = [Monitor(800, 600, 0, 0), Monitor(480, 640, 800, 0)]  # landscape, portrait
THREE = [Monitor(640, 480, 480, 100), Monitor(480, 640, 0, 0), Monitor(800, 600, 1120, 40)]


def bright_points(shot, rect, wanted):
    """Screen points in rect whose pixel passes wanted(r, g, b) ... by channel tests:
    wanted is a dict channel -> (low, high), inclusive."""
    left, top, width, height = rect
    points = []
    tables = {c: bytes(1 if lo <= v <= hi else 0 for v in range(256)) for c, (lo, hi) in
              wanted.items()}
    for y in range(top, top + height):
        start = y * shot.width + left
        rows = [getattr(shot, c)[start:start + width].translate(t) for c, t in tables.items()]
        both = rows[0] if len(rows) == 1 else bytes(a & b for a, b in zip(*rows))
        for m in re.finditer(b"\x01+", both):
            points.extend((left + x, y) for x in range(m.start(), m.end()))
    return points


def bright_points_in(shot, rect, rgb):
    """Screen points in rect whose pixel is this colour."""
    red, green, _ = rgb
    return [p for p in bright_points(shot, rect, {"red": (red, red), "green": (green, green)})
            if pixel(shot, *p) == rgb]


def pixel(shot, x, y):
    i = y * shot.width + x
    return shot.red[i], shot.green[i], shot.blue[i]


class Sighting:
    """The ring and the red mark on one monitor: the ring's radius by direction, in
    pixels from the monitor's centre, and the mark's angle (anticlockwise, degrees)."""

    def __init__(self, shot, monitor):
        cx = monitor.left + monitor.width / 2
        cy = monitor.top + monitor.height / 2
        ring = bright_points(shot, monitor.rect, {"green": (128, 255)})
        sectors = [[] for _ in range(16)]
        for x, y in ring:
            dx, dy = x + 0.5 - cx, cy - (y + 0.5)
            sector = int((math.degrees(math.atan2(dy, dx)) % 360) // 22.5)
            sectors[sector].append(math.hypot(dx, dy))
        self.radii = [sum(s) / len(s) if s else 0 for s in sectors]
        mark = bright_points(shot, monitor.rect, {"red": (128, 255), "green": (0, 100)})
        self.mark_pixels = len(mark)
        self.angle = None
        if mark:
            mx = sum(x + 0.5 for x, _ in mark) / len(mark) - cx
            my = cy - sum(y + 0.5 for _, y in mark) / len(mark)
            self.angle = math.degrees(math.atan2(my, mx))


def expected_ring_radius(monitor, monitors):
    """The ring's radius in pixels: the view's -1..1 spans the monitor's longer side, and
    the square reaches the farthest corner any of the monitors shows."""
    units = RING_RADIUS / 256 * quad_half_size(0, 0, *((m.width, m.height) for m in monitors))
    return units * max(monitor.width, monitor.height) / 2


def angle_apart(a, b):
    return abs((a - b + 180) % 360 - 180)


class MonitorCase(program.DesktopTestCase):
    """Starting the program on a layout of monitors, and what each monitor shows."""

    desktop_class = MonitorDesktop

    def start_on(self, layout, faded=True, sky=RING_SKY, **settings):
        """Starts the program on this layout; returns it and its main window, once it
        has faded in (with faded), so that each monitor shows the sky alone."""
        self.desk.set_layout(layout)
        settings = dict(dict(FrPerSec=25, Dfi=20), **settings)
        prog = self.start({SKY_FILE: sky, SETTINGS_FILE: settings_bytes(**settings)})
        window = prog.main_window()
        if faded:
            self.wait_faded(window)
        return prog, window

    def wait_faded(self, window):
        # With no compositor the program blends the fade itself, a step a frame.
        wait_for(lambda: opacity(self.desk, window) == program.OPAQUE, 60, "the fade-in to end")

    def surfaces(self, prog, monitors=None):
        """The program's window over each monitor (of the layout, or these; None where
        none is): the main window, or a top-level window of the program's that covers
        it exactly."""
        desk = self.desk
        main = prog.main_window()
        inside_main = {c[0] for c in desk.children(main)}
        covering = {}
        for window in desk._search("--pid", str(prog.proc.pid)):
            if window in inside_main:
                continue
            left, top, width, height, viewable = desk.geometry(window)
            if viewable:
                covering.setdefault((left, top, width, height), window)
        return [covering.get(m.rect) for m in monitors or desk.current()]

    def wait_sky_on_every_monitor(self, what, monitors=None):
        """Waits until every monitor (of the layout, or these) shows the ring, round and
        of its size, and the mark at one angle on all; returns the sightings."""
        monitors = monitors or self.desk.current()
        last = {}

        def seen():
            shot = self.desk.shot()
            sightings = [Sighting(shot, m) for m in monitors]
            last["sightings"] = sightings
            return all(self.round(s, m, monitors) for s, m in zip(sightings, monitors)) and sightings

        try:
            return wait_for(seen, 10, what, interval=0.2)
        except TimeoutError:
            detail = "; ".join(f"{m}: radii {[round(r) for r in s.radii]}, expected "
                               f"{expected_ring_radius(m, monitors):.0f}, mark {s.mark_pixels} px"
                               for s, m in zip(last.get("sightings", []), monitors))
            raise program.Failure(f"{what}: {detail}")

    @staticmethod
    def round(sighting, monitor, monitors):
        expected = expected_ring_radius(monitor, monitors)
        return (sighting.mark_pixels > 0 and
                all(abs(r - expected) <= max(2.0, expected * 0.02) for r in sighting.radii))

    def check_same_frame(self, sightings, what):
        angles = [s.angle for s in sightings]
        expect(all(angle_apart(a, angles[0]) < 2 for a in angles),
               f"{what}: the mark stands at {[round(a, 1) for a in angles]} degrees on the "
               "monitors, not at one angle")

    def check_window_lists(self, prog, window, what):
        """Task bars and pagers list the main window alone, not the other monitors';
        each is named by the application title and carries the program's icon."""
        skipping = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}
        for surface in self.surfaces(prog):
            name = self.desk.prop(surface, "_NET_WM_NAME")
            expect(name == f'"{prog.title}"', f"{what}: window {surface:#x} is named {name}")
            self.check_icon(surface, f"{what}: window {surface:#x}")
            listed = self.desk.prop(surface, "_NET_WM_STATE") or ""
            states = set(re.findall(r"_NET_WM_STATE_\w+", listed))
            if surface == window:
                expect(not states & skipping, f"{what}: the main window is kept out of task "
                       f"bars or pagers ({sorted(states)})")
            else:
                expect(skipping <= states, f"{what}: another monitor's window {surface:#x} "
                       f"shows in task bars or pagers ({sorted(states)})")

    def check_layout(self, layout, what):
        prog, window = self.start_on(layout, faded=False)
        wait_for(lambda: all(self.surfaces(prog)), 5, f"{what}: a window on every monitor")
        # Every window fades in with the main one, step for step (a property here,
        # with no compositor to show it).
        surfaces = self.surfaces(prog)
        for _ in range(3):
            before = opacity(self.desk, window)
            others = [opacity(self.desk, w) for w in surfaces if w != window]
            after = opacity(self.desk, window)
            if before == after:
                expect(before < program.OPAQUE, f"{what}: no fade-in")
                expect(all(o == before for o in others),
                       f"{what}: opacities {others} beside the main window's {before}")
                break
        self.wait_faded(window)
        sightings = self.wait_sky_on_every_monitor(what)
        self.check_same_frame(sightings, what)
        # Turning: the mark moves, on all alike.
        time.sleep(1)
        later = self.wait_sky_on_every_monitor(what)
        expect(angle_apart(later[0].angle, sightings[0].angle) > 2, f"{what}: the sky stands still")
        self.check_same_frame(later, what)
        surfaces = self.surfaces(prog)
        expect(all(surfaces), f"{what}: monitors without a window of the program: {surfaces}")
        expect(window in surfaces, f"{what}: the main window covers no monitor")
        for m in layout:
            self.desk.move_pointer(*m.centre)
            wait_for(self.desk.xlib.pointer_is_blank, 5, f"{what}: no pointer over {m}")
        expect(all(opacity(self.desk, w) == program.OPAQUE for w in surfaces),
               f"{what}: a window left translucent after the fade-in")
        self.check_window_lists(prog, window, what)
        prog.close_with_key("q")

    def check_switched_off(self, prog, window, index, what):
        """Switches one monitor off: the main window is never lost, with its monitor
        gone it covers one that remains, and every monitor left shows the sky."""
        self.desk.switch_off(index)
        remaining = self.desk.current()

        def followed():
            surfaces = self.surfaces(prog, remaining)
            return all(surfaces) and window in surfaces

        wait_for(followed, 2, f"{what} switched off: a window on every monitor left, the main "
                 "window among them")
        self.wait_sky_on_every_monitor(f"{what} switched off", remaining)


class Monitors(MonitorCase):
    def test_the_sky_is_round_and_the_same_on_two_and_on_three_monitors(self):
        self.check_layout(TWO, "two monitors")
        self.check_layout(THREE, "three monitors")

    def test_a_left_click_on_the_second_monitor_ends_it_with_the_main_windows_bounds_saved(self):
        bounds = dict(WinLeft=120, WinTop=80, WinWidth=500, WinHeight=300)
        prog, window = self.start_on(TWO, **bounds)
        self.wait_sky_on_every_monitor("two monitors")
        self.desk.click_until(*TWO[1].centre, 1, lambda: not prog.alive(), "the program to end")
        self.assertEqual(prog.wait_exit(), [], "error reports on the way out")
        saved = prog.settings()
        self.assertEqual({k: saved[k] for k in bounds}, bounds,
                         "the settings hold other bounds than the main window's")
        self.assertEqual(saved["FullScr"], 1)

    def test_a_right_click_on_the_second_monitor_opens_the_panel_on_the_main_window(self):
        prog, window = self.start_on(TWO)
        self.wait_sky_on_every_monitor("two monitors")
        panel = Panel(self.desk, window)
        self.desk.click_until(*TWO[1].centre, 3, panel.shown, "the preferences panel to show")
        main = TWO[0]
        self.assertEqual(panel.origin(), (main.left + (main.width - PANEL_SIZE[0]) // 2,
                                          main.top + (main.height - PANEL_SIZE[1]) // 2),
                         "the panel is not in the middle of the main window")
        prog.check_alive()
        panel.click_ok()
        prog.close_with_key("q")

    def test_a_monitor_switched_off_and_on_again_while_it_runs(self):
        prog, window = self.start_on(THREE)
        self.wait_sky_on_every_monitor("three monitors")
        own = self.surfaces(prog).index(window)
        other = (own + 1) % len(THREE)
        for index, what in ((other, "another monitor"), (own, "the main window's monitor")):
            with self.subTest(switched=what):
                self.check_switched_off(prog, window, index, what)
                self.desk.set_layout(THREE)
                wait_for(lambda: all(self.surfaces(prog)), 2, f"{what} switched on again: a "
                         "window on every monitor")
                self.wait_sky_on_every_monitor(f"{what} switched on again")
                self.check_window_lists(prog, window, f"{what} switched on again")
        prog.close_with_key("q")

    def test_a_monitor_that_shows_the_same_as_the_main_one_gets_no_window_over_it(self):
        clone = [Monitor(800, 600, 0, 0), Monitor(800, 600, 0, 0), Monitor(480, 640, 800, 0)]
        prog, window = self.start_on(clone)
        self.wait_sky_on_every_monitor("a clone of the first monitor")
        desk = self.desk
        inside_main = {c[0] for c in desk.children(window)}
        over_main = [w for w in desk._search("--pid", str(prog.proc.pid))
                     if w not in inside_main and desk.geometry(w) == (0, 0, 800, 600, True)]
        self.assertEqual(over_main, [window], "a window of the program's over the main one")
        self.assertTrue(self.surfaces(prog)[2], "no window on the third monitor")
        prog.close_with_key("q")

    def test_the_second_monitor_fades_in_over_its_own_desktop(self):
        # A bright window on the second monitor, under where its window will be; with
        # no compositor, only the program's own blend can show it through the sky.
        desk = self.desk
        desk.set_layout(TWO)
        bright_colour = (250, 220, 170)
        bright = desk.xlib.solid_window(860, 60, 360, 520, bright_colour)
        self.addCleanup(desk.xlib.destroy_window, bright)
        wait_for(lambda: desk.prop_ints(bright, "_NET_FRAME_EXTENTS"), 5,
                 "the window manager to frame the bright window")
        desk.run(["xdotool", "windowmove", str(bright), "860", "60"])
        second = TWO[1]
        cx, cy = second.centre

        def bright_points():
            shot = desk.shot()
            # Off the ring and the mark: there the sky is black.
            points = bright_points_in(shot, second.rect, bright_colour)[::29]
            return shot, [(x, y) for x, y in points if not 100 < math.hypot(x - cx, y - cy) < 210]

        wait_for(lambda: len(bright_points()[1]) > 1000 // 29, 5, "the bright window to show")
        desktop, points = bright_points()
        prog, window = self.start_on(TWO, faded=False)
        for at, what in ((10, "about 10 steps in"), (128, "half way")):
            stage = Stage(desk, window, at)
            steps = [s for s in stage.steps
                     if all(all(abs(v - c * (1 - s / 255)) <= 3 for v, c in
                                zip(pixel(stage.shot, x, y), bright_colour)) for x, y in points)]
            expect(steps, f"{what}: the second monitor is not the black sky at steps "
                   f"{list(stage.steps)} over its desktop: {pixel(stage.shot, *points[0])} "
                   f"over {pixel(desktop, *points[0])}")
        Stage(desk, window, 255, settle=0.3)
        self.wait_sky_on_every_monitor("after the last step")
        shot = desk.shot()
        expect(all(pixel(shot, x, y) == (0, 0, 0) for x, y in points),
               "after the last step the desktop still shows on the second monitor")
        prog.close_with_key("q")

    def test_the_desktop_shows_through_in_its_place_on_every_monitor_at_every_scale(self):
        # The main monitor away from the screen's top left, another beside it, and a
        # bright window across both: a picture of the desktop taken from the wrong place
        # shows the bright window shifted, or the black screen in its stead.
        layout = [Monitor(800, 600, 0, 300), Monitor(640, 480, 800, 0)]
        desk = self.desk
        desk.set_layout(layout)
        desktop = bright_desktop(self, desk)
        for scale in ("1", "1.5", "2"):
            with self.subTest(scale=scale):
                # Each run starts on the desktop alone, never over a program a failed
                # check left running.
                wait_for(lambda: desktop_back(desk, desktop), 5, "the desktop to show again")
                prog = self.program(fading_files()).start(env={"QT_SCALE_FACTOR": scale})
                try:
                    window = prog.main_window()
                    wait_for(lambda: all(self.surfaces(prog, layout)), 5,
                             "a window on every monitor")
                    for at, what in ((20, "about 20 steps in"), (128, "half way")):
                        stage = Stage(desk, window, at)
                        for m in layout:
                            check_blend(desktop, stage, f"scale {scale}, {what}, on {m}",
                                        (m.left, m.top, m.left + m.width, m.top + m.height))
                    prog.close_with_key("q")
                finally:
                    prog.stop()

    def test_full_screen_off_and_on_during_the_fade_leaves_the_monitors_at_one_strength(self):
        # The main window, moved by the change, shows its frames as they are from then
        # on; the other monitor's window, made anew, does the same, not a fade of its own.
        desk = self.desk
        desk.set_layout(TWO)
        desktop = bright_desktop(self, desk)
        # 10 frames a second: the fade lasts about 25 s.
        prog = self.program(fading_files(fps=10)).start()
        window = prog.main_window()
        wait_for(lambda: all(self.surfaces(prog)), 5, "a window on every monitor")
        stage = Stage(desk, window, 10)
        for m in TWO:
            check_blend(desktop, stage, f"before the change, on {m}",
                        (m.left, m.top, m.left + m.width, m.top + m.height))
        main = TWO[0]
        panel = open_panel(desk, window, main.centre)
        panel.click(100, 154)
        wait_for(lambda: desk.geometry(window)[2:4] != (main.width, main.height), 5,
                 "the window out of full screen")
        wait_for(lambda: not self.surfaces(prog)[1], 5, "the other monitor's window to go")
        panel.click(100, 154)
        wait_for(lambda: all(self.surfaces(prog)), 5, "a window on every monitor again")
        panel.click_ok()
        stage = Stage(desk, window, step_of(desk, window) + 10)
        expect(stage.steps.stop <= 255, "the fade ended before it could be seen")
        for m in TWO:
            points = [(x, y) for y in range(m.top, m.top + m.height, 9)
                      for x in range(m.left, m.left + m.width, 9)]
            shown = {(stage.shot.red[y * stage.shot.width + x],
                      stage.shot.green[y * stage.shot.width + x],
                      stage.shot.blue[y * stage.shot.width + x]) for x, y in points}
            expect(shown == {SKY}, f"after full screen off and on, at steps {list(stage.steps)}, "
                   f"{m} shows {sorted(shown - {SKY})[:4]} beside the sky at full strength")
        prog.close_with_key("q")

    def test_a_window_with_full_screen_off_stays_one_window_on_one_monitor(self):
        bounds = dict(WinLeft=100, WinTop=100, WinWidth=400, WinHeight=300)
        prog, window = self.start_on(TWO, FullScr=0, **bounds)
        wait_for(lambda: self.desk.geometry(window)[2:4] == (400, 300), 5, "the window's size")
        wait_for(lambda: sum(t == program.TICK for t in prog.log_texts()) >= 5, 5, "frames")
        self.assertEqual(self.surfaces(prog), [None, None])
        shot = self.desk.shot()
        self.assertEqual(Sighting(shot, TWO[1]).mark_pixels, 0, "the sky shows on the second "
                         "monitor")
        self.assertEqual(prog.close_with_key("q"), [])

    def test_no_corner_of_any_monitor_is_ever_dark_as_the_sky_turns_fast(self):
        cases = [
            ("16:9 beside 5:4", [Monitor(960, 540, 0, 0), Monitor(640, 512, 960, 0)], (0, 0)),
            ("landscape beside portrait, centre moved", TWO, (0.5, -0.4)),
        ]
        for what, layout, centre in cases:
            with self.subTest(what):
                # 3 degrees a frame at 40 frames a second, on a plain grey sky.
                prog, _ = self.start_on(layout, sky=GREY_SKY, FrPerSec=40, Dfi=300,
                                        X0=centre[0], Y0=centre[1])
                darkest = []
                for _ in range(12):
                    shot = self.desk.shot()
                    darkest.append([darkest_corner(shot, m.rect) for m in layout])
                    time.sleep(0.07)
                prog.close_with_key("q")
                for i, m in enumerate(layout):
                    seen = [round(d[i]) for d in darkest]
                    expect(min(seen) > GREY - 30, f"{what}: a corner of {m} as dark as "
                           f"{min(seen)} (of {GREY}) as the sky turns: {seen}")


class MonitorsWithoutAWindowManager(MonitorCase):
    """A bare X server: no window manager moves the main window off a monitor that
    goes, so the program does."""

    window_manager = False

    def test_the_main_windows_monitor_switched_off(self):
        prog, window = self.start_on(THREE)
        self.wait_sky_on_every_monitor("three monitors")
        own = self.surfaces(prog).index(window)
        self.check_switched_off(prog, window, own, "the main window's monitor")


if __name__ == "__main__":
    program.main()
