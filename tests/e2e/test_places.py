"""Where the settings and the log go when the program's folder is not simply its own:
read-only, one root may write that holds neither file, user folders others may write, a
path past the system's limit."""

import errno
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import program
from desktop import wait_for
from fixtures import LOG_FILE, SETTINGS_FILE, SKY_FILE, read_log, settings_bytes
from program import MARKER_SKY, SHUTDOWN_LINES


def tree_of(top):
    """Every entry under a folder, with its owner, mode and (for a file) bytes."""
    entries = {}
    for folder, dirs, files in os.walk(top):
        for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
            st = os.lstat(name)
            data = None
            if os.path.isfile(name) and not os.path.islink(name):
                with open(name, "rb") as f:
                    data = f.read()
            entries[name] = (st.st_uid, st.st_mode, data)
    return entries


class Places(program.DesktopTestCase):
    # A user's own read-only settings file, to lock the settings: it was opened for
    # writing, so "File access denied" at every start and no sky. Root, whom the
    # system lets write any file, rewrote it.
    def test_a_read_only_settings_file_is_read_and_never_written(self):
        saved = settings_bytes(FullScr=0, Border=1, WinLeft=100, WinTop=50, WinWidth=640,
                               WinHeight=480)
        for as_nobody in (False, True):
            with self.subTest(user="nobody" if as_nobody else os.geteuid()):
                prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: saved},
                                    as_nobody=as_nobody)
                os.chmod(prog.path(SETTINGS_FILE), 0o444)
                prog.start()
                window = prog.main_window()
                wait_for(lambda: self.desk.geometry(window)[:4] == (100, 50, 640, 480), 5,
                         "the window at the file's bounds")
                self.assertEqual(prog.reports(), [], "an error report at start")
                self.assertEqual(prog.close_with_key("q"), [], "an error report at the end")
                self.assertEqual(prog.read(SETTINGS_FILE), saved, "the file was written")
                self.assertEqual(os.stat(prog.path(SETTINGS_FILE)).st_mode & 0o777, 0o444)

    # In a read-only folder the log could not be made beside the settings file:
    # "File access denied", then "I/O error 105", and no sky.
    def test_a_read_only_folder_keeps_the_settings_beside_and_the_log_in_the_state_folder(self):
        prog = self.program({SKY_FILE: MARKER_SKY,
                             SETTINGS_FILE: settings_bytes(Dfi=77, Border=1)},
                            as_nobody=True, user_folders=True)
        os.chmod(prog.dir, 0o555)
        before = sorted(os.listdir(prog.dir))
        prog.start()
        prog.main_window()
        log = prog.user_path("XDG_STATE_HOME", LOG_FILE)
        wait_for(lambda: os.path.exists(log) and read_log(log)[3:] and
                 program.TICK in [line.text for line in read_log(log)], 10, "ticks in the log")
        self.assertEqual(prog.reports(), [], "an error report at start")
        self.assertEqual(prog.close_with_key("q"), [], "an error report at the end")
        self.assertEqual(sorted(os.listdir(prog.dir)), before)
        self.assertEqual((prog.settings()["Dfi"], prog.settings()["Border"]), (77, 0),
                         "the settings were not saved beside the program")
        self.assertEqual([line.text for line in read_log(log)][-2:], SHUTDOWN_LINES)

    # Root may write /usr/bin: run by root the installed program took it for a copy's
    # folder and left its files there.
    def test_root_in_a_writable_folder_with_neither_file_writes_nothing_there(self):
        prog = self.program({})
        shared = os.path.join(prog.xdg_folders()["XDG_DATA_DIRS"], "skyturn")
        os.makedirs(shared)
        with open(os.path.join(shared, SKY_FILE), "wb") as f:
            f.write(MARKER_SKY)
        prog.start()
        prog.main_window()
        log = prog.user_path("XDG_STATE_HOME", LOG_FILE)
        wait_for(lambda: os.path.exists(log) and
                 "текстура 512" in [line.text for line in read_log(log)], 10, "the sky loaded")
        self.assertEqual(prog.close_with_key("q"), [], "error reports")
        self.assertEqual(os.listdir(prog.dir), [prog.name])
        with open(prog.user_path("XDG_CONFIG_HOME", SETTINGS_FILE), "rb") as f:
            self.assertEqual(len(f.read()), 48)

    # Another user's links planted in the user's folders, which others may write,
    # took the settings and the log to the user's private files.
    def test_user_folders_others_may_write_are_reported_and_not_used(self):
        prog = self.program({}, as_nobody=True, user_folders=True)
        nobody = self.nobody
        picture = prog.user_path("XDG_DATA_HOME", SKY_FILE)
        victims = {}
        for variable, name in (("XDG_CONFIG_HOME", SETTINGS_FILE), ("XDG_STATE_HOME", LOG_FILE)):
            folder = os.path.dirname(prog.user_path(variable, name))
            os.makedirs(folder)
            victim = os.path.join(prog.home, "private-" + name)
            with open(victim, "wb") as f:
                f.write(b"the user's own")
            os.symlink(victim, os.path.join(folder, name))
            os.lchown(os.path.join(folder, name), 1, 1)  # another user's
            victims[folder] = victim
        os.makedirs(os.path.dirname(picture))
        with open(picture, "wb") as f:
            f.write(MARKER_SKY)
        for folder, dirs, files in os.walk(prog.home):
            for entry in [folder] + [os.path.join(folder, n) for n in files]:
                if not os.path.islink(entry):
                    os.chown(entry, *nobody)
        for folder in victims:
            os.chmod(folder, 0o777)
        prog.start()
        pictures, window = prog.collect_reports(
            lambda: (prog.main_windows() or [None])[0])
        self.assertEqual(len(pictures), 2, "one report for each folder")
        self.assertEqual(len(set(pictures)), 2, "the two reports look the same")
        self.assertEqual(prog.close_with_key("q"), [], "error reports at the end")
        for folder, victim in victims.items():
            with open(victim, "rb") as f:
                self.assertEqual(f.read(), b"the user's own", f"{victim} was written")
        self.assertEqual(
            [line for line in prog.error_text().splitlines() if line.startswith("skyturn:")],
            [f"skyturn: Others may write this folder; it is not used: {folder}."
             for folder in victims])
        self.assertEqual(os.listdir(prog.dir), [prog.name])

    def run_with(self, prog, argv_prefix, env):
        """Starts the copy under argv_prefix (a user to run as, a mount namespace) with
        the desktop's environment and env (a variable given as None taken out)."""
        env = {k: v for k, v in {**self.desk.program_env, **env}.items() if v is not None}
        with open(prog.output, "wb") as out, open(prog.errors, "wb") as errors:
            prog.proc = subprocess.Popen([*argv_prefix, prog.path(prog.name)], cwd=prog.dir,
                                         env=env, stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=errors)
        self.running.append(prog)

    def user_folder(self, name):
        """A fresh folder of the scratch user's (nobody's)."""
        path = os.path.join(self.folder, name)
        os.mkdir(path, 0o755)
        os.chown(path, *self.nobody)
        return path

    # A home that is not there, or not the user's to write: the log and the settings
    # could not be made, two reports, and no sky. A read-only folder holding a
    # settings file the user may write keeps the settings beside it, and no log.
    def test_an_installed_copy_with_no_home_to_keep_files_in_shows_the_sky(self):
        if not self.nobody:
            self.skipTest("cannot run as nobody (needs root and setpriv)")
        denied = os.strerror(errno.EACCES)
        for home, settings in (("/nonexistent", None), ("/", None), ("/nonexistent", 77)):
            with self.subTest(home=home, settings=settings):
                files = {SKY_FILE: MARKER_SKY}
                if settings:
                    files[SETTINGS_FILE] = settings_bytes(Dfi=settings)
                prog = self.program(files)  # root's folder: installed
                os.chmod(prog.dir, 0o755)
                if settings:
                    os.chown(prog.path(SETTINGS_FILE), *self.nobody)
                before = sorted(os.listdir(prog.dir))
                self.run_with(prog, ["setpriv", "--reuid=nobody", "--regid=nogroup",
                                     "--clear-groups", "--"],
                              {"HOME": home, "XDG_CONFIG_HOME": None, "XDG_STATE_HOME": None,
                               "XDG_DATA_HOME": None, "XDG_RUNTIME_DIR": None})
                window = prog.main_window()
                wait_for(lambda: program.opacity(self.desk, window) > 0, 10, "the sky to fade in")
                self.assertEqual(prog.reports(), [], "error reports at start")
                self.assertEqual(prog.close_with_key("q"), [], "error reports at the end")
                self.assertEqual(sorted(os.listdir(prog.dir)), before)
                base = home.rstrip("/")
                lines = [f"skyturn: {base}/.local/state/skyturn cannot be made ({denied}): "
                         "the run keeps no log"]
                if settings:
                    self.assertEqual(prog.settings()["Dfi"], settings)
                else:
                    lines.insert(0, f"skyturn: {base}/.config/skyturn cannot be made ({denied}): "
                                 "the run keeps no settings")
                self.assertEqual([line for line in prog.error_text().splitlines()
                                  if line.startswith("skyturn:")], lines)

    # Run by root (sudo), a copy of another user's and that user's home got root's
    # files, and ~/.config and ~/.local themselves: root's, 0700, that user's later
    # runs locked out of them.
    def test_root_writes_nothing_in_another_users_folder(self):
        if not self.nobody:
            self.skipTest("cannot make a scratch user's folders (needs root)")
        for keeps_home in (False, True):
            with self.subTest(run="sudo -E" if keeps_home else "sudo"):
                prog = self.program({SKY_FILE: MARKER_SKY, SETTINGS_FILE: settings_bytes(Dfi=77)})
                user_home = self.user_folder(f"user-home-{keeps_home}")
                os.makedirs(os.path.join(user_home, ".config"))  # the user's, with a file
                with open(os.path.join(user_home, ".config", "other.conf"), "wb") as f:
                    f.write(b"another program's")
                for folder, _, files in os.walk(prog.dir):
                    for entry in [folder] + [os.path.join(folder, n) for n in files]:
                        os.chown(entry, *self.nobody)
                for folder, _, files in os.walk(user_home):
                    for entry in [folder] + [os.path.join(folder, n) for n in files]:
                        os.chown(entry, *self.nobody)
                # Root's own home, in a scratch folder: its own for sudo, in the place
                # of /root (in a mount namespace of its own) for sudo -E.
                root_home = os.path.join(self.folder, f"root-home-{keeps_home}")
                os.mkdir(root_home, 0o700)
                prefix = []
                if keeps_home:
                    if subprocess.run(["unshare", "--mount", "true"],
                                      capture_output=True).returncode != 0:
                        self.skipTest("no mount namespace to give root a scratch home in")
                    prefix = ["unshare", "--mount", "--", "sh", "-c",
                              'mount --bind "$0" "$1" && shift && exec "$@"', root_home,
                              os.path.expanduser("~root")]
                env = {"HOME": user_home if keeps_home else root_home, "XDG_CONFIG_HOME": None,
                       "XDG_STATE_HOME": None, "XDG_DATA_HOME": None}
                before = {path: tree_of(path) for path in (prog.dir, user_home)}
                self.run_with(prog, prefix, env)
                prog.main_window()
                self.assertEqual(prog.reports(), [], "error reports at start")
                self.assertEqual(prog.close_with_key("q"), [], "error reports at the end")
                for path, tree in before.items():
                    self.assertEqual(tree_of(path), tree, f"{path} changed")
                config = os.path.join(root_home, ".config", "skyturn")
                state = os.path.join(root_home, ".local", "state", "skyturn")
                with open(os.path.join(config, SETTINGS_FILE), "rb") as f:
                    self.assertEqual(len(f.read()), 48, "root's settings were not kept")
                self.assertTrue(os.path.exists(os.path.join(state, LOG_FILE)))
                shown = os.path.expanduser("~root") if keeps_home else root_home
                self.assertEqual(prog.error_text().splitlines(),
                                 [f"skyturn: {prog.dir}/ is another user's: root writes nothing "
                                  f"there, and keeps its settings in {shown}/.config/skyturn/ "
                                  f"and its log in {shown}/.local/state/skyturn/"])

    # /proc/self/exe cannot give a path of 4096 bytes or more: the files went to the
    # current folder and messages named no program.
    def test_a_program_path_past_the_system_limit_finds_its_folder(self):
        prog = self.program({})
        steps = ["d" * 200] * 21
        fd = parent = os.open(prog.dir, os.O_RDONLY | os.O_DIRECTORY)
        for step in steps:
            os.mkdir(step, dir_fd=fd)
            if parent != fd:
                os.close(parent)
            parent, fd = fd, os.open(step, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        self.addCleanup(os.close, fd)
        self.addCleanup(os.close, parent)
        for name, data in ((prog.name, prog.read(prog.name)), (SKY_FILE, b"no picture")):
            out = os.open(name, os.O_WRONLY | os.O_CREAT, 0o755, dir_fd=fd)
            os.write(out, data)
            os.close(out)
        self.assertGreater(len(prog.dir) + 201 * len(steps), 4096)
        env = {**self.desk.program_env, **prog.xdg_folders()}
        # Started from the folder above its own, reached by its descriptor: no path
        # of it may be used.
        with open(prog.output, "wb") as out, open(prog.errors, "wb") as errors:
            prog.proc = subprocess.Popen([steps[-1] + "/" + prog.name], env=env,
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=errors,
                                         preexec_fn=lambda: os.fchdir(parent))
        self.running.append(prog)
        # The picture beside the program is the one read, and reported by its name.
        box = wait_for(prog.reports, 10, "the report of the picture")[0]
        prog.read_report(box)
        self.assertEqual(prog.close_with_key("q"), [])
        left = set(os.listdir(fd))
        self.assertTrue({SETTINGS_FILE, LOG_FILE} <= left, f"files beside the program: {left}")
        self.assertEqual(set(os.listdir(parent)), {steps[-1]})
        self.assertTrue(prog.error_text().startswith(f"skyturn: {steps[-1]}/Sky.bmp: "),
                        prog.error_text())


if __name__ == "__main__":
    program.main()
