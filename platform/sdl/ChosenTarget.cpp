#include "ChosenTarget.h"

#include <cstdlib>
#include <cstring>

#include "SdlWindowTarget.h"
#include "WaylandShmTarget.h"
#include "XShmTarget.h"

namespace sdl {

Outcome<std::unique_ptr<gdi::ShownTarget>> OpenShownTarget(SDL_Window* window)
{
    const char* asked = std::getenv("TARNWAVE_PRESENT");
    if (!asked || std::strcmp(asked, "sdl") != 0) {
        // Where ours cannot draw the window, SDL's surface is the next way:
        // why ours could not goes unsaid.
        const bool wayland = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
        if (auto own = wayland ? wayland::OpenWaylandShmTarget(window) : x11::OpenXShmTarget(window)) return own;
    }
    return gdi::Opened(std::make_unique<SdlWindowTarget>(window));
}

} // namespace sdl
