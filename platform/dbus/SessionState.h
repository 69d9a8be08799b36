// What the desktop says of the session, followed beside a display with no
// call ever waited for: whether it is locked (logind's LockedHint and its
// Lock and Unlock on the system bus; the desktop screensaver's
// ActiveChanged, freedesktop's and GNOME's, on the session bus) and whether
// the machine runs on battery (UPower's OnBattery). A bus or service that
// is not there is only not known, and a service that comes later, or goes,
// is followed too.
#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct DBusMessage;

namespace dbus {

class BusLink;

class SessionState {
public:
    // Connects to both buses and asks each service, waiting for no answer:
    // they come through Dispatch. Never null, even with neither bus.
    static std::unique_ptr<SessionState> Open();
    ~SessionState();
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    // The sockets to poll (none, one or two), and how long a poll may wait
    // before Dispatch is due again (-1: until a socket is ready; 0: now,
    // since something was read while a call was being made).
    std::vector<pollfd> Descriptors() const;
    int WaitMs() const;
    // Reads and handles what has come; never waits.
    void Dispatch();

    // Locked by any source that says so; false while none knows.
    bool Locked() const;
    bool KnowsLocked() const;
    // On battery as UPower says; false while it is not known.
    bool OnBattery() const;
    bool KnowsOnBattery() const;
    // Whether each question of Open has had its answer, an error, or its
    // timeout: until then false may only mean not yet answered.
    bool Settled() const;

    // Called from Dispatch whenever Locked, OnBattery or what is known of
    // them changes.
    void OnChange(std::function<void()> call) { on_change_ = std::move(call); }

private:
    SessionState();
    void OnSystemSignal(DBusMessage* signal);
    void OnSessionSignal(DBusMessage* signal);
    void AskLogind();
    void AskSessionByPid();
    void AskLockedHint();
    void AskUPower();
    void AskScreensaver(int which);
    void Changed(const std::function<void()>& change);

    struct Fact {
        std::optional<bool> value;
        bool asking = false;
    };
    std::unique_ptr<BusLink> system_, session_;
    std::string session_path_; // logind's object for our session, once known
    Fact locked_hint_, on_battery_;
    Fact screensaver_[2]; // org.freedesktop.ScreenSaver, org.gnome.ScreenSaver
    std::function<void()> on_change_;
};

} // namespace dbus
