/*
 * Connects to the X server once through libxcb and, when that fails, works out a reason in plain
 * words. The constructor does it all: it silences standard error around the connect, then sorts
 * the outcome by libxcb's error code and by the shape of the display name. Where neither explains
 * the failure, SomethingListens tries bare sockets at the server's usual addresses, which tells an
 * absent server from one that turned the client away. An empty reason means success or no display
 * named.
 */
#include "XDisplayProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Outcome.h"

namespace x11 {
namespace {

// Whether anything listens where an X server of that number on that host
// would: the local socket (abstract or in /tmp/.X11-unix), or TCP port
// 6000 + number; why not, of `display`, if not.
Outcome<void> SomethingListens(const std::string& host, const std::string& number, const std::string& display)
{
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        // An abstract name begins with a zero byte, so the path is copied one byte along and the
        // length counts that byte. For number 0 the path has 17 characters: the abstract length is
        // the offset plus 18, the file's plus 17.
        for (const bool abstract : {true, false}) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) continue;
            const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
            close(fd);
            if (connected) return {};
        }
        return Failure{"no X server is running at DISPLAY " + display};
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* listed = nullptr;
    const std::string port = std::to_string(6000 + std::atoi(number.c_str()));
    if (const int failed = getaddrinfo(host.c_str(), port.c_str(), &hints, &listed); failed != 0)
        return Failure{"DISPLAY " + display + " names a host that is not known (" + gai_strerror(failed) + ")"};
    const Owned<addrinfo, freeaddrinfo> found(listed);
    bool connected = false;
    // Stands as the reason if no socket could even be made for the addresses found.
    int why = ECONNREFUSED;
    for (const addrinfo* at = found.get(); at && !connected; at = at->ai_next) {
        const int fd = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (fd < 0) continue;
        connected = connect(fd, at->ai_addr, at->ai_addrlen) == 0;
        // Read before close, which may change errno.
        if (!connected) why = errno;
        close(fd);
    }
    if (!connected) return Failure{"no X server answers at DISPLAY " + display + " (" + std::strerror(why) + ")"};
    return {};
}

} // namespace

XDisplayProbe::XDisplayProbe()
{
    const char* named = std::getenv("DISPLAY");
    if (!named || !*named) return;
    // A refusing server's reason libxcb writes on standard error itself:
    // held off it for the one call, as it is said below in our words.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirected only when both descriptors were had, so that standard error can always be put
    // back.
    if (saved >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    int screen = 0;
    connection_.reset(xcb_connect(named, &screen));
    // xcb_connect returns an object even on failure, so the error is asked of it rather than
    // tested as null.
    const int error = xcb_connection_has_error(connection_.get());
    if (saved >= 0 && nowhere >= 0) dup2(saved, STDERR_FILENO);
    if (saved >= 0) close(saved);
    if (nowhere >= 0) close(nowhere);
    const std::string display = named;
    const std::string quoted = "\"" + display + "\"";
    if (error == 0) {
        // libxcb takes any screen number; Xlib, and so SDL, then fails in
        // words of its own.
        const int screens = xcb_setup_roots_length(xcb_get_setup(connection_.get()));
        // Screens count from 0: with one screen, asking for 1 fails here. The connection stays
        // open all the same.
        if (screen >= screens) why_ = "the X server at DISPLAY " + quoted + " has no screen " + std::to_string(screen);
        return;
    }

    const auto colon = display.rfind(':');
    if (error == XCB_CONN_CLOSED_PARSE_ERR || colon == std::string::npos) {
        why_ = "DISPLAY " + quoted + " is not of the form [host]:number[.screen]";
        return;
    }
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN) {
        const auto dot = display.find('.', display.rfind(':'));
        why_ = "the X server at DISPLAY " + quoted + " has no screen " +
               (dot == std::string::npos ? std::string("of that number") : display.substr(dot + 1));
        return;
    }
    std::string host = display.substr(0, colon);
    if (host.rfind("unix/", 0) == 0) host = "";
    // The search starts at the colon, so dots in the host don't count: "a.b:1.2" gives "1".
    // Without a screen, the huge length is cut at the string's end.
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (const auto listens = SomethingListens(host, number, quoted); !listens)
        why_ = listens.Why();
    else
        why_ =
            "the X server at DISPLAY " + quoted + " refused the connection: not authorised (see XAUTHORITY and xhost)";
}

} // namespace x11
