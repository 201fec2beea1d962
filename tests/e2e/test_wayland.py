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

# Sway puts the main window on the focused output, whichever that is, and the
# window manager cannot be asked for another: with the focus elsewhere, the main
# output keeps the desktop.
Sway = session_case(wayland.Sway, expected_failures=_NO_FADE + (
    "test_started_with_the_focus_on_another_output",), skipped={
        # The harness's own steps that do not work on sway yet.
        "test_a_left_click_on_each_output_ends_it":
            "the white windows do not come back after a run ended by a click",
        "test_a_panel_change_takes_effect_at_once":
            "not yet told apart: the frame rate typed through wtype does not reach the field",
        # These pass alone but not after earlier cases of the same session: what
        # sway keeps between cases (focus, workspaces) is not yet reset.
        **dict.fromkeys(("test_another_button_shows_the_panel_on_the_main_window",
                         "test_every_output_covered_above_the_windows_there",
                         "test_the_pointer_hidden_on_every_output"),
                        "passes alone; not yet after earlier cases in the same sway session"),
        "test_outputs_that_come_and_go_are_followed":
            "Xwayland keeps listing an output sway has switched off"})
Weston = session_case(wayland.Weston, expected_failures=_NO_FADE)

if __name__ == "__main__":
    program.main()
