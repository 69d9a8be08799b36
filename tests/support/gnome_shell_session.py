"""What the tests ask of a gnome-shell of their own, on the session bus that
DBUS_SESSION_BUS_ADDRESS names:

    gnome_shell_session.py ready SCALE       the overview closed, every monitor at SCALE
    gnome_shell_session.py scale SCALE...    every monitor at SCALE, or each at its own
    gnome_shell_session.py overview on|off   opens or closes the overview
    gnome_shell_session.py screenshot FILE   the whole stage as a PNG, written by the shell

The shell answers org.gnome.Shell.Screenshot only to the few callers it
knows, by their bus names: this one takes org.gnome.Screenshot's.
Status 0 once done; else 1, with why on stderr.
"""
import sys
import time

import dbus

SHELL = "org.gnome.Shell"
DISPLAY_CONFIG = "org.gnome.Mutter.DisplayConfig"
TEMPORARY = dbus.UInt32(1)  # ApplyMonitorsConfig's method: kept until changed, not saved
LOGICAL_LAYOUT = 1  # layout-mode: monitors placed in desktop units, not pixels


def until(limit, holds):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if holds():
            return True
        time.sleep(0.05)
    return holds()


def overview(bus, shown):
    properties = dbus.Interface(bus.get_object(SHELL, "/org/gnome/Shell"), "org.freedesktop.DBus.Properties")
    properties.Set(SHELL, "OverviewActive", dbus.Boolean(shown))
    if until(5, lambda: bool(properties.Get(SHELL, "OverviewActive")) == shown):
        return 0
    print(f"the overview is {'closed' if shown else 'open'} still", file=sys.stderr)
    return 1


def scale(bus, scales):
    """Each monitor at its scale, in their order; the last for the rest."""
    config = dbus.Interface(bus.get_object(DISPLAY_CONFIG, "/org/gnome/Mutter/DisplayConfig"), DISPLAY_CONFIG)
    serial, monitors, logical_monitors, properties = config.GetCurrentState()
    connectors = [connector for (connector, _vendor, _product, _serial), _modes, _ in monitors]
    scale_of = {connector: scales[min(i, len(scales) - 1)] for i, connector in enumerate(connectors)}

    def taken(logical_monitors):
        return all(
            abs(float(logical[2]) - scale_of[str(monitor[0])]) < 1e-6
            for logical in logical_monitors
            for monitor in logical[5]
        )

    if taken(logical_monitors):
        return 0
    logical_layout = int(properties.get("layout-mode", LOGICAL_LAYOUT)) == LOGICAL_LAYOUT
    placed, x = [], 0
    for (connector, _vendor, _product, _serial), modes, _ in monitors:
        wanted = scale_of[connector]
        mode = next(mode for mode in modes if mode[6].get("is-current", False))
        mode_id, width = mode[0], int(mode[1])
        if not any(abs(float(offered) - wanted) < 1e-6 for offered in mode[5]):
            print(f"{connector} at {mode_id} offers scales {[float(s) for s in mode[5]]}", file=sys.stderr)
            return 1
        placed.append(
            dbus.Struct(
                (
                    dbus.Int32(x),
                    dbus.Int32(0),
                    dbus.Double(wanted),
                    dbus.UInt32(0),
                    dbus.Boolean(not placed),
                    [dbus.Struct((connector, mode_id, dbus.Dictionary({}, signature="sv")))],
                ),
                signature="iiduba(ssa{sv})",
            )
        )
        x += round(width / wanted) if logical_layout else width
    config.ApplyMonitorsConfig(serial, TEMPORARY, placed, dbus.Dictionary({}, signature="sv"))
    if until(5, lambda: taken(config.GetCurrentState()[2])):
        return 0
    print(f"the monitors did not take scales {scales}", file=sys.stderr)
    return 1


def screenshot(bus, path):
    bus.request_name("org.gnome.Screenshot", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    shooter = dbus.Interface(bus.get_object(SHELL + ".Screenshot", "/org/gnome/Shell/Screenshot"), SHELL + ".Screenshot")
    done, _ = shooter.Screenshot(False, False, path)  # no pointer, no flash
    return 0 if done else 1


def main():
    args = sys.argv[1:]
    bus = dbus.SessionBus()
    if len(args) == 2 and args[0] == "ready":
        return overview(bus, False) or scale(bus, [float(args[1])])
    if len(args) >= 2 and args[0] == "scale":
        return scale(bus, [float(each) for each in args[1:]])
    if len(args) == 2 and args[0] == "overview" and args[1] in ("on", "off"):
        return overview(bus, args[1] == "on")
    if len(args) == 2 and args[0] == "screenshot":
        return screenshot(bus, args[1])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
