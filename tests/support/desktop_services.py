"""Stand-ins for what a desktop says of its session, each on a bus of a
test's own: logind and UPower on the "system" bus (DBUS_SYSTEM_BUS_ADDRESS),
the desktop screensaver, GNOME's idle monitor and gnome-session's
SessionManager (as far as IsInhibited) on the session bus
(DBUS_SESSION_BUS_ADDRESS). Each writes "ready", then a line for each call it
answers, and takes the test's word on stdin, a line at a time:

    desktop_services.py logind [--locked] [--no-auto]
        lock | unlock             the Lock and Unlock signals
        hint 0|1                  LockedHint, its new value in PropertiesChanged
        invalidate 0|1            LockedHint, only said to have changed
    desktop_services.py upower [--on-battery]
        battery 0|1               OnBattery, in PropertiesChanged
    desktop_services.py screensaver freedesktop|gnome [--active]
        active 0|1                ActiveChanged
    desktop_services.py session-manager [--inhibited]
        inhibit 0|1               whether IsInhibited says idleness is held off
    desktop_services.py idle-monitor [--activity-before-watch]
        idle MS                   idle for MS: the idle watches of MS or less fire
        active                    input: the user-active watches fire, and go

--no-auto is a logind older than the "auto" session; --activity-before-watch
has input come just before each user-active watch is set, unseen by it.
"""
import sys
import time

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PROPERTIES = "org.freedesktop.DBus.Properties"
LOGIND = "org.freedesktop.login1"
SESSION = "org.freedesktop.login1.Session"
SESSION_ID = "c7"
SESSION_PATH = "/org/freedesktop/login1/session/c7"


def say(line):
    print(line, flush=True)


class Properties(dbus.service.Object):
    """One interface's boolean properties, their changes signalled."""

    def __init__(self, bus, path, interface, values):
        super().__init__(bus, path)
        self.interface = interface
        self.values = values

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        say(f"Get {interface} {name}")
        if interface != self.interface or name not in self.values:
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.Boolean(self.values[name], variant_level=1)

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        say(f"GetAll {interface}")
        return {name: dbus.Boolean(value) for name, value in self.values.items()}

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def change(self, name, value, invalidate=False):
        self.values[name] = value
        if invalidate:
            self.PropertiesChanged(self.interface, dbus.Dictionary({}, signature="sv"), [name])
        else:
            self.PropertiesChanged(self.interface, {name: dbus.Boolean(value)}, dbus.Array([], signature="s"))


class Session(Properties):
    def __init__(self, bus, locked):
        super().__init__(bus, SESSION_PATH, SESSION, {"LockedHint": locked})

    @dbus.service.signal(SESSION, signature="")
    def Lock(self):
        pass

    @dbus.service.signal(SESSION, signature="")
    def Unlock(self):
        pass


