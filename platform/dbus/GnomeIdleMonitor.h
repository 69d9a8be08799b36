// GNOME's idle monitor (org.gnome.Mutter.IdleMonitor on the session bus,
// gnome-shell's): when the user has been idle for a given time, and when
// they are active again, followed beside a display with no call waited for
// once it is open.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Outcome.h"

struct DBusMessage;

namespace dbus {

class BusLink;

class GnomeIdleMonitor {
public:
    // Connects and sets a watch for `idle_after` of no input, waiting up to
    // a second for each of its two calls; a failure, in words, when there
    // is no session bus or no monitor answers on it.
    static Outcome<std::unique_ptr<GnomeIdleMonitor>> Open(std::chrono::milliseconds idle_after);
    // Takes its watches away again (the monitor would on our leaving too).
    ~GnomeIdleMonitor();
    GnomeIdleMonitor(const GnomeIdleMonitor&) = delete;
    GnomeIdleMonitor& operator=(const GnomeIdleMonitor&) = delete;

    // The socket to poll; fd -1 once the bus has gone.
    pollfd Descriptor() const;
    // How long a poll may wait before Dispatch is due (-1: until the socket
    // is ready).
    int WaitMs() const;
    // Reads and handles what has come; never waits.
    void Dispatch();

    // Idle for idle_after, until the user is active again.
    bool Idle() const { return idle_; }
    // The monitor went from the bus (gnome-shell ended): no longer idle,
    // and followed again if it comes back.
    bool Lost() const { return !owner_present_; }
    // Called from Dispatch whenever Idle changes.
    void OnChange(std::function<void()> call) { on_change_ = std::move(call); }

    // How long the user has been idle, waiting up to a second: for a
    // start-up line, never for a frame.
    std::optional<std::chrono::milliseconds> IdleTime();
    // Whether something holds GNOME's session awake (a video's or a
    // presentation's inhibitor, kept by gnome-session), which the idle
    // monitor does not heed: asked before the screensaver shows. Blocks up
    // to a second; false where no session manager answers.
    bool IdleInhibited();

private:
    explicit GnomeIdleMonitor(std::chrono::milliseconds idle_after);
    void OnSignal(DBusMessage* signal);
    void AddIdleWatch();
    void AwaitActivity();
    void SetIdle(bool idle);

    std::unique_ptr<BusLink> bus_;
    std::chrono::milliseconds idle_after_;
    std::uint32_t idle_watch_ = 0, active_watch_ = 0; // 0: none
    bool awaiting_active_ = false;
    bool idle_ = false;
    bool owner_present_ = true;
    std::function<void()> on_change_;
};

} // namespace dbus
