"""On a desktop set up as a Russian user sets it up: a locale that writes numbers
with a decimal comma, folders and program names that are not ASCII."""

import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fixtures import DEFAULT_SETTINGS, SKY_FILE
from program import MARKER_SKY, STARTUP_LINES, TICK, opacity

# The locale variables of the suite's own environment are left out, so that each
# run has only the ones it names.
_NO_LOCALE = {name: None for name in ("LANG", "LANGUAGE", "LC_ALL", "LC_NUMERIC", "LC_CTYPE")}


def locale_env(**variables):
    return dict(_NO_LOCALE, **variables)


def installed_locales():
    out = subprocess.run(["locale", "-a"], capture_output=True, check=True).stdout.decode()
    return {name.lower() for name in out.split()}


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
        pictures, window = prog.collect_reports(
            lambda: (self.desk.windows(prog.proc.pid, "Form1") or [None])[0])
        self.assertEqual(len(pictures), 1, "one report of the missing sky")
        self.assertEqual(prog.close_with_key("q"), [], "error reports on the way out")


if __name__ == "__main__":
    program.main()
