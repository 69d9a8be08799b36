// When the session has gone idle for a time, as the compositor tells it:
// ext_idle_notify_v1 (KWin), else KDE's own idle protocol (sway, KWin),
// both of which respect whatever holds the desktop awake (a video's or a
// presentation's idle inhibitor), as the desktop's own blanking does; or
// else GNOME's idle monitor on the session bus.
#pragma once

#include <chrono>
#include <memory>

#include "Connection.h"
#include "GnomeIdleMonitor.h"
#include "Outcome.h"

struct ext_idle_notification_v1;
struct org_kde_kwin_idle_timeout;

namespace wayland {

void DestroyIdleNotification(ext_idle_notification_v1* notification);
void ReleaseIdleTimeout(org_kde_kwin_idle_timeout* timeout);

class IdleWatch {
public:
    // Why not, when the compositor offers neither.
    static Outcome<std::unique_ptr<IdleWatch>> Open(Connection& connection, std::chrono::milliseconds after);
    ~IdleWatch();
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

    // Whether the session went idle since last asked, with nothing holding
    // it awake (GNOME's idle monitor does not heed that: its session
    // manager is asked).
    bool WentIdle();
    // Idle now: from its going idle until the next touch.
    bool Idle() const { return gnome_ ? gnome_->Idle() : idle_; }
    // GNOME's monitor speaks on the session bus: its socket for the host's
    // wait (-1 for none), how long that may last, and what came, handled.
    pollfd Descriptor() const { return gnome_ ? gnome_->Descriptor() : pollfd{-1, 0, 0}; }
    int WaitMs() const { return gnome_ ? gnome_->WaitMs() : -1; }
    void Dispatch();

private:
    IdleWatch() = default;
    static void Idled(void* data);
    static void Resumed(void* data);

    Owned<ext_idle_notification_v1, DestroyIdleNotification> notification_;
    Owned<org_kde_kwin_idle_timeout, ReleaseIdleTimeout> kde_timeout_;
    std::unique_ptr<dbus::GnomeIdleMonitor> gnome_;
    bool idle_ = false, went_idle_ = false;
};

} // namespace wayland
