// The way the SDL host draws its window, chosen once it has one.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "ShownTarget.h"

namespace gdi {

// Our own buffers where the window is on Wayland, or on a local X server
// with MIT-SHM and a visual that takes our pixels as they are; SDL's
// surface everywhere else, or when TARNWAVE_PRESENT=sdl asks for it.
std::unique_ptr<ShownTarget> OpenShownTarget(SDL_Window* window, std::string& reason);

} // namespace gdi
