"""What the tests ask of a KWin of their own, on the session bus that
DBUS_SESSION_BUS_ADDRESS names:

    kwin_session.py ready                     waits until KWin answers
    kwin_session.py screenshot OUTPUT FILE    OUTPUT (Virtual-0, say) as a PNG
    kwin_session.py script SOURCE             runs a KWin script to its end

Screenshots come through org.kde.KWin.ScreenShot2, in the output's own
pixels (KWin asks no permission with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1).
Status 0 once done; else 1, with why on stderr.
"""
import os
import struct
import sys
import tempfile
import time
import zlib

import dbus

KWIN = "org.kde.KWin"

# QImage's formats: 32-bit words 0xAARRGGBB, little-endian bytes B G R A ...
WORDS = {4, 5, 6}  # RGB32, ARGB32, ARGB32_Premultiplied
# ... or bytes R G B A.
BYTES = {16, 17, 18}  # RGBX8888, RGBA8888, RGBA8888_Premultiplied


def ready(bus):
    # KWin takes its name once the workspace is there, and offers the
    # screenshots a little later, from its plugin.
    until = time.monotonic() + 10
    while time.monotonic() < until:
        try:
            shooter = bus.get_object(KWIN, "/org/kde/KWin/ScreenShot2")
            shooter.Get("org.kde.KWin.ScreenShot2", "Version", dbus_interface="org.freedesktop.DBus.Properties")
            return 0
        except dbus.DBusException:
            time.sleep(0.05)
    print("KWin did not answer", file=sys.stderr)
    return 1


def capture(bus, output):
    shooter = dbus.Interface(bus.get_object(KWIN, "/org/kde/KWin/ScreenShot2"), "org.kde.KWin.ScreenShot2")
    read, write = os.pipe()
    try:
        # The pixels come down the pipe once the call has answered; the
        # message holds its own copy of the write end, so this one goes.
        results = shooter.CaptureScreen(output, {"native-resolution": True}, dbus.types.UnixFd(write))
    finally:
        os.close(write)
    with os.fdopen(read, "rb") as pipe:
        return results, pipe.read()


def png(width, height, rgb_rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8 bits, RGB
    raw = b"".join(b"\0" + row for row in rgb_rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b"")


def screenshot(bus, output, path):
    results, data = capture(bus, output)
    if results.get("type", "raw") != "raw":
        print(f"a picture of type {results.get('type')}", file=sys.stderr)
        return 1
    width, height, stride, kind = (int(results[key]) for key in ("width", "height", "stride", "format"))
    if kind not in WORDS | BYTES or len(data) < stride * height:
        print(f"format {kind}, {len(data)} bytes for {width}x{height} at stride {stride}", file=sys.stderr)
        return 1
    red, blue = (2, 0) if kind in WORDS else (0, 2)
    rows = []
    for y in range(height):
        row = data[y * stride : y * stride + 4 * width]
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[red::4], row[1::4], row[blue::4]
        rows.append(bytes(rgb))
    # Whole or not at all, for a reader that looks while it is written.
    written = path + ".part"
    with open(written, "wb") as out:
        out.write(png(width, height, rows))
    os.replace(written, path)
    return 0


def script(bus, source):
    scripting = dbus.Interface(bus.get_object(KWIN, "/Scripting"), "org.kde.kwin.Scripting")
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as file:
        file.write(source)
    name = f"tarnwave-test-{os.getpid()}"
    try:
        # loadScript is overloaded (path; path and name): name the one.
        scripting.loadScript(file.name, name, signature="ss")
        # Runs what is loaded and not yet running: a script without
        # handlers has done all it does when this answers.
        scripting.start()
        scripting.unloadScript(name)
    finally:
        os.unlink(file.name)
    return 0


def main():
    args = sys.argv[1:]
    bus = dbus.SessionBus()
    if args == ["ready"]:
        return ready(bus)
    if len(args) == 3 and args[0] == "screenshot":
        return screenshot(bus, args[1], args[2])
    if len(args) == 2 and args[0] == "script":
        return script(bus, args[1])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
