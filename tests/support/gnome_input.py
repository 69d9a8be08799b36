"""Input to a running gnome-shell as a person's, through mutter's remote
desktop interface on the session bus (DBUS_SESSION_BUS_ADDRESS): writes
"ready" once its session has started, then moves the pointer a little for
each "move" line on stdin, writing "did move".
"""
import sys

import dbus

MUTTER = "org.gnome.Mutter.RemoteDesktop"


def main():
    bus = dbus.SessionBus()
    desktop = bus.get_object(MUTTER, "/org/gnome/Mutter/RemoteDesktop")
    path = desktop.CreateSession(dbus_interface=MUTTER)
    session = dbus.Interface(bus.get_object(MUTTER, path), MUTTER + ".Session")
    session.Start()
    print("ready", flush=True)
    for line in sys.stdin:
        if line.strip() == "move":
            session.NotifyPointerMotionRelative(3.0, 3.0)
            print("did move", flush=True)
    session.Stop()


if __name__ == "__main__":
    sys.exit(main())
