// Holding off the desktop's screensaver while a window shows full screen,
// as the desktop's own players do: org.freedesktop.ScreenSaver's Inhibit on
// the session bus, undone when the hold goes (or the program does, which
// the desktop sees as the bus connection's end).
#pragma once

#include <cstdint>
#include <memory>

struct DBusConnection;

namespace dbus {

class ScreenSaverInhibit {
public:
    // Asks the desktop to keep the screensaver off, for `application`, for
    // `reason`; without a session bus or a screensaver service on it, no
    // hold, quietly: there is nothing to hold off.
    ScreenSaverInhibit(const char* application, const char* reason);
    ~ScreenSaverInhibit();
    ScreenSaverInhibit(const ScreenSaverInhibit&) = delete;
    ScreenSaverInhibit& operator=(const ScreenSaverInhibit&) = delete;

    bool Held() const { return cookie_ != 0; }

private:
    DBusConnection* bus_ = nullptr;
    std::uint32_t cookie_ = 0;
};

} // namespace dbus
