"""Watching the fade-in on the screen: a dark, plain sky over a bright window, read
back at chosen steps of the window's opacity and checked against the blend a
compositing manager makes, sky x a + desktop x (1 - a) with a = opacity / 255."""

import math
import signal
import time

from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, wait_for
from fixtures import SETTINGS_FILE, SKY_FILE, marker_sky, settings_bytes
from program import OPAQUE, Failure, expect, opacity

SKY = (20, 40, 90)  # dark, and each channel its own, so a swapped channel shows
BRIGHT = (250, 220, 170)
ROOT = (0, 0, 0)  # the bare root window
# Under part of the program's window; the black root under the rest: both show
# through, and a picture laid out of place would show the bright one in the wrong place.
BRIGHT_BOUNDS = (160, 140, 800, 640)  # left, top, width, height
BRIGHT_MIDDLE = (BRIGHT_BOUNDS[0] + BRIGHT_BOUNDS[2] // 2, BRIGHT_BOUNDS[1] + BRIGHT_BOUNDS[3] // 2)
# The turning square always covers the screen within this distance of its centre;
# beyond it, at some angles, the cleared black shows instead of the sky.
_COVERED_RADIUS = 700
TOLERANCE = 3  # rounding in the blend, the compositing manager's or the program's


def files(fps=40):
    """The plain sky at a rate: at 40 frames a second (a 512 sky's most) 255 steps take
    about 6.4 s."""
    return {SKY_FILE: marker_sky(512, background=SKY),
            SETTINGS_FILE: settings_bytes(FrPerSec=fps, Dfi=100)}


def step_of(desk, window):
    """The window's opacity as the program set it, 0..255."""
    return round(opacity(desk, window) * 255 / OPAQUE)


class Stage:
    """A screenshot with the steps the frame on it may have been drawn at: the property
    is set just before a frame is drawn, so the frame showing when it was read may be the
    one before. settle: seconds to wait once the step is reached, frames enough for the
    one on the screen to be drawn at it (for the last step, which stays)."""

    def __init__(self, desk, window, at_least, settle=0.0):
        wait_for(lambda: step_of(desk, window) >= at_least, 20, f"step {at_least} of the fade")
        time.sleep(settle)
        before = step_of(desk, window)
        self.shot = desk.shot()
        after = step_of(desk, window)
        first = before if settle else max(0, before - 1)
        self.steps = range(first, after + 1)


def _samples(area):
    """Points on a grid in area (left, top, right, bottom) that the sky always covers."""
    left, top, right, bottom = area
    cx, cy = SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2
    return [(x, y) for y in range(top, bottom, 7) for x in range(left, right, 7)
            if math.hypot(x - cx, y - cy) < _COVERED_RADIUS]


def _pixel(shot, x, y):
    i = y * shot.width + x
    return shot.red[i], shot.green[i], shot.blue[i]


def _compared(desktop, area):
    """The sampled points in area where the desktop shot shows the bright window or the
    bare root."""
    return [p for p in _samples(area) if _pixel(desktop, *p) in (BRIGHT, ROOT)]


def desktop_back(desk, desktop):
    """Whether the screen shows the desktop shot again where check_blend compares them."""
    shot = desk.shot()
    return all(_pixel(shot, *p) == _pixel(desktop, *p)
               for p in _compared(desktop, (0, 0, desktop.width, desktop.height)))


def blend(step, desktop):
    a = step / 255
    return tuple(s * a + d * (1 - a) for s, d in zip(SKY, desktop))


def check_blend(desktop, stage, what, area=(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT)):
    """Every sampled pixel of the stage is the sky blended over the desktop shot before
    the program started, at one step the frame may have been drawn at; returns it.
    Sampled are the bright window and the bare root: a window manager redraws the
    bright window's frame as the focus moves to the program, before or after the
    program takes its picture of what lies under each of its windows."""
    points = _compared(desktop, area)
    pairs = [(_pixel(stage.shot, x, y), _pixel(desktop, x, y)) for x, y in points]

    def worst(step):
        return max(max(abs(s - e) for s, e in zip(seen, blend(step, under)))
                   for seen, under in pairs)

    step = min(stage.steps, key=worst)
    if worst(step) > TOLERANCE:
        seen, under = max(pairs, key=lambda p: max(abs(s - e) for s, e in zip(
            p[0], blend(step, p[1]))))
        raise Failure(f"{what}: the screen is not the sky at step {step} (of the steps "
                      f"{stage.steps.start}..{stage.steps.stop - 1} drawn) over the desktop: "
                      f"{seen} where the blend gives "
                      f"{tuple(round(v) for v in blend(step, under))} over {under}")
    return step


def check_sky_alone(stage, what):
    """The screen is what an opaque frame draws: the sky, and black where the turning
    square leaves a corner uncovered, and no trace of the desktop."""
    expect(stage.steps.start >= 255, f"{what}: not opaque yet (steps {stage.steps})")
    shot = stage.shot
    colours = set(zip(shot.red, shot.green, shot.blue))
    expect(colours <= {SKY, (0, 0, 0)},
           f"{what}: the opaque sky shows other colours: {sorted(colours - {SKY, (0, 0, 0)})[:5]}")
    covered = [_pixel(shot, x, y) for x, y in _samples((0, 0, SCREEN_WIDTH, SCREEN_HEIGHT))]
    expect(all(p == SKY for p in covered), f"{what}: the sky does not cover the screen's middle")


def bright_desktop(case, desk):
    """Maps the bright window and returns the desktop's screenshot once it has settled."""
    bright = _bright_window(desk)
    case.addCleanup(desk.xlib.destroy_window, bright)
    shots = [desk.shot()]

    def settled():
        shots.append(desk.shot())
        a, b = shots[-2:]
        return (_pixel(b, *BRIGHT_MIDDLE) == BRIGHT and
                (a.red, a.green, a.blue) == (b.red, b.green, b.blue))

    wait_for(settled, 5, "the bright window to show", interval=0.1)
    return shots[-1]


def _bright_window(desk):
    """The bright window, where BRIGHT_BOUNDS says. A window manager frames it and places
    it as it likes, then it is moved; one mapped while the window manager is still
    starting up is never framed, and is made anew."""
    left, top, _, _ = BRIGHT_BOUNDS
    for _ in range(3):
        bright = desk.xlib.solid_window(*BRIGHT_BOUNDS, BRIGHT)
        if not desk.window_manager:
            return bright
        try:
            wait_for(lambda: desk.prop_ints(bright, "_NET_FRAME_EXTENTS"), 2,
                     "the window manager to frame the bright window")
        except TimeoutError:
            desk.xlib.destroy_window(bright)
            continue
        desk.run(["xdotool", "windowmove", str(bright), str(left), str(top)])
        return bright
    raise Failure("the window manager never framed the bright window")


def bright_area(margin=0):
    """The bright window's bounds (left, top, right, bottom), less a margin all round."""
    left, top, width, height = BRIGHT_BOUNDS
    return left + margin, top + margin, left + width - margin, top + height - margin


def end(prog):
    """Ends the program with SIGTERM, as a key does: without a window manager nothing
    gives it the keyboard."""
    expect(prog.end_with(signal.SIGTERM) == [], "error reports came up")


def watch_the_fade(case, desk):
    """Starts the program over a bright window and checks the three stages of its fade
    against the desktop: about 10 steps in the desktop still shows through, half way it
    is half of each, after the last step only the sky shows. A window manager frames the
    bright window and redraws the frame as the focus moves to the program, so then only
    what is well inside the bright window is compared."""
    desktop = bright_desktop(case, desk)
    area = bright_area(margin=40) if desk.window_manager else (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT)
    prog = case.start(files())
    window = prog.main_window()
    early = Stage(desk, window, 10)
    half = Stage(desk, window, 128)
    # A few frames later, so that the frame on the screen is one drawn opaque.
    opaque = Stage(desk, window, 255, settle=0.3)
    step = check_blend(desktop, early, "about 10 steps in", area)
    expect(step <= 40, f"the first stage was read at step {step}")
    brightness = sum(_pixel(early.shot, *BRIGHT_MIDDLE)) / sum(BRIGHT)
    expect(brightness > 0.85, f"about 10 steps in, the desktop shows at {brightness:.2f} of its "
           "brightness")
    step = check_blend(desktop, half, "half way", area)
    expect(100 <= step <= 160, f"the half-way stage was read at step {step}")
    check_sky_alone(opaque, "after the last step")
    end(prog)
