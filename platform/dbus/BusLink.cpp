/*
 * Runs a private libdbus connection from the host's own poll loop. The host polls Descriptor for
 * no longer than WaitMs, then calls Dispatch, which reads the socket, passes signals through
 * Filter to on_signal_ and brings replies to Answered. Call keeps an unanswered call in pending_
 * until Answered takes it out. libdbus hands its timeouts to AddTimer, RemoveTimer and
 * ToggleTimer, which keep timers_ current for WaitMs and HandleOverdue to count down.
 */
#include "BusLink.h"

#include <algorithm>
#include <utility>

namespace dbus {

using PendingCall = Owned<DBusPendingCall, dbus_pending_call_unref>;

// The state of one call awaiting its answer. libdbus holds its raw address as user data, so it
// lives behind a unique_ptr and must not be copied to another place while the call is out.
struct BusLink::Pending {
    BusLink* link;
    OnReply on_reply;
    PendingCall call;
};

// Null when libdbus has no memory for it. Call, CallAndWait and Send test for that, but appending
// arguments needs a test first.
Message MethodCall(const char* service, const char* path, const char* interface, const char* method)
{
    Message call(dbus_message_new_method_call(service, path, interface, method));
    if (call) dbus_message_set_auto_start(call.get(), FALSE);
    return call;
}

// Recurses, so a variant inside a variant is read too. On false, `value` is left as it was.
bool ReadBoolean(DBusMessageIter* iter, bool& value)
{
    if (dbus_message_iter_get_arg_type(iter) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(iter, &inner);
        return ReadBoolean(&inner, value);
    }
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_BOOLEAN) return false;
    // dbus_bool_t is four bytes wide and get_basic writes them all, so it cannot read straight
    // into a bool.
    dbus_bool_t read = FALSE;
    dbus_message_iter_get_basic(iter, &read);
    value = read != FALSE;
    return true;
}

