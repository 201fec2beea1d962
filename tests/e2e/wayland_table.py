"""What the sky does in a Wayland session, one case a behaviour, for each compositor
(wayland.py): test_wayland.py runs it on sway and Weston, test_desktops.py on KWin
and GNOME Shell. Every case starts over a white window on every output and reads
the screen back from the compositor; keys and clicks go through the compositor.

The program picks how it shows itself by what the session offers: a Wayland client
of its own (native) or an X client of Xwayland. The table finds the sky either way:
by its X window, or, a native client having none, by its frames in the log and its
panel on the screen. Each session's class says which mode the program takes there
and checks it.

A compositor's class is made by session_case(wayland.Sway, mode=NATIVE,
expected_failures=...): expected_failures names the cases that the program does not
pass there yet."""

import functools
import os
import time
import unittest

import program
from desktop import wait_for
from fade import SKY
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, marker_sky, settings_bytes
from program import PANEL_SIZE, TICK, Failure, Panel, expect
from sky import wait_tick_period
from wayland import _pixel

WHITE = (255, 255, 255)
TOLERANCE = 3
NATIVE, XWAYLAND = "native", "Xwayland"


def near(rgb, wanted, tolerance=TOLERANCE):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, wanted))


def _grid(rect, step=40):
    """Points on a grid within a rect, kept off its edges."""
    left, top, width, height = rect
    return [(x, y) for y in range(top + 8, top + height - 8, step)
            for x in range(left + 8, left + width - 8, step)]


def _centre_square(output, half=100):
    cx, cy = output.centre
    return (cx - half, cy - half, 2 * half, 2 * half)


def shown_sky(prog, desk, timeout=10):
    """The sky once it shows: (mode, its main X window, None for a native client).
    A native client's frames are logged while it owns no X window."""

    def found():
        windows = prog.main_windows()
        if windows:
            return XWAYLAND, windows[0]
        if prog.reports():
            raise Failure("an error report came up")
        drawing = os.path.exists(prog.path(LOG_FILE)) and TICK in prog.log_texts()
        if drawing and not desk.x_windows_of(prog.proc.pid):
            return NATIVE, None
        prog.check_alive()
        return None

    return wait_for(found, timeout, "the sky")


class ShownPanel:
    """The panel of a native client, found on the screen: the box of the panel's size
    about the output's centre that is not the sky (what else is not, such as a panel
    of the compositor's own at an edge, lies apart from it)."""

    def __init__(self, desk, output):
        self.desk = desk
        self.output = output

    def _box(self):
        shot = self.desk.shot()
        (cx, cy), o = self.output.centre, self.output

        def ends(points):
            """The run of points about the middle one that are not the sky."""
            sky = [near(_pixel(shot, *p), SKY, 12) for p in points]
            first = last = len(points) // 2
            if sky[first]:
                return None
            while first > 0 and not sky[first - 1]:
                first -= 1
            while last < len(points) - 1 and not sky[last + 1]:
                last += 1
            return first, last

        across = ends([(x, cy) for x in range(o.left, o.left + o.width)])
        down = ends([(cx, y) for y in range(o.top, o.top + o.height)])
        if not across or not down:
            return None
        (left, right), (top, bottom) = across, down
        if (right - left + 1, bottom - top + 1) != PANEL_SIZE:
            return None
        return o.left + left, o.top + top

    def shown(self):
        return self._box() is not None

    def origin(self):
        box = self._box()
        expect(box, f"no box of {PANEL_SIZE} about the centre of {self.output}")
        return box

    click, edit = Panel.click, Panel.edit


