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

Sway = session_case(wayland.Sway, mode=NATIVE)
Weston = session_case(wayland.Weston, mode=NATIVE, expected_failures=(
    "test_a_true_fade_over_the_desktop",))

if __name__ == "__main__":
    program.main()
