"""The settings file: read as its first 48 bytes, saved back whole on exit, and what
a next start takes from it."""

import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, replace_settings, settings_bytes
from program import MARKER_SKY, PANEL_SIZE, SHUTDOWN_LINES, STARTUP_LINES, TICK, open_panel
from sky import check_tick_period, check_turning, watch_sky, window_client


class Settings(program.DesktopTestCase):
    def test_a_longer_file_is_read_as_its_first_48_bytes_and_saved_back_as_48(self):
        desk = self.desk
        # 252 is what a typed -4 leaves; the unsigned ceiling makes it 40 for a 512 sky.
        record = settings_bytes(FrPerSec=252, Reserved1=b"\x01\x02\x03", Dfi=150, Border=1,
                                Reserved2=b"\x04\x05", Reserved3=b"\x06\x07\x08\x09", X0=-0.2,
                                Y0=0.3)
        prog = self.start({SKY_FILE: MARKER_SKY, SETTINGS_FILE: record + b"tail" * 5})
        window = prog.main_window()
        self.assertTrue(desk.prop_ints(window, "_NET_FRAME_EXTENTS") in (None, [0, 0, 0, 0]),
                        "a saved frame came back")
        wait_for(lambda: prog.log_texts().count(TICK) >= 12, 5, "ticks")
        desk.activate(window)
        desk.keys("q")
        self.assertTrue(prog.wait_exit() == [], "error reports on the way out")
        check_tick_period(prog.log(), 25, "a saved frame rate of 252 with a 512 sky")
        data = prog.read(SETTINGS_FILE)
        expected = replace_settings(record, FrPerSec=40, Border=0)
        self.assertTrue(data == expected, f"saved {len(data)} bytes {data.hex()}, "
                        f"expected {expected.hex()}")

    def test_next_start_takes_the_saved_settings_at_the_saved_bounds_without_the_frame(self):
        desk = self.desk
        # What a run that framed a window it had taken out of full screen saves, and
        # the log that run left.
        saved = dict(FrPerSec=10, Dfi=-300, FullScr=0, Border=1, X0=0.3, Y0=0.1, WinLeft=100,
                     WinTop=80, WinWidth=640, WinHeight=480)
        old_log = "".join(f"23:59:{second}:{second} : {text}\r\n" for second, text in
                          enumerate(STARTUP_LINES[:1] + [TICK] + SHUTDOWN_LINES))
        prog = self.start({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(**saved),
                           LOG_FILE: old_log.encode("cp1251")})
        window = prog.main_window()
        wait_for(lambda: desk.geometry(window)[:4] == (saved["WinLeft"], saved["WinTop"],
                                                       saved["WinWidth"], saved["WinHeight"]), 5,
                 f"the window at the saved bounds {saved}")
        self.assertTrue(desk.prop_ints(window, "_NET_FRAME_EXTENTS") in (None, [0, 0, 0, 0]),
                        f"a frame came back: {desk.prop_ints(window, '_NET_FRAME_EXTENTS')}")
        hints = desk.prop_ints(window, "_MOTIF_WM_HINTS")
        self.assertTrue(hints and hints[2] == 0, f"_MOTIF_WM_HINTS {hints}")
        state = desk.prop(window, "_NET_WM_STATE") or ""
        self.assertTrue("FULLSCREEN" not in state and "_NET_WM_STATE_ABOVE" in state,
                        f"state {state!r}")
        centre = (saved["X0"], saved["Y0"])
        positions = watch_sky(desk, window_client(desk, window), centre, 4, 0.3)
        prog.close_with_key("q")
        check_turning(positions, prog, saved["Dfi"] / 100, centre, "the saved step and centre")
        check_tick_period(prog.log(), 100, "the saved 10 frames a second")
        texts = prog.log_texts()
        self.assertTrue(texts.count(STARTUP_LINES[0]) == 1 and texts[0] == STARTUP_LINES[0],
                        "the log still holds lines of the run before")

    def test_a_window_is_never_smaller_than_the_panel(self):
        desk = self.desk
        width, height = PANEL_SIZE
        for saved_size in [(120, 90), (120, 300), (400, 90), (50, 500)]:
            with self.subTest(saved=saved_size):
                prog = self.start({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(
                    FullScr=0, WinLeft=100, WinTop=80, WinWidth=saved_size[0],
                    WinHeight=saved_size[1])})
                window = prog.main_window()
                wanted = (100, 80, max(saved_size[0], width), max(saved_size[1], height))
                wait_for(lambda: desk.geometry(window)[:4] == wanted, 5, f"the window at {wanted}")
                self.assertIn(f"program specified minimum size: {width} by {height}",
                              desk.xprop("-id", str(window), "WM_NORMAL_HINTS"))
                # (A window of the panel's own size has two children of that size.)
                if wanted[2:] != PANEL_SIZE:
                    panel = open_panel(desk, window, (110, 90))
                    left, top = panel.origin()
                    self.assertTrue(100 <= left and left + width <= 100 + wanted[2] and
                                    80 <= top and top + height <= 80 + wanted[3],
                                    f"the panel at {left},{top} is clipped")
                    panel.click_ok()
                # Made smaller from outside, the window manager keeps to the hints.
                desk.run(["xdotool", "windowsize", str(window), "120", "90"])
                wait_for(lambda: desk.geometry(window)[2:4] == PANEL_SIZE, 5,
                         "the window at the panel's size")
                self.assertEqual(prog.close_with_key("q"), [])
                saved = prog.settings()
                self.assertEqual((saved["WinWidth"], saved["WinHeight"]), PANEL_SIZE)

if __name__ == "__main__":
    program.main()
