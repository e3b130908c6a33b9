#!/usr/bin/python3
# Screenshots and keys on a headless mutter, as GNOME's own screen sharing
# and remote desktop get them: one RemoteDesktop session of mutter's D-Bus
# API with a ScreenCast session linked to it, which records the monitor into
# a PipeWire stream. mutter closes both when this process leaves the bus, so
# it stays for the whole run and takes commands, one a line, from stdin:
#
#   shot FILE        the monitor's picture now, as PNG (gst-launch-1.0)
#   keydown KEYSYM   a key pressed (X keysym, decimal or 0x hex)
#   keyup KEYSYM     and released
#
# It prints "ready" once the stream is there, then "ok" or "error: ..."
# after each command. Run with the session bus of mutter's run in
# DBUS_SESSION_BUS_ADDRESS and its PipeWire in XDG_RUNTIME_DIR.
import subprocess
import sys
import threading

from gi.repository import Gio, GLib

RD = "org.gnome.Mutter.RemoteDesktop"
SC = "org.gnome.Mutter.ScreenCast"


def call(bus, name, path, iface, method, args=None, reply="()"):
    return bus.call_sync(name, path, iface, method, args, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 10000, None).unpack()


def main():
    connector = sys.argv[1] if len(sys.argv) > 1 else "Meta-0"
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    (rd_path,) = call(bus, RD, "/org/gnome/Mutter/RemoteDesktop", RD, "CreateSession", None, "(o)")
    session_id = call(bus, RD, rd_path, "org.freedesktop.DBus.Properties", "Get",
                      GLib.Variant("(ss)", (RD + ".Session", "SessionId")), "(v)")[0]
    (sc_path,) = call(bus, SC, "/org/gnome/Mutter/ScreenCast", SC, "CreateSession",
                      GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", session_id)},)),
                      "(o)")
    (stream_path,) = call(bus, SC, sc_path, SC + ".Session", "RecordMonitor",
                          GLib.Variant("(sa{sv})", (connector, {"cursor-mode": GLib.Variant("u", 0)})), "(o)")
    node = {}

    def on_stream(_conn, _sender, _path, _iface, _signal, params):
        node["id"] = params.unpack()[0]
        loop.quit()


    bus.signal_subscribe(SC, SC + ".Stream", "PipeWireStreamAdded", stream_path, None,
                         Gio.DBusSignalFlags.NONE, on_stream)
    call(bus, RD, rd_path, RD + ".Session", "Start")
    timeout = GLib.timeout_add_seconds(20, loop.quit)
    loop.run()
    GLib.source_remove(timeout)
    if "id" not in node:
        print("error: no PipeWire stream from mutter", flush=True)
        return 1
    print("ready", flush=True)

    # Commands are read on a thread of their own; the main loop keeps the
    # bus connection served.
    def serve():
        for line in sys.stdin:
            words = line.split()
            try:
                if words[0] == "shot":
                    subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", f"path={node['id']}", "num-buffers=1",
                                    "always-copy=true", "!", "videoconvert", "!", "pngenc", "!", "filesink",
                                    f"location={words[1]}"], check=True, timeout=20,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                elif words[0] in ("keydown", "keyup"):
                    call(bus, RD, rd_path, RD + ".Session", "NotifyKeyboardKeysym",
                         GLib.Variant("(ub)", (int(words[1], 0), words[0] == "keydown")))
                else:
                    raise ValueError(f"unknown command {words[0]}")
                print("ok", flush=True)
            except Exception as e:  # the run goes on; the caller sees why
                print(f"error: {e}", flush=True)
        GLib.idle_add(loop.quit)

    threading.Thread(target=serve, daemon=True).start()
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
