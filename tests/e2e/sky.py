"""Looking at what the program draws: where the marker sky's squares are, how far it
turned between screenshots, and how the render ticks are spaced in the log."""

import math
import re
import statistics
import time

from desktop import wait_for
from fixtures import bmp_bytes
from program import MARKER_OFFSET, MARKER_SIDE, TICK, XMAX_PREFIX, Failure, expect, ms_of_day

# The marker squares' distance from the picture's centre, as a share of the sky
# square's half-size.
MARKER_REACH = MARKER_OFFSET * math.sqrt(2) / 256

# A plain grey picture: where the turning square does not reach, the window is black.
GREY = 200
GREY_SKY = bmp_bytes(512, 512, lambda y: bytes([GREY] * 512 * 3))


def quad_half_size(x0, y0, *shapes):
    """Half the side of the turning square for a rotation centre, on surfaces of these
    shapes (width, height): 0.83 of the way to the farthest corner of the -1..1 square,
    or the farthest corner a surface shows where that is farther (each shows -1..1
    along its longer side)."""

    def farthest(x, y):
        return max(math.hypot(sx * x - x0, sy * y - y0) for sx in (-1, 1) for sy in (-1, 1))

    shown = [farthest(w / max(w, h), h / max(w, h)) for w, h in shapes]
    return max([0.83 * farthest(1, 1)] + shown)


def darkest_corner(shot, rect, size=30):
    """The mean green of the darkest size x size block in a corner of rect (left, top,
    width, height) on the shot: a corner the turning square does not reach is black."""
    left, top, width, height = rect

    def mean(x0, y0):
        return sum(shot.green[y * shot.width + x] for y in range(y0, y0 + size)
                   for x in range(x0, x0 + size)) / (size * size)

    return min(mean(x, y) for x in (left, left + width - size) for y in (top, top + height - size))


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
        self.half = quad_half_size(*centre, client[2:])
        side = MARKER_SIDE / 512 * 2 * self.half  # in view units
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
    radius = MARKER_REACH * positions[0].half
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


