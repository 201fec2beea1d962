"""On a desktop set up as a Russian user sets it up: a locale that writes numbers
with a decimal comma, folders and program names that are not ASCII, and a window
manager that moves the window on its own."""

import re
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, wait_for
from fixtures import DEFAULT_SETTINGS, SETTINGS_FILE, SKY_FILE, settings_bytes
from program import MARKER_SKY, STARTUP_LINES, TICK, Panel, opacity, open_panel
from sky import outer_bounds

# The locale variables of the suite's own environment are left out, so that each
# run has only the ones it names.
_NO_LOCALE = {name: None for name in ("LANG", "LANGUAGE", "LC_ALL", "LC_NUMERIC", "LC_CTYPE")}


def locale_env(**variables):
    return dict(_NO_LOCALE, **variables)


def installed_locales():
    out = subprocess.run(["locale", "-a"], capture_output=True, check=True).stdout.decode()
    return {name.lower() for name in out.split()}


# A window of its own at these outer bounds, not full screen.
WINDOWED = dict(FullScr=0, WinLeft=100, WinTop=80, WinWidth=640, WinHeight=480)
NORMAL_BOUNDS = (100, 80, 640, 480)
# The check box "Рамка окна" and the rotation step's field, in panel pixels.
FRAME_BOX = (100, 170)
STEP_FIELD_TOP = 72


def texts_of(value):
    """The strings of a property as xprop prints them, bytes outside ASCII in octal
    escapes, decoded as UTF-8."""
    quoted = re.findall(r'"((?:[^"\\]|\\.)*)"', value or "")
    return [q.encode("latin-1").decode("unicode_escape").encode("latin-1").decode("utf-8")
            for q in quoted]


def red_pixels(shot):
    return sum(1 for r, g, b in zip(shot.red, shot.green, shot.blue)
               if r > 200 and g < 60 and b < 60)