class Manager(dbus.service.Object):
    def __init__(self, bus, auto):
        super().__init__(bus, "/org/freedesktop/login1")
        self.auto = auto

    @dbus.service.method(LOGIND + ".Manager", in_signature="s", out_signature="o")
    def GetSession(self, session_id):
        say(f"GetSession {session_id}")
        if session_id == SESSION_ID or (self.auto and session_id == "auto"):
            return dbus.ObjectPath(SESSION_PATH)
        raise dbus.exceptions.DBusException(f"No session '{session_id}' known", name=LOGIND + ".NoSuchSession")

    @dbus.service.method(LOGIND + ".Manager", in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        say(f"GetSessionByPID {pid}")
        return dbus.ObjectPath(SESSION_PATH)


def screensaver_class(interface):
    """The desktop screensaver under either of its names, each its own
    interface's too."""

    class ScreenSaver(dbus.service.Object):
        def __init__(self, bus, path, active):
            super().__init__(bus, path)
            self.active = active

        @dbus.service.method(interface, in_signature="", out_signature="b")
        def GetActive(self):
            say("GetActive")
            return self.active

        @dbus.service.signal(interface, signature="b")
        def ActiveChanged(self, active):
            pass

    return ScreenSaver


SESSION_MANAGER = "org.gnome.SessionManager"


class SessionManager(dbus.service.Object):
    def __init__(self, bus, inhibited):
        super().__init__(bus, "/org/gnome/SessionManager")
        self.inhibited = inhibited

    @dbus.service.method(SESSION_MANAGER, in_signature="u", out_signature="b")
    def IsInhibited(self, flags):
        say(f"IsInhibited {flags}")
        # 8: idleness; the stand-in holds that off alone.
        return bool(self.inhibited and flags & 8)


IDLE = "org.gnome.Mutter.IdleMonitor"
IDLE_PATH = "/org/gnome/Mutter/IdleMonitor/Core"


class IdleMonitor(dbus.service.Object):
    def __init__(self, bus, activity_before_watch):
        super().__init__(bus, IDLE_PATH)
        self.bus = bus
        self.last_input = time.monotonic()
        self.next_id = 0
        self.idle = {}  # id: [interval ms, owner, fired this stretch]
        self.active = {}  # id: owner
        self.activity_before_watch = activity_before_watch

    def idletime(self):
        return int((time.monotonic() - self.last_input) * 1000)

    @dbus.service.method(IDLE, in_signature="t", out_signature="u", sender_keyword="sender")
    def AddIdleWatch(self, interval, sender=None):
        self.next_id += 1
        self.idle[self.next_id] = [int(interval), sender, False]
        say(f"AddIdleWatch {interval} -> {self.next_id}")
        return self.next_id

    @dbus.service.method(IDLE, in_signature="", out_signature="u", sender_keyword="sender")
    def AddUserActiveWatch(self, sender=None):
        if self.activity_before_watch:
            self.input()
        self.next_id += 1
        self.active[self.next_id] = sender
        say(f"AddUserActiveWatch -> {self.next_id}")
        return self.next_id

    @dbus.service.method(IDLE, in_signature="u", out_signature="")
    def RemoveWatch(self, watch):
        say(f"RemoveWatch {watch}")
        self.idle.pop(watch, None)
        self.active.pop(watch, None)

    @dbus.service.method(IDLE, in_signature="", out_signature="t")
    def GetIdletime(self):
        say("GetIdletime")
        return dbus.UInt64(self.idletime())

    def fire(self, watch, owner):
        # As mutter does: to the watch's owner alone.
        signal = dbus.lowlevel.SignalMessage(IDLE_PATH, IDLE, "WatchFired")
        signal.append(dbus.UInt32(watch))
        signal.set_destination(owner)
        self.bus.send_message(signal)

    def idle_for(self, ms):
        self.last_input = time.monotonic() - ms / 1000
        for watch, entry in self.idle.items():
            if entry[0] <= ms and not entry[2]:
                entry[2] = True
                self.fire(watch, entry[1])

    def input(self):
        self.last_input = time.monotonic()
        for entry in self.idle.values():
            entry[2] = False

    def user_active(self):
        self.input()
        fired, self.active = self.active, {}
        for watch, owner in fired.items():
            self.fire(watch, owner)


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    DBusGMainLoop(set_as_default=True)
    kind = args[0]
    if kind in ("logind", "upower"):
        bus = dbus.SystemBus()
    else:
        bus = dbus.SessionBus()
    keep = []
    commands = {}
    if kind == "logind":
        keep.append(dbus.service.BusName(LOGIND, bus, do_not_queue=True))
        session = Session(bus, "--locked" in args)
        keep += [session, Manager(bus, "--no-auto" not in args)]
        commands = {
            "lock": lambda: session.Lock(),
            "unlock": lambda: session.Unlock(),
            "hint": lambda value: session.change("LockedHint", value == "1"),
            "invalidate": lambda value: session.change("LockedHint", value == "1", invalidate=True),
        }
    elif kind == "upower":
        keep.append(dbus.service.BusName("org.freedesktop.UPower", bus, do_not_queue=True))
        power = Properties(bus, "/org/freedesktop/UPower", "org.freedesktop.UPower",
                           {"OnBattery": "--on-battery" in args})
        keep.append(power)
        commands = {"battery": lambda value: power.change("OnBattery", value == "1")}
    elif kind == "screensaver":
        interface, path = {
            "freedesktop": ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"),
            "gnome": ("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"),
        }[args[1]]
        keep.append(dbus.service.BusName(interface, bus, do_not_queue=True))
        saver = screensaver_class(interface)(bus, path, "--active" in args)
        keep.append(saver)

        def active(value):
            saver.active = value == "1"
            saver.ActiveChanged(saver.active)

        commands = {"active": active}
    elif kind == "session-manager":
        keep.append(dbus.service.BusName(SESSION_MANAGER, bus, do_not_queue=True))
        manager = SessionManager(bus, "--inhibited" in args)
        keep.append(manager)

        def inhibit(value):
            manager.inhibited = value == "1"

        commands = {"inhibit": inhibit}
    elif kind == "idle-monitor":
        keep.append(dbus.service.BusName(IDLE, bus, do_not_queue=True))
        monitor = IdleMonitor(bus, "--activity-before-watch" in args)
        keep.append(monitor)
        commands = {"idle": lambda ms: monitor.idle_for(int(ms)), "active": monitor.user_active}
    else:
        sys.exit(f"no stand-in for {kind}")

    loop = GLib.MainLoop()

    def heard(source, condition):
        line = source.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if words:
            commands[words[0]](*words[1:])
            say(f"did {line.strip()}")
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, heard)
    say("ready")
    loop.run()
    del keep


if __name__ == "__main__":
    sys.exit(main())
