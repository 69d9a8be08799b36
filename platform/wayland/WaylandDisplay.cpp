/*
 * Probes the compositor over a short-lived connection of its own, and separately reads the error
 * state of the connection SDL holds.
 */
#include "WaylandDisplay.h"

#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cstring>

#include "Owned.h"

namespace wayland {
namespace {

void NoteGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}

void NoteGlobalGone(void*, wl_registry*, uint32_t)
{
}

} // namespace

Outcome<void> WaylandServesWindows()
{
    const Owned<wl_display, wl_display_disconnect> display(wl_display_connect(nullptr));
    if (!display) return Failure{NoCompositor};
    bool seat = false;
    bool answered = false;
    {
        const Owned<wl_registry, wl_registry_destroy> registry(wl_display_get_registry(display.get()));
        static const wl_registry_listener listener = {NoteGlobal, NoteGlobalGone};
        wl_registry_add_listener(registry.get(), &listener, &seat);
        // Globals are announced before the round trip's own reply, so one trip settles seat; a
        // negative result means the connection failed.
        answered = wl_display_roundtrip(display.get()) >= 0;
    }
    if (!answered) return Failure{"the Wayland compositor stopped answering"};
    if (!seat) return Failure{"the Wayland compositor has no seat (no keyboard or pointer) for a window"};
    return {};
}

bool WaylandConnectionLost(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL fills info only when the caller's version is already in it.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    // Reads the error already latched on the connection and sends nothing, so a loss shows only
    // after some earlier use of it failed.
    return info.info.wl.display && wl_display_get_error(info.info.wl.display) != 0;
}

} // namespace wayland
