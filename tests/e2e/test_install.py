"""Installed like a desktop program: what `cmake --install` and the Debian package put
in place, and the installed program run from a read-only place as an unprivileged user,
its files in that user's folders; a copy in a writable folder touches nothing else."""

import math
import os
import re
import shutil
import stat
import subprocess
import sys
from xml.etree import ElementTree

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from apt_root import AptRoot, build_dir, build_package, package_version
from desktop import wait_for
from fixtures import (LOG_FILE, SETTINGS_FILE, SKY_FILE, parse_settings, read_bmp24, read_log,
                      read_png)
from program import MARKER_SKY, SHUTDOWN_LINES, TICK, open_panel
from sky import SkyPosition, correlation, luminance_blocks, quad_half_size, view_units
from sky import wait_tick_period, window_client

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = "org.skyturn.skyturn"
# The icons the menus, task bars and launchers ask for.
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
ICONS = [f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png" for size in ICON_SIZES]
SCALABLE_ICON = f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"
# Under the prefix, what `cmake --install` puts there.
INSTALLED = sorted(ICONS + [SCALABLE_ICON] + [
    "bin/skyturn",
    "share/applications/" + APP_ID + ".desktop",
    "share/doc/skyturn/changelog",
    "share/doc/skyturn/copyright",
    "share/doc/skyturn/screenshots/panel.png",
    "share/doc/skyturn/screenshots/sky.jpg",
    "share/man/man1/skyturn.1",
    "share/metainfo/" + APP_ID + ".metainfo.xml",
    "share/skyturn/Sky.bmp",
    "share/skyturn/skyturn-idle.desktop",
    "share/xscreensaver/config/skyturn.xml",
])
# The package holds the same under /usr, with the manual page and changelog compressed.
PACKAGED = sorted("usr/" + name + (".gz" if name.endswith(("skyturn.1", "changelog")) else "")
                  for name in INSTALLED)
# What the run leaves in the user's home folder, and all of it private.
USER_FOLDERS = [".config", ".config/skyturn", ".local", ".local/state", ".local/state/skyturn"]
USER_FILES = [".config/skyturn/" + SETTINGS_FILE, ".local/state/skyturn/" + LOG_FILE]
XDG_VARIABLES = ("XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_STATE_HOME")
FRAMES_PER_SECOND_FIELD = 48  # the field's top in the panel


def tool_env(**variables):
    """The environment for a tool: ours, without what a sanitizer build preloads for
    the program, with these variables."""
    env = dict(os.environ, **variables)
    env.pop("LD_PRELOAD", None)
    return env


def run(argv, env=None):
    """Runs a tool; returns its standard output and error together, raising when it fails."""
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=240, env=env or tool_env())
    text = done.stdout.decode("utf-8", "replace")
    program.expect(done.returncode == 0,
                   f"{' '.join(argv)} exited {done.returncode}: {text}")
    return text


def tree(top, files_only=False):
    """Every path under top, relative to it, sorted."""
    names = []
    for folder, dirs, files in os.walk(top):
        for name in files + ([] if files_only else dirs):
            names.append(os.path.relpath(os.path.join(folder, name), top))
    return sorted(names)


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def make_read_only(top):
    for folder, dirs, files in os.walk(top):
        for name in files + dirs:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                os.chmod(path, mode(path) & ~0o222)
    os.chmod(top, mode(top) & ~0o222)


def pixel_luminance(rows, x, y):
    r, g, b, a = rows[y][x * 4:x * 4 + 4]
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) * a / 255


class Run(program.Program):
    """A program at a path of its own (not copied), run as nobody with a home folder of
    its own and the XDG variables given (the rest unset)."""

    def __init__(self, case, executable, home, xdg=None):
        super().__init__(case, {})  # a copy of its own that stays unused
        self.dir = os.path.dirname(executable)
        self.executable = executable
        self.home = home
        self.xdg = xdg or {}
        self.as_nobody = True
        self.log_path = os.path.join(self.dir, LOG_FILE)

    def start(self):
        env = {k: v for k, v in self.desk.program_env.items()
               if k not in XDG_VARIABLES + ("XDG_RUNTIME_DIR",)}
        env.update(self.xdg, HOME=self.home)
        argv = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                self.executable]
        with open(self.output, "wb") as out, open(self.errors, "wb") as errors:
            self.proc = subprocess.Popen(argv, cwd="/", env=env, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=errors)
        self.case.running.append(self)
        return self

    def log(self):
        return read_log(self.log_path)


