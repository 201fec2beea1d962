#!/usr/bin/env python3
"""The program's own CPU per frame once its fade-in is over, full screen in the
headless Wayland sessions of the end-to-end suite (tests/e2e/wayland.py), against
the same program full screen on a private Xvfb of each output's size.

Every output is a surface of its own, so a session's reference is the sum of the
Xvfb figures of its outputs' sizes, measured right after the session. Frames are the render timer's ticks in the
program's log over a fixed window (each draws a frame on every output while the
sky is seen); CPU is the program's utime+stime over that window, the compositor's
process tree's (Xwayland included) and Xvfb's beside it. Run as root: the sessions
and the program run as nobody.

  bench/wayland_cpu.py [--program build/skyturn] [--sky build/Sky.bmp]
                       [--sessions "sway weston kwin gnome"] [--fps "5 20"]
                       [--seconds 10] [--threads 1] [--mode "x11 wayland"] [--rounds 1]
                       [--keep]

--sessions takes weston-seat too: Weston with a seat (its X11 backend in an Xvfb),
where the sky's focus child takes it off Weston's black full-screen layer.

--mode x11 runs the program on the session's Xwayland (no WAYLAND_DISPLAY for it),
wayland as the session starts it (a Wayland client of its own where the program
chooses to be one); the Xvfb rows are measured once for both.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.dont_write_bytecode = True
import wayland  # noqa: E402
from desktop import ToolError, wait_for  # noqa: E402
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, settings_bytes  # noqa: E402

FADE_FRAMES = 255
TICK = "сработал таймер".encode("cp1251")
CLK_TCK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pids):
    """utime+stime of these processes, those that have ended counting nothing."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError):
            pass
    return total


def ticks_logged(folder):
    try:
        with open(os.path.join(folder, LOG_FILE), "rb") as f:
            return f.read().count(TICK)
    except OSError:
        return 0


class Run:
    """The program full screen at a rate, as nobody, in a folder of its own."""

    def __init__(self, args, work, label, fps, env):
        self.dir = tempfile.mkdtemp(prefix=f"run-{label}-{fps}-", dir=work)
        os.chmod(self.dir, 0o755)
        shutil.copy2(args.program, os.path.join(self.dir, "skyturn"))
        shutil.copy2(args.sky, os.path.join(self.dir, SKY_FILE))
        with open(os.path.join(self.dir, SETTINGS_FILE), "wb") as f:
            f.write(settings_bytes(FrPerSec=fps, Dfi=5, FullScr=1))
        for name in ["", *os.listdir(self.dir)]:
            os.chown(os.path.join(self.dir, name), *wayland.NOBODY)
        env = dict(env, HOME=self.dir, LP_NUM_THREADS=str(args.threads))
        with open(self.dir + ".out", "wb") as out:
            self.proc = subprocess.Popen(
                ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                 "./skyturn"], cwd=self.dir, env=env, stdin=subprocess.DEVNULL, stdout=out,
                stderr=subprocess.STDOUT)

    def wait_frames(self, count, timeout):
        def reached():
            if self.proc.poll() is not None:
                with open(self.dir + ".out", "rb") as f:
                    tail = f.read()[-300:].decode("utf-8", "replace")
                raise ToolError(f"the program ended ({self.proc.returncode}): {tail}")
            return ticks_logged(self.dir) >= count
        wait_for(reached, timeout, f"{count} frames")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def measure(args, work, label, fps, env, servers):
    """(frames, program ms a frame, servers' ms a frame) past the fade and two
    seconds more, over --seconds; None and why where the program did not get there."""
    run = Run(args, work, label, fps, env)
    try:
        after = FADE_FRAMES + 2 * fps
        run.wait_frames(after, 3 * after / fps + 30)
        f0, c0, s0 = ticks_logged(run.dir), cpu_ticks([run.proc.pid]), cpu_ticks(servers())
        time.sleep(args.seconds)
        f1, c1, s1 = ticks_logged(run.dir), cpu_ticks([run.proc.pid]), cpu_ticks(servers())
    except (ToolError, TimeoutError) as e:
        return None, str(e).splitlines()[0]
    finally:
        run.stop()
    frames = f1 - f0
    per_frame = 1000 / CLK_TCK / max(frames, 1)
    return (frames, (c1 - c0) * per_frame, (s1 - s0) * per_frame), ""


