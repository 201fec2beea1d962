"""The preferences panel: where it opens, each field taking effect at once, full
screen and frame on and off, OK, and what is saved on exit."""

import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, wait_for
from fixtures import DEFAULT_SETTINGS, SETTINGS_FILE, SKY_FILE, settings_bytes
from program import MARKER_SKY, Panel, open_panel
from sky import check_turning, outer_bounds, wait_tick_period, watch_sky, window_client


class PreferencesPanel(program.DesktopTestCase):
    def test_opens_centred_each_field_takes_effect_at_once_frame_ok_saved_on_exit(self):
        desk = self.desk
        prog = self.start({
            SKY_FILE: MARKER_SKY,
            SETTINGS_FILE: settings_bytes(FrPerSec=20, Dfi=100, WinLeft=100, WinTop=80,
                                          WinWidth=640, WinHeight=480)})
        window = prog.main_window()
        desk.activate(window)
        client = window_client(desk, window)
        panel = open_panel(desk, window, (100, 100))
        left, top = panel.origin()
        self.assertTrue((left, top) == ((SCREEN_WIDTH - 313) // 2, (SCREEN_HEIGHT - 217) // 2),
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
        self.assertTrue(x_line in texts and y_lines[0] in texts,
                        "no x0 and y0 lines for the centre typed")
        at = texts.index(y_lines[0])
        self.assertTrue(texts[at + 1] == y_lines[1] and
                        texts[at + 2] == "=====================================xmax 1.581",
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
        self.assertTrue(strips[0] != strips[1], "the about text stands still")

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
        self.assertTrue("FULLSCREEN" not in state and "_NET_WM_STATE_ABOVE" in state,
                        f"state {state!r}")
        panel = Panel(desk, window)
        wait_for(lambda: panel.shown() and panel.origin() == (100 + (640 - 313) // 2,
                                                              80 + (480 - 217) // 2), 5,
                 "the panel centred in the window")

        # Frame on: the window manager frames the window, and the sky goes on turning.
        panel.click(100, 170)
        window = prog.framed_window()
        extents = desk.prop_ints(window, "_NET_FRAME_EXTENTS")
        # The frame goes inside the bounds the window had: they are its outer bounds.
        try:
            wait_for(lambda: outer_bounds(desk, window, extents) == (100, 80, 640, 480), 5, "")
        except TimeoutError:
            self.fail(f"the framed window's outer bounds are {outer_bounds(desk, window, extents)}"
                      ", not 100,80 640x480")
        panel = Panel(desk, window)
        wait_for(panel.shown, 5, "the panel after the frame came")

        # OK closes the panel and hides the pointer again.
        panel.click_ok()
        client = window_client(desk, window)
        desk.move_pointer(client[0] + 40, client[1] + 40)
        wait_for(desk.xlib.pointer_is_blank, 3, "the pointer to vanish again")
        # The frame made the window anew; the sky goes on turning in it.
        positions = watch_sky(desk, client, centre, 4, 0.3)
        check_turning(positions, prog, -3.0, centre, "in the framed window")

        # Closing the panel gave the keyboard back to the window: a letter ends it.
        desk.keys("x")
        self.assertTrue(prog.wait_exit() == [], "error reports on the way out")
        saved = prog.settings()
        expected = dict(FrPerSec=10, Dfi=-300, FullScr=0, Border=1, X0=0.3, Y0=0.1, WinLeft=100,
                        WinTop=80, WinWidth=640, WinHeight=480)
        self.assertTrue(saved == expected, f"saved {saved}, expected {expected}")

    def test_full_screen_again_from_a_framed_window_drops_the_frame_for_good(self):
        desk = self.desk
        prog = self.start({
            SKY_FILE: MARKER_SKY,
            SETTINGS_FILE: settings_bytes(FrPerSec=20, Dfi=-200, FullScr=0, WinLeft=100,
                                          WinTop=80, WinWidth=640, WinHeight=480)})
        window = prog.main_window()
        panel = open_panel(desk, window, (150, 150))
        panel.click(100, 170)
        window = prog.framed_window()
        panel = Panel(desk, window)
        wait_for(panel.shown, 5, "the panel after the frame came")
        panel.click(100, 154)
        whole_screen = (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, True)
        wait_for(lambda: desk.geometry(prog.main_window()) == whole_screen, 5,
                 "the window over the whole screen")
        window = prog.main_window()
        self.assertTrue(desk.prop_ints(window, "_NET_FRAME_EXTENTS") in (None, [0, 0, 0, 0]),
                        f"the frame stayed: {desk.prop_ints(window, '_NET_FRAME_EXTENTS')}")
        hints = desk.prop_ints(window, "_MOTIF_WM_HINTS")
        self.assertTrue(hints and hints[2] == 0, f"_MOTIF_WM_HINTS {hints}")
        panel = Panel(desk, window)
        wait_for(panel.shown, 5, "the panel in the full-screen window")
        # The frame's check box is now off and disabled: clicking it changes nothing.
        applied = prog.applied()
        panel.click(100, 170)
        panel.click_ok()
        self.assertTrue(prog.applied() == applied,
                        "the disabled frame check box applied the settings")
        positions = watch_sky(desk, window_client(desk, window), (0, 0), 4, 0.3)
        check_turning(positions, prog, -2.0, (0, 0), "full screen again")
        desk.keys("z")
        self.assertTrue(prog.wait_exit() == [], "error reports on the way out")
        # It ended maximized: the bounds are those captured when the frame came.
        expected = dict(DEFAULT_SETTINGS, FrPerSec=20, Dfi=-200, WinLeft=100, WinTop=80,
                        WinWidth=640, WinHeight=480)
        self.assertTrue(prog.settings() == expected,
                        f"saved {prog.settings()}, expected {expected}")


if __name__ == "__main__":
    program.main()
