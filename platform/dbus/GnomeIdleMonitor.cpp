/*
 * Keeps idle_ in step with GNOME's idle monitor through a BusLink. Open sets an idle watch; when
 * it fires, OnSignal sets idle_ and AwaitActivity asks for a user-active watch, whose firing
 * clears idle_ again. After Open, changes arrive through the host's Dispatch. If the monitor's
 * name changes owner or the bus goes, both watch ids are forgotten and idle_ is cleared, and a new
 * owner is given a fresh idle watch.
 */
#include "GnomeIdleMonitor.h"

#include <cstring>
#include <string>
#include <utility>

#include "BusLink.h"

namespace dbus {
namespace {

constexpr const char* Service = "org.gnome.Mutter.IdleMonitor";
constexpr const char* Path = "/org/gnome/Mutter/IdleMonitor/Core";

// Null equals nothing, not even null: a message may carry no sender.
bool Is(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// Nothing for an error reply, an empty one or a first argument of another type. `type` must be
// UINT32 or UINT64, since whatever is not UINT32 is read as eight bytes.
std::optional<std::uint64_t> FirstNumber(DBusMessage* reply, int type)
{
    DBusMessageIter iter;
    if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN || !dbus_message_iter_init(reply, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != type)
        return std::nullopt;
    if (type == DBUS_TYPE_UINT32) {
        dbus_uint32_t value = 0;
        dbus_message_iter_get_basic(&iter, &value);
        return value;
    }
    dbus_uint64_t value = 0;
    dbus_message_iter_get_basic(&iter, &value);
    return value;
}

// The interval goes out as an unsigned count of milliseconds. Null when the message could not be
// built, which CallAndWait and Call both accept.
Message IdleWatchCall(std::chrono::milliseconds after)
{
    Message call = MethodCall(Service, Path, Service, "AddIdleWatch");
    const dbus_uint64_t interval = static_cast<dbus_uint64_t>(after.count());
    if (call && !dbus_message_append_args(call.get(), DBUS_TYPE_UINT64, &interval, DBUS_TYPE_INVALID)) return nullptr;
    return call;
}

} // namespace

GnomeIdleMonitor::GnomeIdleMonitor(std::chrono::milliseconds idle_after) : idle_after_(idle_after)
{
}

Outcome<std::unique_ptr<GnomeIdleMonitor>> GnomeIdleMonitor::Open(std::chrono::milliseconds idle_after)
{
    // A negative time would also turn into a huge one in IdleWatchCall's unsigned cast: -1 would
    // ask for 18446744073709551615 ms.
    if (idle_after.count() <= 0) return Failure{"an idle time must be longer than none"};
    std::unique_ptr<GnomeIdleMonitor> monitor(new GnomeIdleMonitor(idle_after));
    // The handler holds the object's own address, which stays the same when the unique_ptr is
    // returned. The monitor owns bus_, so the handler goes with it.
    GnomeIdleMonitor* self = monitor.get();
    self->bus_ = BusLink::Open(DBUS_BUS_SESSION, [self](DBusMessage* signal) { self->OnSignal(signal); });
    if (!self->bus_) return Failure{"there is no session bus to reach GNOME's idle monitor on"};
    // Both rules are sent before the watch is asked for, so that neither its firing nor a change
    // of owner falls in a gap.
    self->bus_->Listen(std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                   "member='NameOwnerChanged',arg0='") +
                       Service + "'");
    self->bus_->Listen(std::string("type='signal',interface='") + Service + "',member='WatchFired',path='" + Path +
                       "'");
    DBusError error;
    dbus_error_init(&error);
    const Message call = IdleWatchCall(idle_after);
    const Message reply = self->bus_->CallAndWait(call.get(), error);
    const auto watch = reply ? FirstNumber(reply.get(), DBUS_TYPE_UINT32) : std::nullopt;
    if (!watch) {
        std::string why = "GNOME's idle monitor (org.gnome.Mutter.IdleMonitor) did not answer";
        // `error` is unset when the call could not be built or the reply held no number; then the
        // plain sentence has to do.
        if (dbus_error_is_set(&error)) why += std::string(": ") + error.message;
        dbus_error_free(&error);
        return Failure{why};
    }
    // A WatchFired read while Open was waiting stays queued until the first Dispatch, when this id
    // is there to compare it with.
    self->idle_watch_ = static_cast<std::uint32_t>(*watch);
    // Idle already: the watch may not fire until the next idle stretch.
    if (const auto idle = self->IdleTime(); idle && *idle >= idle_after) {
        // Set directly, as no one can have given an on_change_ yet; the caller reads Idle() after
        // Open. With idle_after at 300000 ms and the user idle for 420000, the monitor starts out
        // idle.
        self->idle_ = true;
        self->AwaitActivity();
    }
    return monitor;
}

GnomeIdleMonitor::~GnomeIdleMonitor()
{
    // Null when Open found no session bus and drops the half-made monitor.
    if (!bus_) return;
    for (const std::uint32_t watch : {idle_watch_, active_watch_}) {
        if (watch == 0) continue;
        Message call = MethodCall(Service, Path, Service, "RemoveWatch");
        const dbus_uint32_t id = watch;
        if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID)) continue;
        // Nothing will dispatch an answer any more, so none is asked for.
        dbus_message_set_no_reply(call.get(), TRUE);
        bus_->Send(call.get());
    }
    // bus_ closes right after this, and removals still queued would be lost.
    bus_->Flush();
}

