#include "WaylandDisplay.h"

#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cstring>

namespace {

void NoteGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}

void NoteGlobalGone(void*, wl_registry*, uint32_t)
{
}

} // namespace

bool WaylandServesWindows(std::string& reason)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        reason = "no Wayland compositor answers";
        return false;
    }
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {NoteGlobal, NoteGlobalGone};
    wl_registry_add_listener(registry, &listener, &seat);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered)
        reason = "the Wayland compositor stopped answering";
    else if (!seat)
        reason = "the Wayland compositor has no seat (no keyboard or pointer) for a window";
    return answered && seat;
}

bool WaylandConnectionLost(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    return info.info.wl.display && wl_display_get_error(info.info.wl.display) != 0;
}