// libdbus wants a private connection closed explicitly before its last reference is dropped.
void BusLink::CloseConnection(DBusConnection* connection)
{
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

std::unique_ptr<BusLink> BusLink::Open(DBusBusType type, OnSignal on_signal)
{
    DBusError error;
    dbus_error_init(&error);
    // Private, so that closing it is ours; a bus that goes must not end
    // the program, as libdbus's default would.
    DBusConnection* connection = dbus_bus_get_private(type, &error);
    dbus_error_free(&error);
    if (!connection) return nullptr;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    std::unique_ptr<BusLink> link(new BusLink(connection, std::move(on_signal)));
    // Both registrations keep the link's address, which stays the same when the unique_ptr is
    // handed to the caller.
    if (!dbus_connection_add_filter(connection, Filter, link.get(), nullptr) ||
        !dbus_connection_set_timeout_functions(connection, AddTimer, RemoveTimer, ToggleTimer, link.get(), nullptr))
        return nullptr;
    return link;
}

BusLink::BusLink(DBusConnection* connection, OnSignal on_signal)
    : connection_(connection), on_signal_(std::move(on_signal))
{
}

// Members are destroyed in reverse order, so timers_, pending_ and on_signal_ are gone before
// connection_ closes. The callbacks that reach them have to come off here, while they still exist.
BusLink::~BusLink()
{
    // No answer is handed to what is going.
    for (const auto& pending : pending_) dbus_pending_call_cancel(pending->call.get());
    pending_.clear();
    dbus_connection_set_timeout_functions(connection_.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_remove_filter(connection_.get(), Filter, this);
}

bool BusLink::Call(DBusMessage* call, OnReply on_reply)
{
    DBusPendingCall* sent = nullptr;
    // libdbus can report success and still leave `sent` null when the connection is closed, hence
    // the last test.
    if (!call || !dbus_connection_send_with_reply(connection_.get(), call, &sent, AnswerMs) || !sent) return false;
    auto pending = std::make_unique<Pending>(Pending{this, std::move(on_reply), PendingCall(sent)});
    // Without a notification the answer would reach nobody, so the call is cancelled and on_reply
    // never runs: false means no answer will follow.
    if (!dbus_pending_call_set_notify(sent, Answered, pending.get(), nullptr)) {
        dbus_pending_call_cancel(sent);
        return false;
    }
    pending_.push_back(std::move(pending));
    return true;
}

void BusLink::Answered(DBusPendingCall* call, void* pending)
{
    BusLink* link = static_cast<Pending*>(pending)->link;
    // Looked up by address, since that is all libdbus gives back.
    const auto found = std::find_if(link->pending_.begin(), link->pending_.end(),
                                    [&](const auto& each) { return each.get() == pending; });
    if (found == link->pending_.end()) return;
    // Out of the list first: the answer may well send the next call.
    OnReply on_reply = std::move((*found)->on_reply);
    const Message reply(dbus_pending_call_steal_reply(call));
    // Erasing drops our reference to the call, so the reply is stolen before this and on_reply
    // moved out.
    link->pending_.erase(found);
    if (reply && on_reply) on_reply(reply.get());
}

// `error` must be initialised by the caller, who also frees it. An error reply comes back as null
// with `error` filled; a null call returns null and leaves `error` alone.
Message BusLink::CallAndWait(DBusMessage* call, DBusError& error)
{
    if (!call) return nullptr;
    return Message(dbus_connection_send_with_reply_and_block(connection_.get(), call, AnswerMs, &error));
}

// What cannot be written at once stays queued, and Descriptor then asks for POLLOUT until it has
// gone.
void BusLink::Send(DBusMessage* message)
{
    if (message) dbus_connection_send(connection_.get(), message, nullptr);
}

void BusLink::Flush()
{
    if (Connected()) dbus_connection_flush(connection_.get());
}

void BusLink::Listen(const std::string& rule)
{
    // Without an error to fill, libdbus sends the rule and waits for nothing.
    dbus_bus_add_match(connection_.get(), rule.c_str(), nullptr);
}

bool BusLink::Connected() const
{
    return dbus_connection_get_is_connected(connection_.get()) != FALSE;
}

pollfd BusLink::Descriptor() const
{
    int fd = -1;
    // poll ignores an entry whose descriptor is negative, so the host can pass this one on as it
    // is.
    if (!Connected() || !dbus_connection_get_unix_fd(connection_.get(), &fd)) return {-1, 0, 0};
    // A socket is writable nearly all the time; asking for POLLOUT with nothing to send would wake
    // the host's poll again and again.
    const bool sending = dbus_connection_has_messages_to_send(connection_.get()) != FALSE;
    return {fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
}

int BusLink::WaitMs() const
{
    // Messages already read (while a call was waited for) are not on the
    // socket: they want a Dispatch now.
    if (dbus_connection_get_dispatch_status(connection_.get()) == DBUS_DISPATCH_DATA_REMAINS) return 0;
    const auto now = std::chrono::steady_clock::now();
    int wait = -1;
    for (const auto& timer : timers_) {
        if (!dbus_timeout_get_enabled(timer.timeout)) continue;
        // Rounded up, so that the poll does not end just short of the due time: 250.2 ms left
        // waits 251, and with another timer at 900 ms the result is still 251. An overdue timer
        // gives 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now).count();
        const int ms = left < 0 ? 0 : static_cast<int>(left);
        if (wait < 0 || ms < wait) wait = ms;
    }
    return wait;
}

void BusLink::Dispatch()
{
    DBusConnection* connection = connection_.get();
    // A few rounds at most, so that a flood cannot keep the host from its
    // frames: what is left keeps the socket readable for its next poll.
    for (int round = 0; round < 8; ++round) {
        // Comes before the dispatching below, so that the error reply of a call given up here is
        // handed out in the same round.
        HandleOverdue();
        // A wait of 0 keeps this from blocking. False means disconnected, yet the loop below still
        // runs once more to deliver what was read before the end and the Disconnected signal.
        const bool open = dbus_connection_read_write(connection, 0) != FALSE;
        while (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {}
        if (!open) break;
        // Another round is worth it only if more has arrived meanwhile, so this looks for input
        // alone, without waiting.
        pollfd more = Descriptor();
        more.events = POLLIN;
        if (more.fd < 0 || poll(&more, 1, 0) != 1 || (more.revents & POLLIN) == 0) break;
    }
}

void BusLink::HandleOverdue()
{
    const auto now = std::chrono::steady_clock::now();
    // Collected first, because handling a timeout can call RemoveTimer and change timers_ under a
    // running loop.
    std::vector<DBusTimeout*> overdue;
    for (const auto& timer : timers_)
        if (timer.due <= now && dbus_timeout_get_enabled(timer.timeout)) overdue.push_back(timer.timeout);
    for (DBusTimeout* timeout : overdue) {
        // Handling one may remove another.
        auto found = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.timeout == timeout; });
        if (found == timers_.end()) continue;
        // Renewed before handling, as `found` may no longer be valid afterwards. A libdbus timeout
        // repeats until removed or disabled: with an interval of 1000 ms, one handled at 1200 is
        // next due at 2200.
        found->due = now + std::chrono::milliseconds(dbus_timeout_get_interval(timeout));
        dbus_timeout_handle(timeout);
    }
}

DBusHandlerResult BusLink::Filter(DBusConnection* /*connection*/, DBusMessage* message, void* link)
{
    auto* self = static_cast<BusLink*>(link);
    if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL && self->on_signal_) self->on_signal_(message);
    // Anything else asked of us is answered by libdbus: no such method.
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Disabled timeouts are stored as well; WaitMs and HandleOverdue skip them until they are enabled.
dbus_bool_t BusLink::AddTimer(DBusTimeout* timeout, void* link)
{
    auto* self = static_cast<BusLink*>(link);
    self->timers_.push_back(
        {timeout, std::chrono::steady_clock::now() + std::chrono::milliseconds(dbus_timeout_get_interval(timeout))});
    return TRUE;
}

void BusLink::RemoveTimer(DBusTimeout* timeout, void* link)
{
    auto& timers = static_cast<BusLink*>(link)->timers_;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.timeout == timeout; }),
                 timers.end());
}

// Counts the full interval from now, so a timeout that was disabled for a while is not overdue the
// moment it is enabled.
void BusLink::ToggleTimer(DBusTimeout* timeout, void* link)
{
    for (auto& timer : static_cast<BusLink*>(link)->timers_)
        if (timer.timeout == timeout)
            timer.due =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(dbus_timeout_get_interval(timeout));
}

} // namespace dbus
