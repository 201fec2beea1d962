"""The built Debian package installed with the real apt, without touching the machine:
the machine's own root seen through an overlay in a mount namespace of its own, so
that everything apt, dpkg and the installed program write lands in a folder of the
test's, and the machine's /usr stays as it was (other tests may run beside it).

    root = AptRoot(case, folder)      # needs root, unshare and overlayfs; else skips;
                                      # skyturn purged, if the machine has it
    root.install(build_package(...))  # apt-get install ./skyturn_*.deb in the overlay
    root.written("/usr/bin/skyturn")  # what apt put there, as the test reads it
    root.spawn(["skyturn"], env, output, as_nobody=True)  # run in the overlay
    # the case's cleanup stops what was spawned and ends the namespace

The test's folder is the same folder inside, so files the test puts there and files
the programs write there are seen from both sides."""

import os
import shutil
import signal
import subprocess

import program
from desktop import wait_for

# Mounts the overlay and the kernel's folders, says so, and keeps the namespace
# alive until it is killed.
_HOLDER = """set -e
mount -t overlay overlay -o "lowerdir=/,upperdir=$1/upper,workdir=$1/work" "$1/merged"
for d in proc sys dev; do mount --rbind "/$d" "$1/merged/$d"; done
mount --bind "$2" "$1/merged$2"
echo mounted
exec sleep infinity
"""


def cannot_overlay():
    """Why an overlaid root cannot be made here, or None."""
    if os.geteuid() != 0:
        return "needs root"
    for tool in ("unshare", "nsenter", "chroot", "setpriv", "apt-get"):
        if not shutil.which(tool):
            return f"no {tool}"
    return None


def build_dir():
    """The build tree: SKYTURN_BUILD, or <source>/build."""
    path = os.environ.get("SKYTURN_BUILD") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "build")
    if not os.path.isfile(os.path.join(path, "CPackConfig.cmake")):
        raise RuntimeError(f"no build in {path}: build the program, or set SKYTURN_BUILD")
    return path


def package_version(source):
    """The version of the package built from the source's checkout: the program's, and
    the count of the commits it is built from."""
    done = subprocess.run(["git", "-C", source, "rev-list", "--count", "HEAD"],
                          capture_output=True, text=True)
    return f"2.06+git{done.stdout.strip()}" if done.returncode == 0 else "2.06"


def build_package(folder, env=None):
    """Builds the build tree's Debian package into folder, with these variables added
    to the environment; returns its path."""
    config = os.path.join(build_dir(), "CPackConfig.cmake")
    env = dict(os.environ, **(env or {}))
    env.pop("LD_PRELOAD", None)  # what a sanitizer build preloads is the program's only
    done = subprocess.run(["cpack", "-G", "DEB", "--config", config, "-B", folder],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240,
                          env=env)
    program.expect(done.returncode == 0, f"cpack exited {done.returncode}: {done.stdout}"
                   f"{done.stderr}")
    built = [n for n in os.listdir(folder) if n.endswith(".deb")]
    program.expect(len(built) == 1, f"cpack made {built}")
    return os.path.join(folder, built[0])


class AptRoot:
    def __init__(self, case, folder):
        """An overlaid root whose writes go under folder, which is shared. Skips case
        where it cannot be made."""
        why = cannot_overlay()
        if why:
            case.skipTest(f"cannot install the package in an overlaid root: {why}")
        self.base = os.path.join(folder, "overlay")
        self.merged = os.path.join(self.base, "merged")
        for name in ("upper", "work", "merged"):
            os.makedirs(os.path.join(self.base, name))
        self.shared = os.path.abspath(folder)
        self._spawned = []
        self._holder = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c", _HOLDER, "sh",
             self.base, self.shared],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        case.addCleanup(self.close)
        said = self._holder.stdout.readline().decode()
        if said.strip() != "mounted":
            rest = self._holder.stdout.read().decode() if self._holder.poll() is not None else ""
            case.skipTest(f"cannot make an overlaid root: {said}{rest}")
        # As on a machine that never had it, whatever version this one has installed.
        self.run(["dpkg", "--purge", "skyturn"])

    def path(self, inside):
        """A path inside the overlaid root as /proc names it to the test (the overlay
        itself is mounted in its namespace only)."""
        return self.merged + inside

    def written(self, inside):
        """Where the test reads a file written inside, as by apt."""
        return os.path.join(self.base, "upper") + inside

    def _argv(self, argv, as_nobody):
        user = (["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
                if as_nobody else [])
        return ["nsenter", "-t", str(self._holder.pid), "-m", "--", "chroot", self.merged,
                *user, *argv]

    def run(self, argv, env=None, timeout=240):
        """Runs a command as root inside; returns its output, raising when it fails."""
        done = subprocess.run(self._argv(argv, False), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout, env=env)
        program.expect(done.returncode == 0, f"{' '.join(argv)} exited {done.returncode}: "
                       f"{done.stdout}{done.stderr}")
        return done.stdout

    def install(self, package):
        """apt-get install of the package file, as a user would install it."""
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        env.pop("LD_PRELOAD", None)
        return self.run(["apt-get", "install", "-y", "-q", "--no-install-recommends", package],
                        env=env)

    def spawn(self, argv, env, output, as_nobody=False):
        """Starts a command inside with this environment, its output and errors to the
        file output; it is stopped with close()."""
        with open(output, "wb") as out:
            proc = subprocess.Popen(self._argv(argv, as_nobody), env=env,
                                    stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT)
        self._spawned.append(proc)
        return proc

    def _inside(self):
        """The processes in the overlay's namespace but its holder: what was spawned
        and what those started (a daemon's helpers and the programs it runs)."""
        namespace = os.readlink(f"/proc/{self._holder.pid}/ns/mnt")
        pids = []
        for entry in os.listdir("/proc"):
            if entry.isdigit() and int(entry) != self._holder.pid:
                try:
                    if os.readlink(f"/proc/{entry}/ns/mnt") == namespace:
                        pids.append(int(entry))
                except OSError:
                    continue  # gone, or a zombie
        return pids

    def _signal_inside(self, number):
        for pid in self._inside():
            try:
                os.kill(pid, number)
            except ProcessLookupError:
                pass  # it ended meanwhile

    def close(self):
        """Stops what was spawned and all it started, so that nothing of it is left on
        the display for the next case, then the namespace."""
        for proc in reversed(self._spawned):
            if proc.poll() is None:
                proc.terminate()
        if self._holder.poll() is None:
            self._signal_inside(signal.SIGTERM)
            try:
                wait_for(lambda: not self._inside(), 5, "the overlay's programs to end")
            except TimeoutError:
                self._signal_inside(signal.SIGKILL)
        for proc in self._spawned:
            proc.wait()
        self._spawned = []
        if self._holder.poll() is None:
            self._holder.kill()
            self._holder.wait()
        self._holder.stdout.close()  # the namespace's mounts went with its last process
