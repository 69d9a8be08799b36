#include "ScreenSaverInhibit.h"

#include <dbus/dbus.h>

#include "Owned.h"

namespace dbus {
namespace {

constexpr const char* Service = "org.freedesktop.ScreenSaver";
constexpr const char* Path = "/org/freedesktop/ScreenSaver";
// A screensaver that has not answered by then is not waited for: the
// picture goes on without the hold.
constexpr int AnswerMs = 1000;

using Message = Owned<DBusMessage, dbus_message_unref>;

} // namespace

ScreenSaverInhibit::ScreenSaverInhibit(const char* application, const char* reason)
{
    DBusError error;
    dbus_error_init(&error);
    // A connection of our own, so that closing it is ours to do, and a
    // session bus that goes does not end the program (libdbus's default).
    bus_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    dbus_error_free(&error);
    if (!bus_) return;
    dbus_connection_set_exit_on_disconnect(bus_, FALSE);
    const Message call(dbus_message_new_method_call(Service, Path, Service, "Inhibit"));
    if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING, &reason,
                                           DBUS_TYPE_INVALID))
        return;
    const Message reply(dbus_connection_send_with_reply_and_block(bus_, call.get(), AnswerMs, &error));
    dbus_uint32_t cookie = 0;
    if (reply && dbus_message_get_args(reply.get(), &error, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID))
        cookie_ = cookie;
    dbus_error_free(&error);
}

ScreenSaverInhibit::~ScreenSaverInhibit()
{
    if (!bus_) return;
    if (cookie_ != 0) {
        if (const Message call{dbus_message_new_method_call(Service, Path, Service, "UnInhibit")}) {
            dbus_uint32_t cookie = cookie_;
            if (dbus_message_append_args(call.get(), DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
                dbus_message_set_no_reply(call.get(), TRUE);
                dbus_connection_send(bus_, call.get(), nullptr);
                dbus_connection_flush(bus_);
            }
        }
    }
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
}

} // namespace dbus
