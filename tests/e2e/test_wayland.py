"""The sky in the Wayland sessions that make test runs, a Wayland client of its own in
both: sway with two outputs of different sizes and Weston with one (wayland_table.py
has the cases).

Weston runs with a seat (wayland.WestonSeat: its X11 backend in an Xvfb of its own),
without which it activates no window: the sky's focus child, activated, takes the
full-screen sky down from the layer under which Weston draws black. Weston gives a
window that opens later the keyboard, and shows it above the sky."""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
import wayland
from wayland_table import NATIVE, session_case

# Now and then (in about one start of ten on sway, one of three on Weston) the sky
# does not show on every output although the program draws: not yet explained.
_RACE = "known, not yet explained: at times the sky does not reach every output in 20 s"

Sway = session_case(wayland.Sway, mode=NATIVE, skipped={
        "test_outputs_that_come_and_go_are_followed":
            "sway 1.7's headless outputs stay on when switched off (it says it did)"},
    intermittent_cover=_RACE)
Weston = session_case(wayland.WestonSeat, mode=NATIVE, expected_failures=(
    "test_a_window_that_opens_later_does_not_take_the_keys",), intermittent_cover=_RACE)

if __name__ == "__main__":
    program.main()
