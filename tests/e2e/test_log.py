"""The log of a run: start-up, the pixel-format report, ticks at the set period and
the shutdown, in windows-1251 with CR LF line ends."""

import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, settings_bytes
from program import PIXEL_FORMAT_REPORT, SHUTDOWN_LINES, STARTUP_LINES, TICK
from sky import check_tick_period


class Log(program.DesktopTestCase):
    def test_start_up_pixel_format_report_ticks_at_the_set_period_shutdown_in_windows_1251(self):
        prog = self.start({SKY_FILE: self.real_sky, SETTINGS_FILE: settings_bytes(FrPerSec=20)})
        prog.main_window()
        wait_for(lambda: sum(t == TICK for t in prog.log_texts()) >= 12, 10, "a dozen ticks")
        prog.close_with_key("q")
        raw = prog.read(LOG_FILE)
        self.assertTrue(raw.endswith(b"\r\n") and b"\n" not in raw.replace(b"\r\n", b""),
                        "lines are not ended by CR LF alone")
        for text in STARTUP_LINES + SHUTDOWN_LINES + [TICK]:
            encoded = text.format(width=1024).encode("cp1251")
            self.assertTrue(b" : " + encoded + b"\r\n" in raw,
                            f"no line {text!r} in windows-1251")
        lines = prog.log()
        texts = [line.text for line in lines]
        self.assertTrue(texts[:4] == [t.format(width=1024) for t in STARTUP_LINES],
                        f"start-up lines: {texts[:4]}")
        report = texts[4:62]
        self.assertTrue(re.fullmatch(r"nPixelFormat \.{18} = \d+", report[0]),
                        f"the pixel-format report starts with {report[0]!r}")
        differences = "; ".join(
            f"line {i + 2} {a!r}, expected {b!r}"
            for i, (a, b) in enumerate(zip(report[1:], PIXEL_FORMAT_REPORT)) if a != b)
        self.assertTrue(report[1:] == PIXEL_FORMAT_REPORT,
                        "the pixel-format report differs: " + differences)
        self.assertTrue(texts[62:64] == ["form create. настроено, загрузка текстуры",
                                         "form create. все"],
                        f"after the report: {texts[62:64]}")
        self.assertTrue(texts[-2:] == SHUTDOWN_LINES, f"the log ends with {texts[-2:]}")
        self.assertTrue(set(texts[64:-2]) == {TICK},
                        f"between start-up and shutdown: {set(texts[64:-2])}")
        check_tick_period(lines, 50, "20 frames a second")


if __name__ == "__main__":
    program.main()
