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

Sway = session_case(wayland.Sway, mode=NATIVE)
Weston = session_case(wayland.WestonSeat, mode=NATIVE, expected_failures=(
    "test_a_window_that_opens_later_does_not_take_the_keys",))

if __name__ == "__main__":
    program.main()