// Open returns no monitor without a bus_, so this and the methods below use it untested.
pollfd GnomeIdleMonitor::Descriptor() const
{
    return bus_->Descriptor();
}

int GnomeIdleMonitor::WaitMs() const
{
    return bus_->WaitMs();
}

void GnomeIdleMonitor::Dispatch()
{
    bus_->Dispatch();
}

// Blocks in CallAndWait for up to AnswerMs. Why there was no answer is dropped: the caller only
// sees that there is no value.
std::optional<std::chrono::milliseconds> GnomeIdleMonitor::IdleTime()
{
    DBusError error;
    dbus_error_init(&error);
    const Message call = MethodCall(Service, Path, Service, "GetIdletime");
    const Message reply = bus_->CallAndWait(call.get(), error);
    dbus_error_free(&error);
    const auto idle = reply ? FirstNumber(reply.get(), DBUS_TYPE_UINT64) : std::nullopt;
    if (!idle) return std::nullopt;
    return std::chrono::milliseconds(*idle);
}

bool GnomeIdleMonitor::IdleInhibited()
{
    constexpr const char* Manager = "org.gnome.SessionManager";
    constexpr dbus_uint32_t Idle = 8; // gnome-session's flag for inhibiting idleness
    DBusError error;
    dbus_error_init(&error);
    const Message call = MethodCall(Manager, "/org/gnome/SessionManager", Manager, "IsInhibited");
    dbus_uint32_t flags = Idle;
    if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_UINT32, &flags, DBUS_TYPE_INVALID)) return false;
    const Message reply = bus_->CallAndWait(call.get(), error);
    dbus_error_free(&error);
    dbus_bool_t inhibited = FALSE;
    DBusError read;
    dbus_error_init(&read);
    // The reply must hold exactly a boolean. An error, a timeout or another type leaves `answered`
    // false, which counts as not inhibited.
    const bool answered =
        reply && dbus_message_get_args(reply.get(), &read, DBUS_TYPE_BOOLEAN, &inhibited, DBUS_TYPE_INVALID);
    dbus_error_free(&read);
    return answered && inhibited;
}

// idle_ is stored before on_change_ runs, so a callback that reads Idle() sees the new state.
// Setting the same state twice calls nothing, which lets the signal paths and the idle-time check
// overlap.
void GnomeIdleMonitor::SetIdle(bool idle)
{
    if (idle_ == idle) return;
    idle_ = idle;
    if (on_change_) on_change_();
}

