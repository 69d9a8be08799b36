#include "ChosenTarget.h"

#include <cstdlib>
#include <cstring>

#include "SdlWindowTarget.h"
#include "WaylandShmTarget.h"
#include "XShmTarget.h"

namespace gdi {

std::unique_ptr<ShownTarget> OpenShownTarget(SDL_Window* window, std::string& reason)
{
    const char* asked = std::getenv("TARNWAVE_PRESENT");
    if (!asked || std::strcmp(asked, "sdl") != 0) {
        std::string why_not;
        const bool wayland = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
        if (auto own = wayland ? OpenWaylandShmTarget(window, why_not) : OpenXShmTarget(window, why_not)) return own;
    }
    return Opened(std::make_unique<SdlWindowTarget>(window), reason);
}

} // namespace gdi
