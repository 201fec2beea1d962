"""KWin's fake input (org_kde_kwin_fake_input) sent by a process of the session's own
user. KWin offers the global only to a client whose executable it can name, from
/proc/PID/exe, which it cannot read for a process of root's: the harness's own
connection gets no such global. wayland.py runs this file as nobody:

    python3 kwin_input.py SOCKET_PATH

It takes one command a line on standard input, answering "ok" (or "error: ...") on
standard output, and ends with its input:

    key CODE PRESSED        an evdev key code pressed (1) or released (0)
    button BUTTON PRESSED   an X button number (1 left, 2 middle, 3 right)
    move X Y                the pointer to this point of the layout
"""

import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from wayland_wire import FakeInput, WireClient


class SessionFakeInput:
    """The helper from the harness's side, with FakeInput's calls: run by this
    interpreter as this user (uid, gid); raises ConnectionError where KWin offers no
    fake input to it either."""

    def __init__(self, socket_path, env, user, python):
        self._helper = subprocess.Popen([python, __file__, socket_path], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, user=user[0], group=user[1], extra_groups=[])
        answer = self._helper.stdout.readline().strip()
        if answer != "ok":
            self.close()
            raise ConnectionError(answer or "the fake input helper ended")

    def _ask(self, *words):
        self._helper.stdin.write(" ".join(str(w) for w in words) + "\n")
        self._helper.stdin.flush()
        answer = self._helper.stdout.readline().strip()
        if answer != "ok":
            raise ConnectionError(f"{words[0]}: {answer or 'the fake input helper ended'}")

    def key(self, code, pressed):
        self._ask("key", code, int(pressed))

    def button(self, button, pressed):
        self._ask("button", button, int(pressed))

    def move(self, x, y):
        self._ask("move", x, y)

    def close(self):
        self._helper.stdin.close()
        self._helper.wait(5)


def main():
    try:
        fake = FakeInput(WireClient(sys.argv[1]))
    except (ConnectionError, OSError) as e:
        print(f"error: {e}", flush=True)
        return
    print("ok", flush=True)
    calls = {"key": fake.key, "button": fake.button, "move": fake.move}
    for line in sys.stdin:
        command, *numbers = line.split()
        try:
            calls[command](*(int(n) for n in numbers))
            print("ok", flush=True)
        except (KeyError, TypeError, ValueError, ConnectionError, OSError) as e:
            print(f"error: {e!r}", flush=True)


if __name__ == "__main__":
    main()
