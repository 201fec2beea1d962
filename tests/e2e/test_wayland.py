"""The sky in the Wayland sessions that make test runs, a Wayland client of its own in
both: sway with two outputs of different sizes and Weston with one (wayland_table.py
has the cases).

Weston draws black under a full-screen surface, so the sky fades in over black, not
over the desktop; its headless backend has no pointer to click with, and no keyboard
but Xwayland's XTEST, whose keys reach X clients alone."""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
import wayland
from wayland_table import NATIVE, session_case

# Now and then (in about one start of ten on sway, one of three on Weston) the sky
# does not show on every output although the program draws: not yet explained.
_RACE = "known, not yet explained: at times the sky does not reach every output in 20 s"

Sway = session_case(wayland.Sway, mode=NATIVE, intermittent_cover=_RACE)
Weston = session_case(wayland.Weston, mode=NATIVE, expected_failures=(
    "test_a_true_fade_over_the_desktop",), intermittent_cover=_RACE)

if __name__ == "__main__":
    program.main()
