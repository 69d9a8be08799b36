/*
 * Turns three sources of idleness into one pair of flags: `idle_` for the present state and
 * `went_idle_` for a change not yet asked about. The two Wayland protocols set them from events
 * handled in the connection's waits, while GNOME's monitor has to be polled through Dispatch.
 */
#include "IdleWatch.h"

#include <utility>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

namespace wayland {

void DestroyIdleNotification(ext_idle_notification_v1* notification)
{
    ext_idle_notification_v1_destroy(notification);
}

void ReleaseIdleTimeout(org_kde_kwin_idle_timeout* timeout)
{
    org_kde_kwin_idle_timeout_release(timeout);
}

Outcome<std::unique_ptr<IdleWatch>> IdleWatch::Open(Connection& connection, std::chrono::milliseconds after)
{
    std::unique_ptr<IdleWatch> watch(new IdleWatch);
    const auto ms = static_cast<uint32_t>(after.count());
    if (ext_idle_notifier_v1* notifier = connection.IdleNotifier()) {
        watch->notification_.reset(ext_idle_notifier_v1_get_idle_notification(notifier, ms, connection.Seat()));
        static const ext_idle_notification_v1_listener events = {
            [](void* data, ext_idle_notification_v1*) { Idled(data); },
            [](void* data, ext_idle_notification_v1*) { Resumed(data); }};
        ext_idle_notification_v1_add_listener(watch->notification_.get(), &events, watch.get());
    } else if (org_kde_kwin_idle* kde = connection.KdeIdle()) {
        // The seat comes before the time here, the other way round from the ext protocol.
        watch->kde_timeout_.reset(org_kde_kwin_idle_get_idle_timeout(kde, connection.Seat(), ms));
        static const org_kde_kwin_idle_timeout_listener events = {
            [](void* data, org_kde_kwin_idle_timeout*) { Idled(data); },
            [](void* data, org_kde_kwin_idle_timeout*) { Resumed(data); }};
        org_kde_kwin_idle_timeout_add_listener(watch->kde_timeout_.get(), &events, watch.get());
    } else {
        auto gnome = dbus::GnomeIdleMonitor::Open(after);
        if (!gnome) return Failure{"the Wayland compositor does not say when the session is idle, and " + gnome.Why()};
        watch->gnome_ = std::move(*gnome);
        watch->idle_ = watch->gnome_->Idle();
        // A session already idle at the start counts as having just gone idle, as no change would
        // follow to tell of it.
        watch->went_idle_ = watch->idle_;
        return watch;
    }
    return watch; // asked with the next wait
}

IdleWatch::~IdleWatch() = default;

void IdleWatch::Idled(void* data)
{
    auto* self = static_cast<IdleWatch*>(data);
    self->idle_ = true;
    self->went_idle_ = true;
}

// Leaves `went_idle_` set, so an idle spell that ended before WentIdle was called is still
// reported.
void IdleWatch::Resumed(void* data)
{
    static_cast<IdleWatch*>(data)->idle_ = false;
}

void IdleWatch::Dispatch()
{
    if (!gnome_) return;
    gnome_->Dispatch();
    const bool now = gnome_->Idle();
    // Only the step from awake to idle counts: polls giving no, yes, yes set the flag once.
    if (now && !idle_) went_idle_ = true;
    idle_ = now;
}

bool IdleWatch::WentIdle()
{
    // The flag is cleared before the inhibitor is looked at, so an idle spell that was held off is
    // used up and not reported once the inhibitor goes.
    return std::exchange(went_idle_, false) && !(gnome_ && gnome_->IdleInhibited());
}

} // namespace wayland
