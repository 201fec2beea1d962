"""The frames: the sky turns clockwise about the centre, upright, one step a render
tick, fading in, on a desktop whose compositing manager blends the window, and
with the window manager alone."""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fade import watch_the_fade
from fixtures import SETTINGS_FILE, SKY_FILE, settings_bytes
from program import MARKER_SKY, OPAQUE, TICK, opacity
from sky import check_turning, watch_sky, window_client


class Frames(program.DesktopTestCase):
    def test_the_sky_turns_clockwise_about_the_centre_upright_one_step_a_tick_fading_in(self):
        desk = self.desk
        prog = self.start({SKY_FILE: MARKER_SKY,
                           SETTINGS_FILE: settings_bytes(FrPerSec=40, Dfi=100)})
        window = prog.main_window()
        client = window_client(desk, window)
        wait_for(lambda: sum(t == TICK for t in prog.log_texts()) >= 8, 5, "the first frames")
        positions = watch_sky(desk, client, (0, 0), 4, 0.3)
        prog.close_with_key("q")
        check_turning(positions, prog, 1.0, (0, 0), "40 frames a second, 1 degree a frame")
        brightness = [p.found["red"]["brightness"] for p in positions if "red" in p.found]
        self.assertTrue(brightness == sorted(brightness) and brightness[-1] > brightness[0],
                        f"the sky does not fade in: red square's brightness over time {brightness}")

    def test_the_fade_in_lasts_255_frames(self):
        # At 40 frames a second: about 6 seconds, one step of 255 a frame.
        prog = self.start({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(FrPerSec=40)})
        window = prog.main_window()
        samples = []

        def faded_in():
            steps = round(opacity(self.desk, window) * 255 / OPAQUE)
            samples.append((prog.log_texts().count(TICK), steps))
            return steps == 255

        wait_for(faded_in, 15, "the sky to fade in fully", interval=0.05)
        prog.close_with_key("q")
        # One step a painted frame: a tick paints one, and the first paints (the window
        # shown, then exposed) come before any tick; the log may lag a few lines.
        lagging = [(ticks, steps) for ticks, steps in samples if not 0 <= steps - ticks <= 8]
        self.assertEqual(lagging, [], "(ticks, opacity steps) out of step")
        self.assertGreater(len(samples), 20, samples)

    def test_the_compositing_manager_blends_the_fade_in_over_the_desktop(self):
        watch_the_fade(self, self.desk)

    def test_with_a_window_manager_alone_the_program_blends_the_fade_in_itself(self):
        self.desk.stop_compositor()
        self.addCleanup(self.desk.start_compositor)
        watch_the_fade(self, self.desk)

    # Resized to 32767 x 32767 by another client, the window's frames were too
    # large for one request to the X server: an assertion in XCB ended the program.
    def test_a_window_made_larger_than_the_x_server_takes_goes_on_drawing_its_part(self):
        desk = self.desk
        # Without a compositing manager a resized window shows the sky at full strength.
        desk.stop_compositor()
        self.addCleanup(desk.start_compositor)
        prog = self.start({SKY_FILE: MARKER_SKY,
                           SETTINGS_FILE: settings_bytes(FrPerSec=40, FullScr=0, WinLeft=60,
                                                         WinTop=40, WinWidth=400, WinHeight=300)})
        window = prog.main_window()
        wait_for(lambda: prog.log_texts().count(TICK) >= 2, 5, "the first frames")
        desk.run(["xdotool", "windowsize", str(window), "32767", "32767"])
        wait_for(lambda: desk.geometry(window)[2] > 20000, 5, "the window to grow")
        drawn = prog.log_texts().count(TICK)
        wait_for(lambda: prog.log_texts().count(TICK) >= drawn + 10, 5, "frames after the resize")
        shot = desk.shot()
        red = sum(1 for r, g, b in zip(shot.red, shot.green, shot.blue)
                  if r > 150 and g < 90 and b < 90)
        self.assertGreater(red, 50, "no sky on the screen")
        self.assertEqual(prog.close_with_key("q"), [])


if __name__ == "__main__":
    program.main()
