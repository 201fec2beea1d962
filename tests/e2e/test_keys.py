"""Which keys and clicks end the program, and which keep it."""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from fixtures import SKY_FILE
from program import MARKER_SKY, open_panel


class KeysAndClicks(program.DesktopTestCase):
    def test_tab_delete_arrows_function_keys_alt_modifiers_and_the_mouse_keep_it(self):
        desk = self.desk
        prog = self.start({SKY_FILE: MARKER_SKY})
        window = prog.main_window()
        desk.activate(window)
        desk.keys("Tab", "Delete", "Right", "Down", "F5", "alt+x", "shift", "ctrl")
        desk.move_pointer(200, 200)
        desk.move_pointer(1000, 800)
        # The panel opening after them shows the keys were handled and did not end it.
        panel = open_panel(desk, window, (1000, 800))
        prog.check_alive()
        panel.click_ok()
        desk.keys("a")
        prog.wait_exit()

    def test_a_letter_digit_space_enter_esc_backspace_and_ctrl_letter_end_it(self):
        for key in ("q", "5", "space", "Return", "Escape", "BackSpace", "ctrl+w"):
            with self.subTest(key=key):
                prog = self.start({SKY_FILE: MARKER_SKY})
                prog.main_window()
                prog.close_with_key(key)

    def test_a_left_click_on_the_sky_ends_it(self):
        prog = self.start({SKY_FILE: MARKER_SKY})
        prog.main_window()
        self.desk.click(700, 300, 1)
        self.assertEqual(prog.wait_exit(), [], "error reports on the way out")

    def test_a_left_click_outside_the_open_panel_ends_it(self):
        prog = self.start({SKY_FILE: MARKER_SKY})
        open_panel(self.desk, prog.main_window(), (200, 150))
        self.desk.click(100, 900, 1)
        self.assertEqual(prog.wait_exit(), [], "error reports on the way out")


if __name__ == "__main__":
    program.main()
