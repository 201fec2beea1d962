"""The program on Wayland itself, not through Xwayland, everything read back from the
compositor. Headless sway, with two outputs of different sizes and a white full-screen
window on each: the sky covers every output above those windows on the overlay layer,
fades in over them with the white showing through, and takes keys and clicks; a
compositor that goes away ends it as a lost X display does.
Headless Weston, which has no overlay layer and no seat: the sky is a full-screen
window that covers the output and fades in over the black Weston puts under such a
window, since without a seat Weston activates no other window that would take it
down from there (test_wayland.py runs Weston with a seat)."""

import os
import signal
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
import wayland
from desktop import wait_for
from fade import SKY, files
from fixtures import LOG_FILE, SETTINGS_FILE
from program import SHUTDOWN_LINES, TICK, expect

WHITE = 255
# One step of the fade is 1/255; the compositor rounds each blend once more.
ALPHA_TOLERANCE = 0.03


def pixel(shot, x, y):
    i = y * shot.width + x
    return shot.red[i], shot.green[i], shot.blue[i]


def alphas(colour):
    """The sky's share of a colour, read from each channel as a blend over white:
    white - (white - sky) x a. The three agree only where the white shows through."""
    return [(WHITE - c) / (WHITE - s) for c, s in zip(colour, SKY)]


def blend_share(shot, output):
    """The sky's share at an output's centre, checked to be a blend over white."""
    colour = pixel(shot, *output.centre)
    shares = alphas(colour)
    expect(max(shares) - min(shares) <= ALPHA_TOLERANCE,
           f"{output}: {colour} is no blend of the sky {SKY} over white: {shares}")
    return sum(shares) / 3


def share_over_black(shot, output):
    """The sky's share at an output's centre, checked to be a blend over black."""
    colour = pixel(shot, *output.centre)
    shares = [c / s for c, s in zip(colour, SKY)]
    expect(max(shares) - min(shares) <= 2 * ALPHA_TOLERANCE + 1 / min(SKY),
           f"{output}: {colour} is no blend of the sky {SKY} over black: {shares}")
    return sum(shares) / 3


class NativeWayland(program.DesktopTestCase):
    """A session of its own for each case below: a program that has ended leaves sway
    putting new white windows elsewhere."""
    desktop_class = wayland.Sway

    def setUp(self):
        super().setUp()
        self.desk.white_windows()
        self.addCleanup(self.desk.close_white_windows)

    def started(self, fps=20):
        # Away from the outputs' centres, which the cases read.
        self.desk.move_pointer(5, 5)
        prog = self.start(files(fps=fps), as_nobody=True)
        wait_for(lambda: os.path.exists(prog.path(LOG_FILE)) and prog.log_texts().count(TICK) >= 5,
                 10, "the first frames")
        return prog


class Fade(NativeWayland):
    def test_the_sky_fades_in_over_the_windows_on_every_output(self):
        # 20 frames a second: 255 steps take about 13 s.
        prog = self.started()
        outputs = self.desk.outputs
        shares = []
        for _ in range(3):
            time.sleep(2.5)
            shot = self.desk.shot()
            now = [blend_share(shot, output) for output in outputs]
            expect(all(0.02 < a < 0.98 for a in now), f"not half-way through the fade: {now}")
            expect(max(now) - min(now) < 0.1, f"the outputs fade apart: {now}")
            shares.append(now[0])
        expect(shares == sorted(shares) and shares[0] < shares[-1],
               f"the sky does not take over step by step: {shares}")
        time.sleep(13.5)
        shot = self.desk.shot()
        for output in outputs:
            colour = pixel(shot, *output.centre)
            expect(all(abs(c - s) <= 3 for c, s in zip(colour, SKY)),
                   f"{output} shows {colour} after the fade, not the sky {SKY}")
        self.assertTrue(prog.alive())


class Keys(NativeWayland):
    def test_a_key_ends_it(self):
        prog = self.started(fps=40)
        time.sleep(2)
        self.desk.key("q")
        prog.wait_exit()


class Clicks(NativeWayland):
    def test_a_click_shows_the_panel_on_the_main_output_and_a_left_click_ends_it(self):
        prog = self.started(fps=40)
        time.sleep(7)
        main, other = self.desk.outputs
        aside = (main.left + main.width // 8, main.top + main.height // 8)
        self.desk.click(*other.centre, button=3)

        # The panel opens in the middle of the main window, at full strength, the sky
        # still showing beside it.
        def panel_shown():
            shot = self.desk.shot()
            colour = pixel(shot, *main.centre)
            return any(abs(c - s) > 30 for c, s in zip(colour, SKY)) and shot

        shot = wait_for(panel_shown, 5, "the panel on the main output")
        expect(pixel(shot, *aside) == SKY, f"no sky beside the panel: {pixel(shot, *aside)}")
        self.desk.click(other.left + 10, other.top + 10, button=1)
        prog.wait_exit()


class CompositorGoing(program.DesktopTestCase):
    """A session of its own, which the case ends."""
    desktop_class = wayland.Sway

    def test_the_compositor_going_away_saves_the_settings_and_ends_it(self):
        prog = self.start(files(fps=20), as_nobody=True)
        wait_for(lambda: os.path.exists(prog.path(LOG_FILE)) and prog.log_texts().count(TICK) >= 5,
                 10, "the first frames")
        # Read at the start, the settings are back only if the shutdown wrote them.
        saved = prog.settings()
        os.remove(prog.path(SETTINGS_FILE))
        # The harness's own X connection would break with Xwayland.
        self.desk.xlib.close()
        self.desk.xlib = None
        os.kill(self.desk.session.pid, signal.SIGKILL)
        prog.proc.wait(10)
        self.running.remove(prog)
        self.assertEqual(prog.proc.returncode, 1, prog.output_text())
        self.assertEqual(prog.error_text().splitlines(),
                         [f"skyturn: the Wayland display {self.desk.socket} went away"])
        texts = prog.log_texts()
        self.assertEqual(texts[-2:], SHUTDOWN_LINES, f"the log ends with {texts[-3:]}")
        self.assertEqual(prog.settings(), saved)


class WestonFade(program.DesktopTestCase):
    desktop_class = wayland.Weston

    def test_the_sky_covers_the_output_and_fades_in_over_black(self):
        self.desk.white_windows()
        self.addCleanup(self.desk.close_white_windows)
        prog = self.start(files(fps=20), as_nobody=True)
        (output,) = self.desk.outputs
        shares = []
        for _ in range(3):
            time.sleep(2.5)
            shares.append(share_over_black(self.desk.shot(), output))
        expect(0.02 < shares[0] < shares[-1] < 0.98 and shares == sorted(shares),
               f"the sky does not take over step by step: {shares}")
        self.assertTrue(prog.alive())


if __name__ == "__main__":
    program.main()
