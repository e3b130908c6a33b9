#!/usr/bin/python3
# A screenshot of kwin's screen through its ScreenShot2 D-Bus API (kwin
# started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1, as no desktop file
# grants this helper the interface): the raw picture kwin writes to a pipe,
# saved as PNG through ImageMagick's convert.
#
#   kwin_shot.py FILE
#
# Run with the session bus of kwin's run in DBUS_SESSION_BUS_ADDRESS.
import os
import subprocess
import sys
import threading

from gi.repository import Gio, GLib

# QImage's formats kwin sends, and their bytes in memory on a little-endian
# machine, as ImageMagick names them.
LAYOUTS = {4: "bgra", 5: "bgra", 6: "bgra"}


def main():
    out = sys.argv[1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    handle = fds.append(write_end)
    os.close(write_end)
    data = bytearray()

    def drain():
        with os.fdopen(read_end, "rb") as f:
            data.extend(f.read())

    reader = threading.Thread(target=drain)
    reader.start()
    options = {"include-cursor": GLib.Variant("b", False), "native-resolution": GLib.Variant("b", True)}
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureActiveScreen",
        GLib.Variant("(a{sv}h)", (options, handle)), GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000,
        fds, None)
    del fds  # closes this process's copy of the write end, so the read ends
    reader.join(10)
    results = reply.unpack()[0]
    width, height, stride, fmt = (results[k] for k in ("width", "height", "stride", "format"))
    layout = LAYOUTS.get(fmt)
    if layout is None or results.get("type", "raw") != "raw":
        sys.exit(f"kwin_shot: unexpected picture {results}")
    rows = b"".join(bytes(data[y * stride:y * stride + width * 4]) for y in range(height))
    if len(rows) != width * height * 4:
        sys.exit(f"kwin_shot: {len(data)} bytes for {width}x{height}, stride {stride}")
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", f"{layout}:-", "-alpha", "off", out],
                   input=rows, check=True)


if __name__ == "__main__":
    main()
