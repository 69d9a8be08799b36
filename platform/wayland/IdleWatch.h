// When the session has gone idle for a time, as the compositor tells it:
// ext_idle_notify_v1 (KWin), else KDE's own idle protocol (sway, KWin).
// Both respect whatever holds the desktop awake (a video's or a
// presentation's idle inhibitor), as the desktop's own blanking does.
#pragma once

#include <chrono>
#include <memory>

#include "Connection.h"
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

    // Whether the session went idle since last asked.
    bool WentIdle();
    // Idle now: from its going idle until the next touch.
    bool Idle() const { return idle_; }

private:
    IdleWatch() = default;
    static void Idled(void* data);
    static void Resumed(void* data);

    Owned<ext_idle_notification_v1, DestroyIdleNotification> notification_;
    Owned<org_kde_kwin_idle_timeout, ReleaseIdleTimeout> kde_timeout_;
    bool idle_ = false, went_idle_ = false;
};

} // namespace wayland
