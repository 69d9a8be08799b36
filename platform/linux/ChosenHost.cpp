// The window host on Linux: our own on a Wayland desktop, as today's
// toolkits are native there (SDL would take X first where DISPLAY is set
// too, and run under XWayland, with OpenGL loaded); SDL's on X, and for
// what is X's own (--root, --window-id) wherever it runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Connection.h"
#include "EndingSignal.h"
#include "RunSdlHost.h"
#include "RunWaylandHost.h"

namespace {

// Wayland is found through XDG_RUNTIME_DIR unless WAYLAND_DISPLAY is a full
// path; without either, libwayland would only complain on stderr itself.
bool WaylandUnreachable()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (!runtime || !*runtime) && !(display && display[0] == '/');
}

bool Named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

int CannotOpen(const std::string& why)
{
    std::fprintf(stderr, "tarnwave: cannot open a window: %s\n", why.c_str());
    return 1;
}

// The screensaver and the background are Wayland's: on X, XScreenSaver
// runs the hack, and a window manager's desktop is the root window.
int Covering(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options)
{
    const char* mode = options.idle_saver ? "--saver" : "--background";
    if (WaylandUnreachable())
        return CannotOpen(std::string(mode) + " draws on a Wayland desktop, and no Wayland compositor runs" +
                          (options.idle_saver ? " (on X, XScreenSaver runs Tarnwave: tarnwave-xscreensaver add)" : ""));
    auto connection = wayland::Connection::Open();
    if (!connection) return CannotOpen(connection.Why());
    return wayland::RunCoverHost(std::move(*connection), options.idle_saver, design, make_window, options);
}

int Chosen(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options)
{
    if (options.idle_saver || options.background) return Covering(design, make_window, options);
    const char* x_only = options.existing_window ? "--window-id" : options.root ? "--root" : nullptr;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool wayland_asked = asked && std::strcmp(asked, "wayland") == 0;
    sdl::WaylandPassedOver passed_over;
    passed_over.compositor_runs = [] {
        if (WaylandUnreachable()) return false;
        const auto connected = wayland::Connection::Open();
        return connected || connected.Why() != wayland::NoCompositor;
    };
    if (wayland_asked && x_only) return CannotOpen(std::string(x_only) + " draws only on X");
    if (wayland_asked || (!Named("SDL_VIDEODRIVER") && !x_only && !WaylandUnreachable())) {
        auto connection = wayland::Connection::Open();
        if (connection) return wayland::RunWaylandHost(std::move(*connection), design, make_window, options);
        if (wayland_asked) return CannotOpen(connection.Why());
        // No compositor at the default socket, with none named, is no
        // compositor running: not one that fails to answer.
        if (Named("WAYLAND_DISPLAY") || connection.Why() != wayland::NoCompositor) passed_over.why = connection.Why();
    }
    return sdl::RunSdlHost(design, make_window, options, passed_over);
}

} // namespace

int RunWindowHost(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options)
{
    const int status = Chosen(design, make_window, options);
    // Closed by a signal, everything released: ended by it.
    if (status == 0) posix::EndByEndingSignal();
    return status;
}
