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

Sway = session_case(wayland.Sway, expected_failures=_NO_FADE + (
    # A click through the compositor's pointer on the panel's number field does not
    # give the field the keyboard (the same click through XTEST does): the typed
    # keys reach the form, and a character ends it.
    "test_a_panel_change_takes_effect_at_once",), skipped={
        "test_outputs_that_come_and_go_are_followed":
            "sway 1.7's headless outputs stay on when switched off (it says it did)"})
# Weston now and then (about one start in three) keeps the white window above the
# sky, the program drawing all along: not yet explained, so the cases that need the
# sky on the screen wait for that.
_WESTON_RACE = "Weston at times keeps the window already there above the sky (not yet explained)"
Weston = session_case(wayland.Weston, expected_failures=_NO_FADE, skipped=dict.fromkeys(
    ("test_every_output_covered_above_the_windows_there", "test_a_character_key_ends_it",
     "test_a_window_that_opens_later_does_not_take_the_keys"), _WESTON_RACE))

if __name__ == "__main__":
    program.main()
