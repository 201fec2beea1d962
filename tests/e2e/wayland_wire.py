"""A Wayland client that speaks the wire protocol itself, for the input the end-to-end
suite sends through a compositor: a virtual pointer (zwlr_virtual_pointer_v1, sway),
a virtual keyboard with a keymap that stays (zwp_virtual_keyboard_v1, sway) and
KWin's fake input (org_kde_kwin_fake_input). Python has no Wayland binding in
Debian, and these requests carry only numbers and strings, so a few lines of
struct packing do.

    client = WireClient(socket_path)
    pointer = client.bind("zwlr_virtual_pointer_manager_v1", 1)
    ...
    client.close()
"""

import array
import os
import socket
import tempfile
import struct
import time

_DISPLAY = 1  # wl_display is object 1


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def fixed(value):
    """A wl_fixed_t (24.8) argument."""
    return struct.pack("<i", round(value * 256))


def uint(value):
    return struct.pack("<I", value)


class WireClient:
    """One connection; objects are numbered as they are made, globals bound by name."""

    def __init__(self, path, timeout=5):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(path)
        self.next_id = 2
        self.globals = {}  # interface -> (name, version)
        self.registry = self.new_object()
        self.send(_DISPLAY, 1, uint(self.registry))  # wl_display.get_registry
        self.roundtrip()

    def new_object(self):
        object_id = self.next_id
        self.next_id += 1
        return object_id

    def send(self, object_id, opcode, *args, fd=None):
        """A request; fd: a descriptor that goes with it (its argument takes no bytes)."""
        body = b"".join(args)
        message = struct.pack("<II", object_id, (8 + len(body)) << 16 | opcode) + body
        if fd is None:
            self.sock.sendall(message)
        else:
            self.sock.sendmsg([message], [(socket.SOL_SOCKET, socket.SCM_RIGHTS,
                                           array.array("i", [fd]))])

    def bind(self, interface, version):
        """Binds a global; returns its object, or None when the compositor has none."""
        if interface not in self.globals:
            return None
        name, offered = self.globals[interface]
        object_id = self.new_object()
        self.send(self.registry, 0, uint(name), _string(interface), uint(min(version, offered)),
                  uint(object_id))
        return object_id

    def roundtrip(self):
        """Sends wl_display.sync and reads events until its callback is done; raises on a
        protocol error."""
        callback = self.new_object()
        self.send(_DISPLAY, 0, uint(callback))
        buffer = b""
        while True:
            while len(buffer) < 8 or len(buffer) < (struct.unpack_from("<I", buffer, 4)[0] >> 16):
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise ConnectionError("the compositor closed the connection")
                buffer += chunk
            object_id, word = struct.unpack_from("<II", buffer)
            size, opcode = word >> 16, word & 0xFFFF
            body, buffer = buffer[8:size], buffer[size:]
            if object_id == _DISPLAY and opcode == 0:  # wl_display.error
                _, code = struct.unpack_from("<II", body)
                raise ConnectionError(f"Wayland protocol error {code}: {body[12:-1]!r}")
            if object_id == self.registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack_from("<I", body, 8 + length + (-length % 4))[0]
                self.globals[interface] = (name, version)
            if object_id == callback and opcode == 0:  # wl_callback.done
                return

    def close(self):
        self.sock.close()


def now_ms():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


BTN_LEFT = 0x110
BUTTONS = {1: BTN_LEFT, 2: BTN_LEFT + 2, 3: BTN_LEFT + 1}  # X button -> evdev


class VirtualPointer:
    """A pointer of its own on a wlroots compositor, moved to absolute layout points."""

    def __init__(self, client, extent):
        self.client = client
        self.extent = extent  # (width, height) of the layout
        manager = client.bind("zwlr_virtual_pointer_manager_v1", 1)
        seat = client.bind("wl_seat", 1)
        if manager is None:
            raise ConnectionError("the compositor offers no zwlr_virtual_pointer_manager_v1")
        self.pointer = client.new_object()
        client.send(manager, 0, uint(seat), uint(self.pointer))
        client.roundtrip()

    def move(self, x, y):
        width, height = self.extent
        self.client.send(self.pointer, 1, uint(now_ms()), uint(x), uint(y), uint(width),
                         uint(height))
        self.client.send(self.pointer, 4)  # frame
        self.client.roundtrip()

    def button(self, button, pressed):
        self.client.send(self.pointer, 2, uint(now_ms()), uint(BUTTONS[button]),
                         uint(1 if pressed else 0))
        self.client.send(self.pointer, 4)
        self.client.roundtrip()


class FakeInput:
    """KWin's fake input: absolute pointer motion, buttons and keys by evdev code."""

    def __init__(self, client):
        self.client = client
        self.input = client.bind("org_kde_kwin_fake_input", 4)
        if self.input is None:
            raise ConnectionError("the compositor offers no org_kde_kwin_fake_input")
        client.send(self.input, 0, _string("skyturn tests"), _string("end-to-end input"))
        client.roundtrip()

    def move(self, x, y):
        self.client.send(self.input, 9, fixed(x), fixed(y))
        self.client.roundtrip()

    def button(self, button, pressed):
        self.client.send(self.input, 2, uint(BUTTONS[button]), uint(1 if pressed else 0))
        self.client.roundtrip()

    def key(self, code, pressed):
        self.client.send(self.input, 10, uint(code), uint(1 if pressed else 0))
        self.client.roundtrip()


class VirtualKeyboard:
    """A keyboard of its own on a wlroots compositor, with one keymap for all its keys
    (wtype sends a new keymap each time, which an X client may not take in before the
    key that follows it), keys by evdev code. The compositor does not work out the
    modifiers from the keys: each modifier key says its own."""

    # Evdev codes of the modifier keys and their bits in the keymap's modifier mask
    # (Shift, Control, Mod1 are the X core modifiers 0, 2 and 3).
    MODIFIERS = {42: 1, 54: 1, 29: 4, 97: 4, 56: 8}

    def __init__(self, client, keymap):
        self.client = client
        manager = client.bind("zwp_virtual_keyboard_manager_v1", 1)
        seat = client.bind("wl_seat", 1)
        if manager is None:
            raise ConnectionError("the compositor offers no zwp_virtual_keyboard_manager_v1")
        self.keyboard = client.new_object()
        self.depressed = 0  # the modifier mask
        client.send(manager, 0, uint(seat), uint(self.keyboard))
        data = keymap.encode() + b"\0"
        with tempfile.TemporaryFile() as f:
            f.write(data)
            f.flush()
            client.send(self.keyboard, 0, uint(1), uint(len(data)), fd=f.fileno())  # xkb_v1
            client.roundtrip()

    def key(self, code, pressed):
        self.client.send(self.keyboard, 1, uint(now_ms()), uint(code), uint(1 if pressed else 0))
        bit = self.MODIFIERS.get(code, 0)
        if bit:
            self.depressed = self.depressed | bit if pressed else self.depressed & ~bit
            # depressed, latched, locked, group
            self.client.send(self.keyboard, 2, uint(self.depressed), uint(0), uint(0), uint(0))
        self.client.roundtrip()
