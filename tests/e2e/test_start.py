"""A default start: full screen above other windows, no frame, the pointer hidden, the
sky fading in upright, ticks at the default rate, the defaults saved on exit."""

import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, wait_for
from fixtures import DEFAULT_SETTINGS, SKY_FILE, read_bmp24
from program import OPAQUE, SHUTDOWN_LINES, TICK, ms_of_day, opacity
from sky import check_tick_period, correlation, luminance_blocks, quad_half_size, view_units


class DefaultStart(program.DesktopTestCase):
    def test_full_screen_above_other_windows_no_frame_pointer_hidden_sky_fading_in(self):
        desk = self.desk
        prog = self.start({SKY_FILE: self.real_sky})
        window = prog.main_window()
        first_opacity = opacity(desk, window)
        self.assertTrue(first_opacity <= OPAQUE * 12 // 255,
                        f"opacity {first_opacity / OPAQUE:.3f} soon after start, expected near 0")

        self.assertTrue(desk.geometry(window) == (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, True),
                        f"geometry {desk.geometry(window)}, expected the whole screen")
        state = desk.prop(window, "_NET_WM_STATE") or ""
        self.assertTrue("_NET_WM_STATE_FULLSCREEN" in state and "_NET_WM_STATE_ABOVE" in state,
                        f"_NET_WM_STATE is {state!r}")
        hints = desk.prop_ints(window, "_MOTIF_WM_HINTS")
        self.assertTrue(hints and hints[0] & 2 and hints[2] == 0,
                        f"_MOTIF_WM_HINTS {hints}: decorations asked")
        frame = desk.prop_ints(window, "_NET_FRAME_EXTENTS")
        self.assertTrue(frame == [0, 0, 0, 0], f"the window manager drew a frame: {frame}")

        desk.move_pointer(900, 700)
        wait_for(desk.xlib.pointer_is_blank, 3, "the pointer to vanish over the window")

        other = desk.spawn_client(["xmessage", "-geometry", "+300+300", "another window"])
        try:
            other_window = wait_for(lambda: desk.windows_of_class("xmessage"), 10,
                                    "the other window")[0]
            desk.activate(other_window)
            stack = desk.stacking()
            self.assertTrue(other_window in stack and window in stack, f"stacking {stack}")
            self.assertTrue(stack.index(window) > stack.index(other_window),
                            "the other window, once active, went above the program's")
        finally:
            other.terminate()
            other.wait()

        wait_for(lambda: opacity(desk, window) > first_opacity, 3, "the opacity to rise")
        steps, steps_at = round(opacity(desk, window) * 255 / OPAQUE), time.time()
        # The drawing itself, read from the window (not through the compositor's blend),
        # against the picture mapped as an upright square about the centre.
        shot = desk.shot(window)
        width, height, rows = read_bmp24(self.real_sky)
        half = quad_half_size(0, 0, (shot.width, shot.height))

        def expected(x, y):
            ux, uy = view_units(x, y, (0, 0, shot.width, shot.height))
            px = int((ux + half) / (2 * half) * width)
            py = int((half - uy) / (2 * half) * height)
            return rows[py][px * 3 + 1]

        drawn = luminance_blocks(lambda x, y: shot.green[y * shot.width + x], shot.width,
                                 shot.height)
        upright = luminance_blocks(expected, shot.width, shot.height)
        mirrored = luminance_blocks(lambda x, y: expected(shot.width - 1 - x, y), shot.width,
                                    shot.height)
        fit, mirror_fit = correlation(drawn, upright), correlation(drawn, mirrored)
        self.assertTrue(fit > 0.9 and fit > mirror_fit + 0.2,
                        f"the window does not show the sky upright (fit {fit:.2f}, "
                        f"mirrored {mirror_fit:.2f})")

        wait_for(lambda: prog.log_texts().count(TICK) >= 6, 5, "ticks")
        self.assertTrue(prog.close_with_key("q") == [], "error reports on the way out")
        self.assertTrue(prog.settings() == dict(DEFAULT_SETTINGS),
                        f"settings after a default run: {prog.settings()}")
        lines = prog.log()
        check_tick_period(lines, 200, "5 frames a second")
        # One step of 1/255 a frame: a frame for each tick, and one for each time the
        # window was shown or uncovered.
        ticks = sum(1 for line in lines if line.text == TICK and line.ms <= ms_of_day(steps_at))
        self.assertTrue(-1 <= steps - ticks <= 3, f"opacity {steps}/255 after {ticks} ticks")

    def test_whatever_qt_platform_the_session_names_it_draws_on_x11(self):
        for platform in ["wayland", "", "xcb;offscreen", "offscreen"]:
            with self.subTest(QT_QPA_PLATFORM=platform):
                prog = self.program({SKY_FILE: self.real_sky})
                prog.start(env={"QT_QPA_PLATFORM": platform})
                prog.main_window()
                wait_for(lambda: prog.log_texts().count(TICK) >= 2, 5, "frames to be drawn")
                self.assertEqual(prog.close_with_key("q"), [])
                self.assertEqual(prog.log_texts()[-2:], SHUTDOWN_LINES)

    def test_started_without_standard_descriptors_it_runs_on_dev_null(self):
        # Left closed, the first files the program opens would take their numbers, and
        # Qt's warnings would go into the X connection.
        for closed in [(2,), (0,), (1, 2), (0, 1, 2)]:
            with self.subTest(closed=closed):
                prog = self.program({SKY_FILE: self.real_sky})
                prog.start(closed=closed)
                prog.main_window()
                wait_for(lambda: prog.log_texts().count(TICK) >= 2, 5, "frames to be drawn")
                for fd in closed:
                    self.assertEqual(os.readlink(f"/proc/{prog.proc.pid}/fd/{fd}"), "/dev/null")
                self.assertEqual(prog.close_with_key("q"), [])
                self.assertEqual(prog.log_texts()[-2:], SHUTDOWN_LINES)


if __name__ == "__main__":
    program.main()
