"""Setting up: the commands of the Makefile on a fresh machine (make alone builds), as
far as the packages they would install (the real Makefile and install script, with
apt-get, dpkg-query and cmake replaced by stand-ins that record what they were asked and
report nothing installed); configuring a fresh tree finds every package CMake looks for; and `make
run` where there is no display: one line says where the sky shows, and Ctrl+C ends it
and the private X server."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fixtures import LOG_FILE, SKY_FILE, read_log
from program import TICK

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INSTALL_SCRIPT = os.path.join(SOURCE, "scripts", "install-deps.sh")

# Stand-ins: nothing is installed, and what apt-get and cmake are asked is recorded.
FAKES = {
    "dpkg-query": "exit 1\n",
    "apt-get": 'echo "$*" >>"$RECORD/apt-get"\n',
    "sudo": 'exec "$@"\n',
    "cmake": 'echo "$*" >>"$RECORD/cmake"\n',
    "cpack": 'echo "$*" >>"$RECORD/cpack"\n',
    "clang-format": 'echo "$*" >>"$RECORD/clang-format"\n',
    "localedef": 'echo "$*" >>"$RECORD/localedef"\n',
    "locale": "echo C.utf8\n",
}
# What only the tests, the fuzzers or the layout check use.
NOT_FOR_RUNNING = ["xscreensaver", "lintian", "clang", "clang-format", "imagemagick", "openbox",
                   "xcompmgr", "xdotool", "wmctrl", "appstream", "desktop-file-utils"]
FOR_RUNNING = ["cmake", "g++", "qt6-base-dev", "libgl-dev", "libxkbcommon-dev",
               "libgl1-mesa-dri", "libglx-mesa0", "fonts-dejavu-core", "xvfb", "xauth",
               "libwayland-dev", "qt6-base-private-dev", "qt6-wayland"]


def listed(*groups):
    done = subprocess.run([INSTALL_SCRIPT, "--list", *groups], capture_output=True, text=True,
                          check=True)
    return done.stdout.split()


class FreshMachine(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="setup-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.record = os.path.join(self.folder, "record")
        fakes = os.path.join(self.folder, "bin")
        os.mkdir(self.record)
        os.mkdir(fakes)
        for name, body in FAKES.items():
            path = os.path.join(fakes, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(path, 0o755)
        self.build = os.path.join(self.folder, "build")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        self.env.update(PATH=fakes + ":" + os.environ["PATH"], RECORD=self.record)

    def make(self, *args, env=None, **popen):
        argv = ["make", "--no-print-directory", "-C", SOURCE, "BUILD=" + self.build, *args]
        if popen:
            return subprocess.Popen(argv, env=env or self.env, **popen)
        return subprocess.run(argv, env=env or self.env, capture_output=True, text=True,
                              timeout=120)

    def recorded(self, tool):
        path = os.path.join(self.record, tool)
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return f.read().splitlines()

    def installed(self):
        """The packages apt-get was asked to install, in every call."""
        names = []
        for line in self.recorded("apt-get"):
            words = line.split()
            if "install" in words:
                names += [w for w in words[words.index("install") + 1:] if not w.startswith("-")]
        return names

    def test_each_command_installs_what_it_needs(self):
        os.mkdir(self.build)
        with open(os.path.join(self.build, "skyturn"), "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(os.path.join(self.build, "skyturn"), 0o755)
        cases = [
            # (the make command, what apt-get installs)
            ("run", listed("build", "run")),
            ("deb", listed("build", "run", "package")),
            ("format", ["clang-format"]),
            ("check-format", []),
        ]
        for target, expected in cases:
            with self.subTest(target):
                for name in os.listdir(self.record):
                    os.remove(os.path.join(self.record, name))
                shutil.rmtree(self.build + "/.configured", True)
                done = self.make(target, env=dict(self.env, DISPLAY=":none"))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(sorted(set(self.installed())), sorted(expected))

        running = listed("build", "run")
        for name in NOT_FOR_RUNNING:
            self.assertNotIn(name, running)
        for name in FOR_RUNNING:
            self.assertIn(name, running)
        everything = listed("all")
        for group in ["build", "run", "test", "package", "fuzz", "format"]:
            self.assertEqual([n for n in listed(group) if n not in everything], [], group)
        self.assertIn("ru_RU.UTF-8", everything)

    def test_plain_make_builds_and_says_where_the_program_is(self):
        os.mkdir(self.build)
        done = self.make()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(set(self.installed())), sorted(listed("build", "run")))
        built = [line for line in self.recorded("cmake") if line.startswith("--build ")]
        self.assertEqual([line.split()[1] for line in built], [self.build])
        self.assertIn("The program is " + os.path.join(self.build, "skyturn"),
                      done.stdout.splitlines())

    def test_configuring_finds_everything_it_looks_for(self):
        # Qt's own CMake package looks for more than the program links (XKB for its
        # private Gui module); what it does not find it reports as "Could NOT find".
        done = subprocess.run(["cmake", "-S", SOURCE, "-B", self.build,
                               "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        output = done.stdout + done.stderr
        self.assertEqual([line for line in output.splitlines() if "Could NOT find" in line], [])

    def test_make_run_without_a_display_says_where_the_sky_shows_and_ctrl_c_ends_it(self):
        if not shutil.which("xvfb-run"):
            self.skipTest("no xvfb-run (scripts/install-deps.sh installs it)")
        os.mkdir(self.build)
        shutil.copy2(program.built_program(), os.path.join(self.build, "skyturn"))
        shutil.copy2(program._built("SKYTURN_SKY", "Sky.bmp"), os.path.join(self.build, SKY_FILE))
        output = os.path.join(self.folder, "output")
        with open(output, "wb") as out:
            make = self.make("run", stdin=subprocess.DEVNULL, stdout=out,
                             stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(lambda: make.poll() is None and os.killpg(make.pid, signal.SIGKILL))
        log = os.path.join(self.build, LOG_FILE)

        def ticks():
            return os.path.exists(log) and [line.text for line in read_log(log)].count(TICK)

        wait_for(lambda: ticks() >= 3, 20, "the sky's first frames")
        with open(output) as f:
            lines = f.read().splitlines()
        self.assertIn("No display: the sky shows on a private X server (Xvfb, 1280x1024, "
                      "nothing visible); Ctrl+C ends it.", lines)
        # Ctrl+C: SIGINT to the terminal's foreground group, make and all it started.
        os.killpg(make.pid, signal.SIGINT)
        make.wait(10)

        def group_ended():
            return subprocess.run(["pgrep", "-g", str(make.pid)], stdout=subprocess.DEVNULL
                                  ).returncode == 1

        # The X server ends on the same SIGINT, so the program may find its display gone
        # before it reads the signal: either way it ends, and so does everything else.
        wait_for(group_ended, 10, "every process make started to end after Ctrl+C")

if __name__ == "__main__":
    program.main()