class Installed(program.DesktopTestCase):
    package = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.build = build_dir()
        try:
            cls.package = build_package(os.path.join(cls.workdir, "packages"))
        except BaseException:
            cls._stop_desktop()
            raise

    def home_for_nobody(self):
        home = os.path.join(self.folder, "home")
        os.mkdir(home, 0o700)
        os.chown(home, *self.nobody)
        return home

    def unpacked_read_only(self):
        """The package unpacked into a scratch root, then made read-only."""
        root = os.path.join(self.folder, "root")
        run(["dpkg-deb", "-x", self.package, root])
        make_read_only(root)
        os.chmod(self.folder, 0o755)
        return root

    def start_installed(self, root, home):
        """The unpacked program run as nobody, its data folder the package's; once it
        ticks, the program and its window."""
        prog = Run(self, os.path.join(root, "usr/bin/skyturn"), home,
                   {"XDG_DATA_DIRS": os.path.join(root, "usr/share")})
        prog.log_path = os.path.join(home, ".local/state/skyturn", LOG_FILE)
        prog.start()
        window = prog.main_window()
        wait_for(lambda: prog.log_texts().count(TICK) >= 3, 10, "ticks")
        return prog, window

    def check_private_folders(self, home):
        for name in USER_FOLDERS:
            path = os.path.join(home, name)
            self.assertTrue(mode(path) == 0o700 and os.stat(path).st_uid == self.nobody[0],
                            f"{name}: mode {mode(path):o}, owner {os.stat(path).st_uid}")

    def test_install_into_destdir_puts_each_file_in_place_and_they_validate(self):
        destdir = os.path.join(self.folder, "dest")
        run(["cmake", "--install", self.build, "--prefix", "/usr/local"],
            env=tool_env(DESTDIR=destdir))
        prefix = os.path.join(destdir, "usr/local")
        self.assertEqual(tree(destdir, files_only=True),
                         ["usr/local/" + name for name in INSTALLED])
        self.assertTrue(mode(os.path.join(prefix, "bin/skyturn")) & 0o111, "not executable")

        with open(os.path.join(prefix, "share/skyturn/Sky.bmp"), "rb") as f:
            width, height, _ = read_bmp24(f.read())
        self.assertEqual((width, height), (1024, 1024))
        self.check_icons(prefix)

        entry = os.path.join(prefix, "share/applications", APP_ID + ".desktop")
        self.assertEqual(run(["desktop-file-validate", entry]), "")
        with open(entry, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertIn("Exec=skyturn", lines)
        self.assertIn("Icon=" + APP_ID, lines)
        # The idle watcher's autostart entry starts nothing from where it is installed.
        autostart = os.path.join(prefix, "share/skyturn/skyturn-idle.desktop")
        self.assertEqual(run(["desktop-file-validate", autostart]), "")
        with open(autostart, encoding="utf-8") as f:
            self.assertIn("Exec=skyturn --idle 10m", f.read().splitlines())

        metainfo = os.path.join(prefix, "share/metainfo", APP_ID + ".metainfo.xml")
        verdict = run(["appstreamcli", "validate", "--no-net", "--pedantic", "--no-color",
                       metainfo])
        self.assertIn("Validation was successful", verdict)
        self.assertNotIn(": ", verdict.replace("Validation was successful", ""),
                         f"issues found: {verdict}")
        self.check_metainfo(metainfo)
        with open(os.path.join(prefix, "share/doc/skyturn/copyright"), encoding="utf-8") as f:
            self.check_copyright(f.read())
        description = ElementTree.parse(
            os.path.join(prefix, "share/xscreensaver/config/skyturn.xml")).getroot()
        self.assertEqual(description.get("gl"), "yes", "XScreenSaver's description of a GL hack")

        page = run(["man", "--warnings", "-l", "-Tutf8", os.path.join(prefix, "share/man/man1",
                                                                     "skyturn.1")],
                   env=tool_env(MANWIDTH="80", LC_ALL="C.UTF-8"))
        page = re.sub(".\b", "", page)  # no overstriking for bold and underline
        for heading in ["NAME", "SYNOPSIS", "KEYS AND MOUSE", "OPTIONS", "FILES", "ENVIRONMENT",
                        "SIGNALS", "EXIT STATUS", "SEE ALSO"]:
            self.assertIn("\n" + heading + "\n", page)
        for word in ["-h, --help", "--version", "--window-id", "--root", "--idle",
                     "XSCREENSAVER_WINDOW", "ext_idle_notifier_v1", "~/.config/autostart",
                     "kvw206.kvw", "!log", "XDG_STATE_HOME", "2.06"]:
            self.assertIn(word, page)
        self.assertNotIn("warning", page)
        sections = dict(re.findall(r"\n([A-Z][A-Z ]+)\n(.*?)(?=\n[A-Z][A-Z ]+\n|$)", page, re.S))
        self.check_words(sections["SIGNALS"], ["SIGTERM", "SIGINT", "SIGHUP", "settings are saved",
                                               "ends by that signal", "never written"])
        statuses = re.split(r"\n {7}([0-9])  +", "\n" + sections["EXIT STATUS"])[1:]
        self.assertEqual(statuses[0::2], ["0", "1", "2"])
        causes = dict(zip(statuses[0::2], statuses[1::2]))
        self.check_words(causes["0"], ["ended normally", "signals", "usage or version"])
        self.check_words(causes["1"], ["no display", "display went away", "does not exist"])
        self.check_words(causes["2"], ["argument", "without its value"])
        self.check_words(sections["FILES"], ["already holds Sky.bmp", "root included",
                                             "$XDG_CONFIG_HOME/skyturn/kvw206.kvw"])
        self.check_words(sections["SEE ALSO"], ["xscreensaver(1)", "xss-lock(1)"])

    def check_metainfo(self, path):
        """What a software centre shows: the licence's kind, the screenshots (the
        installed pictures, published on the web), the release, the Russian texts."""
        component = ElementTree.parse(path).getroot()
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        self.assertEqual(component.findtext("project_license"), "LicenseRef-proprietary")
        pictures = [image.text.rsplit("/", 1)[1] for image in component.iter("image")]
        self.assertEqual(pictures, ["sky.jpg", "panel.png"])
        self.assertTrue(all(image.text.startswith("https://") and image.get("type") == "source"
                            for image in component.iter("image")))
        self.assertEqual([(r.get("version"), r.get("date")) for r in component.iter("release")],
                         [("2.06", "2026-12-01")])
        russian = {element.tag: element.text for element in component
                   if element.get(lang) == "ru"}
        self.assertEqual(russian, {"name": "Скайтёрн",
                                   "summary": "Звёздное небо, медленно вращающееся на весь экран"})

    def check_copyright(self, text):
        """Debian's machine-readable format, the program's own terms for every file."""
        paragraphs = [dict(re.findall(r"^([A-Za-z-]+): ?(.*(?:\n .*)*)", p, re.M))
                      for p in text.split("\n\n")]
        self.assertEqual(paragraphs[0].get("Format"),
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertIn("not free software", paragraphs[0].get("Disclaimer", ""))
        files = paragraphs[1]
        self.assertEqual(files.get("Files"), "*")
        self.assertTrue(files.get("License", "").startswith("Skyturn\n"), files)
        self.assertIn("do not sell it", " ".join(files["License"].split()))

    def check_words(self, text, words):
        """Each of the words in text, however the page broke and spaced its lines."""
        flat = " ".join(text.replace("\u2010\n", "").split())
        for word in words:
            self.assertIn(word, flat)

    def test_the_package_holds_the_installed_files_under_usr_and_lintian_finds_no_error(self):
        listing = run(["dpkg-deb", "--contents", self.package])
        files = sorted(line.split()[-1][2:] for line in listing.splitlines()
                       if not line.startswith("d"))
        self.assertEqual(files, PACKAGED)
        depends = run(["dpkg-deb", "--field", self.package, "Depends"])
        for dependency in ["libgl1-mesa-dri", "libglx-mesa0", "libqt6gui6", "libqt6widgets6",
                           "libc6"]:
            self.assertIn(dependency, depends)
        self.assertEqual(run(["dpkg-deb", "--field", self.package, "Version"]).strip(),
                         package_version(SOURCE))
        self.assertEqual(run(["dpkg-deb", "--field", self.package, "Section"]).strip(),
                         "non-free/graphics")
        text = run(["lintian", "--fail-on", "error", "-I", "--pedantic", self.package])
        self.assertNotIn("\nE: ", "\n" + text, f"lintian: {text}")
        # Built as Debian builds its packages: BIND_NOW, fortified calls, stack protector
        # (not the sanitizers' build, whose own checks take their place).
        with open(os.path.join(self.build, "CMakeCache.txt")) as f:
            sanitized = "SKYTURN_SANITIZE:BOOL=ON" in f.read().splitlines()
        if not sanitized:
            self.assertNotIn("hardening-", text, f"lintian: {text}")

    def test_a_package_of_a_later_commit_upgrades_the_one_before(self):
        # A clone of the source's history, whose commits the packages count: the
        # package is the build tree's, its version the clone's.
        clone = os.path.join(self.folder, "clone")
        run(["git", "clone", "--quiet", "--shared", "--no-checkout", SOURCE, clone])
        packages = []
        for commit in ("first", "second"):
            run(["git", "-C", clone, "-c", "user.name=Test", "-c", "user.email=test@example.org",
                 "commit", "--quiet", "--allow-empty", "-m", commit])
            folder = os.path.join(self.folder, commit)
            packages.append(build_package(folder, {"GIT_DIR": os.path.join(clone, ".git")}))
        first, second = (run(["dpkg-deb", "--field", p, "Version"]).strip() for p in packages)
        commits = int(run(["git", "-C", clone, "rev-list", "--count", "HEAD"]))
        self.assertEqual((first, second), (f"2.06+git{commits - 1}", f"2.06+git{commits}"))
        run(["dpkg", "--compare-versions", second, "gt", first])

        root = AptRoot(self, self.folder)
        root.install(packages[0])
        said = root.install(packages[1])
        self.assertIn(f"Unpacking skyturn ({second}) over ({first})", said)
        self.assertEqual(root.run(["dpkg-query", "--show", "--showformat=${Version}",
                                   "skyturn"]), second)

    def test_installed_read_only_shows_its_sky_and_keeps_settings_and_log_in_the_users_folders(
            self):
        if not self.nobody:
            self.skipTest("cannot run as nobody (needs root and setpriv)")
        desk = self.desk
        root = self.unpacked_read_only()
        home = self.home_for_nobody()
        before = tree(root)
        prog, window = self.start_installed(root, home)
        self.assertIn("текстура 1024", prog.log_texts())
        with open(os.path.join(root, "usr/share/skyturn/Sky.bmp"), "rb") as f:
            self.check_shows_upright(window, f.read())

        desk.activate(window)
        panel = open_panel(desk, window, (100, 100))
        panel.edit(FRAMES_PER_SECOND_FIELD, ["10"])
        wait_tick_period(prog, 100, "frame rate typed as 10")
        panel.click_ok()
        self.assertEqual(prog.close_with_key("q"), [], "error reports")

        self.assertEqual(tree(home), sorted(USER_FOLDERS + USER_FILES))
        self.check_private_folders(home)
        with open(os.path.join(home, USER_FILES[0]), "rb") as f:
            self.assertEqual(parse_settings(f.read())["FrPerSec"], 10)
        self.assertEqual(prog.log_texts()[-2:], SHUTDOWN_LINES)
        self.assertEqual(tree(root), before)

    def test_installed_shows_the_users_own_picture(self):
        if not self.nobody:
            self.skipTest("cannot run as nobody (needs root and setpriv)")
        root = self.unpacked_read_only()
        home = self.home_for_nobody()
        picture = os.path.join(home, ".local/share/skyturn", SKY_FILE)
        os.makedirs(os.path.dirname(picture))
        with open(picture, "wb") as f:
            f.write(MARKER_SKY)
        for path in [os.path.join(home, ".local"), os.path.join(home, ".local/share"),
                     os.path.dirname(picture), picture]:
            os.chown(path, *self.nobody)
        prog, window = self.start_installed(root, home)
        self.assertIn("текстура 512", prog.log_texts())
        client = window_client(self.desk, window)
        seen = wait_for(lambda: SkyPosition(self.desk.shot(window), (0, 0) + client[2:],
                                            (0, 0)).found or None, 5, "the marker squares")
        self.assertEqual(sorted(seen), ["green", "red"])
        self.assertEqual(prog.close_with_key("q"), [], "error reports")

    def test_a_copy_in_a_writable_folder_writes_nothing_outside_it(self):
        if not self.nobody:
            self.skipTest("cannot run as nobody (needs root and setpriv)")
        desk = self.desk
        copy = self.program({SKY_FILE: MARKER_SKY}, as_nobody=True)
        home = self.home_for_nobody()
        # Every variable names a folder the program may write: none of them is used.
        xdg = {}
        for variable in XDG_VARIABLES:
            folder = os.path.join(home, variable.lower())
            os.mkdir(folder)
            os.chown(folder, *self.nobody)
            xdg[variable] = folder
        prog = Run(self, copy.path("skyturn"), home, xdg)
        prog.start()
        window = prog.main_window()
        desk.activate(window)
        panel = open_panel(desk, window, (100, 100))
        panel.edit(FRAMES_PER_SECOND_FIELD, ["10"])
        wait_tick_period(prog, 100, "frame rate typed as 10")
        panel.click_ok()
        self.assertEqual(prog.close_with_key("q"), [], "error reports")
        self.assertEqual(tree(home), sorted(v.lower() for v in XDG_VARIABLES))
        self.assertEqual(sorted(os.listdir(copy.dir)), sorted([LOG_FILE, SETTINGS_FILE, SKY_FILE,
                                                               "skyturn"]))
        self.assertEqual(copy.settings()["FrPerSec"], 10)

    def check_icons(self, prefix):
        """Each size a disc (clear in the corner, opaque in the middle) of dark sky with
        stars that stay bright at every size, a few crisp pixels when it is small; the
        scalable one, drawn at 256, the same picture as the 256-pixel icon."""
        icons = {}
        for size, name in zip(ICON_SIZES, ICONS):
            with self.subTest(size=size), open(os.path.join(prefix, name), "rb") as f:
                width, height, _, rows = icons[size] = read_png(f.read())
                self.assertEqual((width, height), (size, size))
                self.assertEqual((rows[0][3], rows[size // 2][size // 2 * 4 + 3]), (0, 255))
                inside = size / 2 - max(1, 0.035 * size) - 1
                disc = sorted(pixel_luminance(rows, x, y) for y in range(size)
                              for x in range(size)
                              if math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) < inside)
                stars = [v for v in disc if v >= 150]
                self.assertLess(disc[len(disc) // 2], 80, "the sky is not dark")
                self.assertGreater(disc[-1], 230, "its brightest star is dim")
                if size <= 64:
                    self.assertGreaterEqual(len(stars), max(3, size // 8),
                                            f"bright star pixels: {len(stars)}")
        if not shutil.which("rsvg-convert"):
            self.skipTest("no rsvg-convert (scripts/install-deps.sh installs it)")
        drawn = os.path.join(self.folder, "scalable.png")
        run(["rsvg-convert", "-w", "256", "-h", "256", "-o", drawn,
             os.path.join(prefix, SCALABLE_ICON)])
        with open(drawn, "rb") as f:
            _, _, _, scalable = read_png(f.read())
        _, _, _, rows = icons[256]
        self.assertEqual((scalable[0][3], scalable[128][128 * 4 + 3]), (0, 255))

        def inner_blocks(sample):
            # 16-pixel blocks clear of the rim: the Milky Way and the stars.
            blocks = luminance_blocks(sample, 256, 256, block=16, step=1)
            return [v for i, v in enumerate(blocks)
                    if math.hypot((i % 16 + 0.5) * 16 - 128, (i // 16 + 0.5) * 16 - 128) < 100]

        picture = inner_blocks(lambda x, y: pixel_luminance(rows, x, y))
        fit = correlation(inner_blocks(lambda x, y: pixel_luminance(scalable, x, y)), picture)
        mirrored = correlation(
            inner_blocks(lambda x, y: pixel_luminance(scalable, 255 - x, y)), picture)
        self.assertTrue(fit > 0.7 and fit > mirrored + 0.2,
                        f"the scalable icon is another picture (fit {fit:.2f}, mirrored "
                        f"{mirrored:.2f})")

    def check_shows_upright(self, window, picture):
        """The window's own drawing against the picture mapped upright across the centre."""
        shot = self.desk.shot(window)
        width, height, rows = read_bmp24(picture)
        half = quad_half_size(0, 0, (shot.width, shot.height))

        def expected(x, y):
            ux, uy = view_units(x, y, (0, 0, shot.width, shot.height))
            return rows[int((half - uy) / (2 * half) * height)][
                int((ux + half) / (2 * half) * width) * 3 + 1]

        drawn = luminance_blocks(lambda x, y: shot.green[y * shot.width + x], shot.width,
                                 shot.height)
        fit = correlation(drawn, luminance_blocks(expected, shot.width, shot.height))
        self.assertTrue(fit > 0.9, f"the window does not show the sky (fit {fit:.2f})")


if __name__ == "__main__":
    program.main()