void GnomeIdleMonitor::AddIdleWatch()
{
    const Message call = IdleWatchCall(idle_after_);
    // Not waited for, since this runs inside Dispatch. idle_watch_ stays 0 until the answer comes,
    // and remains so if that is an error. Destroying bus_ cancels the call, so `this` is not used
    // after its end.
    bus_->Call(call.get(), [this](DBusMessage* reply) {
        if (const auto watch = FirstNumber(reply, DBUS_TYPE_UINT32)) idle_watch_ = static_cast<std::uint32_t>(*watch);
    });
}

void GnomeIdleMonitor::AwaitActivity()
{
    // A user-active watch fires once, on the next input; one is enough.
    if (awaiting_active_ || active_watch_ != 0) return;
    const Message call = MethodCall(Service, Path, Service, "AddUserActiveWatch");
    // The answer is handled on a later Dispatch, not inside Call, so this assignment cannot
    // overwrite the false set in the handler. If the call cannot be sent it stays false, and the
    // next idle stretch may try again.
    awaiting_active_ = bus_->Call(call.get(), [this](DBusMessage* reply) {
        awaiting_active_ = false;
        const auto watch = FirstNumber(reply, DBUS_TYPE_UINT32);
        if (!watch) return;
        active_watch_ = static_cast<std::uint32_t>(*watch);
        // Input between the idle watch's firing and this watch would not
        // fire it: the idle time says whether there was some.
        const Message ask = MethodCall(Service, Path, Service, "GetIdletime");
        bus_->Call(ask.get(), [this](DBusMessage* answer) {
            const auto idle = FirstNumber(answer, DBUS_TYPE_UINT64);
            // With idle_after_ at 300000 ms, an answer of 2000 means input came two seconds ago,
            // so the user is back. The active watch stays set; its later firing then changes
            // nothing but its id.
            if (idle && *idle < static_cast<std::uint64_t>(idle_after_.count())) SetIdle(false);
        });
    });
}

void GnomeIdleMonitor::OnSignal(DBusMessage* signal)
{
    // libdbus makes this signal itself when the connection is lost. The ids are worthless from
    // then on, and nothing is asked again, as there is no bus to ask.
    if (dbus_message_is_signal(signal, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        idle_watch_ = active_watch_ = 0;
        awaiting_active_ = false;
        owner_present_ = false;
        SetIdle(false);
        return;
    }
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* owner = nullptr;
    // The sender is checked too, because a signal with this name counts only when it comes from
    // the bus itself.
    if (dbus_message_is_signal(signal, "org.freedesktop.DBus", "NameOwnerChanged") &&
        Is(dbus_message_get_sender(signal), "org.freedesktop.DBus") &&
        dbus_message_get_args(signal, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner, DBUS_TYPE_STRING,
                              &owner, DBUS_TYPE_INVALID) &&
        Is(name, Service)) {
        // Its watches went with it.
        idle_watch_ = active_watch_ = 0;
        awaiting_active_ = false;
        // The bus gives an empty new owner when the name is left with none. A restart may thus
        // arrive as two signals, and only the one naming an owner leads to a new watch.
        owner_present_ = owner && *owner;
        SetIdle(false);
        if (owner_present_) AddIdleWatch();
        return;
    }
    dbus_uint32_t watch = 0;
    // An id of 0 is turned away because it stands for no watch here and would match an unset
    // idle_watch_.
    if (!dbus_message_is_signal(signal, Service, "WatchFired") ||
        !dbus_message_get_args(signal, nullptr, DBUS_TYPE_UINT32, &watch, DBUS_TYPE_INVALID) || watch == 0)
        return;
    // The idle watch keeps its id, as it fires again on later idle stretches, while the active one
    // is cleared below once used. An id that is neither is ignored.
    if (watch == idle_watch_) {
        SetIdle(true);
        AwaitActivity();
    } else if (watch == active_watch_) {
        active_watch_ = 0;
        SetIdle(false);
    }
}

} // namespace dbus
