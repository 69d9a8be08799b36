/*
 * Follows the lock state and the power source over D-Bus without blocking: Open subscribes to
 * signals and sends its first questions, and the replies and signals arrive later as callbacks.
 * Each source has its own Fact, an optional value plus a flag for a question still pending, and
 * Locked and OnBattery are worked out from these on demand. Writes to a value go through Changed,
 * which calls the listener only when one of the public answers comes out different. Logind takes
 * several steps, since the session's object path must be found before its LockedHint can be asked.
 * When a service or its bus goes, its values return to unknown, and a service that comes back is
 * asked again.
 */
#include "SessionState.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "BusLink.h"

namespace dbus {
namespace {

constexpr const char* Bus = "org.freedesktop.DBus";
constexpr const char* Properties = "org.freedesktop.DBus.Properties";
constexpr const char* Logind = "org.freedesktop.login1";
constexpr const char* LogindPath = "/org/freedesktop/login1";
constexpr const char* LogindManager = "org.freedesktop.login1.Manager";
constexpr const char* LogindSession = "org.freedesktop.login1.Session";
constexpr const char* UPower = "org.freedesktop.UPower";
constexpr const char* UPowerPath = "/org/freedesktop/UPower";

// An entry's index here is also its index in screensaver_, so the two must keep the same order,
// and the loops over them count to 2.
struct Screensaver {
    const char* service;
    const char* path;
};
// Each is its service's own interface name too.
constexpr Screensaver Screensavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
};

// An error is a reply too and may carry a text as its first argument, so the type is checked
// before an argument is taken as the answer.
bool Returned(DBusMessage* reply)
{
    return dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

// Null compares as unequal, even to null: libdbus returns null for a sender or path that a message
// lacks.
bool Is(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// An answer that says the service is not there to ask, or not answering.
bool Unanswered(DBusMessage* reply)
{
    // In AskLogind these errors end the search for a session, since a second question to the same
    // service would fare no better; other errors lead on to GetSessionByPID.
    return dbus_message_is_error(reply, DBUS_ERROR_NO_REPLY) ||
           dbus_message_is_error(reply, DBUS_ERROR_SERVICE_UNKNOWN) ||
           dbus_message_is_error(reply, DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           dbus_message_is_error(reply, DBUS_ERROR_DISCONNECTED);
}

// Leaves path untouched on false, so a failed reply does not overwrite a session path already
// held.
bool FirstPath(DBusMessage* reply, std::string& path)
{
    DBusMessageIter iter;
    if (!Returned(reply) || !dbus_message_iter_init(reply, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_OBJECT_PATH)
        return false;
    const char* read = nullptr;
    dbus_message_iter_get_basic(&iter, &read);
    // The text read belongs to the message, so it is copied while the reply is still there.
    path = read;
    return true;
}

// Serves both a property Get, whose answer comes wrapped in a variant, and GetActive, which
// answers with a plain boolean. No value means an error or an answer of another type, which
// callers keep apart from false.
std::optional<bool> FirstBoolean(DBusMessage* reply)
{
    DBusMessageIter iter;
    bool value = false;
    if (!Returned(reply) || !dbus_message_iter_init(reply, &iter) || !ReadBoolean(&iter, value)) return std::nullopt;
    return value;
}

Message PropertyGet(const char* service, const char* path, const char* interface, const char* property)
{
    Message call = MethodCall(service, path, Properties, "Get");
    // libdbus takes the address of each argument, strings included, hence the pointers to
    // pointers. An append that fails gives up the whole call rather than sending it half filled.
    if (call && !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                          DBUS_TYPE_INVALID))
        return nullptr;
    return call;
}

// NameOwnerChanged's name and new owner ("" when it went).
bool OwnerChange(DBusMessage* signal, const char*& name, const char*& owner)
{
    // Read only because the signal's three strings must be taken in order. On success name and
    // owner point into the signal and last no longer than it does.
    const char* old_owner = nullptr;
    return dbus_message_is_signal(signal, Bus, "NameOwnerChanged") && Is(dbus_message_get_sender(signal), Bus) &&
           dbus_message_get_args(signal, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner,
                                 DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID);
}

// The boolean `property` of a PropertiesChanged for `interface`: its new
// value, or "ask again" when it was only said to have changed.
enum class Said { Nothing, Value, Invalidated };
// The signal carries an interface name, an array of name and value entries, then an array of names
// whose values were left out. The arrays are searched in that order, so a value sent along wins
// over a mere notice. value is meaningful only when Said::Value is returned.
Said ChangedProperty(DBusMessage* signal, const char* interface, const char* property, bool& value)
{
    DBusMessageIter iter;
    if (!dbus_message_is_signal(signal, Properties, "PropertiesChanged") || !dbus_message_iter_init(signal, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRING)
        return Said::Nothing;
    const char* changed_interface = nullptr;
    dbus_message_iter_get_basic(&iter, &changed_interface);
    if (!Is(changed_interface, interface) || !dbus_message_iter_next(&iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return Said::Nothing;
    DBusMessageIter entries;
    // Recursing leaves iter itself on the array, so that the next step on it afterwards reaches
    // the list of names.
    for (dbus_message_iter_recurse(&iter, &entries); dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        const char* name = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        dbus_message_iter_get_basic(&entry, &name);
        if (Is(name, property) && dbus_message_iter_next(&entry) && ReadBoolean(&entry, value)) return Said::Value;
    }
    if (!dbus_message_iter_next(&iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return Said::Nothing;
    DBusMessageIter names;
    for (dbus_message_iter_recurse(&iter, &names); dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING;
         dbus_message_iter_next(&names)) {
        const char* name = nullptr;
        dbus_message_iter_get_basic(&names, &name);
        if (Is(name, property)) return Said::Invalidated;
    }
    return Said::Nothing;
}

// arg0 has the bus filter by service name, so this program is not woken each time some other name
// changes hands.
std::string OwnerRule(const char* name)
{
    return std::string(
               "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member="
               "'NameOwnerChanged',arg0='") +
           name + "'";
}

} // namespace

// Constructor and destructor are defined here because the header only declares BusLink, and
// unique_ptr needs the complete type to delete it.
SessionState::SessionState() = default;
SessionState::~SessionState() = default;

std::unique_ptr<SessionState> SessionState::Open()
{
    std::unique_ptr<SessionState> state(new SessionState());
    // The callbacks keep this plain pointer. It stays good when the unique_ptr is handed to the
    // caller, since the object itself does not move.
    SessionState* self = state.get();
    // Each match is in place before its question, so nothing said between
    // the answer and the first signal is missed.
    self->system_ = BusLink::Open(DBUS_BUS_SYSTEM, [self](DBusMessage* signal) { self->OnSystemSignal(signal); });
    if (self->system_) {
        self->system_->Listen(OwnerRule(Logind));
        self->system_->Listen(OwnerRule(UPower));
        // Names no path, because our session's is not known yet: the signals of other sessions
        // arrive too, and OnSystemSignal drops them by path.
        self->system_->Listen(
            "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.login1.Session'");
        self->system_->Listen(
            "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.DBus.Properties',"
            "member='PropertiesChanged',arg0='org.freedesktop.login1.Session'");
        self->system_->Listen(
            "type='signal',sender='org.freedesktop.UPower',path='/org/freedesktop/UPower',"
            "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
            "arg0='org.freedesktop.UPower'");
        self->AskLogind();
        self->AskUPower();
    }
    self->session_ = BusLink::Open(DBUS_BUS_SESSION, [self](DBusMessage* signal) { self->OnSessionSignal(signal); });
    if (self->session_) {
        // The two services are followed independently, as a desktop may offer either, both or
        // neither.
        for (int which = 0; which < 2; ++which) {
            const char* service = Screensavers[which].service;
            self->session_->Listen(OwnerRule(service));
            self->session_->Listen(std::string("type='signal',interface='") + service + "',member='ActiveChanged'");
            self->AskScreensaver(which);
        }
    }
    return state;
}

std::vector<pollfd> SessionState::Descriptors() const
{
    std::vector<pollfd> fds;
    for (const auto* link : {system_.get(), session_.get()})
        if (link && link->Descriptor().fd >= 0) fds.push_back(link->Descriptor());
    return fds;
}

int SessionState::WaitMs() const
{
    // Picks the shortest wait, with -1 standing for no limit: -1 and 250 give 250, while 0 and 250
    // give 0. A plain minimum would let -1 hide the other link's deadline.
    int wait = -1;
    for (const auto* link : {system_.get(), session_.get()}) {
        if (!link) continue;
        const int ms = link->WaitMs();
        if (ms >= 0 && (wait < 0 || ms < wait)) wait = ms;
    }
    return wait;
}

void SessionState::Dispatch()
{
    for (auto* link : {system_.get(), session_.get()})
        if (link) link->Dispatch();
}

bool SessionState::Locked() const
{
    // One source saying locked is enough, and unknown counts as not locked: a LockedHint of false
    // with GNOME's screensaver active gives true.
    return locked_hint_.value.value_or(false) || screensaver_[0].value.value_or(false) ||
           screensaver_[1].value.value_or(false);
}

bool SessionState::KnowsLocked() const
{
    return locked_hint_.value || screensaver_[0].value || screensaver_[1].value;
}

bool SessionState::OnBattery() const
{
    return on_battery_.value.value_or(false);
}

bool SessionState::KnowsOnBattery() const
{
    return on_battery_.value.has_value();
}

bool SessionState::Settled() const
{
    // A bus that could not be opened was never asked, so it does not hold this back. A service
    // that returns is asked again, which can turn the result false once more.
    return !locked_hint_.asking && !on_battery_.asking && !screensaver_[0].asking && !screensaver_[1].asking;
}

// Compares the public answers, not the single facts: if LockedHint already says locked, a
// screensaver turning active calls nobody. The listener runs after the change, so it reads the new
// state.
void SessionState::Changed(const std::function<void()>& change)
{
    const bool locked = Locked(), knows_locked = KnowsLocked(), on_battery = OnBattery(),
               knows_on_battery = KnowsOnBattery();
    change();
    if ((locked != Locked() || knows_locked != KnowsLocked() || on_battery != OnBattery() ||
         knows_on_battery != KnowsOnBattery()) &&
        on_change_)
        on_change_();
}

void SessionState::AskLogind()
{
    // The session this program runs in, or, when it runs outside one (as a
    // user service), logind's "auto": the user's graphical session.
    const char* id = std::getenv("XDG_SESSION_ID");
    // An empty variable is treated like an unset one.
    if (!id || !*id) id = "auto";
    Message call = MethodCall(Logind, LogindPath, LogindManager, "GetSession");
    if (call && !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &id, DBUS_TYPE_INVALID)) call.reset();
    // The flag stays up while one question leads to the next, so Settled does not report true
    // between finding the session and reading its LockedHint.
    locked_hint_.asking = system_->Call(call.get(), [this](DBusMessage* reply) {
        if (FirstPath(reply, session_path_))
            AskLockedHint();
        else if (Unanswered(reply))
            locked_hint_.asking = false;
        else
            AskSessionByPid(); // a logind older than "auto", or a session id it no longer knows
    });
}

// The last way to find the session, by this process's own id. If this fails as well, the lock
// state stays unknown as far as logind goes.
void SessionState::AskSessionByPid()
{
    Message call = MethodCall(Logind, LogindPath, LogindManager, "GetSessionByPID");
    const dbus_uint32_t pid = static_cast<dbus_uint32_t>(getpid());
    if (call && !dbus_message_append_args(call.get(), DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID)) call.reset();
    locked_hint_.asking = system_->Call(call.get(), [this](DBusMessage* reply) {
        if (FirstPath(reply, session_path_))
            AskLockedHint();
        else
            locked_hint_.asking = false;
    });
}

// Needs session_path_ filled, as an empty string is no valid object path. Callers come here after
// FirstPath succeeded or after a signal matched the path.
void SessionState::AskLockedHint()
{
    const Message call = PropertyGet(Logind, session_path_.c_str(), LogindSession, "LockedHint");
    locked_hint_.asking = system_->Call(call.get(), [this](DBusMessage* reply) {
        // Cleared before Changed, so that a listener calling Settled sees this question as
        // answered. An error leaves the value as it was and calls no listener.
        locked_hint_.asking = false;
        if (const auto value = FirstBoolean(reply)) Changed([&] { locked_hint_.value = value; });
    });
}

void SessionState::AskUPower()
{
    // UPower's interface has the same name as its service, so the constant is passed for both.
    const Message call = PropertyGet(UPower, UPowerPath, UPower, "OnBattery");
    on_battery_.asking = system_->Call(call.get(), [this](DBusMessage* reply) {
        on_battery_.asking = false;
        if (const auto value = FirstBoolean(reply)) Changed([&] { on_battery_.value = value; });
    });
}

void SessionState::AskScreensaver(int which)
{
    const auto& saver = Screensavers[which];
    const Message call = MethodCall(saver.service, saver.path, saver.service, "GetActive");
    // which is captured by value because the loop variable it came from is gone by the time the
    // reply arrives.
    screensaver_[which].asking = session_->Call(call.get(), [this, which](DBusMessage* reply) {
        screensaver_[which].asking = false;
        if (const auto value = FirstBoolean(reply)) Changed([&] { screensaver_[which].value = value; });
    });
}

void SessionState::OnSystemSignal(DBusMessage* signal)
{
    // libdbus makes this signal itself when the connection drops, so no match rule asks for it.
    if (dbus_message_is_signal(signal, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        session_path_.clear();
        Changed([&] { locked_hint_.value.reset(), on_battery_.value.reset(); });
        return;
    }
    const char* name = nullptr;
    const char* owner = nullptr;
    if (OwnerChange(signal, name, owner)) {
        // Come (or come again, its state not ours to guess): asked afresh;
        // gone: no longer known.
        const bool came = owner && *owner;
        if (Is(name, Logind)) {
            // The path came from the logind that has now gone or been replaced. While it is empty,
            // session signals are ignored until a new answer supplies one.
            session_path_.clear();
            Changed([&] { locked_hint_.value.reset(); });
            if (came) AskLogind();
        } else if (Is(name, UPower)) {
            Changed([&] { on_battery_.value.reset(); });
            if (came) AskUPower();
        }
        return;
    }
    const char* path = dbus_message_get_path(signal);
    bool value = false;
    if (!session_path_.empty() && Is(path, session_path_.c_str())) {
        if (dbus_message_is_signal(signal, LogindSession, "Lock") ||
            dbus_message_is_signal(signal, LogindSession, "Unlock")) {
            const bool lock = dbus_message_is_signal(signal, LogindSession, "Lock");
            // Lock and Unlock write the same fact as LockedHint, so whichever came last stands.
            Changed([&] { locked_hint_.value = lock; });
            return;
        }
        switch (ChangedProperty(signal, LogindSession, "LockedHint", value)) {
        case Said::Value:
            Changed([&] { locked_hint_.value = value; });
            return;
        case Said::Invalidated:
            // The old value stays in place until the answer comes, so listeners see no brief spell
            // of unknown.
            AskLockedHint();
            return;
        case Said::Nothing:
            break;
        }
    }
    if (Is(path, UPowerPath)) {
        switch (ChangedProperty(signal, UPower, "OnBattery", value)) {
        case Said::Value:
            Changed([&] { on_battery_.value = value; });
            return;
        case Said::Invalidated:
            AskUPower();
            return;
        case Said::Nothing:
            break;
        }
    }
}

void SessionState::OnSessionSignal(DBusMessage* signal)
{
    if (dbus_message_is_signal(signal, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        Changed([&] { screensaver_[0].value.reset(), screensaver_[1].value.reset(); });
        return;
    }
    const char* name = nullptr;
    const char* owner = nullptr;
    // name and owner are set only when this is true, so the loop tests it before looking at them.
    const bool owner_change = OwnerChange(signal, name, owner);
    for (int which = 0; which < 2; ++which) {
        const char* service = Screensavers[which].service;
        if (owner_change && Is(name, service)) {
            Changed([&] { screensaver_[which].value.reset(); });
            if (owner && *owner) AskScreensaver(which);
            return;
        }
        // An owner change for the other service must go on to the next round, not be read as
        // ActiveChanged.
        if (owner_change || !dbus_message_is_signal(signal, service, "ActiveChanged")) continue;
        DBusMessageIter iter;
        bool active = false;
        if (dbus_message_iter_init(signal, &iter) && ReadBoolean(&iter, active))
            Changed([&] { screensaver_[which].value = active; });
        // The signal belonged to this service, so the search ends even if its boolean could not be
        // read.
        return;
    }
}

} // namespace dbus