def xvfb_rows(args, work, sizes, after):
    """{(size, fps): figures} for the program on a private Xvfb of each size."""
    rows = {}
    for size in sizes:
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-screen", "0", f"{size}x24", "-nolisten", "tcp",
                                 "-noreset", "-s", "0", "-dpms", "-displayfd", str(write)],
                                pass_fds=(write,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            display = ":" + f.readline().strip()
        env = {"PATH": os.environ["PATH"], "DISPLAY": display, "LANG": "C.UTF-8"}
        try:
            for fps in args.fps:
                rows[size, fps], why = measure(args, work, f"xvfb-{after}-{size}", fps, env,
                                               lambda: [xvfb.pid])
                print_row(f"xvfb {size}", fps, rows[size, fps], why)
        finally:
            xvfb.terminate()
            xvfb.wait()
    return rows


def print_row(label, fps, figures, note, reference=None):
    if figures is None:
        print(f"{label:<22} {fps:3d} fps  -  {note}", flush=True)
        return
    frames, program, server = figures
    ratio = f"  {program / reference:.2f}x Xvfb ({reference:.2f})" if reference else ""
    print(f"{label:<22} {fps:3d} fps  {frames:4d} frames ({frames / ARGS.seconds:4.1f}/s)  "
          f"program {program:6.2f} ms/frame  server {server:6.2f} ms/frame{ratio}", flush=True)


def session_rows(args, work, name, modes):
    """Starts the session, measures the program in each mode at each rate, stops it;
    returns its output sizes and {(mode, fps): figures}."""
    desk = wayland.SESSIONS[name](tempfile.mkdtemp(prefix=name + "-", dir=work))
    desk.start()
    rows = {}
    try:
        sizes = [f"{o.width}x{o.height}" for o in desk.outputs]
        print(f"# {name}: outputs {' '.join(sizes)}", flush=True)
        env = dict(desk.program_env, **desk.nobody_env, LANG="C.UTF-8")
        for mode in modes:
            mode_env = dict(env)
            if mode == "x11":
                mode_env.pop("WAYLAND_DISPLAY", None)
            for fps in args.fps:
                rows[mode, fps] = measure(args, work, f"{name}-{mode}", fps, mode_env,
                                          lambda: wayland._descendants(desk.session.pid))
    finally:
        desk.stop()
    return sizes, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default="build/skyturn")
    parser.add_argument("--sky", default="build/Sky.bmp")
    parser.add_argument("--sessions", default="sway weston kwin gnome", type=str.split)
    parser.add_argument("--fps", default=[5, 20], type=lambda s: [int(v) for v in s.split()])
    parser.add_argument("--seconds", default=10, type=float)
    parser.add_argument("--threads", default=1, type=int)
    parser.add_argument("--mode", default=["x11", "wayland"], type=str.split)
    parser.add_argument("--rounds", default=1, type=int)
    parser.add_argument("--keep", action="store_true")
    global ARGS
    ARGS = args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("wayland_cpu.py: run it as root: the sessions run as nobody")
    args.program, args.sky = os.path.abspath(args.program), os.path.abspath(args.sky)
    work = tempfile.mkdtemp(prefix="skyturn-bench.")
    os.chmod(work, 0o755)
    try:
        for name in [n for _ in range(args.rounds) for n in args.sessions]:
            try:
                outputs, rows = session_rows(args, work, name, args.mode)
            except (ToolError, TimeoutError) as e:
                print(f"# {name}: not measured: {str(e).splitlines()[0]}", flush=True)
                continue
            # Right after the session: the machine's other load changes over minutes.
            xvfb = xvfb_rows(args, work, sorted(set(outputs)), name)
            for (mode, fps), (figures, why) in rows.items():
                parts = [xvfb.get((size, fps)) for size in outputs]
                reference = sum(p[1] for p in parts) if all(parts) else None
                print_row(f"{name} {mode}", fps, figures, why, reference)
    finally:
        if args.keep:
            print(f"# kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