class RussianDesktop(program.DesktopTestCase):
    def require_locales(self, *names):
        installed = installed_locales()
        missing = [n for n in names if n.lower().replace("utf-8", "utf8") not in installed]
        self.assertFalse(missing, f"locales {missing} missing: scripts/install-deps.sh makes them")

    def run_to_the_end(self, prog, env):
        """Starts the program, lets it tick and closes it with a key; returns its log's
        lines without the time stamps and the ticks, as bytes."""
        prog.start(env=env)
        prog.main_window()  # fails when an error report comes up instead
        wait_for(lambda: prog.log_texts().count(TICK) >= 3, 10, "ticks")
        self.assertEqual(prog.close_with_key("q"), [], "error reports on the way out")
        return [line.raw for line in prog.log() if line.text != TICK]

    def test_a_decimal_comma_locale_logs_the_same_bytes(self):
        self.require_locales("ru_RU.UTF-8", "de_DE.UTF-8")
        expected = self.run_to_the_end(self.program({SKY_FILE: MARKER_SKY}), locale_env())
        self.assertEqual(expected[:4],
                         [t.format(width=512).encode("cp1251") for t in STARTUP_LINES])
        for env in (dict(LANG="ru_RU.UTF-8"), dict(LC_NUMERIC="ru_RU.UTF-8"),
                    dict(LC_ALL="de_DE.UTF-8")):
            with self.subTest(**env):
                prog = self.program({SKY_FILE: MARKER_SKY})
                self.assertEqual(self.run_to_the_end(prog, locale_env(**env)), expected)

    def test_a_folder_named_in_cyrillic_with_spaces_shows_the_sky_and_keeps_its_files(self):
        self.require_locales("ru_RU.UTF-8")
        prog = self.program({SKY_FILE: MARKER_SKY}, folder="Загрузки/Моё небо")
        prog.start(env=locale_env(LANG="ru_RU.UTF-8"))
        window = prog.main_window()
        wait_for(lambda: opacity(self.desk, window) > 0, 5, "the sky to fade in")
        wait_for(lambda: red_pixels(self.desk.shot(window)) > 100, 5, "the sky's red marker")
        self.assertEqual(prog.close_with_key("q"), [], "error reports on the way out")
        self.assertEqual(prog.settings(), DEFAULT_SETTINGS)
        texts = prog.log_texts()
        self.assertEqual(texts[:4], [t.format(width=512) for t in STARTUP_LINES])

    def test_a_program_named_in_cyrillic_reports_under_its_title(self):
        # No sky: the start-up's report is captioned with the title.
        prog = self.program({}, name="ЗВЁЗДНОЕ НЕБО.v2")
        self.assertEqual(prog.title, "Звёздное небо")
        prog.start()
        self.check_icon(wait_for(prog.reports, 10, "the report")[0], "the error report")
        pictures, window = prog.collect_reports(
            lambda: (prog.main_windows() or [None])[0])
        self.assertEqual(len(pictures), 1, "one report of the missing sky")
        self.assertEqual(prog.close_with_key("q"), [], "error reports on the way out")

    def framed(self, prog, window):
        """Switches the frame on from the panel; returns the framed window and its panel."""
        panel = open_panel(self.desk, window, (150, 150))
        panel.click(*FRAME_BOX)
        window = prog.framed_window()
        panel = Panel(self.desk, window)
        wait_for(panel.shown, 5, "the panel after the frame came")
        return window, panel

    def maximize(self, window):
        self.desk.run(["wmctrl", "-i", "-r", str(window), "-b",
                       "add,maximized_vert,maximized_horz"])
        wait_for(lambda: "MAXIMIZED_HORZ" in (self.desk.prop(window, "_NET_WM_STATE") or ""), 5,
                 "the window manager to maximize the window")
        wait_for(lambda: self.desk.geometry(window)[2] > 640, 5, "the window to grow")

    def test_maximized_by_the_window_manager_keeps_the_last_normal_bounds(self):
        desk = self.desk
        # Ended by a key while maximized: the bounds captured with the frame are saved.
        prog = self.start({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(**WINDOWED)})
        window, panel = self.framed(prog, prog.main_window())
        panel.click_ok()
        self.maximize(window)
        desk.activate(window)
        desk.keys("q")
        self.assertEqual(prog.wait_exit(), [])
        self.assertEqual(prog.settings(), dict(DEFAULT_SETTINGS, **WINDOWED, Border=1))

        # The frame switched off while maximized: no capture, the window goes back to
        # the normal bounds.
        prog = self.start({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(**WINDOWED)})
        window, panel = self.framed(prog, prog.main_window())
        self.maximize(window)
        panel = Panel(desk, window)
        wait_for(lambda: panel.shown() and panel.origin()[0] > 400, 5, "the panel re-centred")
        panel.click(*FRAME_BOX)
        wait_for(lambda: desk.geometry(prog.main_window())[:4] == NORMAL_BOUNDS, 5,
                 "the window at its normal bounds")
        Panel(desk, prog.main_window()).click_ok()
        self.assertEqual(prog.close_with_key("q"), [])
        self.assertEqual(prog.settings(), dict(DEFAULT_SETTINGS, **WINDOWED))

    def test_the_frame_switched_off_gives_back_the_same_bounds(self):
        prog = self.start({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(**WINDOWED)})
        window, panel = self.framed(prog, prog.main_window())
        panel.click(*FRAME_BOX)
        wait_for(lambda: self.desk.geometry(prog.main_window())[:4] == NORMAL_BOUNDS, 5,
                 "the window at its bounds without the frame")
        Panel(self.desk, prog.main_window()).click_ok()
        self.assertEqual(prog.close_with_key("q"), [])
        self.assertEqual(prog.settings(), dict(DEFAULT_SETTINGS, **WINDOWED))

    def test_keys_typed_into_the_panel_after_the_frame_came_stay_there(self):
        desk = self.desk
        prog = self.start({SKY_FILE: MARKER_SKY,
                           SETTINGS_FILE: settings_bytes(**WINDOWED, FrPerSec=20, Dfi=5)})
        window, panel = self.framed(prog, prog.main_window())
        # The check box has the focus: a letter is no character typed at the window.
        desk.keys("x", "space")
        wait_for(lambda: not desk.prop_ints(window, "_NET_FRAME_EXTENTS") or
                 sum(desk.prop_ints(window, "_NET_FRAME_EXTENTS")) == 0, 5,
                 "space to switch the frame off again")
        window = prog.main_window()
        panel = Panel(desk, window)
        wait_for(panel.shown, 5, "the panel after the frame went")
        desk.keys("x")
        prog.check_alive()
        # Typing into a field, Esc included, stays in the field.
        applied = prog.applied()
        panel.edit(STEP_FIELD_TOP, ["250", "<Escape>", "<a>"])
        prog.wait_applied(applied + 1)
        prog.check_alive()
        panel.click_ok()
        self.assertEqual(prog.close_with_key("q"), [])
        self.assertEqual(prog.settings()["Dfi"], 250)

    def test_ctrl_with_a_digit_or_a_sign_is_no_character(self):
        desk = self.desk
        prog = self.start({SKY_FILE: MARKER_SKY})
        window = prog.main_window()
        desk.activate(window)
        desk.keys("ctrl+1", "ctrl+0", "ctrl+minus", "ctrl+equal", "ctrl+plus", "ctrl+period",
                  "ctrl+slash")
        # The panel opening after them shows the keys were handled and did not end it.
        panel = open_panel(desk, window, (1000, 800))
        prog.check_alive()
        panel.click_ok()
        self.assertEqual(prog.close_with_key("ctrl+a"), [])

    def test_window_lists_show_the_title_and_the_icon_while_a_frame_shows_form1(self):
        desk = self.desk

        def check(window, name, what):
            for prop in ("WM_NAME", "_NET_WM_NAME"):
                self.assertEqual(desk.prop(window, prop), f'"{name}"', f"{what}: {prop}")
            for prop in ("WM_ICON_NAME", "_NET_WM_ICON_NAME"):
                self.assertEqual(desk.prop(window, prop), '"Небо"', f"{what}: {prop}")
            # Desktops match the window to the menu entry by its class, whatever the
            # file's name.
            self.assertEqual(texts_of(desk.prop(window, "WM_CLASS")), ["skyturn", "Skyturn"])
            self.check_icon(window, what)

        prog = self.program({SKY_FILE: MARKER_SKY}, name="НЕБО")
        prog.start()
        check(prog.main_window(), "Небо", "full screen")
        self.assertEqual(prog.close_with_key("q"), [])

        prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(**WINDOWED)},
                            name="НЕБО")
        prog.start()
        check(prog.main_window(), "Небо", "a window without a frame")
        window, panel = self.framed(prog, prog.main_window())
        check(window, "Form1", "a window with a frame")
        panel.click_ok()
        self.assertEqual(prog.close_with_key("q"), [])


if __name__ == "__main__":
    program.main()
