"""The sky in the Wayland sessions that make test runs, through Xwayland: sway with
two outputs of different sizes and Weston with one (wayland_table.py has the cases).

Neither compositor honours a window's opacity, and under Xwayland the program cannot
read what the screen shows, so neither shows a fade; Weston's headless backend has no
pointer to click with."""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
import wayland
from wayland_table import session_case

_NO_FADE = ("test_a_true_fade_over_the_desktop",)
# Now and then (in about one start of ten on sway, one of three on Weston) the sky
# does not show on every output although the program draws: not yet explained.
_RACE = "known, not yet explained: at times the sky does not reach every output in 20 s"

Sway = session_case(wayland.Sway, expected_failures=_NO_FADE + (
    # A click through the compositor's pointer on the panel's number field does not
    # give the field the keyboard (the same click through XTEST does): the typed
    # keys reach the form, and a character ends it.
    "test_a_panel_change_takes_effect_at_once",), skipped={
        "test_outputs_that_come_and_go_are_followed":
            "sway 1.7's headless outputs stay on when switched off (it says it did)"},
    intermittent_cover=_RACE)
Weston = session_case(wayland.Weston, expected_failures=_NO_FADE, intermittent_cover=_RACE)

if __name__ == "__main__":
    program.main()
