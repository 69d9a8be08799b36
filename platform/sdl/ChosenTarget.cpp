#include "ChosenTarget.h"

#include <cstdlib>
#include <cstring>

#include "SdlWindowTarget.h"
#include "XShmTarget.h"

namespace sdl {

Outcome<std::unique_ptr<gdi::ShownTarget>> OpenShownTarget(SDL_Window* window)
{
    const char* asked = std::getenv("TARNWAVE_PRESENT");
    if (!asked || std::strcmp(asked, "sdl") != 0) {
        // Where ours cannot draw the window, SDL's surface is the next way:
        // why ours could not goes unsaid.
        if (auto own = x11::OpenXShmTarget(window)) return own;
    }
    return gdi::Opened(std::make_unique<SdlWindowTarget>(window));
}

} // namespace sdl
