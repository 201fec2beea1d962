"""The D-Bus side of the headless Wayland sessions (wayland.py starts it): screenshots
from KWin and GNOME Shell, and GNOME's remote-desktop input. It runs as the session's
user on the session's bus, under Debian's own Python (python3-dbus), and takes one
command a line on standard input, answering "ok" (or "error: ...") on standard output:

    kwin-shot PATH CURSOR       the whole workspace as a PPM file (CURSOR: 0 or 1)
    gnome-shot PATH CURSOR      every monitor as a PNG file
    gnome-key KEYSYM PRESSED    an X keysym pressed (1) or released (0)
    gnome-button BUTTON PRESSED an evdev button code
    gnome-move DX DY            the pointer moved by so many pixels
    gnome-monitors CONNECTOR... only these monitors on, side by side in this order

The remote-desktop session starts with the first input command and lasts as long as
this process.
"""

import os
import sys
import threading

import dbus

_bus = dbus.SessionBus()
_remote = None


def _read_all(fd, into):
    with os.fdopen(fd, "rb") as f:
        into.append(f.read())


def kwin_shot(path, cursor):
    read_end, write_end = os.pipe()
    chunks = []
    reader = threading.Thread(target=_read_all, args=(read_end, chunks))
    reader.start()
    shots = dbus.Interface(_bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                           "org.kde.KWin.ScreenShot2")
    try:
        reply = shots.CaptureWorkspace({"include-cursor": dbus.Boolean(cursor == "1"),
                                        "native-resolution": dbus.Boolean(True)},
                                       dbus.types.UnixFd(write_end))
    finally:
        os.close(write_end)
    reader.join()
    width, height, stride = int(reply["width"]), int(reply["height"]), int(reply["stride"])
    data = chunks[0]
    rows = [data[y * stride:y * stride + width * 4] for y in range(height)]
    bgra = b"".join(rows)
    rgb = bytearray(width * height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = bgra[2::4], bgra[1::4], bgra[0::4]
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)


def gnome_shot(path, cursor):
    # The shell takes screenshots only for the screenshot tool's own bus name.
    _bus.request_name("org.gnome.Screenshot")
    shell = dbus.Interface(_bus.get_object("org.gnome.Shell.Screenshot",
                                           "/org/gnome/Shell/Screenshot"),
                           "org.gnome.Shell.Screenshot")
    success, _ = shell.Screenshot(cursor == "1", False, path)
    if not success:
        raise RuntimeError("the shell took no screenshot")


def _session():
    global _remote
    if _remote is None:
        desktop = dbus.Interface(_bus.get_object("org.gnome.Mutter.RemoteDesktop",
                                                 "/org/gnome/Mutter/RemoteDesktop"),
                                 "org.gnome.Mutter.RemoteDesktop")
        path = desktop.CreateSession()
        _remote = dbus.Interface(_bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                                 "org.gnome.Mutter.RemoteDesktop.Session")
        _remote.Start()
    return _remote


def gnome_key(keysym, pressed):
    _session().NotifyKeyboardKeysym(dbus.UInt32(int(keysym)), pressed == "1")


def gnome_button(button, pressed):
    _session().NotifyPointerButton(dbus.Int32(int(button)), pressed == "1")


def gnome_move(dx, dy):
    _session().NotifyPointerMotionRelative(float(dx), float(dy))


def gnome_monitors(*connectors):
    config = dbus.Interface(_bus.get_object("org.gnome.Mutter.DisplayConfig",
                                            "/org/gnome/Mutter/DisplayConfig"),
                            "org.gnome.Mutter.DisplayConfig")
    serial, monitors, _, _ = config.GetCurrentState()
    modes = {}
    for (connector, _, _, _), monitor_modes, _ in monitors:
        modes[str(connector)] = next(
            (m for m in monitor_modes if m[6].get("is-current")), monitor_modes[0])
    logical, left = [], 0
    for index, connector in enumerate(connectors):
        mode = modes[connector]
        logical.append(dbus.Struct((dbus.Int32(left), dbus.Int32(0), dbus.Double(1.0),
                                    dbus.UInt32(0), dbus.Boolean(index == 0),
                                    [dbus.Struct((connector, mode[0], dbus.Dictionary(
                                        {}, signature="sv")))]), signature=None))
        left += int(mode[1])
    config.ApplyMonitorsConfig(serial, dbus.UInt32(1), logical,
                               dbus.Dictionary({}, signature="sv"))


COMMANDS = {"kwin-shot": kwin_shot, "gnome-shot": gnome_shot, "gnome-key": gnome_key,
            "gnome-button": gnome_button, "gnome-move": gnome_move,
            "gnome-monitors": gnome_monitors}


def main():
    for line in sys.stdin:
        name, *args = line.split()
        try:
            COMMANDS[name](*args)
            print("ok", flush=True)
        except Exception as e:  # the caller shows it; the next command may still work
            print(f"error: {e}".replace("\n", " "), flush=True)


if __name__ == "__main__":
    main()
