#!/usr/bin/env python3
"""Soak: the real program left running for many frames, watched from outside.

Runs a copy of skyturn in a temporary folder with a 512 x 512 sky and a
settings file for 40 frames per second, full screen, on a private Xvfb
(1280x1024 unless --size says otherwise, its screen saver off). Every
1000 render ticks (counted as the log's tick lines) it samples the program's
VmRSS and VmHWM (/proc/PID/status), its open descriptors (/proc/PID/fd), its
CPU time, utime + stime (/proc/PID/stat), and the X server's CPU time. Once the
log has reached its cap and the tick lines stop, the ticks are counted by the
clock at the rate they came at before. At the end it closes the program with a
left click and reads the whole log back.

It reports peak memory and CPU per frame over the first thousand frames and
over the last thousand, whether they stay flat, whether the descriptors stay
as they were, and whether the log grew by exactly one line per tick: all lines
= the start-up lines before the first tick + one per tick (+ the cap's line,
with the log at its cap) + the shutdown lines after them. Exits 1 when memory
or descriptors grow or the log does not add up, 2 when the run itself fails.

    bench/soak/soak.py [--frames 20000] [--program build/skyturn] [--size 1280x1024]
                       [--display N] [--keep]
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TICK = "сработал таймер".encode("cp1251")
# The log's cap and the line that ends its ticks (app/Log.h). The log reaches
# the disk in pieces of LOG_BUFFER bytes (platform/include/Files.h), so the cap's
# line shows only at the end: the cap counts as reached once the log on the disk
# is within one piece of it.
LOG_CAP = 1 << 20
LOG_BUFFER = 128
CAP_LINE = b"the log reached 1 MiB: no more lines for each tick"
# What the log may hold past its cap: the tick line that crossed it, the cap's
# line and the shutdown lines.
CAP_SLACK = 256
SAMPLE_EVERY = 1000
POLL_SECONDS = 0.05
CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024

# Memory counts as flat when the resident size after the first thousand frames
# and at the end differ by less than this, and the peak rises by less. Mesa's
# llvmpipe now and then allocates another buffer of about 1 MB inside glFlush
# and keeps it for reuse (seen with heaptrack: the program's own heap use stays
# within a few kB); a leak of 200 bytes a frame would pass this over 20000 frames.
FLAT_MEMORY_KB = 4096
# CPU per frame counts as flat when the last thousand frames cost within this
# share of the first thousand (a loaded machine moves it; it only warns).
FLAT_CPU_SHARE = 0.25


def settings_record():
    """40 fps, a step of 5, full screen, the designed bounds, centre (0, 0)."""
    return struct.pack(
        "<B3xiBB2xiiii4xdd", 40, 5, 1, 0, 386, 269, 600, 400, 0.0, 0.0
    )


def make_sky(path):
    make_sky_tool = os.path.join(REPO, "build", "tools", "make_sky")
    if os.access(make_sky_tool, os.X_OK):
        subprocess.run([make_sky_tool, path, "512"], check=True, stdout=subprocess.DEVNULL)
    else:
        subprocess.run(
            ["convert", "-size", "512x512", "plasma:fractal", "-type", "TrueColor",
             "BMP3:" + path],
            check=True,
        )


def start_xvfb(work, size, number):
    """A private Xvfb of SIZE (WxH) on display NUMBER, or on a free one when None."""
    read_end, write_end = os.pipe()
    log = open(os.path.join(work, "xvfb.log"), "wb")
    # The server's own screen saver would blank the screen after ten minutes, and
    # the program draws nothing that cannot be seen: no saver, no DPMS.
    server = subprocess.Popen(
        ["Xvfb", *([":" + str(number)] if number is not None else []),
         "-displayfd", str(write_end), "-screen", "0", size + "x24",
         "-nolisten", "tcp", "-noreset", "-s", "0", "-dpms"],
        pass_fds=(write_end,), stdout=log, stderr=log,
    )
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start; see " + log.name)
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are the stat file's 14th and 15th fields.
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def memory_kb(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])
    return values["VmRSS"], values["VmHWM"]


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


class TickCounter:
    """Counts the log's tick lines as the log grows, reading each byte once;
    past the cap's line, counts them by the clock at the rate they came at."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.tail = b""  # the end of what was read, which may hold part of a tick
        self.ticks = 0
        self.first_tick_at = None
        self.capped_at = None  # (ticks, time) when the cap's line was read
        self.rate = None

    def estimate(self):
        """The ticks so far, read or, past the cap, counted by the clock."""
        self.count()
        if self.capped_at is None:
            return self.ticks
        ticks, at = self.capped_at
        return ticks + int((time.monotonic() - at) * self.rate)

    def count(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                new = f.read()
        except FileNotFoundError:
            return 0
        self.offset += len(new)
        text = self.tail + new
        self.ticks += text.count(TICK)
        now = time.monotonic()
        if self.ticks and self.first_tick_at is None:
            self.first_tick_at = (self.ticks, now)
        if self.capped_at is None and self.offset >= LOG_CAP - LOG_BUFFER:
            first_ticks, first_at = self.first_tick_at
            self.rate = (self.ticks - first_ticks) / (now - first_at)
            self.capped_at = (self.ticks, now)
        cut = text.rfind(TICK)
        rest = text[cut + len(TICK):] if cut >= 0 else text
        self.tail = rest[-(len(TICK) - 1):]
        return self.ticks

    @property
    def capped(self):
        return self.capped_at is not None


def renderer(env):
    out = subprocess.run(["glxinfo", "-B"], env=env, capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "OpenGL renderer string" in line:
            return line.split(":", 1)[1].strip()
    return "unknown renderer"


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    mesa = subprocess.run(
        ["dpkg-query", "-W", "-f=${Version}", "libgl1-mesa-dri"],
        capture_output=True, text=True,
    ).stdout or "unknown"
    return f"nproc {os.cpu_count()}, {model}, Mesa {mesa}"


def check_log(log_path, ticks, capped):
    """The log's lines: start-up, then only ticks, then, with the log at its cap,
    the cap's line, then shutdown."""
    with open(log_path, "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    tick_at = [i for i, line in enumerate(lines) if line.endswith(b" : " + TICK)]
    if not tick_at:
        return False, "no tick in the log"
    first, last = tick_at[0], tick_at[-1]
    start_up = first
    cap_lines = sum(1 for line in lines if line.endswith(b" : " + CAP_LINE))
    cap_ok = cap_lines == 0
    if capped:
        cap_ok = (
            cap_lines == 1
            and last + 1 < len(lines)
            and lines[last + 1].endswith(b" : " + CAP_LINE)
            and LOG_CAP <= len(data) <= LOG_CAP + CAP_SLACK
        )
    shutdown = len(lines) - 1 - last - cap_lines
    between = last - first + 1
    ok = (
        cap_ok
        and len(tick_at) == ticks
        and between == len(tick_at)
        and len(lines) == start_up + len(tick_at) + cap_lines + shutdown
    )
    text = (
        f"{len(lines)} lines = {start_up} start-up + {len(tick_at)} ticks + "
        f"{cap_lines} cap + {shutdown} shutdown; {between - len(tick_at)} other lines "
        f"among the ticks; {len(data)} bytes"
        + (f", the cap {LOG_CAP} {'held' if cap_ok else 'NOT HELD'}" if capped else "")
    )
    return ok, text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--frames", type=int, default=20000, help="ticks to run (20000)")
    parser.add_argument("--program", default=os.path.join(REPO, "build", "skyturn"))
    parser.add_argument("--size", default="1280x1024", help="Xvfb's screen, WxH (1280x1024)")
    parser.add_argument("--display", type=int, help="Xvfb's display number (default: a free one)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    if args.frames < 2 * SAMPLE_EVERY:
        parser.error(f"--frames must be at least {2 * SAMPLE_EVERY}")

    work = tempfile.mkdtemp(prefix="skyturn-soak-")
    server = program = None
    try:
        exe = os.path.join(work, "skyturn")
        shutil.copy2(args.program, exe)
        make_sky(os.path.join(work, "Sky.bmp"))
        with open(os.path.join(work, "kvw206.kvw"), "wb") as f:
            f.write(settings_record())
        server, display = start_xvfb(work, args.size, args.display)
        env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
        env.pop("WAYLAND_DISPLAY", None)
        out = open(os.path.join(work, "program.out"), "wb")
        log_path = os.path.join(work, "!log")
        counter = TickCounter(log_path)
        started = time.monotonic()
        program = subprocess.Popen([exe], cwd=work, env=env, stdout=out, stderr=out)
        print(f"# {machine()}, {renderer(env)}", flush=True)
        print(f"# {args.program} on Xvfb {display} ({args.size}), 512 sky, 40 fps, {args.frames} frames; "
              f"work folder {work}", flush=True)
        print(f"{'ticks':>7} {'seconds':>8} {'VmRSS kB':>9} {'VmHWM kB':>9} {'fds':>4} "
              f"{'log kB':>7} {'CPU s':>8} {'Xvfb CPU s':>10}", flush=True)

        samples = []  # (ticks, seconds, rss, hwm, cpu, server cpu, fds)
        next_sample = 1
        while True:
            if program.poll() is not None:
                raise RuntimeError(f"skyturn ended on its own (exit {program.returncode}) "
                                   f"after {counter.estimate()} ticks")
            ticks = counter.estimate()
            if ticks >= next_sample:
                rss, hwm = memory_kb(program.pid)
                fds = descriptors(program.pid)
                sample = (ticks, time.monotonic() - started, rss, hwm,
                          cpu_seconds(program.pid), cpu_seconds(server.pid), fds)
                samples.append(sample)
                clock = "~" if counter.capped else " "
                print(f"{clock}{sample[0]:6d} {sample[1]:8.1f} {rss:9d} {hwm:9d} {fds:4d} "
                      f"{os.path.getsize(log_path) // 1024:7d} "
                      f"{sample[4]:8.2f} {sample[5]:10.2f}", flush=True)
                next_sample = SAMPLE_EVERY if next_sample == 1 else next_sample + SAMPLE_EVERY
                if next_sample > args.frames:
                    break
            time.sleep(POLL_SECONDS)

        # A left click anywhere on the full-screen window ends the program.
        subprocess.run(["xdotool", "mousemove", "640", "512", "click", "1"], env=env, check=True)
        try:
            program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise RuntimeError("skyturn did not close on a left click")
        ticks = counter.count()
        log_ok, log_text = check_log(log_path, ticks, counter.capped)

        def per_frame(a, b, column):
            return (b[column] - a[column]) / (b[0] - a[0]) * 1000

        first = (samples[0], samples[1])
        last = (samples[-2], samples[-1])
        cpu_first, cpu_last = per_frame(*first, 4), per_frame(*last, 4)
        x_first, x_last = per_frame(*first, 5), per_frame(*last, 5)
        rate = (samples[-1][0] - samples[0][0]) / (samples[-1][1] - samples[0][1])
        rss_growth = samples[-1][2] - samples[1][2]
        hwm_growth = samples[-1][3] - samples[1][3]
        memory_flat = abs(rss_growth) < FLAT_MEMORY_KB and hwm_growth < FLAT_MEMORY_KB
        rises = sum(1 for a, b in zip(samples[1:], samples[2:]) if b[2] > a[2])
        cpu_flat = abs(cpu_last - cpu_first) <= FLAT_CPU_SHARE * cpu_first
        fds_flat = all(sample[6] == samples[1][6] for sample in samples[1:])

        print()
        print(f"frames {samples[0][0]}..{samples[1][0]} (first thousand): "
              f"VmHWM {samples[1][3]} kB, VmRSS {samples[1][2]} kB, "
              f"CPU {cpu_first:.2f} ms/frame, Xvfb {x_first:.2f} ms/frame")
        print(f"frames {last[0][0]}..{last[1][0]} (last thousand): "
              f"VmHWM {last[1][3]} kB, VmRSS {last[1][2]} kB, "
              f"CPU {cpu_last:.2f} ms/frame, Xvfb {x_last:.2f} ms/frame")
        print(f"rate {rate:.2f} ticks/s over the run")
        print(f"memory {'flat' if memory_flat else 'GROWS'}: VmRSS {rss_growth:+d} kB, "
              f"VmHWM {hwm_growth:+d} kB from frame {samples[1][0]} to the end; VmRSS rose "
              f"in {rises} of {len(samples) - 2} thousand-frame steps")
        print(f"descriptors {'flat' if fds_flat else 'CHANGE'}: {samples[0][6]} at the "
              f"first tick, {samples[1][6]} at frame {samples[1][0]}, "
              f"{min(s[6] for s in samples[1:])}..{max(s[6] for s in samples[1:])} from "
              f"there, {samples[-1][6]} at the end")
        if counter.capped:
            print(f"log capped after {counter.capped_at[0]} ticks, "
                  f"{counter.capped_at[1] - started:.1f} s; from there ticks (~) "
                  f"counted by the clock at {counter.rate:.2f} a second")
        print(f"CPU per frame {'flat' if cpu_flat else 'CHANGES'}: "
              f"{(cpu_last - cpu_first) / cpu_first * 100:+.1f} % last against first")
        print(f"log {'adds up' if log_ok else 'DOES NOT ADD UP'}: {log_text}")
        return 0 if memory_flat and fds_flat and log_ok else 1
    except (OSError, RuntimeError, subprocess.CalledProcessError) as error:
        print(f"soak: {error}", file=sys.stderr)
        return 2
    finally:
        for process in (program, server):
            if process and process.poll() is None:
                process.kill()
                process.wait()
        if args.keep:
            print(f"# kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
