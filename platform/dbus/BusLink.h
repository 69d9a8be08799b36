// A private connection to one bus, driven by a host's own poll and never
// blocking it: calls are sent with their answer handled on a later
// Dispatch (or their 1 s timeout, counted here since no main loop of
// libdbus's own runs), signals handed to one handler.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <dbus/dbus.h>

#include "Owned.h"

namespace dbus {

using Message = Owned<DBusMessage, dbus_message_unref>;

// How long any answer is waited for: a service that has not answered by
// then is taken as not there.
constexpr int AnswerMs = 1000;

// A method call that starts no service: whether the screen is locked or the
// user idle is asked of what runs, not a reason to start something.
Message MethodCall(const char* service, const char* path, const char* interface, const char* method);

// The one value of a reply or signal, read through its variant if it has
// one; false when it holds no such type.
bool ReadBoolean(DBusMessageIter* iter, bool& value);

class BusLink {
public:
    // Called with the reply, or with the error the bus or libdbus gave in
    // its place (the timeout's among them): dbus_message_get_type tells.
    using OnReply = std::function<void(DBusMessage* reply)>;
    using OnSignal = std::function<void(DBusMessage* signal)>;

    // Null when there is no such bus to reach.
    static std::unique_ptr<BusLink> Open(DBusBusType type, OnSignal on_signal);
    ~BusLink();
    BusLink(const BusLink&) = delete;
    BusLink& operator=(const BusLink&) = delete;

    // Sends `call` and hands its answer to `on_reply` on a later Dispatch;
    // no answer in AnswerMs is an error reply. False when it could not be
    // sent (no memory, the bus gone).
    bool Call(DBusMessage* call, OnReply on_reply);
    // Waits up to AnswerMs for the answer: for a start-up that must know.
    // The error says why when there is none.
    Message CallAndWait(DBusMessage* call, DBusError& error);
    // Sends without wanting an answer.
    void Send(DBusMessage* message);
    // Waits until what was sent is on the socket: before closing.
    void Flush();
    // Adds a match rule, waiting for nothing.
    void Listen(const std::string& rule);

    // The socket to poll, with POLLOUT while something waits to be sent;
    // fd -1 once the bus has gone.
    pollfd Descriptor() const;
    // Milliseconds until the earliest answer is given up, -1 for none.
    int WaitMs() const;
    // Reads what has come and handles it, and gives up what is overdue.
    void Dispatch();
    bool Connected() const;

private:
    struct Pending;
    struct Timer {
        DBusTimeout* timeout;
        std::chrono::steady_clock::time_point due;
    };

    explicit BusLink(DBusConnection* connection, OnSignal on_signal);
    static DBusHandlerResult Filter(DBusConnection* connection, DBusMessage* message, void* link);
    static dbus_bool_t AddTimer(DBusTimeout* timeout, void* link);
    static void RemoveTimer(DBusTimeout* timeout, void* link);
    static void ToggleTimer(DBusTimeout* timeout, void* link);
    static void Answered(DBusPendingCall* call, void* pending);
    void HandleOverdue();

    static void CloseConnection(DBusConnection* connection);
    Owned<DBusConnection, CloseConnection> connection_;
    OnSignal on_signal_;
    std::list<std::unique_ptr<Pending>> pending_;
    std::vector<Timer> timers_;
};

} // namespace dbus