class Behaviours:
    """The cases; mixed into a program.DesktopTestCase whose desktop_class is a session."""

    mode = XWAYLAND  # how the program shows itself in this session

    def setUp(self):
        super().setUp()
        if self.desk.fresh_per_case and self._testMethodName != self._first_case():
            self.desk.stop()
            self.desk.start()
        self.addCleanup(self.desk.close_white_windows)

    @classmethod
    def _first_case(cls):
        return unittest.TestLoader().getTestCaseNames(cls)[0]

    def start_sky(self, fps=40, focus=0):
        """The plain dark sky at a rate, started over the white windows with the
        pointer, and so the focus, on an output (an index of desk.outputs); returns the
        program and its main window."""
        self.desk.white_windows()
        if self.desk.supports_pointer:
            output = self.desk.outputs[focus]
            self.desk.move_pointer(output.left + 20, output.top + 20)
        prog = self.start({SKY_FILE: marker_sky(512, background=SKY),
                           SETTINGS_FILE: settings_bytes(FrPerSec=fps, Dfi=1)}, as_nobody=True)
        mode, window = shown_sky(prog, self.desk)
        self.assertEqual(mode, self.mode, "the program shows itself in another way")
        return prog, window

    def needs_input(self, pointer=False):
        """Skips a case whose keys (or clicks) cannot reach the sky in this session."""
        if pointer and not self.desk.supports_pointer:
            self.skipTest("no pointer input in this session")
        if self.mode == NATIVE and not self.desk.input_reaches_wayland_clients:
            self.skipTest("no input reaches a Wayland client in this session")

    def wait_sky_on_every_output(self):
        """Waits until every output shows the sky about its centre."""

        def shown():
            shot = self.desk.shot()
            # Most of them: a software pointer is drawn into the picture.
            return all(sum(not near(_pixel(shot, *p), SKY) for p in _grid(_centre_square(o))) < 3
                       for o in self.desk.outputs) and shot

        return wait_for(shown, 20, "the sky about every output's centre")

    def test_every_output_covered_above_the_windows_there(self):
        self.start_sky()
        shot = self.wait_sky_on_every_output()
        for output in self.desk.outputs:
            white = [p for p in _grid(output.rect) if _pixel(shot, *p) == WHITE]
            self.assertEqual(white[:5], [], f"{output}: the white window shows")

    def test_started_with_the_focus_on_another_output(self):
        if not self.desk.supports_pointer or len(self.desk.outputs) < 2:
            self.skipTest("no other output to focus")
        self.start_sky(focus=-1)
        shot = self.wait_sky_on_every_output()
        for output in self.desk.outputs:
            white = [p for p in _grid(output.rect) if _pixel(shot, *p) == WHITE]
            self.assertEqual(white[:5], [], f"{output}: the white window shows")

    def test_the_pointer_hidden_on_every_output(self):
        if not self.desk.supports_pointer:
            self.skipTest("no pointer input in this session")
        desk = self.desk
        # Over the white window the pointer shows: the check sees a pointer.
        desk.white_windows()
        first = desk.outputs[0]
        desk.move_pointer(*first.centre)
        if not self._pointer_pixels(first.centre):
            self.skipTest("this compositor's screenshots show no pointer")
        desk.close_white_windows()
        prog, _ = self.start_sky()
        self.wait_sky_on_every_output()
        for output in desk.outputs:
            desk.move_pointer(*output.centre)
            time.sleep(0.3)
            self.assertEqual(self._pointer_pixels(output.centre), [],
                             f"{output}: the pointer shows over the sky")
        prog.check_alive()

    def _pointer_pixels(self, at):
        """Pixels about a point that are neither the sky nor white: the pointer's."""
        shot = self.desk.shot(cursor=True)
        x0, y0 = at
        return [(x, y) for y in range(y0 - 2, y0 + 24) for x in range(x0 - 2, x0 + 24)
                if not near(_pixel(shot, x, y), SKY, 12) and _pixel(shot, x, y) != WHITE]

    def test_a_character_key_ends_it(self):
        self.needs_input()
        prog, _ = self.start_sky()
        self.wait_sky_on_every_output()
        self.desk.key("q")
        self.assertEqual(prog.wait_exit(), [])

    def test_a_left_click_on_each_output_ends_it(self):
        self.needs_input(pointer=True)
        for output in self.desk.outputs:
            with self.subTest(output=output.name):
                prog, _ = self.start_sky()
                self.wait_sky_on_every_output()
                self.desk.click(*output.centre)
                self.assertEqual(prog.wait_exit(), [])
                self.desk.close_white_windows()

    def open_panel(self):
        """Starts the sky and opens the panel with a right click on the last output;
        returns the program and the panel once the compositor shows it on the main
        output."""
        desk = self.desk
        prog, window = self.start_sky()
        self.wait_sky_on_every_output()
        last = desk.outputs[-1]
        desk.click(last.left + 50, last.top + 50, button=3)
        main = desk.outputs[0]
        panel = Panel(desk, window) if window else ShownPanel(desk, main)
        wait_for(panel.shown, 5, "the preferences panel to show")
        left, top = panel.origin()
        expect(main.left <= left and left + PANEL_SIZE[0] <= main.left + main.width,
               f"the panel at {left},{top} is not on the main output {main}")

        def drawn():
            shot = desk.shot()
            inside = [_pixel(shot, x, y) for x, y in _grid((left, top) + PANEL_SIZE, 20)]
            # The panel's own colours: neither the sky nor the white window below.
            return sum(1 for p in inside if not near(p, SKY, 12) and not near(p, WHITE, 12)) > \
                len(inside) // 2

        wait_for(drawn, 5, "the panel to show on the screen")
        return prog, panel

    def test_another_button_shows_the_panel_on_the_main_window(self):
        self.needs_input(pointer=True)
        prog, _ = self.open_panel()
        prog.check_alive()

    def test_a_panel_change_takes_effect_at_once(self):
        self.needs_input(pointer=True)
        prog, panel = self.open_panel()
        # The frame rate typed as 10: the ticks come 100 ms apart from then on.
        panel.edit(48, ["10"])
        wait_tick_period(prog, 100, "frame rate typed as 10")

    def test_nothing_but_the_sky_once_it_is_opaque(self):
        # Once the fade is over nothing of the compositor's own (a panel) shows over
        # the sky, and a key or a left click still ends it.
        self.needs_input(pointer=True)
        desk = self.desk
        points = [p for o in desk.outputs for p in _grid(o.rect, 16)]

        def opaque_sky():
            shot = desk.shot()
            # Most of them: a software pointer is drawn into the picture.
            return sum(not near(_pixel(shot, *p), SKY, 12) for p in points) < 3

        for ending in ("key", "left click"):
            with self.subTest(ending=ending):
                prog, _ = self.start_sky()
                wait_for(opaque_sky, 255 / 40 + 15, "nothing but the sky on every output")
                if ending == "key":
                    desk.key("q")
                else:
                    desk.click(*desk.outputs[0].centre)
                self.assertEqual(prog.wait_exit(), [])
                desk.close_white_windows()

    def test_outputs_that_come_and_go_are_followed(self):
        # An output switched off and on again; where the session can only add one, a
        # new one.
        desk = self.desk
        if not (desk.outputs_can_go or desk.outputs_can_be_added):
            self.skipTest(f"{desk.name}'s outputs are fixed")
        prog, _ = self.start_sky()
        self.wait_sky_on_every_output()
        if desk.outputs_can_go:
            names = [o.name for o in desk.outputs]
            try:
                desk.set_outputs(names[:1])
                time.sleep(1)
                desk.set_outputs(names)
                self.wait_sky_on_every_output()
            finally:
                desk.set_outputs(names)
        else:
            desk.add_output()
            self.wait_sky_on_every_output()
        prog.check_alive()

    def test_a_window_that_opens_later_does_not_take_the_keys(self):
        self.needs_input()
        prog, _ = self.start_sky()
        self.wait_sky_on_every_output()
        later = self.desk.xlib.solid_window(100, 100, 400, 300, (250, 220, 170))
        time.sleep(1)
        try:
            self.desk.key("q")
            self.assertEqual(prog.wait_exit(), [])
        finally:
            self.desk.xlib.destroy_window(later)

    def test_a_true_fade_over_the_desktop(self):
        # 255 steps at 10 frames a second: about 25 s, time to see several steps.
        prog, window = self.start_sky(fps=10)
        centre = self.desk.outputs[0].centre
        seen = []
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            rgb = _pixel(self.desk.shot(), *centre)
            seen.append(rgb)
            if near(rgb, SKY):
                break
            time.sleep(0.5)
        between = {rgb for rgb in seen if not near(rgb, SKY) and rgb != WHITE}
        # White first, then blends of white and the sky, darker each time.
        self.assertTrue(seen and near(seen[0], WHITE, 16),
                        f"the desktop did not show first: {seen[:3]}")
        self.assertGreaterEqual(len(between), 3, f"no steps between the desktop and the sky: "
                                                 f"{seen[:8]}")
        prog.check_alive()


def _copy(case):
    return functools.wraps(case)(lambda self: case(self))


def session_case(session, mode=XWAYLAND, expected_failures=()):
    """A test case class running Behaviours on one session, where the program shows
    itself in this mode."""
    attributes = {"desktop_class": session, "mode": mode}
    for name in expected_failures:
        # A copy: the mark goes on the function itself, which every session shares.
        attributes[name] = unittest.expectedFailure(_copy(getattr(Behaviours, name)))
    return type(session.name.capitalize(), (Behaviours, program.DesktopTestCase), attributes)
