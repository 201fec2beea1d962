"""Starts with a file beside the program missing, broken or protected: the error
reports shown, where the window stays, and what is left in the folder."""

import os
import re
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fixtures import (DESIGNED_BOUNDS, LOG_FILE, SETTINGS_FILE, SKY_FILE, bmp_bytes, parse_settings,
                      png_bytes, read_log, replace_settings, settings_bytes)
from program import MARKER_SKY, SHUTDOWN_LINES, opacity


def _truncated_sky():
    return MARKER_SKY[:len(MARKER_SKY) // 2]


def _huge_sky():
    return bmp_bytes(4, 4, lambda y: b"\x10\x20\x30" * 4, declared_size=(100000, 100000))


def _garbage():
    return bytes((i * 7919 + 13) % 251 for i in range(5000))


# Reserved bytes go back as they came.
SHORT_SETTINGS = settings_bytes(FrPerSec=12, Reserved1=b"\xaa\xbb\xcc", Dfi=250, Border=1,
                                WinLeft=10, WinTop=20, WinWidth=300, WinHeight=200, X0=0.5,
                                Y0=-0.7)[:47]


def _with_designed_bounds(record):
    """A settings record with the window's designed bounds in place of its own."""
    return replace_settings(record, **DESIGNED_BOUNDS)


class BadStart:
    """A start with a file beside the program that is missing, broken or protected."""

    def __init__(self, name, files, start_reports, end_reports=(), log=None, settings=None,
                 protect=None, pointer_hidden=False, beside=True):
        self.name = name
        self.files = files
        self.start_reports = list(start_reports)  # their texts, in order
        self.end_reports = list(end_reports)
        self.log = ["form create. настройка OGL"] + SHUTDOWN_LINES if log is None else log
        self.settings = settings  # the settings file's bytes afterwards
        # "file", "folder" or both ("file+folder"): read-only for the program, run as nobody
        self.protect = protect or ""
        self.pointer_hidden = pointer_hidden  # start-up went as far as hiding the pointer
        # The settings and the log beside the program, else in the user's folders
        self.beside = beside


# Without a settings file the defaults are saved, with the bounds the window was
# designed with: start-up stopped before the settings were applied, so it was never
# maximized.
_DEFAULTS_SAVED = settings_bytes(**DESIGNED_BOUNDS)
_NOT_A_BITMAP = "Bitmap image is not valid."

BAD_FILES = [
    # A folder with neither the picture nor the settings file is none of the
    # program's: nothing is written in it, and the report names the picture beside it.
    BadStart("no Sky.bmp", {}, ["Cannot open file {dir}/Sky.bmp."], settings=_DEFAULTS_SAVED,
             pointer_hidden=True, beside=False),
    BadStart("a truncated Sky.bmp", {SKY_FILE: _truncated_sky()}, [_NOT_A_BITMAP],
             settings=_DEFAULTS_SAVED, pointer_hidden=True),
    BadStart("garbage in Sky.bmp", {SKY_FILE: _garbage()}, [_NOT_A_BITMAP],
             settings=_DEFAULTS_SAVED, pointer_hidden=True),
    BadStart("a PNG named Sky.bmp", {SKY_FILE: png_bytes()}, [_NOT_A_BITMAP],
             settings=_DEFAULTS_SAVED, pointer_hidden=True),
    BadStart("a Sky.bmp declaring 100000 x 100000", {SKY_FILE: _huge_sky()}, [_NOT_A_BITMAP],
             settings=_DEFAULTS_SAVED, pointer_hidden=True),
    # A short record is read as far as it goes; what it did not give in full is as
    # without a file, so the whole record saved at the end starts the next run so.
    BadStart("an empty settings file", {SKY_FILE: MARKER_SKY, SETTINGS_FILE: b""},
             ["Read beyond end of file."], settings=_DEFAULTS_SAVED),
    BadStart("a 47-byte settings file", {SKY_FILE: MARKER_SKY, SETTINGS_FILE: SHORT_SETTINGS},
             ["Read beyond end of file."],
             settings=_with_designed_bounds(SHORT_SETTINGS[:40] + bytes(8))),
    # A file the program may not read is never written.
    BadStart("a write-only settings file",
             {SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(Dfi=77)},
             ["File access denied."], settings=settings_bytes(Dfi=77), protect="write-only file"),
]
BAD_FILES_BY_NAME = {bad.name: bad for bad in BAD_FILES}


class BadFiles(program.DesktopTestCase):
    def run_with(self, bad):
        """Starts the program with these files, checks what it shows and leaves; returns
        (the text, the picture) of every error report it showed."""
        desk = self.desk
        prog = self.program(bad.files, as_nobody=bool(bad.protect))
        file_mode = 0o200 if "write-only" in bad.protect else 0o444
        if "file" in bad.protect:
            os.chmod(prog.path(SETTINGS_FILE), file_mode)
        if "folder" in bad.protect:
            os.chmod(prog.dir, 0o555)
        before = {n: prog.read(n) for n in os.listdir(prog.dir)}
        prog.start()
        pictures, window = prog.collect_reports(
            lambda: (prog.main_windows() or [None])[0])
        self.assertTrue(len(pictures) == len(bad.start_reports),
                        f"{len(pictures)} error reports at start, expected {bad.start_reports}")
        self.assertTrue(desk.geometry(window)[:4] == (386, 269, 600, 400),
                        f"the window is at {desk.geometry(window)[:4]}, not where it was designed")
        self.assertTrue(opacity(desk, window) == 0, "the window is not fully transparent")
        desk.move_pointer(386 + 300, 269 + 200)
        wait_for(lambda: desk.xlib.pointer_is_blank() == bad.pointer_hidden, 3,
                 "the pointer " + ("to vanish" if bad.pointer_hidden else "to show"))
        end_pictures = prog.close_with_key("q")
        self.assertTrue(len(end_pictures) == len(bad.end_reports),
                        f"{len(end_pictures)} error reports at the end, expected {bad.end_reports}")

        left = set(os.listdir(prog.dir))
        if "folder" in bad.protect:
            self.assertTrue(left == set(before),
                            f"files appeared in a read-only folder: {sorted(left)}")
        elif bad.beside:
            self.assertTrue(left == set(before) | {LOG_FILE, SETTINGS_FILE},
                            f"files left: {sorted(left)}")
            self.assertTrue(prog.log_texts() == bad.log, f"log {prog.log_texts()}")
        else:
            self.assertTrue(left == set(before), f"files left: {sorted(left)}")
            log = [line.text for line in read_log(prog.user_path("XDG_STATE_HOME", LOG_FILE))]
            self.assertTrue(log == bad.log, f"log {log}")
        settings_path = (prog.path(SETTINGS_FILE) if bad.beside
                         else prog.user_path("XDG_CONFIG_HOME", SETTINGS_FILE))
        with open(settings_path, "rb") as f:
            saved = f.read()
        shown = parse_settings(saved) if len(saved) == 48 else saved
        self.assertTrue(saved == bad.settings,
                        f"settings file afterwards {shown!r}, "
                        f"expected {parse_settings(bad.settings)}")
        if "file" in bad.protect:
            mode = os.stat(prog.path(SETTINGS_FILE)).st_mode & 0o777
            self.assertTrue(mode == file_mode,
                            f"the protected settings file is now mode {mode:o}")
        real_dir = os.path.realpath(prog.dir)
        texts = [text.format(dir=real_dir) for text in bad.start_reports + bad.end_reports]
        return list(zip(texts, pictures + end_pictures))

    def test_error_reports_one_picture_for_each_text_a_different_one_for_each_other_text(self):
        # Two kinds of file give the same text; a log that cannot be made in the
        # user's folders is not found, not denied.
        protected = ["a write-only settings file"]
        names = ["a truncated Sky.bmp", "garbage in Sky.bmp", "no Sky.bmp",
                 "an empty settings file"] + (protected if self.nobody else [])
        seen = {}  # an error report's text: the pictures it was shown as
        for name in names:
            for text, picture in self.run_with(BAD_FILES_BY_NAME[name]):
                seen.setdefault(text, set()).add(picture)
        for text, pictures in seen.items():
            self.assertTrue(len(pictures) == 1, f"the report {text!r} looked {len(pictures)} ways")
        distinct = {next(iter(p)) for p in seen.values()}
        self.assertTrue(len(distinct) == len(seen),
                        f"different reports look the same: {sorted(seen)}")

    def test_a_failed_save_at_the_end_of_a_full_run_is_reported_once_with_no_ticks_after(self):
        # A folder where the settings file belongs: the defaults are used, and the
        # save cannot put the new file in its place.
        prog = self.program({SKY_FILE: MARKER_SKY})
        os.mkdir(prog.path(SETTINGS_FILE))
        prog.start()
        prog.main_window()
        self.assertEqual(prog.reports(), [], "an error report at start")
        self.desk.click(500, 400, 1)
        boxes = wait_for(prog.reports, 10, "the report of the failed save")
        # While it waits for its OK the run is over: a tick now would fail on the
        # closed log, and with a report already shown that failure goes to standard
        # error. Five ticks at the default 5 frames a second.
        time.sleep(1)
        self.assertEqual(prog.reports(), boxes, "more reports while the first is shown")
        prog.read_report(boxes[0])
        self.assertEqual(prog.wait_exit(), [], "more reports after the first")
        # The report's one line naming its file, and no failure after the run ended.
        self.assertEqual(prog.error_text().splitlines(),
                         [f"skyturn: {prog.path(SETTINGS_FILE)}: File access denied."])
        self.assertEqual(prog.log_texts()[-1], "form destroy. все")


def _bad_files_case(bad):
    def run(self):
        self.run_with(bad)

    return run


for _bad in BAD_FILES:
    setattr(BadFiles, "test_" + re.sub(r"\W+", "_", _bad.name).strip("_").lower(),
            _bad_files_case(_bad))


if __name__ == "__main__":
    program.main()
