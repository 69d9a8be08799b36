"""A stand-in for the desktop's screensaver on a session bus of a test's own:
it owns org.freedesktop.ScreenSaver and writes each Inhibit and UnInhibit it
is asked for on a line of its own, then answers as a desktop would.

    screensaver_service.py      (DBUS_SESSION_BUS_ADDRESS names the bus)
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.ScreenSaver"


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.cookies = 0

    @dbus.service.method(NAME, in_signature="ss", out_signature="u")
    def Inhibit(self, application, reason):
        self.cookies += 1
        print(f"Inhibit {application}|{reason} -> {self.cookies}", flush=True)
        return self.cookies

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        print(f"UnInhibit {cookie}", flush=True)

    @dbus.service.method(NAME, in_signature="", out_signature="")
    def SimulateUserActivity(self):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    keep = dbus.service.BusName(NAME, bus, do_not_queue=True)
    saver = ScreenSaver(bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del keep, saver


if __name__ == "__main__":
    sys.exit(main())
