"""Files the suite puts beside the program, and reading back what it leaves there."""

import re
import struct
import zlib

SETTINGS_FILE = "kvw206.kvw"
LOG_FILE = "!log"
SKY_FILE = "Sky.bmp"

# u8 FrPerSec @0, i32 Dfi @4, u8 FullScr @8, u8 Border @9, i32 WinLeft, WinTop, WinWidth,
# WinHeight @12..27, f64 X0 @32, f64 Y0 @40; the gaps are reserved bytes, which the
# program carries through unchanged.
_SETTINGS = struct.Struct("<B3siBB2siiii4sdd")
assert _SETTINGS.size == 48
_ALL_FIELDS = ("FrPerSec", "Reserved1", "Dfi", "FullScr", "Border", "Reserved2", "WinLeft",
               "WinTop", "WinWidth", "WinHeight", "Reserved3", "X0", "Y0")
_NO_RESERVED = dict(Reserved1=bytes(3), Reserved2=bytes(2), Reserved3=bytes(4))
SETTINGS_FIELDS = tuple(f for f in _ALL_FIELDS if f not in _NO_RESERVED)
# The bounds the window was designed with, which a run that never applied its
# settings keeps.
DESIGNED_BOUNDS = dict(WinLeft=386, WinTop=269, WinWidth=600, WinHeight=400)
DEFAULT_SETTINGS = dict(FrPerSec=5, Dfi=5, FullScr=1, Border=0, **DESIGNED_BOUNDS, X0=0.0, Y0=0.0)


def settings_bytes(**fields):
    """The 48 bytes of a record: the defaults with the fields given in their place;
    Reserved1, Reserved2 and Reserved3 give the gaps' bytes (zeros by default)."""
    values = {**DEFAULT_SETTINGS, **_NO_RESERVED, **fields}
    return _SETTINGS.pack(*(values[f] for f in _ALL_FIELDS))


def parse_settings(data, reserved=False):
    """The record's fields, and with reserved=True the gaps' bytes too."""
    values = dict(zip(_ALL_FIELDS, _SETTINGS.unpack(data)))
    return values if reserved else {f: values[f] for f in SETTINGS_FIELDS}


def replace_settings(record, **fields):
    """The record's 48 bytes with the fields given in their place, the gaps kept."""
    return settings_bytes(**{**parse_settings(record, reserved=True), **fields})


def bmp_bytes(width, height, colour_of_row, declared_size=None):
    """A 24-bit uncompressed BMP; colour_of_row(y) gives the row's bytes as R, G, B triples.
    declared_size, (width, height), is what the header says instead, for a file that
    does not hold the pixels it declares."""
    row_size = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        rgb = colour_of_row(y)
        bgr = bytearray(rgb)
        bgr[0::3], bgr[2::3] = rgb[2::3], rgb[0::3]
        rows.append(bytes(bgr) + b"\0" * (row_size - width * 3))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, *(declared_size or (width, height)), 1, 24, 0,
                       len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def marker_sky(size=512, squares=(), background=(0, 0, 0)):
    """A plain picture with solid squares: each (centre x, centre y, side, (r, g, b))."""
    base = bytes(background) * size

    def row(y):
        line = bytearray(base)
        for cx, cy, side, colour in squares:
            if cy - side // 2 <= y < cy + side // 2:
                x0, x1 = max(0, cx - side // 2), min(size, cx + side // 2)
                line[x0 * 3:x1 * 3] = bytes(colour) * (x1 - x0)
        return bytes(line)

    return bmp_bytes(size, size, row)


def read_bmp24(data):
    """(width, height, rows top-down as RGB bytes) of a 24-bit uncompressed BMP."""
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        raise ValueError(f"{bits}-bit BMP")
    row_size = (width * 3 + 3) // 4 * 4
    rows = []
    for i in range(abs(height)):
        start = offset + i * row_size
        bgr = data[start:start + width * 3]
        rgb = bytearray(bgr)
        rgb[0::3], rgb[2::3] = bgr[2::3], bgr[0::3]
        rows.append(bytes(rgb))
    if height > 0:
        rows.reverse()
    return width, abs(height), rows


def png_bytes(width=8, height=8):
    """A small valid PNG: the wrong kind of picture under a .bmp name."""

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + bytes([40, 40, 120]) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def read_png(data):
    """Width, height, colour type and rows of 8-bit RGBA pixels (red, green, blue,
    alpha) of a PNG file; raises ValueError for anything else."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    width, height = struct.unpack_from(">II", data, 16)
    colour_type = data[25]
    if data[24] != 8 or colour_type != 6:
        raise ValueError(f"not 8-bit RGBA: {data[24:26]}")
    chunks, at = b"", 8
    while at < len(data):
        size, = struct.unpack_from(">I", data, at)
        if data[at + 4:at + 8] == b"IDAT":
            chunks += data[at + 8:at + 8 + size]
        at += 12 + size
    raw = zlib.decompress(chunks)
    stride, rows, above = width * 4, [], bytearray(width * 4)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b, c = above[i], above[i - 4] if i >= 4 else 0
            p = a + b - c
            predictor = [0, a, b, (a + b) // 2,
                         a if abs(p - a) <= min(abs(p - b), abs(p - c)) else
                         b if abs(p - b) <= abs(p - c) else c][kind]
            row[i] = (row[i] + predictor) & 0xFF
        rows.append(bytes(row))
        above = row
    return width, height, colour_type, rows


_LINE = re.compile(rb"^(\d{1,2}):(\d{1,2}):(\d{1,2}):(\d{1,3}) : (.*)$", re.S)


class LogLine:
    def __init__(self, ms_of_day, raw):
        self.ms = ms_of_day
        self.raw = raw
        self.text = raw.decode("cp1251")

    def __repr__(self):
        return f"LogLine({self.ms}, {self.text!r})"


def read_log(path):
    """The log's whole lines; a line without the time stamp's shape raises.

    While the program runs, the log reaches the disk 128 bytes at a time, so an
    unfinished last line is left out."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")[:-1]
    parsed = []
    for raw in lines:
        m = _LINE.match(raw)
        if not m:
            raise ValueError(f"malformed log line {raw!r}")
        fields = m.groups()[:4]
        if any(f.startswith(b"0") and len(f) > 1 for f in fields):
            raise ValueError(f"leading zero in the time stamp of {raw!r}")
        h, mi, s, ms = (int(f) for f in fields)
        if h > 23 or mi > 59 or s > 59:
            raise ValueError(f"bad time stamp in {raw!r}")
        parsed.append(LogLine(((h * 60 + mi) * 60 + s) * 1000 + ms, m.group(5)))
    return parsed
