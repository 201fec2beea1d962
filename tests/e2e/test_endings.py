"""Ends that are not a key or a click: signals, a window destroyed by another client,
the X server going away, and no X server at all."""

import os
import select
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, settings_bytes
from program import MARKER_SKY, TICK, expect, open_panel

SHUTDOWN_LINES = ["form destroy. начало", "form destroy. все"]
WINDOWED = dict(FullScr=0, WinLeft=120, WinTop=90, WinWidth=500, WinHeight=300)


def free_display():
    """A display number no server on this machine answers at."""
    for number in range(300, 400):
        if not any(os.path.exists(p) for p in (f"/tmp/.X11-unix/X{number}", f"/tmp/.X{number}-lock")):
            return f":{number}"
    raise RuntimeError("no free display number")


def catches(pid, sig):
    """Whether a process has a handler of its own for a signal."""
    with open(f"/proc/{pid}/status") as f:
        mask = next(line.split()[1] for line in f if line.startswith("SigCgt:"))
    return int(mask, 16) >> (sig - 1) & 1


def ticks(prog):
    """Frames logged so far; none before the log is there."""
    return os.path.exists(prog.path(LOG_FILE)) and prog.log_texts().count(TICK)


class PrivateServer:
    """An Xvfb of one case's own, to be killed under the program."""

    def __init__(self, folder, depth=24):
        read_end, write_end = os.pipe()
        env = dict(os.environ)
        env.pop("LD_PRELOAD", None)
        with open(os.path.join(folder, "xvfb.log"), "wb") as log:
            self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                          f"800x600x{depth}", "-nolisten", "tcp", "-noreset"],
                                         stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=subprocess.STDOUT, pass_fds=(write_end,), env=env)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 15)
            chunk = os.read(read_end, 16) if ready else b""
            expect(chunk, "the private Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Endings(program.DesktopTestCase):
    def drawing(self, files=None):
        """The program started and drawing frames."""
        prog = self.start(files or {SKY_FILE: MARKER_SKY})
        prog.main_window()
        wait_for(lambda: ticks(prog) >= 2, 10, "frames to be drawn")
        return prog

    def ended(self, prog, timeout=10):
        """Its exit status, once it ended by itself with no report on the way."""
        prog.proc.wait(timeout)
        self.running.remove(prog)
        return prog.proc.returncode

    def check_shut_down(self, prog):
        """The shutdown ran in full: its two lines end the log, and the settings were saved."""
        texts = prog.log_texts()
        self.assertEqual(texts[-2:], SHUTDOWN_LINES, f"the log ends with {texts[-3:]}")
        self.assertEqual(texts.count(SHUTDOWN_LINES[0]), 1)
        return prog.settings()

    def test_sigterm_after_a_panel_change_keeps_the_change_and_ends_the_log(self):
        prog = self.drawing()
        panel = open_panel(self.desk, prog.main_window(), (200, 150))
        applied = prog.applied()
        panel.edit(72, ["123"])
        prog.wait_applied(applied + 3)
        self.assertEqual(prog.end_with(signal.SIGTERM), [], "error reports on the way out")
        self.assertEqual(self.check_shut_down(prog)["Dfi"], 123)

    # Each ended it with status 0, which shells and screen savers take for an end of
    # its own.
    def test_sigterm_sigint_and_sighup_each_close_it_as_a_close_does_then_end_it(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                prog = self.drawing({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(**WINDOWED)})
                self.assertEqual(prog.end_with(sig), [])
                saved = self.check_shut_down(prog)
                self.assertEqual((saved["WinLeft"], saved["WinTop"], saved["WinWidth"],
                                  saved["WinHeight"]), (120, 90, 500, 300))
                self.assertEqual(prog.error_text(), "")

    def test_a_burst_of_signals_closes_it_once(self):
        prog = self.drawing()
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
            prog.proc.send_signal(sig)
        # Signals that are pending together come in the order of their numbers.
        self.assertIn(self.ended(prog), (-signal.SIGTERM, -signal.SIGINT, -signal.SIGHUP))
        self.assertEqual(prog.reports(), [])
        self.check_shut_down(prog)

    def test_a_signal_while_a_shutdown_report_waits_closes_it_and_ends_it(self):
        # A folder in the settings file's place makes the save fail at the end.
        prog = self.program({SKY_FILE: MARKER_SKY})
        os.mkdir(prog.path(SETTINGS_FILE))
        prog.start()
        self.desk.activate(prog.main_window())
        self.desk.keys("q")
        wait_for(lambda: prog.reports(), 10, "the report of the failed save")
        prog.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(prog), -signal.SIGTERM)
        self.assertEqual(prog.log_texts()[-2:], SHUTDOWN_LINES)

    def test_a_failed_save_after_a_signal_is_reported_on_standard_error_alone(self):
        prog = self.program({SKY_FILE: MARKER_SKY})
        os.mkdir(prog.path(SETTINGS_FILE))
        prog.start()
        prog.main_window()
        prog.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(prog), -signal.SIGTERM, "a report held the end up")
        self.assertEqual(prog.log_texts()[-2:], SHUTDOWN_LINES)
        lines = prog.error_text().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(prog.path(SETTINGS_FILE), lines[0])

    def test_a_signal_before_the_window_exists_ends_it_at_once_and_touches_no_file(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                prog = self.program({SKY_FILE: MARKER_SKY})
                prog.start()
                # As soon as the program has its own handler: it is then starting, with
                # no window yet.
                wait_for(lambda: catches(prog.proc.pid, sig), 5, "the handler", interval=0.0005)
                prog.proc.send_signal(sig)
                self.assertEqual(self.ended(prog, 2), -sig)
                self.assertEqual(sorted(os.listdir(prog.dir)), [SKY_FILE, "skyturn"])

    def test_sigpipe_and_a_standard_error_nobody_reads_end_nothing(self):
        prog = self.drawing()
        prog.proc.send_signal(signal.SIGPIPE)
        wait_for(lambda: ticks(prog) >= 4, 5, "frames after SIGPIPE")
        self.assertEqual(prog.close_with_key("q"), [])
        self.check_shut_down(prog)

        # Without a picture the start-up writes a line to standard error, here a pipe
        # whose reader is gone, beside its report; the settings file makes the folder
        # the program's own.
        prog = self.program({SETTINGS_FILE: settings_bytes()})

        def stderr_to_a_closed_pipe():
            read_end, write_end = os.pipe()
            os.dup2(write_end, 2)
            os.close(read_end)
            os.close(write_end)

        open(prog.errors, "wb").close()
        with open(prog.output, "wb") as out:
            prog.proc = subprocess.Popen([prog.path("skyturn")], cwd=prog.dir,
                                         env={**self.desk.program_env, **prog.xdg_folders()},
                                         stdin=subprocess.DEVNULL,
                                         stdout=out, preexec_fn=stderr_to_a_closed_pipe)
        self.running.append(prog)
        reports, _ = prog.collect_reports(prog.main_windows)
        self.assertEqual(len(reports), 1)
        self.assertEqual(prog.close_with_key("q"), [])
        self.check_shut_down(prog)

    # The line of a report blocked in its write to the full pipe: no report, no
    # frame, and SIGTERM and SIGINT were heard by nobody.
    def test_a_standard_error_nobody_empties_holds_nothing_up(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                # No picture; the settings file makes the folder the program's own.
                prog = self.program({SETTINGS_FILE: settings_bytes()})
                read_end, write_end = os.pipe()
                self.addCleanup(os.close, read_end)
                os.set_blocking(write_end, False)
                try:
                    while True:
                        os.write(write_end, b"x" * 4096)
                except BlockingIOError:
                    pass
                os.set_blocking(write_end, True)
                with open(prog.output, "wb") as out:
                    prog.proc = subprocess.Popen(
                        [prog.path("skyturn")], cwd=prog.dir,
                        env={**self.desk.program_env, **prog.xdg_folders()},
                        stdin=subprocess.DEVNULL, stdout=out, stderr=write_end)
                os.close(write_end)
                self.running.append(prog)
                wait_for(prog.reports, 10, "the report of the missing picture")
                prog.proc.send_signal(sig)
                self.assertEqual(self.ended(prog), -sig)
                self.check_shut_down(prog)

    def test_a_signal_during_a_start_up_report_ends_it_with_the_shutdown(self):
        # No picture; the settings file makes the folder the program's own.
        prog = self.start({SETTINGS_FILE: settings_bytes()})
        wait_for(lambda: prog.reports(), 10, "the report of the missing picture")
        prog.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(prog), -signal.SIGTERM)
        self.check_shut_down(prog)

    def test_another_client_destroying_the_window_ends_it_with_the_shutdown(self):
        prog = self.drawing({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(Dfi=77)})
        self.desk.run(["xdotool", "windowclose", str(prog.main_window())])
        self.assertEqual(prog.wait_exit(), [])
        self.assertEqual(self.check_shut_down(prog)["Dfi"], 77)
        self.assertEqual(prog.error_text(), "", "complaints about the window that went")

    def test_the_x_server_going_away_saves_the_settings_and_ends_it_at_once(self):
        server = PrivateServer(self.folder)
        self.addCleanup(server.kill)
        prog = self.program({SKY_FILE: MARKER_SKY,
                             SETTINGS_FILE: settings_bytes(Dfi=-40, **WINDOWED)})
        with open(prog.output, "wb") as out:
            proc = subprocess.Popen([prog.path("skyturn")], cwd=prog.dir,
                                    env=dict(self.desk.program_env, DISPLAY=server.display),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=out)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        wait_for(lambda: ticks(prog) >= 2, 10, "frames to be drawn")
        server.kill()
        gone = time.monotonic()
        proc.wait(10)
        self.assertLess(time.monotonic() - gone, 1.0, "it went on without the display")
        self.assertEqual(proc.returncode, 1)
        with open(prog.output, "rb") as f:
            lines = f.read().decode().splitlines()
        self.assertEqual(lines, [f"skyturn: the X display {server.display} went away"])
        saved = self.check_shut_down(prog)
        self.assertEqual((saved["Dfi"], saved["WinLeft"], saved["WinTop"]), (-40, 120, 90))

    # A session's end: the shutdown the signal began met the display gone in one of
    # its calls, and the process ended there, the settings unsaved.
    def test_sigterm_and_the_x_server_going_together_still_save_the_settings(self):
        for first in ("the signal", "the server"):
            with self.subTest(first=first):
                server = PrivateServer(self.folder)
                self.addCleanup(server.kill)
                prog = self.program({SKY_FILE: self.real_sky,
                                     SETTINGS_FILE: settings_bytes(Dfi=-40)})
                prog.start(env={"DISPLAY": server.display})
                wait_for(lambda: ticks(prog) >= 2, 10, "frames to be drawn")
                # At once, one after the other, as a session's end does.
                ends = [(prog.proc.pid, signal.SIGTERM), (server.proc.pid, signal.SIGKILL)]
                for pid, sig in ends if first == "the signal" else ends[::-1]:
                    os.kill(pid, sig)
                self.assertIn(self.ended(prog, 5), (1, -signal.SIGTERM), "it hung")
                self.assertEqual(self.check_shut_down(prog)["Dfi"], -40)

    def test_another_client_closing_its_connection_is_said_so_and_saves_the_settings(self):
        prog = self.drawing({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(Dfi=-40)})
        self.desk.run(["xkill", "-id", str(prog.main_window())])
        self.assertEqual(self.ended(prog), 1)
        self.assertEqual(prog.error_text().splitlines(),
                         [f"skyturn: the connection to the X display {self.desk.display} "
                          "was closed"])
        self.assertEqual(self.check_shut_down(prog)["Dfi"], -40)

    def test_a_screen_without_glx_is_named_as_what_is_missing(self):
        server = PrivateServer(self.folder, depth=8)
        self.addCleanup(server.kill)
        prog = self.program({SKY_FILE: MARKER_SKY})
        prog.start(env={"DISPLAY": server.display})
        wait_for(lambda: "no OpenGL drawing" in prog.error_text(), 10, "the line on OpenGL")
        line = next(line for line in prog.error_text().splitlines()
                    if line.startswith("skyturn:"))
        self.assertEqual(line, f"skyturn: no OpenGL drawing: the X display {server.display} has "
                         "no GLX extension (its screen has 8 bits a pixel, the sky needs 24)")
        prog.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(prog), -signal.SIGTERM)

    # A screen the X server lacks made Qt abort with its own text.
    def test_no_display_is_one_line_naming_it_and_no_file_touched(self):
        absent = free_display()
        no_screen = self.desk.display + ".7"
        # The drawing is X11's whatever platform the session names for Qt.
        cases = [({"DISPLAY": absent}, f"DISPLAY={absent}"), ({}, "DISPLAY names none"),
                 ({"DISPLAY": no_screen}, f"the one at DISPLAY={no_screen} has no such screen"),
                 ({"DISPLAY": absent, "QT_QPA_PLATFORM": "wayland"}, f"DISPLAY={absent}"),
                 ({"QT_QPA_PLATFORM": ""}, "DISPLAY names none"),
                 ({"QT_QPA_PLATFORM": "xcb;offscreen"}, "DISPLAY names none"),
                 ({"QT_QPA_PLATFORM": "offscreen"}, "DISPLAY names none")]
        for display, named in cases:
            with self.subTest(display=display):
                prog = self.program({SKY_FILE: MARKER_SKY})
                env = dict(self.desk.program_env, **display)
                if "DISPLAY" not in display:
                    env.pop("DISPLAY")
                before = sorted(os.listdir(prog.dir))
                run = subprocess.run([prog.path("skyturn")], cwd=prog.dir, env=env,
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
                self.assertEqual(run.returncode, 1)
                lines = run.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("needs an X display", lines[0])
                self.assertIn(named, lines[0])
                self.assertEqual(run.stdout, b"")
                self.assertEqual(sorted(os.listdir(prog.dir)), before)
                self.assertNotIn(LOG_FILE, before)


if __name__ == "__main__":
    program.main()
