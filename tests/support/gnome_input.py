"""Input to a running gnome-shell as a person's, through mutter's remote
desktop interface on the session bus (DBUS_SESSION_BUS_ADDRESS): writes
"ready" once its session has started, then takes a line at a time on stdin,
answering "did LINE" once mutter has it:

    move              the pointer moved a little (3, 3)
    move DX DY        the pointer moved by DX, DY (desktop units)
    click             the left button pressed and let go
    key CODE          a key (its evdev code: 57 space, 1 Esc) pressed and let go
"""
import sys

import dbus

MUTTER = "org.gnome.Mutter.RemoteDesktop"
BTN_LEFT = 0x110


def main():
    bus = dbus.SessionBus()
    desktop = bus.get_object(MUTTER, "/org/gnome/Mutter/RemoteDesktop")
    path = desktop.CreateSession(dbus_interface=MUTTER)
    session = dbus.Interface(bus.get_object(MUTTER, path), MUTTER + ".Session")
    session.Start()
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words == ["move"]:
            session.NotifyPointerMotionRelative(3.0, 3.0)
        elif len(words) == 3 and words[0] == "move":
            session.NotifyPointerMotionRelative(float(words[1]), float(words[2]))
        elif words == ["click"]:
            for pressed in (True, False):
                session.NotifyPointerButton(dbus.Int32(BTN_LEFT), dbus.Boolean(pressed))
        elif len(words) == 2 and words[0] == "key":
            for pressed in (True, False):
                session.NotifyKeyboardKeycode(dbus.UInt32(int(words[1])), dbus.Boolean(pressed))
        else:
            print(f"unknown {line.strip()}", flush=True)
            continue
        print(f"did {line.strip()}", flush=True)
    session.Stop()


if __name__ == "__main__":
    sys.exit(main())
